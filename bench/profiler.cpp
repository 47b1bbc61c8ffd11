// The profiler's cost in one run: recursive fib(22) (script calls) and a loop of 100,000 built-in calls, each
// with the profiler off and measuring, next to Lua 5.4 running the same programs. Prints the measured run's time
// over the unmeasured one's (the price of a marker pair per call) and our unmeasured time over Lua's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#ifdef TAVELL_HAVE_LUA54
#include "bench/LuaPeer.h"
#endif
#include "bench/FibScript.h"
#include "bench/RatioReporter.h"
#include "datafile/GameData.h"
#include "debug/Profiler.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/vm/VM.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace {

// Two entry programs follow the shared fib script. The first calls fib once with 22; the second
// keeps a counter and a sum in locals and adds abs(i) for i from 0 to 99999, leaving the loop once
// i reaches 100000, so it returns 4999950000.
const std::string kPrograms = kFibScript + R"(
.code fib22
    push.i 22
    conv.i.v
    call.i bvl_Script_fib 1
    ret.v
.code builtins locals=2
    push.i 0
    pop.v.i local.i
    push.i 0
    pop.v.i local.s
top:
    push.l.v local.i
    push.i 100000
    set.i.v lt
    bf done
    push.l.v local.i
    call.i abs 1
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

// Code blocks by their name in the assembled text, filled once by Load and kept until the process
// ends.
std::map<std::string, CodeBlock*> g_Codes;

// Assembles the programs, loads the built image from memory and prepares its scripts before
// wrapping each code index in a block. Failure to assemble or load ends the process with status 1,
// as there would be nothing to measure.
void Load() {
    if (BuiltinFunctionCount == 0)
        InitBVLFunctions();
    GameDataWriter w;
    std::string err;
    std::map<std::string, int> index;
    if (!Assembler_Assemble(kPrograms, w, &err, &index)) {
        fprintf(stderr, "assembler: %s\n", err.c_str());
        exit(1);
    }
    std::vector<uint8_t> file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) {
        fprintf(stderr, "load failed: %s\n", GameData_FailText());
        exit(1);
    }
    Script_PrepareAll();
    for (auto& [name, i] : index)
        g_Codes[name] = new CodeBlock((uint32_t)i);
    g_ErrorThrows = true;
}

// Runs one program with no instances or arguments. The name must be one that Load stored, since
// operator[] would add a null entry for any other. The number is read out before the result is
// freed.
double RunOurs(const char* name) {
    RValue r = RValue_Undefined();
    VM_Execute(g_Codes[name], nullptr, nullptr, &r, nullptr, 0, nullptr);
    const double v = r.real;
    RValue_Free(&r);
    return v;
}

// One run, measured as one profiled frame when `measured` is set; the period is handed on (as to the debugger) so
// that every run starts from an empty tree.
void BM_Ours(benchmark::State& state, const char* name, bool measured) {
    // The frame calls below are made in the unmeasured run as well, so the two runs differ only in
    // the requested flag.
    Profiler_Init(nullptr, 0);
    Profiler_SetRequested(measured);
    for (auto _ : state) {
        Profiler_FrameStart(false, nullptr);
        benchmark::DoNotOptimize(RunOurs(name));
        Profiler_EndFrame();
        benchmark::DoNotOptimize(Profiler_Packet());
    }
    Profiler_Free();
    // Collected after the timed loop, so that garbage left by this run is not charged to the next
    // benchmark.
    GC_CollectAll();
    state.SetItemsProcessed(state.iterations());
}

#ifdef TAVELL_HAVE_LUA54
// Each run makes 57313 calls of fib, counting the outermost, and returns 17711.
const char* kLuaFib = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                      "return fib(22)";
// A Lua for loop includes its limit, hence the - 1 to stop at 99999 like the assembled loop.
const char* kLuaBuiltins = "local abs = math.abs local s = 0 for i = 0, 100000 - 1 do s = s + abs(i) end return s";

void BM_Lua(benchmark::State& state, const char* source) {
    for (auto _ : state)
        benchmark::DoNotOptimize(LuaPeer_Run(source));
    state.SetItemsProcessed(state.iterations());
}
#endif

} // namespace

int main(int argc, char** argv) {
    Load();
    // Both programs run once before any timing, so wrong programs show up here: 17711 and
    // 4999950000 are expected.
    printf("result fib(22) %.0f, built-ins %.0f\n", RunOurs("fib22"), RunOurs("builtins"));
    benchmark::RegisterBenchmark("BM_Ours_fib22_off", BM_Ours, "fib22", false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ours_fib22_measured", BM_Ours, "fib22", true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ours_builtins_off", BM_Ours, "builtins", false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ours_builtins_measured", BM_Ours, "builtins", true)->Unit(benchmark::kMillisecond);
#ifdef TAVELL_HAVE_LUA54
    benchmark::RegisterBenchmark("BM_Lua_fib22", BM_Lua, kLuaFib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Lua_builtins", BM_Lua, kLuaBuiltins)->Unit(benchmark::kMillisecond);
#endif
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    printf("measured over off (the marker pair of each call):\n");
    reporter.PrintRatio("fib(22)", "BM_Ours_fib22_measured", "BM_Ours_fib22_off");
    reporter.PrintRatio("built-ins", "BM_Ours_builtins_measured", "BM_Ours_builtins_off");
    printf("ours, off, over Lua 5.4:\n");
    reporter.PrintRatio("fib(22)", "BM_Ours_fib22_off", "BM_Lua_fib22");
    reporter.PrintRatio("built-ins", "BM_Ours_builtins_off", "BM_Lua_builtins");
    benchmark::Shutdown();
    return 0;
}
