#pragma once
// Writes the BGND chunk (tilesets) into a game data file made by GameDataWriter. Each tileset names an entry of
// a TPAG list written before (its image) and carries its tile grid, its collision sprite and tile table.
//
//   TilesetSpec t = TilesetSpec::Grid("ts_floor", 0, 16, 16, 2, 4);   // entry 0, 16 x 16 tiles, 2 columns, 4 tiles
//   TilesetChunk_Add(w, list, {t});
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;
struct TexturePageEntries;

struct TilesetSpec {
    bool present = true;  // false: a zero entry offset (an empty slot)
    std::string name;     // empty: name offset 0
    uint32_t transparent = 0, smooth = 0, preload = 1;
    int32_t entry = -1;   // index into the TPAG list, -1 for none
    int32_t version = 2;  // below 2: only the first six fields are written
    int32_t tileWidth = 16, tileHeight = 16, separatorX = 0, separatorY = 0, columns = 1;
    int32_t frameCount = 1, tileCount = 0;
    int64_t frameLength = 0;  // microseconds
    int32_t collisionSprite = -1;  // the sprite index whose mask holds the tiles' collision shapes
    // tileCount x frameCount image tile numbers, tile-major; empty: tile t at every frame is image tile t.
    std::vector<uint32_t> frames;
    int32_t tableCountOverride = -1;  // >= 0: this many entries are written instead of the table's

    // A tileset of still tiles over a grid of `columns` columns with tile t drawn from image tile t.
    static TilesetSpec Grid(const std::string& name, int32_t entry, int32_t tw, int32_t th, int32_t columns,
                            int32_t tiles);
};

// Adds the BGND chunk with these entries (tileset index = position in the list).
void TilesetChunk_Add(GameDataWriter& writer, const TexturePageEntries& list, const std::vector<TilesetSpec>& tilesets);
// Small game data files with tilesets of every shape the reader knows: seeds for its fuzzer.
std::vector<std::vector<uint8_t>> TilesetChunk_SeedFiles();
