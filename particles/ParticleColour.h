#pragma once
// The colour arithmetic particles use: the channel-by-channel blend of two colours and colours from hue,
// saturation and value (each 0-255). Colours have red in the low byte.
#include <cstdint>

#include "graphics/GR_Draw.h"

inline uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
    return GR_MixColour(colour1, colour2, amount);
}

uint32_t Colour_FromHSV(float hue, float saturation, float value);
