#pragma once
// Sprite assets: an image with one or more frames, an origin, a bounding box, collision masks and a playback
// speed. Frames are texture page entries (TPE) on the game data's pages (shared with the file) or, for sprites made
// at run time, textures of their own with entries the sprite owns. Vector (kinds 1 and 3) and skeleton (kind 2)
// sprites keep their entry's data for the code that draws them.
//
//   CSprite* s = Sprite_Data(inst->sprite_index);      // null outside the table or for an empty slot
//   s->DrawExt(0, 100, 50, 2, 2, 45, 0xFFFFFF, 1);     // frame 0 about its origin, doubled and turned
//   const uint8_t* mask = s->GetMask(frame);           // null: the whole box is solid
//   if (s->MaskPoint(px, py, mask)) ...
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/DataChunk.h"
#include "graphics/TPE.h"

class CInstance;
class CSpriteBitmap;
struct NineSlice;
class SpriteStructHolder;
struct Sequence;
struct SkeletonSpriteData;
struct VectorSpriteData;
class ImageLoadRequest;
class CBitmap32;

// SpriteKind.
enum : int32_t {
    kSpriteKind_Bitmap = 0,
    kSpriteKind_Vector = 1,
    kSpriteKind_Skeleton = 2,
    kSpriteKind_Vector2 = 3,
};
// SpriteCollisionKind.
enum : int32_t {
    kSpriteCollision_Box = 0,
    kSpriteCollision_Mask = 1,        // per pixel (ellipse and diamond shapes are masks too)
    kSpriteCollision_RotatedRect = 2, // the box turned and scaled with the instance
    kSpriteCollision_Skeleton = 3,    // skeleton bounding boxes
};
// BBoxMode.
enum : int32_t {
    kBBoxMode_Automatic = 0,
    kBBoxMode_FullImage = 1,
    kBBoxMode_Manual = 2,
};
// Mask kinds of SetCollisionMask (the script's numbers).
enum : int32_t {
    kMaskShape_Precise = 0,
    kMaskShape_Rectangle = 1,
    kMaskShape_Ellipse = 2,
    kMaskShape_Diamond = 3,
};
// The frame count of a skeleton sprite.
constexpr int32_t kSkeletonFrameCount = 2147483647;

// A revision number that no sprite has had before.
int32_t Sprite_NewRevision();

class CSprite {
  public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Run-time masks, one per frame (or one for all), each covering the box (see GetMask).
    std::vector<std::vector<uint8_t>> masks;
    // Frame images (pixels in main memory): kept by run-time sprites, made only while needed for data sprites.
    std::vector<CSpriteBitmap*> frameImages;
    // Texture ids of the frames' own textures (-1 none), for sprites made at run time.
    std::vector<int32_t> textures;
    // One entry per frame (null: no image); into the game data, or into ownedTPEs when ownsTPEs is set.
    std::vector<TPE*> tpes;
    std::vector<TPE> ownedTPEs;
    SkeletonSpriteData* skeleton = nullptr;
    // Masks of the entry, used in place: dataMaskCount masks of dataMaskSize bytes from dataMasks.
    const uint8_t* dataMasks = nullptr;
    size_t dataMaskSize = 0;
    const char* name = nullptr; // the table's copy
    VectorSpriteData* vector = nullptr;
    // The sequence that drives the frames (read from the entry's block; a collector root while held), and the block.
    Sequence* sequence = nullptr;
    const uint8_t* sequenceBlock = nullptr;
    // The nine-slice settings (a script struct) and the collector object that keeps them alive; both are written
    // by Sprite_SetNineSliceStruct only.
    NineSlice* nineSlice = nullptr;
    SpriteStructHolder* structHolder = nullptr;
    int32_t itemCount = 0; // kind 1
    int32_t bboxMode = kBBoxMode_Automatic;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0; // frame pixels, all inclusive
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t originX = 0, originY = 0;
    int32_t cullRadius = 0; // the farthest corner from the origin, rounded up
    int32_t index = 0;      // the sprite's id in the table
    int32_t dataMaskCount = 0;
    float speed = 30.0f;
    int32_t speedType = 0; // 0 frames per second, 1 frames per game frame
    int32_t kind = kSpriteKind_Bitmap;
    uint8_t fromData = 0;
    int32_t collisionKind = kSpriteCollision_Mask;
    uint8_t masksBuilt = 0;
    uint8_t transparent = 1;
    uint8_t smooth = 0;
    uint8_t preload = 1;
    uint8_t perFrameMasks = 1;
    uint8_t ownsTPEs = 0;
    // Changes whenever the frames or their textures change (cached geometry keys on it); no two sprites share a
    // number, so geometry cached for one never passes for another's (two sprites may share nine-slice settings).
    int32_t revision = Sprite_NewRevision();

