/*
 * Runs a Box2D world for a room's instances and turns its contacts into collision events. Update
 * moves path followers, drops bodies of destroyed instances, steps bodies and particles together,
 * copies positions and angles back to the instances and then performs the events. During the
 * stepping the contact listener fills contacts through AddContact; while an event runs,
 * currentContact names its record, which the collision point and normal queries read. Which
 * fixtures meet is decided by category and mask bits that AssignCategory works out from the
 * collision pairs and RefilterBodies copies to the fixtures. Instances use pixels and the world
 * metres, pixelToMetre converting between them.
 */
#include "physics/CPhysicsWorld.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/ConsoleOutput.h"
#include "script/ProfileHooks.h"
#include "graphics/GR_Draw.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "physics/InstanceGeometry.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "physics/Collision.h"
#include "physics/PhysicsJoint.h"
#include "rooms/CRoom.h"
#include "script/Error.h"

PhysicsHooks g_PhysicsHooks;

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kEventCollision = 4;
// The end-of-path number is a sub-event of kEventOther; the two are passed together.
constexpr int32_t kEventOther = 7, kEventEndOfPath = 8;

// The body's user data holds the instance's address. The cast is needed because GetUserData is not
// const.
CInstance* InstanceOf(const b2Body* body) {
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

const char* ObjectName(int32_t index) {
    CObject* o = Object_FindByIndex(index);
    return o && o->name ? o->name : "<undefined>";
}

// The objects that have collision events with the object (either side of a pair).
std::vector<int32_t> Partners(int32_t object) {
    std::vector<int32_t> out;
    for (uint64_t key : g_CollisionPairs) {
        // A key packs two object indices, one in each half: 0x0000000300000005 is the pair 3 and
        // 5, so Partners(3) includes 5 and Partners(5) includes 3. An object paired with itself is
        // listed once for that key.
        const int32_t hi = int32_t(key >> 32), lo = int32_t(key & 0xFFFFFFFFu);
        if (hi == object) out.push_back(lo);
        else if (lo == object) out.push_back(hi);
    }
    return out;
}

}  // namespace

// ---- filter ----

uint32_t PhysicsFixture_Category(const b2Fixture* f) {
    // A fixture's user data is no pointer here: its low 32 bits are the category and its high 32
    // bits the mask. Holding both takes a 64-bit uintptr_t.
    return uint32_t(uint64_t(const_cast<b2Fixture*>(f)->GetUserData().pointer) & 0xFFFFFFFFu);
}
uint32_t PhysicsFixture_Mask(const b2Fixture* f) {
    return uint32_t(uint64_t(const_cast<b2Fixture*>(f)->GetUserData().pointer) >> 32);
}
void PhysicsFixture_SetFilterBits(b2Fixture* f, uint32_t category, uint32_t mask) {
    f->GetUserData().pointer = uintptr_t((uint64_t(mask) << 32) | category);
    // Box2D keeps its earlier filter decisions for existing contacts until told; Refilter makes it
    // ask ShouldCollide again.
    f->Refilter();
}

// Equal group indices other than 0 decide alone: positive collides, negative does not. Otherwise
// both sides must accept each other: category 1 with mask 2 meets category 2 with mask 1, but not
// category 2 with mask 0.
bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const int16_t ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
    if (ga == gb && ga != 0) return ga > 0;
    return (PhysicsFixture_Mask(a) & PhysicsFixture_Category(b)) != 0 &&
           (PhysicsFixture_Mask(b) & PhysicsFixture_Category(a)) != 0;
}

// ---- listener ----

void PhysicsContactListener::BeginContact(b2Contact* c) {
    // Sensor contacts are never solved, so PostSolve does not see them and they have to be
    // recorded here. Solid contacts are left to PostSolve, which would otherwise record them a
    // second time.
    if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) world_->AddContact(c);
}
// Called for every solve, so a pair that keeps touching comes in again at each sub-step;
// AddContact gathers these into one record.
void PhysicsContactListener::PostSolve(b2Contact* c, const b2ContactImpulse*) { world_->AddContact(c); }

