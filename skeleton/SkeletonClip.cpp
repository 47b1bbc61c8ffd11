// Skeleton bounds (the world polygons of the visible bounding boxes and their box) and triangle clipping against
// a clipping attachment's polygon: the polygon is split into triangles (so a concave one works too) and every
// input triangle is clipped against each of them (Sutherland-Hodgman), texture coordinates following.
#include <algorithm>
#include <cmath>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

// ---- Bounds ------------------------------------------------------------------------------------------------

void SkeletonBounds::Update(const Skeleton& sk, bool updateBox) {
    // Both lists are refilled in step: boxes[i] is the attachment whose world polygon is
    // polygons[i]. ContainsPoint relies on that pairing to name the box it hit.
    boxes.clear();
    polygons.clear();
    for (const auto& sp : sk.slots) {
        const Slot& s = *sp;
        if (!s.attachment || s.attachment->kind != kAttachment_BoundingBox)
            continue;
        auto* box = static_cast<BoundingBoxAttachment*>(s.attachment);
        // The length counts floats, not points: a four-cornered box has 8, laid out x, y, x, y.
        std::vector<float> poly(size_t(box->worldVerticesLength));
        box->ComputeWorldVertices(s, poly.data());
        boxes.push_back(box);
        polygons.push_back(std::move(poly));
    }
    // Without updateBox the old minimum and maximum stay, and may then describe an earlier set of
    // polygons.
    if (!updateBox)
        return;
    // The box starts inside out, so the first vertex replaces all four limits.
    minX = minY = 3.4e38f;
    maxX = maxY = -3.4e38f;
    for (const auto& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min(minX, p[i]);
            minY = std::min(minY, p[i + 1]);
            maxX = std::max(maxX, p[i]);
            maxY = std::max(maxY, p[i + 1]);
        }
    // Still inside out means no vertex was seen. The box becomes the single point 0, 0, so a
    // caller that must tell "nothing there" apart has to look at polygons instead.
    if (minX > maxX)
        minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::PolygonContainsPoint(const std::vector<float>& p, float x, float y) {
    const size_t n = p.size() / 2;
    if (n < 3)
        return false;
    bool inside = false;
    // j trails i by one and starts at the last vertex, which brings in the closing edge.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // Even-odd rule: each edge crossing the point's height to its left flips the answer. One
        // end is compared strictly and the other not, so a corner exactly at that height is not
        // counted twice when the outline passes through it, and a level edge never reaches the
        // division. For a square from 0 to 10 and the point 5, 5, the left edge crosses at 0 and
        // flips, the right one at 10 does not: inside.
        if ((yi < y && yj >= y) || (yj < y && yi >= y))
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x)
                inside = !inside;
    }
    return inside;
}

BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonContainsPoint(polygons[i], x, y))
            return boxes[i];
    return nullptr;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (const auto& p : polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double x3 = p[2 * i], y3 = p[2 * i + 1], x4 = p[2 * j], y4 = p[2 * j + 1];
            // Solves for the crossing of the two infinite lines; t is the place along the given
            // segment, u along the polygon's edge, and both must lie in 0 to 1, ends included. A
            // zero divisor means parallel lines or a segment of no length.
            const double d = (double(x1) - x2) * (y3 - y4) - (double(y1) - y2) * (x3 - x4);
            if (d == 0)
                continue;
            const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
            const double u = ((x1 - x3) * (double(y1) - y2) - (y1 - y3) * (double(x1) - x2)) / d;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                return true;
        }
    }
    return false;
}

// ---- Triangulation -----------------------------------------------------------------------------------------

namespace {

// Twice the signed area of the triangle a, b, c: positive when c lies to the left of the way from
// a to b, with y pointing up. Callers here use just its sign.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

double SignedArea(const std::vector<float>& p) {
    double a = 0;
    const size_t n = p.size() / 2;
    // Shoelace sum, positive for a counter-clockwise outline: 0,0 then 1,0 then 0,1 gives 0.5.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        a += double(p[2 * j]) * p[2 * i + 1] - double(p[2 * i]) * p[2 * j + 1];
    return a / 2;
}

} // namespace

// Ear clipping: cuts off one convex corner that holds no other vertex, then starts over on the
// shorter outline. The result is index triples into p, wound like the outline itself.
std::vector<uint16_t> Triangulate(const std::vector<float>& p) {
    std::vector<uint16_t> out;
    // Indices are 16 bits wide, which caps the number of points.
    const size_t n = std::min<size_t>(p.size() / 2, 65535);
    if (n < 3)
        return out;
    std::vector<uint16_t> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = uint16_t(i);
    // The winding is taken once; for a clockwise outline the cross products below change sign, so
    // the same tests serve both.
    const bool ccw = SignedArea(p) >= 0;
    auto X = [&](uint16_t i) { return double(p[2 * size_t(i)]); };
    auto Y = [&](uint16_t i) { return double(p[2 * size_t(i) + 1]); };
    size_t guard = 0;
    while (idx.size() > 3 && guard < n * n + 8) {
        ++guard;
        bool clipped = false;
        const size_t m = idx.size();
        for (size_t k = 0; k < m; ++k) {
            const uint16_t a = idx[(k + m - 1) % m], b = idx[k], c = idx[(k + 1) % m];
            double cr = Cross(X(a), Y(a), X(b), Y(b), X(c), Y(c));
            if (!ccw)
                cr = -cr;
            if (cr <= 0)
                continue; // reflex or flat corner
            bool contains = false;
            for (uint16_t q : idx) {
                if (q == a || q == b || q == c)
                    continue;
                double c1 = Cross(X(a), Y(a), X(b), Y(b), X(q), Y(q));
                double c2 = Cross(X(b), Y(b), X(c), Y(c), X(q), Y(q));
                double c3 = Cross(X(c), Y(c), X(a), Y(a), X(q), Y(q));
                if (!ccw) {
                    c1 = -c1;
                    c2 = -c2;
                    c3 = -c3;
                }
                // A vertex lying on the ear's border counts as inside and blocks the cut, as does
                // a second vertex at the same place as a corner.
                if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
                    contains = true;
                    break;
                }
            }
            if (contains)
                continue;
            // For a counter-clockwise square 0 1 2 3 the first ear is 3, 0, 1, and 1, 2, 3 is left
            // for the end.
            out.insert(out.end(), {a, b, c});
            idx.erase(idx.begin() + long(k));
            clipped = true;
            break;
        }
        if (!clipped) {
            // A self-touching or degenerate outline: the rest as a fan.
            for (size_t k = 1; k + 1 < idx.size(); ++k)
                out.insert(out.end(), {idx[0], idx[k], idx[k + 1]});
            return out;
        }
    }
    if (idx.size() == 3)
        out.insert(out.end(), {idx[0], idx[1], idx[2]});
    return out;
}

