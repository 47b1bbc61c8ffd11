// Sprites filled from data that arrives later: sprite_add and sprite_replace of "http://" and "https://" URLs (the
// download completes on the main thread and the image is decoded there), and sprite_add_ext, whose image file,
// "data:" URI or URL is read off the main thread where it can be, decoded on a worker, trimmed frame by frame into
// entries, and built into the sprite by the texture loader's per-frame step, which posts the "Image Loaded" result.
// A texture block skips the worker decode: the device makes its texture in that main-thread step.
//
// Every access to an image request is made under the texture loader's lock, and a request is looked up again by
// its id after each stretch without the lock: the loader may have finished and freed it meanwhile.
#include "sprites/SpriteAsync.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/backend/TextureBlock.h"
#include "graphics/backend/Textures.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "ds/DSMap.h"
#include "graphics/ImageDecode.h"
#include "graphics/TPE.h"
#include "graphics/TextureHost.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "instances/CInstance.h"
#include "instances/CollisionLists.h"
#include "instances/InstanceHooks.h"
#include "instances/InstanceIterator.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "net/HttpClient.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

namespace {

constexpr int32_t kAsyncKind_ImageLoaded = 60;
constexpr int32_t kNoEvent = -1;
// Flags of a sprite_add or sprite_replace download.
constexpr uint32_t kHttpLoad_Replace = 1, kHttpLoad_RemoveBackground = 2, kHttpLoad_Smooth = 4;

using Lock = std::lock_guard<std::recursive_mutex>;

bool IsUrl(const char* s) {
    return std::strncmp(s, "http://", 7) == 0 || std::strncmp(s, "https://", 8) == 0;
}
bool HasExtension(const char* s, const char* ext) {
    const char* dot = std::strrchr(s, '.');
    return dot && strcasecmp(dot, ext) == 0;
}

void PostImageEvent(const char* name, int32_t id, int32_t httpStatus, int32_t status) {
    if (g_TextureHost.postImageEvent)
        g_TextureHost.postImageEvent(name, id, httpStatus, status);
}

// Where a file is found: its save-area path first, then its path among the game's own files ("" nowhere).
std::string FindFile(const char* name, bool* fromBundle) {
    std::string path;
    File_GetSavePath(&path, name);
    if (!path.empty() && File_Exists(path.c_str())) {
        *fromBundle = false;
        return path;
    }
    if (File_ExistsInBundle(name)) {
        *fromBundle = true;
        File_GetBundlePath(&path, name);
        return path;
    }
    return "";
}

void* IdAsUser(int32_t id) {
    return reinterpret_cast<void*>(intptr_t(id));
}
int32_t UserAsId(void* user) {
    return int32_t(reinterpret_cast<intptr_t>(user));
}

// ---- sprite_add and sprite_replace downloads ----

} // namespace

int32_t Sprite_AddFromUrlProcess(HttpRequest* request, void* user, int32_t* mapId) {
    const auto* record = static_cast<const SpriteHttpLoad*>(user);
    const bool empty = request->received <= 0;
    *mapId = DSMap_CreateFromValues(4, "filename", 0.0, request->url.c_str(), "id", double(record->id), nullptr,
                                    "http_status", double(request->httpStatus), nullptr, "status", empty ? -1.0 : 0.0,
                                    nullptr);
    CSprite* s = Sprite_Data(record->id);
    if (request->httpStatus == 200 && !empty && s) {
        const bool removeBackground = (record->flags & kHttpLoad_RemoveBackground) != 0;
        if (!s->AddFromData(request->result.data(), size_t(request->received), record->frames, false, removeBackground,
                            (record->flags & kHttpLoad_Smooth) != 0, record->xOrigin, record->yOrigin,
                            !removeBackground))
            Console_Output(&g_DebugConsole, "Failed to decode data in Sprite_Add %s\n", request->url.c_str());
        Sprite_EnterName(record->id);
        Sprite_RefreshInstanceMasks(record->id);
    }
    return kAsyncKind_ImageLoaded;
}

void Sprite_AddFromUrlCleanup(HttpRequest* request) {
    delete static_cast<SpriteHttpLoad*>(request->userData);
    request->userData = nullptr;
}