// ---- world ----

CPhysicsWorld::CPhysicsWorld(float scale, int32_t speed) : pixelToMetre(scale), updateSpeed(speed) {
    world_ = new b2World(b2Vec2(0, 10));
    Init();
}

// Takes over the settings and gravity only: bodies, contacts, categories and particle groups start
// afresh, and the new world is not paused.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& from)
    : pixelToMetre(from.pixelToMetre), updateSpeed(from.updateSpeed), iterations(from.iterations) {
    world_ = new b2World(from.world_->GetGravity());
    Init();
}

// Shared by both constructors, which must have created world_ before calling it.
void CPhysicsWorld::Init() {
    // The vector's size is merely the room available; contactCount says how many records are in
    // use.
    contacts.resize(10);
    contactCount = 0;
    paused = false;
    currentContact = nullptr;
    listener_ = new PhysicsContactListener(this);
    filter_ = new PhysicsContactFilter;
    draw_ = new PhysicsDebugDraw(this);
    world_->SetContactListener(listener_);
    world_->SetContactFilter(filter_);
    world_->SetDebugDraw(draw_);
    for (PhysicsCategory& c : categories) c = PhysicsCategory{};
    particles_ = new ParticleKit(world_);
    // A group the kit frees (emptied, or joined into another) leaves its slot.
    particles_->onGroupDestroyed = [this](ParticleKitGroup* g) {
        // The slot is emptied and not erased, so the indices of the other groups stay as they are.
        for (ParticleKitGroup*& slot : groupSlots)
            if (slot == g) slot = nullptr;
    };
}

CPhysicsWorld::~CPhysicsWorld() {
    // Goes first, while the kit and the world that the groups belong to still exist.
    for (int32_t i = 0; i < int32_t(groupSlots.size()); ++i) DeleteParticleGroup(i);
    // Tearing down contacts must no longer call into the listener, which is deleted below.
    world_->SetContactListener(nullptr);
    // Instances of the current room whose bodies live here lose them (other rooms' instances were cleaned up
    // with their bodies before their world goes).
    CRoom* room = Room_Current();
    if (room && room->physicsWorldObject == this) {
        for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) {
            // Having a body is not enough: it has to belong to this very world, or another world's
            // instance would lose its body.
            if (i->physicsBody && i->physicsBody->body && i->physicsBody->body->GetWorld() == world_) {
                delete i->physicsBody;
                i->physicsBody = nullptr;
            }
        }
    }
    // Joints before the world, because Box2D frees its remaining joints and bodies along with the
    // world and would leave their wrappers pointing at freed memory.
    PhysicsJoint_DeleteForWorld(this);
    delete particles_;
    delete world_;
    // Box2D does not own these three objects but holds pointers to them, so they outlive the
    // world.
    delete listener_;
    delete filter_;
    delete draw_;
}

// With this default a failed check goes unreported; pointing it at Physics_OnAssert makes failures
// raise an error.
PhysicsAssertHook g_PhysicsAssert = Physics_IgnoreAssert;

void Physics_IgnoreAssert(bool, const wchar_t*) {}

void Physics_OnAssert(bool condition, const wchar_t* text) {
    // The text is passed as an argument, not as the format, so a percent sign in it is harmless.
    if (!condition) Error_Raise("%ls", text);
}

// Returns the condition whatever the hook does, so a caller can give up on a failed check even
// when nothing is reported.
bool Physics_Check(bool condition, const wchar_t* text) {
    g_PhysicsAssert(condition, text);
    return condition;
}

