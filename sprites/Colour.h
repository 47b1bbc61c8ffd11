#pragma once
// The colour arithmetic shared by the colour built-ins, the health bar, text and particles: colours are integers
// with red in the low byte (0xBBGGRR); hue, saturation and value are each 0 to 255 (a full turn of hue is 255).
#include <cstdint>

struct HSV {
    float hue, saturation, value;
};

// The hue, saturation and value of a colour's low 24 bits, fractional, each within 0 to 255.
HSV Colour_ToHSV(uint32_t colour);
// The colour of a hue, saturation and value (each 0 to 255); channels rounded half up.
uint32_t Colour_FromHSV(float hue, float saturation, float value);
// Channel-by-channel blend from colour1 (amount 0) to colour2 (amount 1), rounded to nearest, ties to even; the
// amount is not clamped, so values outside 0 to 1 wrap within each channel's 8 bits. The top byte is 0.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);
