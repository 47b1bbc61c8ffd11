#pragma once
// The sprite table read through its queries: existence, frame count and playback speed of a sprite.
#include <cstdint>

// True when the index names a sprite (in range and the slot in use).
bool Sprite_Exists(int32_t index);
// A non-skeleton sprite's frame count; for a skeleton sprite, *isSkeleton is set and the count is 0.
int32_t Sprite_GetFrames(int32_t index, bool* isSkeleton);
// The sprite's playback speed and speed type (0 frames per second, 1 frames per game frame); false when the
// index names no sprite.
bool Sprite_GetPlayback(int32_t index, float* speed, int32_t* speedType);
