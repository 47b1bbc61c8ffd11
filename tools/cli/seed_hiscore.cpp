// Writes seed files for the "hiscore.dat" fuzzer into the folder given as the argument.
#include <cstdio>
#include <string>
#include <vector>

#include "game/Highscore.h"

// Writes two score tables, one as Highscore_Clear leaves it and one with its first three rows
// replaced, by changing the global table between calls to Highscore_Serialise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_hiscore FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!f) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        return std::fclose(f) == 0;
    };
    Highscore_Clear();
    bool ok = write("default", Highscore_Serialise());
    g_HighscoreTable.rows[0] = {std::string("Alice"), 500};
    g_HighscoreTable.rows[1] = {std::string("Bobo"), 400};
    // This row has a score but no name at all, which differs from an empty name.
    g_HighscoreTable.rows[2] = {std::nullopt, 300};
    // Calling write before testing ok means this file is attempted even when the first one failed.
    ok = write("mixed", Highscore_Serialise()) && ok;
    return ok ? 0 : 1;
}
