/*
 * Turns the page records of the data file into texture-table entries, then replaces page indices
 * with the resulting texture ids in the texture page entries and in the groups' lists. The records
 * are parsed and checked in full before the first table entry is made, so a bad record stops the
 * load with none created. The entries are patched in place in the loaded file's bytes, and the
 * group table must already be filled when TXTR_Load runs, because its last step walks that table.
 */
#include "graphics/TXTR.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/backend/Textures.h"
#include "core/ConsoleOutput.h"
#include "graphics/TPE.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"

std::vector<TXTREntry> g_TXTRPages;
std::vector<int32_t> g_TXTRTextureIds;
std::vector<const TPE*> g_TXTRPageEntries;

namespace {

constexpr uint32_t kEntrySize = 28;
// Ten 16-bit fields precede TPE::texture, so it starts at byte 10 * 2 = 20.
constexpr uint32_t kPageFieldOffset = 20;
constexpr char kInternalPrefix[] = "__ZQ__";

} // namespace

bool TXTR_RewritePageEntries(const GR_DataChunk& list, const std::vector<int32_t>& textureIds, GR_ReadError* error) {
    uint32_t count = 0;
    g_TXTRPageEntries.clear();
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass.
    if (!list.U32(0, &count) || uint64_t(count) * 4 > list.size - 4)
        return error->Fail("TPAG: count " + std::to_string(count) + " larger than the chunk");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        list.U32(4 + uint64_t(i) * 4, &at);
        if (!list.InFile(at, sizeof(TPE)))
            return error->Fail("TPAG: texture page entry " + std::to_string(i) + " at offset " + std::to_string(at) +
                               " lies outside the file");
        // These pointers refer to the file's own bytes, so they hold only as long as that buffer
        // does.
        g_TXTRPageEntries.push_back(reinterpret_cast<const TPE*>(list.base + at));
        uint8_t* field = list.base + at + kPageFieldOffset;
        // The field is put together from bytes, low one first, because entries may be unaligned.
        // Bytes 03 00 give index 3; if page 3 became id 260 (0x0104), they are rewritten as 04 01.
        // FF FF reads as -1 and stays as it is.
        const int16_t index = int16_t(field[0] | field[1] << 8);
        if (index >= 0 && size_t(index) < textureIds.size()) {
            const uint16_t id = uint16_t(textureIds[size_t(index)]);
            field[0] = uint8_t(id);
            field[1] = uint8_t(id >> 8);
        } else {
            g_DebugConsole.Output("what!!!!\n");
        }
    }
    // KnownEntry in TextureArgument.cpp searches this list by bisection, which needs ascending
    // addresses; the file's order need not be that.
    std::sort(g_TXTRPageEntries.begin(), g_TXTRPageEntries.end());
    return true;
}

bool TXTR_Load(const GR_DataChunk& c, const GR_DataChunk* pageEntries, GR_ReadError* error) {
    uint32_t count = 0;
    g_TXTRPages.clear();
    g_TXTRTextureIds.clear();
    if (!c.U32(0, &count) || uint64_t(count) * 4 > c.size - 4)
        return error->Fail("TXTR: count " + std::to_string(count) + " larger than the chunk");
    std::vector<TXTREntry> pages(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        c.U32(4 + uint64_t(i) * 4, &at);
        if (!c.InFile(at, kEntrySize))
            return error->Fail("TXTR: page " + std::to_string(i) + " at offset " + std::to_string(at) +
                               " lies outside the file");
        const uint8_t* e = c.base + at;
        TXTREntry& p = pages[i];
        p.flags = GR_DataChunk::Read32(e);
        p.mipLimit = GR_DataChunk::Read32(e + 4);
        p.dataSize = GR_DataChunk::Read32(e + 8);
        p.width = GR_DataChunk::Read32(e + 12);
        p.height = GR_DataChunk::Read32(e + 16);
        p.indexInGroup = GR_DataChunk::Read32(e + 20);
        const uint32_t data = GR_DataChunk::Read32(e + 24);
        // A zero offset marks a page without embedded data: p.data stays null, and the creation
        // below then passes size 0 whatever dataSize says.
        if (data) {
            if (!c.InFile(data, p.dataSize))
                return error->Fail("TXTR: image data of page " + std::to_string(i) + " (offset " +
                                   std::to_string(data) + ", " + std::to_string(p.dataSize) +
                                   " bytes) lies outside the file");
            p.data = c.base + data;
        }
    }
    // Each page becomes an entry of the texture table: an embedded one with its image (decoded when first drawn),
    // a page in its own file without a texture until the loader reads it.
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TXTREntry& p = pages[i];
        ids[i] = GR_Texture_CreateFromChunk(p.data, p.data ? p.dataSize : 0, p.flags);
        TexturePage* page = GR_Texture_Entry(ids[i]);
        page->pageIndex = int32_t(i);
        page->indexInGroup = int32_t(p.indexInGroup);
        page->mipLimit = p.mipLimit;
        if (page->texture && p.mipLimit) {
            page->texture->mipLevels = int32_t(p.mipLimit);
            page->texture->flags |= kTexFlag_MarkedForMips;
        }
        // With no texture to take a size from, the record's size is used. A width of 1024 gives a
        // texel width of 1/1024; a zero size gives 1 instead of dividing by zero.
        if (!page->texture) {
            page->width = uint16_t(p.width);
            page->height = uint16_t(p.height);
            page->texelWidth = p.width ? 1.0f / float(p.width) : 1.0f;
            page->texelHeight = p.height ? 1.0f / float(p.height) : 1.0f;
        }
    }
    g_TXTRPages = std::move(pages);
    // Copied, not moved, since the steps below still translate through ids.
    g_TXTRTextureIds = ids;
    if (pageEntries && pageEntries->data && !TXTR_RewritePageEntries(*pageEntries, ids, error))
        return false;
    // The groups' lists name pages: they become texture ids, and the pages learn their group.
    for (size_t g = 0; g < g_TextureGroups.size(); ++g) {
        TextureGroup& group = g_TextureGroups[g];
        // sizeof counts the terminating zero, so subtracting 1 compares just the six prefix
        // characters and longer names match too.
        const bool internal = group.name && std::strncmp(group.name, kInternalPrefix, sizeof kInternalPrefix - 1) == 0;
        for (int32_t& index : group.textures) {
            if (index < 0 || uint32_t(index) >= count)
                continue;
            // index is a reference into the group's list, so this rewrites the list itself. If two
            // groups list the same page, the later one sets its group and internal fields.
            index = ids[size_t(index)];
            TexturePage* page = GR_Texture_Entry(index);
            if (!page)
                continue;
            page->group = int32_t(g);
            page->internal = internal;
        }
    }
    return true;
}

void TXTR_Free() {
    g_TXTRPages.clear();
    g_TXTRTextureIds.clear();
    // Once this is empty, a pointer kept from the old data no longer matches an entry.
    g_TXTRPageEntries.clear();
}
