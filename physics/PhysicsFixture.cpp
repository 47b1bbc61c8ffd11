// Fixture templates, their binding to instances as bodies, and the per-instance body record.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "instances/CInstance.h"
#include "graphics/GR_Draw.h"
#include "instances/CObject.h"
#include "physics/CPhysicsWorld.h"
#include "physics/PhysicsJoint.h"
#include "rooms/CRoom.h"
#include "script/Error.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMaxPolygonPoints = 32;
// Library polygons take at most this many vertices; larger convex polygons are split into fans of this size.
constexpr int32_t kLibraryPolygonVertices = b2_maxPolygonVertices;

// The map owns the templates: PhysicsFixture_Create allocates them and PhysicsFixture_Delete frees
// them. Being local to a function, it is built on first use and so does not depend on the order in
// which globals are initialised.
std::unordered_map<int32_t, CPhysicsFixture*>& Fixtures() {
    static std::unordered_map<int32_t, CPhysicsFixture*> fixtures;
    return fixtures;
}
// Ids start at 1 and are never reused while the program runs.
int32_t s_nextFixtureId = 1;

// The name used in error messages. The placeholder keeps a null instance, object or name from
// reaching a %s.
const char* NameOf(const CInstance* inst) {
    return inst && inst->object && inst->object->name ? inst->object->name : "<undefined>";
}

bool Finite(float v) { return std::isfinite(v); }

// Whether the library accepts the points as a convex polygon: finite, at least 3 after welding points closer
// than its weld distance, and a positive area (its hull and centroid assert otherwise).
bool PolygonAcceptable(const b2Vec2* v, int32_t n) {
    if (n < 3 || n > kLibraryPolygonVertices) return false;
    // Squared distances are compared with the squared weld distance, which spares a square root.
    // Points that weld count once, so four corners of which two coincide leave three and can still
    // pass.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> kept;
    for (int32_t i = 0; i < n; ++i) {
        if (!Finite(v[i].x) || !Finite(v[i].y)) return false;
        bool unique = true;
        for (const b2Vec2& k : kept)
            if (b2DistanceSquared(k, v[i]) < weld * weld) unique = false;
        if (unique) kept.push_back(v[i]);
    }
    if (kept.size() < 3) return false;
    double area = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const b2Vec2& p = kept[i];
        const b2Vec2& q = kept[(i + 1) % kept.size()];
        // The shoelace sum, which gives twice the signed area. For (0,0), (1,0), (1,1) the terms
        // are 0, 1 and 0, so the area is 0.5. Doubles keep small areas from being lost when large
        // products cancel, and fabs below accepts either winding.
        area += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::fabs(area) * 0.5 > 1e-6;
}

// The library shapes of a template, moved by (dx, dy) metres and rotated by angle radians about the body
// origin, or an empty list with a message naming the instance's object.
struct BuiltShapes {
    std::vector<b2CircleShape> circles;
    std::vector<b2PolygonShape> polygons;
    std::vector<b2EdgeShape> edges;
    // A chain shape frees its vertices with itself and a copy would share them: each is made in place, never copied.
    std::deque<b2ChainShape> chains;
    // The pointers lead into this object's own containers, so they hold only while it lives and
    // nothing more is added to it. That is long enough for CreateBody, since the library clones a
    // shape when it makes a fixture.
    std::vector<const b2Shape*> All() const {
        std::vector<const b2Shape*> out;
        for (auto& s : circles) out.push_back(&s);
        for (auto& s : polygons) out.push_back(&s);
        for (auto& s : edges) out.push_back(&s);
        for (auto& s : chains) out.push_back(&s);
        return out;
    }
};

