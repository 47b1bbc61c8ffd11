/*
 * Builds, copies, empties and reads the sprites of the game, whose frames come either from page
 * entries inside the game data or from images and textures the sprite owns. The flag ownsTPEs
 * tells the two apart: when it is 0 and tpes is filled, the entries belong to the game data and
 * must not be rebuilt or freed here. Loading and assigning both start with Free, which brings a
 * sprite back to an empty 1 by 1 bitmap and takes a new revision number. For owned frames the
 * order is images, then textures, then entries, since an entry stores the id of its texture.
 */
#include "sprites/CSprite.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "graphics/backend/Textures.h"
#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "graphics/Surface.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "script/Error.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/NineSlice.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteStructHolder.h"
#include "sprites/VectorSprite.h"

SpriteTable g_SpriteTable;
// The hooks can be null and are tested before each call here, so a sprite can load without
// sequence support.
SpriteSequenceHooks g_SpriteSequenceHooks;

int32_t Sprite_NewRevision() {
    // One count for all sprites; it wraps after 2^32 changes.
    static std::atomic<uint32_t> s_last{0};
    // fetch_add returns the count before the addition, so the first revision handed out is 1.
    // Relaxed order is enough to keep numbers distinct between threads, but it does not publish
    // other changes made to a sprite.
    return int32_t(s_last.fetch_add(1, std::memory_order_relaxed) + 1);
}

CSprite* Sprite_Data(int32_t index) {
    // The negative test comes first because the cast to size_t would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= g_SpriteTable.items.size())
        return nullptr;
    return g_SpriteTable.items[static_cast<size_t>(index)];
}

