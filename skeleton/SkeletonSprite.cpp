// Skeleton sprites: the runtime's data built from a sprite entry (atlas pages from the entry's texture page
// entries), the page callbacks, and drawing posed skeletons as textured triangles into the batch, with per-slot
// blend modes, the tint-black uniform and clipping.
#include "skeleton/SkeletonSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonRuntime.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "core/JobManager.h"
#include "core/MemoryManager.h"
#include "ds/DS.h"
#include "ds/DSList.h"
#include "graphics/GR_Draw.h"
#include "graphics/ImageDecode.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "instances/CInstance.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteInfo.h"

// When set, Skeleton_DrawSlots picks blend factors from each drawn slot's own mode and puts the
// caller's four blend states back at the end. When clear, slots are drawn with whatever blending
// is current.
bool g_SkeletonBlendModes = false;

namespace {

// Overwritten when an atlas or skeleton text fails to parse and left alone otherwise, so an old
// message outlives a later success.
std::string g_LastError;

// The pages of the atlas being parsed from game data: one entry per page record (the last one reused).
struct AtlasPageQueue {
    // count is also the switch between page sources: above zero, CreatePage takes pages from this
    // queue, and at zero it loads image files. next stays at or below count - 1.
    int32_t count = 0, next = 0;
    // The four vectors run in parallel, index i describing one page. The pointers are borrowed:
    // records point into the page vector of the sprite data being built.
    std::vector<TPE*> entries;
    std::vector<int32_t> widths, heights;
    std::vector<const SkeletonAtlasPage*> records;
} g_PageQueue;

// Set while a sprite's data is freed: only then do page records go with their atlas.
bool g_FreeingSpriteData = false;

// The whole file of a name: the path as given when asked and it opens (callers hand over paths they found), else
// in the save area, else among the game's own files. Null when none opens.
uint8_t* ReadSkeletonFile(const std::string& name, uint32_t* size, bool asGiven = true) {
    if (asGiven && File_Exists(name.c_str()))
        return File_ReadAll(name.c_str(), size);
    // The save area is tried before the bundle, so a file written there stands in for the shipped
    // one of the same name.
    std::string path;
    File_GetSavePath(&path, name.c_str());
    if (!path.empty() && File_Exists(path.c_str()))
        return File_ReadAll(path.c_str(), size);
    File_GetBundlePath(&path, name.c_str());
    if (!path.empty() && File_Exists(path.c_str()))
        return File_ReadAll(path.c_str(), size);
    return nullptr;
}

// The page image of an atlas read from files: "RAW " (width and height at bytes 4 and 8, RGBA pixels from byte
// 16) or any image the decoder knows by its first bytes. RGBA pixels from the memory manager, or null.
uint8_t* DecodePageImage(const uint8_t* bytes, uint32_t size, int32_t* w, int32_t* h) {
    // Below 16 bytes there is no full header, and the subtraction of 16 further down would wrap
    // around.
    if (size >= 16 && std::memcmp(bytes, "RAW ", 4) == 0) {
        int32_t rw, rh;
        std::memcpy(&rw, bytes + 4, 4);
        std::memcpy(&rh, bytes + 8, 4);
        // The side limit and the 64-bit product keep the multiplication from overflowing, so a
        // header that promises more pixels than the file holds is refused. A 2 by 2 image needs 16
        // bytes of pixels, hence a file of at least 32 bytes.
        if (rw <= 0 || rh <= 0 || rw > kImage_MaxSide || rh > kImage_MaxSide ||
            uint64_t(rw) * uint64_t(rh) * 4 > uint64_t(size) - 16)
            return nullptr;
        const size_t n = size_t(rw) * size_t(rh) * 4;
        auto* px = static_cast<uint8_t*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
        if (!px)
            return nullptr;
        std::memcpy(px, bytes + 16, n);
        *w = rw;
        *h = rh;
        return px;
    }
    if (Image_Kind(bytes, size) == kImage_Unknown)
        return nullptr;
    uint8_t* px = Image_Decode(bytes, size, w, h);
    // A decoded image without area is dropped here, so a non-null result comes with a positive
    // width and height.
    if (px && (*w <= 0 || *h <= 0)) {
        MemoryManager::Free(px);
        return nullptr;
    }
    return px;
}

// A page of an atlas read from files: its image beside the atlas becomes a texture of its own. A page name that
// leads out of the atlas's directory is not followed.
void CreateFilePage(skel::AtlasPage* page, const std::string& path, size_t prefixLength) {
    const std::string dir = path.substr(0, prefixLength);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test on the two resolved paths. A page that fails it gets no renderer object here, and
    // PageTextureOf reports a page without one as having no texture.
    if (Path_Full(path.c_str(), "/").rfind(Path_Full(dir.c_str(), "/"), 0) != 0)
        return;
    uint32_t size = 0;
    uint8_t* bytes = ReadSkeletonFile(path, &size);
    if (!bytes)
        return;
    int32_t w = 0, h = 0;
    uint8_t* px = DecodePageImage(bytes, size, &w, &h);
    // The pixels are a buffer of their own, so the file bytes can go before the upload.
    MemoryManager::Free(bytes);
    if (!px)
        return;
    const int32_t texture = GR_Texture_CreateFromData(w, h, px, size_t(w) * size_t(h) * 4, kTexFormat_RGBA8);
    MemoryManager::Free(px);
    if (texture < 0)
        return;
    // The final 0 leaves borrowed clear: the record owns its texture, and ReleasePage releases
    // both.
    page->rendererObject = new AtlasPageTexture{nullptr, texture, 0};
    // The size comes from the decoded image and replaces whatever the page held before.
    page->width = w;
    page->height = h;
}

// The directory prefix of the atlas being read from files (its page images lie there).
size_t g_FilePrefixLength = 0;

// The page image paths of an atlas made for an image request (its owner), in page order; such atlases are made
// by jobs, one per thread at a time.
thread_local std::vector<std::string> g_RequestPages;

// Called by the atlas parser for a page, and picks the source of its picture: an owner means an
// asynchronous request, an empty queue means image files, anything else the next queued record.
// The owner is tested first, so a parse running in a job does not touch the shared queue.
void CreatePage(skel::AtlasPage* page, const std::string& path, void* owner) {
    if (owner) {
        // An asynchronous load: the image request reads and decodes the page images; only the path is kept.
        g_RequestPages.push_back(path);
        return;
    }
    if (g_PageQueue.count <= 0) {
        CreateFilePage(page, path, g_FilePrefixLength);
        return;
    }
    // If the atlas text names more pages than there are records, the last record serves the rest.
    // With a count of 2, next goes 0, 1, 1, so a third page gets record 1 again.
    const int32_t i = std::min(g_PageQueue.next, g_PageQueue.count - 1);
    auto* rec = new AtlasPageTexture;
    rec->entry = g_PageQueue.entries[size_t(i)];
    const SkeletonAtlasPage* r = g_PageQueue.records[size_t(i)];
    if (!rec->entry && r && r->image && r->imageSize > 0) {
        // The oldest layout carries the page image itself.
        rec->texture = GR_Texture_CreateFromImageData(r->image, r->imageSize);
    }
    // The record goes with the page until ReleasePage deletes it. The texture page entry inside it
    // is only referenced and is not freed with it.
    page->rendererObject = rec;
    page->width = g_PageQueue.widths[size_t(i)];
    page->height = g_PageQueue.heights[size_t(i)];
    if (g_PageQueue.next < g_PageQueue.count - 1)
        ++g_PageQueue.next;
}

// Does nothing outside SkeletonSprite_Clear, which raises the flag around its release of the
// atlas. A page released at another time keeps its record.
void ReleasePage(skel::AtlasPage* page) {
    if (!g_FreeingSpriteData || !page->rendererObject)
        return;
    auto* rec = static_cast<AtlasPageTexture*>(page->rendererObject);
    // A borrowed texture belongs to someone else, so only the record is deleted. The same goes for
    // a texture reached through an entry, which is not stored in rec->texture.
    if (rec->texture != -1 && !rec->borrowed)
        GR_Texture_Release(rec->texture);
    delete rec;
    page->rendererObject = nullptr;
}

// The hooks are global and setting them again changes nothing, so the loaders call this before an
// atlas is parsed. FinishAsyncData relies on SkeletonSprite_LoadAsync having done it.
void InstallCallbacks() {
    skel::g_AtlasCallbacks.createPage = CreatePage;
    skel::g_AtlasCallbacks.releasePage = ReleasePage;
}

// ---- Drawing -----------------------------------------------------------------------------------------------

using BatchVertex = GR_BatchVertex24;

// Remembers what was last sent to the tint uniform, so that equal values cost neither a batch
// flush nor an upload. refresh forces one upload after a shader change, because the stored values
// were sent to another shader. A location of -1 means there is no uniform to set.
struct TintCache {
    int32_t shader = kShader_None;
    int32_t location = -1;
    float values[4] = {0, 0, 0, 0};
    bool refresh = true;
} g_Tint;

// World vertices of the attachment being drawn, as x, y pairs. One buffer serves the whole draw
// loop, so its contents last only until the next attachment is computed.
std::vector<float> g_Scratch;

// Grows to the next power of two and does not shrink: a request for 100 floats allocates 128.
// Growing discards the contents and may move the buffer, so call this before computing vertices
// and take data() afterwards.
void ReserveScratch(size_t n) {
    if (g_Scratch.size() >= n)
        return;
    size_t p = 1;
    while (p < n)
        p <<= 1;
    g_Scratch.assign(p, 0.0f);
}

// The texture of an atlas page and the mapping of page coordinates (0..1) into it.
struct PageTexture {
    D3DTexture* texture = nullptr;
    float u0 = 0, v0 = 0, us = 1, vs = 1;
};

// Finds what to bind and how to map page coordinates for a region. False means there is nothing to
// bind, and the caller then skips the attachment's triangles but goes on with its clipping.
bool PageTextureOf(const skel::Atlas* atlas, const skel::AtlasRegion* region, PageTexture* out) {
    // The cast turns a negative page number into a huge index, so the one comparison rejects both
    // ends of the range.
    if (!atlas || !region || size_t(region->page) >= atlas->pages.size())
        return false;
    const auto* rec = static_cast<const AtlasPageTexture*>(atlas->pages[size_t(region->page)].rendererObject);
    if (!rec)
        return false;
    if (rec->entry) {
        TexturePage* page = GR_Texture_Get(rec->entry->texture, false, false, false, true);
        if (!page || !page->texture)
            return false;
        out->texture = page->texture;
        // The page is a rectangle inside a larger texture page. With a texel width of 1/1024, an
        // entry at x 256 and 512 wide gives u0 0.25 and us 0.5, so a page coordinate of 0.5 lands
        // at 0.25 + 0.5 * 0.5 = 0.5.
        out->u0 = float(rec->entry->x) * page->texelWidth;
        out->v0 = float(rec->entry->y) * page->texelHeight;
        out->us = float(rec->entry->width) * page->texelWidth;
        out->vs = float(rec->entry->height) * page->texelHeight;
        return true;
    }
    if (rec->texture < 0)
        return false;
    TexturePage* page = GR_Texture_Get(rec->texture, false, false, false, true);
    if (!page || !page->texture)
        return false;
    out->texture = page->texture;
    if (rec->borrowed) {
        // Custom attachments carry texture coordinates of the page itself.
        out->u0 = out->v0 = 0;
        out->us = out->vs = 1;
    } else {
        // The image may fill only part of its texture: 100 pixels with a texel width of 1/128 give
        // a scale of 0.78125, so page coordinate 1 still falls on the image's edge. The offsets
        // keep their default of 0.
        out->us = float(page->width) * page->texelWidth;
        out->vs = float(page->height) * page->texelHeight;
    }
    return true;
}

// Scales 0..1 to 0..255, cutting off the fraction: 0.5 gives 127. Values above 1 wrap instead of
// saturating, so 1.5 gives 382 and then 126. Negative values, NaN and anything too large for 32
// bits fail the range test and give 0, which also keeps the integer conversion defined.
uint32_t Byte(float v) {
    const float s = v * 255.0f;
    return s >= 0 && s < 4294967296.0f ? uint32_t(int64_t(s)) & 0xFF : 0;
}

// One row for each slot blend mode, the source factor first and the destination factor second. Row
// 4 repeats row 0, so modes 0 and 4 draw alike.
const uint32_t kBlendTable[5][2] = {{5, 6}, {5, 2}, {9, 6}, {2, 4}, {5, 6}};

} // namespace

