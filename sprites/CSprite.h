#pragma once
// Sprite assets as the instance geometry reads them: frame count, box, origin, size, mask kind, playback and
// the per-frame collision masks; and the sprite table by sprite index.
//
//   CSprite* s = Sprite_Data(inst->sprite_index);   // null outside the table or for an empty slot
//   if (s && s->maskKind == kSpriteMask_Precise) ...
#include <cstdint>
#include <vector>

// Mask kinds.
enum : int32_t {
    kSpriteMask_Precise = 1,       // per-pixel mask
    kSpriteMask_RotatedRect = 2,   // rotated rectangle
    kSpriteMask_Skeleton = 3,      // skeleton bounding polygons
};
constexpr int32_t kSpriteType_Skeleton = 2;

class CSprite {
  public:
    int32_t frameCount = 0;
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;  // inclusive pixel edges
    int32_t type = 0;
    int32_t maskKind = 0;
    float speed = 1.0f;
    int32_t speedType = 0;  // 1 frames per game frame, else frames per second
    bool nineSliceEnabled = false;
    // Collision masks covering the box, one bit per pixel, rows of (box width + 7) / 8 bytes, most significant
    // bit first; one entry per frame, or a single entry shared by all frames. An empty entry has no mask.
    std::vector<std::vector<uint8_t>> masks;

    // The box of the sprite placed at the origin with the scales (nine-slice sprites).
    void GetInstanceBBox(float* left, float* top, float* right, float* bottom, float xscale, float yscale) const;
    // The frame's mask, or null when it has none (or one too short for the box).
    const uint8_t* GetMask(int32_t frame) const;
    // True when (x, y) lies inside the box and its bit is set in the mask; a null mask counts as set.
    bool MaskPoint(int32_t x, int32_t y, const uint8_t* mask) const;
};

// The sprite table: sprite pointers by index, a slot may be empty. Filled by the sprite chunk reader.
struct SpriteTable {
    std::vector<CSprite*> items;
};
extern SpriteTable g_SpriteTable;

// The sprite of an index, or null (negative, past the table, or an empty slot).
CSprite* Sprite_Data(int32_t index);
