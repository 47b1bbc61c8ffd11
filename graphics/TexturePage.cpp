/*
 * Manages a table of heap records in which a texture id is simply an index. The creation functions
 * make a back-end texture, then reserve a record through Take and describe it through SetSizes,
 * while drawing asks GR_Texture_Get, which consults the loader and lends a substitute when the
 * page is not ready. The placeholder flag tells a borrowed texture from an owned one; code that
 * frees or lends a texture checks it first, since two records may hold the same pointer.
 */
#include "graphics/TexturePage.h"

#include <cstring>

#include "graphics/backend/PixelTransfer.h"
#include "graphics/backend/Textures.h"
#include "core/ConsoleOutput.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/GR_Draw.h"
#include "graphics/TPE.h"
#include "graphics/TextureGroup.h"
#include "graphics/TextureHost.h"
#include "graphics/TextureLoadManager.h"

// The table outlives every static destructor: its records stay reachable to the very end.
std::vector<TexturePage*>& g_TexturePages = *new std::vector<TexturePage*>;
GR_WhiteTexture g_WhiteTexture;

namespace {

// Format codes that make a depth texture.
constexpr uint32_t kDepthFormatA = 7;
constexpr uint32_t kDepthFormatB = 8;

// Returns the record even when it is not in use; callers test inUse themselves. Negative ids are
// refused before the cast to size_t, which would turn them into huge indices.
TexturePage* Slot(int32_t id) {
    if (id < 0 || size_t(id) >= g_TexturePages.size())
        return nullptr;
    return g_TexturePages[size_t(id)];
}

// A new entry in use, holding the back-end texture (whose id it learns).
int32_t Take(D3DTexture* t) {
    // The slot is not reserved until inUse is set below: a second GR_Texture_AllocSlot before that
    // would return the same id.
    const int32_t id = GR_Texture_AllocSlot();
    TexturePage* page = g_TexturePages[size_t(id)];
    page->inUse = 1;
    page->placeholder = 0;
    page->texture = t;
    if (t)
        t->textureId = id;
    return id;
}

// Needs page->texture to be set already, so it runs after Take. Texel sizes follow the back-end
// size, not the image size: a 100 x 60 image held in a 128 x 64 texture gets 1/128 and 1/64.
// Without a texture the image size stands in, and a size of 0 gives 1.0 instead of a division by
// zero.
void SetSizes(TexturePage* page, int32_t imageWidth, int32_t imageHeight) {
    const D3DTexture* t = page->texture;
    page->width = uint16_t(imageWidth);
    page->height = uint16_t(imageHeight);
    const int32_t bw = t ? t->width : imageWidth, bh = t ? t->height : imageHeight;
    page->backendWidth = uint16_t(bw);
    page->backendHeight = uint16_t(bh);
    page->texelWidth = bw > 0 ? 1.0f / float(bw) : 1.0f;
    page->texelHeight = bh > 0 ? 1.0f / float(bh) : 1.0f;
}

// Lends the entry another page's owned texture; true when it could.
bool Borrow(TexturePage* page, int32_t from) {
    // A source that is itself borrowing is refused, so a borrowed pointer leads straight to its
    // owner and chains cannot form. Releasing the owner can then find its borrowers by comparing
    // pointers.
    TexturePage* source = Slot(from);
    if (!source || !source->inUse || !source->texture || source->placeholder)
        return false;
    page->texture = source->texture;
    page->placeholder = 1;
    return true;
}

} // namespace

TexturePage* GR_Texture_Entry(int32_t id) {
    TexturePage* page = Slot(id);
    return page && page->inUse ? page : nullptr;
}

int32_t GR_Texture_AllocSlot() {
    // The lowest free slot wins, so ids are reused: an id kept after its release may later name
    // another texture.
    for (size_t i = 0; i < g_TexturePages.size(); ++i)
        if (!g_TexturePages[i]->inUse) {
            *g_TexturePages[i] = TexturePage{};
            return int32_t(i);
        }
    g_TexturePages.push_back(new TexturePage);
    return int32_t(g_TexturePages.size() - 1);
}

