// seed_interp DIR: writes assembled programs, resolved against the interpreter fuzzer's base game, into DIR as
// its corpus.
#include "tools/lib/InterpFuzz.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, InterpFuzz_SeedFiles()); }
