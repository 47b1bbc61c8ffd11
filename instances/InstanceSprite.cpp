#include "instances/CInstance.h"

// Sprites and their frame counts are not part of the player yet: the sprite change stores the index and marks
// the bounding box out of date.
void Instance_SetSpriteIndex(CInstance* instance, int32_t spriteIndex) {
    instance->sprite_index = spriteIndex;
    instance->instanceFlags |= kInstanceFlag_BBoxDirty;
}
