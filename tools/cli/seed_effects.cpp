// seed_effects DIR: writes writer-made game data files with filter and effect definitions (FEDS) into DIR as the
// definition fuzzer's corpus.
#include "tools/lib/EffectChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, EffectChunk_SeedFiles()); }
