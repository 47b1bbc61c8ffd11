#pragma once
// Tilesets: the image and tile grid behind tilemap layers, read from the BGND chunk into the tileset table.
// Tilemap drawing, the layer update, tilemap collisions and the tileset built-ins read the records' fields.
//
//   const CTileset* t = Tileset_Get(3);         // none for an index out of range or an empty slot
//   if (t) tileNumber = t->frames[tile * t->frame_count + frame];
#include <cstdint>
#include <string>
#include <vector>

struct ChunkView;
struct TPE;

// Cell words of tilemaps: the tile index and the mirror, flip and rotate bits.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

// The mask every tilemap cell is ANDed with besides its element's own (tilemap_set_global_mask).
extern uint32_t g_TilemapGlobalMask;

struct CTileset {
    int32_t width = 0, height = 0;  // the full image size of the texture page entry (0 without one)
    uint8_t transparent = 0, smooth = 0, preload = 0;
    int32_t textureId = -1;  // a texture of its own; tilesets of the data file draw from tpe
    TPE* tpe = nullptr;      // inside the loaded game data
    int32_t tile_width = 0, tile_height = 0;
    int32_t tile_horizontal_separator = 0, tile_vertical_separator = 0;
    int32_t tile_columns = 0;
    int32_t frame_count = 0;  // animation frames per tile
    int32_t tile_count = 0;
    int64_t frameLength = 0;  // microseconds per animation frame
    // The sprite whose frame-0 mask holds the tiles' collision shapes, laid out in rows of (its width div
    // tile_width) tiles; the tilemap collision tests need one with frames. -1: none.
    int32_t collisionSprite = -1;
    // The tile table: tile_count x frame_count image tile numbers, tile-major (tile t at frame f is at
    // t x frame_count + f). A copy of the file's table, so that it is read aligned.
    std::vector<uint32_t> frames;

    // The image tile number of tile `index` at frame offset `frame` (0 <= frame < frame_count); 0 (nothing to
    // draw) for an index outside the table.
    uint32_t TileNumber(uint32_t index, int32_t frame) const {
        if (index >= uint32_t(tile_count) || frame < 0 || frame >= frame_count) return 0;
        return frames[size_t(index) * size_t(frame_count) + size_t(frame)];
    }
};

// The tileset table, indexed by tileset index, with the names beside it; both sized to the BGND entry count.
struct TilesetTable {
    std::vector<CTileset*> items;
    std::vector<std::string> names;
};
extern TilesetTable g_TilesetTable;

// Registers the BGND reader with the game data loader.
void Tileset_RegisterChunk();
// Reads the BGND chunk into the table (emptied first); false (reported with GameData_Fail) when an entry, its
// name, its texture page entry or its tile table lies outside the file or has a negative count.
bool Tileset_LoadChunk(const ChunkView& chunk);
// The record of an index, or none.
CTileset* Tileset_Get(int32_t index);
int32_t Tileset_Count();
// The tileset's name, or "<undefined>" for an index out of range or an empty slot.
const char* Tileset_GetName(int32_t index);
// Releases the tileset's own texture (through the hook) and resets the record.
void Tileset_Free(CTileset* tileset);
// Frees every record and empties the table.
void Tileset_FreeAll();
// The animation of a tileset: frame length in microseconds and frames per tile; false when the index names
// no tileset.
bool Tileset_GetAnimation(int32_t index, float* frameLengthMicros, int32_t* framesPerTile);

// Whether a slot holds a tileset.
bool Tileset_Exists(int32_t index);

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

// Draws one tile word of the tileset with its top-left corner at (x, y) at the depth (draw_tile); nothing for an
// index that names no tileset.
void Tileset_DrawTile(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);

// What the tilesets need of the graphics above them (filled at start-up): releasing a texture of their own, and
// drawing one tile word.
struct TilesetHooks {
    void (*releaseTexture)(int32_t textureId) = nullptr;
    void (*drawTile)(const CTileset* tileset, uint32_t data, int32_t frame, float x, float y, float depth) = nullptr;
};
extern TilesetHooks g_TilesetHooks;
