// seed_paths DIR: writes writer-made game data files with paths into DIR as the path fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/PathChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

// Defines four path specs and packs them into four game files, from a single path to an empty
// list, with a fresh writer for each.
int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<PathSpec>& paths) {
        GameDataWriter w;
        PathChunk_Add(w, paths);
        files.push_back(w.Build());
    };
    PathSpec square;
    square.name = "pth_square";
    square.closed = 1;
    square.points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 50}, {0, 100, 100}};
    // Copies the square's points, so the two differ only in name, kind and closing.
    PathSpec smooth = square;
    smooth.name = "pth_smooth";
    smooth.kind = 1;
    smooth.closed = 0;
    PathSpec hole;
    hole.present = false;
    // The name is left at its default, and there is just one point.
    PathSpec unnamed;
    unnamed.points = {{5, 5, 100}};
    add({square});
    add({square, hole, smooth});
    add({unnamed, smooth});
    add({});
    return SeedCorpus_Main(argc, argv, files);
}
