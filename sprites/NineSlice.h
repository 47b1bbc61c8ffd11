#pragma once
// A sprite's nine-slice settings: a script-visible object of class "NineSlice" (object kind 20) with the four
// borders in frame pixels, whether they are used, and the tile mode of each of the five stretchable pieces (left,
// top, right and bottom edges, centre). Sprites of the game data get one from their entry's nine-slice block;
// scripts read and write the six properties ("left", "top", "right", "bottom", "enabled", "tilemode"). Drawing a
// sprite whose settings are enabled goes through NineSlice_Draw, which keeps the built geometry in the object.
//
//   NineSlice* n = NineSlice_Create();              // borders 0, disabled, every piece stretched
//   Sprite_SetNineSliceStruct(sprite, n);            // the sprite keeps it alive (SpriteStructHolder.h)
//   NineSlice_Draw(n, x, y, 100, 50, 0, 0xFFFFFF, 1, 0, sprite, false);
#include <cstdint>
#include <vector>

#include "script/ScriptObject.h"

class CSprite;

constexpr uint32_t kObjectKind_NineSlice = 20;

// NineSliceTileMode.
enum : int32_t {
    kNineSlice_Stretch = 0,
    kNineSlice_Repeat = 1,
    kNineSlice_Mirror = 2,
    kNineSlice_Single = 3,
    kNineSlice_Hide = 4,
};
constexpr int32_t kNineSliceModeCount = 5;

struct NineSlice : public ScriptObject {
    NineSlice();
    ~NineSlice() override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[kNineSliceModeCount] = {0, 0, 0, 0, 0};
    uint8_t geometryDirty = 1;
    // What the cached geometry was built for, and the geometry: the scaled origin and (x, y, u, v) per vertex,
    // three vertices per triangle.
    float cacheWidth = 0, cacheHeight = 0;
    int32_t cacheRevision = 0, cacheFrame = 0;
    float cacheOriginX = 0, cacheOriginY = 0;
    std::vector<float> vertices;
    int32_t builds = 0;        // how often the geometry was built (tests)
    uint8_t ownedBySprite = 0; // made for a sprite (not by a script)
};

// A new registered object with the initial values and the class's six properties.
NineSlice* NineSlice_Create();
// The settings (not the cache) of another object.
void NineSlice_CopySettings(NineSlice* to, const NineSlice* from);

// Draws a frame of a bitmap sprite as nine slices filling width x height (negative: mirrored) at (x, y) about the
// scaled origin (or with (x, y) as the top-left corner when atTopLeft), turned by angle (degrees), with the colour
// (24-bit) and alpha.
void NineSlice_Draw(NineSlice* slice, float x, float y, float width, float height, float angle, uint32_t colour,
                    float alpha, int32_t frame, CSprite* sprite, bool atTopLeft);
// Builds the geometry for that size and frame into the object's cache.
void NineSlice_BuildGeometry(NineSlice* slice, float width, float height, int32_t frame, CSprite* sprite);
// The four column (or row) boundaries in the drawn size's units and in sprite pixels for a target size (its
// magnitude), the near and far slices and the sprite's side.
void NineSlice_Boundaries(float size, int32_t nearSlice, int32_t farSlice, int32_t spriteSide, float target[4],
                          float source[4]);
