// Path constraints: the bones of a constraint placed along the cubic curves of its target slot's path attachment,
// spaced by their lengths or fixed amounts and turned to the path or towards each other.
#include <algorithm>
#include <cmath>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kEpsilon = 0.00001f;
// Straight pieces per curve that measure its length and map lengths back onto its parameter.
constexpr int kSamples = 32;

struct Point {
    float x, y;
};

// Curve k of the path: its start, its two handles and its end, from the world vertices.
struct Curve {
    Point p0, c1, c2, p3;
    Point At(float u) const {
        const float v = 1 - u, a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
        return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
    }
    // The direction of the curve at u; where the handles sit on the points, the chord's.
    Point Slope(float u) const {
        const float v = 1 - u;
        Point s{3 * v * v * (c1.x - p0.x) + 6 * v * u * (c2.x - c1.x) + 3 * u * u * (p3.x - c2.x),
                3 * v * v * (c1.y - p0.y) + 6 * v * u * (c2.y - c1.y) + 3 * u * u * (p3.y - c2.y)};
        if (std::fabs(s.x) < kEpsilon && std::fabs(s.y) < kEpsilon)
            s = {p3.x - p0.x, p3.y - p0.y};
        return s;
    }
};

Curve CurveOf(const std::vector<float>& w, int points, int k) {
    const int next = (k + 1) % points;
    auto at = [&](int vertex) { return Point{w[size_t(vertex) * 2], w[size_t(vertex) * 2 + 1]}; };
    return {at(3 * k + 1), at(3 * k + 2), at(3 * next), at(3 * next + 1)};
}

float Angle(Point slope) {
    return std::atan2(slope.y, slope.x);
}

} // namespace

void PathConstraint::SetToSetupPose() {
    position = data->position;
    spacing = data->spacing;
    mixRotate = data->mixRotate;
    mixX = data->mixX;
    mixY = data->mixY;
}

