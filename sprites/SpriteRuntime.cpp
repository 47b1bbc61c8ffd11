// Sprites made and edited while the game runs: from image files, "data:" URIs and image bytes, from surfaces and
// from other sprites. A run-time sprite keeps its frames as frame images, one texture of its own per frame and one
// owned entry per frame covering that texture, so that drawing treats it like a sprite of the game data.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/backend/TextureBlock.h"
#include "graphics/backend/Textures.h"
#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "graphics/CBitmap.h"
#include "graphics/ImageDecode.h"
#include "graphics/TexturePage.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/SkeletonSprite.h"

namespace {

struct MemoryBlock {
    uint8_t* p = nullptr;
    ~MemoryBlock() { MemoryManager::Free(p); }
};

// The file's bytes: the path as given (callers hand over resolved paths), else the name among the game's own
// files, else in the save area.
bool ReadImageFile(const char* path, MemoryBlock* out, uint32_t* size) {
    std::string found;
    if (File_Exists(path)) {
        found = path;
    } else {
        std::string bundle, save;
        File_GetBundlePath(&bundle, path);
        File_GetSavePath(&save, path);
        if (!bundle.empty() && File_Exists(bundle.c_str()))
            found = bundle;
        else if (!save.empty() && File_Exists(save.c_str()))
            found = save;
    }
    if (found.empty())
        return false;
    out->p = File_ReadAll(found.c_str(), size);
    return out->p != nullptr;
}

// A 32-bit bitmap holding a copy of the pixels (rows from the top).
CBitmap32* BitmapOf(const uint8_t* pixels, int32_t w, int32_t h) {
    std::unique_ptr<CBitmapStrip> strip(CBitmapStrip::CreateFromPixels(pixels, uint32_t(w), uint32_t(h)));
    return strip ? strip->GetFrame(0) : nullptr;
}

// A frame image of a bitmap as the load choices ask: the image's own alpha kept (no keying, no smoothing), or
// the image made opaque with the background removed and the edges smoothed as chosen.
CSpriteBitmap* FrameImageOf(CBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    return keepAlpha ? new CSpriteBitmap(bitmap, false, false, true)
                     : new CSpriteBitmap(bitmap, removeBackground, smooth, false);
}

// One texture of format 6 for a frame image (-1 without pixels), made resident at once when preloading.
int32_t FrameTextureOf(const CSpriteBitmap* b, bool preload) {
    if (!b || !b->pixels)
        return -1;
    const int32_t id = GR_Texture_CreateFromData(int32_t(b->width), int32_t(b->height), b->pixels,
                                                 size_t(b->width) * b->height * 4, kTexFormat_RGBA8);
    if (preload && id >= 0)
        if (D3DTexture* t = GR_Texture_GetD3D(id))
            GR_Texture_Prepare(t, false, kMipMode_None);
    return id;
}

bool HasPixels(const CSpriteBitmap* b) {
    return b && b->kind == CSpriteBitmap::kPixels && b->pixels;
}

} // namespace

bool Sprite_IsDataUri(const char* source) {
    return source && std::strncmp(source, "data:", 5) == 0;
}

uint8_t* Sprite_DecodeDataUri(const char* uri, uint32_t* size) {
    const char* comma = std::strchr(uri, ',');
    if (!comma)
        return nullptr;
    const char* text = comma + 1;
    const uint32_t n = Base64_DecodedLength(text);
    auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(n) + 1, __FILE__, __LINE__, true));
    if (!bytes)
        return nullptr;
    base64_decode(text, bytes, int32_t(n) + 1, false);
    *size = n;
    return bytes;
}

bool CSprite::AddFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                          int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
    if (!path)
        return false;
    // A ".json" file is first read as a skeleton sprite with the atlas beside it; when that fails it is handled
    // as an image file.
    if (SkeletonSprite_IsJsonName(path) && LoadSkeleton(path, xOrigin, yOrigin))
        return true;
    MemoryBlock bytes;
    uint32_t size = 0;
    if (Sprite_IsDataUri(path)) {
        bytes.p = Sprite_DecodeDataUri(path, &size);
        if (!bytes.p)
            return false;
    } else if (!ReadImageFile(path, &bytes, &size)) {
        return false;
    }
    return AddFromData(bytes.p, size, frames, precise, removeBackground, smooth, xOrigin, yOrigin, keepAlpha);
}

bool CSprite::LoadSkeleton(const char* path, int32_t xOrigin, int32_t yOrigin) {
    auto* data = new SkeletonSpriteData;
    if (!g_SkeletonSpriteHooks.load || !g_SkeletonSpriteHooks.load(data, path) || !data->data || !data->atlas) {
        SkeletonSprite_Release(data);
        return false;
    }
    TakeSkeleton(data, xOrigin, yOrigin);
    return true;
}

