/*
 * Frees skeleton records, recognises their file names, and scrambles or unscrambles their texts
 * with keys that depend only on the seed.
 */
#include "sprites/SkeletonSprite.h"

#include <cctype>
#include <cstring>

SkeletonSpriteHooks g_SkeletonSpriteHooks;

void SkeletonSprite_Release(SkeletonSpriteData* data) {
    // Deleting the record does not free what its raw runtime pointers refer to, so the hook runs
    // first.
    if (data && g_SkeletonSpriteHooks.clear)
        g_SkeletonSpriteHooks.clear(data);
    delete data;
}

bool SkeletonSprite_IsJsonName(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    if (n < 5)
        return false;
    static const char kExt[] = ".json";
    // The cast keeps negative chars out of tolower, where they are undefined.
    for (size_t i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - 5 + i])) != kExt[i])
            return false;
    return true;
}

void Skeleton_Unscramble(uint8_t* text, size_t length, uint8_t seed) {
    uint8_t key = seed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] - key);
        // From seed 0x5B the keys run 0x5B, 0xB4, 0x44.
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