namespace {

void StartDownload(const char* url, int32_t id, int32_t frames, bool replace, bool removeBackground, bool smooth,
                   int32_t xOrigin, int32_t yOrigin) {
    auto* record =
        new SpriteHttpLoad{id, frames, xOrigin, yOrigin,
                           (replace ? kHttpLoad_Replace : 0) | (removeBackground ? kHttpLoad_RemoveBackground : 0) |
                               (smooth ? kHttpLoad_Smooth : 0)};
    g_HttpUsed = true;
    Http_Get(url, Sprite_AddFromUrlProcess, Sprite_AddFromUrlCleanup, record);
}

// ---- sprite_add_ext downloads ----

int32_t AsyncHttpLoaded(HttpRequest* request, void* user, int32_t* mapId) {
    const auto* record = static_cast<const SpriteAsyncHttpLoad*>(user);
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return kNoEvent;
    Lock hold(m->lock);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(record->requestId);
    if (!r)
        return kNoEvent;
    if (request->httpStatus != 200 || request->received <= 0 || !Sprite_Data(r->sprite)) {
        r->httpStatus = request->httpStatus;
        r->state.store(kImageRequest_NoPoll);
        return kNoEvent;
    }
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(request->received), __FILE__, __LINE__, false));
    if (!copy) {
        r->state.store(kImageRequest_NoPoll);
        return kNoEvent;
    }
    std::memcpy(copy, request->result.data(), size_t(request->received));
    r->data = copy;
    r->size = uint32_t(request->received);
    *mapId = -1;
    Sprite_AsyncDecode(r);
    return kNoEvent;
}

void AsyncHttpRelease(HttpRequest* request) {
    delete static_cast<SpriteAsyncHttpLoad*>(request->userData);
    request->userData = nullptr;
}

} // namespace

// ---- the sprite table's add and replace ----

int32_t Sprite_Add(const char* source, int32_t frames, bool removeBackground, bool smooth, int32_t xOrigin,
                   int32_t yOrigin) {
    if (!source)
        return -1;
    const int32_t id = Sprite_AppendSlot();
    if (IsUrl(source)) {
        StartDownload(source, id, frames, false, removeBackground, smooth, xOrigin, yOrigin);
        Sprite_EnterName(id);
        return id;
    }
    std::string path = source;
    if (!Sprite_IsDataUri(source)) {
        bool fromBundle = false;
        path = FindFile(source, &fromBundle);
        if (path.empty()) {
            Sprite_DropLastSlot();
            return -1;
        }
    }
    // Vector sprite files (".zqs") are read as vector shapes, every other file and data: URI as an image.
    CSprite* s = Sprite_Data(id);
    const bool loaded =
        HasExtension(path.c_str(), ".zqs")
            ? s->LoadVectorFile(source, xOrigin, yOrigin)
            : s->AddFromFile(path.c_str(), frames, false, removeBackground, smooth, xOrigin, yOrigin, !removeBackground);
    if (!loaded) {
        Sprite_DropLastSlot();
        return -1;
    }
    Sprite_EnterName(id);
    return id;
}

bool Sprite_Replace(int32_t id, const char* source, int32_t frames, bool removeBackground, bool smooth, int32_t xOrigin,
                    int32_t yOrigin) {
    CSprite* s = Sprite_Data(id);
    if (!s || !source)
        return false;
    if (IsUrl(source)) {
        StartDownload(source, id, frames, true, removeBackground, smooth, xOrigin, yOrigin);
        return false;
    }
    std::string path = source;
    if (!Sprite_IsDataUri(source)) {
        bool fromBundle = false;
        path = FindFile(source, &fromBundle);
        if (path.empty())
            return false;
    }
    const bool loaded =
        s->AddFromFile(path.c_str(), frames, false, removeBackground, smooth, xOrigin, yOrigin, !removeBackground);
    Sprite_EnterName(id);
    Sprite_RefreshInstanceMasks(id);
    return loaded;
}