// Walks the draw order, turns each region or mesh into world vertices, clips them if a clip is
// open and writes them to the batch as a plain triangle list, turned by angle about (px, py). sd
// supplies only the clipper: without it clipping attachments have no effect, but the skeleton is
// still drawn.
void Skeleton_DrawSlots(SkeletonSpriteData* sd, skel::Skeleton* sk, uint32_t colour, float alpha, float angle,
                        float px, float py) {
    if (!sk)
        return;
    uint32_t saved[4] = {0, 0, 0, 0};
    const bool blend = g_SkeletonBlendModes;
    if (blend) {
        // Read before the loop changes them; the block at the end writes the same four values
        // back.
        saved[0] = RenderStateManager::GetRenderState(kRS_SrcBlend);
        saved[1] = RenderStateManager::GetRenderState(kRS_DestBlend);
        saved[2] = RenderStateManager::GetRenderState(kRS_SrcBlendAlpha);
        saved[3] = RenderStateManager::GetRenderState(kRS_DestBlendAlpha);
    }
    // Red sits in the lowest byte of colour: 0x0000FF gives r = 1 and g = b = 0. The top byte is
    // ignored, since opacity comes in as alpha.
    const float r = float(colour & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
                b = float((colour >> 16) & 0xFF) / 255.0f;
    const int32_t shader = GR_Shader_Committed();
    // Looking up a uniform by name is needed only when the committed shader changes. The new
    // shader has not been given the cached values, hence the forced refresh.
    if (shader != g_Tint.shader) {
        g_Tint.shader = shader;
        g_Tint.refresh = true;
        g_Tint.location = shader >= 0 ? GR_Shader_GetUniform(shader, "bv_SpineTintBlackColour") : -1;
    }
    // Degrees become radians with the sign turned round. An angle of 90 gives c = 0 and s = -1,
    // which moves an offset of (1, 0) to (0, -1): upwards where y grows downwards.
    const double rad = -double(angle) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(rad)), s = float(std::sin(rad));
    // Null until a clipping attachment has been met with this sprite data; from then on the same
    // clipper is used again by later draws.
    skel::SkeletonClipping* clipper = sd ? sd->clipper : nullptr;
    for (skel::Slot* slot : sk->drawOrder) {
        skel::Attachment* a = slot->attachment;
        if (!a) {
            // A clip can be set to end at a slot that shows nothing, so ClipEnd has to hear of
            // empty slots too. Skipping it would let the clip run on over later slots.
            if (clipper)
                clipper->ClipEnd(*slot);
            continue;
        }
        if (blend) {
            // The clamp keeps the table index in range: a mode of 7 uses row 4, a negative one row
            // 0.
            const int32_t mode = std::clamp(slot->data->blendMode, 0, 4);
            RenderStateManager::SetRenderState(kRS_SrcBlend, kBlendTable[mode][0]);
            RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, kBlendTable[mode][0]);
            RenderStateManager::SetRenderState(kRS_DestBlend, kBlendTable[mode][1]);
            RenderStateManager::SetRenderState(kRS_DestBlendAlpha, kBlendTable[mode][1]);
        }
        // Only regions and meshes bring a colour of their own. Other kinds leave the loop body
        // before a vertex is written, so the default does not matter for them.
        skel::Colour ac;
        if (a->kind == skel::kAttachment_Region)
            ac = static_cast<skel::RegionAttachment*>(a)->colour;
        else if (a->kind == skel::kAttachment_Mesh)
            ac = static_cast<skel::MeshAttachment*>(a)->colour;
        // Packed as alpha, blue, green, red from the top byte down. Each channel is the product of
        // the slot, skeleton, attachment and caller values: a slot alpha of 0.5 drawn with alpha
        // 0.5 and the rest at 1 gives 0.25, stored as 63.
        const uint32_t vc = Byte(slot->colour.a * sk->colour.a * ac.a * alpha) << 24 |
                            Byte(slot->colour.b * sk->colour.b * ac.b * b) << 16 |
                            Byte(slot->colour.g * sk->colour.g * ac.g * g) << 8 |
                            Byte(slot->colour.r * sk->colour.r * ac.r * r);
        if (shader >= 0 && g_Tint.location != -1) {
            // A slot without a dark colour sends black, so the tint of the slot before it does not
            // carry over.
            const skel::Colour dark = slot->hasDark ? slot->dark : skel::Colour{0, 0, 0, 0};
            const float values[4] = {r * dark.r, g * dark.g, b * dark.b, alpha};
            if (g_Tint.refresh || !std::equal(values, values + 4, g_Tint.values)) {
                // The batch may still hold triangles of earlier slots that need the old uniform
                // value. They have to be drawn before it changes, or they would take on this
                // slot's tint.
                GR_Batch_Flush();
                std::copy(values, values + 4, g_Tint.values);
                GR_Shader_SetUniformFloatArray(g_Tint.location, 4, values);
                g_Tint.refresh = false;
            }
        }
        const float* uvs = nullptr;
        const uint16_t* indices = nullptr;
        size_t vertexCount = 0, indexCount = 0;
        // Two triangles, 0-1-2 and 2-3-0, sharing the diagonal between corners 0 and 2.
        static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
        PageTexture tex;
        bool textured = false;
        if (a->kind == skel::kAttachment_Region) {
            auto* ra = static_cast<skel::RegionAttachment*>(a);
            ReserveScratch(8);
            ra->ComputeWorldVertices(*slot->bone, g_Scratch.data());
            uvs = ra->uvs;
            indices = kQuad;
            vertexCount = 4;
            indexCount = 6;
            textured = PageTextureOf(ra->atlas, ra->region, &tex);
        } else if (a->kind == skel::kAttachment_Mesh) {
            auto* ma = static_cast<skel::MeshAttachment*>(a);
            // worldVerticesLength counts floats and not vertices, so a length of 8 stands for four
            // vertices; the division by two below turns it into the vertex count.
            ReserveScratch(size_t(ma->worldVerticesLength));
            ma->ComputeWorldVertices(*slot, g_Scratch.data());
            uvs = ma->uvs.data();
            indices = ma->triangles.data();
            vertexCount = size_t(ma->worldVerticesLength / 2);
            indexCount = ma->triangles.size();
            textured = PageTextureOf(ma->atlas, ma->region, &tex);
        } else if (a->kind == skel::kAttachment_Clipping) {
            // Made on first need and owned by the sprite data; SkeletonSprite_Clear deletes it.
            if (sd && !sd->clipper)
                sd->clipper = new skel::SkeletonClipping;
            clipper = sd ? sd->clipper : nullptr;
            // The clip opened here is meant for the slots that follow, so the continue below must
            // skip the ClipEnd at the bottom of the loop.
            if (clipper)
                clipper->ClipStart(*slot, static_cast<skel::ClippingAttachment*>(a));
            continue;
        } else {
            // Kinds that are not drawn, such as bounding boxes, can still be the slot where a clip
            // ends.
            if (clipper)
                clipper->ClipEnd(*slot);
            continue;
        }
        const float* verts = g_Scratch.data();
        if (clipper && clipper->IsClipping() && textured && indexCount > 0) {
            // Clipping yields new vertices, texture coordinates and indices that belong together,
            // so the pointers and both counts are switched as a set. If nothing is left inside the
            // clip, the counts become 0 and the drawing below is skipped.
            clipper->ClipTriangles(verts, indices, indexCount / 3, uvs);
            verts = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            indices = clipper->clippedTriangles.data();
            vertexCount = clipper->clippedVertices.size() / 2;
            indexCount = clipper->clippedTriangles.size();
        }
        if (vertexCount > 0 && indexCount > 0 && textured) {
            // Asks the batch for room for indexCount vertices, because the triangles are written
            // without an index buffer: a quad takes 6 vertices, not 4. A null result skips the
            // attachment.
            auto* out = static_cast<BatchVertex*>(
                g_QuadSink(kPrimitive_TriangleList, tex.texture, uint32_t(sizeof(BatchVertex)), int32_t(indexCount)));
            if (out) {
                const float z = g_DrawState.depth;
                for (size_t i = 0; i < indexCount; ++i) {
                    const size_t k = indices[i];
                    // The offset from the pivot is rotated and the pivot added back, so a vertex
                    // lying exactly on (px, py) stays where it is.
                    const float vx = verts[2 * k] - px, vy = verts[2 * k + 1] - py;
                    out[i] = BatchVertex{tex.u0 + uvs[2 * k] * tex.us, tex.v0 + uvs[2 * k + 1] * tex.vs, vc,
                                         px + vx * c - vy * s, py + vy * c + vx * s, z};
                }
            }
        }
        // Comes after the drawing, so the slot at which a clip ends is itself still clipped.
        if (clipper)
            clipper->ClipEnd(*slot);
    }
    // Closes a clip whose end slot did not turn up in the draw order. The clipper is shared by
    // every draw of this sprite data, and an open clip would cut the next skeleton.
    if (clipper)
        clipper->ClipEnd();
    if (blend) {
        RenderStateManager::SetRenderState(kRS_SrcBlend, saved[0]);
        RenderStateManager::SetRenderState(kRS_DestBlend, saved[1]);
        RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, saved[2]);
        RenderStateManager::SetRenderState(kRS_DestBlendAlpha, saved[3]);
    }
}