void CSprite::TakeSkeleton(SkeletonSpriteData* data, int32_t xOrigin, int32_t yOrigin) {
    Free();
    kind = kSpriteKind_Skeleton;
    skeleton = data;
    frameCount = kSkeletonFrameCount;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (g_SkeletonSpriteHooks.bounds && g_SkeletonSpriteHooks.bounds(data, &minX, &minY, &maxX, &maxY)) {
        width = int32_t(maxX - minX + 0.5f);
        height = int32_t(maxY - minY + 0.5f);
    }
    originX = xOrigin;
    originY = yOrigin;
    bboxMode = kBBoxMode_FullImage;
    collisionKind = kSpriteCollision_Box;
    ComputeBoundingBox();
    UpdateBounds();
}

bool CSprite::AddFromData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                          bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
    // PNG, GIF, JPEG and the engine's own format ("fioq", "2zoq"), decoded as texture pages are; texture blocks,
    // which the device decodes; other data decode to nothing.
    if (TextureBlock_Is(data, size))
        return AddFromTextureBlock(data, size, precise, removeBackground, smooth, xOrigin, yOrigin);
    int32_t w = 0, h = 0;
    uint8_t* pixels = data ? Image_Decode(data, size, &w, &h) : nullptr;
    if (!pixels || w <= 0 || h <= 0) {
        MemoryManager::Free(pixels);
        return false;
    }
    const bool made =
        CreateFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xOrigin, yOrigin, keepAlpha);
    MemoryManager::Free(pixels);
    return made;
}

bool CSprite::AddFromTextureBlock(const uint8_t* data, size_t size, bool precise, bool removeBackground, bool smooth,
                                  int32_t xOrigin, int32_t yOrigin) {
    // The texture keeps its own copy of the blocks, from which it is made again after a flush.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    if (!copy)
        return false;
    std::memcpy(copy, data, size);
    return TakeTextureBlock(copy, size, precise, removeBackground, smooth, xOrigin, yOrigin);
}

bool CSprite::TakeTextureBlock(uint8_t* blocks, size_t size, bool precise, bool removeBackground, bool smooth,
                               int32_t xOrigin, int32_t yOrigin) {
    const int32_t id = GR_Texture_CreateFromImageData(blocks, size);
    D3DTexture* texture = GR_Texture_GetD3D(id);
    if (!texture) {
        // Refused: the header was malformed or the device has no such format (said by the back end).
        MemoryManager::Free(blocks);
        return false;
    }
    texture->flags |= kTexFlag_OwnsSource;
    // The decoded pixels give the frame image, and through it the box and the masks.
    const int32_t w = texture->width, h = texture->height;
    uint8_t* pixels = GR_Texture_ReadPixels(texture, 0, 0, w, h);
    if (!pixels) {
        Console_Output(&g_DebugConsole, "CSprite::AddFromData :: Unable to read the texture block's pixels\n");
        GR_Texture_Release(id);
        return false;
    }
    Free();
    auto* frame = new CSpriteBitmap(w, h);
    if (frame->pixels)
        std::memcpy(frame->pixels, pixels, size_t(w) * size_t(h) * 4);
    delete[] pixels;
    frameImages.push_back(frame);
    textures.push_back(id);
    frameCount = 1;
    width = w;
    height = h;
    // The blocks are drawn as they are (no colour keyed out, no edges smoothed); with background removal asked the
    // box and the masks follow their opaque pixels, as for other images.
    transparent = removeBackground;
    this->smooth = smooth;
    collisionKind = precise ? kSpriteCollision_Mask : kSpriteCollision_Box;
    originX = xOrigin;
    originY = yOrigin;
    bboxMode = kBBoxMode_Automatic;
    preload = 1;
    RebuildOwnedTPEs();
    ComputeBoundingBox();
    BuildMasksFromFrames();
    return true;
}

