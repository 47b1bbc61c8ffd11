// One frame without drawing over 10,000 instances whose Step event moves them and bounces them at the room's
// edges (target: under 2 ms per frame).
#include <benchmark/benchmark.h>

#include "bench/BenchGame.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "game/CommandLine.h"
#include "game/Frame.h"
#include "datafile/GameData.h"
#include "game/InitBVLFunctions.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "builtins/Variable_BuiltIn.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/Variable.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"

namespace {

constexpr int kInstances = 10000;

// Create: dx = 3, dy = 2. Step: x += dx, y += dy; a coordinate past an edge of the room turns its speed round.
const char* kBouncer = R"(
.code ball_create
    push.d 3
    conv.d.v
    pop.v.v self.dx
    push.d 2
    conv.d.v
    pop.v.v self.dy
.code ball_step
    push.v self.x
    push.v self.dx
    add.v.v
    pop.v.v self.x
    push.v self.y
    push.v self.dy
    add.v.v
    pop.v.v self.y
    push.v self.x
    push.i 0
    set.i.v lt
    bt flip_x
    push.v self.x
    push.v builtin.room_width
    set.v.v gt
    bf check_y
flip_x:
    push.v self.dx
    neg.v
    pop.v.v self.dx
check_y:
    push.v self.y
    push.i 0
    set.i.v lt
    bt flip_y
    push.v self.y
    push.v builtin.room_height
    set.v.v gt
    bf done
flip_y:
    push.v self.dy
    neg.v
    pop.v.v self.dy
done:
)";

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    g_CommandLine.noAudio = true;
    CRoom* room = BenchGame_Load(kBouncer, "obj_ball", "ball_create", "ball_step");
    for (int i = 0; i < kInstances; ++i)
        Instance_CreateDepth(0, static_cast<float>(i % room->width), static_cast<float>((i * 7) % room->height), 0,
                             nullptr, nullptr);
}

void BM_FrameWithoutDrawing(benchmark::State& state) {
    Setup();
    for (auto _ : state) Frame_Run();
    state.SetItemsProcessed(state.iterations() * kInstances);
    CRoom* room = Room_Current();
    int inside = 0;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        inside += i->x >= -3 && i->x <= room->width + 3 && i->y >= -2 && i->y <= room->height + 2;
    state.counters["instances_inside"] = inside;
}
BENCHMARK(BM_FrameWithoutDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: one frame without drawing over %d bouncing instances under 2000 us.\n", kInstances);
    return 0;
}