// ---- Clipping ----------------------------------------------------------------------------------------------

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment* attachment) {
    // Clips do not nest: while one is active a further start is ignored. Fewer than six floats
    // make no triangle.
    if (clip || !attachment || attachment->worldVerticesLength < 6)
        return;
    clip = attachment;
    std::vector<float> poly(size_t(attachment->worldVerticesLength));
    attachment->ComputeWorldVertices(slot, poly.data());
    convexParts.clear();
    const std::vector<uint16_t> tris = Triangulate(poly);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        std::vector<float> t;
        for (size_t k = 0; k < 3; ++k) {
            t.push_back(poly[2 * size_t(tris[i + k])]);
            t.push_back(poly[2 * size_t(tris[i + k]) + 1]);
        }
        // ClipTriangles keeps what is left of each edge, so every part must be counter-clockwise.
        // Swapping the last two corners reverses the winding.
        if (SignedArea(t) < 0) {
            std::swap(t[2], t[4]);
            std::swap(t[3], t[5]);
        }
        convexParts.push_back(std::move(t));
    }
}

// Meant to be called slot by slot: the clip stays active until the slot named as its end comes by.
void SkeletonClipping::ClipEnd(const Slot& slot) {
    if (clip && clip->endSlot == slot.data)
        ClipEnd();
}

void SkeletonClipping::ClipEnd() {
    clip = nullptr;
    convexParts.clear();
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
}

// Replaces the three output lists on each call. A triangle spanning several parts gives one piece
// for each, and vertices are not shared between pieces.
void SkeletonClipping::ClipTriangles(const float* v, const uint16_t* triangles, size_t triangleCount,
                                     const float* uvs) {
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    struct P {
        float x, y, u, w;
    };
    std::vector<P> in, out;
    for (size_t t = 0; t < triangleCount; ++t) {
        P tri[3];
        for (int k = 0; k < 3; ++k) {
            const size_t i = triangles[3 * t + size_t(k)];
            tri[k] = P{v[2 * i], v[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]};
        }
        for (const std::vector<float>& part : convexParts) {
            in.assign(tri, tri + 3);
            // Against each edge of the counter-clockwise part: keep what lies on its left.
            for (size_t e = 0; e < 3 && !in.empty(); ++e) {
                const float ax = part[2 * e], ay = part[2 * e + 1];
                const float bx = part[2 * ((e + 1) % 3)], by = part[2 * ((e + 1) % 3) + 1];
                auto side = [&](const P& q) { return (bx - ax) * (q.y - ay) - (by - ay) * (q.x - ax); };
                out.clear();
                for (size_t i = 0; i < in.size(); ++i) {
                    const P& cur = in[i];
                    const P& nxt = in[(i + 1) % in.size()];
                    const float sc = side(cur), sn = side(nxt);
                    if (sc >= 0)
                        out.push_back(cur);
                    // The ends lie on different sides, so the divisor cannot be zero. With sc 2
                    // and sn -6, k is 0.25: the cut lies a quarter of the way along, for position
                    // and texture alike.
                    if ((sc >= 0) != (sn >= 0)) {
                        const float k = sc / (sc - sn);
                        out.push_back(P{cur.x + (nxt.x - cur.x) * k, cur.y + (nxt.y - cur.y) * k,
                                        cur.u + (nxt.u - cur.u) * k, cur.w + (nxt.w - cur.w) * k});
                    }
                }
                // What one edge keeps is the input of the next.
                in.swap(out);
            }
            if (in.size() < 3)
                continue;
            const size_t base = clippedVertices.size() / 2;
            // Past the reach of 16-bit indices the remaining pieces are dropped; those already
            // written stay.
            if (base + in.size() > 65535)
                return;
            for (const P& q : in) {
                clippedVertices.insert(clippedVertices.end(), {q.x, q.y});
                clippedUVs.insert(clippedUVs.end(), {q.u, q.w});
            }
            // A triangle cut by a convex part stays convex, so a fan covers it: five corners give
            // three triangles.
            for (size_t k = 1; k + 1 < in.size(); ++k)
                clippedTriangles.insert(clippedTriangles.end(),
                                        {uint16_t(base), uint16_t(base + k), uint16_t(base + k + 1)});
        }
    }
}

} // namespace skel
