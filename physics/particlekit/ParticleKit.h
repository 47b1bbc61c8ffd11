#pragma once
// The particle kit: a small fluid and soft-body particle solver that runs beside the rigid-body library's world.
// Particles are discs of one shared diameter; each step finds the pairs that overlap, applies gravity, pressure
// and the behaviours their flags ask for (viscous, powder, tensile, spring, elastic, colour mixing, wall, barrier,
// static pressure, reactive, repulsive), keeps particles out of the world's non-sensor fixtures (pushing dynamic
// bodies back), and moves them. Particle groups are contiguous index ranges with their own flags (solid, rigid),
// statistics and transform. Lengths in metres.
//
//   ParticleKit kit(world);                       // the rigid-body world whose fixtures the particles meet
//   kit.SetRadius(0.25f);
//   ParticleKitParticleDef d;
//   d.position.Set(1, 2);
//   int32_t i = kit.CreateParticle(d);            // its index (indexes move when particles are removed)
//   kit.Step(1.0f / 60, world->GetGravity());
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <vector>

// Particle flag bits, passed through from scripts as given.
enum : uint32_t {
    kParticle_Water = 0,
    kParticle_Zombie = 1u << 1,  // removed at the start of the next step
    kParticle_Wall = 1u << 2,    // never moves
    kParticle_Spring = 1u << 3,
    kParticle_Elastic = 1u << 4,
    kParticle_Viscous = 1u << 5,
    kParticle_Powder = 1u << 6,
    kParticle_Tensile = 1u << 7,
    kParticle_ColourMixing = 1u << 8,
    kParticle_Barrier = 1u << 10,         // with its tied neighbours, a line no other particle crosses
    kParticle_StaticPressure = 1u << 11,  // pressure relaxed through its neighbours: hardly compresses
    kParticle_Reactive = 1u << 12,        // ties itself to the tied kinds and walls it touches
    kParticle_Repulsive = 1u << 13,       // pushes particles of other groups away
    // The listener and filter bits ask for callbacks of the world's particle destruction listener and contact
    // listeners and filters; the engine installs none, so they pass through.
    kParticle_DestructionListener = 1u << 9,
    kParticle_FixtureContactListener = 1u << 14,
    kParticle_ParticleContactListener = 1u << 15,
    kParticle_FixtureContactFilter = 1u << 16,
    kParticle_ParticleContactFilter = 1u << 17,
};
// The flags whose particles are tied to their neighbours: at group creation, and by reactive particles on contact.
constexpr uint32_t kParticle_PairFlags = kParticle_Spring | kParticle_Elastic | kParticle_Barrier;
// Group flag bits.
enum : uint32_t {
    kParticleGroup_Solid = 1u << 0,  // other particles are pushed out of it harder
    kParticleGroup_Rigid = 1u << 1,  // moves as one rigid body
    kParticleGroup_CanBeEmpty = 1u << 2,
};

struct ParticleKitColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A region: a circle or a convex polygon (up to kMaxVertices corners) in its own frame.
struct ParticleKitShape {
    static constexpr int32_t kMaxVertices = 32;
    enum Kind { kNone, kCircle, kPolygon } kind = kNone;
    float radius = 0;               // circle radius, or the polygon's skin
    std::vector<b2Vec2> vertices;   // polygon corners, counter-clockwise after Complete
    std::vector<b2Vec2> normals;

    static ParticleKitShape Circle(b2Vec2 centre, float radius);
    static ParticleKitShape Box(float halfWidth, float halfHeight, b2Vec2 centre);
    // The polygon's convex hull and normals; false (and no vertices left) when the points span no area.
    bool Complete();
    bool Contains(const b2Transform& xf, b2Vec2 point) const;
    void Bounds(const b2Transform& xf, b2Vec2* lower, b2Vec2* upper) const;

    b2Vec2 centre{0, 0};  // circle centre
};

struct ParticleKitParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    ParticleKitColour colour;
    int32_t userData = 0;
};

struct ParticleKitGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    ParticleKitColour colour;
    float strength = 1;
    ParticleKitShape shape;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

class ParticleKit;

