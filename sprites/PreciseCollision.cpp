// Precise collision tests of a placed sprite frame (position, scales, angle) against a point, a rectangle, an
// ellipse, a line or a tile, once the caller's box test has passed. Float-mode tests sample pixel centres at float
// positions; rounded-mode tests sample whole pixels with the position rounded and shifted by half a pixel. A world
// point goes into sprite space by subtracting the position, turning back by the angle, dividing by the scales and
// adding the origin; it hits when its pixel lies in the box and is set in the frame's mask.
#include <algorithm>
#include <cmath>

#include "script/ProfileHooks.h"
#include "sprites/CSprite.h"

namespace {

// Decides whether a placed frame or a tile touches a shape by trying sample points in turn and
// stopping at the first that hits. Sprite tests map their samples through one Placement, tile
// tests through a TileMap, and the sprite-against-tile test needs both to agree. Centres walks
// areas by pixel centre, the rounded area tests walk whole pixels, and sloping lines step along
// their longer axis. In the frame tests against a point, rectangle, ellipse or line, a sprite
// without frames gives no hit, while a missing mask lets the caller's box test stand as the
// answer.
constexpr double kPi = 3.1415927;
constexpr double kUnrotatedArea = 0.00001; // float-mode area tests: |angle| at most this is unrotated
constexpr double kUnrotatedPoint = 0.0001; // point, rounded rectangle and ellipse tests: below this

// floor and ceil through an offset, exact between -32768 and 32768.
inline double Floor(double a) {
    // The offset makes the sum positive, so truncation towards zero rounds down: -0.5 becomes
    // 32767.5, then 32767, then -1, where plain truncation would give 0.
    return std::trunc(a + 32768.0) - 32768.0;
}
inline double Ceil(double b) {
    return 32768.0 - std::trunc(32768.0 - b);
}

// Truncation into the range of a pixel coordinate (NaN gives a value outside every box).
inline int32_t Pixel(double v) {
    // NaN is caught first because clamp would pass it on, and converting NaN or an out-of-range
    // double to int32_t is undefined behaviour.
    if (!(v == v))
        return INT32_MIN;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// World to sprite space for one placement.
struct Placement {
    double px, py, sx, sy, ox, oy, s, c;
    bool rotated;
    Placement(const CSprite* sprite, double x, double y, float xscale, float yscale, float angle, bool rotated_)
        : px(x), py(y), sx(xscale), sy(yscale), ox(sprite->originX), oy(sprite->originY), rotated(rotated_) {
        // The angle is negated because Map undoes the turn. At angle 90, s is -1 and c about 0, so
        // with scales of 1 an offset of dx 0, dy -10 lands at (originX + 10, originY).
        const double r = -double(angle) * kPi / 180.0;
        s = std::sin(r);
        c = std::cos(r);
    }
    void Map(double x, double y, double* lx, double* ly) const {
        // The offset is turned back before it is divided, since the scales apply along the
        // sprite's own axes. A zero scale gives infinity or NaN here, which the box comparisons of
        // the hit tests then reject.
        const double dx = x - px, dy = y - py;
        if (rotated) {
            *lx = (dx * c + dy * s) / sx + ox;
            *ly = (dy * c - dx * s) / sy + oy;
        } else {
            *lx = dx / sx + ox;
            *ly = dy / sy + oy;
        }
    }
};

// The float-mode rule: the local point within [left, right + 1) x [top, bottom + 1), its truncation set.
bool HitTruncated(const CSprite* s, const uint8_t* mask, double lx, double ly) {
    // The box's right and bottom name the last pixels inside it, hence the + 1: with bboxRight 15,
    // a local x of 15.9 hits column 15 and 16.0 is outside. Negating the whole condition also
    // turns NaN away.
    if (!(lx >= s->bboxLeft && lx < double(s->bboxRight) + 1 && ly >= s->bboxTop && ly < double(s->bboxBottom) + 1))
        return false;
    return s->MaskPoint(Pixel(lx), Pixel(ly), mask);
}

// The rounded-mode and line rule: floor of the local point within [left, right] x [top, bottom], and set.
bool HitFloored(const CSprite* s, const uint8_t* mask, double lx, double ly) {
    // Flooring comes before the box test, so -0.3 counts as column -1 and is outside a box that
    // starts at 0.
    const double fx = std::floor(lx), fy = std::floor(ly);
    if (!(fx >= s->bboxLeft && fx <= s->bboxRight && fy >= s->bboxTop && fy <= s->bboxBottom))
        return false;
    return s->MaskPoint(Pixel(fx), Pixel(fy), mask);
}

// The tile's affine map from world to tile-set mask space, and the mask range of its corners.
struct TileMap {
    double left, top, right, bottom;
    double m0x, m0y, ux, uy, vx, vy; // mask = m0 + (x - left) * u + (y - top) * v
    double minX, minY, maxX, maxY;
    TileMap(const float c[8], const float m[8]) {
        left = c[0];
        top = c[1];
        right = c[4];
        bottom = c[5];
        // Both arrays hold x, y pairs in the same corner order: left top, right top, right bottom,
        // left bottom.
        const double wx = double(c[2]) - c[0], hy = double(c[7]) - c[1];
        m0x = m[0];
        m0y = m[1];
        // Mask units per world pixel along the top edge. For a tile from x 32 to 64 whose mask x
        // runs from 16 back to 0, ux is -0.5, so x 40.5 maps to 16 + 8.5 * -0.5 = 11.75. A tile of
        // no width gets 0 instead of a division by zero.
        ux = wx != 0 ? (double(m[2]) - m[0]) / wx : 0;
        uy = wx != 0 ? (double(m[3]) - m[1]) / wx : 0;
        vx = hy != 0 ? (double(m[6]) - m[0]) / hy : 0;
        vy = hy != 0 ? (double(m[7]) - m[1]) / hy : 0;
        // A mirrored or turned tile gives its mask corners in another order, so the range needs
        // all four.
        minX = std::min({m[0], m[2], m[4], m[6]});
        maxX = std::max({m[0], m[2], m[4], m[6]});
        minY = std::min({m[1], m[3], m[5], m[7]});
        maxY = std::max({m[1], m[3], m[5], m[7]});
    }
    void Map(double x, double y, double* mx, double* my) const {
        *mx = m0x + (x - left) * ux + (y - top) * vx;
        *my = m0y + (x - left) * uy + (y - top) * vy;
    }
    bool InRange(double mx, double my) const { return mx >= minX && mx < maxX && my >= minY && my < maxY; }
};

// Pixel-centre samples of [a, b].
template <typename Fn> bool Centres(double a, double b, Fn&& fn) {
    // Starts at the centre of the pixel that holds a, which can lie before a itself: from 2.7 to
    // 4.6 the samples are 2.5, 3.5 and 4.5.
    for (double v = Floor(a) + 0.5; v < Ceil(b); v += 1)
        if (fn(v))
            return true;
    return false;
}

} // namespace

bool CSprite::PreciseCollisionPoint(int32_t frame, const float*, int32_t x, int32_t y, float xscale, float yscale,
                                    float angle, float px, float py) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    const Placement p(this, x, y, xscale, yscale, angle, std::fabs(double(angle)) >= kUnrotatedPoint);
    double lx, ly;
    p.Map(px, py, &lx, &ly);
    return HitFloored(this, mask, lx, ly);
}

