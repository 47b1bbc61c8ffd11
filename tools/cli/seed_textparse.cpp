// Writes the seed corpus of fuzz_textparse into the folder given as the argument.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_textparse DIR\n");
        return 1;
    }
    // The last escape is cut off from "7" because a hex escape takes every hex digit after it.
    // 1e400 is beyond a double's range, and the twenty nines are beyond 64 bits.
    const char* seeds[] = {"12",      "-2.5e3", "0x1F_A0", "0b10_01", "1_000_000", "ref 12", "TRUE",
                           "  0x ",   "1e400",  "-Infinity", "\xE2\x80\xA8" "7", "0xff_ff", "99999999999999999999",
                           "nan",     ".5",     "0X10"};
    int n = 0;
    for (const char* s : seeds) {
        std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++);
        // A file that cannot be opened is skipped, and its number stays unused.
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs(s, f);
            std::fclose(f);
        }
    }
    return 0;
}
