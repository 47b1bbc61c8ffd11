#pragma once
// Fonts: one class for the four kinds (fonts of the game data's FONT chunk whose glyph images lie on a texture page
// entry, file fonts rendered through FreeType into a glyph cache, sprite fonts whose glyphs are sprite frames, and
// the built-in font made from data compiled into the program), the glyph record with its kerning pairs, and the font
// table indexed by font id.
//
//   Font_Load(chunk, version, &error);            // the FONT chunk into an emptied table
//   CFont* f = Font_Get(0);                       // null for an empty slot or an id outside the table
//   FontGlyph* g = f->GetGlyph('A', true);        // U+25AF stands in for a missing character
//   KerningPair* k = f->GetKerning('A', g);       // the pen moves by k->amount after 'A'
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/DataChunk.h"
#include "sprites/FontEffects.h"
#include "sprites/GlyphCache.h"

struct TPE;

// A glyph's x and y while a file font's glyph has no cell in the glyph cache.
constexpr uint16_t kGlyphNotCached = 0xFFFF;
// The character shown for every character a font lacks.
constexpr uint32_t kMissingGlyph = 0x25AF;

struct __attribute__((packed)) KerningPair {
    uint16_t preceding; // the character this glyph follows
    int16_t amount;     // pen movement, times the font's x scale
};

// The glyph record of the game data (used there in place), followed by its kerning pairs sorted by character.
struct __attribute__((packed)) FontGlyph {
    uint16_t character;
    uint16_t x, y;        // on the TPE's region relative to its source, or absolute on a glyph cache
    int16_t width;        // image width; for sprite fonts the frame index
    int16_t height;
    int16_t shift;        // advance of the pen
    int16_t offset;       // pen to the image's left edge
    int16_t yOffset;      // added to the line's top for the image
    int16_t kerningCount; // pairs that follow the record

    KerningPair* Pairs() { return reinterpret_cast<KerningPair*>(this + 1); }
    const KerningPair* Pairs() const { return reinterpret_cast<const KerningPair*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 18, "the file's glyph record is 18 bytes");
static_assert(sizeof(KerningPair) == 4, "the file's kerning pair is 4 bytes");

class CFont {
  public:
    char* name = nullptr;
    TPE* tpe = nullptr;              // the glyph sheet (data-file and built-in fonts)
    FontGlyph** glyphs = nullptr;    // sorted by character, glyphCount entries
    uint8_t* fileData = nullptr;     // a file font's TrueType bytes, kept for the face's life
    GlyphCache cache;                // file fonts
    GlyphCacheSlot** slots = nullptr; // one per glyph, file fonts only
    uint32_t fileSize = 0;
    float size = 12.0f;
    int32_t ascenderOffset = 0, ascender = 0;
    int32_t sdfSpread = 8;
    FontEffects effects;
    int32_t charset = 0, antialias = 0;
    int32_t first = 32, last = 128;
    int32_t spriteIndex = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t textureId = -1;
    int32_t glyphCount = 0;
    float xScale = 1.0f, yScale = 1.0f;
    uint8_t bold = 0, italic = 0;
    uint8_t valid = 1;
    uint8_t sdf = 0;

    // Owned storage behind the pointers above (none for data-file fonts, whose records live in the game data): the
    // glyph records side by side, and the built-in font's page entry.
    std::vector<uint8_t> ownedGlyphBlock;
    TPE* ownedTPE = nullptr;
    // The glyph table's characters in its order, searched in place of the scattered records (IndexGlyphs).
    std::vector<uint16_t> characters;

    CFont();
    virtual ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Frees what the font holds and resets the defaults (charset, antialias, SDF flag and spread stay).
    void Clear();
    // Fills the font from one FONT record at the file offset; false with what was wrong when the record, its texts,
    // its page entry or a glyph record lies outside the file.
    bool ReadChunk(const GR_DataChunk& chunk, uint32_t record, int32_t version, GR_ReadError* error);
    // The glyph of a character (or of U+25AF, or null); with cache set, a file font's glyph is made ready in the
    // glyph cache and stamped with the frame counter.
    FontGlyph* GetGlyph(uint32_t character, bool cacheIt);
    // The glyph's pair whose preceding character is c, or null.
    static const KerningPair* GetKerning(uint32_t c, const FontGlyph* glyph);
    // The glyph lookup without caching (measurement).
    FontGlyph* FindGlyph(uint32_t character) const;
    bool IsFileFont() const { return slots != nullptr; }
    // Refills the character index from the glyph table (after the table is built or sorted).
    void IndexGlyphs();
    // The position of a character in the glyph table, or -1.
    int32_t FindIndex(uint32_t character) const;

    // Makes the built-in font (the generated sheet of the program).
    static CFont* CreateDefault();
    // A file font rendered through FreeType (first clamped to 0 or more, last to 255 or less); check valid.
    static CFont* CreateFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first,
                                 int32_t last);
    // A sprite font of the characters of the UTF-8 map, one frame each; check valid.
    static CFont* CreateFromSprite(int32_t spriteId, const char* map, bool proportional, int32_t separation);
};

// The font table: fonts by id (null for an empty slot) and their asset names.
struct FontTable {
    std::vector<CFont*> fonts;
    std::vector<char*> names;
    int32_t capacity = 0;
};
extern FontTable g_FontTable;
// The font every text operation uses, and the built-in font (not in the table; made on first need).
extern CFont* g_CurrentFont;
extern CFont* g_DefaultFont;

// Reads the FONT chunk (a count, then one record offset per slot, 0 for an empty slot) into an emptied table.
bool Font_Load(const GR_DataChunk& chunk, int32_t version, GR_ReadError* error);
// Deletes every font of the table and frees the names; the table is empty after.
void Font_FreeAll();
// Releases every font's texture, empties the table and deletes the built-in font (shut-down).
void Font_Shutdown();
bool Font_Exists(int32_t id);
// The font of an id, or null.
CFont* Font_Get(int32_t id);
// The asset name, or "<undefined>".
const char* Font_GetName(int32_t id);
// Makes the built-in font once; it.
CFont* GR_Text_EnsureDefaultFont();
// Fonts made at run time: appended to the table as "__newfont<id>"; the id, or -1 when the font cannot be made.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t spriteId, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t spriteId, const char* map, bool proportional, int32_t separation);
// Replaces the font of an id by a sprite font (the name stays); false when the id or the sprite is not usable.
bool Font_ReplaceSprite(int32_t fontId, int32_t spriteId, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t fontId, int32_t spriteId, const char* map, bool proportional, int32_t separation);
// Deletes the font of an id and frees its name (both slots become empty); false when there is none.
bool Font_Delete(int32_t id);
// Sort order of glyph tables: ascending by character.
int FontGlyph_Compare(const void* a, const void* b);
