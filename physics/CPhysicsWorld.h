#pragma once
// The physics world of a room, the physics body of an instance and fixture templates, over the rigid-body
// library. Rooms live in pixels and degrees (y down), the library in metres and radians on the same axes:
// metres = pixels * scale, library angle = -image_angle * pi / 180.
//
//   CPhysicsWorld* w = new CPhysicsWorld(0.1f, 60);      // scale in metres per pixel, steps per second
//   CPhysicsFixture* f = PhysicsFixture_Create();
//   PhysicsFixture_SetBoxShape(f, 0.8f, 0.8f);           // half extents in metres
//   f->density = 1;
//   w->CreateBody(f, inst, 0, 0, false);                 // the instance's body, fixture id 0
//   w->Update(60, false);                                // one frame: steps, copies back, raises collisions
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "physics/particlekit/ParticleKit.h"

class Buffer;
class CInstance;
class CSprite;

// Shape kinds of a fixture template, by the library's shape type numbers.
enum : int32_t {
    kPhysicsShape_None = -1,
    kPhysicsShape_Circle = 0,
    kPhysicsShape_Edge = 1,
    kPhysicsShape_Polygon = 2,
    kPhysicsShape_Chain = 3,
};

// A fixture template: shape and material settings for a body's fixture. Lengths in metres.
class CPhysicsFixture {
  public:
    int32_t id = 0;
    int32_t shape = kPhysicsShape_None;
    float radius = 0;
    std::vector<float> points;  // x, y pairs in metres
    bool closed = false;        // chain: a closed loop
    bool boxShape = false;      // polygon points set as a box (replaced by the first added point)
    float linearDamping = 0, angularDamping = 0, density = 0, restitution = 0, friction = 0.2f;
    bool sensor = false, awake = true, kinematic = false;
    int32_t collisionGroup = 0;  // 16 bits
};
CPhysicsFixture* PhysicsFixture_Create();
// The template with that id, or null.
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_SetCircleShape(CPhysicsFixture* fixture, float radius);
void PhysicsFixture_SetBoxShape(CPhysicsFixture* fixture, float halfWidth, float halfHeight);
void PhysicsFixture_SetEdgeShape(CPhysicsFixture* fixture, float x1, float y1, float x2, float y2);
void PhysicsFixture_SetPolygonShape(CPhysicsFixture* fixture);
void PhysicsFixture_SetChainShape(CPhysicsFixture* fixture, bool closed);
// Appends a point (metres); false (with a message for a missing shape or a concave polygon) when refused.
bool PhysicsFixture_AddPoint(CPhysicsFixture* fixture, float x, float y);

// The physics body of one instance. A template fixture may become several library fixtures (a convex polygon
// of more vertices than the library takes is split into pieces that together have the polygon's mass), so
// the per-instance fixture id maps to a list.
class CPhysicsObject {
  public:
    b2Body* body = nullptr;
    float originX = 0, originY = 0;  // pixels: the instance relative to the body origin, unrotated
    float xPrevious = 0, yPrevious = 0;
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    std::map<int32_t, std::vector<b2Fixture*>> fixtures;

    int32_t AddFixture(const std::vector<b2Fixture*>& pieces);
    bool RemoveFixture(int32_t id);
    // The first library fixture of a per-instance id, or null.
    b2Fixture* FindFixture(int32_t id) const;
};
// Destroys the body through the world that owns it and empties the fixture map; the caller frees the object.
void CPhysicsObject_Destroy(CPhysicsObject* object);

// One pair of touching fixtures in the frame: up to 8 manifolds, with their world summaries in metres.
struct PhysicsContactRecord {
    static constexpr int32_t kMaxManifolds = 8;
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[kMaxManifolds];
    struct Summary {
        b2Vec2 normal, point0, point1;
    } summaries[kMaxManifolds];
};

struct PhysicsCategory {
    int32_t objectKey = -1;
    uint32_t bit = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld;

class PhysicsContactListener : public b2ContactListener {
  public:
    explicit PhysicsContactListener(CPhysicsWorld* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

  private:
    CPhysicsWorld* world_;
};

// Our 32-bit categories and masks (the library's filter has 16 bits): kept in each library fixture's user data
// as (mask << 32 | category); the group index stays in the library's filter.
class PhysicsContactFilter : public b2ContactFilter {
  public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};
uint32_t PhysicsFixture_Category(const b2Fixture* fixture);
uint32_t PhysicsFixture_Mask(const b2Fixture* fixture);
void PhysicsFixture_SetFilterBits(b2Fixture* fixture, uint32_t category, uint32_t mask);

class PhysicsDebugDraw : public b2Draw {
  public:
    explicit PhysicsDebugDraw(CPhysicsWorld* world) : world_(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

  private:
    CPhysicsWorld* world_;
};

class CPhysicsWorld {
  public:
    static constexpr int32_t kCategoryCount = 32;