void Sprite_RefreshInstanceMasks(int32_t id) {
    InstanceIterator it;
    InstanceIterator_Init(&it, -3, nullptr, nullptr, true);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        if (c->objectKind != kObjectKind_Instance)
            continue;
        auto* inst = static_cast<CInstance*>(c);
        const int32_t mask = inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index;
        // The box is recomputed when next read, and the collision trees take the instance again as if it had
        // moved: a still instance would otherwise stay in them under its old box.
        if (mask == id) {
            inst->instanceFlags |= kInstanceFlag_BBoxDirty;
            Collision_MarkMoved(inst);
        }
        // A skeleton pose refers to the skeleton data the sprite held when it was made, which a new load has freed:
        // the pose is made again from what the sprite holds now when it is next needed.
        if (g_InstanceHooks.skeletonFree) {
            if (inst->sprite_index == id && inst->skeleton) {
                g_InstanceHooks.skeletonFree(inst->skeleton);
                inst->skeleton = nullptr;
            }
            if (inst->mask_index == id && inst->maskSkeleton) {
                g_InstanceHooks.skeletonFree(inst->maskSkeleton);
                inst->maskSkeleton = nullptr;
            }
        }
    }
}

// ---- sprite_add_ext ----

int32_t Sprite_AddExt(const char* source, int32_t frames, int32_t xOrigin, int32_t yOrigin, bool prefetch) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!source || !m)
        return -1;
    const int32_t id = Sprite_AppendSlot();
    Sprite_EnterName(id);
    // Each frame takes at least one column of the image, and no image is wider than the largest side: a larger
    // count would only make the request hold records for frames that cannot exist.
    frames = std::clamp(frames, 1, kImage_MaxSide);
    if (IsUrl(source)) {
        auto* r = new ImageLoadRequest(source, id, frames, xOrigin, yOrigin, true);
        r->prefetch = prefetch;
        const int32_t requestId = r->id;
        TextureLoadManager::ProcessFileRequest(r, true);
        g_HttpUsed = true;
        Http_Get(source, AsyncHttpLoaded, AsyncHttpRelease, new SpriteAsyncHttpLoad{requestId});
        return id;
    }
    if (Sprite_IsDataUri(source)) {
        // Its bytes are at hand: decoded at once, as a file of the save area is read.
        CSprite::LoadFileAsync(id, source, source, frames, xOrigin, yOrigin, prefetch, false);
        return id;
    }
    bool fromBundle = false;
    const std::string path = FindFile(source, &fromBundle);
    if (path.empty()) {
        PostImageEvent(source, -1, 0, -3);
        Sprite_DropLastSlot();
        return -1;
    }
    if (HasExtension(source, ".zqs")) {
        // Vector sprite files are read at once: no event on success, status -4 when the file is no vector sprite.
        if (Sprite_Data(id)->LoadVectorFile(source, xOrigin, yOrigin)) {
            Sprite_EnterName(id);
            return id;
        }
        PostImageEvent(source, -1, 0, -4);
        Sprite_DropLastSlot();
        return -1;
    }
    CSprite::LoadFileAsync(id, source, path.c_str(), frames, xOrigin, yOrigin, prefetch, fromBundle);
    return id;
}

void CSprite::LoadFileAsync(int32_t sprite, const char* name, const char* path, int32_t frames, int32_t xOrigin,
                            int32_t yOrigin, bool prefetch, bool fromBundle) {
    TextureLoadManager* m = g_TextureLoadManager;
    auto* r = new ImageLoadRequest(name, sprite, frames, xOrigin, yOrigin, true);
    r->prefetch = prefetch;
    const int32_t requestId = r->id;
    TextureLoadManager::ProcessFileRequest(r, true);
    if (SkeletonSprite_IsJsonName(name) && g_SkeletonSpriteHooks.loadAsync) {
        // A skeleton: its texts and then its page images are read for the request.
        Lock hold(m->lock);
        if (ImageLoadRequest* found = TextureLoadManager::FindFileRequest(requestId))
            g_SkeletonSpriteHooks.loadAsync(found, name);
        return;
    }
    if (fromBundle) {
        if (File_LoadAsync(name, Sprite_AsyncFileLoaded, IdAsUser(requestId)))
            return;
        // The read could not be queued: it is made here.
    }
    uint32_t size = 0;
    uint8_t* data = Sprite_IsDataUri(path) ? Sprite_DecodeDataUri(path, &size) : File_ReadAll(path, &size);
    Lock hold(m->lock);
    ImageLoadRequest* found = TextureLoadManager::FindFileRequest(requestId);
    if (!found) {
        MemoryManager::Free(data);
        return;
    }
    if (!data || size == 0) {
        MemoryManager::Free(data);
        found->state.store(kImageRequest_NoPoll);
        return;
    }
    found->data = data;
    found->size = size;
    Sprite_AsyncDecode(found);
}

