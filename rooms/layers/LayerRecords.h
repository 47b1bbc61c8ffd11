#pragma once
// The layer records of a ROOM entry: template layers and elements of a room asset, and the run-length
// packing of tilemap cells.
#include <cstdint>

class CRoom;

// Builds the room asset's layers from the layer list at file offset listOffset (0: none). Every offset,
// count and packed tile run is checked against the file; false (reported through GameData_Fail) when the
// records are malformed.
bool Room_ReadLayers(CRoom* room, uint32_t listOffset);

// Expands packed cells into n words at dest; returns the number of words produced. Reading stops at `end`
// and writing at n words: a run that would pass either is cut, and the shortfall or excess is reported as
// "size mismatch got %d expected %d - sz=%d\n" on the output console.
int32_t Tilemap_UnpackCells(const uint8_t* data, uint32_t* dest, int32_t n, const uint8_t* end = nullptr);
// The number of packed bytes that produce exactly n cells, or -1 when the runs before `end` do not (too
// few, a run past n, or a literal run of length 0).
int64_t Tilemap_PackedSize(const uint8_t* data, const uint8_t* end, int64_t n);
