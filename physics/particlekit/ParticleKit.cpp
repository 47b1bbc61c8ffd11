/*
 * Simulates round particles in a Box2D world, filling shapes with them on a grid and moving them
 * step by step through velocity changes. Particle data sits in parallel arrays where one index
 * names one particle, and a group is a half-open index range into them, so code that reorders or
 * drops particles must also remap groups and ties. Step drives the work: it drops marked
 * particles, finds contacts with other particles and with fixtures, adjusts velocities pass by
 * pass, and moves positions last. The sorted cell list built by FindContacts also serves the
 * fixture and barrier searches, so it must match the current positions when they run.
 */
#include "physics/particlekit/ParticleKit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace {

// Grid neighbours 0.75 diameters apart meet with a contact weight of 1 - 0.75 = 0.25, while
// diagonal ones, at about 1.06 diameters, do not touch.
constexpr float kStride = 0.75f;  // grid spacing of group filling, in diameters
// A particle inside a freshly filled block has four neighbours of weight 0.25, a sum of 1.0, so
// pressure starts only above that packing. The upper bound caps what one crowded particle adds to
// the pressure of a contact.
constexpr float kMinWeight = 1.0f, kMaxWeight = 2.0f;

inline float Cross(b2Vec2 a, b2Vec2 b) { return a.x * b.y - a.y * b.x; }

// The closest point to p on the segment a-b.
b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
    const b2Vec2 e = b - a;
    const float len2 = b2Dot(e, e);
    // A segment of no length gives t = 0 and so returns a, which avoids dividing by zero.
    float t = len2 > 0 ? b2Dot(p - a, e) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return a + t * e;
}

// Distance from p to the surface of a convex polygon of n world corners (counter-clockwise in the library's
// sense: normals point outwards) grown by skin; negative inside. The outward normal at the nearest point.
float PolygonDistance(const b2Vec2* v, const b2Vec2* normals, int32_t n, float skin, b2Vec2 p, b2Vec2* normal) {
    // The first pass finds the edge whose plane lies farthest behind p. If even that separation is
    // not positive, p is inside or on the polygon.
    float maxSep = -b2_maxFloat;
    int32_t edge = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float s = b2Dot(normals[i], p - v[i]);
        if (s > maxSep) {
            maxSep = s;
            edge = i;
        }
    }
    // Inside, the least deep edge gives the shortest way out. Separations of -3, -1, -4 and -2
    // pick the second edge and a distance of -1 - skin.
    if (maxSep <= 0) {
        *normal = normals[edge];
        return maxSep - skin;
    }
    // Outside, plane separations fall short near corners. For a point 3 and 4 units beyond a
    // square's corner the planes give 4, but the true distance is 5, so the segments themselves
    // are measured.
    float best = b2_maxFloat;
    for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 q = ClosestOnSegment(p, v[i], v[(i + 1) % n]);
        const b2Vec2 d = p - q;
        const float len = d.Length();
        if (len < best) {
            best = len;
            *normal = len > b2_epsilon ? (1.0f / len) * d : normals[i];
        }
    }
    return best - skin;
}

// Distance from p to one child of a fixture's shape; false for shapes the kit does not meet.
bool FixtureDistance(const b2Fixture* f, int32_t child, b2Vec2 p, float* distance, b2Vec2* normal) {
    const b2Transform& xf = f->GetBody()->GetTransform();
    const b2Shape* shape = f->GetShape();
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 centre = b2Mul(xf, c->m_p);
        const b2Vec2 d = p - centre;
        // A point at the very centre has no direction of its own, so a fixed normal is used in
        // place of a division by nearly zero.
        const float len = d.Length();
        *normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0, -1);
        *distance = len - c->m_radius;
        return true;
    }
    case b2Shape::e_polygon: {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        b2Vec2 v[b2_maxPolygonVertices], n[b2_maxPolygonVertices];
        for (int32 i = 0; i < poly->m_count; ++i) {
            v[i] = b2Mul(xf, poly->m_vertices[i]);
            // Normals are only rotated; applying the body's translation would spoil them as
            // directions.
            n[i] = b2Mul(xf.q, poly->m_normals[i]);
        }
        *distance = PolygonDistance(v, n, poly->m_count, poly->m_radius, p, normal);
        return true;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        // The child index matters only for a chain, where it picks the segment. Both kinds end up
        // in one local edge, so the code below serves them alike.
        if (shape->GetType() == b2Shape::e_chain) static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        else edge = *static_cast<const b2EdgeShape*>(shape);
        // Edges act from both sides: the normal points from the segment towards p, whichever side
        // p is on. A centre that has crossed an edge is therefore pushed out on the far side.
        const b2Vec2 a = b2Mul(xf, edge.m_vertex1), b = b2Mul(xf, edge.m_vertex2);
        const b2Vec2 q = ClosestOnSegment(p, a, b);
        const b2Vec2 d = p - q;
        const float len = d.Length();
        if (len > b2_epsilon) {
            *normal = (1.0f / len) * d;
        } else {
            // A point on the segment itself has no side, so a perpendicular to the edge stands in
            // for the direction.
            b2Vec2 e = b - a;
            e.Normalize();
            *normal = b2Vec2(e.y, -e.x);
        }
        *distance = len - edge.m_radius;
        return true;
    }
    default:
        // The distance and normal stay unwritten here, so callers must test the result before
        // reading them.
        return false;
    }
}

}  // namespace

// ---- shapes ----

ParticleKitShape ParticleKitShape::Circle(b2Vec2 centre, float radius) {
    ParticleKitShape s;
    s.kind = kCircle;
    s.centre = centre;
    s.radius = radius;
    return s;
}

ParticleKitShape ParticleKitShape::Box(float hw, float hh, b2Vec2 centre) {
    ParticleKitShape s;
    s.kind = kPolygon;
    // Contains and Bounds read the radius for circles only, so this skin does not change which
    // grid points a box takes in.
    s.radius = b2_polygonRadius;
    s.vertices = {centre + b2Vec2(-hw, -hh), centre + b2Vec2(hw, -hh), centre + b2Vec2(hw, hh),
                  centre + b2Vec2(-hw, hh)};
    // This works out the normals that Contains needs. A box with no width or height ends up with
    // no vertices and so contains no point.
    s.Complete();
    return s;
}