bool CSprite::CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                               bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
    std::unique_ptr<CBitmap32> whole(pixels && w > 0 && h > 0 ? BitmapOf(pixels, w, h) : nullptr);
    Free();
    transparent = removeBackground;
    this->smooth = smooth;
    // At most one frame per column: a count beyond the width would only make frames of no pixels.
    frameCount = std::min(std::max(frames, 1), std::max(w, 1));
    if (!whole) {
        Console_Output(&g_DebugConsole, "CSprite::LoadStrip :: Unable to load sprite data\n");
        frameCount = 0;
        return false;
    }
    // Frames side by side; the columns left over by the integer division are dropped.
    width = std::max(w / frameCount, 1);
    height = h;
    std::unique_ptr<CSpriteBitmap> image(FrameImageOf(whole.get(), removeBackground, smooth, keepAlpha));
    frameImages.assign(size_t(frameCount), nullptr);
    for (int32_t f = 0; f < frameCount; ++f) {
        auto* frame = new CSpriteBitmap(width, height);
        const uint32_t x0 = uint32_t(width) * uint32_t(f);
        if (HasPixels(image.get()) && x0 + uint32_t(width) <= image->width && frame->pixels)
            for (uint32_t y = 0; y < uint32_t(height); ++y)
                std::memcpy(frame->pixels + size_t(y) * frame->width, image->pixels + size_t(y) * image->width + x0,
                            size_t(width) * 4);
        frameImages[size_t(f)] = frame;
    }
    collisionKind = precise ? kSpriteCollision_Mask : kSpriteCollision_Box;
    originX = xOrigin;
    originY = yOrigin;
    bboxMode = kBBoxMode_Automatic;
    preload = 1;
    CreateTextures(false);
    RebuildOwnedTPEs();
    ComputeBoundingBox();
    BuildMasksFromFrames();
    return true;
}

bool CSprite::CreateFromSurface(CBitmap32* bitmap, bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                                bool keepAlpha) {
    Free();
    if (!bitmap)
        return false;
    frameCount = 1;
    width = int32_t(bitmap->GetWidth());
    height = int32_t(bitmap->GetHeight());
    bboxMode = kBBoxMode_Automatic;
    transparent = removeBackground;
    this->smooth = smooth;
    preload = 0;
    collisionKind = kSpriteCollision_Mask;
    originX = xOrigin;
    originY = yOrigin;
    frameImages.push_back(FrameImageOf(bitmap, removeBackground, smooth, keepAlpha));
    CreateTextures(false);
    RebuildOwnedTPEs();
    ComputeBoundingBox();
    BuildMasksFromFrames();
    return true;
}

void CSprite::AddFromSurface(CBitmap32* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    if (!bitmap)
        return;
    // Each frame is kept as a frame image with a texture of its own: a sprite that keeps its frames only in its
    // textures (one loaded by sprite_add_ext, or a copy of one) has them read back and their textures made first.
    if (frameCount > 0 && frameImages.empty() && ReadBackFrames())
        CreateTextures(false);
    if (frameCount <= 0) {
        width = int32_t(bitmap->GetWidth());
        height = int32_t(bitmap->GetHeight());
    }
    ++frameCount;
    CSpriteBitmap* image = FrameImageOf(bitmap, removeBackground, smooth, keepAlpha);
    if (HasPixels(image))
        image->Resize(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)));
    frameImages.resize(size_t(frameCount) - 1, nullptr);
    frameImages.push_back(image);
    ownedTPEs.clear();
    tpes.clear();
    ownsTPEs = 0;
    textures.resize(size_t(frameCount) - 1, -1);
    textures.push_back(FrameTextureOf(image, preload));
    RebuildOwnedTPEs();
    if (bboxMode == kBBoxMode_Automatic && frameCount > 1) {
        float box[4] = {0, 0, 0, 0};
        if (HasPixels(image))
            image->OpaqueBounds(box);
        bboxLeft = std::min(bboxLeft, box[0]);
        bboxTop = std::min(bboxTop, box[1]);
        bboxRight = std::max(bboxRight, box[2]);
        bboxBottom = std::max(bboxBottom, box[3]);
        UpdateBounds();
    } else {
        ComputeBoundingBox();
    }
    BuildMasksFromFrames();
}