CPhysicsWorld* PhysicsWorld_Current() {
    CRoom* room = Room_Current();
    return room ? room->physicsWorldObject : nullptr;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    world_->SetGravity(b2Vec2(x, y));
    // Sleeping bodies do not feel gravity, so a new pull has to wake the dynamic ones. With zero
    // gravity there is nothing to wake them for.
    if (x == 0 && y == 0) return;
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::Update(int32_t gameSpeed, bool anyPath) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_PhysicsWorldUpdate);
    // The game speed divides below and must not be zero.
    if (gameSpeed < 1) return;
    const float s = pixelToMetre;
    // Path motion comes before the paused test, so instances go on following their paths while the
    // physics stands still.
    if (anyPath) {
        CRoom* room = Room_Current();
        for (CInstance* i = room ? room->activeInstances.head : nullptr; i;) {
            // Taken before the end-of-path event, whose code may remove this instance from the
            // list.
            CInstance* next = i->roomNext;
            if (i->pathRecord && i->pathRecord->pathIndex >= 0) {
                if (Instance_PathMotion(i)) Event_Perform(i, i, kEventOther, kEventEndOfPath);
                // Read after the event, which may have removed the body.
                b2Body* b = i->physicsBody ? i->physicsBody->body : nullptr;
                // Static and kinematic bodies are carried along to the instance's new place,
                // keeping their angle. Dynamic bodies are left to the simulation, which overwrites
                // the instance's position below.
                if (b && b->GetType() != b2_dynamicBody) {
                    b->SetTransform(b2Vec2(i->x * s, i->y * s), b->GetAngle());
                    b->SetAwake(true);
                }
            }
            i = next;
        }
    }
    if (paused) return;

    for (b2Body* b = world_->GetBodyList(); b;) {
        // The body may be destroyed in this pass, after which its link to the next one could not
        // be read.
        b2Body* next = b->GetNext();
        CInstance* inst = InstanceOf(b);
        if (inst && inst->physicsBody && inst->physicsBody->body == b) {
            if (inst->instanceFlags & kInstanceFlag_Destroyed) {
                // The Box2D body goes before the object that refers to it, and the pointer is
                // cleared so that later passes see an instance without physics.
                CPhysicsObject_Destroy(inst->physicsBody);
                delete inst->physicsBody;
                inst->physicsBody = nullptr;
            } else {
                // Kept in the world's metres and taken before stepping, so it is the place the
                // body had at the start of this step.
                inst->physicsBody->xPrevious = b->GetPosition().x;
                inst->physicsBody->yPrevious = b->GetPosition().y;
            }
        }
        b = next;
    }

    if (updateSpeed > 0) {
        // The sub-steps add up to one game step of 1/gameSpeed seconds. With updateSpeed 60 and
        // gameSpeed 40, steps is 1.5: one sub-step of 1/60 and one of 0.5/60 make 1/40. With
        // gameSpeed 30 there are two of 1/60.
        for (float steps = float(updateSpeed) / float(gameSpeed); steps > 0; steps -= 1) {
            const float dt = steps > 1 ? 1.0f / float(updateSpeed) : steps / float(updateSpeed);
            // The same count serves for velocity and position iterations.
            world_->Step(dt, iterations, iterations);
            // The particles step with the bodies, in the same sub-step.
            particles_->Step(dt, world_->GetGravity());
        }
    }
    // Also runs when updateSpeed allows no sub-step, so forces do not pile up; a lasting force has
    // to be applied again every step.
    world_->ClearForces();

    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        CInstance* inst = InstanceOf(b);
        // Covers bodies without an instance and bodies that are not the one their instance
        // currently refers to.
        if (inst == nullptr || inst->physicsBody == nullptr || inst->physicsBody->body != b) continue;
        const float a = b->GetAngle();
        float ox = inst->physicsBody->originX, oy = inst->physicsBody->originY;
        if (ox != 0 || oy != 0) {
            // The offset from the body's position to the instance's turns with the body: (10, 0)
            // at a quarter turn (a = pi/2) becomes (0, 10). It is in pixels, as it is added after
            // the division by s. Both results are worked out before ox and oy are overwritten.
            const float c = std::cos(a), sn = std::sin(a);
            const float rx = ox * c - oy * sn, ry = ox * sn + oy * c;
            ox = rx;
            oy = ry;
        }
        inst->x = b->GetPosition().x / s + ox;
        inst->y = b->GetPosition().y / s + oy;
        Instance_PositionStored(inst);
        // Box2D's radians become degrees turning the other way: pi/2 gives -90.
        const float angle = -a * 180.0f / kPi;
        // NaN is unequal to everything, so it always gets through to the test below, where it
        // raises an error and image_angle keeps its value.
        if (angle != inst->image_angle) {
            if (std::isnan(angle)) {
                Error_Raise("Attempting to set image angle to NaN");
            } else {
                inst->image_angle = angle;
                Instance_UpdateSimpleDrawFlag(inst);
            }
        }
        // Done for every body with an instance, whether or not it moved in this step.
        inst->instanceFlags |= kInstanceFlag_BBoxDirty;
        Collision_MarkMoved(inst);
    }

    // Events wait until all positions are copied back, so handlers see the finished step, and
    // Box2D is not in the middle of a step when they create or destroy bodies. The newest record
    // comes first.
    while (contactCount > 0) {
        PhysicsContactRecord* r = &contacts[size_t(--contactCount)];
        // ForgetFixture has cleared a side whose fixture was removed, for instance by an earlier
        // event of this loop.
        if (r->fixtureA == nullptr || r->fixtureB == nullptr) continue;
        CInstance* a = InstanceOf(r->fixtureA->GetBody());
        CInstance* b = InstanceOf(r->fixtureB->GetBody());
        if (a == nullptr || b == nullptr) continue;
        currentContact = r;
        constexpr uint32_t kGone = kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy;
        // An instance destroyed by an earlier record's event gets no further collision events.
        if ((a->instanceFlags & kGone) == 0 && (b->instanceFlags & kGone) == 0) {
            Event_Perform(a, b, kEventCollision, b->object_index);
            // A's event may destroy either instance; B's event then only runs while both remain.
            if ((a->instanceFlags & kGone) == 0 && (b->instanceFlags & kGone) == 0)
                Event_Perform(b, a, kEventCollision, a->object_index);
        }
        // Outside the events the collision queries find no record and answer 0 or false.
        currentContact = nullptr;
    }
    // The map holds record numbers, which mean nothing once the records are used up.
    pairRecords_.clear();
}

