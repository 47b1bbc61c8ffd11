// The texture table: every texture the system draws with (the game data's pages, pages loaded from their own
// files, surfaces, glyph caches, run-time sprite frames) is an entry found by its texture id. Drawing code holds an
// id or a texture page entry (TPE.h) and asks for the entry to draw with; a page that is not loaded yet lends
// itself a placeholder's texture meanwhile.
//
//   int32_t id = GR_Texture_CreateFromChunk(png, size, 0);      // a data-file page, decoded when first drawn
//   TexturePage* page = GR_Texture_Get(id, false, false, false, true);
//   if (page) ... page->texture, page->texelWidth ...
//   GR_Texture_Release(id);                                     // a page of the data file keeps its id
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct D3DTexture;

struct TexturePage {
    // The back-end texture, or none while not loaded; while placeholder is set it is another page's, not owned.
    D3DTexture* texture = nullptr;
    uint16_t width = 0, height = 0;        // the image size (read as signed 16-bit when drawing)
    float texelWidth = 0, texelHeight = 0; // 1 / back-end size
    uint16_t backendWidth = 0, backendHeight = 0;
    uint32_t mipLimit = 0;    // from the data file's page record; given to the back-end texture when not 0
    int32_t pageIndex = -1;   // position in the data file's pages; -1 for textures made at run time
    int32_t indexInGroup = 0; // position inside its texture group (external page file names)
    int32_t group = -1;       // texture group, -1 none
    int32_t loadFailed = 0;   // -1 after a failed load of the page's image; never reset
    uint8_t inUse = 0;
    uint8_t placeholder = 0; // the texture is borrowed
    uint8_t internal = 0;    // the group's name begins with "__ZQ__": loaded on demand even when loading is explicit
};

// The table: records are made one by one and never move; a freed slot keeps its record for reuse.
extern std::vector<TexturePage*>& g_TexturePages;

// The in-use entry of an id, or none (no loading, no placeholder).
TexturePage* GR_Texture_Entry(int32_t id);
// The first entry not in use (reset), or a new one at the end.
int32_t GR_Texture_AllocSlot();
// An empty back-end texture (a render target when asked; a depth texture for format codes 7 and 8).
int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool renderTarget, uint32_t format);
// From an encoded image (not decoded until drawn); -1 when the data are no image.
int32_t GR_Texture_CreateFromImageData(const void* data, size_t size);
// Raw pixels when size is width x height x bytes per pixel of the format, else an encoded image.
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, size_t size, uint32_t format);
// A page of the data file (flag: bit 0 of its record, premultiplied alpha); without data a page in its own file:
// no texture yet, 1 x 1.
int32_t GR_Texture_CreateFromChunk(const void* data, size_t size, uint32_t flag);
// White pixels with an 8-bit coverage bitmap (rows of width bytes) as alpha; -1 when it cannot be made.
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage);
// Frees the owned texture and clears the group's loaded flag; the id stays reserved for a data-file page.
void GR_Texture_Release(int32_t id);
// Frees every record, its texture and the table.
void GR_Texture_FreeAll();
// Frees the entries of the data file's pages and their textures (the file's image is going away).
void GR_Texture_ReleaseDataPages();
// The entry to draw with: the page itself when ready, else a placeholder borrowed from the default placeholder
// sprite or the "fallbacktexture" embedded image, else none. Queues the page's load as the loader decides.
TexturePage* GR_Texture_Get(int32_t id, bool reportReady, bool force, bool synchronous, bool throughGroup);
// The entry's own back-end texture (none for a placeholder or a missing entry).
D3DTexture* GR_Texture_GetD3D(int32_t id);

// The white texture: 1 x 1, one pixel 0xFFFFFFFF, made once at graphics start; untextured drawing uses its entry.
struct TPE;
struct GR_WhiteTexture {
    int32_t id = -1;
    TPE* entry = nullptr;
};
extern GR_WhiteTexture g_WhiteTexture;
// Makes the white texture when it does not exist.
void GR_Texture_CreateWhite();
