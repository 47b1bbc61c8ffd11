#include "physics/CPath.h"

#include <cmath>

PathTable g_PathTable;

CPath* Path_Data(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_PathTable.items.size()) return nullptr;
    return g_PathTable.items[static_cast<size_t>(index)];
}

namespace {
size_t SegmentCount(const CPath& p) {
    if (p.points.size() < 2) return 0;
    return p.closed ? p.points.size() : p.points.size() - 1;
}
const CPathPoint& PointAt(const CPath& p, size_t i) { return p.points[i % p.points.size()]; }
}  // namespace

void CPath::ComputeLength() {
    double total = 0;
    for (size_t i = 0; i < SegmentCount(*this); ++i) {
        const CPathPoint &a = PointAt(*this, i), &b = PointAt(*this, i + 1);
        total += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    length = static_cast<float>(total);
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    if (points.empty()) {
        *x = *y = 0;
        *speed = 100;
        return;
    }
    const size_t n = SegmentCount(*this);
    if (n == 0 || !(length > 0)) {
        *x = points[0].x;
        *y = points[0].y;
        *speed = points[0].speed;
        return;
    }
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    double remaining = double(t) * length;
    for (size_t i = 0; i < n; ++i) {
        const CPathPoint &a = PointAt(*this, i), &b = PointAt(*this, i + 1);
        const double seg = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        if (remaining <= seg || i + 1 == n) {
            const double f = seg > 0 ? std::fmin(remaining / seg, 1.0) : 0.0;
            *x = static_cast<float>(a.x + (b.x - a.x) * f);
            *y = static_cast<float>(a.y + (b.y - a.y) * f);
            *speed = static_cast<float>(a.speed + (b.speed - a.speed) * f);
            return;
        }
        remaining -= seg;
    }
}