void CPhysicsWorld::AddContact(b2Contact* c) {
    // Box2D's own manifold is relative to the bodies. The world points and normal are worked out
    // now, since the bodies move on before the events read them.
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    using Pair = std::pair<const b2Fixture*, const b2Fixture*>;
    // Ordered by address, so the pair finds the same record whichever fixture is called A. Two
    // sub-steps of touching thus give one record with two manifolds, and one round of events.
    const Pair key = fa < fb ? Pair(fa, fb) : Pair(fb, fa);
    auto found = pairRecords_.find(key);
    // A number at or above contactCount belongs to a record already taken by the event loop.
    if (found != pairRecords_.end() && found->second < contactCount) {
        PhysicsContactRecord& r = contacts[size_t(found->second)];
        // A record whose fixture was removed no longer stands for the pair.
        if (!((r.fixtureA == fa && r.fixtureB == fb) || (r.fixtureA == fb && r.fixtureB == fa))) goto fresh;
        // Further manifolds are dropped with a warning; the pair still gets its event.
        if (r.manifoldCount >= PhysicsContactRecord::kMaxManifolds) {
            g_DebugConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        r.manifolds[r.manifoldCount] = *c->GetManifold();
        // Both points are copied whatever the manifold's pointCount is; Locate lets readers reach
        // just the valid ones. A sensor's manifold has no points, so its collision event reports a
        // point count of 0.
        r.summaries[r.manifoldCount] = {wm.normal, wm.points[0], wm.points[1]};
        ++r.manifoldCount;
        return;
    }
fresh:
    // Replaces an outdated entry as well, so later contacts of the pair join the new record.
    pairRecords_[key] = contactCount;
    if (contactCount == int32_t(contacts.size())) {
        // Growing moves the records: keep the current contact pointing at its record.
        const ptrdiff_t current = currentContact ? currentContact - contacts.data() : -1;
        contacts.resize(contacts.size() + 10);
        if (current >= 0) currentContact = contacts.data() + current;
    }
    // Records are reused, so what lies beyond manifoldCount is left over from earlier contacts and
    // must not be read.
    PhysicsContactRecord& r = contacts[size_t(contactCount++)];
    r.manifoldCount = 1;
    r.fixtureA = fa;
    r.fixtureB = fb;
    r.manifolds[0] = *c->GetManifold();
    r.summaries[0] = {wm.normal, wm.points[0], wm.points[1]};
}

// Has to be called before a fixture is freed, as records keep plain pointers to it. The side is
// nulled and the record left in place, because removing it would shift the numbers held in
// pairRecords_.
void CPhysicsWorld::ForgetFixture(const b2Fixture* f) {
    for (int32_t i = 0; i < contactCount; ++i) {
        if (contacts[size_t(i)].fixtureA == f) contacts[size_t(i)].fixtureA = nullptr;
        if (contacts[size_t(i)].fixtureB == f) contacts[size_t(i)].fixtureB = nullptr;
    }
}

namespace {
// Which side of the current record the instance is: 1 fixture A's, 2 fixture B's, 0 neither.
int32_t Side(const PhysicsContactRecord* r, const CInstance* inst) {
    if (r == nullptr || inst == nullptr) return 0;
    // Either fixture may have been nulled by ForgetFixture, even during the event.
    if (r->fixtureA && InstanceOf(r->fixtureA->GetBody()) == inst) return 1;
    if (r->fixtureB && InstanceOf(r->fixtureB->GetBody()) == inst) return 2;
    return 0;
}
// The manifold holding the index-th point of the record and the point's number in it; false past the end.
bool Locate(const PhysicsContactRecord* r, int32_t index, int32_t* manifold, int32_t* point) {
    if (index < 0) return false;
    // Points are numbered through all manifolds in turn. With manifolds of 2 and 1 points, index 2
    // is point 0 of manifold 1, and index 3 is past the end.
    int32_t before = 0;
    for (int32_t i = 0; i < r->manifoldCount; ++i) {
        const int32_t n = r->manifolds[i].pointCount;
        if (before + n > index) {
            *manifold = i;
            *point = index - before;
            return true;
        }
        before += n;
    }
    return false;
}
}  // namespace

int32_t CPhysicsWorld::CollisionPointCount(const CInstance* inst) const {
    // Asking outside a collision event, or for an instance that is not part of it, gives 0.
    if (Side(currentContact, inst) == 0) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < currentContact->manifoldCount; ++i) n += currentContact->manifolds[i].pointCount;
    return n;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* inst, int32_t index, float* x, float* y) const {
    int32_t m, p;
    if (Side(currentContact, inst) == 0 || !Locate(currentContact, index, &m, &p)) return false;
    // A Box2D manifold has at most two points, so p is 0 or 1.
    const b2Vec2& v = p == 0 ? currentContact->summaries[m].point0 : currentContact->summaries[m].point1;
    *x = v.x * (1.0f / pixelToMetre);
    *y = v.y * (1.0f / pixelToMetre);
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* inst, int32_t index, float* x, float* y) const {
    int32_t m, p;
    const int32_t side = Side(currentContact, inst);
    if (side == 0 || !Locate(currentContact, index, &m, &p)) return false;
    // Box2D's normal points from A to B. It is turned round for B's instance, so each asker gets
    // the direction from itself to the other. Being a direction, it is not scaled to pixels.
    const b2Vec2 n = currentContact->summaries[m].normal;
    *x = side == 2 ? -n.x : n.x;
    *y = side == 2 ? -n.y : n.y;
    return true;
}

