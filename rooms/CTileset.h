#pragma once
// Tilesets of the BGND chunk, as the layer update and the tilemap built-ins read them.
#include <cstdint>
#include <vector>

struct CTileset {
    int32_t tile_width = 0, tile_height = 0;  // pixels
    int32_t tile_count = 0;
    int32_t frame_count = 1;  // frames per tile
    const char* name = nullptr;
};

// The tileset table by index (null entries are empty slots).
extern CTileset** TilesetTable;
extern int32_t TilesetCount;

// The tileset of that index, or null when the index is outside the table or its slot is empty.
CTileset* Tileset_Get(int32_t index);

// The animation of a tileset: frame length in microseconds and frames per tile; false when the index names
// no tileset.
bool Tileset_GetAnimation(int32_t index, float* frameLengthMicros, int32_t* framesPerTile);

// Draws one tile word of the tileset with its top-left corner at (x, y) at the depth; the frame is taken modulo
// the tileset's frame count and the word masked with the global tile mask.
void Tileset_DrawTile(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
// The number of tileset slots, whether a slot holds a tileset, and its name ("<undefined>" out of range or for an
// empty slot).
int32_t Tileset_Count();
bool Tileset_Exists(int32_t index);
const char* Tileset_GetName(int32_t index);

// What tileset_get_info reports of a tileset: the image size, the texture (the page index of its texture page
// entry, or its texture id without one), the tile layout, the animation and the frame table (frames-per-tile
// entries per tile).
struct TilesetInfo {
    int32_t width = 0, height = 0;
    int32_t texture = -1;
    int32_t tileWidth = 0, tileHeight = 0, separatorX = 0, separatorY = 0, columns = 0;
    int32_t framesPerTile = 0, tileCount = 0;
    int64_t frameLengthMicros = 0;
    std::vector<int32_t> frames;
};
// False when the index names no tileset.
bool Tileset_GetInfo(int32_t index, TilesetInfo* out);