bool PathConstraint::Apply() {
    if (bones.empty() || !target || (mixRotate == 0 && mixX == 0 && mixY == 0))
        return false;
    const Attachment* att = target->attachment;
    if (!att || att->kind != kAttachment_Path)
        return false;
    const auto& path = *static_cast<const PathAttachment*>(att);
    const int points = path.worldVerticesLength / 6;
    const int curves = path.closed ? points : points - 1;
    if (curves < 1)
        return false;
    world_.assign(size_t(path.worldVerticesLength), 0.0f);
    path.ComputeWorldVertices(*target, world_.data());

    // Each curve's length by its straight pieces, and the running length at the end of every piece.
    samples_.assign(size_t(curves) * kSamples, 0.0f);
    curveLengths_.assign(size_t(curves), 0.0f);
    float total = 0;
    for (int k = 0; k < curves; ++k) {
        const Curve cv = CurveOf(world_, points, k);
        Point last = cv.p0;
        for (int i = 1; i <= kSamples; ++i) {
            const Point p = cv.At(float(i) / kSamples);
            total += std::hypot(p.x - last.x, p.y - last.y);
            samples_[size_t(k) * kSamples + size_t(i - 1)] = total;
            last = p;
        }
        curveLengths_[size_t(k)] = total;
    }
    if (!(total > 0) || !std::isfinite(total))
        return false;

    // The bones' world lengths and the space after each.
    const size_t n = bones.size();
    const bool chain = data->rotateMode != kRotate_Tangent;
    auto worldLength = [](const Bone& b) { return b.data->length * std::hypot(b.a, b.c); };
    spaces_.assign(n, 0.0f);
    float sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += worldLength(*bones[i]);
    for (size_t i = 0; i < n; ++i) {
        const float length = worldLength(*bones[i]);
        switch (data->spacingMode) {
        case kSpacing_Fixed:
            spaces_[i] = spacing;
            break;
        case kSpacing_Percent:
            spaces_[i] = spacing * total;
            break;
        case kSpacing_Proportional:
            spaces_[i] = sum > kEpsilon ? length / sum * spacing * total : 0.0f;
            break;
        default:
            spaces_[i] = length < kEpsilon ? 0.0f : length + spacing;
            break;
        }
    }

    // The place and direction at each bone's distance along the path (one more for chains: where the last bone
    // reaches). An open path goes on straight past its ends; a closed one wraps.
    const size_t count = chain ? n + 1 : n;
    points_.assign(count * 3, 0.0f);
    float at = data->positionMode == kPosition_Percent ? position * total : position;
    for (size_t i = 0; i < count; ++i) {
        float s = at;
        if (i < n)
            at += spaces_[i];
        Point p, slope;
        if (path.closed) {
            s = std::fmod(s, total);
            if (s < 0)
                s += total;
        }
        if (!path.closed && s < 0) {
            const Curve cv = CurveOf(world_, points, 0);
            slope = cv.Slope(0);
            const float len = std::hypot(slope.x, slope.y);
            p = len > 0 ? Point{cv.p0.x + slope.x / len * s, cv.p0.y + slope.y / len * s} : cv.p0;
        } else if (!path.closed && s > total) {
            const Curve cv = CurveOf(world_, points, curves - 1);
            slope = cv.Slope(1);
            const float len = std::hypot(slope.x, slope.y), over = s - total;
            p = len > 0 ? Point{cv.p3.x + slope.x / len * over, cv.p3.y + slope.y / len * over} : cv.p3;
        } else {
            const int k = int(std::lower_bound(curveLengths_.begin(), curveLengths_.end(), s) - curveLengths_.begin());
            const int c = std::min(k, curves - 1);
            const float start = c > 0 ? curveLengths_[size_t(c - 1)] : 0.0f, end = curveLengths_[size_t(c)];
            float u = end > start ? (s - start) / (end - start) : 0.0f;
            if (path.constantSpeed) {
                // The piece that holds the distance, and the fraction of the way along it.
                const float* piece = &samples_[size_t(c) * kSamples];
                const int j = int(std::lower_bound(piece, piece + kSamples, s) - piece);
                const int m = std::min(j, kSamples - 1);
                const float from = m > 0 ? piece[m - 1] : start, to = piece[m];
                u = (float(m) + (to > from ? (s - from) / (to - from) : 0.0f)) / kSamples;
            }
            u = std::clamp(u, 0.0f, 1.0f);
            const Curve cv = CurveOf(world_, points, c);
            p = cv.At(u);
            slope = cv.Slope(u);
        }
        points_[i * 3] = p.x;
        points_[i * 3 + 1] = p.y;
        points_[i * 3 + 2] = Angle(slope);
    }

    for (size_t i = 0; i < n; ++i) {
        Bone& b = *bones[i];
        const float px = points_[i * 3], py = points_[i * 3 + 1];
        b.worldX += (px - b.worldX) * mixX;
        b.worldY += (py - b.worldY) * mixY;
        if (mixRotate == 0)
            continue;
        float angle = points_[i * 3 + 2];
        if (chain) {
            const float dx = points_[(i + 1) * 3] - px, dy = points_[(i + 1) * 3 + 1] - py;
            angle = std::atan2(dy, dx);
            const float length = worldLength(b);
            if (data->rotateMode == kRotate_ChainScale && length > kEpsilon) {
                const float s = (std::hypot(dx, dy) / length - 1) * mixRotate + 1;
                b.a *= s;
                b.c *= s;
            }
        }
        // The offset turns the way the skeleton's own rotations do: against the angles of a flipped bone.
        const float offset = (b.a * b.d - b.b * b.c > 0 ? 1.0f : -1.0f) * data->offsetRotation * kDegRad;
        float r = angle - std::atan2(b.c, b.a) + offset;
        r = std::remainder(r, 2 * kPi) * mixRotate;
        const float cos = std::cos(r), sin = std::sin(r);
        const float a = b.a, bb = b.b, c = b.c, d = b.d;
        b.a = cos * a - sin * c;
        b.b = cos * bb - sin * d;
        b.c = sin * a + cos * c;
        b.d = sin * bb + cos * d;
    }
    return true;
}

} // namespace skel