// Checks a template's data and turns it into library shapes, raising an error and returning false
// where the library would assert or the shape would be degenerate. A failure part way through a
// fan can leave earlier pieces in out, so the caller must drop the whole result.
bool BuildShapes(const CPhysicsFixture* f, const CInstance* inst, b2Vec2 offset, BuiltShapes* out) {
    const size_t n = f->points.size() / 2;
    std::vector<b2Vec2> pts(n);
    // Points are stored as x, y pairs in metres. Only the offset is added here; the instance's
    // angle reaches the shapes through the body's own angle.
    for (size_t i = 0; i < n; ++i) pts[i] = b2Vec2(f->points[2 * i] + offset.x, f->points[2 * i + 1] + offset.y);
    switch (f->shape) {
    case kPhysicsShape_Circle: {
        // The finite test comes as well as the sign test because NaN <= 0 is false, which would
        // let a NaN radius through.
        if (!Finite(f->radius) || f->radius <= 0) {
            Error_Raise("Invalid circle radius %g in fixture for %s", double(f->radius), NameOf(inst));
            return false;
        }
        b2CircleShape c;
        c.m_radius = f->radius;
        // A circle has no points, so the offset itself becomes its centre.
        c.m_p = offset;
        out->circles.push_back(c);
        return true;
    }
    case kPhysicsShape_Edge: {
        if (n != 2 || !Finite(pts[0].x) || !Finite(pts[0].y) || !Finite(pts[1].x) || !Finite(pts[1].y) ||
            b2DistanceSquared(pts[0], pts[1]) <= b2_linearSlop * b2_linearSlop) {
            Error_Raise("Invalid edge shape in fixture for %s", NameOf(inst));
            return false;
        }
        b2EdgeShape e;
        e.SetTwoSided(pts[0], pts[1]);
        out->edges.push_back(e);
        return true;
    }
    case kPhysicsShape_Polygon: {
        if (n <= 2) {
            Error_Raise("Too few vertices in polygon shape fixture for %s", NameOf(inst));
            return false;
        }
        // A fan from vertex 0: pieces of up to the library's vertex count sharing an edge, each convex, and
        // together the whole convex polygon (so their masses sum to its mass).
        for (size_t start = 1; start + 1 < n; start += size_t(kLibraryPolygonVertices - 2)) {
            b2Vec2 piece[kLibraryPolygonVertices];
            int32_t count = 0;
            piece[count++] = pts[0];
            for (size_t k = start; k < n && count < kLibraryPolygonVertices; ++k) piece[count++] = pts[k];
            if (!PolygonAcceptable(piece, count)) {
                Error_Raise("Degenerate polygon shape in fixture for %s", NameOf(inst));
                return false;
            }
            b2PolygonShape p;
            p.Set(piece, count);
            out->polygons.push_back(p);
        }
        return true;
    }
    case kPhysicsShape_Chain: {
        // A loop needs three points and an open chain two. Neighbouring points must also lie
        // further apart than the linear slop, since the library asserts on closer ones.
        bool ok = n >= (f->closed ? 3u : 2u);
        for (size_t i = 0; ok && i < n; ++i) {
            ok = Finite(pts[i].x) && Finite(pts[i].y);
            if (ok && i > 0) ok = b2DistanceSquared(pts[i - 1], pts[i]) > b2_linearSlop * b2_linearSlop;
        }
        // The loop above compares each point with the one before it, so the closing segment from
        // the last point to the first is tested separately. A closed chain must therefore not
        // repeat its first point at the end.
        if (ok && f->closed) ok = b2DistanceSquared(pts[n - 1], pts[0]) > b2_linearSlop * b2_linearSlop;
        if (!ok) {
            Error_Raise("Invalid chain shape in fixture for %s", NameOf(inst));
            return false;
        }
        b2ChainShape& c = out->chains.emplace_back();
        // The library wants a previous and a next vertex beyond the ends of an open chain. There
        // are none here, so the chain's own end points are passed.
        if (f->closed) c.CreateLoop(pts.data(), int32(n));
        else c.CreateChain(pts.data(), int32(n), pts[0], pts[n - 1]);
        return true;
    }
    default: Error_Raise("No fixture shape data present for %s\n", NameOf(inst)); return false;
    }
}

b2Vec2 Rotate(b2Vec2 v, float a) {
    if (v.x == 0 && v.y == 0) return v;
    const float c = std::cos(a), s = std::sin(a);
    return b2Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

}  // namespace

