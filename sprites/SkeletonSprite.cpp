#include "sprites/SkeletonSprite.h"

void Skeleton_Unscramble(uint8_t* text, size_t length, uint8_t seed) {
    uint8_t key = seed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] - key);
        key = uint8_t(key * (key + 1));
    }
}

void Skeleton_Scramble(uint8_t* text, size_t length, uint8_t seed) {
    uint8_t key = seed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] + key);
        key = uint8_t(key * (key + 1));
    }
}

// The skeletal-animation kit is not part of the player: no skeleton data is ever built, so skeleton sprites keep
// their texts and pages and are neither posed nor drawn.
const char* Skeleton_LastError() {
    return "the skeleton runtime is not available";
}

bool SkeletonSprite_Build(SkeletonSpriteData*, CSprite*) {
    return false;
}

void SkeletonSprite_Draw(SkeletonSpriteData*, float, float, float, float, float, float, uint32_t, float, CSprite*) {}

bool SkeletonSprite_Bounds(SkeletonSpriteData*, float*, float*, float*, float*) {
    return false;
}

void SkeletonSprite_Free(SkeletonSpriteData* data) {
    delete data;
}

void SkeletonSprite_FreeKit(void*) {}
