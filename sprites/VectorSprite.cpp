#include "sprites/VectorSprite.h"

#include "sprites/CSprite.h"

// The shapes, fills and timeline of vector data are not read yet: the data are kept as they are, the bounds stay
// empty, and vector sprites draw nothing.
bool VectorSprite_Load(CSprite* sprite, const uint8_t* data, size_t size, int32_t version, int32_t, int32_t) {
    if (!sprite->vector)
        sprite->vector = new VectorSpriteData;
    sprite->vector->version = version;
    sprite->vector->data = data;
    sprite->vector->size = size;
    return true;
}

void VectorSprite_Draw(CSprite*, int32_t, float, float, float, float, float, float, float, uint32_t, float) {}

void VectorSprite_DrawTiled(CSprite*, int32_t, float, float, float, float, bool, bool, float, float, float, float,
                            uint32_t, float) {}