// ---- templates ----

CPhysicsFixture* PhysicsFixture_Create() {
    // The new template belongs to the map until PhysicsFixture_Delete is called with its id.
    auto* f = new CPhysicsFixture;
    f->id = s_nextFixtureId++;
    Fixtures()[f->id] = f;
    return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = Fixtures().find(id);
    return it == Fixtures().end() ? nullptr : it->second;
}

// Bodies already bound are not affected: CreateBody copies the template's values into library
// fixtures and keeps no pointer to it. Pointers from PhysicsFixture_Find do become invalid.
bool PhysicsFixture_Delete(int32_t id) {
    auto it = Fixtures().find(id);
    if (it == Fixtures().end()) return false;
    delete it->second;
    Fixtures().erase(it);
    return true;
}

void PhysicsFixture_SetCircleShape(CPhysicsFixture* f, float radius) {
    f->shape = kPhysicsShape_Circle;
    f->radius = radius;
    f->points.clear();
    f->boxShape = false;
}

void PhysicsFixture_SetBoxShape(CPhysicsFixture* f, float w, float h) {
    f->shape = kPhysicsShape_Polygon;
    // The sizes are half extents: w = 2 and h = 1 give a box 4 by 2 metres centred on the origin.
    // The corners run clockwise with y downwards, the same winding that PhysicsFixture_AddPoint
    // demands.
    f->points = {-w, -h, w, -h, w, h, -w, h};
    f->boxShape = true;
}

void PhysicsFixture_SetEdgeShape(CPhysicsFixture* f, float x1, float y1, float x2, float y2) {
    f->shape = kPhysicsShape_Edge;
    f->points = {x1, y1, x2, y2};
    f->boxShape = false;
}

void PhysicsFixture_SetPolygonShape(CPhysicsFixture* f) {
    f->shape = kPhysicsShape_Polygon;
    f->points.clear();
    // Room for 32 points at two floats each, so that adding points up to the limit never
    // reallocates.
    f->points.reserve(2 * kMaxPolygonPoints);
    f->boxShape = false;
}

void PhysicsFixture_SetChainShape(CPhysicsFixture* f, bool closed) {
    f->shape = kPhysicsShape_Chain;
    f->closed = closed;
    f->points.clear();
    f->boxShape = false;
}

// Adds one vertex to a chain or polygon. Chain points are taken without a check or a limit and are
// validated only in BuildShapes, while a polygon is tested for convexity after each point from the
// third on.
bool PhysicsFixture_AddPoint(CPhysicsFixture* f, float x, float y) {
    switch (f->shape) {
    case kPhysicsShape_None: Error_Raise("physics_fixture_add_point called without shape having been set"); return false;
    case kPhysicsShape_Chain: f->points.push_back(x); f->points.push_back(y); return true;
    case kPhysicsShape_Polygon: break;
    default: return false;
    }
    // A box is stored as a polygon with four ready corners. The first point added to it throws
    // those away and starts a new polygon, rather than adding a fifth corner.
    if (f->boxShape) {
        f->points.clear();
        f->boxShape = false;
    }
    if (int32_t(f->points.size() / 2) >= kMaxPolygonPoints) return false;
    f->points.push_back(x);
    f->points.push_back(y);
    const int32_t n = int32_t(f->points.size() / 2);
    if (n < 3) return true;
    auto P = [&](int32_t i) { return b2Vec2(f->points[2 * size_t(i)], f->points[2 * size_t(i) + 1]); };
    // Every edge, including the closing one back to point 0, is tested against all the other
    // points. The outline must therefore be convex and clockwise after each added point, not only
    // once it is complete.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = (i + 1) % n;
        const b2Vec2 d = P(k) - P(i);
        for (int32_t j = 0; j < n; ++j) {
            if (j == i || j == k) continue;
            // Positive when point j lies on the inner side of the edge. After (0,0), (1,0) the
            // point (1,1) gives 1 * 1 - 1 * 0 = 1 and passes; after (0,0), (1,1) the point (1,0)
            // gives 0 * 1 - 1 * 1 = -1 and is refused. The small tolerance lets points on a
            // straight line through.
            const float cross = (P(j).y - P(i).y) * d.x - (P(j).x - P(i).x) * d.y;
            if (cross <= -0.00001f) {
                Error_Raise("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", f->id);
                return false;
            }
        }
    }
    return true;
}