int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool renderTarget, uint32_t format) {
    uint32_t flags = renderTarget ? uint32_t(kTexCreate_RenderTarget) : 0u;
    if (format == kDepthFormatA || format == kDepthFormatB)
        flags |= kTexCreate_DepthStencil;
    // An id comes back even if the back end made no texture; a caller that cares looks at the
    // entry's texture, as GR_Texture_CreateFromAlpha does.
    const int32_t id = Take(GR_Texture_CreateD3D(width, height, 0, flags, format));
    TexturePage* page = g_TexturePages[size_t(id)];
    SetSizes(page, width, height);
    return id;
}

int32_t GR_Texture_CreateFromImageData(const void* data, size_t size) {
    GR_ImageInfo info;
    D3DTexture* t = GR_Texture_CreateFromImage(data, size, &info, false);
    if (!t)
        return -1;
    const int32_t id = Take(t);
    SetSizes(g_TexturePages[size_t(id)], info.width, info.height);
    return id;
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, size_t size, uint32_t format) {
    GR_ImageInfo info;
    D3DTexture* t = nullptr;
    // The byte count alone decides how the data are read. The white texture passes 4 bytes for 1 x
    // 1 RGBA8, which equals 1 * 1 * 4, so it is taken as raw pixels; another count would send it
    // to the image reader.
    if (width > 0 && height > 0 && size == size_t(width) * size_t(height) * GR_Texture_BytesPerPixel(format))
        t = GR_Texture_CreateFromPixels(data, size, width, height, format, &info);
    else
        t = GR_Texture_CreateFromImage(data, size, &info, false);
    if (!t)
        return -1;
    const int32_t id = Take(t);
    SetSizes(g_TexturePages[size_t(id)], width, height);
    return id;
}

int32_t GR_Texture_CreateFromChunk(const void* data, size_t size, uint32_t flag) {
    if (!data) {
        const int32_t id = Take(nullptr);
        TexturePage* page = g_TexturePages[size_t(id)];
        page->width = page->height = page->backendWidth = page->backendHeight = 1;
        page->texelWidth = page->texelHeight = 1.0f;
        return id;
    }
    GR_ImageInfo info;
    D3DTexture* t = GR_Texture_CreateFromImage(data, size, &info, (flag & 1) != 0);
    const int32_t id = Take(t);
    SetSizes(g_TexturePages[size_t(id)], info.width, info.height);
    return id;
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage) {
    if (width <= 0 || height <= 0 || !coverage)
        return -1;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    // Coverage goes to the top byte over white: 0x80 becomes 0x80FFFFFF, so colour stays full and
    // only alpha varies.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFFFFFFu | uint32_t(coverage[i]) << 24;
    const int32_t id = GR_Texture_CreateTarget(width, height, false, kTexFormat_RGBA8);
    TexturePage* page = GR_Texture_Entry(id);
    if (!page || !page->texture ||
        !Graphics::CopySurface(page->texture, width, height, pixels.data(), pixels.size() * 4, kTexFormat_RGBA8)) {
        // The entry has pageIndex -1, so this release gives its slot back as well.
        GR_Texture_Release(id);
        return -1;
    }
    return id;
}

void GR_Texture_Release(int32_t id) {
    TexturePage* page = GR_Texture_Entry(id);
    if (!page)
        return;
    // A borrower skips the freeing and merely drops its pointer; the owner keeps the texture.
    if (page->texture && !page->placeholder) {
        D3DTexture* freed = page->texture;
        // A texture still bound as a target is kept (the back end raised the error).
        if (!GR_Texture_Free(freed))
            return;
        // Entries that borrowed it as their placeholder forget it.
        for (TexturePage* other : g_TexturePages)
            if (other->placeholder && other->texture == freed) {
                // The pointer would dangle otherwise. The next GR_Texture_Get on such an entry
                // looks for a placeholder again.
                other->texture = nullptr;
                other->placeholder = 0;
            }
    }
    page->texture = nullptr;
    page->placeholder = 0;
    // One page without its texture is enough for the group to stop counting as loaded.
    if (TextureGroup* g = TextureGroup_Get(page->group))
        g->loaded = 0;
    // A data-file page stays in use with no texture, so its id remains valid and the page can be
    // requested again.
    if (page->pageIndex == -1)
        page->inUse = 0;
}

