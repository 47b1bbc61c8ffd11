// Writes the seed corpus of fuzz_ini into the folder given as the argument.
#include <string>
#include <vector>

#include "tools/lib/SeedCorpus.h"

// Turns ten short INI texts and an eleventh with a zero byte inside into byte vectors, which
// SeedCorpus_Main receives together with the command line.
int main(int argc, char** argv) {
    const char* texts[] = {
        "[a]\r\nx=1\r\ny = \" two \"\r\n",
        "[s]\n; note\n  # more\nk=v\n",
        "[s]\nk=\nc=  ; note\nj=",
        "[s]\nk=v ; note\nq=\"v ; note\"  rest of line\nr='it''s'\n",
        "\xEF\xBB\xBFk=0\r[s]\rk=1\rj=2",
        "[s]\nk=1\nk=2\n[t]\nm=1\n[s]\nk=3\nn=4\n",
        "[s]\njunk\nk=v\nw=\n  x\n",
        "[s]\nk=v\n[t\nm=1\n",
        "[b]\nz=1\n[a]\nx=3\n[ My Sect ]\nKey ;=1\n",
        "[SYSTEM_COMMAND]\nINI_FILE_FLUSH=NOW\n[x]\n\"q\"='a\"b'\n",
    };
    std::vector<std::vector<uint8_t>> files;
    // The length stops at the first zero byte, so no text in the array may contain one.
    for (const char* t : texts) files.emplace_back(t, t + std::string(t).size());
    std::string withNul = "[s]\nk=a";
    // Appended as a single char, because a zero inside a literal would end the string there; the
    // iterator range below then keeps it.
    withNul += '\0';
    withNul += "b\nj=2\n";
    files.emplace_back(withNul.begin(), withNul.end());
    return SeedCorpus_Main(argc, argv, files);
}
