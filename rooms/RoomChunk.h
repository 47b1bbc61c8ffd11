#pragma once
// The ROOM chunk: room entries into RoomList and the room names. Every count and offset is checked against
// the file; a malformed chunk fails the load with a line that says what was wrong.
#include <cstdint>

struct ChunkView;
class CRoom;

// Registers the ROOM reader with the game data loader.
void Room_RegisterChunk();
bool Room_LoadChunk(const ChunkView& chunk);
// Fills a freshly constructed room from the ROOM entry at file offset `entry`.
bool Room_ReadChunkRecord(CRoom* room, uint32_t entry);