    // ---- the asset ----
    // Fills the sprite from its entry at a file offset inside the sprite chunk. Every count, offset and mask size is
    // checked against the chunk and the file: false (with what was wrong) when one does not fit.
    bool LoadFromChunk(const GR_DataChunk& chunk, uint32_t entryOffset, GR_ReadError* error);
    // Vector data (VectorSpriteLoad.cpp): the first layout (a kind-1 entry or a ".zqs" file's content), the second
    // layout (kind 3), and a ".zqs" file found in the save area or beside the game. False (with what was wrong)
    // when the data are null or do not fit their size; the sprite keeps nothing of the data.
    bool LoadVectorShapes(const uint8_t* data, size_t size, int32_t originX, int32_t originY, std::string* error);
    bool LoadVectorMesh(const uint8_t* data, size_t size, int32_t originX, int32_t originY, std::string* error);
    bool LoadVectorFile(const char* fileName, int32_t originX, int32_t originY);
    // Builds the run-time masks from run-length coded masks (collision kind 1 only).
    void DecodeVectorMasks(const uint8_t* const* masks, const int32_t* lengths, int32_t count);
    // Releases what the sprite owns; the sprite becomes empty (the data-file mask fields, culling radius, speed,
    // speed type and from-data flag stay).
    void Free();
    // Makes this a copy of a bitmap sprite (anything else changes nothing).
    void Assign(const CSprite* source);
    // The frame's entry pointer (as an integer) or texture id; -1 for vector sprites and sprites without frames.
    intptr_t GetTexture(int32_t frame) const;
    bool GenerateFrameImages();
    void FreeFrameImages();
    void RebuildOwnedTPEs();
    void CreateTextures(bool encoded);
    void FreeTextures();
    void FreeSkeletonData();
    // The culling radius from origin and size.
    void UpdateBounds();
    // Completes an image request of the texture loader from its decoded pixels or its texture block; true when the
    // sprite was made.
    bool FinishAsyncLoad(ImageLoadRequest* request);

