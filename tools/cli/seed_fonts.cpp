// seed_fonts DIR: writes writer-made game data files with fonts of both record layouts into DIR as the font
// reader fuzzer's corpus.
#include "tools/lib/FontChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) {
    return SeedCorpus_Main(argc, argv, FontChunk_SeedFiles());
}