// ---- bodies ----

int32_t CPhysicsObject::AddFixture(const std::vector<b2Fixture*>& pieces) {
    // One id stands for all the pieces of one binding, so a ten-point polygon bound as two library
    // fixtures still has a single id. These ids count per body and are unrelated to template ids.
    const int32_t id = nextFixtureId++;
    if (!pieces.empty()) fixtures[id] = pieces;
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
    auto it = fixtures.find(id);
    // Only the first piece is returned. For a polygon bound as a fan, a change made through this
    // pointer does not reach the other pieces.
    return it == fixtures.end() || it->second.empty() ? nullptr : it->second.front();
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    auto it = fixtures.find(id);
    if (it == fixtures.end()) return false;
    CPhysicsWorld* world = PhysicsWorld_Current();
    for (b2Fixture* f : it->second) {
        // The world has to forget the fixture first, because DestroyFixture frees it and any
        // record still holding the pointer would dangle.
        if (world) world->ForgetFixture(f);
        if (body && !body->GetWorld()->IsLocked()) body->DestroyFixture(f);
    }
    fixtures.erase(it);
    return true;
}

// Takes the body away but does not free the record itself. With body null and the fixture list
// empty, the record can be given a new body by CPhysicsWorld::CreateBody.
void CPhysicsObject_Destroy(CPhysicsObject* object) {
    if (object == nullptr) return;
    if (object->body) {
        b2World* w = object->body->GetWorld();
        // The contact records of the current world must not keep fixtures that go with the body.
        if (CPhysicsWorld* cw = PhysicsWorld_Current(); cw && cw->World() == w)
            for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) cw->ForgetFixture(f);
        if (!w->IsLocked()) {
            // Joints go before the body, because the library's DestroyBody also destroys every
            // joint still attached, behind the back of whoever holds a pointer to one.
            PhysicsJoint_DeleteForBody(object->body);
            w->DestroyBody(object->body);
        }
        else object->body->GetUserData().pointer = 0;  // no longer an instance's body
        object->body = nullptr;
    }
    object->fixtures.clear();
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) { CPhysicsObject_Destroy(object); }