    // ---- made at run time (SpriteRuntime.cpp) ----
    // An image file or a "data:" URI (Base64 after the first comma) cut into frames side by side; false when
    // nothing could be read or decoded.
    bool AddFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                     int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // A skeleton sprite from a ".json" file and the atlas beside it; false (the sprite unchanged) when either
    // cannot be read.
    bool LoadSkeleton(const char* path, int32_t xOrigin, int32_t yOrigin);
    // Becomes a skeleton sprite over the data (owned from now on): its size from the skeleton's bounds, the whole
    // image as its box, collisions by box.
    void TakeSkeleton(SkeletonSpriteData* data, int32_t xOrigin, int32_t yOrigin);
    // Encoded PNG, GIF, JPEG or "fioq"/"2zoq" bytes, or a texture block; false for other data or a failed decode.
    bool AddFromData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                     bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // One frame whose texture is made from a texture block's own blocks, its frame image from the pixels the
    // device decodes; false (the sprite unchanged) for a malformed block, a format the device lacks, or pixels
    // that cannot be read.
    bool AddFromTextureBlock(const uint8_t* data, size_t size, bool precise, bool removeBackground, bool smooth,
                             int32_t xOrigin, int32_t yOrigin);
    // The same from blocks in a block of the memory manager, which the sprite's texture takes (freed on failure).
    bool TakeTextureBlock(uint8_t* blocks, size_t size, bool precise, bool removeBackground, bool smooth,
                          int32_t xOrigin, int32_t yOrigin);
    // 32-bit pixels (rows from the top, red first in memory) cut into frames.
    bool CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                          bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // One frame from a bitmap of a surface's area (replaces the frames), and one frame appended.
    bool CreateFromSurface(CBitmap32* bitmap, bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                           bool keepAlpha);
    void AddFromSurface(CBitmap32* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // sprite_merge and sprite_set_alpha_from_sprite: false (the error raised) when refused.
    bool AddFromSprite(const CSprite* source);
    bool SetAlphaFromSprite(const CSprite* source);
    // sprite_add_ext of a file found at path (name as the game gave it): queues the image request; a file among
    // the game's own files is read on a worker, one of the save area (or a "data:" URI as path) at once; the
    // decode runs on a worker.
    static void LoadFileAsync(int32_t sprite, const char* name, const char* path, int32_t frames, int32_t xOrigin,
                              int32_t yOrigin, bool prefetch, bool fromBundle);
    // Reads every frame of a bitmap sprite back into frame images (true when there were and are some).
    bool ReadBackFrames();
    bool NineSliceEnabled() const;
    // The frame's entry (null: none or no such frame) and own texture id (-1).
    TPE* FrameTPE(int32_t frame) const;
    int32_t FrameTexture(int32_t frame) const;
    bool HasSequence() const { return sequence != nullptr || sequenceBlock != nullptr; }

    // ---- bounding box and masks ----
    void ComputeBoundingBox();
    void SetBoundingBox(float left, float top, float right, float bottom);
    void BuildMasksFromFrames();
    void SetCollisionMask(bool separate, int32_t mode, const float rect[4], int32_t shape, uint32_t tolerance);
    // The frame's mask, or null when the sprite has none (the whole box is then solid).
    const uint8_t* GetMask(int32_t frame) const;
    // True for a null mask; false outside the box; else the pixel's bit.
    bool MaskPoint(int32_t x, int32_t y, const uint8_t* mask) const;
    void FreeMasks();
    // The box placed at the origin with the scales (left, top, right, bottom), before rotation and translation.
    void GetInstanceBBox(float out[4], float xscale, float yscale) const;
    // The bytes of one mask for the current box: rows of (width + 7) / 8 bytes.
    size_t MaskRowBytes() const;
    size_t MaskBytes() const;

    // ---- drawing (angles in degrees, colours 24-bit, alpha 0 to 1) ----
    void DrawExt(float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
    void DrawInstance(CInstance* instance);
    void DrawPos(float imageIndex, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 float alpha);
    void Draw(float imageIndex, float x, float y);
    void DrawInstanceSimple(CInstance* instance);
    void DrawStretched(float imageIndex, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(float imageIndex, float left, float top, float w, float h, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(float imageIndex, float left, float top, float w, float h, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawTiled(float imageIndex, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                   float left, float top, float right, float bottom, uint32_t colour, float alpha);

    // ---- precise collision tests (box: the instance's world box left, top, right, bottom) ----
    bool PreciseCollisionPoint(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale, float yscale,
                               float angle, float px, float py) const;
    bool PreciseCollisionRect(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                              float angle, const float rect[4]) const;
    bool PreciseCollisionRectRounded(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale,
                                     float yscale, float angle, const float rect[4]) const;
    bool PreciseCollisionEllipse(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale, float yscale,
                                 float angle, const float ellipse[4]) const;
    bool PreciseCollisionLine(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2) const;
    bool PreciseCollisionLineRounded(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale,
                                     float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The instance's sprite against a tile: the tile's corners (top-left, top-right, bottom-right, bottom-left),
    // the matching points of the tile set's mask space, the tile set's mask (null: solid) and its sprite.
    bool PreciseCollisionSprite(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                                float angle, const float tileCorners[8], const float tileMaskPoints[8],
                                const uint8_t* tileMask, const CSprite* tileSprite) const;
    // Tile tests (this is the tile set's sprite).
    bool PreciseCollisionTileRect(const uint8_t* tileMask, const float tileCorners[8], const float tileMaskPoints[8],
                                  const float rect[4]) const;
    bool PreciseCollisionTileEllipse(const uint8_t* tileMask, const float tileCorners[8], const float tileMaskPoints[8],
                                     const float ellipse[4]) const;
    bool PreciseCollisionTileLine(const uint8_t* tileMask, const float tileCorners[8], const float tileMaskPoints[8],
                                  float x1, float y1, float x2, float y2) const;
    static bool PreciseCollisionLineRect(const float rect[4], float x1, float y1, float x2, float y2);

  private:
    void BuildMask(int32_t shape, const CSpriteBitmap* frame, uint32_t tolerance, const std::vector<uint8_t>* orWith,
                   std::vector<uint8_t>* out) const;
    // The frame an image index picks (floor, or truncation), or -1 when nothing is drawn.
    int32_t FrameOf(float imageIndex, bool truncate) const;
    bool Culled(float x, float y, float radius) const;
    // The instance routines for every case but the common one, with the profiler's marker.
    void DrawInstanceGeneral(CInstance* instance);
    void DrawInstanceSimpleGeneral(CInstance* instance);
    // A frame's page entry drawn, its failure reported with the number.
    void DrawEntry(TPE* tpe, float x, float y, int32_t failure) const;
    void DrawEntryExt(TPE* tpe, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha, int32_t failure) const;
    void ReportNotLoaded() const;
    void ReportFailure(int32_t number) const;
    void RefuseNineSlice() const;
};

// Whether the source is a "data:" URI, and its bytes: the Base64 text after its first comma, decoded into a block of
// the memory manager that the caller frees (null without a comma).
bool Sprite_IsDataUri(const char* source);
uint8_t* Sprite_DecodeDataUri(const char* uri, uint32_t* size);

// GenerateBitmapDataForFrame: a new frame image with one frame's pixels read back from its page, or null.
CSpriteBitmap* GenerateBitmapDataForFrame(const CSprite* sprite, int32_t frame);

// An instance's default drawing of its sprite (no Draw event): nothing when its sprite index names no sprite; the
// simple draw for instances of scale 1, angle 0, white and opaque, else the full one.
void Sprite_DrawInstanceDefault(CInstance* instance);

// Whether a sphere lies inside the six planes of the view frustum (its centre taken through the world matrix when
// asked); a null centre is the origin.
bool GR_SphereInFrustum(const float* centre, float radius, bool useWorldMatrix);

// The sprite table: pointers by sprite id (an empty slot is null), the parallel names (owned copies, null for an
// empty slot) and the map from name to id (its keys are the names of the array). Operations: SpriteTable.h.
struct SpriteTable {
    std::vector<CSprite*> items;
    std::vector<char*> names;
};
extern SpriteTable g_SpriteTable;

// The sprite of an index, or null (negative, past the table, or an empty slot).
CSprite* Sprite_Data(int32_t index);

// What the sprites ask of the sequence code, which builds on them (filled at start-up): reading the sequence record
// of an entry's sequence block at a file offset into a new collector-rooted sequence with its origin (null when it
// cannot be read; the reader reports why), giving a sprite's sequence up, its playback speed and speed type, and the
// sprite_get_info members that list its messages and frames. With a null entry no sequence is read.
class ScriptObject;
struct SpriteSequenceHooks {
    Sequence* (*load)(uint64_t recordOffset, float* xorigin, float* yorigin);
    void (*release)(Sequence* sequence);
    void (*playback)(const Sequence* sequence, float* speed, int32_t* speedType);
    void (*addInfo)(const Sequence* sequence, ScriptObject* info);
};
extern SpriteSequenceHooks g_SpriteSequenceHooks;
