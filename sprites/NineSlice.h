#pragma once
// A sprite's nine-slice settings: the four borders in frame pixels, whether they are used, and the tile mode of each
// of the five stretched pieces (left, top, right, bottom, centre). Sprites of the game data get one from their
// entry's nine-slice block; drawing a sprite whose settings are enabled goes through NineSlice_Draw.
#include <cstdint>

class CSprite;

struct NineSlice {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {0, 0, 0, 0, 0};
    uint8_t ownedBySprite = 0; // made for a sprite (not by a script)
};

// A new record with every field cleared.
NineSlice* NineSlice_Create();
void NineSlice_Free(NineSlice* slice);

// Draws a frame of the sprite as nine slices filling width x height at (x, y), turned by angle (degrees), with the
// colour (24-bit) and alpha; stretched is set when the target size was given by the caller.
void NineSlice_Draw(NineSlice* slice, float x, float y, float width, float height, float angle, uint32_t colour,
                    float alpha, int32_t frame, CSprite* sprite, bool stretched);
