/*
 * Serialises fonts into a chunk whose record layout depends on the writer's version, and builds
 * sample files in both layouts. Each record links to its glyph sheet through a position in the
 * texture page list, so that list has to be written before the fonts.
 */
#include "tools/lib/FontChunkWriter.h"

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

void WriteRecord(ChunkBuilder& c, const TexturePageEntries& list, const FontSpec& f, uint8_t version) {
    c.Name(f.name);
    c.Name(f.faceName);
    // The same four bytes hold a float or an integer; the integer form drops the fraction, so 12.5
    // becomes 12.
    if (version >= 17)
        c.F32(f.size);
    else
        c.I32(int32_t(f.size));
    c.U32(f.bold);
    c.U32(f.italic);
    c.U32(f.range);
    c.U32(f.last);
    // An index outside the list, including the default -1, is written as a zero offset.
    if (f.entry < 0 || size_t(f.entry) >= list.positions.size())
        c.U32(0);
    else
        c.Offset(list.chunk, list.positions[size_t(f.entry)]);
    c.F32(f.xScale);
    c.F32(f.yScale);
    // Older records go straight from the scales to the glyph count.
    if (version >= 17) {
        c.I32(f.ascenderOffset);
        c.I32(f.ascender);
        c.I32(f.sdfSpread);
        c.I32(f.lineHeight);
    }
    c.U32(uint32_t(f.glyphs.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < f.glyphs.size(); ++i)
        c.U32(0);
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        const FontGlyphSpec& g = f.glyphs[i];
        c.SetOffset(table + 4 * i, c.Size());
        c.U16(g.character);
        c.U16(g.x);
        c.U16(g.y);
        // The order is fixed by the record. The cast keeps the bit pattern, so -2 is stored as
        // 0xFFFE.
        for (int16_t v : {g.width, g.height, g.shift, g.offset, g.yOffset})
            c.U16(uint16_t(v));
        // An override changes only the stored count, and 0 is an override too; the pairs written
        // below are still the real ones.
        c.U16(uint16_t(g.countOverride >= 0 ? g.countOverride : int32_t(g.kerning.size())));
        for (const auto& [p, k] : g.kerning) {
            c.U16(p);
            c.U16(uint16_t(k));
        }
    }
}

} // namespace

void FontChunk_Add(GameDataWriter& w, const TexturePageEntries& list, const std::vector<FontSpec>& fonts) {
    ChunkBuilder& c = w.AddChunk("FONT");
    c.U32(uint32_t(fonts.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < fonts.size(); ++i)
        c.U32(0);
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i].present)
            continue;
        c.SetOffset(table + 4 * i, c.Size());
        // The version is read here, so it must be set on the writer before the fonts are added.
        WriteRecord(c, list, fonts[i], w.general.version);
    }
}

std::vector<std::vector<uint8_t>> FontChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](uint8_t version, const std::vector<FontSpec>& fonts) {
        GameDataWriter w;
        w.general.version = version;
        const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 64, 16, 0)});
        FontChunk_Add(w, list, fonts);
        files.push_back(w.Build());
    };
    FontSpec f = FontSpec::Make("fnt_main", "Sans", 0);
    f.glyphs = {FontGlyphSpec::Cell(' ', 0, 0, 0, 0, 4), FontGlyphSpec::Cell('A', 1, 1, 6, 10, 7),
                FontGlyphSpec::Cell('V', 9, 1, 6, 10, 7), FontGlyphSpec::Cell(0x25AF, 17, 1, 5, 10, 6)};
    // Keyed by the preceding character: a V after an A moves by -2.
    f.glyphs[2].kerning = {{'A', -2}, {'V', 1}};
    FontSpec sdf = f;
    sdf.name = "fnt_sdf";
    sdf.sdfSpread = 4;
    sdf.lineHeight = 14;
    sdf.size = -12.0f;
    // First character 0x41, charset 0, and 2 in the top byte for antialias 1.
    sdf.range = 0x02000041;
    FontSpec empty;
    empty.present = false;
    FontSpec bare = FontSpec::Make("fnt_bare", "Bare", -1);
    add(17, {f, empty, sdf, bare});
    add(16, {f});
    FontSpec broken = f;
    // The A glyph claims 30000 pairs but has none.
    broken.glyphs[1].countOverride = 30000;
    add(17, {broken});
    return files;
}