int32_t CPhysicsWorld::AssignCategory(int32_t objectIndex) {
    const std::vector<int32_t> partners = Partners(objectIndex);
    // An object without collision events takes up no category.
    if (partners.empty()) return -1;
    int32_t key = objectIndex;
    // Climbs to the furthest ancestor reached through parents with as many partners as the object,
    // so that a family shares one record. If object 7 and its parent 3 have 2 partners each and
    // the grandparent has 3, the key is 3.
    for (CObject* o = Object_FindByIndex(key); o && o->parent;) {
        CObject* parent = o->parent;
        if (Partners(parent->index).size() != partners.size()) break;
        key = parent->index;
        o = parent;
    }
    int32_t record = -1;
    for (int32_t i = 0; i < kCategoryCount && record < 0; ++i)
        if (categories[i].objectKey == key) record = i;
    if (record < 0) {
        for (int32_t i = 0; i < kCategoryCount && record < 0; ++i) {
            // An objectKey of -1 marks a free record. The bit follows from the record's number:
            // record 3 gets bit 8.
            if (categories[i].objectKey != -1) continue;
            categories[i] = PhysicsCategory{key, 1u << i, 0};
            record = i;
        }
    }
    if (record < 0) {
        Error_Raise("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                    "collision overheads where possible.",
                    ObjectName(objectIndex));
        return -1;
    }
    // Both masks are widened, since ShouldCollide wants agreement from both sides: linking records
    // 0 and 2 adds 4 to the first mask and 1 to the other. A partner that has no record yet is
    // passed over; the link can be made when that partner is assigned.
    for (int32_t partner : partners) {
        for (PhysicsCategory& other : categories) {
            if (other.objectKey != partner) continue;
            categories[record].mask |= other.bit;
            other.mask |= categories[record].bit;
        }
    }
    return record;
}