bool CSprite::PreciseCollisionRect(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                                   float angle, const float rect[4]) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    const Placement p(this, x, y, xscale, yscale, angle, std::fabs(double(angle)) > kUnrotatedArea);
    const double x0 = std::max(box[0], rect[0]), x1 = std::min(box[2], rect[2]);
    const double y0 = std::max(box[1], rect[1]), y1 = std::min(box[3], rect[3]);
    return Centres(x0, x1, [&](double sx) {
        // Centres can start or end just outside a rectangle with fractional edges, so its samples
        // are checked again. A rectangle that covers no pixel centre therefore hits nothing.
        if (sx < rect[0] || sx > rect[2])
            return false;
        return Centres(y0, y1, [&](double sy) {
            if (sy < rect[1] || sy > rect[3])
                return false;
            double lx, ly;
            p.Map(sx, sy, &lx, &ly);
            return HitTruncated(this, mask, lx, ly);
        });
    });
}

bool CSprite::PreciseCollisionRectRounded(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale,
                                          float yscale, float angle, const float rect[4]) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    // The shift makes a whole world pixel land on the centre of a sprite pixel: with x 100,
    // originX 8 and scale 1, pixel 95 maps to 95 - 99.5 + 8 = 3.5, which is column 3.
    const double px = double(x) - 0.5, py = double(y) - 0.5;
    const bool unrotated = std::fabs(double(angle)) < kUnrotatedPoint;
    const bool direct = xscale == 1 && yscale == 1 && unrotated;
    const Placement p(this, px, py, xscale, yscale, angle, !unrotated);
    // Both ends are cut to whole pixels and are inclusive. The counters are 64-bit because Pixel
    // can return the largest int32_t, which a 32-bit counter could not step past.
    const int64_t x0 = Pixel(std::max(box[0], rect[0])), x1 = Pixel(std::min(box[2], rect[2]));
    const int64_t y0 = Pixel(std::max(box[1], rect[1])), y1 = Pixel(std::min(box[3], rect[3]));
    for (int64_t i = x0; i <= x1; ++i)
        for (int64_t j = y0; j <= y1; ++j) {
            if (direct) {
                const int32_t lx = Pixel(double(i) - px + originX), ly = Pixel(double(j) - py + originY);
                if (float(lx) >= bboxLeft && float(lx) <= bboxRight && float(ly) >= bboxTop &&
                    float(ly) <= bboxBottom && MaskPoint(lx, ly, mask))
                    return true;
                continue;
            }
            double lx, ly;
            p.Map(double(i), double(j), &lx, &ly);
            if (HitFloored(this, mask, lx, ly))
                return true;
        }
    return false;
}

