/*
 * Builds run-time fonts from font files through FreeType and renders their glyphs on demand into a
 * texture of equal cells. Font_LoadFreeType has to succeed first: it opens the face, measures the
 * characters and creates the blank texture, but lays out no cells. The first rendered glyph is
 * larger than the initial cell size of -1, so Font_CacheGlyph has GlyphCache::Reset cut the
 * texture up; later glyphs take over the cell at the list's tail, and a bitmap too large for the
 * cells causes a new layout. The library handle and the last spread are globals shared by all
 * fonts.
 */
#include "sprites/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/backend/PixelTransfer.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "graphics/TexturePage.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Paths.h"
#include "script/Error.h"
#include "script/TextParse.h"
#include "sprites/CFont.h"

void* g_FreeType = nullptr;
int32_t g_SDFSpread = 8;
int32_t g_FontTexturePageSize = 1024;
bool g_FontAddAntialias = true;
uint32_t g_FontFrameCounter = 0;

namespace {

constexpr uint32_t kClearPixel = 0x00FFFFFFu; // white, fully transparent
constexpr int32_t kLargestCharacter = 0x10000;
constexpr uint32_t kRGBA8 = 6;

FT_Library Library() {
    return static_cast<FT_Library>(g_FreeType);
}
FT_Face Face(const CFont* f) {
    return static_cast<FT_Face>(f->cache.face);
}
// 26.6 fixed point rounded up to whole pixels.
int32_t Up(FT_Pos v) {
    // Adding 63 before the shift rounds towards positive infinity: 64 gives 1, 65 gives 2 and -65
    // gives -1.
    return int32_t((v + 63) >> 6);
}

void Report(const char* what, FT_Error e, const char* name = nullptr) {
    if (name)
        g_DebugConsole.Output("FreeType :: error = %08x(%d) :: %s %s\n", unsigned(e), int(e), what, name);
    else
        g_DebugConsole.Output("FreeType :: error = %08x(%d) :: %s\n", unsigned(e), int(e), what);
}

bool Exists(const std::string& p) {
    return !p.empty() && File_Exists(p.c_str());
}

// The file a font name is read from: the save area, the game's own files, then the system's font folders.
std::string FindFontFile(const char* name) {
    std::string p = File_GetSavePath(name);
    if (Exists(p))
        return p;
    p = File_GetBundlePath(name);
    if (Exists(p))
        return p;
    p = OS_FindSystemFont(name);
    if (!p.empty())
        return p;
    // Only the system lookup gets a second try, with .ttf appended; an empty result here is how
    // the caller learns that nothing was found.
    return OS_FindSystemFont(std::string(name) + ".ttf");
}

// Appends a zeroed record of the character with its pairs to the block; its offset there.
size_t AppendGlyph(std::vector<uint8_t>* block, uint16_t character, const std::vector<KerningPair>& pairs) {
    const size_t at = block->size();
    // The count is stored as int16_t, so pairs beyond 32767 are dropped.
    const size_t n = std::min<size_t>(pairs.size(), 0x7FFF);
    // Growing the block may move it, which is why an offset is returned and not a pointer.
    block->resize(at + sizeof(FontGlyph) + n * sizeof(KerningPair), 0);
    auto* g = reinterpret_cast<FontGlyph*>(block->data() + at);
    g->character = character;
    g->kerningCount = int16_t(n);
    if (n)
        std::memcpy(g->Pairs(), pairs.data(), n * sizeof(KerningPair));
    return at;
}

void FillRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* px = reinterpret_cast<uint32_t*>(t->pixels);
    // The rectangle is clipped to the texture, so one that hangs over an edge or lies outside
    // writes nothing out of bounds.
    for (int32_t j = std::max(y, 0); j < std::min(y + h, t->height); ++j)
        for (int32_t i = std::max(x, 0); i < std::min(x + w, t->width); ++i)
            px[size_t(j) * size_t(t->width) + size_t(i)] = kClearPixel;
}

