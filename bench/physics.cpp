// The physics world's frame against the rigid-body library's own step of the same scene: 1,000 dynamic boxes
// piled on a static floor, each frame one library step plus our copy-back of every body into its instance and
// the collision records of the contacts (no events are bound here, so none run); and 10,000 particles settled in a
// tank, stepped through our frame against the particle kit stepped directly beside the library's world.
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "instances/CInstance.h"
#include "instances/ObjectLists.h"
#include "physics/CPhysicsWorld.h"
#include "physics/particlekit/ParticleKit.h"

namespace {

constexpr int kBodies = 1000;

// The scene in metres: a floor and kBodies 0.5 m boxes in a 25-wide grid above it.
void Scene(b2World& w) {
    b2BodyDef fd;
    fd.position.Set(12.5f, 30);
    b2PolygonShape floor;
    floor.SetAsBox(20, 0.5f);
    w.CreateBody(&fd)->CreateFixture(&floor, 0);
    b2PolygonShape box;
    box.SetAsBox(0.25f, 0.25f);
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef d;
        d.type = b2_dynamicBody;
        d.position.Set(0.6f * float(i % 25), 29 - 0.6f * float(i / 25));
        w.CreateBody(&d)->CreateFixture(&box, 1);
    }
}

void BM_LibraryStep(benchmark::State& state) {
    b2World w(b2Vec2(0, 10));
    w.SetAllowSleeping(false);  // every body is stepped every frame in both runs
    Scene(w);
    for (int k = 0; k < 120; ++k) w.Step(1.0f / 60, 10, 10);  // settle into resting contacts
    for (auto _ : state) {
        w.Step(1.0f / 60, 10, 10);
        w.ClearForces();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WorldUpdate(benchmark::State& state) {
    g_CollisionPairs.clear();
    g_CollisionPairs.insert(ColPair_Key(1, 2));
    g_CollisionPairs.insert(ColPair_Key(1, 1));  // boxes meet boxes, as in the library's run
    auto world = std::make_unique<CPhysicsWorld>(0.1f, 60);
    world->World()->SetAllowSleeping(false);
    std::vector<CInstance*> instances;
    CPhysicsFixture* floor = PhysicsFixture_Create();
    PhysicsFixture_SetBoxShape(floor, 20, 0.5f);
    CPhysicsFixture* box = PhysicsFixture_Create();
    PhysicsFixture_SetBoxShape(box, 0.25f, 0.25f);
    box->density = 1;
    auto make = [&](float x, float y, int32_t object, CPhysicsFixture* f) {
        instances.push_back(new CInstance(x / 0.1f, y / 0.1f, 300000 + int32_t(instances.size()), -1, false));
        instances.back()->object_index = object;
        world->CreateBody(f, instances.back(), 0, 0, false);
    };
    make(12.5f, 30, 2, floor);
    for (int i = 0; i < kBodies; ++i) make(0.6f * float(i % 25), 29 - 0.6f * float(i / 25), 1, box);
    for (int k = 0; k < 120; ++k) world->Update(60, false);
    for (auto _ : state) world->Update(60, false);
    state.SetItemsProcessed(state.iterations());
    for (CInstance* i : instances) {
        CPhysicsObject_Destroy(i->physicsBody);
        delete i->physicsBody;
        i->physicsBody = nullptr;
        i->Delete(1);
    }
    world.reset();
    PhysicsFixture_Delete(floor->id);
    PhysicsFixture_Delete(box->id);
    g_CollisionPairs.clear();
}

// ---- 10,000 particles ----
// A tank in metres (a floor and two walls) holding a 100 x 100 block of water particles of radius 0.1 m.
constexpr int kParticleSide = 100;
constexpr int kSettleFrames = 120;

void Tank(b2World& w) {
    b2PolygonShape box;
    b2BodyDef d;
    d.position.Set(12.5f, 30);
    box.SetAsBox(9, 0.5f);
    w.CreateBody(&d)->CreateFixture(&box, 0);
    for (float x : {3.0f, 22.0f}) {
        d.position.Set(x, 20);
        box.SetAsBox(0.5f, 10);
        w.CreateBody(&d)->CreateFixture(&box, 0);
    }
}

void Fill(ParticleKit& kit) {
    kit.SetRadius(0.1f);
    ParticleKitGroupDef g;
    g.position.Set(12.5f, 22);
    const float half = 0.5f * 0.15f * kParticleSide - 0.01f;
    // Off the grid by half a stride, so that exactly kParticleSide points fall inside on each axis.
    g.shape = ParticleKitShape::Box(half, half, b2Vec2(-0.075f, -0.075f));
    kit.CreateGroup(g);
}

// The kit stepped directly with the library's world: the peer of our frame.
void BM_ParticleKitStep(benchmark::State& state) {
    b2World w(b2Vec2(0, 10));
    Tank(w);
    ParticleKit kit(&w);
    Fill(kit);
    for (int k = 0; k < kSettleFrames; ++k) {
        w.Step(1.0f / 60, 10, 10);
        kit.Step(1.0f / 60, w.GetGravity());
    }
    for (auto _ : state) {
        w.Step(1.0f / 60, 10, 10);
        kit.Step(1.0f / 60, w.GetGravity());
        w.ClearForces();
    }
    state.counters["particles"] = kit.Count();
    state.SetItemsProcessed(state.iterations());
}

// The same tank through the room's world: its frame, with the particles stepped inside it.
void BM_WorldUpdateParticles(benchmark::State& state) {
    auto world = std::make_unique<CPhysicsWorld>(0.1f, 60);
    Tank(*world->World());
    Fill(*world->Particles());
    for (int k = 0; k < kSettleFrames; ++k) world->Update(60, false);
    for (auto _ : state) world->Update(60, false);
    state.counters["particles"] = world->Particles()->Count();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleKitStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldUpdateParticles)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Our frame over the library's step, 1,000 bodies (target under 1.10):\n");
    reporter.PrintRatio("world update", "BM_WorldUpdate", "BM_LibraryStep");
    std::printf("Our frame over the library's step and the particle kit's, 10,000 particles (target under 1.10):\n");
    reporter.PrintRatio("world update, particles", "BM_WorldUpdateParticles", "BM_ParticleKitStep");
    return 0;
}