// Turns the raw points into a convex hull with one outward normal per edge, in the same order as
// the vertices. It has to run before a polygon is used, since Contains rejects one whose normals
// and vertices differ in number. On false both lists are left empty.
bool ParticleKitShape::Complete() {
    // Gift wrapping over the points (at most kMaxVertices of them), dropping repeats and collinear points.
    std::vector<b2Vec2> in;
    for (const b2Vec2& p : vertices) {
        // The limit counts the points kept, so repeats and non-finite points skipped below do not
        // use up a place.
        if (int32_t(in.size()) == kMaxVertices) break;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        bool repeat = false;
        // Squared distances are compared, so the factor 0.25 means that points closer than half
        // the linear slop count as one.
        for (const b2Vec2& q : in) repeat = repeat || b2DistanceSquared(p, q) < 0.25f * b2_linearSlop * b2_linearSlop;
        if (!repeat) in.push_back(p);
    }
    vertices.clear();
    normals.clear();
    if (in.size() < 3) return false;
    // The point with the largest x, and the smallest y among equals, is certain to be a corner of
    // the hull, which makes it a valid place to start wrapping.
    size_t start = 0;
    for (size_t i = 1; i < in.size(); ++i)
        if (in[i].x > in[start].x || (in[i].x == in[start].x && in[i].y < in[start].y)) start = i;
    std::vector<b2Vec2> hull;
    size_t current = start;
    // The guard bounds the walk when rounding keeps it from coming back to the start point, which
    // would otherwise loop without end.
    for (size_t guard = 0; guard <= in.size(); ++guard) {
        hull.push_back(in[current]);
        size_t next = (current + 1) % in.size();
        for (size_t j = 0; j < in.size(); ++j) {
            if (j == current) continue;
            // A negative cross product means point j lies outside the candidate edge and replaces
            // its end. At zero the farther point wins: from (0,0), the point (2,0) beats (1,0), so
            // the middle point never becomes a corner.
            const float c = Cross(in[next] - in[current], in[j] - in[current]);
            if (c < 0 || (c == 0 && b2DistanceSquared(in[j], in[current]) > b2DistanceSquared(in[next], in[current])))
                next = j;
        }
        current = next;
        if (current == start) break;
    }
    if (hull.size() < 3) return false;
    // Counter-clockwise in the library's sense (positive cross products), so edge normals point outwards.
    float area = 0;
    // The sum is twice the signed area, 2 for a unit square. Its sign tells the winding, and a
    // value near zero means the points have no usable interior.
    for (size_t i = 0; i < hull.size(); ++i) area += Cross(hull[i], hull[(i + 1) % hull.size()]);
    if (std::fabs(area) <= b2_epsilon) return false;
    if (area < 0) std::reverse(hull.begin(), hull.end());
    vertices = hull;
    for (size_t i = 0; i < hull.size(); ++i) {
        // With positive winding, turning an edge direction clockwise points outwards: the bottom
        // edge of a box runs along (1,0) and gets the normal (0,-1).
        b2Vec2 e = hull[(i + 1) % hull.size()] - hull[i];
        e.Normalize();
        normals.push_back(b2Vec2(e.y, -e.x));
    }
    return true;
}

// The point is taken into the shape's own frame, so vertices and normals need no transforming.
// Points exactly on the boundary count as inside, and a shape of no kind contains nothing.
bool ParticleKitShape::Contains(const b2Transform& xf, b2Vec2 point) const {
    const b2Vec2 p = b2MulT(xf, point);
    if (kind == kCircle) return b2DistanceSquared(p, centre) <= radius * radius;
    if (kind != kPolygon || vertices.size() < 3 || normals.size() != vertices.size()) return false;
    for (size_t i = 0; i < vertices.size(); ++i)
        if (b2Dot(normals[i], p - vertices[i]) > 0) return false;
    return true;
}

// Gives the axis-aligned box of the transformed shape. A polygon without vertices leaves the lower
// corner above the upper one.
void ParticleKitShape::Bounds(const b2Transform& xf, b2Vec2* lower, b2Vec2* upper) const {
    if (kind == kCircle) {
        const b2Vec2 c = b2Mul(xf, centre);
        *lower = c - b2Vec2(radius, radius);
        *upper = c + b2Vec2(radius, radius);
        return;
    }
    *lower = b2Vec2(b2_maxFloat, b2_maxFloat);
    *upper = b2Vec2(-b2_maxFloat, -b2_maxFloat);
    for (const b2Vec2& v : vertices) {
        const b2Vec2 w = b2Mul(xf, v);
        *lower = b2Min(*lower, w);
        *upper = b2Max(*upper, w);
    }
}

// ---- the kit ----

ParticleKit::ParticleKit(b2World* world) : world_(world) {}

// The kit owns its groups and frees them here without calling onGroupDestroyed. The world is only
// referred to and is left alone.
ParticleKit::~ParticleKit() {
    for (ParticleKitGroup* g : groups_) delete g;
}

// Keeps the three derived sizes in step, so the diameter should be changed only through here: a
// radius of 2 gives 4, 0.25 and 16. The radius must be above zero because of the division.
// Existing particles stay where they are.
void ParticleKit::SetRadius(float radius) {
    diameter = 2 * radius;
    inverseDiameter = 1 / diameter;
    squaredDiameter = diameter * diameter;
}

// A particle weighs as much as the grid square it stands for, so a filled shape has about density
// times its area. Density 1 and diameter 1 give 0.5625.
float ParticleKit::ParticleMass() const {
    const float stride = kStride * diameter;
    return density * stride * stride;
}