void Sprite_AsyncFileLoaded(uint8_t* data, uint32_t size, void* user) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m) {
        MemoryManager::Free(data);
        return;
    }
    Lock hold(m->lock);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(UserAsId(user));
    if (!r) {
        MemoryManager::Free(data);
        return;
    }
    if (data && size > 0) {
        r->data = data;
        r->size = size;
        Sprite_AsyncDecode(r);
    } else {
        MemoryManager::Free(data);
        r->state.store(kImageRequest_NoPoll);
    }
}

void Sprite_AsyncDecode(ImageLoadRequest* r) {
    if (TextureBlock_Is(r->data, r->size)) {
        // The device makes a texture block's texture, on the main thread: only its header is checked here, and the
        // loader's step builds the sprite from the blocks themselves.
        TextureBlockHeader header;
        r->state.store(TextureBlock_ReadHeader(r->data, r->size, &header) ? kImageRequest_Finish
                                                                          : kImageRequest_NoWait);
        return;
    }
    const char* failure = nullptr;
    switch (Image_Kind(r->data, r->size)) {
    case kImage_PNG:
        failure = "sprite_add_ext() - couldn't decompress PNG\n";
        break;
    case kImage_Qoif:
        failure = "sprite_add_ext() - couldn't decompress QIOF\n";
        break;
    case kImage_GIF:
        failure = "sprite_add_ext() - couldn't decompress GIF\n";
        break;
    case kImage_JPEG:
        failure = "sprite_add_ext() - couldn't decompress JPEG\n";
        break;
    default:
        r->state.store(kImageRequest_NoWait);
        return;
    }
    // The loader waits while a worker decodes (and keeps the data alive for it).
    r->state.store(kImageRequest_Decoding);
    if (!Image_DecodeAsync(r->data, r->size, Sprite_AsyncImageDecoded, IdAsUser(r->id), -1)) {
        Console_Output(&g_DebugConsole, "%s", failure);
        r->state.store(kImageRequest_NoWait);
    }
}

void Sprite_TrimFrames(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, TPE* out, float box[4]) {
    frames = std::max(frames, 1);
    const int32_t frameWidth = width / frames;
    const auto* px = reinterpret_cast<const uint32_t*>(pixels);
    bool anyBox = false;
    float l = 0, r = 0, t = 0, b = 0;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t x0 = f * frameWidth;
        int32_t minX = INT32_MAX, maxX = -1, minY = INT32_MAX, maxY = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = x0; x < x0 + frameWidth; ++x)
                if (px[size_t(y) * size_t(width) + size_t(x)] >> 24) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        TPE& e = out[f];
        e = TPE{};
        e.frameWidth = uint16_t(frameWidth);
        e.frameHeight = uint16_t(height);
        e.texture = -1;
        if (maxX < 0) {
            // No opaque pixel: an empty entry at the frame's place, which draws nothing.
            e.x = int16_t(x0);
            continue;
        }
        e.x = int16_t(minX);
        e.y = int16_t(minY);
        e.width = int16_t(maxX - minX + 1);
        e.height = int16_t(maxY - minY + 1);
        e.xOffset = int16_t(minX - x0);
        e.yOffset = int16_t(minY);
        e.cropWidth = uint16_t(e.width);
        e.cropHeight = uint16_t(e.height);
        const float fl = float(minX - x0), fr = float(maxX - x0), ft = float(minY), fb = float(maxY);
        l = anyBox ? std::min(l, fl) : fl;
        r = anyBox ? std::max(r, fr) : fr;
        t = anyBox ? std::min(t, ft) : ft;
        b = anyBox ? std::max(b, fb) : fb;
        anyBox = true;
    }
    box[0] = l;
    box[1] = r;
    box[2] = t;
    box[3] = b;
}

