/*
 * Turns FONT chunk records into fonts that look up glyphs and kerning pairs by character, and
 * keeps the global table that maps font ids to fonts and names. Font_Load empties the table, then
 * has ReadChunk fill one font for each non-zero offset. Those fonts point straight into the
 * chunk's memory for their glyph and page records, so that memory must outlive them. Lookups are
 * binary searches and need the glyphs in ascending character order. The built-in default font
 * stands outside the table, owns its records and texture, and survives a reload until
 * Font_Shutdown.
 */
#include "sprites/CFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BuiltinFont.h"
#include "core/MemoryManager.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"

FontTable g_FontTable;
CFont* g_CurrentFont = nullptr;
CFont* g_DefaultFont = nullptr;

namespace {

// The copy comes from new[], so its owner must release it with delete[]. Null stays null, and the
// extra byte copied is the terminator.
char* CopyText(const char* text) {
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Bytes of a glyph record with its pairs.
uint64_t GlyphRecordBytes(int16_t kerningCount) {
    // A negative pair count is taken as 0, so the size never drops below the fixed part of the
    // record.
    return sizeof(FontGlyph) + uint64_t(std::max<int16_t>(kerningCount, 0)) * sizeof(KerningPair);
}

// Reads little-endian words of a FONT record, each checked against the file.
struct RecordReader {
    const GR_DataChunk& chunk;
    uint32_t record;
    GR_ReadError* error;
    bool Word(uint32_t at, uint32_t* out, const char* what) {
        // The sum is made in 64 bits, so a record offset near the 32-bit limit cannot wrap round
        // to a low address and pass the check.
        if (chunk.FileU32(uint64_t(record) + at, out))
            return true;
        return error->Fail(std::string("the ") + what + " lies outside the file");
    }
    bool Float(uint32_t at, float* out, const char* what) {
        uint32_t bits;
        if (!Word(at, &bits, what))
            return false;
        std::memcpy(out, &bits, 4);
        return true;
    }
};

} // namespace

// The arguments are addresses of elements in an array of glyph pointers, hence the double
// indirection. Characters 65 and 66 give -1, which sorts in the ascending order FindIndex needs.
int FontGlyph_Compare(const void* a, const void* b) {
    const FontGlyph* ga = *static_cast<FontGlyph* const*>(a);
    const FontGlyph* gb = *static_cast<FontGlyph* const*>(b);
    return int(ga->character) - int(gb->character);
}

CFont::CFont() {
    // Clear leaves the spread alone, so this value also stays for a record below version 17, which
    // stores none.
    sdfSpread = g_SDFSpread;
    Clear();
}

// Clear drops just the array of slot pointers; the slots themselves belong to the cache and are
// freed after it.
CFont::~CFont() {
    Clear();
    cache.FreeSlots();
}

// Returns the font to an empty state and can run repeatedly, since each pointer is nulled once
// released. The glyph array is freed but not the records it points to: those lie in the chunk or
// in ownedGlyphBlock. The same holds for tpe, which is borrowed or an alias of ownedTPE.
void CFont::Clear() {
    delete[] name;
    name = nullptr;
    Font_CloseFace(this);
    MemoryManager::Free(fileData);
    fileData = nullptr;
    fileSize = 0;
    delete[] glyphs;
    glyphs = nullptr;
    delete[] slots;
    slots = nullptr;
    ownedGlyphBlock.clear();
    ownedGlyphBlock.shrink_to_fit();
    characters.clear();
    if (ownedTPE && GR_Texture_Entry(ownedTPE->texture))
        GR_Texture_Release(ownedTPE->texture);
    delete ownedTPE;
    ownedTPE = nullptr;
    tpe = nullptr;
    if (textureId >= 0 && GR_Texture_Entry(textureId))
        GR_Texture_Release(textureId);
    size = 12.0f;
    ascenderOffset = ascender = 0;
    bold = italic = 0;
    first = 32;
    last = 128;
    valid = 1;
    spriteIndex = -1;
    xScale = yScale = 1.0f;
    textureId = -1;
    textureWidth = textureHeight = 0;
    lineHeight = 0;
    glyphCount = 0;
    effects.outlineColour = FontEffects{}.outlineColour;
}

// Clears the font first, then reads the record field by field. On failure the font keeps what was
// read so far, still fit for Clear or deletion.
bool CFont::ReadChunk(const GR_DataChunk& chunk, uint32_t record, int32_t version, GR_ReadError* error) {
    Clear();
    RecordReader r{chunk, record, error};
    uint32_t faceName, boldWord, italicWord, range, lastWord, tpeOffset;
    float sx, sy;
    if (!r.Word(4, &faceName, "face name") || !r.Word(12, &boldWord, "bold flag") ||
        !r.Word(16, &italicWord, "italic flag") || !r.Word(20, &range, "character range") ||
        !r.Word(24, &lastWord, "last character") || !r.Word(28, &tpeOffset, "page entry") ||
        !r.Float(32, &sx, "x scale") || !r.Float(36, &sy, "y scale"))
        return false;
    const char* face = nullptr;
    if (!chunk.Text(faceName, &face))
        return error->Fail("the face name lies outside the file");
    name = CopyText(face ? face : "");
    if (version >= 17) {
        float s;
        if (!r.Float(8, &s, "size"))
            return false;
        // From version 17 the size is a float whose sign is dropped, so -12.0 becomes 12; earlier
        // records hold a whole number.
        size = std::fabs(s);
    } else {
        uint32_t s;
        if (!r.Word(8, &s, "size"))
            return false;
        size = float(int32_t(s));
    }
    bold = boldWord != 0;
    italic = italicWord != 0;
    // One word packs three values: 0x02010020 gives first 32, charset 1 and antialias 2 - 1 = 1. A
    // zero charset or antialias byte leaves that field as it was.
    first = int32_t(range & 0xFFFF);
    if ((range >> 16 & 0xFF) != 0)
        charset = int32_t(range >> 16 & 0xFF);
    if ((range >> 24) != 0)
        antialias = int32_t(range >> 24) - 1;
    last = int32_t(lastWord);
    if (tpeOffset != 0) {
        if (!chunk.InFile(tpeOffset, sizeof(TPE)))
            return error->Fail("the page entry lies outside the file");
        tpe = reinterpret_cast<TPE*>(chunk.base + tpeOffset);
        textureWidth = tpe->width;
        textureHeight = tpe->height;
    }
    xScale = sx;
    yScale = sy;
    // The glyph count sits at 40, or at 56 once the four words of version 17 come before it. The
    // glyph offsets follow directly, from 44 or 60.
    uint32_t countAt = 40;
    int32_t storedLineHeight = 0;
    if (version >= 17) {
        uint32_t a, b, spread, lh;
        if (!r.Word(40, &a, "ascender offset") || !r.Word(44, &b, "ascender") || !r.Word(48, &spread, "SDF spread") ||
            !r.Word(52, &lh, "line height"))
            return false;
        ascenderOffset = int32_t(a);
        ascender = int32_t(b);
        sdfSpread = int32_t(spread);
        sdf = sdfSpread > 0;
        storedLineHeight = int32_t(lh);
        countAt = 56;
    }
    uint32_t count;
    if (!r.Word(countAt, &count, "glyph count"))
        return false;
    // The product is widened first: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
    // This check also covers the offset reads in the loop, whose results are therefore not tested.
    if (!chunk.InFile(uint64_t(record) + countAt + 4, uint64_t(count) * 4))
        return error->Fail("the " + std::to_string(count) + " glyph offsets do not fit the file");
    glyphs = new FontGlyph*[count ? count : 1];
    int32_t tallest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        chunk.FileU32(uint64_t(record) + countAt + 4 + 4ull * i, &at);
        if (at == 0 || !chunk.InFile(at, sizeof(FontGlyph)))
            return error->Fail("glyph " + std::to_string(i) + " lies outside the file");
        FontGlyph* g = reinterpret_cast<FontGlyph*>(chunk.base + at);
        // The fixed part had to be checked before kerningCount could be read; now the whole record
        // with its pairs is checked.
        if (!chunk.InFile(at, GlyphRecordBytes(g->kerningCount)))
            return error->Fail("the kerning pairs of glyph " + std::to_string(i) + " run past the file");
        glyphs[i] = g;
        // The count grows with the array, so a failure part way leaves no unset pointer within
        // glyphCount.
        glyphCount = int32_t(i + 1);
        tallest = std::max<int32_t>(tallest, g->height);
    }
    glyphCount = int32_t(count);
    IndexGlyphs();
    // A stored line height of 0 counts as none, and the tallest glyph decides instead.
    lineHeight = (version >= 17 && storedLineHeight != 0) ? storedLineHeight : tallest;
    return true;
}