// Looks the pointer up without following it, so null and pointers to no current group simply
// answer false.
bool ParticleKit::HasGroup(const ParticleKitGroup* group) const {
    return group && std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

// All six arrays must grow together, since one index names the same particle in each. The count
// limit and the group's range are left to the callers.
void ParticleKit::Append(const ParticleKitParticleDef& def, ParticleKitGroup* group) {
    positions.push_back(def.position);
    velocities.push_back(def.velocity);
    flags.push_back(def.flags);
    colours.push_back(def.colour);
    userData.push_back(def.userData);
    groupOf.push_back(group);
}

// The returned index holds only until particles are reordered or removed, as JoinGroups and Step
// can do. A maxCount of zero or less means no limit.
int32_t ParticleKit::CreateParticle(const ParticleKitParticleDef& def) {
    if (maxCount > 0 && Count() >= maxCount) return -1;
    Append(def, nullptr);
    return Count() - 1;
}

// Fills the shape with particles on a grid and ties those whose flags ask for it. Null is returned
// only for a shape of no kind; a shape that yields no particles still gives a group with an empty
// range. The kit keeps ownership of the result.
ParticleKitGroup* ParticleKit::CreateGroup(const ParticleKitGroupDef& def) {
    if (def.shape.kind == ParticleKitShape::kNone) return nullptr;
    auto* g = new ParticleKitGroup;
    g->groupFlags = def.groupFlags;
    g->strength = def.strength;
    g->transform.Set(def.position, def.angle);
    g->destroyAutomatically = def.destroyAutomatically;
    g->userData = def.userData;
    // New particles are appended at the end of the arrays, so starting at the current count makes
    // the group one unbroken range.
    g->first = g->last = Count();
    groups_.push_back(g);
    const float stride = kStride * diameter;
    // The grid cell of each tied (spring, elastic or barrier) particle made, for finding its neighbours.
    using Cell = std::pair<int64_t, int64_t>;
    std::map<Cell, int32_t> cells;
    // The grid is laid out in the shape's own coordinates and turned afterwards by the group's
    // transform, so rotation does not change which points are filled.
    b2Transform identity;
    identity.SetIdentity();
    b2Vec2 lower, upper;
    def.shape.Bounds(identity, &lower, &upper);
    // A shape of more than a million grid points would take the machine's memory: it is left empty.
    constexpr double kMaxPoints = 1e6;
    const bool usable = stride > 0 && std::isfinite(stride) && std::isfinite(lower.x) && std::isfinite(upper.x) &&
                        std::isfinite(lower.y) && std::isfinite(upper.y);
    // With a stride of 0.75 and x from -1 to 1 this is 2 - (-2) = 4, so five columns from -1.5 to
    // 1.5 are tried and Contains keeps -0.75, 0 and 0.75.
    const double columns = usable ? std::ceil(double(upper.x) / stride) - std::floor(double(lower.x) / stride) : 0;
    const double rows = usable ? std::ceil(double(upper.y) / stride) - std::floor(double(lower.y) / stride) : 0;
    // A polygon with no vertices has inverted bounds: both spans are hugely negative, their
    // product is hugely positive, and so the group stays empty.
    if (usable && columns * rows < kMaxPoints) {
        // Grid points are whole multiples of the stride from the shape's origin, not from its
        // lower corner.
        const int64_t x0 = int64_t(std::floor(double(lower.x) / stride)), y0 = int64_t(std::floor(double(lower.y) / stride));
        for (int64_t row = 0; row <= int64_t(rows); ++row) {
            for (int64_t column = 0; column <= int64_t(columns); ++column) {
                const b2Vec2 local(float(double(x0 + column) * stride), float(double(y0 + row) * stride));
                if (!def.shape.Contains(identity, local)) continue;
                // This leaves only the current row. Later rows stop at their first inside point
                // too, so the limit is never passed.
                if (maxCount > 0 && Count() >= maxCount) break;
                ParticleKitParticleDef pd;
                pd.flags = def.flags;
                pd.position = b2Mul(g->transform, local);
                // The spin is about the group's position: an angular velocity of 2 at an offset of
                // (1,0) adds (0,2).
                pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
                pd.colour = def.colour;
                pd.userData = def.userData;
                // The count is read before Append, when it equals the index the new particle is
                // about to get; swapping the two lines would shift the ties by one.
                if (pd.flags & kParticle_PairFlags) cells[Cell(row, column)] = Count();
                Append(pd, g);
            }
        }
    }
    g->last = Count();
    // Spring, elastic and barrier particles are tied to their grid neighbours at the distance they start at;
    // elastic ones also to their diagonal neighbours, which resists shearing.
    for (const auto& entry : cells) {
        const Cell cell = entry.first;
        const int32_t a = entry.second;
        const auto tie = [&](int64_t dr, int64_t dc, bool diagonal) {
            auto it = cells.find(Cell(cell.first + dr, cell.second + dc));
            if (it == cells.end()) return;
            const int32_t b = it->second;
            const uint32_t f = flags[size_t(a)] | flags[size_t(b)];
            // The diagonal rest length, about 1.06 diameters at this stride, is more than a
            // contact spans, so these ties hold particles that do not touch.
            if ((f & kParticle_PairFlags) == 0 || (diagonal && !(f & kParticle_Elastic))) return;
            pairs_.push_back({a, b, b2Distance(positions[size_t(a)], positions[size_t(b)]), f});
        };
        // Only four of the eight directions are tried, because the opposite four are covered when
        // the neighbour's own entry is visited. Adding them would double the ties.
        tie(0, 1, false);
        tie(1, 0, false);
        tie(1, 1, true);
        tie(1, -1, true);
    }
    return g;
}

// Applies one reordering to the particle arrays, the ties and the group ranges. Contacts and the
// cell list are not remapped; Step rebuilds them before using them. Members of a group must be
// adjacent in the new order, or its range would take in strangers.
void ParticleKit::Permute(const std::vector<int32_t>& order) {
    // order[new index] = old index, for every particle.
    std::vector<int32_t> newIndex(positions.size(), -1);
    // Inverts the order, since ties hold old indices: the order {2, 0, 1} gives new indices 1, 2
    // and 0 for the old particles 0, 1 and 2.
    for (size_t k = 0; k < order.size(); ++k) newIndex[size_t(order[k])] = int32_t(k);
    auto apply = [&](auto& v) {
        // Values are read from a copy because writing in place would overwrite entries that are
        // still to be moved.
        auto copy = v;
        v.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) v[k] = copy[size_t(order[k])];
    };
    apply(positions);
    apply(velocities);
    apply(flags);
    apply(colours);
    apply(userData);
    apply(groupOf);
    std::vector<Pair> kept;
    for (Pair p : pairs_) {
        const int32_t a = newIndex[size_t(p.a)], b = newIndex[size_t(p.b)];
        if (a >= 0 && b >= 0) kept.push_back({a, b, p.rest, p.flags});
    }
    pairs_.swap(kept);
    // Each group's particles stay together: its range runs from its first to its last member.
    for (ParticleKitGroup* g : groups_) g->first = g->last = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        ParticleKitGroup* g = groupOf[size_t(i)];
        if (g == nullptr) continue;
        if (g->first < 0) g->first = i;
        g->last = i + 1;
    }
    for (ParticleKitGroup* g : groups_) {
        if (g->first >= 0) continue;
        // An empty group keeps an empty range where its particles were (before the particle now there).
        g->first = g->last = 0;
    }
}

