#pragma once
// The skeleton runtime's side of skeleton sprites: building and loading their skeleton data, drawing and measuring
// them posed, their collision shapes, and what the sprite built-ins show of them. The record they work on is the
// sprites' (sprites/SkeletonSprite.h), which reach these through their hooks.
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/SkeletonSprite.h"

class CInstance;
class CSkeletonInstance;
struct TPE;

// The renderer's record of an atlas page: the texture page entry holding the page image, else a texture id.
struct AtlasPageTexture {
    TPE* entry = nullptr;
    int32_t texture = -1;
    uint8_t borrowed = 0; // the texture belongs to someone else and is never freed with the page
};

// The runtime's last error text.
const char* Skeleton_LastError();
// Builds the atlas and the skeleton data from the record's texts and pages (the sprite's texture page entries
// give the pages, in page order; extra pages reuse the last); false when either cannot be read.
bool SkeletonSprite_Build(SkeletonSpriteData* data, CSprite* sprite);
// Loads a skeleton sprite added at run time: the ".atlas" and ".json" files named after the path's base name in
// its directory (the path as found, else the save area, then the bundle); the atlas's page images beside them
// become textures of their own. False (the reader's error on the debug console) when either cannot be read; a
// path without a directory finds no files.
bool SkeletonSprite_Load(SkeletonSpriteData* data, const char* path);
bool SkeletonSprite_LoadFromFiles(SkeletonSpriteData* data, const std::string& base, const std::string& dir);
// The asynchronous form for an image request (sprite_add_ext): the ".atlas" and ".json" files beside the name are
// read (from the save area at once, else from the bundle in the background), then a job builds the skeleton data
// with the request as the atlas's owner, which records the page image paths for the request to read and decode;
// the request then loads its pages, or fails with status -4 (a missing text, or the reader's error on the debug
// console).
bool SkeletonSprite_LoadAsync(ImageLoadRequest* request, const char* name);
// The last step of an asynchronous load (main thread): a texture for every decoded page image; false unless the
// request carries skeleton data whose atlas it owns.
bool SkeletonSprite_CreateTextures(ImageLoadRequest* request);
// Releases the runtime's objects of the record (page textures with them) and clears their fields.
void SkeletonSprite_Clear(SkeletonSpriteData* data);
// The engine's drawing of a skeleton sprite frame (the instance being drawn poses it when it has a skeleton).
void SkeletonSprite_Draw(SkeletonSpriteData* data, float imageIndex, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha, CSprite* sprite);
void SkeletonSprite_DrawFrame(SkeletonSpriteData* data, const char* animation, const char* skin, float frame,
                              float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                              float alpha, CInstance* instance, CSprite* sprite);
void SkeletonSprite_DrawTime(SkeletonSpriteData* data, const char* animation, const char* skin, float time, float x,
                             float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void SkeletonSprite_DrawInstance(SkeletonSpriteData* data, const CSkeletonInstance* source, const char* animation,
                                 const char* skin, float frame, float x, float y, float xscale, float yscale,
                                 float angle, uint32_t colour, float alpha);
void SkeletonSprite_DrawCollision(SkeletonSpriteData* data, const char* animation, float frame, float x, float y,
                                  float xscale, float yscale, float angle, CSprite* sprite);
// The slot names whose attachments cover the point, topmost first, into the ds_list.
void SkeletonSprite_FindSlotsAtPoint(SkeletonSpriteData* data, CInstance* instance, float frame, float x, float y,
                                     float xscale, float yscale, float angle, float px, float py, int32_t list);
// The names of every attachment any skin holds for the slot, sorted, without duplicates.
std::vector<std::string> SkeletonSprite_GetInfo(const SkeletonSpriteData* data, const char* slot);
// The bounds of the skeleton posed with its skins in turn; false when no skin gives bounds.
bool SkeletonSprite_Bounds(SkeletonSpriteData* data, float* minX, float* minY, float* maxX, float* maxY);
// The duration in seconds of the data's first animation (0 without one).
float SkeletonSprite_FirstAnimationDuration(const SkeletonSpriteData* data);
// The seconds one frame of a skeleton sprite lasts: 1 / its speed when it counts frames per second, else 1 / the
// game speed (a null sprite counts in game frames); 0 at a game speed of 0.
double SkeletonSprite_FrameSeconds(const CSprite* sprite);
// Releases the runtime's objects and the record.
void SkeletonSprite_Free(SkeletonSpriteData* data);
// Releases a runtime object an image request built.
void SkeletonSprite_FreeKit(void* kit);

// The texture-table id of each atlas page's texture (its page entry's texture page, else its own texture), in page
// order; -1 for a page without texture. Prefetching and flushing a skeleton sprite go through these.
std::vector<int32_t> SkeletonSprite_AtlasTextures(const SkeletonSpriteData* data);
// Fills the skeleton members of a sprite_get_info struct.
void SkeletonSprite_AddInfo(const SkeletonSpriteData* data, ScriptObject* info);

// What the collision code asks of a skeleton (the skeleton runtime answers):
// the animation length in frames of track 0 (0 without one);
float SkeletonInstance_AnimationFrames(CSkeletonInstance* skeleton, CSprite* sprite);
// the posed skeleton's box of its bounding boxes, false when it has none;
bool SkeletonInstance_GetBoundingBox(CSkeletonInstance* skeleton, float* box, float frame, float x, float y,
                                     float xscale, float yscale, float angle);
// the instance's collision skeleton brought to its frame and transform, true when its pose changed;
bool SkeletonCollision_Pose(CInstance* instance);
// whether the point lies in one of the instance's collision skeleton polygons, posed at its frame;
bool SkeletonCollision_Point(CInstance* instance, float x, float y);
// whether a rectangle (its diagonal and edges cross a polygon, or one holds the other), an ellipse in a box
// (left, top, right, bottom) or a line segment meets the instance's collision skeleton polygons;
bool SkeletonCollision_Rectangle(CInstance* instance, float x1, float y1, float x2, float y2);
bool SkeletonCollision_Ellipse(CInstance* instance, const float box[4]);
bool SkeletonCollision_Line(CInstance* instance, float x1, float y1, float x2, float y2);
// instance s (its mask a skeleton) against instance o whose boxes already meet: o's mask sprite given.
bool SkeletonCollision_Instance(CInstance* s, CInstance* o, CSprite* oMask, const float oBox[4]);

// The process-wide switch of per-slot blend modes (draw_enable_skeleton_blendmodes).
extern bool g_SkeletonBlendModes;
