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