// Binds a template to an instance and returns the id of the fixture within its body, or -1 on
// failure. The first binding makes the body; later ones add shapes to it. The offset is in pixels,
// and originMode decides whether it moves the new body or the shape.
int32_t CPhysicsWorld::CreateBody(CPhysicsFixture* f, CInstance* inst, float offsetX, float offsetY, bool originMode) {
    if (f == nullptr || inst == nullptr) return -1;
    // The library is locked during a step, contact callbacks included, and can create neither
    // bodies nor fixtures then.
    if (world_->IsLocked()) return -1;
    if (f->shape == kPhysicsShape_None) {
        Error_Raise("No fixture shape data present for %s\n", NameOf(inst));
        return -1;
    }
    if (!Finite(offsetX) || !Finite(offsetY) || !Finite(inst->x) || !Finite(inst->y) || !Finite(inst->image_angle)) {
        Error_Raise("Invalid position or offset binding a fixture for %s", NameOf(inst));
        return -1;
    }
    const float s = pixelToMetre;
    // Degrees become radians with the sign reversed, since image_angle turns anticlockwise on a
    // screen whose y grows downwards. An image_angle of 90 gives about -1.571.
    const float a = -inst->image_angle * kPi / 180.0f;
    const b2BodyType type =
        f->density > 0 ? b2_dynamicBody : (f->kinematic ? b2_kinematicBody : b2_staticBody);

    // A record without a body counts as unbound here, but it is reused below instead of being
    // allocated again.
    CPhysicsObject* obj = inst->physicsBody && inst->physicsBody->body ? inst->physicsBody : nullptr;
    // The shape's offset within the body, in metres.
    b2Vec2 shift(0, 0);
    // In origin mode a new body is itself placed at the offset, so its shape stays unshifted. An
    // existing body cannot be moved for the sake of one more shape, so there the offset always
    // goes into the shape.
    if (obj || !originMode) shift = Rotate(b2Vec2(offsetX * s, offsetY * s), a);
    BuiltShapes shapes;
    // Shapes are built before the category and the body, so bad template data returns with the
    // instance and the world unchanged.
    if (!BuildShapes(f, inst, shift, &shapes)) return -1;

    const int32_t category = AssignCategory(inst->object_index);
    const uint32_t bit = category >= 0 ? categories[category].bit : 0;
    const uint32_t mask = category >= 0 ? categories[category].mask : 0;

    if (obj == nullptr) {
        const b2Vec2 o = originMode ? Rotate(b2Vec2(offsetX, offsetY), a) : b2Vec2(0, 0);
        b2BodyDef def;
        def.type = type;
        // At angle 0, an instance at x = 100 with an origin offset of 10 and a scale of 0.1 puts
        // the body at (100 - 10) * 0.1 = 9 metres. The offset is turned by the instance's angle
        // first, so that it follows the rotation.
        def.position.Set((inst->x - o.x) * s, (inst->y - o.y) * s);
        def.angle = a;
        // The library refuses a damping that is negative (the body's speed would grow without end) or not a
        // number; such a damping is taken as none.
        const auto damping = [](float d, const wchar_t* check) {
            return Physics_Check(d >= 0 && Finite(d), check) ? d : 0.0f;
        };
        def.linearDamping = damping(f->linearDamping, L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
        def.angularDamping =
            damping(f->angularDamping, L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
        def.awake = f->awake;
        def.allowSleep = true;
        def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
        b2Body* body = world_->CreateBody(&def);
        if (inst->physicsBody == nullptr) inst->physicsBody = new CPhysicsObject;
        obj = inst->physicsBody;
        obj->body = body;
        // The offset is kept in pixels and unrotated, unlike the previous position below, which is
        // in metres.
        obj->originX = originMode ? offsetX : 0;
        obj->originY = originMode ? offsetY : 0;
        obj->xPrevious = body->GetPosition().x;
        obj->yPrevious = body->GetPosition().y;
        obj->category = category;
        obj->nextFixtureId = 0;
        obj->fixtures.clear();
    } else if (obj->body->GetFixtureList() == nullptr) {
        // A body that has lost all its fixtures takes its type from the new template. While it
        // still has one, the type stays: a template of density 0 added to a dynamic body leaves it
        // dynamic.
        obj->body->SetType(type);
    }

    std::vector<b2Fixture*> pieces;
    for (const b2Shape* shape : shapes.All()) {
        b2FixtureDef fd;
        fd.shape = shape;
        fd.friction = f->friction;
        fd.restitution = f->restitution;
        fd.density = f->density;
        fd.isSensor = f->sensor;
        fd.filter.groupIndex = int16_t(f->collisionGroup);
        // The category's mask goes in the upper 32 bits and its own bit in the lower 32: mask 6
        // and bit 2 give 0x0000000600000002.
        fd.userData.pointer = uintptr_t((uint64_t(mask) << 32) | bit);
        pieces.push_back(obj->body->CreateFixture(&fd));
    }
    const int32_t id = obj->AddFixture(pieces);
    RefilterBodies();
    return id;
}

namespace {

// Whether the polygon has the edge from p to q, either way round.
bool PolygonHasEdge(const b2PolygonShape* poly, const b2Vec2& p, const b2Vec2& q) {
    for (int32 i = 0; i < poly->m_count; ++i) {
        const b2Vec2& a = poly->m_vertices[i];
        const b2Vec2& b = poly->m_vertices[(i + 1) % poly->m_count];
        // Exact comparison works because neighbouring pieces copy the same points and the library
        // stores them unchanged. Both directions are tried since pieces of the same winding run
        // along a shared edge in opposite ways: 7 to 0 in one, 0 to 7 in the next.
        if ((a == p && b == q) || (a == q && b == p)) return true;
    }
    return false;
}

// Whether the edge of fixture f from p to q lies inside the polygon that f is a piece of: a polygon of more
// points than the library takes is bound as a fan of pieces, and the edges they share are not its outline.
bool SharedPieceEdge(const CPhysicsObject* object, const b2Fixture* f, const b2Vec2& p, const b2Vec2& q) {
    for (const auto& [id, pieces] : object->fixtures) {
        // A binding of one piece has no inner edges, so it is passed over without a search.
        if (pieces.size() < 2 || std::find(pieces.begin(), pieces.end(), f) == pieces.end()) continue;
        for (const b2Fixture* other : pieces)
            if (other != f && other->GetShape()->GetType() == b2Shape::e_polygon &&
                PolygonHasEdge(static_cast<const b2PolygonShape*>(other->GetShape()), p, q))
                return true;
        // A fixture belongs to one binding only, so once its pieces have been searched the other
        // bindings cannot matter.
        return false;
    }
    return false;
}

}  // namespace

// Outlines the circles and polygons of a body, with k as the factor from metres to drawing units.
// Edge and chain shapes draw nothing.
void PhysicsObject_DrawFixtures(const CPhysicsObject* object, float k) {
    const b2Body* body = object ? object->body : nullptr;
    if (body == nullptr) return;
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 p = b2Mul(xf, c->m_p);
            const float r = c->m_radius;
            GR_DrawEllipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, g_DrawState.colour,
                           g_DrawState.colour, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < poly->m_count; ++i) {
                const b2Vec2& a = poly->m_vertices[i];
                const b2Vec2& b = poly->m_vertices[(i + 1) % poly->m_count];
                // The test uses body coordinates, before the transform, where shared corners are
                // still exactly equal. Without it a ten-point polygon would show the line between
                // its two pieces.
                if (SharedPieceEdge(object, f, a, b)) continue;
                const b2Vec2 p = b2Mul(xf, a), q = b2Mul(xf, b);
                GR_DrawLine(p.x * k, p.y * k, q.x * k, q.y * k);
            }
        }
    }
}