// Draws the enclosing box as four lines and then the outline of each polygon. Polygon points are
// stored flat, as x followed by y.
void SkeletonBounds_Draw(const skel::SkeletonBounds* bounds) {
    if (!bounds)
        return;
    GR_DrawLine(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
    GR_DrawLine(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
    GR_DrawLine(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
    GR_DrawLine(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
    for (const auto& p : bounds->polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The remainder closes the outline: with 4 points j runs 1, 2, 3, 0, so the last line
            // returns to the first point.
            const size_t j = (i + 1) % n;
            GR_DrawLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

// ---- Data --------------------------------------------------------------------------------------------------

const char* Skeleton_LastError() {
    // The pointer belongs to the stored string and holds only until the next parse failure
    // rewrites it.
    return g_LastError.c_str();
}

// Builds from texts already in memory. The queue is filled first because parsing the atlas calls
// CreatePage, which draws on it for each page; the skeleton text is read last because it needs the
// finished atlas. If that last step fails, the atlas stays in data until SkeletonSprite_Clear
// releases it.
bool SkeletonSprite_Build(SkeletonSpriteData* data, CSprite* sprite) {
    InstallCallbacks();
    const size_t n = data->pages.size();
    g_PageQueue.count = int32_t(n);
    g_PageQueue.next = 0;
    g_PageQueue.entries.assign(n, nullptr);
    g_PageQueue.widths.assign(n, 0);
    g_PageQueue.heights.assign(n, 0);
    g_PageQueue.records.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        // A sprite with fewer entries than pages leaves null for the rest, and CreatePage then
        // falls back on the image held in the page record.
        g_PageQueue.entries[i] = sprite && i < sprite->tpes.size() ? sprite->tpes[i] : nullptr;
        g_PageQueue.widths[i] = data->pages[i].width;
        g_PageQueue.heights[i] = data->pages[i].height;
        g_PageQueue.records[i] = &data->pages[i];
    }
    data->atlas = skel::Atlas_Create(data->atlasText.data(), data->atlasText.size(), "", nullptr);
    // Back to zero at once, whether or not the parse worked, so that the next atlas read from
    // files is not served from this sprite's records.
    g_PageQueue.count = 0;
    if (!data->atlas) {
        g_LastError = "the atlas text holds no page";
        data->error = g_LastError;
        return false;
    }
    std::string error;
    data->data = skel::SkeletonData_ReadJson(data->json.data(), data->json.size(), data->atlas, 1.0f, &error);
    if (!data->data) {
        g_LastError = error;
        data->error = error;
        return false;
    }
    return true;
}

// Replaces whatever data held. The old contents are cleared before the path is taken apart, so a
// path without a directory returns false and leaves data empty.
bool SkeletonSprite_Load(SkeletonSpriteData* data, const char* path) {
    if (!data || !path)
        return false;
    SkeletonSprite_Clear(data);
    // From the end: the last dot ends the base name, the last separator starts it and ends the directory.
    const std::string p = path;
    size_t dot = std::string::npos, sep = std::string::npos;
    // The test comes before the decrement, so the unsigned index ends the loop at 0 without
    // wrapping. Stopping at the first separator found keeps a dot in a directory name out of it:
    // "a.b/hero" has no extension.
    for (size_t i = p.size(); i-- > 0;) {
        if (p[i] == '.' && dot == std::string::npos) {
            dot = i;
        } else if (p[i] == '/' || p[i] == '\\') {
            sep = i;
            break;
        }
    }
    if (sep == std::string::npos)
        return false; // no directory: no files to find
    // For "sk/hero.json" the separator is at 2 and the dot at 7, so 7 - 2 - 1 = 4 characters are
    // taken: "hero". The extension is dropped because the atlas and the skeleton are looked up
    // under their own ones.
    const std::string base = p.substr(sep + 1, dot == std::string::npos ? std::string::npos : dot - sep - 1);
    const std::string dir = p.substr(0, sep + 1);
    // Makes CreatePage read the page images from files.
    g_PageQueue.count = 0;
    return SkeletonSprite_LoadFromFiles(data, base, dir);
}

// Reads the atlas and the skeleton text of one base name and builds both. It does not clear data
// first, so the caller must hand over data without an atlas or skeleton, as SkeletonSprite_Load
// does.
bool SkeletonSprite_LoadFromFiles(SkeletonSpriteData* data, const std::string& base, const std::string& dir) {
    InstallCallbacks();
    uint32_t atlasSize = 0, jsonSize = 0;
    uint8_t* atlasText = ReadSkeletonFile(dir + base + ".atlas", &atlasSize);
    // Without an atlas the skeleton cannot be built, so its text is not even read.
    uint8_t* jsonText = atlasText ? ReadSkeletonFile(dir + base + ".json", &jsonSize) : nullptr;
    bool ok = false;
    if (atlasText && jsonText) {
        // CreateFilePage cuts this many characters off a page's path to get the atlas's directory.
        // It has to be set while Atlas_Create runs, since the pages are created inside that call.
        g_FilePrefixLength = dir.size();
        data->atlas = skel::Atlas_Create(reinterpret_cast<const char*>(atlasText), atlasSize, dir, nullptr);
        g_FilePrefixLength = 0;
        if (data->atlas) {
            if (!data->atlas->regions.empty()) {
                const skel::AtlasRegion& r = data->atlas->regions.front();
                Console_Output(&g_DebugConsole, "First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
            }
            const skel::AtlasPage& page = data->atlas->pages.front();
            Console_Output(&g_DebugConsole, "First page name: %s, size: %d, %d\n", page.name.c_str(), page.width,
                           page.height);
            std::string error;
            data->data = skel::SkeletonData_ReadJson(reinterpret_cast<const char*>(jsonText), jsonSize, data->atlas,
                                                     1.0f, &error);
            if (data->data) {
                // A skeleton may come without a default skin; the message then shows an empty
                // name.
                const skel::Skin* skin = data->data->defaultSkin;
                Console_Output(&g_DebugConsole, "Default skin name: %s\n", skin ? skin->name.c_str() : "");
                ok = true;
            } else {
                g_LastError = error;
                data->error = error;
                Console_Output(&g_DebugConsole, "Error: %s\n", error.c_str());
            }
        } else {
            g_LastError = data->error = "the atlas text holds no page";
            Console_Output(&g_DebugConsole, "Error: %s\n", g_LastError.c_str());
        }
    }
    // Both texts go here whether or not the build worked, so neither the atlas nor the skeleton
    // data may keep pointers into them.
    MemoryManager::Free(atlasText);
    MemoryManager::Free(jsonText);
    return ok;
}

namespace {

using RequestLock = std::lock_guard<std::recursive_mutex>;

// Callbacks and jobs carry the request's id in the user pointer and not its address. The request
// may be gone by the time they run, and looking the id up again detects that.
void* IdAsUser(int32_t id) {
    return reinterpret_cast<void*>(intptr_t(id));
}
int32_t UserAsId(void* user) {
    return int32_t(reinterpret_cast<intptr_t>(user));
}

// A text read for a request: kept when it holds at least one byte; the request's count of reads goes down.
void StoreText(int32_t id, bool atlas, uint8_t* text, uint32_t size) {
    // Takes over the text: from here it is either handed to the request or freed, on every path.
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m) {
        MemoryManager::Free(text);
        return;
    }
    RequestLock hold(m->lock);
    // No request with this id means it was dropped while the read was under way, and there is no
    // count left to lower.
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(id);
    if (!r) {
        MemoryManager::Free(text);
        return;
    }
    // An empty file is treated like a failed read: the request's text stays unset, which
    // FinishAsyncData takes as a failure.
    if (text && size >= 1) {
        (atlas ? r->atlasText : r->skeletonText) = reinterpret_cast<char*>(text);
        (atlas ? r->atlasSize : r->skeletonSize) = size;
    } else {
        MemoryManager::Free(text);
    }
    // Lowered after the text is stored and for failed reads too. A count of zero therefore means
    // that both reads are over, not that both succeeded.
    r->pending.fetch_sub(1);
}

void OnAtlasLoaded(uint8_t* text, uint32_t size, void* user) {
    StoreText(UserAsId(user), true, text, size);
}
void OnJsonLoaded(uint8_t* text, uint32_t size, void* user) {
    StoreText(UserAsId(user), false, text, size);
}

// Builds the skeleton data once both texts are in (polling by queuing itself again until then): the atlas with
// the request as its owner, which records the page image paths, then the reader. Success leaves the request to
// load its pages; a missing or unreadable text fails it (status -4).
void FinishAsyncData(void* user) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return;
    // Held through the whole parse. StoreText takes the same lock, so the texts cannot change
    // while they are being read.
    RequestLock hold(m->lock);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(UserAsId(user));
    if (!r)
        return;
    if (r->pending.load() > 0) {
        // Queues itself again and returns instead of waiting in place: StoreText needs the lock
        // held here to lower the count, so a wait inside this function would keep the reads from
        // finishing.
        if (g_JobManager && g_JobManager->Submit(FinishAsyncData, user, -1, nullptr, 0, false) >= 0)
            return;
        r->state.store(kImageRequest_NoPoll); // cannot wait for the reads: failed
        return;
    }
    if (!r->atlasText || !r->skeletonText) {
        r->state.store(kImageRequest_NoPoll);
        return;
    }
    auto* data = new SkeletonSpriteData;
    // The list belongs to the thread and not to the request, so it must start empty or pages of
    // another atlas would be mixed in.
    g_RequestPages.clear();
    const std::string dir = r->directory ? r->directory : "";
    // Passing the request as owner makes CreatePage note paths only. SkeletonSprite_CreateTextures
    // later compares the owner to know that the atlas still waits for its textures.
    data->atlas = skel::Atlas_Create(r->atlasText, r->atlasSize, dir, r);
    // Preset for the case that the atlas fails, because the reader, which would write its own
    // message, is then not called.
    std::string error = "the atlas text holds no page";
    if (data->atlas)
        data->data = skel::SkeletonData_ReadJson(r->skeletonText, r->skeletonSize, data->atlas, 1.0f, &error);
    // Covers both failures, since without an atlas the data pointer is still null. Freeing the
    // sprite data also releases an atlas that was already made.
    if (!data->data) {
        Console_Output(&g_DebugConsole, "Error: %s\n", error.c_str());
        SkeletonSprite_Free(data);
        g_RequestPages.clear();
        r->state.store(kImageRequest_NoPoll);
        return;
    }
    // These pointers lead into the strings of g_RequestPages, so the list may be cleared only
    // after SetPageImages has returned.
    std::vector<const char*> names;
    for (const std::string& n : g_RequestPages)
        names.push_back(n.c_str());
    r->SetPageImages(names.data(), int32_t(names.size()));
    g_RequestPages.clear();
    // The finished data is attached before the state changes, so whoever acts on the new state
    // finds it in place.
    r->skeletonKit = data;
    r->state.store(kImageRequest_LoadPages);
}

} // namespace

// Starts the load and returns; true means only that it was started, and the outcome shows in the
// request's state. The texts arrive through StoreText, and FinishAsyncData builds from them once
// both reads are counted off.
bool SkeletonSprite_LoadAsync(ImageLoadRequest* request, const char* name) {
    if (!request || !name)
        return false;
    InstallCallbacks();
    const std::string p = name;
    const size_t sep = p.find_last_of("/\\");
    const size_t dot = p.find_last_of('.');
    const std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    const size_t from = sep == std::string::npos ? 0 : sep + 1;
    // A dot before the last separator belongs to a directory and is ignored: "a.b/hero" gives
    // "hero". For "sk/hero.json" the name starts at 3 and the dot is at 7, so four characters are
    // taken. A name without a directory is accepted here, with an empty dir.
    const std::string base = p.substr(from, dot == std::string::npos || dot < from ? std::string::npos : dot - from);
    // The request may already hold a directory from before. The new copy has one extra byte for
    // the terminating zero.
    MemoryManager::Free(request->directory);
    request->directory = static_cast<char*>(MemoryManager::Alloc(dir.size() + 1, __FILE__, __LINE__, false));
    if (request->directory)
        std::memcpy(request->directory, dir.c_str(), dir.size() + 1);
    // Set before the first read starts, because a read can finish, and lower the count, before the
    // loop below is through.
    request->pending.store(2);
    const int32_t id = request->id;
    // The atlas, then the skeleton: from the save area at once, else read from the bundle in the background. A
    // file in neither place counts as read, without its text (the request then fails).
    for (int i = 0; i < 2; ++i) {
        const bool atlas = i == 0;
        const std::string file = dir + base + (atlas ? ".atlas" : ".json");
        std::string save;
        File_GetSavePath(&save, file.c_str());
        if (!save.empty() && File_Exists(save.c_str())) {
            uint32_t size = 0;
            uint8_t* text = File_ReadAll(save.c_str(), &size);
            // Goes through the same function as the background reads, so a file read on the spot
            // is counted off in the same way.
            StoreText(id, atlas, text, size);
        } else if (!File_ExistsInBundle(file.c_str()) ||
                   !File_LoadAsync(file.c_str(), atlas ? OnAtlasLoaded : OnJsonLoaded, IdAsUser(id))) {
            // Also reached when the bundle has the file but the background read could not be
            // started; the file is then read here. StoreText is called even with a null text,
            // otherwise the count would not reach zero.
            std::string bundle;
            File_GetBundlePath(&bundle, file.c_str());
            uint32_t size = 0;
            uint8_t* text = !bundle.empty() && File_Exists(bundle.c_str()) ? File_ReadAll(bundle.c_str(), &size)
                                                                          : nullptr;
            StoreText(id, atlas, text, size);
        }
    }
    if (!g_JobManager || g_JobManager->Submit(FinishAsyncData, IdAsUser(id), -1, nullptr, 0, false) < 0)
        FinishAsyncData(IdAsUser(id)); // no jobs: finished here once the reads are back
    return true;
}

// The last step of an asynchronous load: turns the decoded page images into textures. The atlas's
// owner must still be this request; it is cleared at the end, so a second call returns false and
// makes no second set of textures.
bool SkeletonSprite_CreateTextures(ImageLoadRequest* request) {
    auto* data = request ? static_cast<SkeletonSpriteData*>(request->skeletonKit) : nullptr;
    if (!data || !data->atlas || data->atlas->owner != request)
        return false;
    skel::Atlas& atlas = *data->atlas;
    // Bounded by both counts, as the request's images and the atlas's pages are separate lists
    // matched by index.
    for (int32_t i = 0; i < request->pageCount && size_t(i) < atlas.pages.size(); ++i) {
        // Pages whose image was missing or could not be decoded stay without a texture.
        const uint8_t* px = request->pagePixels ? request->pagePixels[i] : nullptr;
        // A missing size array counts as size 0, and the check below then skips the page.
        const int32_t w = request->pageWidths ? request->pageWidths[i] : 0;
        const int32_t h = request->pageHeights ? request->pageHeights[i] : 0;
        if (!px || w <= 0 || h <= 0)
            continue;
        const int32_t texture = GR_Texture_CreateFromData(w, h, px, size_t(w) * size_t(h) * 4, kTexFormat_RGBA8);
        if (texture >= 0)
            atlas.pages[size_t(i)].rendererObject = new AtlasPageTexture{nullptr, texture, 0};
    }
    atlas.owner = nullptr;
    return true;
}

// Drops what was built and keeps the source texts, page records and error text. The skeleton data
// goes before the atlas because its attachments hold pointers to the atlas.
void SkeletonSprite_Clear(SkeletonSpriteData* data) {
    delete data->data;
    data->data = nullptr;
    delete data->clipper;
    data->clipper = nullptr;
    // Raised only around this call: it is what lets ReleasePage delete the page records and
    // release the textures they own.
    g_FreeingSpriteData = true;
    skel::Atlas_Release(data->atlas);
    g_FreeingSpriteData = false;
    data->atlas = nullptr;
    data->premultiplied = 0;
}

void SkeletonSprite_Free(SkeletonSpriteData* data) {
    if (!data)
        return;
    SkeletonSprite_Clear(data);
    delete data;
}

// Takes an untyped pointer, the form in which a request keeps its skeletonKit; it must be
// SkeletonSpriteData or null.
void SkeletonSprite_FreeKit(void* kit) {
    SkeletonSprite_Free(static_cast<SkeletonSpriteData*>(kit));
}

// Gives 0 when there is no skeleton data or no animation, so a caller must not divide by the
// result unchecked.
float SkeletonSprite_FirstAnimationDuration(const SkeletonSpriteData* data) {
    return data && data->data && !data->data->animations.empty() ? data->data->animations.front()->duration : 0;
}

// With speed type 0 the sprite's speed counts frames per second: 30 gives 1/30 of a second. Any
// other type, a speed of 0 or no sprite falls back on the game speed, and a game speed of 0 gives
// 0 instead of a division by zero.
double SkeletonSprite_FrameSeconds(const CSprite* sprite) {
    if (sprite && sprite->speedType == 0 && sprite->speed != 0)
        return 1.0 / double(sprite->speed);
    const double g = GameSpeed_Get();
    return g != 0 ? 1.0 / g : 0.0;
}

// Poses a temporary skeleton once for each skin and joins the boxes of those that have bounding
// polygons. If none has, the result is false and the four outputs are left untouched.
bool SkeletonSprite_Bounds(SkeletonSpriteData* data, float* minX, float* minY, float* maxX, float* maxY) {
    if (!data || !data->data)
        return false;
    skel::Skeleton sk(data->data);
    skel::SkeletonBounds bounds;
    bool any = false;
    std::vector<const skel::Skin*> skins;
    for (const auto& s : data->data->skins)
        skins.push_back(s.get());
    // One null entry makes the loop run once for a skeleton without skins.
    if (skins.empty())
        skins.push_back(nullptr);
    for (const skel::Skin* skin : skins) {
        // The order matters: slots pick up their attachments after the skin is set, and the bounds
        // are taken from the updated bone transforms.
        sk.skin = skin;
        sk.SetSlotsToSetupPose();
        sk.UpdateWorldTransform();
        bounds.Update(sk, true);
        if (bounds.polygons.empty())
            continue;
        // The first box is copied and not merged, because the outputs still hold whatever the
        // caller had in them.
        if (!any) {
            *minX = bounds.minX;
            *minY = bounds.minY;
            *maxX = bounds.maxX;
            *maxY = bounds.maxY;
            any = true;
        } else {
            *minX = std::min(*minX, bounds.minX);
            *minY = std::min(*minY, bounds.minY);
            *maxX = std::max(*maxX, bounds.maxX);
            *maxY = std::max(*maxY, bounds.maxY);
        }
    }
    return any;
}

// Collects the attachment names that any skin offers for one slot. An unknown slot or missing data
// gives an empty list.
std::vector<std::string> SkeletonSprite_GetInfo(const SkeletonSpriteData* data, const char* slot) {
    std::vector<std::string> names;
    const skel::SlotData* sd = data && data->data && slot ? data->data->FindSlot(slot) : nullptr;
    if (!sd)
        return names;
    for (const auto& s : data->data->skins)
        for (const auto& [key, a] : s->attachments)
            if (key.first == sd->index)
                names.push_back(key.second);
    // Two skins can each have an attachment of the same name for the slot. unique drops only
    // neighbours, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// ---- Drawing operations ------------------------------------------------------------------------------------

namespace {

// Sets the animation only if it differs from the one on track 0, so drawing the same animation
// again and again does not start it afresh. A null name stands for the skeleton's first animation.
void SetNamedAnimation(CSkeletonInstance* k, const char* animation) {
    const std::string current = k->GetAnimationName(0);
    if (!animation) {
        const skel::Animation* first =
            k->data && !k->data->animations.empty() ? k->data->animations.front().get() : nullptr;
        if (first && current != first->name)
            k->SetAnimation(nullptr, 0, true, nullptr);
    } else if (current != animation) {
        k->SetAnimation(animation, 0, true, nullptr);
    }
}

// Skips the call when the named skin is already on. A null name is passed on to SetSkin each time.
void SetNamedSkin(CSkeletonInstance* k, const char* skin) {
    if (skin && std::strcmp(skin, Skeleton_SkinName(k)) == 0)
        return;
    k->SetSkin(skin);
}

} // namespace

// A current skeleton instance that has a skeleton object takes precedence: it is posed and drawn
// with its own sprite data, and the data argument is not used. Otherwise the frame is drawn by
// SkeletonSprite_DrawFrame with neither animation nor skin named.
void SkeletonSprite_Draw(SkeletonSpriteData* data, float imageIndex, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha, CSprite* sprite) {
    CInstance* inst = g_CurrentSkeletonInstance;
    if (inst) {
        if (CSkeletonInstance* k = Instance_GetSkeleton(inst)) {
            skel::g_YDown = true;
            if (k->skeleton) {
                k->Update(imageIndex, x, y, xscale, yscale, angle, inst, sprite);
                // The pivot is the skeleton's position after the update, not the x and y passed
                // in.
                Skeleton_DrawSlots(k->spriteData, k->skeleton, colour, alpha, angle, k->skeleton->x,
                                   k->skeleton->y);
                if (k->collisionDraw)
                    SkeletonBounds_Draw(k->bounds);
            }
            return;
        }
    }
    SkeletonSprite_DrawFrame(data, nullptr, nullptr, imageIndex, x, y, xscale, yscale, angle, colour, alpha, nullptr,
                             sprite);
}

// Poses the instance's own skeleton object if it has one, in which case the animation and skin
// chosen here stay with the instance. Otherwise a temporary object is built from data and thrown
// away after drawing.
void SkeletonSprite_DrawFrame(SkeletonSpriteData* data, const char* animation, const char* skin, float frame,
                              float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                              float alpha, CInstance* instance, CSprite* sprite) {
    skel::g_YDown = true;
    CSkeletonInstance* k = instance ? Instance_GetSkeleton(instance) : nullptr;
    // Owns the temporary object until the function returns, while k can point to either kind.
    std::unique_ptr<CSkeletonInstance> temp;
    if (!k) {
        if (!data || !data->data)
            return;
        temp = std::make_unique<CSkeletonInstance>(data);
        k = temp.get();
    }
    // SetNamedAnimation may leave things as they are, so the pointer is compared before and after.
    // Only a real change marks the instance dirty, and that must happen ahead of Update.
    const skel::Animation* before = k->currentAnimation;
    SetNamedAnimation(k, animation);
    SetNamedSkin(k, skin);
    if (k->currentAnimation != before)
        k->dirty = 1;
    k->Update(frame, x, y, xscale, yscale, angle, instance, sprite);
    Skeleton_DrawSlots(data, k->skeleton, colour, alpha, angle, x, y);
}

void SkeletonSprite_DrawTime(SkeletonSpriteData* data, const char* animation, const char* skin, float time, float x,
                             float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    skel::g_YDown = true;
    if (!data || !data->data)
        return;
    CSkeletonInstance k(data);
    SetNamedAnimation(&k, animation);
    SetNamedSkin(&k, skin);
    float frame = 0;
    if (k.currentAnimation && k.currentAnimation->duration > 0) {
        // L is the animation's length in game frames. Two seconds at a game speed of 60 make 120
        // frames, so a time of 0.5 gives 0.5 / 2 * 120 = 30; adding 0.5 before floor rounds to the
        // nearest frame. An animation of zero length stays at frame 0 and is not divided by.
        const float L = k.currentAnimation->duration * float(GameSpeed_Get());
        frame = std::floor(time / k.currentAnimation->duration * L + 0.5f);
    }
    k.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    Skeleton_DrawSlots(data, k.skeleton, colour, alpha, angle, x, y);
}

// Draws a copy of another instance with a different animation, skin or frame. The work is done on
// the copy, and what the source shows in its slots is carried over afterwards.
void SkeletonSprite_DrawInstance(SkeletonSpriteData* data, const CSkeletonInstance* source, const char* animation,
                                 const char* skin, float frame, float x, float y, float xscale, float yscale,
                                 float angle, uint32_t colour, float alpha) {
    skel::g_YDown = true;
    if (!source)
        return;
    CSkeletonInstance k;
    k.CopyFrom(*source);
    if (!k.skeleton)
        return;
    if (animation)
        k.SetAnimation(animation, 0, true, nullptr);
    else
        k.SetAnimation(nullptr, 0, true, nullptr);
    k.SetSkin(skin);
    k.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // Runs after the update, so what posing did to the slots does not undo it. A slot that is
    // empty in the source is emptied here, and a custom attachment is put on again; other
    // attachments stay as the animation and skin chose them.
    if (source->skeleton)
        for (const auto& s : source->skeleton->slots) {
            const char* name = s->data->name.c_str();
            if (!s->attachment) {
                if (skel::Slot* mine = k.skeleton->FindSlot(name))
                    mine->SetAttachment(nullptr, k.skeleton->time);
            } else if (k.FindCustomAttachment(s->attachment->name) >= 0) {
                k.SetAttachment(name, s->attachment->name.c_str(), true);
            }
        }
    Skeleton_DrawSlots(data, k.skeleton, colour, alpha, angle, x, y);
}

// Poses a temporary object, without naming a skin, and outlines its bounds instead of drawing its
// slots.
void SkeletonSprite_DrawCollision(SkeletonSpriteData* data, const char* animation, float frame, float x, float y,
                                  float xscale, float yscale, float angle, CSprite* sprite) {
    skel::g_YDown = true;
    if (!data || !data->data)
        return;
    CSkeletonInstance k(data);
    SetNamedAnimation(&k, animation);
    k.Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    SkeletonBounds_Draw(k.bounds);
}

// ---- Slots at a point --------------------------------------------------------------------------------------

namespace {

// The sign tells on which side of the line from a to b the point lies, and 0 means on it. For the
// line from (0, 0) to (1, 0), the point (0, 1) gives -1 and (0, -1) gives 1.
float Edge(float xa, float ya, float xb, float yb, float X, float Y) {
    return (yb - ya) * (X - xa) - (xb - xa) * (Y - ya);
}

// Inside means a negative result for all four edges, so the winding counts: corners (0, 0), (1,
// 0), (1, 1), (0, 1) contain (0.5, 0.5), the same corners in reverse do not. A point on an edge is
// outside, and the negated test also turns NaN away.
bool PointInQuad(const float* v, float X, float Y) {
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (!(Edge(v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1], X, Y) < 0))
            return false;
    }
    return true;
}

} // namespace

// The slot must hold a mesh attachment, as the cast is not checked. The point hits if it lies
// strictly inside any one triangle, with the same sign as in PointInQuad.
bool Skeleton_PointInMesh(const skel::Slot& slot, float X, float Y) {
    const auto* m = static_cast<const skel::MeshAttachment*>(slot.attachment);
    std::vector<float> w(size_t(m->worldVerticesLength));
    m->ComputeWorldVertices(slot, w.data());
    // An incomplete group of indices at the end is left out.
    for (size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
        const size_t a = m->triangles[t], b = m->triangles[t + 1], c = m->triangles[t + 2];
        if (Edge(w[2 * a], w[2 * a + 1], w[2 * b], w[2 * b + 1], X, Y) < 0 &&
            Edge(w[2 * b], w[2 * b + 1], w[2 * c], w[2 * c + 1], X, Y) < 0 &&
            Edge(w[2 * c], w[2 * c + 1], w[2 * a], w[2 * a + 1], X, Y) < 0)
            return true;
    }
    return false;
}

// The slot must hold a bounding box attachment. The sign is the opposite of the one used for quads
// and meshes: corners in the order (0, 0), (0, 1), (1, 1), (1, 0) contain (0.5, 0.5).
bool Skeleton_PointInBoundingBox(const skel::Slot& slot, float X, float Y) {
    const auto* bb = static_cast<const skel::BoundingBoxAttachment*>(slot.attachment);
    const size_t n = size_t(bb->worldVerticesLength / 2);
    // Fewer than two points make no edge, and with none at all the index n - 1 below would wrap.
    if (n < 2)
        return false;
    std::vector<float> w(2 * n);
    bb->ComputeWorldVertices(slot, w.data());
    for (size_t i = 0; i + 1 < n; ++i)
        if (!(Edge(w[2 * i], w[2 * i + 1], w[2 * i + 2], w[2 * i + 3], X, Y) > 0))
            return false;
    // The closing edge, from the last point back to the first, which the loop leaves out.
    return Edge(w[2 * (n - 1)], w[2 * (n - 1) + 1], w[0], w[1], X, Y) > 0;
}

void SkeletonSprite_FindSlotsAtPoint(SkeletonSpriteData* data, CInstance* instance, float frame, float x, float y,
                                     float xscale, float yscale, float angle, float px, float py, int32_t list) {
    DSList* l = DSList_Get(list);
    if (!l)
        return;
    // Cleared before anything can fail, so an early return leaves an empty list and not old
    // results.
    l->Clear();
    skel::g_YDown = true;
    CSkeletonInstance* k = instance ? Instance_GetSkeleton(instance) : nullptr;
    std::unique_ptr<CSkeletonInstance> temp;
    if (!k) {
        temp = std::make_unique<CSkeletonInstance>(data);
        k = temp.get();
    }
    if (!k->skeleton)
        return;
    // Hit tests use world vertices, so the skeleton is posed first, with the position, scale and
    // angle given.
    k->Update(frame, x, y, xscale, yscale, angle, instance, nullptr);
    std::vector<const skel::Slot*> kept;
    float quad[8];
    for (const skel::Slot* s : k->skeleton->drawOrder) {
        const skel::Attachment* a = s->attachment;
        if (!a)
            continue;
        bool hit = false;
        // Regions, bounding boxes and meshes can be hit; slots with other kinds or without an
        // attachment are passed over.
        if (a->kind == skel::kAttachment_Region) {
            static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(*s->bone, quad);
            hit = PointInQuad(quad, px, py);
        } else if (a->kind == skel::kAttachment_BoundingBox) {
            hit = Skeleton_PointInBoundingBox(*s, px, py);
        } else if (a->kind == skel::kAttachment_Mesh) {
            hit = Skeleton_PointInMesh(*s, px, py);
        }
        if (hit)
            kept.push_back(s);
    }
    // The draw order runs from back to front, so walking it in reverse puts the topmost slot
    // first. If A, B and C are drawn in that order and A and C are hit, the list reads C, A.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, (*it)->data->name.c_str());
        l->Add(&v);
        RValue_Free(&v);
    }
}

// ---- sprite_get_info ---------------------------------------------------------------------------------------

std::vector<int32_t> SkeletonSprite_AtlasTextures(const SkeletonSpriteData* k) {
    const skel::Atlas* atlas = k->atlas;
    // Without an atlas the result still has one entry for each page record, all of them -1.
    std::vector<int32_t> out(atlas ? atlas->pages.size() : k->pages.size(), -1);
    // A page's texture: the texture page of its page entry, else its own texture, else -1.
    for (size_t i = 0; atlas && i < out.size(); ++i) {
        const auto* rec = static_cast<const AtlasPageTexture*>(atlas->pages[i].rendererObject);
        out[i] = !rec ? -1 : rec->entry ? rec->entry->texture : rec->texture;
    }
    return out;
}

void SkeletonSprite_AddInfo(const SkeletonSpriteData* k, ScriptObject* info) {
    const std::vector<int32_t> textures = SkeletonSprite_AtlasTextures(k);
    const int32_t pages = int32_t(textures.size());
    info->SetReal("num_atlas", pages);
    ScriptArray* a = ScriptArray_CreateLength(pages);
    // Counts down with the test before the decrement: 3 pages fill items 2, 1, 0. The loops below
    // do the same with unsigned counters, which therefore do not wrap at 0.
    for (int32_t i = pages; i-- > 0;)
        a->items[i] = RValue_Real(textures[size_t(i)]);
    SpriteInfo_SetArray(info, "atlas_textures", a);
    info->SetBool("premultiplied", k->premultiplied != 0);
    // Without parsed skeleton data only the atlas fields above are added, and the animation, skin,
    // bone and slot fields are absent.
    if (const skel::SkeletonData* d = k->data) {
        ScriptArray* names = ScriptArray_CreateLength(int32_t(d->animations.size()));
        for (size_t i = d->animations.size(); i-- > 0;)
            RValue_SetString(&names->items[i], d->animations[i]->name.c_str());
        SpriteInfo_SetArray(info, "animation_names", names);
        ScriptArray* skins = ScriptArray_CreateLength(int32_t(d->skins.size()));
        for (size_t i = d->skins.size(); i-- > 0;)
            RValue_SetString(&skins->items[i], d->skins[i]->name.c_str());
        SpriteInfo_SetArray(info, "skin_names", skins);
        ScriptArray* bones = ScriptArray_CreateLength(int32_t(d->bones.size()));
        for (size_t i = d->bones.size(); i-- > 0;) {
            const skel::BoneData& b = *d->bones[i];
            RValue v;
            ScriptObject* o = Struct_NewPlain(&v);
            // A root bone gets the field too, set to undefined, so scripts can read "parent" on
            // any bone.
            if (b.parent)
                o->SetString("parent", b.parent->name.c_str());
            else
                SpriteInfo_SetUndefined(o, "parent");
            o->SetString("name", b.name.c_str());
            o->SetReal("index", b.index);
            o->SetReal("length", b.length);
            o->SetReal("x", b.x);
            o->SetReal("y", b.y);
            o->SetReal("rotation", b.rotation);
            o->SetReal("scale_x", b.scaleX);
            o->SetReal("scale_y", b.scaleY);
            o->SetReal("shear_x", b.shearX);
            o->SetReal("shear_y", b.shearY);
            // A constant: the value is 0 for every bone, whatever the skeleton says.
            o->SetReal("transform_mode", 0);
            // v holds the new struct while its fields are filled in; it is assigned to the array
            // item before the local value is freed.
            RValue_Assign(&bones->items[i], &v);
            RValue_Free(&v);
        }
        SpriteInfo_SetArray(info, "bones", bones);
        ScriptArray* slots = ScriptArray_CreateLength(int32_t(d->slots.size()));
        for (size_t i = d->slots.size(); i-- > 0;) {
            const skel::SlotData& sl = *d->slots[i];
            RValue v;
            ScriptObject* o = Struct_NewPlain(&v);
            o->SetString("name", sl.name.c_str());
            o->SetReal("index", sl.index);
            o->SetString("bone", sl.bone ? sl.bone->name.c_str() : "(none)");
            o->SetString("attachment", sl.attachmentName.c_str());
            o->SetReal("red", sl.colour.r);
            o->SetReal("green", sl.colour.g);
            o->SetReal("blue", sl.colour.b);
            o->SetReal("alpha", sl.colour.a);
            o->SetReal("blend_mode", sl.blendMode);
            // The dark fields exist only on slots that have a dark colour, so a script has to
            // check for them before reading.
            if (sl.hasDark) {
                o->SetReal("dark_red", sl.dark.r);
                o->SetReal("dark_green", sl.dark.g);
                o->SetReal("dark_blue", sl.dark.b);
                o->SetReal("dark_alpha", sl.dark.a);
            }
            // Names from all skins, sorted and without duplicates. Each slot searches every skin
            // again, so the cost grows with slots times attachments.
            const std::vector<std::string> names = SkeletonSprite_GetInfo(k, sl.name.c_str());
            ScriptArray* list = ScriptArray_CreateLength(int32_t(names.size()));
            for (size_t j = names.size(); j-- > 0;)
                RValue_SetString(&list->items[j], names[j].c_str());
            SpriteInfo_SetArray(o, "attachments", list);
            RValue_Assign(&slots->items[i], &v);
            RValue_Free(&v);
        }
        SpriteInfo_SetArray(info, "slots", slots);
    }
}
