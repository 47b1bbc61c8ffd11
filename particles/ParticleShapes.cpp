/*
 * Draws the built-in particle shapes from formulas instead of stored pictures. For each pixel a
 * shape formula gives an opacity, which is clamped and rounded to a byte, and the image builder
 * writes those bytes as alpha behind a 16-byte header. The cloudy shapes take their noise from a
 * hash of the coordinates, not from a random generator, so a shape comes out the same each time.
 */
#include "particles/ParticleShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/TextParse.h"

// The position in this table is the shape number and must match the cases in ShapeAlpha: entry 4,
// the star, is drawn by case 4.
const char* const kParticleShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

namespace {

constexpr float kPi = 3.14159265f;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A smooth step of width w around an edge at e: 1 inside (d < e), 0 outside.
float Edge(float d, float e, float w) { return Clamp01((e - d) / w + 0.5f); }

// Deterministic value noise in [0, 1) for the cloud-like shapes.
float Hash(int32_t x, int32_t y) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}
float Noise(float x, float y) {
    // Floor, not plain truncation, keeps fx and fy from going negative left of or above zero. The
    // four surrounding hashes are then blended: x = 2.25, y = 1 gives 0.75 of Hash(2, 1) plus 0.25
    // of Hash(3, 1).
    const int32_t ix = Double_Trunc32(std::floor(x)), iy = Double_Trunc32(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}
// The weights add up to 1, so the sum keeps the range of Noise.
float Turbulence(float x, float y) {
    return (Noise(x / 16, y / 16) * 0.5f + Noise(x / 8, y / 8) * 0.3f + Noise(x / 4, y / 4) * 0.2f);
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    // t is the projection onto the segment, clamped so that points past an end measure to that
    // end. The two ends must differ, or this divides by zero.
    const float t = Clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// Inside test of a star polygon with n points and radii outer and inner, first point up.
bool InStar(float x, float y, int n, float outer, float inner) {
    // Room for 2 * n corners, so n may be at most 12.
    float vx[24], vy[24];
    for (int k = 0; k < 2 * n; ++k) {
        const float r = (k & 1) ? inner : outer, a = -kPi / 2 + float(k) * kPi / float(n);
        vx[k] = std::cos(a) * r;
        vy[k] = std::sin(a) * r;
    }
    bool inside = false;
    // Even-odd rule: each edge crossed to one side of the point flips the result. The first test
    // also rules out level edges, whose division would be by zero.
    for (int i = 0, j = 2 * n - 1; i < 2 * n; j = i++)
        if (((vy[i] > y) != (vy[j] > y)) && (x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]))
            inside = !inside;
    return inside;
}

float ShapeAlpha(int32_t shape, int32_t px, int32_t py) {
    // Measured from pixel centres to the image centre: column 0 is -31.5 and column 32 is 0.5.
    const float x = float(px) + 0.5f - 32, y = float(py) + 0.5f - 32;
    const float d = std::sqrt(x * x + y * y);
    switch (shape) {
    case 0: {  // one opaque pixel with a faint halo
        // Must return before the halo, which would divide by ax + ay = 0 here. A direct neighbour
        // gets 0.25, the halo's corner 0.0625.
        if (px == 32 && py == 32) return 1;
        const int32_t ax = std::abs(px - 32), ay = std::abs(py - 32);
        return ax <= 2 && ay <= 2 ? 0.25f / float(ax + ay) : 0;
    }
    case 1: return Edge(d, 28, 2);
    case 2: return px >= 3 && px < 61 && py >= 3 && py < 61 ? 1 : 0;
    case 3: {
        if (std::fabs(x) > 28) return 0;
        const float ay = std::fabs(y);
        // Rows at 0.5 to 2.5 from the middle are opaque, then 3.5 gives 0.8, 4.5 gives 0.4 and 5.5
        // gives 0.
        return ay <= 3 ? 1 : Clamp01(1 - (ay - 3) / 2.5f);
    }
    case 4: return InStar(x, y, 5, 25.5f, 10.5f) ? 222.0f / 255 : 0;
    case 5: return std::fabs(d - 26) < 1.5f ? 206.0f / 255 * Clamp01(1.5f - std::fabs(d - 26)) : 0;
    case 6: return d > 27 ? Clamp01(1 - (d - 25)) * 239.0f / 255 : Clamp01(d / 25) * 239.0f / 255;
    case 7: return Clamp01(1 - d / 30) * 240.0f / 255;
    // 45.25 is about half the image's diagonal, so the glow fades out just at the corners.
    case 8: return d <= 4 ? 1 : Clamp01(std::pow(Clamp01(1 - d / 45.25f), 3.0f));
    case 9: {
        float a = Clamp01(1 - d / 6);
        for (int k = 0; k < 8; ++k) {
            const float ang = float(k) * kPi / 4, ex = std::cos(ang) * 26, ey = std::sin(ang) * 26;
            const float ray = Clamp01(1 - SegmentDistance(x, y, 0, 0, ex, ey)) * Clamp01(1 - d / 26);
            // The strongest ray wins; adding them up would overexpose the middle, where all eight
            // meet.
            a = std::max(a, ray);
        }
        return a;
    }
    case 10: return Clamp01(1 - d / 30) > 0 ? (0.63f + 0.15f * Turbulence(float(px), float(py))) * Edge(d, 27, 6) : 0;
    case 11: return 0.36f * Turbulence(float(px) * 1.5f, float(py) * 1.5f);
    case 12: return Clamp01(1 - d / 31) * (200.0f / 255) * (0.85f + 0.15f * Turbulence(float(px), float(py)));
    case 13: {
        float a = 0;
        for (int k = 0; k < 6; ++k) {
            const float ang = float(k) * kPi / 3 - kPi / 2, ex = std::cos(ang) * 26, ey = std::sin(ang) * 26;
            a = std::max(a, Clamp01(2.5f - SegmentDistance(x, y, 0, 0, ex, ey)));
            // The side branches of each arm.
            const float bx = std::cos(ang) * 15, by = std::sin(ang) * 15;
            // Stepping by 2 visits -1 and 1 only, one branch 45 degrees to each side of the arm.
            for (int side = -1; side <= 1; side += 2) {
                const float b = ang + float(side) * kPi / 4;
                a = std::max(a, Clamp01(2 - SegmentDistance(x, y, bx, by, bx + std::cos(b) * 8, by + std::sin(b) * 8)));
            }
        }
        return a;
    }
    default: return 0;
    }
}

} // namespace

uint8_t ParticleShape_Alpha(int32_t shape, int32_t x, int32_t y) {
    // Clamping first keeps the rounded value within a byte: 0.25 becomes 63.75, stored as 64.
    return uint8_t(std::lround(Clamp01(ShapeAlpha(shape, x, y)) * 255));
}

std::vector<uint8_t> ParticleShape_MakeImage(int32_t shape) {
    constexpr int32_t n = kParticleShapeSize;
    std::vector<uint8_t> out(16 + size_t(n) * n * 4);
    std::memcpy(out.data(), "RAW ", 4);
    const uint32_t header[3] = {uint32_t(n), uint32_t(n), 0};
    // Written byte by byte, lowest first, so the layout does not depend on the machine: 64 is
    // stored as 64, 0, 0, 0.
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 4; ++b) out[size_t(4 + 4 * k + b)] = uint8_t(header[k] >> (8 * b));
    uint8_t* px = out.data() + 16;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x, px += 4) {
            // Transparent pixels are white too, so texture filtering blends no dark fringe into
            // the edges.
            px[0] = px[1] = px[2] = 255;
            px[3] = ParticleShape_Alpha(shape, x, y);
        }
    return out;
}
