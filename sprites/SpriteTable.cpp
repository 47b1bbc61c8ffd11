#include "sprites/SpriteTable.h"

#include "sprites/CSprite.h"

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

int32_t Sprite_GetFrames(int32_t index, bool* isSkeleton) {
    const CSprite* s = Sprite_Data(index);
    bool skeleton = s && s->kind == kSpriteKind_Skeleton;
    if (isSkeleton) *isSkeleton = skeleton;
    return s && !skeleton ? s->frameCount : 0;
}

bool Sprite_GetPlayback(int32_t index, float* speed, int32_t* speedType) {
    const CSprite* s = Sprite_Data(index);
    if (!s) return false;
    if (speed) *speed = s->speed;
    if (speedType) *speedType = s->speedType;
    return true;
}