// Must run again whenever the glyph records change: FindIndex judges the index current by its size
// alone.
void CFont::IndexGlyphs() {
    characters.resize(size_t(std::max(glyphCount, 0)));
    for (int32_t i = 0; i < glyphCount; ++i)
        characters[size_t(i)] = glyphs[i]->character;
}

// Binary search of the glyph table by character (low 0, high count - 1, middle (low + high) / 2), over the
// character index when it is current, else over the records themselves.
int32_t CFont::FindIndex(uint32_t character) const {
    // With characters 32, 65, 66, 90, a search for 66 tries 65 at index 1, then finds 66 at index
    // 2. An empty table starts with high at -1 and returns -1 at once.
    const bool indexed = characters.size() == size_t(std::max(glyphCount, 0));
    int32_t low = 0, high = glyphCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const uint32_t c = indexed ? characters[size_t(mid)] : glyphs[mid]->character;
        if (c == character)
            return mid;
        if (c < character)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

FontGlyph* CFont::FindGlyph(uint32_t character) const {
    int32_t i = FindIndex(character);
    // An unknown character falls back to the missing-glyph character; the test spares a second,
    // identical search when that one was asked for.
    if (i < 0 && character != kMissingGlyph)
        i = FindIndex(kMissingGlyph);
    return i < 0 ? nullptr : glyphs[i];
}

FontGlyph* CFont::GetGlyph(uint32_t character, bool cacheIt) {
    int32_t i = FindIndex(character);
    if (i < 0 && character != kMissingGlyph)
        i = FindIndex(kMissingGlyph);
    if (i < 0)
        return nullptr;
    FontGlyph* g = glyphs[i];
    // Glyphs without area, such as a blank, take no cache slot. The others count as cached unless
    // both coordinates hold the marker.
    if (cacheIt && slots && g->width >= 1 && g->height >= 1) {
        if (g->x != kGlyphNotCached || g->y != kGlyphNotCached) {
            if (slots[i])
                slots[i]->frameStamp = g_FontFrameCounter;
        } else {
            // The slot may be null. The glyph is returned regardless, and a later call tries again
            // while its coordinates still hold the marker.
            GlyphCacheSlot* s = Font_CacheGlyph(this, g, antialias != 0);
            slots[i] = s;
            if (s)
                s->frameStamp = g_FontFrameCounter;
        }
    }
    return g;
}

const KerningPair* CFont::GetKerning(uint32_t c, const FontGlyph* glyph) {
    if (!glyph || glyph->kerningCount <= 0)
        return nullptr;
    const KerningPair* pairs = glyph->Pairs();
    // Pairs are matched on 16 bits and must be in ascending order of the preceding character.
    const uint16_t key = uint16_t(c);
    int32_t low = 0, high = glyph->kerningCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const uint16_t p = pairs[mid].preceding;
        if (p == key)
            return &pairs[mid];
        if (p < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

CFont* CFont::CreateDefault() {
    auto* f = new CFont;
    const int32_t id = GR_Texture_CreateFromImageData(kBuiltinFontPng, sizeof kBuiltinFontPng);
    int32_t w = kBuiltinFontWidth, h = kBuiltinFontHeight;
    // The real page size wins over the built-in figures when the texture exists and reports a
    // positive size.
    if (const TexturePage* page = GR_Texture_Entry(id)) {
        if (page->width > 0)
            w = page->width;
        if (page->height > 0)
            h = page->height;
    }
    // The texture is held through ownedTPE while textureId stays -1, so Clear releases it once.
    f->ownedTPE = new TPE{};
    TPE* t = f->ownedTPE;
    t->x = t->y = 0;
    t->width = int16_t(w);
    t->height = int16_t(h);
    t->xOffset = t->yOffset = 0;
    t->cropWidth = uint16_t(w);
    t->cropHeight = uint16_t(h);
    t->frameWidth = uint16_t(w);
    t->frameHeight = uint16_t(h);
    t->texture = int16_t(id);
    f->tpe = t;
    f->textureWidth = w;
    f->textureHeight = h;
    f->size = 11;
    f->bold = 1;
    f->italic = 0;
    f->first = 32;
    f->charset = 1;
    f->antialias = 2;
    f->last = 127;
    f->name = CopyText("Roboto Mono");
    // The glyph pointers taken below point into this block, so it must not be resized afterwards.
    f->ownedGlyphBlock.assign(sizeof(FontGlyph) * kBuiltinFontGlyphCount, 0);
    f->glyphs = new FontGlyph*[kBuiltinFontGlyphCount];
    f->glyphCount = kBuiltinFontGlyphCount;
    int32_t tallest = 0;
    for (int32_t i = 0; i < kBuiltinFontGlyphCount; ++i) {
        auto* g = reinterpret_cast<FontGlyph*>(f->ownedGlyphBlock.data() + sizeof(FontGlyph) * size_t(i));
        const uint16_t* m = kBuiltinFontGlyphs[i];
        g->character = m[0];
        g->x = m[1];
        g->y = m[2];
        g->width = int16_t(m[3]);
        g->height = int16_t(m[4]);
        g->shift = int16_t(m[5]);
        g->offset = int16_t(m[6]);
        g->yOffset = 0;
        g->kerningCount = 0;
        f->glyphs[i] = g;
        tallest = std::max<int32_t>(tallest, g->height);
    }
    f->IndexGlyphs();
    f->lineHeight = tallest;
    return f;
}

CFont* GR_Text_EnsureDefaultFont() {
    if (!g_DefaultFont)
        g_DefaultFont = CFont::CreateDefault();
    return g_DefaultFont;
}

void Font_FreeAll() {
    for (CFont* f : g_FontTable.fonts)
        delete f;
    for (char* n : g_FontTable.names)
        delete[] n;
    g_FontTable.fonts.clear();
    g_FontTable.names.clear();
    g_FontTable.capacity = 0;
    // The current font may have been one of those just deleted, so it moves to the default font,
    // which may be null.
    g_CurrentFont = g_DefaultFont;
}

bool Font_Load(const GR_DataChunk& chunk, int32_t version, GR_ReadError* error) {
    Font_FreeAll();
    if (chunk.size == 0)
        return true;
    uint32_t count = 0;
    if (!chunk.U32(0, &count))
        return error->Fail("FONT: the font count lies outside the chunk");
    // Dividing the size avoids overflow in the count: a 24-byte chunk has room for (24 - 4) / 4 =
    // 5 offsets.
    if (count > (chunk.size - 4) / 4)
        return error->Fail("FONT: " + std::to_string(count) + " font offsets do not fit the chunk");
    g_FontTable.fonts.assign(count, nullptr);
    g_FontTable.names.assign(count, nullptr);
    g_FontTable.capacity = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        chunk.U32(4 + 4ull * i, &record);
        // An empty entry keeps its place so later ids do not shift; Font_Exists is false for it.
        if (record == 0)
            continue;
        uint32_t nameOffset = 0;
        const char* assetName = nullptr;
        if (!chunk.FileU32(record, &nameOffset) || !chunk.Text(nameOffset, &assetName))
            return error->Fail("FONT: the name of font " + std::to_string(i) + " lies outside the file");
        auto* f = new CFont;
        // The font enters the table before it is read, so after a failure Font_FreeAll still finds
        // and deletes it.
        g_FontTable.fonts[i] = f;
        g_FontTable.names[i] = CopyText(assetName ? assetName : "");
        GR_ReadError recordError;
        if (!f->ReadChunk(chunk, record, version, &recordError))
            return error->Fail("FONT: font " + std::to_string(i) + " (" + g_FontTable.names[i] +
                               "): " + recordError.text);
    }
    return true;
}

void Font_Shutdown() {
    for (CFont* f : g_FontTable.fonts)
        if (f && f->textureId >= 0) {
            GR_Texture_Release(f->textureId);
            // Marked as gone so that Clear, run by the deletion below, does not release the
            // texture again.
            f->textureId = -1;
            f->cache.textureId = -1;
        }
    Font_FreeAll();
    delete g_DefaultFont;
    g_DefaultFont = nullptr;
    // Font_FreeAll pointed this at the default font, which has just been deleted.
    g_CurrentFont = nullptr;
}

bool Font_Exists(int32_t id) {
    // The sign is tested before the cast, as a negative id would become a huge index.
    return id >= 0 && size_t(id) < g_FontTable.fonts.size() && g_FontTable.fonts[size_t(id)] != nullptr;
}

CFont* Font_Get(int32_t id) {
    return Font_Exists(id) ? g_FontTable.fonts[size_t(id)] : nullptr;
}

const char* Font_GetName(int32_t id) {
    if (!Font_Exists(id) || !g_FontTable.names[size_t(id)])
        return "<undefined>";
    // The text belongs to the table and lasts until Font_FreeAll; callers must not free it.
    return g_FontTable.names[size_t(id)];
}
