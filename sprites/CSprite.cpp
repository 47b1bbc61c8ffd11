#include "sprites/CSprite.h"

#include <cmath>

SpriteTable g_SpriteTable;

CSprite* Sprite_Data(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_SpriteTable.items.size()) return nullptr;
    return g_SpriteTable.items[static_cast<size_t>(index)];
}

// Without nine-slice layout rules the sprite's whole image rectangle is scaled about its origin.
void CSprite::GetInstanceBBox(float* left, float* top, float* right, float* bottom, float xscale,
                              float yscale) const {
    float l = static_cast<float>(-originX) * xscale, r = static_cast<float>(width - originX) * xscale;
    float t = static_cast<float>(-originY) * yscale, b = static_cast<float>(height - originY) * yscale;
    *left = std::fmin(l, r);
    *right = std::fmax(l, r);
    *top = std::fmin(t, b);
    *bottom = std::fmax(t, b);
}

const uint8_t* CSprite::GetMask(int32_t frame) const {
    if (masks.empty()) return nullptr;
    const std::vector<uint8_t>& m = masks.size() == 1 ? masks[0]
                                    : (frame >= 0 && static_cast<size_t>(frame) < masks.size())
                                        ? masks[static_cast<size_t>(frame)]
                                        : masks[0];
    return m.empty() ? nullptr : m.data();
}

bool CSprite::MaskPoint(int32_t x, int32_t y, const uint8_t* mask) const {
    const int32_t l = static_cast<int32_t>(bboxLeft), t = static_cast<int32_t>(bboxTop);
    const int32_t r = static_cast<int32_t>(bboxRight), b = static_cast<int32_t>(bboxBottom);
    if (x < l || x > r || y < t || y > b) return false;
    if (mask == nullptr) return true;
    const int32_t rowBytes = (r - l + 1 + 7) / 8;
    const int32_t px = x - l, py = y - t;
    const size_t byte = static_cast<size_t>(py) * static_cast<size_t>(rowBytes) + static_cast<size_t>(px / 8);
    const int32_t frameBytes = rowBytes * (b - t + 1);
    if (static_cast<int64_t>(byte) >= frameBytes) return false;
    return (mask[byte] >> (7 - (px & 7))) & 1;
}