bool CSprite::PreciseCollisionEllipse(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale,
                                      float yscale, float angle, const float e[4]) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    const double cx = (double(e[0]) + e[2]) / 2, cy = (double(e[1]) + e[3]) / 2;
    const double rx = (double(e[2]) - e[0]) / 2, ry = (double(e[3]) - e[1]) / 2;
    const bool unrotated = std::fabs(double(angle)) < kUnrotatedPoint;
    const bool direct = xscale == 1 && yscale == 1 && unrotated;
    const Placement p(this, double(x) - 0.5, double(y) - 0.5, xscale, yscale, angle, !unrotated);
    const int64_t x0 = Pixel(std::max(box[0], e[0])), x1 = Pixel(std::min(box[2], e[2]));
    const int64_t y0 = Pixel(std::max(box[1], e[1])), y1 = Pixel(std::min(box[3], e[3]));
    for (int64_t i = x0; i <= x1; ++i)
        for (int64_t j = y0; j <= y1; ++j) {
            const double u = (double(i) - cx) / rx, v = (double(j) - cy) / ry;
            // For an ellipse box of 10, 10, 20, 20 the centre is 15 and the radius 5: pixel (18,
            // 18) gives 0.36 + 0.36 and is inside, (19, 19) gives 0.64 + 0.64 and is not. A zero
            // radius makes infinity or NaN, so a flat ellipse hits nothing.
            if (!(u * u + v * v <= 1))
                continue;
            if (direct) {
                // At scale 1 the half pixel drops out, as the floor of originX - x + i + 0.5 is
                // originX - x + i, so integers are enough. They are 64-bit against overflow and
                // are narrowed only after the box test.
                const int64_t lx = originX - int64_t(x) + i, ly = originY - int64_t(y) + j;
                if (float(lx) >= bboxLeft && float(lx) <= bboxRight && float(ly) >= bboxTop &&
                    float(ly) <= bboxBottom && MaskPoint(int32_t(lx), int32_t(ly), mask))
                    return true;
                continue;
            }
            double lx, ly;
            p.Map(double(i), double(j), &lx, &ly);
            if (HitFloored(this, mask, lx, ly))
                return true;
        }
    return false;
}

bool CSprite::PreciseCollisionLine(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    // Coincident ends would make the slope 0 / 0, so they become a point test. That test takes a
    // whole position, so x and y are truncated: 10.7 becomes 10.
    if (x1 == x2 && y1 == y2)
        return PreciseCollisionPoint(frame, box, Pixel(x), Pixel(y), xscale, yscale, angle, x1, y1);
    const Placement p(this, x, y, xscale, yscale, angle, true);
    auto hit = [&](double sx, double sy) {
        double lx, ly;
        p.Map(sx, sy, &lx, &ly);
        return HitFloored(this, mask, lx, ly);
    };
    // Stepping along the longer axis keeps the slope between -1 and 1, so steps of one pixel leave
    // no gaps on the other axis. The divisor cannot be zero, as coincident ends have already
    // returned.
    if (std::fabs(double(x2) - x1) >= std::fabs(double(y2) - y1)) {
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = (double(y2) - y1) / (double(x2) - x1);
        // The first sample is the later of the line's start and the box's left edge, with its
        // fraction kept. From (0, 0) to (10, 5) with a box starting at x 4, it is (4, 2).
        for (double sx = std::max(box[0], x1); sx <= std::min(box[2], x2); sx += 1)
            if (hit(sx, y1 + (sx - x1) * slope))
                return true;
    } else {
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = (double(x2) - x1) / (double(y2) - y1);
        for (double sy = std::max(box[1], y1); sy <= std::min(box[3], y2); sy += 1)
            if (hit(x1 + (sy - y1) * slope, sy))
                return true;
    }
    return false;
}

