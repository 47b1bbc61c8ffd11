// Fonts made while the game runs: file fonts (font_add) and sprite fonts (font_add_sprite and its forms), and how
// they enter the font table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/UTF8.h"
#include "graphics/TPE.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/VectorSprite.h"

namespace {

// Copies with new[], because Store and Font_Delete release the table's names with delete[]. The n
// + 1 bytes take the ending zero along. text must not be null, so CreateFromFile swaps a null name
// for an empty one first.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Appends a slot for a font being made; its id.
int32_t Reserve() {
    // The new slot is the last one, which Store relies on when it takes a slot back.
    FontTable& t = g_FontTable;
    const int32_t count = int32_t(t.fonts.size());
    if (count == t.capacity)
        t.capacity = count + 5;
    t.fonts.push_back(nullptr);
    t.names.push_back(nullptr);
    return count;
}

// Takes ownership of f. id must come straight from Reserve with no slot added since: a font that
// is not valid is deleted and the last slot popped, so a failure leaves no hole and gives -1. A
// valid font with id 12 is listed as __newfont12.
int32_t Store(int32_t id, CFont* f) {
    FontTable& t = g_FontTable;
    if (!f->valid) {
        delete f;
        t.fonts.pop_back();
        t.names.pop_back();
        return -1;
    }
    t.fonts[size_t(id)] = f;
    char name[32];
    std::snprintf(name, sizeof name, "__newfont%d", id);
    delete[] t.names[size_t(id)];
    t.names[size_t(id)] = CopyText(name);
    return id;
}

// The UTF-8 map of frame count consecutive characters from first.
std::string RunMap(int32_t spriteId, int32_t first) {
    // Gives frame i the character first + i: first 48 with 10 frames makes "0123456789". An
    // unknown sprite gives an empty map.
    const CSprite* s = Sprite_Data(spriteId);
    std::string map;
    if (!s)
        return map;
    char b[4];
    for (int32_t i = 0; i < s->frameCount; ++i)
        map.append(b, size_t(UTF8_Encode(b, uint32_t(first + i))));
    return map;
}

} // namespace

CFont* CFont::CreateFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first,
                             int32_t last) {
    // The unique_ptr frees the half-made font should loading throw; release hands it to the
    // caller.
    std::unique_ptr<CFont> f(new CFont);
    f->name = CopyText(fileName ? fileName : "");
    f->size = size;
    f->bold = bold;
    f->italic = italic;
    f->first = std::max(0, first);
    f->last = std::min(last, 255);
    f->charset = 0;
    f->antialias = g_FontAddAntialias ? 3 : 0;
    Font_LoadFreeType(f.get());
    return f.release();
}