// Moves b's particles to directly after a's, hands them to a and deletes b, so pointers to b are
// dead afterwards. Group a keeps its own strength, transform and user data and gains only b's
// flags. No ties are made across the seam. Unknown groups, or a group joined to itself, change
// nothing.
void ParticleKit::JoinGroups(ParticleKitGroup* a, ParticleKitGroup* b) {
    if (!HasGroup(a) || !HasGroup(b) || a == b) return;
    std::vector<int32_t> order;
    order.reserve(positions.size());
    const int32_t n = Count();
    bool placed = false;
    for (int32_t i = 0; i < n; ++i) {
        if (groupOf[size_t(i)] == b) continue;
        order.push_back(i);
        // With a at [0,2), a loose particle 2 and b at [3,5), the order becomes 0, 1, 3, 4, 2,
        // which keeps the joined range unbroken.
        if (!placed && i == a->last - 1 && a->Count() > 0) {
            for (int32_t j = b->first; j < b->last; ++j) order.push_back(j);
            placed = true;
        }
    }
    // An empty a has no last particle to follow, so b's particles go to the end.
    if (!placed)
        for (int32_t j = b->first; j < b->last; ++j) order.push_back(j);
    // Ownership changes after the order is built, which still looks for b's members, and before
    // Permute, which works out the ranges from the owners.
    for (int32_t j = b->first; j < b->last; ++j) groupOf[size_t(j)] = a;
    a->groupFlags |= b->groupFlags;
    Permute(order);
    DestroyGroup(b);
}

// Deletes the group but keeps its particles, which then belong to no group. The callback runs
// first, while the group and its particle range can still be read. The pointer must be a live
// group; it is not checked here.
void ParticleKit::DestroyGroup(ParticleKitGroup* g) {
    if (onGroupDestroyed) onGroupDestroyed(g);
    for (ParticleKitGroup*& owner : groupOf)
        if (owner == g) owner = nullptr;
    groups_.erase(std::remove(groups_.begin(), groups_.end(), g), groups_.end());
    delete g;
}

// Only marks the particles, so indices stay valid until the next Step removes them. The result
// counts all particles inside, including ones marked earlier.
int32_t ParticleKit::RemoveInShape(const ParticleKitShape& shape, const b2Transform& xf) {
    int32_t marked = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (!shape.Contains(xf, positions[size_t(i)])) continue;
        flags[size_t(i)] |= kParticle_Zombie;
        ++marked;
    }
    return marked;
}

// Works out mass, centre, mean velocity, inertia and spin from the current particles. Step calls
// it for rigid groups only, so for other groups the values are as old as the last call.
void ParticleKit::UpdateStatistics(ParticleKitGroup* g) {
    if (!HasGroup(g)) return;
    const float m = ParticleMass();
    g->mass = m * float(g->Count());
    g->centre.SetZero();
    g->linearVelocity.SetZero();
    for (int32_t i = g->first; i < g->last; ++i) {
        g->centre += positions[size_t(i)];
        g->linearVelocity += velocities[size_t(i)];
    }
    if (g->Count() > 0) {
        g->centre *= 1.0f / float(g->Count());
        g->linearVelocity *= 1.0f / float(g->Count());
    }
    // A second pass is needed because offsets and relative velocities are taken from the means
    // found above. Two unit masses at (1,0) and (-1,0) moving at (0,1) and (0,-1) give inertia 2,
    // angular momentum 2 and spin 1.
    g->inertia = 0;
    float angular = 0;
    for (int32_t i = g->first; i < g->last; ++i) {
        const b2Vec2 r = positions[size_t(i)] - g->centre, v = velocities[size_t(i)] - g->linearVelocity;
        g->inertia += m * b2Dot(r, r);
        angular += m * Cross(r, v);
    }
    // A single particle sits on its own centre and has no inertia, so its spin is zero rather than
    // 0/0.
    g->angularVelocity = g->inertia > 0 ? angular / g->inertia : 0;
}

// Packs the survivors to the front in their old order, then drops groups that are empty and may
// go. The group check runs even when no particle was removed, so groups emptied in other ways are
// dropped as well.
void ParticleKit::RemoveZombies() {
    bool any = false;
    for (uint32_t f : flags) any = any || (f & kParticle_Zombie);
    if (any) {
        const int32_t n = Count();
        // The extra entry is there because a group's end may equal n. If particles 1 and 3 of five
        // are removed, the counts are 0, 1, 1, 2, 2, 3, and a group at [1,4) becomes [1,2).
        std::vector<int32_t> survivorsBefore(size_t(n) + 1, 0), newIndex(size_t(n), -1);
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i) {
            survivorsBefore[size_t(i)] = kept;
            if (flags[size_t(i)] & kParticle_Zombie) continue;
            newIndex[size_t(i)] = kept;
            // Copying in place is sound because kept never exceeds i, so no entry is overwritten
            // before it has been read.
            positions[size_t(kept)] = positions[size_t(i)];
            velocities[size_t(kept)] = velocities[size_t(i)];
            flags[size_t(kept)] = flags[size_t(i)];
            colours[size_t(kept)] = colours[size_t(i)];
            userData[size_t(kept)] = userData[size_t(i)];
            groupOf[size_t(kept)] = groupOf[size_t(i)];
            ++kept;
        }
        survivorsBefore[size_t(n)] = kept;
        positions.resize(size_t(kept));
        velocities.resize(size_t(kept));
        flags.resize(size_t(kept));
        colours.resize(size_t(kept));
        userData.resize(size_t(kept));
        groupOf.resize(size_t(kept));
        for (ParticleKitGroup* g : groups_) {
            g->first = survivorsBefore[size_t(g->first)];
            g->last = survivorsBefore[size_t(g->last)];
        }
        std::vector<Pair> pairs;
        for (Pair p : pairs_) {
            const int32_t a = newIndex[size_t(p.a)], b = newIndex[size_t(p.b)];
            if (a >= 0 && b >= 0) pairs.push_back({a, b, p.rest, p.flags});
        }
        pairs_.swap(pairs);
    }
    for (size_t k = 0; k < groups_.size();) {
        ParticleKitGroup* g = groups_[k];
        if (g->Count() == 0 && g->destroyAutomatically && !(g->groupFlags & kParticleGroup_CanBeEmpty)) {
            // The index stays put here, since the next group slides into this slot.
            DestroyGroup(g);  // removes it from groups_
        } else {
            ++k;
        }
    }
}

// Packs the grid cell of a point into one number, x in the upper half and y in the lower. Sorting
// by it puts a column's cells next to each other by rising y, which the range searches rely on.
uint64_t ParticleKit::CellKey(b2Vec2 p) const {
    const auto cell = [&](float v) {
        // Cells are one diameter wide and shifted by 2^31, so cell -1 becomes 2147483647 and cell
        // 0 becomes 2147483648, keeping their order as unsigned numbers. The clamp also leaves
        // room to add or subtract 1 without spilling into the other half.
        float c = std::floor(v * inverseDiameter);
        if (std::isnan(c)) c = 0;
        // Far-off or broken positions share the outermost cells rather than overflowing.
        return uint32_t(int64_t(std::clamp(c, -1.0e9f, 1.0e9f)) + (int64_t(1) << 31));
    };
    return (uint64_t(cell(p.x)) << 32) | cell(p.y);
}