class ParticleKitGroup {
  public:
    int32_t first = 0, last = 0;  // the index range [first, last)
    uint32_t groupFlags = 0;
    float strength = 1;
    b2Transform transform;
    bool destroyAutomatically = true;
    int32_t userData = 0;
    // Statistics, brought up to date by ParticleKit::UpdateStatistics.
    float mass = 0, inertia = 0, angularVelocity = 0;
    b2Vec2 centre{0, 0}, linearVelocity{0, 0};

    int32_t Count() const { return last - first; }
};

class ParticleKit {
  public:
    explicit ParticleKit(b2World* world);
    ~ParticleKit();
    ParticleKit(const ParticleKit&) = delete;
    ParticleKit& operator=(const ParticleKit&) = delete;

    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(const ParticleKitParticleDef& def);
    // Fills the definition's shape with particles on a grid of 0.75 diameters; null without a shape.
    ParticleKitGroup* CreateGroup(const ParticleKitGroupDef& def);
    // Moves b's particles next to a's into a; b is destroyed.
    void JoinGroups(ParticleKitGroup* a, ParticleKitGroup* b);
    // Marks every particle whose centre lies in the shape for removal; the number marked.
    int32_t RemoveInShape(const ParticleKitShape& shape, const b2Transform& xf);
    void UpdateStatistics(ParticleKitGroup* group);
    bool HasGroup(const ParticleKitGroup* group) const;
    // Called before a group object is freed (emptied with destroyAutomatically, or joined into another).
    std::function<void(ParticleKitGroup*)> onGroupDestroyed;

    // One step of dt seconds in the world's gravity (m/s^2).
    void Step(float dt, b2Vec2 gravity);

    int32_t Count() const { return int32_t(positions.size()); }

    // Settings.
    int32_t maxCount = 0;  // 0: no limit
    void SetRadius(float radius);
    float Radius() const { return diameter * 0.5f; }
    float diameter = 2, inverseDiameter = 0.5f, squaredDiameter = 4;
    float density = 1, inverseDensity = 1;
    float damping = 1;  // how much of a particle's approach speed a fixture takes away (0 to 1)
    float gravityScale = 1;
    float pressureStrength = 0.05f, viscousStrength = 0.25f, springStrength = 0.25f, elasticStrength = 0.25f,
          powderStrength = 0.5f, tensionPressure = 0.2f, tensionNormal = 0.2f, colourMixingStrength = 0.5f,
          ejectionStrength = 0.5f, repulsiveStrength = 1.0f, staticPressureStrength = 1.0f,
          staticPressureRelaxation = 0.2f;
    int32_t staticPressureIterations = 8;

    float ParticleMass() const;

    // Per-particle data, index-aligned.
    std::vector<b2Vec2> positions, velocities;
    std::vector<uint32_t> flags;
    std::vector<ParticleKitColour> colours;
    std::vector<int32_t> userData;
    std::vector<ParticleKitGroup*> groupOf;

  private:
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    struct BodyContact {
        int32_t index;
        b2Fixture* fixture;
        int32_t child;
        float distance;  // centre to the fixture's surface (negative inside)
        b2Vec2 normal;   // from the fixture towards the particle
    };
    struct Pair {
        int32_t a, b;
        float rest;
        uint32_t flags;
    };
    struct Proxy {
        uint64_t key;
        int32_t index;
    };

    void Append(const ParticleKitParticleDef& def, ParticleKitGroup* group);
    void RemoveZombies();
    void Permute(const std::vector<int32_t>& order);
    void FindContacts();
    void FindBodyContacts();
    // Calls fn(index) for the particles in the cells of the box (every particle when those cells are more).
    template <typename Fn>
    void ForEachInBox(const b2AABB& box, Fn&& fn) const;
    void TieReactive();
    void SolveStaticPressure();
    void SolveBarriers(float dt);
    void DestroyGroup(ParticleKitGroup* group);
    uint64_t CellKey(b2Vec2 p) const;

    b2World* world_;
    std::vector<ParticleKitGroup*> groups_;
    std::vector<Contact> contacts_;
    std::vector<BodyContact> bodyContacts_;
    std::vector<Pair> pairs_;
    std::vector<Proxy> proxies_;
    std::vector<float> weights_, staticPressures_, neighbourPressures_;
    std::vector<b2Vec2> accumulation_;
};
