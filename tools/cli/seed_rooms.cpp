// seed_rooms DIR: writes writer-made game data files with ROOM chunks into DIR as the room fuzzer's corpus.
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) { return SeedCorpus_Main(argc, argv, RoomChunk_SeedFiles()); }