// Failure is told by valid = 0, not by a null pointer, so the caller still has a font to delete,
// as Store and Font_ReplaceSpriteExt do.
CFont* CFont::CreateFromSprite(int32_t spriteId, const char* map, bool proportional, int32_t separation) {
    auto* f = new CFont;
    CSprite* s = Sprite_Data(spriteId);
    if (!s) {
        f->valid = 0;
        return f;
    }
    if (s->name)
        f->name = CopyText(s->name);
    if (s->tpes.empty() || !s->tpes[0]) {
        f->valid = 0;
        return f;
    }
    f->spriteIndex = spriteId;
    std::vector<uint16_t> chars;
    bool hasSpace = false;
    // UTF8_DecodeNext moves p on, so the loop has no step of its own. A null map reads as an empty
    // one.
    for (const char* p = map ? map : ""; *p;) {
        const uint16_t c = uint16_t(UTF8_DecodeNext(&p));
        chars.push_back(c);
        hasSpace |= c == ' ';
    }
    // Character i takes frame i, and what is left over on either side is dropped: 12 characters on
    // 10 frames give 10 glyphs, and one more if the map has no space.
    int32_t n = std::min<int32_t>(int32_t(chars.size()), s->frameCount);
    const bool addSpace = !hasSpace;
    const int32_t frames = n;
    if (addSpace)
        ++n;
    // One zeroed block holds the glyph records and glyphs points into it, so it must not be
    // resized later. Fields not set below stay 0.
    f->ownedGlyphBlock.assign(sizeof(FontGlyph) * size_t(n), 0);
    f->glyphs = new FontGlyph*[size_t(std::max(n, 1))];
    f->glyphCount = n;
    int32_t widest = -999;
    for (int32_t i = 0; i < n; ++i) {
        auto* g = reinterpret_cast<FontGlyph*>(f->ownedGlyphBlock.data() + sizeof(FontGlyph) * size_t(i));
        f->glyphs[i] = g;
        if (i >= frames) {
            // The added space: its frame field is its position like every other glyph's; it is never drawn.
            g->character = ' ';
            g->width = int16_t(i);
            g->height = int16_t(s->height);
            continue;
        }
        // Proportional fonts narrow this to the drawn part: the vector's bounds or the frame's
        // crop. A frame with no texture entry keeps the full width.
        float left = 0, right = float(s->width);
        if (proportional) {
            if (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2) {
                if (s->vector) {
                    left = s->vector->left;
                    right = s->vector->right;
                }
            } else if (size_t(i) < s->tpes.size() && s->tpes[size_t(i)]) {
                const TPE* t = s->tpes[size_t(i)];
                left = float(t->xOffset);
                right = float(t->xOffset) + float(t->cropWidth);
            }
        }
        g->character = chars[size_t(i)];
        // Holds the frame number, not a width. The sort below breaks the link between position and
        // frame, and this field keeps it.
        g->width = int16_t(i);
        g->height = int16_t(s->height);
        // A crop starting at 3 and 10 wide, with separation 2, gets shift 13 - 3 + 2 = 12 and
        // offset -3.
        g->shift = int16_t(std::trunc(right - left + float(separation)));
        g->offset = int16_t(std::trunc(-left));
        if (g->character != ' ')
            widest = std::max<int32_t>(widest, g->shift);
    }
    // Done before the sort, while the added space is still at n - 1. It gets the widest shift of
    // the other glyphs, separation included.
    if (addSpace)
        f->glyphs[n - 1]->shift = int16_t(widest);
    f->lineHeight = s->height;
    // Sorts the pointers and leaves the records in place. It has to come before first is read from
    // glyphs[0].
    std::qsort(f->glyphs, size_t(n), sizeof(FontGlyph*), FontGlyph_Compare);
    f->IndexGlyphs();
    f->first = n > 0 ? f->glyphs[0]->character : 0;
    f->last = f->first + n;
    return f;
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
    // Built before its slot is taken: a run-time error raised while building leaves the table as it was.
    CFont* f = CFont::CreateFromFile(fileName, size, bold, italic, first, last);
    return Store(Reserve(), f);
}

int32_t Font_AddSpriteExt(int32_t spriteId, const char* map, bool proportional, int32_t separation) {
    if (!Sprite_Data(spriteId))
        return -1;
    CFont* f = CFont::CreateFromSprite(spriteId, map, proportional, separation);
    return Store(Reserve(), f);
}

int32_t Font_AddSprite(int32_t spriteId, int32_t first, bool proportional, int32_t separation) {
    if (!Sprite_Data(spriteId))
        return -1;
    return Font_AddSpriteExt(spriteId, RunMap(spriteId, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t fontId, int32_t spriteId, const char* map, bool proportional, int32_t separation) {
    if (fontId < 0 || size_t(fontId) >= g_FontTable.fonts.size() || !Sprite_Data(spriteId))
        return false;
    // Built while the old font still stands, so a failure leaves the id with the font it had.
    CFont* f = CFont::CreateFromSprite(spriteId, map, proportional, separation);
    if (!f->valid) {
        delete f;
        return false;
    }
    CFont*& slot = g_FontTable.fonts[size_t(fontId)];
    // Moved over before the delete, or g_CurrentFont would point at freed memory.
    if (g_CurrentFont == slot)
        g_CurrentFont = f;
    delete slot;
    slot = f;
    return true;
}

bool Font_ReplaceSprite(int32_t fontId, int32_t spriteId, int32_t first, bool proportional, int32_t separation) {
    if (!Sprite_Data(spriteId))
        return false;
    return Font_ReplaceSpriteExt(fontId, spriteId, RunMap(spriteId, first).c_str(), proportional, separation);
}

bool Font_Delete(int32_t id) {
    CFont* f = Font_Get(id);
    if (!f)
        return false;
    if (g_CurrentFont == f)
        g_CurrentFont = g_DefaultFont;
    delete f;
    // The slot is emptied, not erased, so the ids of later fonts stay right. Reserve appends and
    // does not refill it.
    g_FontTable.fonts[size_t(id)] = nullptr;
    if (size_t(id) < g_FontTable.names.size()) {
        delete[] g_FontTable.names[size_t(id)];
        g_FontTable.names[size_t(id)] = nullptr;
    }
    return true;
}
