// Whole frames without drawing. First 1,000, 10,000 and 100,000 instances whose Step event is `x += 1` and that
// have no sprite, against a Lua 5.4 loop calling a step method that does the same on as many tables: ms per frame,
// the ratio, and the cost per instance at each size (it should not grow with the count). Then 10,000 instances
// whose Step event moves them and bounces them at the room's edges (target: under 2 ms per frame).
#include <benchmark/benchmark.h>

#include "bench/BenchGame.h"
#include "bench/RatioReporter.h"
#ifdef TAVELL_HAVE_LUA54
#include "bench/LuaPeer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/CommandLine.h"
#include "game/Frame.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "tools/lib/TestRoom.h"

namespace {

constexpr int kSizes[] = {1000, 10000, 100000};
constexpr int kBouncers = 10000;
constexpr int kCounter = 0, kBall = 1;  // object indices

// obj_counter: Step x += 1. obj_ball: Create dx = 3, dy = 2; Step x += dx, y += dy, and a coordinate past an edge
// of the room turns its speed round.
const char* kSource = R"(
.code counter_create
    push.i.e 0
    conv.i.v
    pop.v.v self.x
.code counter_step
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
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

CRoom* g_Room = nullptr;
int g_Object = -1, g_Count = 0;

// The room holds exactly count instances of the object type: the previous population is destroyed and removed,
// and the new one created.
void Populate(int object, int count) {
    if (!g_Room) {
        g_CommandLine.noAudio = true;
        g_Room = BenchGame_LoadObjects(kSource, {{"obj_counter", "counter_create", "counter_step"},
                                                 {"obj_ball", "ball_create", "ball_step"}});
    }
    if (g_Object == object && g_Count == count) return;
    std::vector<CInstance*> old;
    for (CInstance* i = g_Room->activeInstances.head; i; i = i->roomNext) old.push_back(i);
    for (CInstance* i : old) Instance_Destroy(i);
    Room_RemoveDeadInstances(false);
    for (int i = 0; i < count; ++i)
        Instance_CreateDepth(object, static_cast<float>(i % g_Room->width), static_cast<float>((i * 7) % g_Room->height),
                             0, nullptr, nullptr);
    g_Object = object;
    g_Count = count;
}

void BM_FrameStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Populate(kCounter, n);
    CInstance* first = g_Room->activeInstances.head;
    CInstance* last = g_Room->activeInstances.tail;
    const float firstX = first->x, lastX = last->x;
    for (auto _ : state) Frame_Run();
    state.SetItemsProcessed(state.iterations() * n);
    // The first and the last instance's Step ran once a frame.
    const float frames = static_cast<float>(state.iterations());
    if (first->x - firstX != frames || last->x - lastX != frames) {
        std::fprintf(stderr, "the Step event did not run once a frame for every instance\n");
        std::exit(1);
    }
}
BENCHMARK(BM_FrameStep)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

#ifdef TAVELL_HAVE_LUA54
// The tables and their shared step method are made once; a frame calls the method on every table.
std::string LuaSetup(int n) {
    return "local mt = {__index = {step = function(self) self.x = self.x + 1 end}}\n"
           "objs = {}\n"
           "for i = 1, " + std::to_string(n) + " do objs[i] = setmetatable({x = i}, mt) end\n"
           "function frame() local o = objs for i = 1, #o do o[i]:step() end return o[1].x end\n";
}

void BM_LuaStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    static std::map<int, std::string> setups;  // kept: the peer keys its states by the text's address
    std::string& setup = setups[n];
    if (setup.empty()) setup = LuaSetup(n);
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Call(setup.c_str(), "frame"));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LuaStep)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);
#endif

void BM_FrameWithoutDrawing(benchmark::State& state) {
    Populate(kBall, kBouncers);
    for (auto _ : state) Frame_Run();
    state.SetItemsProcessed(state.iterations() * kBouncers);
    int inside = 0;
    for (CInstance* i = g_Room->activeInstances.head; i; i = i->roomNext)
        inside += i->x >= -3 && i->x <= g_Room->width + 3 && i->y >= -2 && i->y <= g_Room->height + 2;
    state.counters["instances_inside"] = inside;
}
BENCHMARK(BM_FrameWithoutDrawing)->Unit(benchmark::kMicrosecond);

std::string RunName(const char* bench, int n) { return std::string(bench) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions of each unless the command line says otherwise, the fastest of each kept. The repetitions of
    // all sizes and of the peer are run in a random interleaving unless the command line says otherwise, so that a
    // change of the machine's speed during the run falls on every size alike (the cost per instance compares sizes).
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true";
    bool givenRepetitions = false, givenInterleaving = false;
    for (int i = 1; i < argc; i++) {
        givenRepetitions |= std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0;
        givenInterleaving |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!givenRepetitions) args.push_back(repetitions.data());
    if (!givenInterleaving) args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    RatioReporter reporter;
    reporter.RunAll(&count, args.data());

    std::printf("Frames of instances with a one-line Step and no sprite (target: within 2x of the Lua loop at "
                "100,000, the same cost per instance at every size):\n");
    double first = 0;
    for (int n : kSizes) {
        const double ours = reporter.NsPerItem(RunName("BM_FrameStep", n));
        if (ours <= 0) continue;
        if (first == 0) first = ours;
        std::printf("  %6d instances: %8.3f ms a frame, %6.1f ns an instance (%.2fx the cost at %d)", n,
                    ours * n / 1e6, ours, ours / first, kSizes[0]);
#ifdef TAVELL_HAVE_LUA54
        const double lua = reporter.NsPerItem(RunName("BM_LuaStep", n));
        if (lua > 0) std::printf("; Lua %8.3f ms, ratio %.2f", lua * n / 1e6, ours / lua);
#endif
        std::printf("\n");
    }
    const double bounce = reporter.NsPerItem("BM_FrameWithoutDrawing");
    if (bounce > 0)
        std::printf("A frame of %d bouncing instances: %.0f us (target: under 2000 us).\n", kBouncers,
                    bounce * kBouncers / 1e3);
    benchmark::Shutdown();
    std::fflush(stdout);
    // The room and its instances go before the tables they are listed in are destroyed at exit.
    TestRoom_FreeAll();
    return 0;
}