// Coverage of pixel x of a bitmap row, widened to 8 bits.
uint8_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t x) {
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >> 2 =
        // 0x20.
        return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: {
        // Four pixels share a byte, leftmost in the top bits: pixel 5 is in byte 1, shifted down
        // by 4. Multiplying by 85 maps 0..3 onto 0..255.
        const uint32_t v = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        return uint8_t(v * 85);
    }
    case FT_PIXEL_MODE_GRAY4: {
        // Even pixels sit in the high half of the byte, odd ones in the low half; 15 * 17 = 255
        // keeps full coverage opaque.
        const uint32_t v = (row[x >> 1] >> (4 - 4 * (x & 1))) & 15;
        return uint8_t(v * 17);
    }
    default:
        return row[x];
    }
}

} // namespace

namespace {

// Starts the FreeType library once; the font table is not touched.
void StartFreeType() {
    if (g_FreeType)
        return;
    FT_Library lib = nullptr;
    const FT_Error e = FT_Init_FreeType(&lib);
    if (e) {
        g_DebugConsole.Output("Error while initialising FreeType %d\n", int(e));
        return;
    }
    // The handle is stored only after success, so a failed start leaves it null and the next call
    // tries again.
    g_FreeType = lib;
    FT_UInt spread = 0;
    // The spread in force is read back so that Font_SyncSpread can tell when nothing has to be
    // set. If the query fails, g_SDFSpread keeps its earlier value.
    const FT_Error pe = FT_Property_Get(lib, "bsdf", "spread", &spread);
    if (pe)
        g_DebugConsole.Output("Couldn't get SDF spread value from FreeType %d\n", int(pe));
    else
        g_SDFSpread = int32_t(spread);
}

} // namespace

void Font_InitFreeType() {
    StartFreeType();
    Font_FreeAll();
}

void Font_CloseFace(CFont* font) {
    if (font->cache.face) {
        // The face reads from the font's fileData, so that buffer may be freed only after this
        // call. Clearing the handle makes a second call do nothing.
        FT_Done_Face(Face(font));
        font->cache.face = nullptr;
    }
}

