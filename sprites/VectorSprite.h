#pragma once
// Vector sprites (kinds 1 and 3): the entry's vector data kept for the vector loader, and the draws the sprite
// routines hand such sprites to.
#include <cstddef>
#include <cstdint>

class CSprite;

struct VectorSpriteData {
    int32_t version = 0;
    const uint8_t* data = nullptr; // in the game data, up to the end of its chunk
    size_t size = 0;
    float left = 0, right = 0, top = 0, bottom = 0; // the bounds of every frame
};

// Takes the vector data of an entry (kind 1 or 3) with the sprite's origin; false when it cannot be read.
bool VectorSprite_Load(CSprite* sprite, const uint8_t* data, size_t size, int32_t version, int32_t originX,
                       int32_t originY);
void VectorSprite_Draw(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha);
void VectorSprite_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool tileAcross, bool tileDown, float left, float top, float right, float bottom,
                            uint32_t colour, float alpha);