// Rebuilds the sorted cell list and, from it, the pairs of particles closer than one diameter. A
// cell is one diameter wide, so touching particles lie in the same cell or in adjoining ones.
void ParticleKit::FindContacts() {
    const int32_t n = Count();
    proxies_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) proxies_[size_t(i)] = {CellKey(positions[size_t(i)]), i};
    std::sort(proxies_.begin(), proxies_.end(), [](const Proxy& a, const Proxy& b) { return a.key < b.key; });
    contacts_.clear();
    auto test = [&](int32_t a, int32_t b) {
        const b2Vec2 d = positions[size_t(b)] - positions[size_t(a)];
        const float d2 = b2Dot(d, d);
        if (d2 >= squaredDiameter) return;
        // Two walls never move, so a contact between them would have no effect.
        if ((flags[size_t(a)] & flags[size_t(b)] & kParticle_Wall) != 0) return;
        const float len = std::sqrt(d2);
        // Particles on the same spot have no direction between them; a fixed one lets the pressure
        // pass still separate them.
        const b2Vec2 normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0, 1);
        // The weight falls from 1 at the same spot to 0 at one diameter, so a gap of 0.75
        // diameters gives 0.25. The normal points from a to b, and the signs in Step depend on
        // that.
        contacts_.push_back({a, b, 1 - len * inverseDiameter, normal});
    };
    auto lower = [&](uint64_t key) {
        return std::lower_bound(proxies_.begin(), proxies_.end(), key,
                                [](const Proxy& p, uint64_t k) { return p.key < k; });
    };
    // Each cell meets itself and four of its neighbours, so each pair is found once.
    for (auto cellBegin = proxies_.begin(); cellBegin != proxies_.end();) {
        const uint64_t key = cellBegin->key;
        auto cellEnd = cellBegin;
        while (cellEnd != proxies_.end() && cellEnd->key == key) ++cellEnd;
        for (auto p = cellBegin; p != cellEnd; ++p)
            for (auto q = p + 1; q != cellEnd; ++q) test(p->index, q->index);
        const uint64_t x = key >> 32, y = key & 0xFFFFFFFFu;
        const uint64_t below = (x << 32) | (y + 1);
        for (auto q = lower(below); q != proxies_.end() && q->key == below; ++q)
            for (auto p = cellBegin; p != cellEnd; ++p) test(p->index, q->index);
        // The three cells of the next column have consecutive keys, so one search and a single
        // walk cover them. Neighbours on the other side find this cell from their own turn.
        const uint64_t right0 = ((x + 1) << 32) | (y - 1), right2 = ((x + 1) << 32) | (y + 1);
        for (auto q = lower(right0); q != proxies_.end() && q->key <= right2; ++q)
            for (auto p = cellBegin; p != cellEnd; ++p) test(p->index, q->index);
        cellBegin = cellEnd;
    }
}

// Lists the particles near solid fixtures with their distance and normal. FindContacts must have
// run first, since ForEachInBox may read its cell list.
void ParticleKit::FindBodyContacts() {
    bodyContacts_.clear();
    const int32_t n = Count();
    if (n == 0 || world_ == nullptr) return;
    // One box round all the particles needs only a single world query; the fixtures found are then
    // matched to particles through the cell list.
    b2AABB all;
    all.lowerBound = all.upperBound = positions[0];
    for (const b2Vec2& p : positions) {
        all.lowerBound = b2Min(all.lowerBound, p);
        all.upperBound = b2Max(all.upperBound, p);
    }
    const b2Vec2 grow(2 * diameter, 2 * diameter);
    all.lowerBound -= grow;
    all.upperBound += grow;
    // Non-finite positions can make the box invalid, and then no body contacts are found for this
    // step.
    if (!all.IsValid()) return;
    struct Query : b2QueryCallback {
        std::vector<std::pair<b2Fixture*, int32_t>> found;
        b2AABB box;
        bool ReportFixture(b2Fixture* f) override {
            // Sensors take no part in collisions. Returning true keeps the query going.
            if (f->IsSensor()) return true;
            for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c)
                if (b2TestOverlap(f->GetAABB(c), box)) found.push_back({f, c});
            return true;
        }
    } query;
    query.box = all;
    world_->QueryAABB(&query, all);
    // Far enough for the most a particle moves in a step (one diameter) to be seen before it touches.
    const float reach = 1.5f * diameter + b2_linearSlop;
    const b2Vec2 margin(reach, reach);
    for (const auto& found : query.found) {
        b2Fixture* fixture = found.first;
        const int32_t child = found.second;
        b2AABB box = fixture->GetAABB(child);
        box.lowerBound -= margin;
        box.upperBound += margin;
        auto consider = [&](int32_t i) {
            const b2Vec2 p = positions[size_t(i)];
            // This cheap box test comes first because ForEachInBox may hand over particles well
            // outside the box.
            if (p.x < box.lowerBound.x || p.y < box.lowerBound.y || p.x > box.upperBound.x || p.y > box.upperBound.y)
                return;
            float d;
            b2Vec2 normal;
            if (FixtureDistance(fixture, child, p, &d, &normal) && d < reach)
                bodyContacts_.push_back({i, fixture, child, d, normal});
        };
        ForEachInBox(box, consider);
    }
}

// Calls fn for at least the particles inside the box, often for more, so fn must do its own exact
// test. The cell list must match the current positions and fn must not change them.
template <typename Fn>
void ParticleKit::ForEachInBox(const b2AABB& box, Fn&& fn) const {
    // Cells of the box when they are fewer than the particles, else every particle.
    const int32_t n = Count();
    const double cellsX = double(box.upperBound.x - box.lowerBound.x) * inverseDiameter + 1;
    const double cellsY = double(box.upperBound.y - box.lowerBound.y) * inverseDiameter + 1;
    if (cellsX * cellsY < double(n)) {
        const uint64_t lo = CellKey(box.lowerBound), hi = CellKey(box.upperBound);
        // Keys of one column are contiguous but a box spans several columns, so each column gets
        // its own search.
        for (uint64_t x = lo >> 32; x <= hi >> 32; ++x) {
            const uint64_t from = (x << 32) | (lo & 0xFFFFFFFFu), to = (x << 32) | (hi & 0xFFFFFFFFu);
            auto q = std::lower_bound(proxies_.begin(), proxies_.end(), from,
                                      [](const Proxy& p, uint64_t k) { return p.key < k; });
            for (; q != proxies_.end() && q->key <= to; ++q) fn(q->index);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) fn(i);
    }
}

