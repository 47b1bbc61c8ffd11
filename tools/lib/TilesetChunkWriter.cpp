/*
 * Writes tileset records behind a table of offsets, each record ending in a table of image tile
 * numbers that is copied from the spec or generated. The image is named through positions in a
 * TPAG list, so that chunk is added to the same writer first. The seed function builds complete
 * files through the same path.
 */
#include "tools/lib/TilesetChunkWriter.h"

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/TextureChunkWriter.h"

// Leaves frames empty and frameCount at 1, so TilesetChunk_Add generates the table 0, 1, 2 up to
// tiles - 1.
TilesetSpec TilesetSpec::Grid(const std::string& name, int32_t entry, int32_t tw, int32_t th, int32_t columns,
                              int32_t tiles) {
    TilesetSpec t;
    t.name = name;
    t.entry = entry;
    t.tileWidth = tw;
    t.tileHeight = th;
    t.columns = columns;
    t.tileCount = tiles;
    return t;
}

void TilesetChunk_Add(GameDataWriter& writer, const TexturePageEntries& list, const std::vector<TilesetSpec>& tilesets) {
    ChunkBuilder& c = writer.AddChunk("BGND");
    c.U32(static_cast<uint32_t>(tilesets.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < tilesets.size(); ++i) c.U32(0);
    for (size_t i = 0; i < tilesets.size(); ++i) {
        const TilesetSpec& t = tilesets[i];
        // The slot keeps its zero offset, so the tilesets after it keep their indices.
        if (!t.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(t.name);
        c.U32(t.transparent);
        c.U32(t.smooth);
        c.U32(t.preload);
        // An index of -1 or one past the list is written as offset 0.
        if (t.entry >= 0 && size_t(t.entry) < list.positions.size()) c.Offset(list.chunk, list.positions[size_t(t.entry)]);
        else c.U32(0);
        c.I32(t.version);
        if (t.version < 2) continue;
        c.I32(t.tileWidth);
        c.I32(t.tileHeight);
        c.I32(t.separatorX);
        c.I32(t.separatorY);
        c.I32(t.columns);
        c.I32(t.frameCount);
        c.I32(t.tileCount);
        c.I32(t.collisionSprite);
        c.U64(static_cast<uint64_t>(t.frameLength));
        // Works on a copy because the spec is const. With 2 tiles and 3 frames the generated table
        // is 0, 0, 0, 1, 1, 1.
        std::vector<uint32_t> frames = t.frames;
        if (frames.empty() && t.tableCountOverride < 0)
            for (int32_t k = 0; k < t.tileCount; ++k)
                for (int32_t f = 0; f < t.frameCount; ++f) frames.push_back(static_cast<uint32_t>(k));
        // An override changes only how many entries follow, not the tile and frame counts written
        // above. A larger one pads with zeros and a smaller one cuts the table: {0, 1, 0, 1, 0, 1}
        // with 4 gives 0, 1, 0, 1.
        const size_t n = t.tableCountOverride >= 0 ? size_t(t.tableCountOverride) : frames.size();
        for (size_t k = 0; k < n; ++k) c.U32(k < frames.size() ? frames[k] : 0);
    }
}

std::vector<std::vector<uint8_t>> TilesetChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    // The 32 x 16 image holds 4 columns and 2 rows of 8 x 8 tiles, the 8 tiles of grid, or the two
    // 16 x 16 tiles of animated.
    auto add = [&](const std::vector<TilesetSpec>& tilesets) {
        GameDataWriter w;
        std::vector<uint32_t> px(32 * 16, 0xFF00FF00u);
        const int page = w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
        const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 32, 16, int16_t(page))});
        TilesetChunk_Add(w, list, tilesets);
        files.push_back(w.Build());
    };
    TilesetSpec grid = TilesetSpec::Grid("ts_grid", 0, 8, 8, 4, 8);
    TilesetSpec animated = TilesetSpec::Grid("ts_anim", 0, 16, 16, 2, 2);
    animated.frameCount = 3;
    animated.frameLength = 100000;
    // Tile-major: tile 0 shows 0, 1, 0 over its three frames and tile 1 shows 1, 0, 1.
    animated.frames = {0, 1, 0, 1, 0, 1};
    TilesetSpec old;
    old.name = "ts_old";
    old.version = 1;
    old.entry = 0;
    TilesetSpec hole;
    hole.present = false;
    TilesetSpec bare = TilesetSpec::Grid("", -1, 4, 4, 1, 1);
    add({grid});
    add({grid, hole, animated});
    add({old, bare});
    add({});
    return files;
}
