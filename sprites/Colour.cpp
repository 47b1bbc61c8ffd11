/*
 * Converts packed colours to hue, saturation and value and back, and blends two colours. Both
 * conversions work on channels scaled to 0 to 1; the way back splits the hue circle into six
 * sectors of 60 degrees. Nothing is stored between calls, and blending is left to the drawing
 * layer.
 */
#include "sprites/Colour.h"

#include <algorithm>
#include <cmath>

#include "graphics/GR_Draw.h"
#include "script/TextParse.h"

HSV Colour_ToHSV(uint32_t colour) {
    const float r = float(colour & 255) / 255.0f, g = float((colour >> 8) & 255) / 255.0f,
                b = float((colour >> 16) & 255) / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0, saturation = 0;
    if (max != 0) {
        saturation = delta / max;
        // Greys have a delta of 0: skipping them avoids a division by zero and leaves their hue at
        // 0.
        if (saturation != 0) {
            // Red is tested first, so a tie between red and another channel takes red's formula.
            if (r == max)
                hue = (g - b) * 60.0f / delta;
            else if (g == max)
                hue = (b - r) * 60.0f / delta + 120.0f;
            else
                hue = (r - g) * 60.0f / delta + 240.0f;
            // Red's formula alone can go negative: 0xFF00FF gives -60, which becomes 300 degrees
            // and is returned as 212.5.
            if (hue < 0)
                hue += 360.0f;
        }
    }
    HSV out;
    out.value = std::clamp(max * 255.0f, 0.0f, 255.0f);
    out.saturation = std::clamp(saturation * 255.0f, 0.0f, 255.0f);
    out.hue = std::clamp(hue * 255.0f / 360.0f, 0.0f, 255.0f);
    return out;
}

// A NaN channel (clamping keeps NaN) truncates to the most negative integer: the sixth sector, and channels of 0.
uint32_t Colour_FromHSV(float hue, float saturation, float value) {
    float h = hue * 360.0f / 255.0f;
    // Hue 255 is red again. Left at 360 it would reach the default sector with f at 0 and come out
    // magenta.
    if (h == 360.0f)
        h = 0;
    const float s = saturation / 255.0f, v = value / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0) {
        h /= 60.0f;
        const int32_t i = Double_Trunc32(h);
        const float f = h - float(i);
        // p is the lowest channel, q falls and t rises across a sector.
        const float p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    auto byte = [](float c) {
        const int32_t n = Double_Trunc32(c * 255.0f + 0.5f);
        return uint32_t(std::clamp(n, 0, 255));
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
    return GR_MixColour(colour1, colour2, amount);
}
