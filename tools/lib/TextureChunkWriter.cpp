/*
 * Each chunk opens with counts, and TPAG and TGIN then reserve a table of zero words that is
 * patched with a record's position just before that record is written. The positions collected
 * while writing TPAG are what EmbeddedImages_Add later turns into offsets, so the entry list has
 * to exist before EMBI is added.
 */
#include "tools/lib/TextureChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

namespace {

// Eleven 16-bit values make the 22 bytes, and their order is the format. Signed values keep their
// bit pattern, so an offset of -1 is stored as 0xFFFF.
void WriteEntry(ChunkBuilder& c, const TPESpec& e) {
    for (int16_t v : {e.x, e.y, e.width, e.height, e.xOffset, e.yOffset})
        c.U16(uint16_t(v));
    for (uint16_t v : {e.cropWidth, e.cropHeight, e.frameWidth, e.frameHeight})
        c.U16(v);
    c.U16(uint16_t(e.page));
}

// Points the word reserved at `at` to the list's count, so the offset must be set before the count
// is written. An empty list still gets an offset, to a count of 0.
void WriteList(ChunkBuilder& c, size_t at, const std::vector<int32_t>& items) {
    c.SetOffset(at, c.Size());
    c.U32(uint32_t(items.size()));
    for (int32_t v : items)
        c.I32(v);
}

} // namespace

// The result points at the chunk's builder, so it is usable only as long as that builder lives. An
// odd number of entries ends 2 bytes past a word and takes two zero bytes; an even number takes
// none.
TexturePageEntries TexturePageEntries_Add(GameDataWriter& w, const std::vector<TPESpec>& entries) {
    ChunkBuilder& c = w.AddChunk("TPAG");
    TexturePageEntries out;
    out.chunk = &c;
    c.U32(uint32_t(entries.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < entries.size(); ++i)
        c.U32(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        c.SetOffset(table + 4 * i, c.Size());
        out.positions.push_back(c.Size());
        WriteEntry(c, entries[i]);
    }
    // Entries are 22 bytes: the chunk is padded so that the chunks after it start on a word boundary, as the
    // word-aligned records they hold (the sequence reader aligns to the file) need.
    while (c.Size() % 4)
        c.U8(0);
    return out;
}

void TextureGroups_Add(GameDataWriter& w, const std::vector<TextureGroupSpec>& groups, uint32_t version) {
    ChunkBuilder& c = w.AddChunk("TGIN");
    c.U32(version);
    c.U32(uint32_t(groups.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < groups.size(); ++i)
        c.U32(0);
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupSpec& g = groups[i];
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(g.name);
        c.NameOrNull(g.directory);
        c.NameOrNull(g.extension);
        c.U32(g.loadType);
        // The four list offsets lie side by side in the record and the lists follow it, so all
        // four words are reserved before the first list is written.
        const size_t lists = c.Size();
        for (int l = 0; l < 4; ++l)
            c.U32(0);
        WriteList(c, lists, g.pages);
        WriteList(c, lists + 4, g.sprites);
        WriteList(c, lists + 8, g.fonts);
        WriteList(c, lists + 12, g.tilesets);
    }
}

void EmbeddedImages_Add(GameDataWriter& w, const TexturePageEntries& entries,
                        const std::vector<EmbeddedImageSpec>& images) {
    ChunkBuilder& c = w.AddChunk("EMBI");
    c.U32(1);
    c.U32(uint32_t(images.size()));
    for (const EmbeddedImageSpec& e : images) {
        c.Name(e.name);
        // A default list without a chunk, or an index past its end, gives offset 0 instead of
        // reading outside positions.
        if (entries.chunk && e.entry < entries.positions.size())
            c.Offset(entries.chunk, entries.positions[e.entry]);
        else
            c.U32(0);
    }
}
