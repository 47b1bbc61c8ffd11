/*
 * Parses the BGND chunk into the tileset table and answers lookup, info and draw requests from it.
 * Each load empties the table first, so pointers from Tileset_Get do not survive a reload. Ranges
 * are checked before the bytes are read, and a failed check empties the table again, so a partly
 * loaded one is never left behind. Later requests go through Tileset_Get, which turns a bad index
 * and an empty slot alike into null. Texture release and drawing go through g_TilesetHooks and are
 * skipped while a hook is unset.
 */
#include "rooms/CTileset.h"

#include <cstring>
#include <string>

#include "datafile/GameData.h"

TilesetTable g_TilesetTable;
TilesetHooks g_TilesetHooks;
// Only bit 31 is masked out by default, so the tile index and the mirror, flip and rotate bits (28
// to 30) pass.
uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;

namespace {

// The last field before the tile table is the 8-byte frame length at 56, which ends at 64.
constexpr uint32_t kEntryHead = 64;   // bytes of an entry before its tile table (format version 2 and later)
constexpr uint32_t kEntryShort = 24;  // the fields every version has
// Covers the 16-bit field at offset 20 that Tileset_GetInfo reads later without a check of its
// own.
constexpr uint32_t kTpeBytes = 22;

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(GameData_U32(p)); }
// Low byte first: 0x34, 0x12 gives 0x1234. Reading by bytes needs no alignment.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Always returns false, so a check can report, clean up and leave in one statement.
bool Fail(const std::string& what) {
    Tileset_FreeAll();
    GameData_Fail("BGND: %s", what.c_str());
    return false;
}

}  // namespace

void Tileset_RegisterChunk() { GameData_RegisterChunk("BGND", &Tileset_LoadChunk); }

bool Tileset_LoadChunk(const ChunkView& chunk) {
    Tileset_FreeAll();
    uint32_t n;
    if (!GameData_ChunkCount(chunk, 4, &n)) return false;
    g_TilesetTable.items.assign(n, nullptr);
    g_TilesetTable.names.assign(n, std::string());
    for (uint32_t i = 0; i < n; ++i) {
        // The offsets follow the 4-byte count, so the one for tileset 2 is at byte 12.
        const uint32_t offset = GameData_U32(chunk.data + 4 + 4 * uint64_t(i));
        // An empty slot stays null but keeps its place, so later tilesets keep their index.
        if (offset == 0) continue;
        const std::string which = "tileset " + std::to_string(i);
        // The short range comes first because it holds the version at offset 20, which decides
        // whether the longer head may be read.
        if (!GameData_InFile(offset, kEntryShort)) return Fail(which + " lies outside the file");
        const uint8_t* e = g_GameFile.base + offset;
        const char* name;
        if (!GameData_Name(GameData_U32(e), &name, "BGND: tileset name")) {
            Tileset_FreeAll();
            return false;
        }
        auto* t = new CTileset();
        g_TilesetTable.items[i] = t;  // freed with the table should a later check fail
        t->transparent = GameData_U32(e + 4) != 0;
        t->smooth = GameData_U32(e + 8) != 0;
        t->preload = GameData_U32(e + 12) != 0;
        const uint32_t tpe = GameData_U32(e + 16);
        if (tpe != 0) {
            if (!GameData_InFile(tpe, kTpeBytes)) return Fail(which + ": texture page entry outside the file");
            const uint8_t* p = g_GameFile.base + tpe;
            // Points into the loaded file, not at a copy, so the file data must outlive the
            // record.
            t->tpe = reinterpret_cast<TPE*>(const_cast<uint8_t*>(p));
            t->width = U16(p + 16);
            t->height = U16(p + 18);
        }
        // Older entries keep the defaults: with a tile count of 0, TileNumber answers 0 for any
        // index.
        if (I32(e + 20) >= 2) {
            if (!GameData_InFile(offset, kEntryHead)) return Fail(which + ": tile fields run past the file");
            t->tile_width = I32(e + 24);
            t->tile_height = I32(e + 28);
            t->tile_horizontal_separator = I32(e + 32);
            t->tile_vertical_separator = I32(e + 36);
            t->tile_columns = I32(e + 40);
            t->frame_count = I32(e + 44);
            t->tile_count = I32(e + 48);
            t->collisionSprite = I32(e + 52);
            int64_t length;
            // Copied bytewise because the entry may not be aligned for a 64-bit read.
            std::memcpy(&length, e + 56, 8);
            t->frameLength = length;
            // Must precede the product, since a negative count would turn into a huge unsigned
            // one. Two non-negative 32-bit counts multiply to less than 2^62, so the byte size,
            // four times that, cannot wrap either.
            if (t->frame_count < 0 || t->tile_count < 0)
                return Fail(which + ": negative tile or frame count");
            const uint64_t entries = uint64_t(t->tile_count) * uint64_t(t->frame_count);
            // Checked before the resize, so a bad count cannot cause a huge allocation. For
            // example, 48 tiles of 2 frames need 96 entries, or 384 bytes.
            if (!GameData_InFile(uint64_t(offset) + kEntryHead, entries * 4))
                return Fail(which + ": tile table of " + std::to_string(entries) + " entries runs past the file");
            t->frames.resize(entries);
            if (entries) std::memcpy(t->frames.data(), e + kEntryHead, entries * 4);
        }
        g_TilesetTable.names[i] = name ? name : "";
    }
    return true;
}