    CPhysicsWorld(float scale = 0.1f, int32_t updateSpeed = 60);
    // A new world with the template's update speed, iterations, scale and gravity, and nothing else.
    CPhysicsWorld(const CPhysicsWorld& from);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld();

    float pixelToMetre = 0.1f;  // metres per pixel
    int32_t updateSpeed = 60;
    int32_t iterations = 10;
    bool paused = false;
    PhysicsCategory categories[kCategoryCount];
    std::vector<PhysicsContactRecord> contacts;  // the frame's records
    int32_t contactCount = 0;
    PhysicsContactRecord* currentContact = nullptr;

    b2World* World() { return world_; }
    const b2World* World() const { return world_; }

    // Binds the template to the instance: its body on first use, a fixture on it. The new per-instance fixture
    // id, or -1 (with a message) when the template cannot be bound.
    int32_t CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool originMode);
    // Destroys an instance's body.
    void DestroyBody(CPhysicsObject* object);
    // The frame's step at the integer game speed (frames per second).
    void Update(int32_t gameSpeed, bool anyPath);
    void SetGravity(float x, float y);
    void AddContact(b2Contact* contact);
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;
    int32_t CollisionPointCount(const CInstance* instance) const;
    int32_t AssignCategory(int32_t objectIndex);
    void RefilterBodies();
    bool TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle);
    // Clears every contact record's reference to the fixture (before it is destroyed).
    void ForgetFixture(const b2Fixture* fixture);
    void DrawDebug(uint32_t flags);

    // ---- particles (physics/PhysicsParticles.cpp) ----
    ParticleKit* Particles() { return particles_; }
    // The group being defined between the group built-ins' begin and end; its shape outlives each group made.
    ParticleKitGroupDef groupDef;
    // Groups as scripts know them, by slot (null: free).
    std::vector<ParticleKitGroup*> groupSlots;
    // The first free slot; with none, the slots grow to (count + 1) * 3 / 2 and the old count is returned.
    int32_t FindFreeGroupSlot();
    // Marks the slot's group's particles for removal (unless the library world is locked) and frees the slot.
    void DeleteParticleGroup(int32_t slot);
    // Marks the particles inside the convex hull of the first 32 points (x, y pairs in pixels); the number marked.
    int32_t DeleteParticlesInPolygon(const float* xy, int32_t count);
    // Writes the fields (1 flags, 2 position, 4 velocity, 8 colour, 16 category) of particles [first, last) at
    // the buffer's position and sets the position back; nothing for a range outside the particles.
    void GetParticleData(Buffer* buffer, uint32_t fields, int32_t first, int32_t last);
    // Draws each matching particle as the sprite frame in its own colour.
    void DrawParticles(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage);
    // Draws each matching particle as the sprite frame scaled and rotated (radians), in one colour and alpha.
    void DrawParticlesExt(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);

  private:
    void Init();
    // The record of each fixture pair filed this frame (lower address first), so that a frame of many contacts
    // files each in constant time; emptied when the records are consumed.
    struct PairHash {
        size_t operator()(const std::pair<const b2Fixture*, const b2Fixture*>& p) const {
            return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
        }
    };
    std::unordered_map<std::pair<const b2Fixture*, const b2Fixture*>, int32_t, PairHash> pairRecords_;
    b2World* world_ = nullptr;
    PhysicsContactListener* listener_ = nullptr;
    PhysicsContactFilter* filter_ = nullptr;
    PhysicsDebugDraw* draw_ = nullptr;
    ParticleKit* particles_ = nullptr;
};

// Debug drawing of one instance's fixtures and of the joints on its body, with pixels per metre.
void PhysicsObject_DrawFixtures(const CPhysicsObject* object, float pixelsPerMetre);
void PhysicsObject_DrawJoints(const CPhysicsObject* object, float pixelsPerMetre);

// What the physics layer asks of the game above it, filled at start-up.
struct PhysicsHooks {
    double (*gameSpeed)() = nullptr;  // frames per second
};
extern PhysicsHooks g_PhysicsHooks;

// The world of the current room, or null.
CPhysicsWorld* PhysicsWorld_Current();

// The rigid-body library's checks report through this hook: the condition and the check's text. This build of the
// library ends the process on a failed check of its own, so the engine makes the checks itself before it calls the
// library, reports them here and then goes on as the library would (or, where the value would harm the world,
// leaves it out). Physics_IgnoreAssert (the default) does nothing; Physics_OnAssert (physics_debug(true)) raises
// the text of a failed check as a run-time error.
typedef void (*PhysicsAssertHook)(bool condition, const wchar_t* text);
extern PhysicsAssertHook g_PhysicsAssert;
void Physics_IgnoreAssert(bool condition, const wchar_t* text);
void Physics_OnAssert(bool condition, const wchar_t* text);
// Reports the check through the hook; returns the condition.
bool Physics_Check(bool condition, const wchar_t* text);