void Sprite_AsyncImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
    TextureLoadManager* m = g_TextureLoadManager;
    const int32_t requestId = UserAsId(user);
    int32_t frames = 1;
    {
        if (!m) {
            MemoryManager::Free(pixels);
            return;
        }
        Lock hold(m->lock);
        ImageLoadRequest* r = TextureLoadManager::FindFileRequest(requestId);
        if (!r) {
            MemoryManager::Free(pixels);
            return;
        }
        if (!pixels || width <= 0 || height <= 0) {
            MemoryManager::Free(pixels);
            r->state.store(kImageRequest_NoWait);
            return;
        }
        frames = std::max(r->frameCount, 1);
    }
    // More frames than columns leave frames of no width: one frame per column at most.
    frames = std::min(frames, width);
    auto* entries = new TPE[size_t(frames)];
    float box[4];
    Sprite_TrimFrames(pixels, width, height, frames, entries, box);
    Lock hold(m->lock);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(requestId);
    if (!r) {
        MemoryManager::Free(pixels);
        delete[] entries;
        return;
    }
    r->frameCount = frames;
    delete[] r->trimmed;
    r->trimmed = entries;
    std::copy(box, box + 4, r->box);
    // The pixels are kept either way: the sprite's texture is made from them on the main thread.
    MemoryManager::Free(r->pixels);
    r->pixels = pixels;
    r->width = width;
    r->height = height;
    r->state.store(kImageRequest_Finish);
}

bool CSprite::FinishAsyncLoad(ImageLoadRequest* request) {
    if (request && request->skeletonKit) {
        if (!g_SkeletonSpriteHooks.createTextures || !g_SkeletonSpriteHooks.createTextures(request))
            return false;
        TakeSkeleton(static_cast<SkeletonSpriteData*>(request->skeletonKit), request->xOrigin, request->yOrigin);
        request->skeletonKit = nullptr; // the sprite's now, whatever becomes of the request
        revision = Sprite_NewRevision();
        Sprite_RefreshInstanceMasks(index);
        return true;
    }
    Free();
    if (request && !request->pixels && TextureBlock_Is(request->data, request->size)) {
        // One frame whose texture takes the blocks over, as sprite_add makes it.
        uint8_t* blocks = request->data;
        const size_t size = request->size;
        request->data = nullptr;
        request->size = 0;
        if (!TakeTextureBlock(blocks, size, false, false, false, request->xOrigin, request->yOrigin))
            return false;
        // As for the images decoded on workers, the box is that of the opaque pixels.
        float box[4];
        frameImages[0]->OpaqueBounds(box);
        bboxLeft = box[0];
        bboxTop = box[1];
        bboxRight = box[2];
        bboxBottom = box[3];
        Sprite_RefreshInstanceMasks(index);
        return true;
    }
    if (!request || !request->pixels || !request->trimmed || request->frameCount <= 0)
        return false;
    transparent = 0;
    smooth = 0;
    frameCount = request->frameCount;
    width = std::max(request->width / frameCount, 1);
    height = request->height;
    bboxMode = kBBoxMode_Automatic;
    preload = 1;
    collisionKind = kSpriteCollision_Box;
    originX = request->xOrigin;
    originY = request->yOrigin;
    const int32_t texture =
        GR_Texture_CreateFromData(request->width, request->height, request->pixels,
                                  size_t(request->width) * size_t(request->height) * 4, kTexFormat_RGBA8);
    MemoryManager::Free(request->pixels);
    request->pixels = nullptr;
    MemoryManager::Free(request->data);
    request->data = nullptr;
    request->size = 0;
    if (texture < 0)
        return false;
    if (request->prefetch)
        if (D3DTexture* t = GR_Texture_GetD3D(texture))
            GR_Texture_Prepare(t, false, kMipMode_None);
    textures.assign(1, texture);
    ownedTPEs.assign(request->trimmed, request->trimmed + frameCount);
    tpes.assign(size_t(frameCount), nullptr);
    for (int32_t f = 0; f < frameCount; ++f) {
        ownedTPEs[size_t(f)].texture = int16_t(texture);
        tpes[size_t(f)] = &ownedTPEs[size_t(f)];
    }
    ownsTPEs = 1;
    revision = Sprite_NewRevision();
    UpdateBounds();
    bboxLeft = request->box[0];
    bboxRight = request->box[1];
    bboxTop = request->box[2];
    bboxBottom = request->box[3];
    Sprite_RefreshInstanceMasks(index);
    return true;
}