namespace {

// ceil(sqrt(a² + b²)) with the squares in integers and their sum in f32, truncated.
int32_t CornerDistance(int32_t a, int32_t b) {
    // The 64-bit products keep large sides from overflowing. For 10 and 10 the sum is 200, its
    // root 14.14, and the result 15; rounding up keeps the corner inside the radius.
    const float s = float(int64_t(a) * a) + float(int64_t(b) * b);
    const double d = std::ceil(std::sqrt(double(s)));
    return d < 2147483647.0 ? int32_t(d) : 2147483647;
}

// A float truncated toward zero, held to the i32 range (NaN gives 0).
int32_t TruncateToInt(float f) {
    // NaN is the one value that differs from itself. It has to be caught here, since it would pass
    // both range tests below and converting it to an integer is undefined.
    if (!(f == f))
        return 0;
    // As a float this limit rounds to 2147483648, the first value an i32 cannot hold, so the
    // comparison must include equality.
    if (f >= 2147483647.0f)
        return 2147483647;
    if (f <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(f);
}

} // namespace

CSprite::CSprite() = default;

CSprite::~CSprite() {
    Free();
}

bool CSprite::NineSliceEnabled() const {
    // A sprite can carry nine-slice settings that are switched off, so the pointer alone does not
    // answer the question.
    return nineSlice != nullptr && nineSlice->enabled;
}

// Releases what the sprite holds and sets it to an empty bitmap that can be filled again. Fields
// not named here, such as speed, speedType and cullRadius, keep their values, so whoever refills
// the sprite has to set those that matter.
void CSprite::Free() {
    revision = Sprite_NewRevision();
    if (vector) {
        delete vector;
        vector = nullptr;
    }
    FreeSkeletonData();
    // For a sprite with its own entries, tpes points into this vector. Nothing between here and
    // tpes.clear() may follow those pointers.
    ownedTPEs.clear();
    ownsTPEs = 0;
    FreeFrameImages();
    if (sequence && g_SpriteSequenceHooks.release)
        g_SpriteSequenceHooks.release(sequence);
    sequence = nullptr;
    sequenceBlock = nullptr;
    Sprite_SetNineSliceStruct(this, nullptr);
    // The textures must be released while their ids are still in the list; clearing the list first
    // would lose them.
    FreeTextures();
    textures.clear();
    tpes.clear();
    masks.clear();
    // Masks of an earlier entry do not describe what the sprite holds now.
    dataMasks = nullptr;
    dataMaskCount = 0;
    dataMaskSize = 0;
    itemCount = 0;
    bboxMode = kBBoxMode_Automatic;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    frameCount = 0;
    width = height = 1;
    originX = originY = 0;
    kind = kSpriteKind_Bitmap;
    collisionKind = kSpriteCollision_Mask;
    masksBuilt = 0;
    transparent = 1;
    smooth = 0;
    preload = 1;
}

void CSprite::FreeSkeletonData() {
    // Setting the pointer to null after the release makes a second call harmless, for instance the
    // destructor after an explicit Free.
    if (skeleton) {
        SkeletonSprite_Release(skeleton);
        skeleton = nullptr;
    }
}

// Takes the distance from the origin to the farthest corner, so a circle of that radius around the
// origin holds the unscaled sprite at every angle. A 64 by 32 sprite with origin 0, 0 gets 72
// (71.55 rounded up); with origin 32, 16 it gets 36. Run it again after the size or the origin
// changes.
void CSprite::UpdateBounds() {
    const int32_t w = width, h = height, ox = originX, oy = originY;
    cullRadius = std::max(std::max(CornerDistance(ox, oy), CornerDistance(w - ox, oy)),
                          std::max(CornerDistance(ox, h - oy), CornerDistance(w - ox, h - oy)));
}

// The result has two meanings: with a filled tpes list it is the address of a page entry,
// otherwise a texture id. No texture is 0 in the first case and -1 in the second; vector sprites
// and sprites without frames give -1.
intptr_t CSprite::GetTexture(int32_t frame) const {
    if (kind == kSpriteKind_Vector || kind == kSpriteKind_Vector2 || frameCount <= 0)
        return -1;
    // The remainder keeps the sign of the frame, hence the correction below. With 4 frames, frame
    // 5 gives 1, and frame -1 gives -1 and then 3.
    int32_t f = frame % frameCount;
    if (f < 0)
        f += frameCount;
    // The list can be shorter than frameCount, as for skeleton sprites, whose frame count is a
    // constant unrelated to the number of entries.
    if (!tpes.empty())
        return size_t(f) < tpes.size() ? reinterpret_cast<intptr_t>(tpes[size_t(f)]) : 0;
    return size_t(f) < textures.size() ? textures[size_t(f)] : -1;
}

TPE* CSprite::FrameTPE(int32_t frame) const {
    // Unlike GetTexture this does not wrap: a frame outside the list gives null, and so does a
    // slot whose entry offset was 0.
    return frame >= 0 && size_t(frame) < tpes.size() ? tpes[size_t(frame)] : nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
    return frame >= 0 && size_t(frame) < textures.size() ? textures[size_t(frame)] : -1;
}

// ---- frame images ----

CSpriteBitmap* GenerateBitmapDataForFrame(const CSprite* s, int32_t frame) {
    // Reads the frame's pixels back from its texture page and lays them into a new bitmap of the
    // untrimmed frame. The caller owns the result. Null means the frame has no entry, no readable
    // RGBA page or an empty source region.
    if (s->kind != kSpriteKind_Bitmap || frame < 0 || frame >= s->frameCount)
        return nullptr;
    const TPE* tpe = s->FrameTPE(frame);
    if (!tpe)
        return nullptr;
    TexturePage* page = GR_Texture_Get(tpe->texture, false, false, true, true);
    if (!page || page->placeholder || !page->texture)
        return nullptr;
    // The copy below treats the pixels as 32-bit words, so another format would be misread.
    if (page->texture->format != kTexFormat_RGBA8) {
        Error_Raise("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                    GR_Surface_FormatName(page->texture->format), "surface_rgba8unorm");
        return nullptr;
    }
    const int32_t srcW = tpe->width, srcH = tpe->height;
    if (srcW <= 0 || srcH <= 0)
        return nullptr;
    uint8_t* src = GR_Texture_ReadPixels(page->texture, tpe->x, tpe->y, srcW, srcH);
    if (!src)
        return nullptr;
    // These factors are the crop size over the size stored on the page. A crop 64 wide stored 32
    // wide gives 2; when both sizes match they are 1, and the bitmap has the entry's frame size.
    const float sx = float(tpe->cropWidth) / float(srcW), sy = float(tpe->cropHeight) / float(srcH);
    const int32_t cropW = tpe->cropWidth, cropH = tpe->cropHeight;
    // The maximum keeps the bitmap at least as large as the crop that goes into it.
    const int32_t w = std::max(cropW, int32_t(float(tpe->frameWidth) * sx));
    const int32_t h = std::max(cropH, int32_t(float(tpe->frameHeight) * sy));
    auto* out = new CSpriteBitmap(w, h);
    // A bitmap without pixels is returned as it is, so a result that is not null can still lack
    // pixels.
    if (!out->pixels) {
        delete[] src;
        return out;
    }
    // The crop covers just a part of the frame; the margin around it has to be transparent.
    std::fill(out->pixels, out->pixels + size_t(out->width) * out->height, 0u);
    int32_t dx = int32_t(float(tpe->xOffset) * sx), dy = int32_t(float(tpe->yOffset) * sy);
    // Moves a crop that would stick out back to the edge instead of cutting it. In a bitmap 32
    // wide, a crop of 20 at offset 14 is placed at 12.
    if (dx + cropW > int32_t(out->width))
        dx = int32_t(out->width) - cropW;
    if (dy + cropH > int32_t(out->height))
        dy = int32_t(out->height) - cropH;
    const uint32_t* in = reinterpret_cast<const uint32_t*>(src);
    auto put = [&](int32_t x, int32_t y, uint32_t p) {
        if (x >= 0 && y >= 0 && x < int32_t(out->width) && y < int32_t(out->height))
            out->pixels[size_t(y) * out->width + size_t(x)] = p;
    };
    if (cropW == srcW && cropH == srcH) {
        for (int32_t j = 0; j < cropH; ++j)
            for (int32_t i = 0; i < cropW; ++i)
                put(dx + i, dy + j, in[size_t(j) * size_t(srcW) + size_t(i)]);
    } else {
        // The scaled copy picks the nearest source pixel, advancing by the inverse of the scale.
        // At scale 2 the step is 0.5, so columns run 0, 0, 1, 1 and so on when the offset has no
        // fraction.
        const float stepX = sx > 0 ? 1.0f / sx : 1.0f, stepY = sy > 0 ? 1.0f / sy : 1.0f;
        const float ox = float(tpe->xOffset) * sx, oy = float(tpe->yOffset) * sy;
        float fy = oy - std::floor(oy);
        for (int32_t j = 0; j < cropH; ++j, fy += stepY) {
            const int32_t row = std::min(int32_t(fy), srcH - 1);
            float fx = ox - std::floor(ox);
            for (int32_t i = 0; i < cropW; ++i, fx += stepX) {
                // The starting fraction can push the last samples past the source. With a stored
                // width of 2, a crop width of 5 and an x offset of 1, the positions are 0.5, 0.9,
                // 1.3, 1.7 and 2.1, and the last is held to column 1.
                const int32_t col = std::min(int32_t(fx), srcW - 1);
                put(dx + i, dy + j, in[size_t(row) * size_t(srcW) + size_t(col)]);
            }
        }
    }
    delete[] src;
    return out;
}

// Fills one image per frame and stops at the first frame that gives none. After false, the images
// made so far stay in the list until the next FreeFrameImages, so its length can be below
// frameCount.
bool CSprite::GenerateFrameImages() {
    if (kind != kSpriteKind_Bitmap)
        return false;
    FreeFrameImages();
    frameImages.reserve(size_t(std::max(frameCount, 0)));
    for (int32_t f = 0; f < frameCount; ++f) {
        CSpriteBitmap* b = GenerateBitmapDataForFrame(this, f);
        if (!b)
            return false;
        frameImages.push_back(b);
    }
    return true;
}

void CSprite::FreeFrameImages() {
    // The list may hold nulls copied by Assign; deleting null does nothing.
    for (CSpriteBitmap* b : frameImages)
        delete b;
    frameImages.clear();
}

// Makes one entry per frame image, each covering its whole texture. The textures have to exist
// before this call, because their ids are copied into the entries; after CreateTextures has
// replaced them, the entries must be built again.
void CSprite::RebuildOwnedTPEs() {
    revision = Sprite_NewRevision();
    // A filled list that is not owned points into the game data and is left alone.
    if (!tpes.empty() && !ownsTPEs)
        return;
    // The vector gets its final size before addresses are taken from it. Growing it later would
    // move the entries and leave the pointers in tpes dangling.
    ownedTPEs.assign(frameImages.size(), TPE{});
    tpes.assign(frameImages.size(), nullptr);
    for (size_t i = 0; i < frameImages.size(); ++i) {
        TPE& t = ownedTPEs[i];
        const CSpriteBitmap* b = frameImages[i];
        const uint32_t w = b ? b->width : 0, h = b ? b->height : 0;
        t.x = t.y = 0;
        t.width = int16_t(w);
        t.height = int16_t(h);
        t.xOffset = t.yOffset = 0;
        t.cropWidth = t.frameWidth = uint16_t(w);
        t.cropHeight = t.frameHeight = uint16_t(h);
        // The entry holds 16 bits of the id; a frame without a texture stores -1.
        t.texture = int16_t(uint16_t(i < textures.size() ? textures[i] : -1));
        tpes[i] = &t;
    }
    ownsTPEs = 1;
}

// Replaces the sprite's own textures with new ones made from the frame images. With encoded set,
// the byte count passed on is the bitmap's byteSize, otherwise width times height times 4.
void CSprite::CreateTextures(bool encoded) {
    revision = Sprite_NewRevision();
    FreeTextures();
    // Frames with shared entries draw from the texture pages and need no textures of their own.
    if (!tpes.empty() && !ownsTPEs)
        return;
    textures.assign(size_t(std::max(frameCount, 0)), -1);
    for (size_t f = 0; f < textures.size(); ++f) {
        const CSpriteBitmap* b = f < frameImages.size() ? frameImages[f] : nullptr;
        // A frame without pixels keeps -1 in its slot, so texture positions still match frame
        // numbers.
        if (!b || !b->pixels)
            continue;
        const size_t size = encoded ? size_t(b->byteSize) : size_t(b->width) * b->height * 4;
        textures[f] =
            GR_Texture_CreateFromData(int32_t(b->width), int32_t(b->height), b->pixels, size, kTexFormat_RGBA8);
        if (preload && textures[f] >= 0)
            if (D3DTexture* t = GR_Texture_GetD3D(textures[f]))
                GR_Texture_Prepare(t, false, kMipMode_None);
    }
}

// Releases the textures but keeps the list's length, with -1 in each slot. Callers that want an
// empty list clear it themselves.
void CSprite::FreeTextures() {
    for (int32_t& id : textures) {
        if (GR_Texture_Entry(id))
            GR_Texture_Release(id);
        id = -1;
    }
}

// ---- copying ----

void CSprite::Assign(const CSprite* source) {
    // Assigning a sprite to itself must stop here, since Free below would wipe the source before
    // it is read. A null source or one that is not a bitmap also leaves this sprite as it was.
    if (!source || source == this || source->kind != kSpriteKind_Bitmap)
        return;
    Free();
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    collisionKind = source->collisionKind;
    originX = source->originX;
    originY = source->originY;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    // Called on both ways out of the function. The copy gets its own settings object marked as
    // owned by the sprite, so neither sprite depends on the other's.
    auto copyNineSlice = [&] {
        if (!source->nineSlice)
            return;
        NineSlice* copy = NineSlice_Create();
        NineSlice_CopySettings(copy, source->nineSlice);
        copy->ownedBySprite = 1;
        Sprite_SetNineSliceStruct(this, copy);
    };
    // There are three cases: entries of the game data are shared by pointer; owned entries without
    // images need their textures read back; otherwise the images are copied and new textures and
    // entries are made from them.
    if (!source->tpes.empty() && !source->ownsTPEs) {
        tpes = source->tpes; // shared with the game data
    } else if (source->ownsTPEs && source->frameImages.empty()) {
        // Each of the source's textures read back and made anew; the entries copied onto the new textures.
        std::vector<int32_t> made(source->textures.size(), -1);
        for (size_t i = 0; i < source->textures.size(); ++i) {
            D3DTexture* t = GR_Texture_GetD3D(source->textures[i]);
            // A texture that cannot be read leaves -1 in its slot, which keeps made in step with
            // the source's list for the lookup below.
            if (!t)
                continue;
            uint8_t* px = GR_Texture_ReadPixels(t, 0, 0, t->width, t->height);
            if (!px)
                continue;
            made[i] =
                GR_Texture_CreateFromData(t->width, t->height, px, size_t(t->width) * t->height * 4, kTexFormat_RGBA8);
            delete[] px;
        }
        textures = made;
        ownedTPEs = source->ownedTPEs;
        // The source's pointers lead into its own vector, so the list is built anew on this
        // sprite's copies.
        tpes.assign(ownedTPEs.size(), nullptr);
        for (size_t i = 0; i < ownedTPEs.size(); ++i) {
            tpes[i] = &ownedTPEs[i];
            // Entries hold the low 16 bits of an id, so the ids are masked before comparing. An
            // entry with -1 reads as 65535 and matches a slot holding -1. The position found in
            // the old list gives the new id at the same position in made.
            const int32_t old = int32_t(uint16_t(ownedTPEs[i].texture));
            size_t k = 0;
            while (k < source->textures.size() && (source->textures[k] & 0xFFFF) != old)
                ++k;
            if (k == source->textures.size()) {
                g_DebugConsole.Output("CSprite::Assign() Error duplicating TPE data for sprite %d\n", source->index);
                // 65535 is the bit pattern of -1, the mark for no texture.
                ownedTPEs[i].texture = int16_t(uint16_t(65535));
            } else {
                ownedTPEs[i].texture = int16_t(uint16_t(made[k]));
            }
        }
        ownsTPEs = 1;
        BuildMasksFromFrames();
        copyNineSlice();
        return;
    }
    // A null image stays null in the copy, so positions still match frame numbers.
    for (const CSpriteBitmap* b : source->frameImages)
        frameImages.push_back(b ? new CSpriteBitmap(*b) : nullptr);
    FreeTextures();
    textures.clear();
    if (tpes.empty() || ownsTPEs) {
        textures.assign(frameImages.size(), -1);
        for (size_t f = 0; f < frameImages.size(); ++f) {
            const CSpriteBitmap* b = frameImages[f];
            if (!b || !b->pixels)
                continue;
            textures[f] = GR_Texture_CreateFromData(int32_t(b->width), int32_t(b->height), b->pixels,
                                                    size_t(b->width) * b->height * 4, kTexFormat_RGBA8);
            if (preload && textures[f] >= 0)
                if (D3DTexture* t = GR_Texture_GetD3D(textures[f]))
                    GR_Texture_Prepare(t, false, kMipMode_None);
        }
    }
    // Entries are built after the textures because they take over the new ids.
    if (source->tpes.empty() || source->ownsTPEs)
        RebuildOwnedTPEs();
    BuildMasksFromFrames();
    copyNineSlice();
}

// ---- the entry of the game data ----

namespace {

// Reads of an entry inside its chunk, and of blocks and entries the entry points at inside the file.
struct EntryReader {
    // Positions passed to these readers are file offsets, so they are added to chunk.base and not
    // to chunk.data.
    const GR_DataChunk& chunk;
    uint64_t chunkStart, chunkEnd; // file offsets
    GR_ReadError* error;
    bool Word(uint64_t at, uint32_t* out, const char* what) const {
        // The two range tests must come before the subtraction, which would wrap around for an
        // offset past the end.
        if (at < chunkStart || at > chunkEnd || chunkEnd - at < 4)
            return error->Fail(std::string(what) + " at offset " + std::to_string(at) + " lies outside the chunk");
        *out = GR_DataChunk::Read32(chunk.base + at);
        return true;
    }
    bool Int(uint64_t at, int32_t* out, const char* what) const {
        uint32_t v;
        if (!Word(at, &v, what))
            return false;
        *out = int32_t(v);
        return true;
    }
    // count words from at fit the chunk.
    bool Fits(uint64_t at, uint64_t bytes, const char* what) const {
        // The size is in bytes. A size of 0 fits even at the very end of the chunk.
        if (at < chunkStart || at > chunkEnd || chunkEnd - at < bytes)
            return error->Fail(std::string(what) + " does not fit the chunk");
        return true;
    }
    // A count of 4-byte items at `at`, read and checked.
    bool Count(uint64_t at, uint32_t itemBytes, int32_t* out, const char* what) const {
        if (!Int(at, out, what))
            return false;
        // The sign is tested before the conversion to unsigned, and the product is formed in 64
        // bits: 0x40000000 items of 4 bytes would come to 0 in 32 bits and pass.
        if (*out < 0 || !Fits(at + 4, uint64_t(uint32_t(*out)) * itemBytes, what))
            return error->Fail(std::string(what) + " " + std::to_string(*out) + " does not fit the chunk");
        return true;
    }
    // The entry pointer of a file offset (0 gives none).
    bool Entry(uint32_t offset, TPE** out) const {
        *out = nullptr;
        if (offset == 0)
            return true;
        // Entries may lie anywhere in the file, not just in the sprite chunk. They are used in
        // place, so the file's bytes must stay loaded as long as the sprite points at them.
        if (!chunk.InFile(offset, sizeof(TPE)))
            return error->Fail("texture page entry at offset " + std::to_string(offset) + " lies outside the file");
        *out = reinterpret_cast<TPE*>(chunk.base + offset);
        return true;
    }
    // count TPE offsets from at into the list.
    bool Entries(uint64_t at, int32_t count, std::vector<TPE*>* out) const {
        // The count must already be checked as not negative. After a failure the slots not yet
        // reached are null.
        out->assign(size_t(count), nullptr);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t off;
            if (!Word(at + 4ull * uint32_t(i), &off, "texture page entry offset") || !Entry(off, &(*out)[size_t(i)]))
                return false;
        }
        return true;
    }
};

void PrintSkeletonError(const CSprite* s) {
    const std::string bang(77, '!');
    char text[512];
    // The text carries its own line break, which is why the output format has none after it. The
    // name is replaced when null, and a message too long for the buffer is cut.
    std::snprintf(text, sizeof text, "Spine Error Detected: %s - %s\n", s->name ? s->name : "",
                  g_SkeletonSpriteHooks.lastError ? g_SkeletonSpriteHooks.lastError() : "");
    g_OutputConsole.Output("%s\n%s\n%s%s\n%s\n", bang.c_str(), bang.c_str(), text, bang.c_str(), bang.c_str());
}

} // namespace

// Reads one sprite record: 14 words, a marker word at 56, an optional extended header, then a body
// that depends on the kind. On false the sprite stays partly filled, in a state Free can clear.
// Page entries and masks are not copied but point into the file's bytes.
bool CSprite::LoadFromChunk(const GR_DataChunk& chunk, uint32_t entryOffset, GR_ReadError* error) {
    Free();
    const uint64_t start = uint64_t(chunk.data - chunk.base);
    const EntryReader r{chunk, start, start + chunk.size, error};
    const uint64_t e = entryOffset;
    int32_t head[14];
    static const char* const kHeadNames[14] = {"name",       "width",     "height",      "box left", "box right",
                                               "box bottom", "box top",   "transparent", "smooth",   "preload",
                                               "box mode",   "mask kind", "origin x",    "origin y"};
    for (int i = 0; i < 14; ++i)
        if (!r.Int(e + 4ull * i, &head[i], kHeadNames[i]))
            return false;
    width = head[1];
    height = head[2];
    // The record stores the box as left, right, bottom, top.
    bboxLeft = float(head[3]);
    bboxRight = float(head[4]);
    bboxBottom = float(head[5]);
    bboxTop = float(head[6]);
    transparent = head[7] != 0;
    smooth = head[8] != 0;
    preload = head[9] != 0;
    bboxMode = head[10];
    collisionKind = head[11];
    originX = head[12];
    originY = head[13];
    fromData = 1;

    uint32_t marker;
    // This word has three uses. All bits set announces the extended header; 0 means the frame
    // count is the first word of the body; another value is itself the count. With 5 here, the
    // body at 60 starts directly with five entry offsets.
    if (!r.Word(e + 56, &marker, "frame count"))
        return false;
    uint64_t body = e + 60;
    int32_t version = 0;
    uint32_t sequenceOffset = 0, nineSliceOffset = 0;
    bool countInBody = true;
    if (marker == 0xFFFFFFFFu) {
        uint32_t speedBits;
        if (!r.Int(e + 60, &version, "version") || !r.Int(e + 64, &kind, "kind") ||
            !r.Word(e + 68, &speedBits, "speed") || !r.Int(e + 72, &speedType, "speed type"))
            return false;
        std::memcpy(&speed, &speedBits, 4);
        if (version >= 2 && !r.Word(e + 76, &sequenceOffset, "sequence offset"))
            return false;
        if (version >= 3 && !r.Word(e + 80, &nineSliceOffset, "nine-slice offset"))
            return false;
        // The header grows with its version: up to 1 it ends at 76, version 2 adds the sequence
        // offset and ends at 80, and from 3 on the nine-slice offset moves the end to 84.
        body = version <= 1 ? e + 76 : version == 2 ? e + 80 : e + 84;
        if (kind < kSpriteKind_Bitmap || kind > kSpriteKind_Vector2)
            return error->Fail("kind " + std::to_string(kind) + " is not a sprite kind");
    } else {
        kind = kSpriteKind_Bitmap;
        speed = 30.0f;
        speedType = 0;
        if (marker != 0) {
            countInBody = false;
            // A marker above the i32 range turns negative here and is rejected by the frame count
            // test further down.
            frameCount = int32_t(marker);
        }
    }

    if (kind == kSpriteKind_Vector || kind == kSpriteKind_Vector2) {
        int32_t vectorVersion;
        if (!r.Int(body, &vectorVersion, "vector version"))
            return false;
        uint64_t data = body + 4;
        // The texture list exists from version 8 on for the first vector kind and from version 1
        // on for the second. With two textures it takes 12 bytes: the count and two offsets.
        if (vectorVersion >= (kind == kSpriteKind_Vector ? 8 : 1)) {
            int32_t n;
            if (!r.Count(data, 4, &n, "vector texture count") || !r.Entries(data + 4, n, &tpes))
                return false;
            data += 4 + 4ull * uint32_t(n);
        }
        if (!r.Fits(data, 0, "vector data"))
            return false;
        std::string why;
        const uint8_t* bytes = chunk.base + data;
        // The record does not give the length of the vector data, so the loader gets the rest of
        // the chunk as its limit.
        const size_t size = size_t(r.chunkEnd - data);
        if (!(kind == kSpriteKind_Vector ? LoadVectorShapes(bytes, size, originX, originY, &why)
                                         : LoadVectorMesh(bytes, size, originX, originY, &why)))
            return error->Fail(why.empty() ? "vector data cannot be read" : why);
    } else if (kind == kSpriteKind_Skeleton) {
        int32_t n;
        if (!r.Count(body, 4, &n, "skeleton texture count") || !r.Entries(body + 4, n, &tpes))
            return false;
        const uint64_t w = body + 4 + 4ull * uint32_t(n);
        int32_t skeletonVersion, jsonLength, atlasLength;
        uint32_t unused;
        if (!r.Int(w, &skeletonVersion, "skeleton version") || !r.Word(w + 4, &unused, "skeleton block") ||
            !r.Int(w + 8, &jsonLength, "skeleton text length") || !r.Int(w + 12, &atlasLength, "atlas text length"))
            return false;
        frameCount = kSkeletonFrameCount;
        if (skeletonVersion <= 3) {
            auto* data = new SkeletonSpriteData;
            // The sprite takes the data over before the reads that can fail, so an early return
            // leaves it for Free to release.
            skeleton = data;
            data->version = skeletonVersion;
            uint64_t text;
            int32_t pageCount = 1;
            SkeletonAtlasPage single;
            // Up to version 1 there is a single page, described before the texts and with its
            // image after them. Later versions give a page count here and 12-byte page records
            // after the texts.
            if (skeletonVersion <= 1) {
                int32_t pw, ph;
                if (!r.Word(w + 16, &single.third, "atlas page") || !r.Int(w + 20, &pw, "atlas page width") ||
                    !r.Int(w + 24, &ph, "atlas page height"))
                    return false;
                single.width = pw;
                single.height = ph;
                text = w + 28;
            } else {
                if (!r.Int(w + 16, &pageCount, "atlas page count"))
                    return false;
                text = w + 20;
            }
            // The signs are tested first, because a negative length would become huge when cast.
            // The sum is taken in 64 bits.
            if (jsonLength < 0 || atlasLength < 0 ||
                !r.Fits(text, uint64_t(jsonLength) + uint64_t(atlasLength), "skeleton and atlas texts"))
                return error->Fail("skeleton texts of " + std::to_string(jsonLength) + " and " +
                                   std::to_string(atlasLength) + " bytes do not fit the chunk");
            const char* base = reinterpret_cast<const char*>(chunk.base + text);
            // The two texts lie side by side without terminators, so the second starts where the
            // first one's length ends. The unscrambling works on these copies and leaves the
            // file's bytes unchanged.
            data->json.assign(base, size_t(jsonLength));
            data->atlasText.assign(base + jsonLength, size_t(atlasLength));
            Skeleton_Unscramble(reinterpret_cast<uint8_t*>(data->json.data()), data->json.size());
            Skeleton_Unscramble(reinterpret_cast<uint8_t*>(data->atlasText.data()), data->atlasText.size());
            const uint64_t after = text + uint64_t(jsonLength) + uint64_t(atlasLength);
            if (skeletonVersion <= 1) {
                single.image = chunk.base + after;
                // The image has no stored length; this is the rest of the chunk, an upper limit.
                single.imageSize = size_t(r.chunkEnd - after);
                data->pages.push_back(single);
            } else {
                if (pageCount < 0 || !r.Fits(after, 12ull * uint32_t(pageCount), "atlas pages"))
                    return error->Fail("atlas page count " + std::to_string(pageCount) + " does not fit the chunk");
                for (int32_t p = 0; p < pageCount; ++p) {
                    SkeletonAtlasPage page;
                    const uint8_t* q = chunk.base + after + 12ull * uint32_t(p);
                    page.width = int32_t(GR_DataChunk::Read32(q));
                    page.height = int32_t(GR_DataChunk::Read32(q + 4));
                    page.third = GR_DataChunk::Read32(q + 8);
                    data->pages.push_back(page);
                }
            }
            // A skeleton that cannot be built is reported on the console, but loading goes on.
            if (!g_SkeletonSpriteHooks.build || !g_SkeletonSpriteHooks.build(data, this))
                PrintSkeletonError(this);
        }
    } else {
        if (countInBody) {
            if (!r.Count(body, 4, &frameCount, "frame count"))
                return false;
            // Here the count came from the marker, so no count word is skipped and the body
            // already points at the offsets.
            body += 4;
        } else if (frameCount < 0 || !r.Fits(body, 4ull * uint32_t(frameCount), "frame count")) {
            return error->Fail("frame count " + std::to_string(frameCount) + " does not fit the chunk");
        }
        if (!r.Entries(body, frameCount, &tpes))
            return false;
        const uint64_t m = body + 4ull * uint32_t(frameCount);
        if (!r.Int(m, &dataMaskCount, "mask count"))
            return false;
        dataMaskSize = MaskBytes();
        if (dataMaskCount < 0 || !r.Fits(m + 4, uint64_t(uint32_t(dataMaskCount)) * dataMaskSize, "masks"))
            return error->Fail(std::to_string(dataMaskCount) + " masks of " + std::to_string(dataMaskSize) +
                               " bytes do not fit the chunk");
        dataMasks = dataMaskCount > 0 ? chunk.base + m + 4 : nullptr;
        // Masks count as per frame when there is one for each frame: 8 masks for 8 frames do, 1
        // mask for 8 frames does not.
        perFrameMasks = dataMaskCount > 0 && dataMaskCount == frameCount;
        UpdateBounds();
    }

    if (sequenceOffset != 0) {
        if (!chunk.InFile(sequenceOffset, 4))
            return error->Fail("sequence block at offset " + std::to_string(sequenceOffset) + " lies outside the file");
        // The load hook gets an offset and not a pointer, so the offset has to refer to the loaded
        // game data.
        if (chunk.base != g_GameFile.base)
            return error->Fail("sequence block read outside the loaded game data");
        sequenceBlock = chunk.base + sequenceOffset;
        if (g_SpriteSequenceHooks.load) {
            // The block's first word is not read; the sequence record follows it.
            float xorigin = 0, yorigin = 0;
            sequence = g_SpriteSequenceHooks.load(uint64_t(sequenceOffset) + 4, &xorigin, &yorigin);
            if (!sequence)
                return error->Fail("sequence block at offset " + std::to_string(sequenceOffset) + " cannot be read");
            // The origin is the sequence's; the culling radius stays the one of the entry's origin.
            originX = TruncateToInt(xorigin);
            originY = TruncateToInt(yorigin);
        }
    }
    if (nineSliceOffset != 0) {
        // The block is ten words: four margins, the enabled flag and five tile modes, 40 bytes
        // together.
        if (!chunk.InFile(nineSliceOffset, 40))
            return error->Fail("nine-slice block at offset " + std::to_string(nineSliceOffset) +
                               " lies outside the file");
        const uint8_t* q = chunk.base + nineSliceOffset;
        NineSlice* slice = NineSlice_Create();
        slice->left = int32_t(GR_DataChunk::Read32(q));
        slice->top = int32_t(GR_DataChunk::Read32(q + 4));
        slice->right = int32_t(GR_DataChunk::Read32(q + 8));
        slice->bottom = int32_t(GR_DataChunk::Read32(q + 12));
        slice->enabled = GR_DataChunk::Read32(q + 16) != 0;
        for (int k = 0; k < 5; ++k)
            slice->tileModes[k] = int32_t(GR_DataChunk::Read32(q + 20 + 4 * k));
        slice->ownedBySprite = 1;
        Sprite_SetNineSliceStruct(this, slice);
    }
    return true;
}
