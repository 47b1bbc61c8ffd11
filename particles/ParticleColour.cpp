/*
 * Converts hue, saturation and value, each on a scale of 0 to 255, to a packed colour with red in
 * the lowest byte and the top byte zero.
 */
#include "particles/ParticleColour.h"

#include <cmath>

uint32_t Colour_FromHSV(float hue, float saturation, float value) {
    const float h = hue / 255.0f * 360.0f, s = saturation / 255.0f, v = value / 255.0f;
    const float c = v * s;
    // The wrap brings hue 255, a full 360 degrees, back to 0, which is red.
    const float hp = std::fmod(h / 60.0f, 6.0f);
    const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const float m = v - c;
    auto byte = [m](float f) { return uint32_t(std::lround((f + m) * 255.0f)) & 0xFF; };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}