bool CSprite::PreciseCollisionLineRounded(int32_t frame, const float box[4], int32_t x, int32_t y, float xscale,
                                          float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                                          int32_t y2) const {
    if (frameCount <= 0)
        return false;
    const uint8_t* mask = GetMask(frame);
    if (!mask)
        return true;
    // A horizontal or vertical line is a rectangle of no thickness, which still covers pixels
    // because the rounded ranges include both ends. Only the y ends are sorted here; x1 <= x2 is a
    // precondition, as the x ranges run upwards from x1.
    if (x1 == x2 || y1 == y2) {
        const float rect[4] = {float(x1), float(std::min(y1, y2)), float(x2), float(std::max(y1, y2))};
        return PreciseCollisionRectRounded(frame, box, x, y, xscale, yscale, angle, rect);
    }
    const Placement p(this, double(x) - 0.5, double(y) - 0.5, xscale, yscale, angle, true);
    auto hit = [&](double sx, double sy) {
        double lx, ly;
        p.Map(sx, sy, &lx, &ly);
        return HitFloored(this, mask, lx, ly);
    };
    if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1)) {
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = (double(x2) - x1) / (double(y2) - y1);
        for (int64_t j = Pixel(std::max(double(box[1]), double(y1))); j <= Pixel(std::min(double(box[3]), double(y2)));
             ++j)
            if (hit(x1 + (double(j) - y1) * slope, double(j)))
                return true;
    } else {
        const double slope = (double(y2) - y1) / (double(x2) - x1);
        for (int64_t i = Pixel(std::max(double(box[0]), double(x1))); i <= Pixel(std::min(double(box[2]), double(x2)));
             ++i)
            if (hit(double(i), y1 + (double(i) - x1) * slope))
                return true;
    }
    return false;
}

bool CSprite::PreciseCollisionSprite(int32_t frame, const float box[4], float x, float y, float xscale, float yscale,
                                     float angle, const float tileCorners[8], const float tileMaskPoints[8],
                                     const uint8_t* tileMask, const CSprite* tileSprite) const {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_PreciseCollision);
    const uint8_t* mask = GetMask(frame);
    const TileMap tile(tileCorners, tileMaskPoints);
    const Placement p(this, x, y, xscale, yscale, angle, std::fabs(double(angle)) > kUnrotatedArea);
    double l = bboxLeft, t = bboxTop, r = double(bboxRight) + 1, b = double(bboxBottom) + 1;
    // For this kind the box is also cut to the frame: with a width of 32 and bboxRight 40, r
    // becomes 32 rather than 41, so no sample beyond the frame reaches MaskPoint.
    if (collisionKind == kSpriteCollision_Mask) {
        l = std::max(0.0, l);
        t = std::max(0.0, t);
        r = std::min(double(width), r);
        b = std::min(double(height), b);
    }
    return Centres(std::max(double(box[0]), tile.left), std::min(double(box[2]), tile.right), [&](double sx) {
        return Centres(std::max(double(box[1]), tile.top), std::min(double(box[3]), tile.bottom), [&](double sy) {
            double lx, ly;
            p.Map(sx, sy, &lx, &ly);
            if (!(lx >= l && lx < r && ly >= t && ly < b) || !MaskPoint(Pixel(lx), Pixel(ly), mask))
                return false;
            // Without a tile mask the tile is solid, and a set sprite pixel over it is enough.
            if (!tileMask)
                return true;
            double mx, my;
            tile.Map(sx, sy, &mx, &my);
            // The tile mask is read through tileSprite, not this sprite; a mask without that
            // sprite gives no hit.
            return tile.InRange(mx, my) && tileSprite && tileSprite->MaskPoint(Pixel(mx), Pixel(my), tileMask);
        });
    });
}

// Here this sprite takes the part that tileSprite has in PreciseCollisionSprite: its MaskPoint
// reads tileMask, and its own placement does not matter.
bool CSprite::PreciseCollisionTileRect(const uint8_t* tileMask, const float tileCorners[8],
                                       const float tileMaskPoints[8], const float rect[4]) const {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_PreciseCollision);
    const TileMap tile(tileCorners, tileMaskPoints);
    return Centres(std::max(double(rect[0]), tile.left), std::min(double(rect[2]), tile.right), [&](double sx) {
        return Centres(std::max(double(rect[1]), tile.top), std::min(double(rect[3]), tile.bottom), [&](double sy) {
            double mx, my;
            tile.Map(sx, sy, &mx, &my);
            if (!tile.InRange(mx, my))
                return false;
            return !tileMask || MaskPoint(Pixel(mx), Pixel(my), tileMask);
        });
    });
}

