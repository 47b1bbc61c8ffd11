#pragma once
// What scripts learn about a sprite: sprite_get_info's struct and the convex hull of a frame.
#include <cstdint>
#include <vector>

class CSprite;
class ScriptArray;
class ScriptObject;
struct RValue;

// result becomes a new struct describing the sprite ("width", "height", ..., "frames", "nineslice", ...).
void Sprite_GetInfo(const CSprite* sprite, RValue* result);

struct HullPoint {
    float x, y; // frame pixels, y down
    float key;
};
// The convex hull of the frame's opaque pixels inside the box, in scan order (the bottom row's rightmost pixel
// first, then by decreasing angle), reduced to maxPoints corners when that is at least 1; empty when there is
// no sprite, frame image or opaque pixel.
std::vector<HullPoint> Sprite_ConvexHull(int32_t id, int32_t maxPoints, int32_t frame);

// Members of an info struct that the sprite, skeleton and sprite-sequence code fill: an array (the struct takes its
// own reference) and an undefined member.
void SpriteInfo_SetArray(ScriptObject* s, const char* name, ScriptArray* a);
void SpriteInfo_SetUndefined(ScriptObject* s, const char* name);

// Registers sprite_get_info and sprite_get_convex_hull.
void InitSpriteInfoFunctions();