void ParticleKit::TieReactive() {
    // A reactive particle ties itself to each particle it touches, when both are of the kinds that can be tied
    // (tied kinds or walls), at the distance they touch at; pairs already tied are not tied again.
    constexpr uint32_t kTieable = kParticle_PairFlags | kParticle_Wall;
    // Ordering the two indices gives a tie the same key whichever end is named first.
    const auto key = [](int32_t a, int32_t b) {
        return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
    };
    std::unordered_set<uint64_t> tied;
    for (const Pair& p : pairs_) tied.insert(key(p.a, p.b));
    for (const Contact& c : contacts_) {
        const uint32_t fa = flags[size_t(c.a)], fb = flags[size_t(c.b)];
        if (!((fa | fb) & kParticle_Reactive) || !(fa & kTieable) || !(fb & kTieable)) continue;
        if (!tied.insert(key(c.a, c.b)).second) continue;
        // The flags are stored as they are now: springs in Step go by this copy, while
        // SolveBarriers looks at the particles' current flags.
        pairs_.push_back({c.a, c.b, b2Distance(positions[size_t(c.a)], positions[size_t(c.b)]), fa | fb});
    }
}

void ParticleKit::SolveStaticPressure() {
    // Each static-pressure particle's pressure is relaxed towards the weighted pressure of its static-pressure
    // neighbours plus its own compression, so that the weight above a particle is carried through the ones
    // below it rather than by squeezing them together.
    const int32_t n = Count();
    // Pressures start from zero in each step, so nothing is carried over and the number of rounds
    // decides how far pressure spreads through a pile.
    staticPressures_.assign(size_t(n), 0);
    for (int32_t k = 0; k < staticPressureIterations; ++k) {
        // Neighbour sums are gathered from the previous round before any pressure is updated, so
        // the result does not depend on particle order.
        neighbourPressures_.assign(size_t(n), 0);
        for (const Contact& c : contacts_) {
            if (!(flags[size_t(c.a)] & flags[size_t(c.b)] & kParticle_StaticPressure)) continue;
            neighbourPressures_[size_t(c.a)] += c.weight * staticPressures_[size_t(c.b)];
            neighbourPressures_[size_t(c.b)] += c.weight * staticPressures_[size_t(c.a)];
        }
        for (int32_t i = 0; i < n; ++i) {
            if (!(flags[size_t(i)] & kParticle_StaticPressure)) continue;
            const float w = weights_[size_t(i)];
            // With strength and relaxation both 0.2, a weight of 1.5 and no pressure around it,
            // the first round gives 0.2 * 0.5 / 1.7, about 0.06.
            const float p = (neighbourPressures_[size_t(i)] + staticPressureStrength * (w - kMinWeight)) /
                            (w + staticPressureRelaxation);
            // Loosely packed particles, with a weight below 1, would come out negative and pull
            // their neighbours in, so zero is the floor.
            staticPressures_[size_t(i)] = std::max(0.0f, p);
        }
    }
}

void ParticleKit::SolveBarriers(float dt) {
    // Each tie between two barrier particles is a segment that moves with them through the step. A particle whose
    // path would meet the segment within the step takes the segment's velocity at the meeting point instead, so
    // that it stays on its side.
    const float reach = diameter;  // the most a particle moves in a step
    for (const Pair& p : pairs_) {
        if (!(flags[size_t(p.a)] & flags[size_t(p.b)] & kParticle_Barrier)) continue;
        const b2Vec2 pa = positions[size_t(p.a)], pb = positions[size_t(p.b)];
        const b2Vec2 va = velocities[size_t(p.a)], vb = velocities[size_t(p.b)];
        b2AABB box;
        // The box covers the tie at the start and the end of the step, grown by the distance
        // another particle may travel to reach it.
        box.lowerBound = b2Min(b2Min(pa, pb), b2Min(pa + dt * va, pb + dt * vb)) - b2Vec2(reach, reach);
        box.upperBound = b2Max(b2Max(pa, pb), b2Max(pa + dt * va, pb + dt * vb)) + b2Vec2(reach, reach);
        if (!box.IsValid()) continue;
        const b2Vec2 e = pb - pa, de = dt * (vb - va);
        ForEachInBox(box, [&](int32_t c) {
            if (c == p.a || c == p.b || (flags[size_t(c)] & kParticle_Wall)) return;
            const b2Vec2 pc = positions[size_t(c)], vc = velocities[size_t(c)];
            // The fractions u of the step at which the particle lies on the segment's line:
            // cross(e + u de, d + u dd) = 0.
            const b2Vec2 d = pc - pa, dd = dt * (vc - va);
            // These are the terms of that equation in u. For a still tie from (0,0) to (1,0) and a
            // particle at (0.5,0.5) moving by (0,-1), they are 0, -1 and 0.5, so u is 0.5: they
            // meet halfway through the step.
            const float qa = Cross(de, dd), qb = Cross(e, dd) + Cross(de, d), qc = Cross(e, d);
            float roots[2];
            int32_t count = 0;
            if (std::fabs(qa) < b2_epsilon) {
                // Neither term depends on u, so the particle's offset from the line does not
                // change and there is no single moment of crossing.
                if (std::fabs(qb) < b2_epsilon) return;
                roots[count++] = -qc / qb;
            } else {
                const float disc = qb * qb - 4 * qa * qc;
                if (disc < 0) return;
                const float root = std::sqrt(disc);
                roots[count++] = (-qb - root) / (2 * qa);
                roots[count++] = (-qb + root) / (2 * qa);
                // A negative qa swaps the roots, and the earliest meeting has to be tried first.
                if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
            }
            for (int32_t k = 0; k < count; ++k) {
                const float u = roots[k];
                if (!(u >= 0 && u <= 1)) continue;
                const b2Vec2 qe = e + u * de, qd = d + u * dd;
                const float len2 = b2Dot(qe, qe);
                if (len2 <= b2_epsilon) continue;
                // Being on the endless line is not enough: only a share from 0 to 1 lies between
                // the two tied particles.
                const float along = b2Dot(qd, qe) / len2;
                if (!(along >= 0 && along <= 1)) continue;
                velocities[size_t(c)] = va + along * (vb - va);
                return;
            }
        });
    }
}

