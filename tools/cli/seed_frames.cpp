// seed_frames DIR: writes the frame fuzzer's corpus (writer-made games with object types, rooms, timelines and
// time sources) into DIR.
#include "tools/lib/FrameFuzz.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, FrameFuzz_SeedFiles()); }