bool Font_SyncSpread(const CFont* font) {
    // Without FreeType there is nothing to set, and this counts as success.
    if (!g_FreeType || font->sdfSpread == g_SDFSpread)
        return true;
    FT_UInt spread = FT_UInt(font->sdfSpread);
    if (FT_Property_Set(Library(), "bsdf", "spread", &spread)) {
        g_DebugConsole.Output("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                              font->name ? font->name : "unknown");
        return false;
    }
    // The spread belongs to the library and not to a face, so the global follows it. It changes
    // only after FreeType accepted the value; after a refusal the next call tries again.
    g_SDFSpread = font->sdfSpread;
    return true;
}

// The valid flag is cleared first and set only as the last step, so each early return leaves a
// font marked unusable.
bool Font_LoadFreeType(CFont* font) {
    font->valid = 0;
    // A font added while FreeType is not running starts it; the fonts the table holds stay.
    StartFreeType();
    if (!g_FreeType)
        return false;
    const char* name = font->name ? font->name : "";
    const std::string path = FindFontFile(name);
    if (path.empty()) {
        g_DebugConsole.Output("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    uint32_t size = 0;
    font->fileData = File_ReadAll(path.c_str(), &size);
    font->fileSize = size;
    FT_Face face = nullptr;
    // A memory face does not copy the file, so fileData has to live as long as the face. A failed
    // read is turned into a FreeType error code to share the report below.
    FT_Error e = font->fileData ? FT_New_Memory_Face(Library(), font->fileData, FT_Long(size), 0, &face)
                                : FT_Err_Cannot_Open_Resource;
    if (e) {
        Report("Unable to open font file", e, name);
        return false;
    }
    font->cache.face = face;
    // The size is in points as 26.6 fixed point: size 12 becomes 768, which at 96 dpi is 16 pixels
    // per em. A width of 0 means the same as the height.
    if ((e = FT_Set_Char_Size(face, 0, FT_F26Dot6(Double_Trunc64(font->size * 64.0f)), 96, 96))) {
        Report("Unable to set font pixel size", e);
        return false;
    }
    if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE))) {
        Report("Unable to select unicode font character map", e);
        return false;
    }
    // The characters of the face below 0x10000 with their glyph indices, in the face's (ascending) order.
    std::vector<std::pair<uint32_t, FT_UInt>> chars;
    FT_UInt index = 0;
    // FreeType signals the end of the character map with glyph index 0, not with a character code.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        if (c < FT_ULong(kLargestCharacter))
            chars.emplace_back(uint32_t(c), index);
    const int32_t count = int32_t(chars.size()) + 1;
    // The records lie side by side in one block of the font (offsets first: the block grows while it is filled).
    font->glyphs = new FontGlyph*[size_t(count)]();
    font->glyphCount = 0;
    std::vector<uint8_t>& records = font->ownedGlyphBlock;
    std::vector<size_t> offsets;
    offsets.reserve(size_t(count));
    const FT_Size_Metrics& m = face->size->metrics;
    // Entry 0: the space.
    {
        // This entry exists even if the face has no space character. Unlike the records below, its
        // x and y are not set to kGlyphNotCached, and a failed load leaves its shift at 0.
        offsets.push_back(AppendGlyph(&records, ' ', {}));
        auto* g = reinterpret_cast<FontGlyph*>(records.data() + offsets.back());
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT) == 0)
            g->shift = int16_t(Up(face->glyph->advance.x));
    }
    const bool kerning = FT_HAS_KERNING(face);
    std::vector<KerningPair> pairs;
    pairs.reserve(128);
    for (const auto& [c, gi] : chars) {
        pairs.clear();
        // Kerning is looked up only between characters within the font's first..last range,
        // because the work grows with the square of their number: 100 characters take 10000
        // queries.
        if (kerning && int32_t(c) >= font->first && int32_t(c) <= font->last)
            for (const auto& [p, pi] : chars) {
                if (int32_t(p) < font->first || int32_t(p) > font->last)
                    continue;
                FT_Vector k;
                // The record's own character is the right-hand one of the pair and p the one
                // before it, so each record lists its possible predecessors.
                if (FT_Get_Kerning(face, pi, gi, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back({uint16_t(p), int16_t(Up(k.x))});
            }
        offsets.push_back(AppendGlyph(&records, uint16_t(c), pairs));
        auto* g = reinterpret_cast<FontGlyph*>(records.data() + offsets.back());
        g->x = g->y = kGlyphNotCached;
        if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            g->width = int16_t(Up(gm.width));
            // The height runs from the ascender line down to the glyph's bottom, not just over its
            // ink: ascender 15, glyph height 10 and bearing 8 pixels give 17.
            g->height = int16_t(Up(m.ascender + gm.height - gm.horiBearingY));
            g->shift = int16_t(Up(gm.horiAdvance));
            g->offset = int16_t(Up(gm.horiBearingX));
        }
    }
    // Pointers are taken only now that the block has stopped growing; appending to it later would
    // leave them dangling.
    for (size_t i = 0; i < offsets.size(); ++i)
        font->glyphs[i] = reinterpret_cast<FontGlyph*>(records.data() + offsets[i]);
    font->glyphCount = int32_t(offsets.size());
    // Only the pointers are sorted; the records keep their order in the block.
    std::qsort(font->glyphs, size_t(font->glyphCount), sizeof(FontGlyph*), FontGlyph_Compare);
    font->IndexGlyphs();
    font->lineHeight = Up(m.height);
    // The cache: halved while it would hold more than four cells per glyph.
    int32_t t = std::max(g_FontTexturePageSize, 1);
    // With a 16 pixel advance and line height a cell is 20 x 20 = 400. For 100 glyphs a 1024 page
    // holds 2621 cells and 512 holds 655, both above 400, so the size drops to 256, which holds
    // 163.
    const int64_t cell = int64_t(Up(m.max_advance) + 4) * int64_t(font->lineHeight + 4);
    if (cell > 0)
        while (t > 1 && 4ll * font->glyphCount < int64_t(t) * t / cell)
            t /= 2;
    GlyphCache& cache = font->cache;
    cache.spread = font->sdfSpread;
    cache.textureId = GR_Texture_CreateTarget(t, t, false, kRGBA8);
    TexturePage* page = GR_Texture_Entry(cache.textureId);
    if (!page || !page->texture || !page->texture->pixels) {
        Error_Raise("Couldn't initialise glyph cache due to missing texture");
        return false;
    }
    cache.image = page->texture;
    cache.textureWidth = cache.image->width;
    cache.textureHeight = cache.image->height;
    // A size of -1 is smaller than any bitmap, so the first rendered glyph triggers the layout of
    // the cells.
    cache.cellWidth = cache.cellHeight = -1;
    auto* px = reinterpret_cast<uint32_t*>(cache.image->pixels);
    // Clear pixels are white like the glyph pixels, so filtering across a glyph's edge blends only
    // the alpha and gives no dark fringe.
    std::fill(px, px + size_t(cache.textureWidth) * size_t(cache.textureHeight), kClearPixel);
    GR_Texture_UpdateRect(cache.image, 0, 0, cache.textureWidth, cache.textureHeight);
    font->slots = new GlyphCacheSlot*[size_t(font->glyphCount)]();
    font->textureId = cache.textureId;
    font->valid = 1;
    return true;
}

