// seed_sprites DIR: writes writer-made game data files with sprites of every entry layout and kind into DIR as the
// sprite reader fuzzer's corpus.
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/SpriteChunkWriter.h"

int main(int argc, char** argv) {
    return SeedCorpus_Main(argc, argv, SpriteChunk_SeedFiles());
}
