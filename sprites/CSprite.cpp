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
    if (m.empty()) return nullptr;
    // A mask too short for the box is not used (it would be read past its end).
    const double w = std::floor(double(bboxRight)) - std::floor(double(bboxLeft)) + 1;
    const double h = std::floor(double(bboxBottom)) - std::floor(double(bboxTop)) + 1;
    if (!(w > 0 && h > 0) || std::ceil(w / 8) * h > double(m.size())) return nullptr;
    return m.data();
}

bool CSprite::MaskPoint(int32_t x, int32_t y, const uint8_t* mask) const {
    // The box edges as whole pixels; a box that is not finite covers nothing.
    if (!(std::isfinite(bboxLeft) && std::isfinite(bboxTop) && std::isfinite(bboxRight) && std::isfinite(bboxBottom)))
        return false;
    const int64_t l = static_cast<int64_t>(std::fmax(bboxLeft, -1e9f)), t = static_cast<int64_t>(std::fmax(bboxTop, -1e9f));
    const int64_t r = static_cast<int64_t>(std::fmin(bboxRight, 1e9f)), b = static_cast<int64_t>(std::fmin(bboxBottom, 1e9f));
    if (x < l || x > r || y < t || y > b) return false;
    if (mask == nullptr) return true;
    const int64_t rowBytes = (r - l + 1 + 7) / 8;
    const int64_t px = x - l, py = y - t;
    return (mask[py * rowBytes + px / 8] >> (7 - (px & 7))) & 1;
}