void GR_Texture_FreeAll() {
    for (TexturePage* page : g_TexturePages) {
        if (page->inUse && page->texture && !page->placeholder)
            GR_Texture_Free(page->texture);
        delete page;
    }
    g_TexturePages.clear();
    g_TexturePages.shrink_to_fit();
    // The id returns to -1, so GR_Texture_CreateWhite will build a new texture, and the draw state
    // must not keep a pointer to the freed one.
    g_WhiteTexture = GR_WhiteTexture{};
    g_DrawState.whiteTexture = nullptr;
}

void GR_Texture_ReleaseDataPages() {
    // Run-time textures, with pageIndex -1, survive. The others are reset whole, which also clears
    // inUse and opens their slots for reuse.
    for (TexturePage* page : g_TexturePages) {
        if (!page->inUse || page->pageIndex < 0)
            continue;
        if (page->texture && !page->placeholder)
            GR_Texture_Free(page->texture);
        *page = TexturePage{};
    }
    // Borrowed textures of the pages just freed are forgotten by the entries that held them.
    for (TexturePage* page : g_TexturePages)
        if (page->inUse && page->placeholder) {
            // Every remaining loan is dropped, even one from a surviving texture; the cost is one
            // more search at the next GR_Texture_Get.
            page->texture = nullptr;
            page->placeholder = 0;
        }
}

TexturePage* GR_Texture_Get(int32_t id, bool reportReady, bool force, bool synchronous, bool throughGroup) {
    TexturePage* page = GR_Texture_Entry(id);
    if (!page)
        return nullptr;
    if (TextureLoadManager::RequestTexture(id, reportReady, force, synchronous, throughGroup))
        return page;
    // The loader said not ready although the entry owns a texture: this is logged and the texture
    // is used anyway.
    if (page->texture && !page->placeholder) {
        g_DebugConsole.Output("State error for texture %d\n", id);
        return page;
    }
    // A placeholder: the default placeholder sprite's first texture, then the "fallbacktexture" image. What the
    // entry borrowed before is chosen again.
    page->texture = nullptr;
    page->placeholder = 0;
    const int32_t sprite = g_TextureLoadManager ? g_TextureLoadManager->defaultPlaceholderSprite : -1;
    if (sprite >= 0 && g_TextureHost.spriteFirstTexture) {
        // Comparing with id keeps a page from standing in for itself. A failed request or loan
        // falls through to the embedded image.
        const int32_t other = g_TextureHost.spriteFirstTexture(sprite);
        if (other >= 0 && other != id && TextureLoadManager::RequestTexture(other, true, true, false, true) &&
            Borrow(page, other))
            return page;
    }
    if (g_FallbackTexture) {
        const int32_t other = g_FallbackTexture->texture;
        if (other != id) {
            // The result is ignored because Borrow checks for itself whether a texture is there.
            TextureLoadManager::RequestTexture(other, false, true, false, true);
            if (Borrow(page, other))
                return page;
        }
    }
    return nullptr;
}

D3DTexture* GR_Texture_GetD3D(int32_t id) {
    const TexturePage* page = GR_Texture_Entry(id);
    return page && !page->placeholder ? page->texture : nullptr;
}

void GR_Texture_CreateWhite() {
    if (GR_Texture_Entry(g_WhiteTexture.id))
        return;
    static TPE entry;
    const uint32_t white = 0xFFFFFFFFu;
    g_WhiteTexture.id = GR_Texture_CreateFromData(1, 1, &white, sizeof white, kTexFormat_RGBA8);
    // The entry is static, so g_WhiteTexture.entry keeps pointing at the same object when the
    // texture is made again after GR_Texture_FreeAll.
    entry = TPE{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(g_WhiteTexture.id)};
    g_WhiteTexture.entry = &entry;
    g_DrawState.whiteTexture = GR_Texture_GetD3D(g_WhiteTexture.id);
}
