// seed_objects DIR: writes writer-made game data files with OBJT chunks into DIR as the object fuzzer's corpus.
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, ObjectChunk_SeedFiles()); }