// Fixtures carry their own copies of the bits, so after AssignCategory has widened the mask of a
// record already in use, existing fixtures need this to take it up. Bodies without a category keep
// the bits they have.
void CPhysicsWorld::RefilterBodies() {
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        CInstance* inst = InstanceOf(b);
        if (inst == nullptr || inst->physicsBody == nullptr || inst->physicsBody->category < 0) continue;
        const PhysicsCategory& c = categories[inst->physicsBody->category];
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) PhysicsFixture_SetFilterBits(f, c.bit, c.mask);
    }
}

bool CPhysicsWorld::TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle) {
    b2Body* a = self && self->physicsBody ? self->physicsBody->body : nullptr;
    b2Body* b = other && other->physicsBody ? other->physicsBody->body : nullptr;
    if (a == nullptr || b == nullptr) return false;
    // Self is tried at the given place, in metres and radians, without moving its body; the other
    // one is taken where its body is. Category and mask bits play no part.
    const b2Transform xa(b2Vec2(x, y), b2Rot(angle));
    for (b2Fixture* fa = a->GetFixtureList(); fa; fa = fa->GetNext()) {
        for (b2Fixture* fb = b->GetFixtureList(); fb; fb = fb->GetNext()) {
            // A shape such as a chain has a child for each edge, and b2TestOverlap compares one
            // child with one child.
            for (int32 ca = 0; ca < fa->GetShape()->GetChildCount(); ++ca)
                for (int32 cb = 0; cb < fb->GetShape()->GetChildCount(); ++cb)
                    if (b2TestOverlap(fa->GetShape(), ca, fb->GetShape(), cb, xa, b->GetTransform())) return true;
        }
    }
    return false;
}

// ---- debug drawing ----

