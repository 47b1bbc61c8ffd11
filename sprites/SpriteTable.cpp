#include "sprites/SpriteTable.h"

// The SPRT chunk is not read yet: the table is empty.
bool Sprite_Exists(int32_t) { return false; }
int32_t Sprite_GetFrames(int32_t, bool* isSkeleton) {
    if (isSkeleton) *isSkeleton = false;
    return 0;
}
bool Sprite_GetPlayback(int32_t, float*, int32_t*) { return false; }
