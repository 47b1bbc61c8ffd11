#pragma once
// The glyph cache of a file font: one square texture divided into equal cells that glyphs rendered through FreeType
// occupy in least-recently-used order, so a font with thousands of characters needs only the texture its characters
// on screen take. FreeType start-up and the building of file fonts live here too.
//
//   CFont* f = CFont::CreateFromFile("DejaVuSans.ttf", 12, 0, 0, 32, 127);   // check f->valid
//   FontGlyph* g = f->GetGlyph('A', true);   // rendered into a cell on first use
#include <cstdint>

struct D3DTexture;
struct FontGlyph;
class CFont;

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* prev = nullptr;
    FontGlyph* glyph = nullptr; // the glyph in the cell, or none
    int32_t x = 0, y = 0;       // top-left of the cell's interior
    uint32_t frameStamp = 0;    // frame counter when last fetched for drawing
};

struct GlyphCache {
    GlyphCacheSlot* head = nullptr; // most recently used
    GlyphCacheSlot* tail = nullptr; // least recently used
    D3DTexture* image = nullptr;
    void* face = nullptr; // FT_Face
    int32_t textureId = -1;
    int32_t slotCount = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t marginX = 2, marginY = 2;
    uint8_t sdf = 0;
    int32_t spread = 8;

    // Lays the cells out anew for the current cell size and forgets every cached glyph (the batch goes first).
    void Reset();
    // Frees the slot list.
    void FreeSlots();
};

// FreeType's library handle (FT_Library), null before Font_InitFreeType or when it failed.
extern void* g_FreeType;
// The spread last given to FreeType's signed-distance-field renderer.
extern int32_t g_SDFSpread;
// font_add_enable_aa: on at start.
extern bool g_FontAddAntialias;
// The page size of fonts built at run time (font_texture_page_size), 1024 at start.
extern int32_t g_FontTexturePageSize;
// Advanced once per frame; a cell whose glyph was fetched in this frame is flushed before it is reused.
extern uint32_t g_FontFrameCounter;

// Starts FreeType (once) and empties the font table.
void Font_InitFreeType();
// Renders the glyph into a cell of the font's cache (the least recently used one); the slot, or none when the
// cells are not laid out.
GlyphCacheSlot* Font_CacheGlyph(CFont* font, FontGlyph* glyph, bool antialias);
// Opens the font's file and builds its glyph table and cache; false (valid cleared) on failure.
bool Font_LoadFreeType(CFont* font);
// Closes a file font's face (font destruction).
void Font_CloseFace(CFont* font);
// Gives FreeType the spread of the font when it differs from the last one; false when FreeType refuses it.
bool Font_SyncSpread(const CFont* font);