namespace {
uint32_t ColourOf(const b2Color& c) {
    const uint32_t r = uint32_t(int(c.r * 256) & 255), g = uint32_t(int(c.g * 256) & 255),
                   b = uint32_t(int(c.b * 256) & 255);
    // Red is the lowest byte and blue the third, so a half red alone is 0x000080 before the alpha.
    return GR_WithDrawAlpha(r | (g << 8) | (b << 16));
}
// Sets the draw colour for one drawing and restores it afterwards.
struct ColourScope {
    uint32_t saved;
    explicit ColourScope(uint32_t colour) : saved(g_DrawState.colour) { g_DrawState.colour = colour; }
    ~ColourScope() { g_DrawState.colour = GR_WithDrawAlpha(saved); }
};
}  // namespace

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) {
    // Box2D hands over metres; k turns them into pixels, here and in the other drawing methods.
    const float k = 1.0f / world_->pixelToMetre;
    ColourScope scope(ColourOf(c));
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2& p = v[i];
        // The modulo closes the outline: with 4 corners the last edge runs from 3 to 0.
        const b2Vec2& q = v[(i + 1) % n];
        GR_DrawLine(p.x * k, p.y * k, q.x * k, q.y * k);
    }
}
void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) {
    const float k = 1.0f / world_->pixelToMetre;
    const uint32_t col = ColourOf(c);
    ColourScope scope(col);
    // A fan of triangles from corner 0, enough because Box2D polygons are convex: 5 corners make 3
    // triangles.
    for (int32 i = 1; i + 1 < n; ++i)
        GR_DrawTriangleColour(v[0].x * k + 1, v[0].y * k + 1, v[i].x * k + 1, v[i].y * k + 1, v[i + 1].x * k + 1,
                              v[i + 1].y * k + 1, col, col, col, false);
}
void PhysicsDebugDraw::DrawCircle(const b2Vec2& p, float r, const b2Color& c) {
    const float k = 1.0f / world_->pixelToMetre;
    const uint32_t col = ColourOf(c);
    ColourScope scope(col);
    // The ellipse is given by its bounding box, hence centre minus and plus the radius.
    GR_DrawEllipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, col, col, true);
}
void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& p, float r, const b2Vec2&, const b2Color& c) {
    const float k = 1.0f / world_->pixelToMetre;
    const uint32_t col = ColourOf(c);
    ColourScope scope(col);
    // The axis argument is left unnamed, so a circle's rotation does not show.
    GR_DrawEllipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, col, col, false);
}
void PhysicsDebugDraw::DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& c) {
    const float k = 1.0f / world_->pixelToMetre;
    ColourScope scope(ColourOf(c));
    GR_DrawLine(p.x * k, p.y * k, q.x * k, q.y * k);
}
void PhysicsDebugDraw::DrawTransform(const b2Transform& xf) {
    const float k = 1.0f / world_->pixelToMetre;
    // The axes are 0.4 metres long, which is 4 pixels when pixelToMetre is 0.1.
    const b2Vec2 o = xf.p, ax = o + 0.4f * xf.q.GetXAxis(), ay = o + 0.4f * xf.q.GetYAxis();
    {
        // The block ends the red scope before the blue one starts, so the blue one saves the
        // caller's colour and not red.
        ColourScope red(GR_WithDrawAlpha(0x0000FF));
        GR_DrawLine(o.x * k, o.y * k, ax.x * k, ax.y * k);
    }
    ColourScope blue(GR_WithDrawAlpha(0xFF0000));
    GR_DrawLine(o.x * k, o.y * k, ay.x * k, ay.y * k);
}
// b2Draw demands this method, so it has to exist although it draws nothing.
void PhysicsDebugDraw::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    // 1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes, 64 pairs.
    uint32_t lib = 0;
    // Each bit is translated by name because the library numbers its bits differently: 4 stands
    // for centres of mass here but for bounding boxes in Box2D. Flags 5 thus draw shapes and
    // centres of mass.
    if (flags & 1) lib |= b2Draw::e_shapeBit;
    if (flags & 2) lib |= b2Draw::e_jointBit;
    if (flags & 4) lib |= b2Draw::e_centerOfMassBit;
    if (flags & 8) lib |= b2Draw::e_aabbBit;
    if (flags & 64) lib |= b2Draw::e_pairBit;
    draw_->SetFlags(lib);
    // Box2D calls back into draw_'s methods from here, for the kinds of drawing enabled by the
    // flags.
    if (lib) world_->DebugDraw();
    draw_->SetFlags(0);
}