bool CSprite::AddFromSprite(const CSprite* source) {
    if (!source)
        return false;
    if (fromData) {
        Error_Raise("sprite_merge() requires the destination sprite to have been either duplicated or loaded "
                    "dynamically");
        return false;
    }
    if (frameCount <= 0) {
        width = source->width;
        height = source->height;
    }
    const int32_t sourceFrames = std::max(source->frameCount, 0);
    if (frameImages.empty()) {
        // Texture merge: copies of the source's textures, its entries scaled to this sprite's size.
        const float sx = source->width > 0 ? float(width) / float(source->width) : 1.0f;
        const float sy = source->height > 0 ? float(height) / float(source->height) : 1.0f;
        const size_t firstCopy = textures.size();
        for (int32_t id : source->textures) {
            int32_t copy = -1;
            TexturePage* page = GR_Texture_Entry(id);
            if (page && page->texture && !page->placeholder) {
                uint8_t* px = GR_Texture_ReadPixels(page->texture, 0, 0, page->width, page->height);
                if (px)
                    copy = GR_Texture_CreateFromData(page->width, page->height, px,
                                                     size_t(page->width) * page->height * 4, kTexFormat_RGBA8);
                delete[] px;
            }
            textures.push_back(copy);
        }
        if (!ownsTPEs) {
            ownedTPEs.clear();
            tpes.clear();
        }
        std::vector<TPE> merged(ownedTPEs);
        for (size_t i = 0; i < source->ownedTPEs.size(); ++i) {
            TPE t = source->ownedTPEs[i];
            t.cropWidth = uint16_t(float(t.cropWidth) * sx);
            t.xOffset = int16_t(float(t.xOffset) * sx);
            t.cropHeight = uint16_t(float(t.cropHeight) * sy);
            t.yOffset = int16_t(float(t.yOffset) * sy);
            const auto at = std::find(source->textures.begin(), source->textures.end(), int32_t(uint16_t(t.texture)));
            if (at == source->textures.end()) {
                Console_Output(&g_DebugConsole, "CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n",
                               source->index);
                t.texture = int16_t(65535);
            } else {
                t.texture = int16_t(textures[firstCopy + size_t(at - source->textures.begin())]);
            }
            merged.push_back(t);
        }
        ownedTPEs.swap(merged);
        tpes.assign(ownedTPEs.size(), nullptr);
        for (size_t i = 0; i < ownedTPEs.size(); ++i)
            tpes[i] = &ownedTPEs[i];
        ownsTPEs = 1;
        revision = Sprite_NewRevision();
        const bool empty = frameCount <= 0;
        frameCount += sourceFrames;
        const float l = source->bboxLeft * sx, t = source->bboxTop * sy, r = source->bboxRight * sx,
                    b = source->bboxBottom * sy;
        bboxLeft = empty ? l : std::min(bboxLeft, l);
        bboxTop = empty ? t : std::min(bboxTop, t);
        bboxRight = empty ? r : std::max(bboxRight, r);
        bboxBottom = empty ? b : std::max(bboxBottom, b);
    } else {
        // Pixel merge: the source's frames appended as frame images of this sprite's size.
        for (int32_t f = 0; f < sourceFrames; ++f) {
            CSpriteBitmap* b = nullptr;
            if (size_t(f) < source->frameImages.size() && source->frameImages[size_t(f)])
                b = new CSpriteBitmap(*source->frameImages[size_t(f)]);
            else
                b = GenerateBitmapDataForFrame(source, f);
            if (HasPixels(b) && (int32_t(b->width) != width || int32_t(b->height) != height))
                b->Resize(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)));
            frameImages.resize(size_t(std::max(frameCount, 0)), nullptr);
            frameImages.push_back(b);
            ++frameCount;
        }
        if (ownsTPEs || tpes.empty())
            CreateTextures(false);
        RebuildOwnedTPEs();
        ComputeBoundingBox();
    }
    BuildMasksFromFrames();
    return true;
}

bool CSprite::SetAlphaFromSprite(const CSprite* source) {
    if (!source || source->frameCount <= 0)
        return true;
    if (!tpes.empty() && !ownsTPEs) {
        Error_Raise("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return false;
    }
    if (!source->tpes.empty() && !source->ownsTPEs) {
        Error_Raise("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return false;
    }
    // The textures are remade from the frame images below: a sprite whose frames live only in its textures (one
    // loaded by sprite_add_ext, or a copy of one) has them read back first, and one that has none to read back (a
    // vector or skeleton sprite) is left as it is.
    if (frameImages.empty() && !ReadBackFrames())
        return true;
    for (int32_t i = 0; i < frameCount && size_t(i) < frameImages.size(); ++i) {
        CSpriteBitmap* d = frameImages[size_t(i)];
        const size_t si = size_t(i % source->frameCount);
        const CSpriteBitmap* s = si < source->frameImages.size() ? source->frameImages[si] : nullptr;
        if (!HasPixels(d) || !HasPixels(s))
            continue;
        const uint32_t w = std::min(d->width, s->width), h = std::min(d->height, s->height);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t sp = s->pixels[size_t(y) * s->width + x];
                const uint32_t brightness = ((sp & 0xFF) + ((sp >> 8) & 0xFF) + ((sp >> 16) & 0xFF)) / 3;
                uint32_t& dp = d->pixels[size_t(y) * d->width + x];
                dp = (dp & 0x00FFFFFFu) | (std::min(dp >> 24, brightness) << 24);
            }
    }
    CreateTextures(false);
    RebuildOwnedTPEs();
    return true;
}

bool CSprite::ReadBackFrames() {
    if (kind != kSpriteKind_Bitmap)
        return false;
    if (!frameImages.empty())
        return true;
    if (!GenerateFrameImages()) {
        FreeFrameImages();
        return false;
    }
    return true;
}
