// The collision system: the collision phase of a step (HandleCollision) over n moving instances of two object
// types with a collision event between them, at 1,000, 10,000 and 100,000 instances, against the same pairs found
// by a brute-force scan of every pair; collision_rectangle and instance_place through the trees against a scan of
// every instance. No peer on the machine answers these queries, so the brute-force scans are the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "ds/DSList.h"
#include "game/InitBVLFunctions.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "physics/Collision.h"
#include "physics/CollisionQuery.h"
#include "physics/HandleCollision.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "sprites/CSprite.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/TestRoom.h"

namespace {

// n instances (half of each type) of a 16 x 16 box sprite, spread so that each meets about one other.
struct Scene {
    std::vector<CInstance*> instances;
    // Kept as a member so the bytes handed to GameData_LoadBuffer stay in place until the
    // destructor has called GameData_Reset.
    std::vector<uint8_t> file;
    CRoom* room = nullptr;
    float side = 0;
    // The fixed seed gives scenes of equal n the same start. The same generator then drives Move
    // and the query positions, so any extra draw shifts all later ones.
    std::mt19937 rng{43};

    explicit Scene(int32_t n) {
        // The function table outlives a scene, and one run builds many scenes, so it is filled
        // only the first time.
        if (BuiltinFunctionCount == 0) InitBVLFunctions();
        g_ErrorSuppress = true;
        Object_RegisterChunk();
        ObjectSpec a, b;
        a.name = "obj_a";
        // The 1 is the index of obj_b, the second spec passed to ObjectChunk_Add, so the event on
        // obj_a is for meeting obj_b.
        a.events = {{EVENT_COLLISION, 1, -1}};
        b.name = "obj_b";
        GameDataWriter w;
        ObjectChunk_Add(w, {a, b});
        file = w.Build();
        GameData_LoadBuffer(file.data(), file.size());
        CreateObjectLists();
        auto* s = new CSprite;
        s->width = s->height = 16;
        // The box edges are inclusive: 0 to 15 covers the 16 pixels of the sprite.
        s->bboxRight = s->bboxBottom = 15;
        s->collisionKind = kSpriteCollision_Box;
        s->frameCount = 1;
        // Lands at index 0 because the destructor empties the table after each scene;
        // Instance_SetSpriteIndex below relies on that index.
        g_SpriteTable.items.push_back(s);
        room = Room_New();
        TestRoom_SetCurrent(room);
        // The area grows with n, so crowding stays the same at every size: 1,600 square units per
        // instance, for example a side of 4,000 for 10,000 instances.
        side = std::sqrt(float(n)) * 40;
        std::uniform_real_distribution<float> pos(0, side);
        for (int32_t i = 0; i < n; ++i) {
            // Even positions in the vector are type 0 and odd ones type 1. The place benchmarks
            // rely on instances[0] being type 0.
            CInstance* inst = Instance_CreateDepth(i % 2, pos(rng), pos(rng), 0, nullptr, nullptr);
            Instance_SetSpriteIndex(inst, 0);
            instances.push_back(inst);
        }
        // Done once every instance has its position and sprite. The rectangle and place benchmarks
        // query the trees without running HandleCollision first, so they depend on this call.
        Collision_RebuildTrees(true);
    }
    ~Scene() {
        // The room's list is emptied and the room taken out of KeptRooms before Room_Delete, which
        // leaves the instances to Instance_DeleteAll below and no pointer to the freed room in
        // slot 0.
        room->activeInstances = RoomInstanceList{};
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        Room_Delete(room);
        g_CurrentRoomIndex = -1;
        // The object types' lists go whole with the types: taking each instance out of them is quadratic.
        for (CInstance* i : instances) i->object = nullptr;
        Instance_DeleteAll();
        Collision_ResetTrees();
        // The sprites go after the instances and trees that were built from them.
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        Object_FreeAll();
        GameData_Reset();
    }
    // A step's motion: every instance moves a little, wrapping round the area.
    void Move() {
        std::uniform_real_distribution<float> d(-2, 2);
        for (CInstance* i : instances) {
            // Must come before Instance_SetPosition, which replaces the x and y being saved.
            i->xprevious = i->x, i->yprevious = i->y;
            // Adding side keeps the argument of fmod positive, as a step is never below -2. With a
            // side of 4,000, x = 1 and a step of -2 give 3,999, and x = 3,999 and a step of 2 give
            // 1.
            Instance_SetPosition(i, std::fmod(i->x + d(rng) + side, side), std::fmod(i->y + d(rng) + side, side));
        }
    }
};

void BM_CollisionPhaseTree(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.Move();
        state.ResumeTiming();
        HandleCollision();
    }
    // One item is one whole phase, here and in the brute-force version, so the printed ratio
    // compares phase with phase.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionPhaseTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same pairs by testing every instance of one type against every instance of the other.
void BM_CollisionPhaseBruteForce(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)));
    std::vector<CInstance*> as, bs;
    for (CInstance* i : scene.instances) (i->object_index == 0 ? as : bs).push_back(i);
    int64_t met = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Move();
        state.ResumeTiming();
        // The pair loop reads the bbox fields directly, so every moved instance is prepared first.
        // This is part of the timed work.
        for (CInstance* i : scene.instances) Instance_PrepareCollision(i);
        // Pairs with separate boxes are rejected before Collision_Instance is called. The
        // comparisons are strict, so a right edge of 15 against a left edge of 15 goes on to the
        // full test, while 15 against 16 does not.
        for (CInstance* a : as)
            for (CInstance* b : bs)
                if (!(a->bboxLeft > b->bboxRight || b->bboxLeft > a->bboxRight || a->bboxTop > b->bboxBottom ||
                      b->bboxTop > a->bboxBottom) &&
                    Collision_Instance(a, b, false))
                    ++met;
    }
    // Uses the count, so the compiler can't discard the pair loops as dead work.
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(state.iterations());
}
// Stops at 10,000, where a pass already tests 5,000 x 5,000 = 25 million pairs; 100,000 would need
// 2.5 billion.
BENCHMARK(BM_CollisionPhaseBruteForce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CollisionRectangleTree(benchmark::State& state) {
    Scene scene(10000);
    DSList hits;
    std::uniform_real_distribution<float> pos(0, scene.side);
    for (auto _ : state) {
        // Both rectangle benchmarks start from an identical scene and generator state, so they
        // draw the same sequence of 64 x 64 queries.
        const float x = pos(scene.rng), y = pos(scene.rng);
        Collision_Rectangle(nullptr, x, y, x + 64, y + 64, 0, -3, false, false, &hits);
        // Emptied after each query so that hits don't pile up over the iterations.
        hits.Clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionRectangleTree);

void BM_CollisionRectangleScan(benchmark::State& state) {
    Scene scene(10000);
    DSList hits;
    std::uniform_real_distribution<float> pos(0, scene.side);
    for (auto _ : state) {
        const float x = pos(scene.rng), y = pos(scene.rng);
        for (CInstance* i : scene.instances)
            if (Instance_CollisionRectangle(i, x, y, x + 64, y + 64, false)) {
                RValue v = RValue_Ptr(i);
                hits.Add(&v);
            }
        hits.Clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionRectangleScan);

void BM_InstancePlaceTree(benchmark::State& state) {
    Scene scene(10000);
    // Type 0 searching for type 1, so it can never find itself.
    CInstance* self = scene.instances[0];
    std::uniform_real_distribution<float> pos(0, scene.side);
    for (auto _ : state) benchmark::DoNotOptimize(Collision_InstancePlace(self, pos(scene.rng), pos(scene.rng), 1, nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstancePlaceTree);

void BM_InstancePlaceScan(benchmark::State& state) {
    Scene scene(10000);
    CInstance* self = scene.instances[0];
    std::uniform_real_distribution<float> pos(0, scene.side);
    for (auto _ : state) {
        // The scan has to move self to the tested point, so its position is saved here and put
        // back below; each iteration then starts from the same scene.
        const float ox = self->x, oy = self->y;
        Instance_SetPosition(self, pos(scene.rng), pos(scene.rng));
        CInstance* hit = nullptr;
        // Stops at the first hit in creation order; a miss walks all 10,000 instances.
        for (CInstance* i : scene.instances)
            if (i->object_index == 1 && Collision_Instance(i, self, true)) {
                hit = i;
                break;
            }
        Instance_SetPosition(self, ox, oy);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstancePlaceScan);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Tree against brute force (time ratio, lower is better):\n");
    // The names must match the registered ones, including the size after the slash. The 100,000
    // row has no brute-force partner and so no ratio.
    reporter.PrintRatio("phase 1k", "BM_CollisionPhaseTree/1000", "BM_CollisionPhaseBruteForce/1000");
    reporter.PrintRatio("phase 10k", "BM_CollisionPhaseTree/10000", "BM_CollisionPhaseBruteForce/10000");
    reporter.PrintRatio("rectangle", "BM_CollisionRectangleTree", "BM_CollisionRectangleScan");
    reporter.PrintRatio("place", "BM_InstancePlaceTree", "BM_InstancePlaceScan");
    return 0;
}
