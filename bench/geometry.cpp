// Instance geometry and built-in variable access: one getter and one setter call through the built-in table,
// a bounding-box computation (unrotated and rotated), and the motion of 10,000 instances with friction and
// gravity per pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "game/GlobalVariables.h"
#include "builtins/Variable_BuiltIn.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"
#include "sprites/CSprite.h"

namespace {

void Register() {
    // Index 0 for "x" is taken to mean the table is already filled, so repeated calls return here.
    // Otherwise the table is cleared and rebuilt, the instance variables before the globals.
    if (Variable_BuiltIn_Find("x") == 0) return;
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_InitInstance();
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Init();
}

// Puts one sprite into an empty table and returns its index, 0. Later calls find the table filled
// and reuse it.
int32_t Sprite32() {
    if (g_SpriteTable.items.empty()) {
        auto* s = new CSprite;
        s->width = s->height = 32;
        // The origin is the middle of the 32 x 32 image, and 31 below is its last column and row.
        s->originX = s->originY = 16;
        s->bboxRight = s->bboxBottom = 31;
        s->frameCount = 1;
        g_SpriteTable.items.push_back(s);
    }
    return 0;
}

void BM_BuiltinGetX(benchmark::State& state) {
    Register();
    CInstance* inst = new CInstance(1, 2, 100001, -1, false);
    // Looked up once, outside the timed loop, so only the call through the getter pointer is
    // measured.
    const BuiltinVariable& v = g_BuiltinVariables[Variable_BuiltIn_Find("x")];
    RValue r = RValue_Real(0);
    for (auto _ : state) {
        v.getter(inst, kArrayNoIndex, &r);
        benchmark::DoNotOptimize(r);
    }
    inst->Delete(1);
}
BENCHMARK(BM_BuiltinGetX);

void BM_BuiltinSetSpeed(benchmark::State& state) {
    Register();
    CInstance* inst = new CInstance(1, 2, 100001, -1, false);
    // An angle off the axes gives the speed both a horizontal and a vertical part.
    inst->direction = 30;
    const BuiltinVariable& v = g_BuiltinVariables[Variable_BuiltIn_Find("speed")];
    RValue a = RValue_Real(2), b = RValue_Real(3);
    bool flip = false;
    for (auto _ : state) {
        // Alternating 3 and 2 means each call changes the speed, so no pass merely stores the
        // value already there.
        v.setter(inst, kArrayNoIndex, flip ? &a : &b);
        flip = !flip;
    }
    benchmark::DoNotOptimize(inst->hspeed);
    inst->Delete(1);
}
BENCHMARK(BM_BuiltinSetSpeed);

void BM_ComputeBoundingBox(benchmark::State& state) {
    CInstance* inst = new CInstance(100, 100, 100001, -1, false);
    inst->sprite_index = Sprite32();
    // The benchmark argument is the angle in degrees: 0 for the unrotated box, 30 for the rotated
    // one.
    inst->image_angle = static_cast<float>(state.range(0));
    for (auto _ : state) {
        Compute_BoundingBox(inst, false);
        benchmark::DoNotOptimize(inst->bboxRight);
    }
    inst->Delete(1);
}
BENCHMARK(BM_ComputeBoundingBox)->Arg(0)->Arg(30);

void BM_Move10000(benchmark::State& state) {
    std::vector<CInstance*> all;
    for (int n = 0; n < 10000; ++n) {
        // Ids run from 100001 to 110000, one per instance.
        CInstance* i = new CInstance(static_cast<float>(n), 0, 100001 + n, -1, false);
        i->speed = 4;
        i->direction = static_cast<float>(n % 360);
        // Speed and direction were written straight to the fields, so their horizontal and
        // vertical parts must be worked out before the first move.
        Instance_ComputeHVSpeed(i);
        i->friction = 0.01f;
        i->gravity = 0.2f;
        all.push_back(i);
    }
    for (auto _ : state) {
        // Nothing is reset between passes: each one goes on from the positions and speeds the last
        // one left.
        for (CInstance* i : all) Instance_Move(i, 0);
    }
    // As a rate this is divided by the elapsed time: passes of 100 microseconds would show as 100
    // million instances a second.
    state.counters["instances/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
    for (CInstance* i : all) i->Delete(1);
}
BENCHMARK(BM_Move10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
