/*
 * Reads the group table from the data file and derives each group's state from its pages in the
 * texture table. Texture lists are copied because TXTR_Load later overwrites their page indices
 * with texture ids, while the sprite, font and tileset lists stay pointers into the file's bytes,
 * which must outlive the table. The flags are a snapshot that changes only when
 * TextureGroup_UpdateState runs, and the status combines them with the load manager's pending
 * requests.
 */
#include "graphics/TextureGroup.h"

#include <cstring>
#include <string>

#include "graphics/backend/Textures.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"

std::vector<TextureGroup> g_TextureGroups;

namespace {

constexpr uint32_t kLatestVersion = 1;
constexpr uint32_t kEntrySize = 32;

// A list of the file: a u32 count, then that many u32s. False when it does not fit the file.
bool ReadList(const GR_DataChunk& c, uint32_t offset, uint32_t* count, const uint8_t** items) {
    if (!c.FileU32(offset, count))
        return false;
    // Widened to 64 bits so that neither the offset nor the byte count can wrap and pass the
    // check.
    if (!c.InFile(uint64_t(offset) + 4, uint64_t(*count) * 4))
        return false;
    *items = c.base + offset + 4;
    return true;
}

} // namespace

bool TextureGroup_Load(const GR_DataChunk& c, GR_ReadError* error) {
    g_TextureGroups.clear();
    uint32_t version = 0, count = 0;
    if (!c.U32(0, &version))
        return error->Fail("TGIN: the chunk is too short");
    if (version > kLatestVersion)
        return error->Fail("TGIN: version " + std::to_string(version) + " is not read");
    // Two u32s, version and count, come before the offsets, hence the 8 here and in the reads
    // below.
    if (!c.U32(4, &count) || uint64_t(count) * 4 > c.size - 8)
        return error->Fail("TGIN: count " + std::to_string(count) + " larger than the chunk");
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string which = "TGIN: group " + std::to_string(i);
        uint32_t at = 0;
        c.U32(8 + uint64_t(i) * 4, &at);
        if (!c.InFile(at, kEntrySize))
            return error->Fail(which + " lies outside the file");
        const uint8_t* e = c.base + at;
        TextureGroup& g = groups[i];
        if (!c.Text(GR_DataChunk::Read32(e), &g.name) || !c.Text(GR_DataChunk::Read32(e + 4), &g.directory) ||
            !c.Text(GR_DataChunk::Read32(e + 8), &g.extension))
            return error->Fail(which + ": a text runs past the file");
        g.loadType = GR_DataChunk::Read32(e + 12);
        // A default group starts as loaded (1) before its pages are looked at; any other type
        // starts at 0.
        g.loaded = g.loadType == kTextureGroup_Default;
        uint32_t n = 0;
        const uint8_t* items = nullptr;
        if (!ReadList(c, GR_DataChunk::Read32(e + 16), &n, &items))
            return error->Fail(which + ": texture list outside the file");
        g.textureCount = int32_t(n);
        g.textures.resize(n);
        for (uint32_t k = 0; k < n; ++k)
            g.textures[k] = int32_t(GR_DataChunk::Read32(items + k * 4));
        const uint8_t** lists[3] = {&g.sprites, &g.fonts, &g.tilesets};
        int32_t* counts[3] = {&g.spriteCount, &g.fontCount, &g.tilesetCount};
        // The three list offsets sit at bytes 20, 24 and 28, the end of the 32-byte record.
        // Reusing n is fine, as the texture count is already stored.
        for (int l = 0; l < 3; ++l) {
            if (!ReadList(c, GR_DataChunk::Read32(e + 20 + l * 4), &n, lists[l]))
                return error->Fail(which + ": asset list outside the file");
            *counts[l] = int32_t(n);
        }
    }
    // The table is filled only here, so an error in any group leaves it empty, not half read.
    g_TextureGroups = std::move(groups);
    return true;
}

void TextureGroup_FreeAll() {
    g_TextureGroups.clear();
}

TextureGroup* TextureGroup_Get(int32_t group) {
    if (group < 0 || size_t(group) >= g_TextureGroups.size())
        return nullptr;
    return &g_TextureGroups[size_t(group)];
}

// Before TXTR_Load the lists still hold page indices, so a search by id is meaningful only after
// it.
int32_t TextureGroup_FindForTexture(int32_t textureId) {
    for (size_t g = 0; g < g_TextureGroups.size(); ++g)
        for (int32_t id : g_TextureGroups[g].textures)
            if (id == textureId)
                return int32_t(g);
    return -1;
}

void TextureGroup_UpdateState(int32_t group) {
    TextureGroup* g = TextureGroup_Get(group);
    if (!g)
        return;
    // Starts from the best case and lets pages take it away, so a group with no pages ends up
    // loaded and resident.
    g->loaded = 1;
    g->resident = 1;
    g->failed = 0;
    bool complete = true;
    for (int32_t id : g->textures) {
        const TexturePage* page = GR_Texture_Entry(id);
        if (!page) {
            complete = false;
            break;
        }
        // Tested before the texture check, since that one leaves the loop and a failed page
        // without a texture would go unrecorded.
        if (page->loadFailed)
            g->failed = 1;
        if (!page->texture || page->placeholder) {
            complete = false;
            break;
        }
        if (!(page->texture->flags & kTexFlag_Resident))
            g->resident = 0;
    }
    // resident may still be 1 from the start when the loop stops early, so both are cleared
    // together.
    if (!complete)
        g->loaded = g->resident = 0;
}

int32_t TextureGroup_GetStatus(int32_t group) {
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g || !g_TextureLoadManager)
        return -1;
    if (g->resident)
        return 3;
    // A pending request reads as loading only while the group is not loaded; a loaded group stays
    // at 2 with or without one.
    if (TextureLoadManager::FindGroupRequest(group, 0) >= 0)
        return g->loaded ? 2 : 1;
    return g->loaded ? 2 : 0;
}

int32_t TextureGroup_ListEntry(const uint8_t* list, int32_t index) {
    // The list pointer is already past the count, so index 2 reads bytes 8 to 11. The index must
    // be below the group's count for that list.
    return list && index >= 0 ? int32_t(GR_DataChunk::Read32(list + size_t(index) * 4)) : -1;
}
