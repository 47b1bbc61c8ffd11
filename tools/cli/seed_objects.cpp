// seed_objects DIR: writes writer-made game data files with OBJT chunks into DIR as the object fuzzer's corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/ObjectChunkWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    int n = 0;
    bool ok = true;
    for (const std::vector<uint8_t>& d : ObjectChunk_SeedFiles()) {
        std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        ok = std::fwrite(d.data(), 1, d.size(), f) == d.size() && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    return ok ? 0 : 1;
}