CTileset* Tileset_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_TilesetTable.items.size()) return nullptr;
    return g_TilesetTable.items[size_t(index)];
}

int32_t Tileset_Count() { return static_cast<int32_t>(g_TilesetTable.items.size()); }

// The text belongs to the table and is valid only until the next load or Tileset_FreeAll.
const char* Tileset_GetName(int32_t index) {
    if (!Tileset_Get(index)) return "<undefined>";
    return g_TilesetTable.names[size_t(index)].c_str();
}

void Tileset_Free(CTileset* t) {
    if (!t) return;
    // The reset that follows puts the id back to -1, so a second call releases nothing. The record
    // itself stays allocated.
    if (t->textureId != -1 && g_TilesetHooks.releaseTexture) g_TilesetHooks.releaseTexture(t->textureId);
    *t = CTileset();
}

void Tileset_FreeAll() {
    for (CTileset*& t : g_TilesetTable.items) {
        // Needed before the delete, because the record has no destructor that would release its
        // texture.
        Tileset_Free(t);
        delete t;
        t = nullptr;
    }
    g_TilesetTable.items.clear();
    g_TilesetTable.names.clear();
}

// On false the outputs are left untouched. A float holds whole microseconds exactly only up to
// 16,777,216, about 16.8 seconds; longer frame lengths may be rounded.
bool Tileset_GetAnimation(int32_t index, float* frameLengthMicros, int32_t* framesPerTile) {
    const CTileset* t = Tileset_Get(index);
    if (!t) return false;
    *frameLengthMicros = static_cast<float>(t->frameLength);
    *framesPerTile = t->frame_count;
    return true;
}

bool Tileset_Exists(int32_t index) { return Tileset_Get(index) != nullptr; }

bool Tileset_GetInfo(int32_t index, TilesetInfo* out) {
    const CTileset* t = Tileset_Get(index);
    if (!t) return false;
    *out = TilesetInfo();
    out->width = t->width;
    out->height = t->height;
    // A texture page entry of the data file holds its page index in its last 16-bit field.
    out->texture = t->tpe ? int32_t(U16(reinterpret_cast<const uint8_t*>(t->tpe) + 20)) : t->textureId;
    out->tileWidth = t->tile_width;
    out->tileHeight = t->tile_height;
    out->separatorX = t->tile_horizontal_separator;
    out->separatorY = t->tile_vertical_separator;
    out->columns = t->tile_columns;
    out->framesPerTile = t->frame_count;
    out->tileCount = t->tile_count;
    out->frameLengthMicros = t->frameLength;
    // A copy, so the caller may keep it after the table is emptied.
    out->frames.assign(t->frames.begin(), t->frames.end());
    return true;
}

// The tile word and frame reach the hook as given: no range check or global mask is applied here.
void Tileset_DrawTile(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth) {
    const CTileset* t = Tileset_Get(tileset);
    if (t && g_TilesetHooks.drawTile) g_TilesetHooks.drawTile(t, data, frame, x, y, depth);
}