// Advances the particles by dt. Without particles, or with a dt that is not above zero, only the
// removal of marked particles takes place. Passes work on the velocities left by the ones before,
// so their order affects the result.
void ParticleKit::Step(float dt, b2Vec2 gravity) {
    RemoveZombies();
    const int32_t n = Count();
    if (n == 0 || !(dt > 0)) return;
    const float invDt = 1 / dt;
    // This is the speed that crosses one diameter in a step: diameter 0.1 and dt 1/60 give 6.
    // Scaling the pushes by it ties their strength to particle size and step length.
    const float criticalVelocity = diameter * invDt;
    const float mass = ParticleMass();
    uint32_t allFlags = 0;
    for (uint32_t f : flags) allFlags |= f;
    bool anySolid = false, anyRigid = false;
    for (const ParticleKitGroup* g : groups_) {
        anySolid = anySolid || (g->groupFlags & kParticleGroup_Solid);
        anyRigid = anyRigid || (g->groupFlags & kParticleGroup_Rigid);
    }

    FindContacts();
    FindBodyContacts();
    // This follows the contact search it reads and precedes the spring pass, so new ties already
    // act in this step.
    if (allFlags & kParticle_Reactive) TieReactive();

    // The sums measure how crowded each particle is. Static pressure, tension and pressure all
    // read them, so they come first.
    weights_.assign(size_t(n), 0);
    for (const Contact& c : contacts_) {
        weights_[size_t(c.a)] += c.weight;
        weights_[size_t(c.b)] += c.weight;
    }
    const bool staticPressure = (allFlags & kParticle_StaticPressure) != 0;
    if (staticPressure) SolveStaticPressure();

    const b2Vec2 g = dt * gravityScale * gravity;
    for (int32_t i = 0; i < n; ++i) velocities[size_t(i)] += g;

    if (allFlags & kParticle_Viscous) {
        for (const Contact& c : contacts_) {
            if (((flags[size_t(c.a)] | flags[size_t(c.b)]) & kParticle_Viscous) == 0) continue;
            // Both particles change by half in opposite directions, so their total momentum is
            // kept; the other pair passes split their changes the same way.
            const b2Vec2 f = viscousStrength * c.weight * (velocities[size_t(c.b)] - velocities[size_t(c.a)]);
            velocities[size_t(c.a)] += 0.5f * f;
            velocities[size_t(c.b)] -= 0.5f * f;
        }
    }
    if (allFlags & kParticle_Powder) {
        // Powder pushes only when closer than 0.75 diameters, so grains at their filling distance
        // do not spread apart.
        const float minWeight = 1 - kStride;
        for (const Contact& c : contacts_) {
            if (((flags[size_t(c.a)] | flags[size_t(c.b)]) & kParticle_Powder) == 0 || c.weight <= minWeight) continue;
            const b2Vec2 f = powderStrength * criticalVelocity * (c.weight - minWeight) * c.normal;
            velocities[size_t(c.a)] -= 0.5f * f;
            velocities[size_t(c.b)] += 0.5f * f;
        }
    }
    if (allFlags & kParticle_Tensile) {
        accumulation_.assign(size_t(n), b2Vec2(0, 0));
        for (const Contact& c : contacts_) {
            if (((flags[size_t(c.a)] | flags[size_t(c.b)]) & kParticle_Tensile) == 0) continue;
            // The factor is zero both at first touch and at full overlap, and peaks at 0.25 for a
            // weight of 0.5. The sums cancel where neighbours lie all round and point outwards at
            // the rim.
            const b2Vec2 w = c.weight * (1 - c.weight) * c.normal;
            accumulation_[size_t(c.a)] -= w;
            accumulation_[size_t(c.b)] += w;
        }
        for (const Contact& c : contacts_) {
            if (((flags[size_t(c.a)] | flags[size_t(c.b)]) & kParticle_Tensile) == 0) continue;
            const float h = weights_[size_t(c.a)] + weights_[size_t(c.b)];
            const b2Vec2 s = accumulation_[size_t(c.b)] - accumulation_[size_t(c.a)];
            // A weight sum below 2 marks thinly surrounded particles: at h = 1.5 the first term is
            // -0.5 times its strength, and a negative value draws the pair together.
            const float fn = (tensionPressure * (h - 2) + tensionNormal * b2Dot(s, c.normal)) * criticalVelocity * c.weight;
            velocities[size_t(c.a)] -= 0.5f * fn * c.normal;
            velocities[size_t(c.b)] += 0.5f * fn * c.normal;
        }
    }
    if (allFlags & kParticle_ColourMixing) {
        const float k = colourMixingStrength * 0.5f;
        for (const Contact& c : contacts_) {
            if ((flags[size_t(c.a)] & flags[size_t(c.b)] & kParticle_ColourMixing) == 0) continue;
            ParticleKitColour& a = colours[size_t(c.a)];
            ParticleKitColour& b = colours[size_t(c.b)];
            auto mix = [k](uint8_t& x, uint8_t& y) {
                // With strength 0.5, values of 100 and 200 move by 25 to 125 and 175, keeping
                // their sum. Small differences truncate to zero and stay. The strength must lie
                // between 0 and 2, or a value could leave the byte range.
                const int32_t d = int32_t(float(int32_t(y) - int32_t(x)) * k);
                x = uint8_t(int32_t(x) + d);
                y = uint8_t(int32_t(y) - d);
            };
            mix(a.r, b.r);
            mix(a.g, b.g);
            mix(a.b, b.b);
            mix(a.a, b.a);
        }
    }

    // Pressure: particles packed closer than their rest spacing push each other apart.
    {
        const float restWeight = 1 - kStride;
        for (const Contact& c : contacts_) {
            // Weights of 1.5 and 2.5 give h = 0.5 + 1.0: the second is cut to 2 first, which
            // limits the push in dense heaps.
            const float wa = std::min(weights_[size_t(c.a)], kMaxWeight), wb = std::min(weights_[size_t(c.b)], kMaxWeight);
            float h = std::max(0.0f, wa - kMinWeight) + std::max(0.0f, wb - kMinWeight);
            if (staticPressure) h += staticPressures_[size_t(c.a)] + staticPressures_[size_t(c.b)];
            float push = pressureStrength * criticalVelocity * c.weight * h;
            // Close pairs are always pushed apart, so that two particles never sit on one spot.
            if (c.weight > restWeight) push += pressureStrength * criticalVelocity * (c.weight - restWeight);
            if (anySolid) {
                const ParticleKitGroup* ga = groupOf[size_t(c.a)];
                const ParticleKitGroup* gb = groupOf[size_t(c.b)];
                if (ga != gb && ((ga && (ga->groupFlags & kParticleGroup_Solid)) || (gb && (gb->groupFlags & kParticleGroup_Solid))))
                    push += ejectionStrength * criticalVelocity * c.weight;
            }
            // Repulsive particles push those of other groups away (particles of no group are one group).
            if (((flags[size_t(c.a)] | flags[size_t(c.b)]) & kParticle_Repulsive) && groupOf[size_t(c.a)] != groupOf[size_t(c.b)])
                push += repulsiveStrength * criticalVelocity * c.weight;
            velocities[size_t(c.a)] -= 0.5f * push * c.normal;
            velocities[size_t(c.b)] += 0.5f * push * c.normal;
        }
    }

    // Particles that run into each other lose their approach speed (by the damping and how deep they overlap),
    // so that pressure does not throw them apart again.
    {
        const float keep = std::clamp(damping, 0.0f, 1.0f);
        for (const Contact& c : contacts_) {
            const float vn = b2Dot(velocities[size_t(c.b)] - velocities[size_t(c.a)], c.normal);
            // Pairs that already move apart are left alone, so the pushes just given are not taken
            // back.
            if (vn >= 0) continue;
            // With keep at 0.5 and a closing speed of 4, both particles change by 1 and the
            // closing speed drops to 2.
            const b2Vec2 f = 0.5f * keep * vn * c.normal;
            velocities[size_t(c.a)] += f;
            velocities[size_t(c.b)] -= f;
        }
    }

    // Springs and elastic ties pull towards their rest length.
    for (const Pair& p : pairs_) {
        if (!(p.flags & (kParticle_Spring | kParticle_Elastic))) continue;
        // The stretch is measured where the two particles would be after the step, so motion that
        // already restores the length is not added twice.
        const b2Vec2 pa = positions[size_t(p.a)] + dt * velocities[size_t(p.a)];
        const b2Vec2 pb = positions[size_t(p.b)] + dt * velocities[size_t(p.b)];
        b2Vec2 d = pb - pa;
        const float len = d.Normalize();
        if (len <= b2_epsilon) continue;
        float strength = (p.flags & kParticle_Elastic) ? elasticStrength : springStrength;
        if (ParticleKitGroup* g = groupOf[size_t(p.a)]) strength *= g->strength;
        // At full strength the predicted gap closes in one step: length 3, rest 2 and dt 0.5 give
        // a change of 1 at both ends, which moves them 0.5 each.
        const b2Vec2 f = 0.5f * strength * (len - p.rest) * invDt * d;
        velocities[size_t(p.a)] += f;
        velocities[size_t(p.b)] -= f;
    }

    // At most one diameter a step.
    const float limit2 = criticalVelocity * criticalVelocity;
    // The contact search and barrier boxes reach only as far as a particle moving one diameter, so
    // this has to follow the force passes. Scaling keeps the direction.
    for (b2Vec2& v : velocities) {
        const float v2 = b2Dot(v, v);
        if (v2 > limit2) v *= std::sqrt(limit2 / v2);
    }

    if (anyRigid) {
        for (ParticleKitGroup* grp : groups_) {
            if (!(grp->groupFlags & kParticleGroup_Rigid) || grp->Count() == 0) continue;
            // Statistics are taken after all the forces, so the group moves with the mean effect
            // of the pushes on its members, which then keep their places relative to one another.
            UpdateStatistics(grp);
            for (int32_t i = grp->first; i < grp->last; ++i)
                velocities[size_t(i)] =
                    grp->linearVelocity + b2Cross(grp->angularVelocity, positions[size_t(i)] - grp->centre);
            const b2Rot turn(dt * grp->angularVelocity);
            // The transform's origin need not be the centre of the particles, so it is carried
            // round that centre as well as along with it.
            const b2Vec2 p = grp->centre + dt * grp->linearVelocity + b2Mul(turn, grp->transform.p - grp->centre);
            grp->transform.Set(p, turn.GetAngle() + grp->transform.q.GetAngle());
        }
    }

    // Fixtures: a particle may not come closer to a surface than its radius. A particle still away from it may
    // close the gap within the step but not pass it (so that a fast particle cannot cross a thin fixture); one
    // touching it loses its approach speed by the damping (the rest bounces back). A dynamic body receives the
    // momentum the particle loses.
    const float radius = diameter * 0.5f;
    const float keep = std::clamp(damping, 0.0f, 1.0f);
    for (const BodyContact& c : bodyContacts_) {
        const size_t i = size_t(c.index);
        if (flags[i] & kParticle_Wall) continue;
        b2Body* body = c.fixture->GetBody();
        // The velocity is taken at the particle's position, so a spinning body's surface speed
        // counts as well.
        const b2Vec2 bodyVelocity = body->GetLinearVelocityFromWorldPoint(positions[i]);
        const float approach = b2Dot(velocities[i] - bodyVelocity, c.normal);
        float allowed = 0;
        if (c.distance > radius) {
            // A centre 0.8 from the surface with radius 0.5 and dt 0.1 may approach at 3 at most;
            // at 5 it is slowed by 2 and ends exactly one radius away.
            allowed = (radius - c.distance) * invDt;
        } else if (approach < 0) {
            // With damping 0.75, an approach speed of 4 turns into a departing speed of 1.
            allowed = -(1 - keep) * approach;
        }
        if (approach >= allowed) continue;
        const b2Vec2 change = (allowed - approach) * c.normal;
        velocities[i] += change;
        // The finite test keeps a broken particle velocity from spreading into the physics world.
        // The impulse also wakes a sleeping body.
        if (body->GetType() == b2_dynamicBody && std::isfinite(change.x) && std::isfinite(change.y))
            body->ApplyLinearImpulse(-mass * change, positions[i], true);
    }

    // Barriers come last among the velocity changes, since a later push could drive a particle
    // through after all. Positions have not moved yet, so the cell list is still valid.
    if (allFlags & kParticle_Barrier) SolveBarriers(dt);

    for (int32_t i = 0; i < n; ++i) {
        // Walls gather velocity in the passes above like other particles; clearing it here keeps
        // them in place and stops it building up from step to step.
        if (flags[size_t(i)] & kParticle_Wall) {
            velocities[size_t(i)].SetZero();
            continue;
        }
        positions[size_t(i)] += dt * velocities[size_t(i)];
    }
    // A particle left inside a surface (pushed there by its neighbours or a moving body) is put back onto it.
    for (const BodyContact& c : bodyContacts_) {
        const size_t i = size_t(c.index);
        if (flags[i] & kParticle_Wall) continue;
        float d;
        b2Vec2 normal;
        // The distance is measured again because positions have just changed. A centre 0.1 deep
        // with radius 0.5 moves out by 0.6. Only the position is corrected; the velocity stays as
        // it is.
        if (FixtureDistance(c.fixture, c.child, positions[i], &d, &normal) && d < radius)
            positions[i] += (radius - d) * normal;
    }
}
