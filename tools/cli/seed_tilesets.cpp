// seed_tilesets DIR: writes writer-made game data files with tilesets into DIR as the tileset fuzzer's corpus.
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/TilesetChunkWriter.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, TilesetChunk_SeedFiles()); }