bool CSprite::PreciseCollisionTileEllipse(const uint8_t* tileMask, const float tileCorners[8],
                                          const float tileMaskPoints[8], const float e[4]) const {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_PreciseCollision);
    const TileMap tile(tileCorners, tileMaskPoints);
    const double cx = (double(e[0]) + e[2]) / 2, cy = (double(e[1]) + e[3]) / 2;
    const double rx = (double(e[2]) - e[0]) / 2, ry = (double(e[3]) - e[1]) / 2;
    return Centres(std::max(double(e[0]), tile.left), std::min(double(e[2]), tile.right), [&](double sx) {
        return Centres(std::max(double(e[1]), tile.top), std::min(double(e[3]), tile.bottom), [&](double sy) {
            const double u = (sx - cx) / rx, v = (sy - cy) / ry;
            if (!(u * u + v * v <= 1))
                return false;
            double mx, my;
            tile.Map(sx, sy, &mx, &my);
            return tile.InRange(mx, my) && MaskPoint(Pixel(mx), Pixel(my), tileMask);
        });
    });
}

namespace {

// Samples along the longer axis of a line at whole coordinates inside [lo, hi] of that axis, the other
// coordinate interpolated; fn(x, y) decides each. The line's x ends are ordered by the caller.
template <typename Fn> bool AlongLine(double x1, double y1, double x2, double y2, const float rect[4], Fn&& fn) {
    // Both callers deal with coincident ends first, so neither branch divides by zero.
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        const double slope = (y2 - y1) / (x2 - x1);
        const double first = std::trunc(std::max(double(rect[0]), x1));
        if (first < rect[0] || first > rect[2])
            return false;
        for (double sx = first; sx <= std::trunc(std::min(double(rect[2]), x2)); sx += 1) {
            const double sy = y1 + (sx - x1) * slope;
            // The range clips only the stepping axis, so the other coordinate is checked per
            // sample. With rect 10, 0, 20, 8 and a line from (0, 0) to (40, 20), the samples start
            // at (10, 5) and those after (16, 8) are refused.
            if (sy >= rect[1] && sy <= rect[3] && fn(sx, sy))
                return true;
        }
    } else {
        // The caller's ordering by x says nothing about y, so the ends are sorted here for the
        // upward loop.
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = (x2 - x1) / (y2 - y1);
        const double first = std::trunc(std::max(double(rect[1]), y1));
        if (first < rect[1] || first > rect[3])
            return false;
        for (double sy = first; sy <= std::trunc(std::min(double(rect[3]), y2)); sy += 1) {
            const double sx = x1 + (sy - y1) * slope;
            if (sx >= rect[0] && sx <= rect[2] && fn(sx, sy))
                return true;
        }
    }
    return false;
}

} // namespace

bool CSprite::PreciseCollisionLineRect(const float rect[4], float x1, float y1, float x2, float y2) {
    // A single point excludes the right and bottom edges, while samples of a longer line may lie
    // on them.
    if (x1 == x2 && y1 == y2)
        return rect[0] <= x1 && x1 < rect[2] && rect[1] <= y1 && y1 < rect[3];
    return AlongLine(x1, y1, x2, y2, rect, [](double, double) { return true; });
}

bool CSprite::PreciseCollisionTileLine(const uint8_t* tileMask, const float tileCorners[8],
                                       const float tileMaskPoints[8], float x1, float y1, float x2, float y2) const {
    const TileMap tile(tileCorners, tileMaskPoints);
    auto test = [&](double sx, double sy) {
        double mx, my;
        tile.Map(sx, sy, &mx, &my);
        // The upper ends are accepted, unlike in InRange, because AlongLine also yields samples on
        // the tile's right and bottom edges. Those are moved back one pixel: in a mask range of 0
        // to 16, mx 16 reads column 15.
        if (!(mx >= tile.minX && mx <= tile.maxX && my >= tile.minY && my <= tile.maxY))
            return false;
        if (mx == tile.maxX)
            mx -= 1;
        if (my == tile.maxY)
            my -= 1;
        return MaskPoint(Pixel(mx), Pixel(my), tileMask);
    };
    if (x1 == x2 && y1 == y2)
        return test(x1, y1);
    const float rect[4] = {float(tile.left), float(tile.top), float(tile.right), float(tile.bottom)};
    return AlongLine(x1, y1, x2, y2, rect, test);
}
