#pragma once
// Test tooling: a sprite of one w x h frame whose mask, over the whole box, is set where solid says.
//
//   CSprite s;
//   MaskSprite_Fill(&s, 4, 4, [](int32_t x, int32_t) { return x < 2; });   // the left half solid
#include <cstdint>
#include <functional>
#include <vector>

#include "sprites/CSprite.h"

inline void MaskSprite_Fill(CSprite* s, int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& solid,
                            int32_t ox = 0, int32_t oy = 0) {
    s->width = w;
    s->height = h;
    s->bboxRight = float(w - 1);
    s->bboxBottom = float(h - 1);
    s->originX = ox;
    s->originY = oy;
    s->frameCount = 1;
    std::vector<uint8_t> m(s->MaskBytes(), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (solid(x, y)) m[size_t(y) * s->MaskRowBytes() + size_t(x / 8)] |= uint8_t(0x80 >> (x & 7));
    s->masks = {m};
}
