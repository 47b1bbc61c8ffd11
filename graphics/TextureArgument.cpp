/*
 * Answers drawing's questions about a texture argument from the texture table and the sorted entry
 * list that TXTR.cpp builds. A pointer is matched by address before anything is read through it,
 * so an unknown value yields false without being dereferenced.
 */
#include "graphics/TextureArgument.h"

#include <algorithm>

#include "graphics/TPE.h"
#include "graphics/TXTR.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"

namespace {

// An entry the texture table knows: one of the data file's entries or the white texture's.
const TPE* KnownEntry(const void* pointer) {
    const TPE* entry = static_cast<const TPE*>(pointer);
    if (!entry) return nullptr;
    if (entry == g_WhiteTexture.entry) return entry;
    return std::binary_search(g_TXTRPageEntries.begin(), g_TXTRPageEntries.end(), entry) ? entry : nullptr;
}

} // namespace

bool GR_TextureId_Ready(int32_t id) { return TextureLoadManager::RequestTexture(id, false, false, false, true); }

D3DTexture* GR_TextureId_Texture(int32_t id) {
    const TexturePage* page = GR_Texture_Get(id, false, false, false, true);
    return page ? page->texture : nullptr;
}

bool GR_PageEntry_Read(const void* pointer, GR_PageEntryView* out) {
    const TPE* entry = KnownEntry(pointer);
    if (!entry) return false;
    out->textureId = entry->texture;
    out->x = float(entry->x);
    out->y = float(entry->y);
    out->cropWidth = float(entry->cropWidth);
    out->cropHeight = float(entry->cropHeight);
    // The entry's texture field is a usable id only after TXTR_Load has rewritten it. Without a
    // page both sizes are 0, so check them before dividing to get texture coordinates.
    const TexturePage* page = GR_Texture_Get(entry->texture, false, false, false, true);
    out->pageWidth = page ? float(int16_t(page->width)) : 0.0f;
    out->pageHeight = page ? float(int16_t(page->height)) : 0.0f;
    return true;
}