// Draws the joints attached to this body. A joint is in the lists of both its bodies, so calling
// this for each of them visits it twice.
void PhysicsObject_DrawJoints(const CPhysicsObject* object, float k) {
    b2Body* body = object ? object->body : nullptr;
    if (body == nullptr) return;
    auto line = [k](const b2Vec2& p, const b2Vec2& q) { GR_DrawLine(p.x * k, p.y * k, q.x * k, q.y * k); };
    for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        switch (j->GetType()) {
        case e_revoluteJoint: {
            // A cross two pixels each way about the anchor.
            const b2Vec2 a = j->GetAnchorA();
            GR_DrawLine(a.x * k - 2, a.y * k, a.x * k + 2, a.y * k);
            GR_DrawLine(a.x * k, a.y * k - 2, a.x * k, a.y * k + 2);
            break;
        }
        case e_prismaticJoint:
            line(j->GetAnchorA(), body->GetPosition());
            break;
        case e_distanceJoint: {
            // A rope is a distance joint of the library's, and is not drawn.
            const CPhysicsJoint* known = PhysicsJoint_FindByLibraryJoint(j);
            if (known == nullptr || known->kind == e_distanceJoint) line(j->GetAnchorA(), j->GetAnchorB());
            break;
        }
        case e_pulleyJoint: {
            auto* pulley = static_cast<b2PulleyJoint*>(j);
            // Only this body's side of the pulley is drawn, from its anchor up to its ground
            // anchor, followed by the line between the two ground anchors. The other side appears
            // when the other body is drawn.
            const bool isA = j->GetBodyA() == body;
            line(isA ? j->GetAnchorA() : j->GetAnchorB(),
                 isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB());
            line(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB());
            break;
        }
        default:
            break;
        }
    }
}