// Glyph coordinates are not touched here, so Reset marks the glyphs uncached before it calls this.
void GlyphCache::FreeSlots() {
    for (GlyphCacheSlot* s = head; s;) {
        GlyphCacheSlot* next = s->next;
        delete s;
        s = next;
    }
    head = tail = nullptr;
    slotCount = 0;
}

void GlyphCache::Reset() {
    // Quads already batched refer to the old cell positions and have to be drawn before those
    // cells are reused.
    GR_Batch_Flush();
    for (GlyphCacheSlot* s = head; s; s = s->next)
        if (s->glyph)
            s->glyph->x = s->glyph->y = kGlyphNotCached;
    FreeSlots();
    if (cellWidth < 1 || cellHeight < 1)
        return;
    const int32_t pitchX = cellWidth + 2 * marginX, pitchY = cellHeight + 2 * marginY;
    // With a 256 x 256 texture, 16 x 20 cells and margins of 2 the pitch is 20 x 24, giving 12
    // columns by 10 rows, 120 cells. A cell too big for the texture still yields one slot, which
    // the bounds check in Font_CacheGlyph then rejects.
    slotCount = std::max(1, (textureHeight / pitchY) * (textureWidth / pitchX));
    int32_t x = marginX, y = marginY;
    for (int32_t i = 0; i < slotCount; ++i) {
        auto* s = new GlyphCacheSlot;
        s->x = x;
        s->y = y;
        s->prev = tail;
        if (tail)
            tail->next = s;
        else
            head = s;
        tail = s;
        x += pitchX;
        // The row ends when the next interior plus its right margin would not fit: in the same
        // example the limit is 238, so x = 222 is the twelfth column and 242 wraps.
        if (textureWidth - marginX - cellWidth < x) {
            x = marginX;
            y += pitchY;
        }
    }
}

