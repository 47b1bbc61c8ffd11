/*
 * Writes each given buffer to its own numbered file in an existing directory.
 */
#include "tools/lib/SeedCorpus.h"

#include <cstdio>
#include <string>

int SeedCorpus_Main(int argc, char** argv, const std::vector<std::vector<uint8_t>>& files) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    int n = 0;
    bool ok = true;
    for (const std::vector<uint8_t>& d : files) {
        std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        // The write stands before && ok so that it still runs after an earlier failure, which ok
        // remembers; fclose below likewise.
        ok = std::fwrite(d.data(), 1, d.size(), f) == d.size() && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    return ok ? 0 : 1;
}