GlyphCacheSlot* Font_CacheGlyph(CFont* font, FontGlyph* glyph, bool antialias) {
    GlyphCache& cache = font->cache;
    FT_Face face = Face(font);
    if (!face || !cache.image)
        return nullptr;
    bool rendered = false;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->character), FT_LOAD_DEFAULT) == 0) {
        rendered = FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
        // The distance field is made from the bitmap just rendered, so the ordinary rendering has
        // to come first.
        if (rendered && cache.sdf)
            rendered = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0;
    }
    const FT_GlyphSlot gs = face->glyph;
    int32_t top = 0;
    if (rendered) {
        const int32_t needW = int32_t(gs->bitmap.width);
        // Rows between the ascender line and the glyph's top; negative when the glyph rises above
        // the ascender.
        top = Up(face->size->metrics.ascender - gs->metrics.horiBearingY);
        const int32_t needH = int32_t(gs->bitmap.rows) + std::max(0, top);
        // Cells only ever grow, and each growth drops all cached glyphs. Taking the maximum of
        // both sizes keeps glyphs that fitted before fitting afterwards.
        if (cache.cellWidth < needW || cache.cellHeight < needH) {
            cache.cellWidth = std::max(cache.cellWidth, needW);
            cache.cellHeight = std::max(cache.cellHeight, needH);
            cache.Reset();
        }
    }
    if (!cache.head)
        return nullptr;
    GlyphCacheSlot* s = cache.tail;
    // The least recently used slot moves to the front. With a single slot, head and tail are the
    // same and the links stay as they are.
    if (s != cache.head) {
        cache.tail = s->prev;
        cache.tail->next = nullptr;
        s->prev = nullptr;
        s->next = cache.head;
        cache.head->prev = s;
        cache.head = s;
    }
    if (s->glyph) {
        // Quads of this frame may still sample the cell: they go to the GPU before it is overwritten.
        if (s->frameStamp == g_FontFrameCounter)
            GR_Batch_Flush();
        // The evicted glyph has to be rendered again when next needed. This comes before the new
        // coordinates are stored, so it also works when both are the same glyph.
        s->glyph->x = s->glyph->y = kGlyphNotCached;
    }
    s->glyph = glyph;
    glyph->x = uint16_t(s->x);
    glyph->y = uint16_t(s->y);
    const int32_t left = s->x - cache.marginX, upper = s->y - cache.marginY;
    const int32_t w = cache.cellWidth + 2 * cache.marginX, h = cache.cellHeight + 2 * cache.marginY;
    if (left < 0 || upper < 0 || left + w > cache.textureWidth || upper + h > cache.textureHeight) {
        g_DebugConsole.Output("ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are "
                              "%d,%d to %d,%d\n",
                              cache.textureWidth, cache.textureHeight, left, upper, left + w, upper + h);
        // The glyph is marked uncached again, since nothing was drawn for it, though the slot is
        // still returned.
        glyph->x = glyph->y = kGlyphNotCached;
        return s;
    }
    // The margins are cleared as well: this removes remains of a larger former glyph and keeps a
    // transparent border against bleeding from neighbouring cells.
    FillRect(cache.image, left, upper, w, h);
    // A glyph that could not be rendered keeps its blank cell and the sizes from the glyph table.
    if (!rendered) {
        GR_Texture_UpdateRect(cache.image, left, upper, w, h);
        return s;
    }
    const FT_Bitmap& b = gs->bitmap;
    glyph->width = int16_t(b.width);
    glyph->shift = int16_t(Up(gs->advance.x));
    glyph->offset = int16_t(Up(gs->metrics.horiBearingX));
    int32_t y = top;
    // A glyph rising 3 pixels above the ascender has top = -3: it is stored from the cell's first
    // row and yOffset keeps the -3.
    if (y < 0) {
        glyph->yOffset = int16_t(y);
        y = 0;
    }
    glyph->height = int16_t(int32_t(b.rows) + y);
    const int32_t rows = std::min(int32_t(b.rows), cache.cellHeight - y);
    const int32_t cols = std::min(int32_t(b.width), cache.cellWidth);
    auto* px = reinterpret_cast<uint32_t*>(cache.image->pixels);
    for (int32_t r = 0; r < rows; ++r) {
        // A negative pitch means the rows are stored bottom-up, so of 10 rows the top one begins 9
        // strides into the buffer.
        const uint8_t* row = b.pitch >= 0 ? b.buffer + size_t(r) * size_t(b.pitch)
                                          : b.buffer + size_t(int32_t(b.rows) - 1 - r) * size_t(-b.pitch);
        uint32_t* out = px + size_t(s->y + y + r) * size_t(cache.textureWidth) + size_t(s->x);
        for (int32_t c = 0; c < cols; ++c)
            out[c] = 0x00FFFFFFu | uint32_t(Coverage(b, row, uint32_t(c))) << 24;
    }
    GR_Texture_UpdateRect(cache.image, left, upper, w, h);
    return s;
}
