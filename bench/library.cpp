// The core library against its peers in one run: array_sort of 1,000,000 numbers against Lua 5.4's table.sort
// (and of 100,000 with a script compare function against table.sort with a Lua function), and json_stringify
// and json_parse of a 1 MB document against python3's json module, with json-c's own parse and print of the same
// text as the floor. Prints our time over the peer's for each.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#ifdef TAVELL_HAVE_LUA54
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif
#include "core/MemoryManager.h"
#include "bench/RatioReporter.h"
#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace {

// Also the length of Numbers() and of Lua's data table, so no benchmark may ask for more elements
// than this. kCompareCount has to stay at or below it, because the smaller runs take the first
// entries of the same list.
constexpr int32_t kSortCount = 1000000;
constexpr int32_t kCompareCount = 100000;

// Filled on the first call and kept for the whole run. The fixed seed gives both engines the same
// values in the same order on every run, so the two sorts face identical work.
std::vector<double>& Numbers() {
    static std::vector<double> numbers = [] {
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        std::vector<double> v(static_cast<size_t>(kSortCount));
        for (double& x : v)
            x = d(random);
        return v;
    }();
    return numbers;
}

// The document: records with numbers, texts, a list and a nested object, about 1 MB as JSON text.
std::string& Document() {
    static std::string text = [] {
        std::string t = "[";
        // The size is tested before each append, so the text ends less than one record past
        // 1,000,000 bytes.
        for (int i = 0; t.size() < 1000000; ++i) {
            char record[256];
            // Only record 0 goes without the leading comma. Record 7, for example, gets price
            // 5.117, x 7.5 and active true, since 7 % 3 is 1; every third record is false.
            std::snprintf(record, sizeof record,
                          "%s{\"id\":%d,\"name\":\"item %d\",\"price\":%.3f,\"tags\":[\"a\",\"b\",\"c\"],"
                          "\"pos\":{\"x\":%d.5,\"y\":-2.25},\"active\":%s}",
                          i ? "," : "", i, i, i * 0.731, i % 1000, i % 3 ? "true" : "false");
            t += record;
        }
        return t + "]";
    }();
    return text;
}

// A linear scan by name that passes over entries with a null name. A missing built-in ends the
// process, so callers use the pointer without a check; they look it up once, before the timed
// loop.
BuiltinFunctionEntry* Entry(const char* name) {
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (BuiltinFunctionTable[i].name && std::string(BuiltinFunctionTable[i].name) == name)
            return &BuiltinFunctionTable[i];
    std::fprintf(stderr, "no built-in %s\n", name);
    std::exit(1);
}

// Calls a built-in as the interpreter does; the result is the caller's.
RValue Call(BuiltinFunctionEntry* e, std::vector<RValue>& args) {
    RValue result = RValue_Undefined();
    // The previous entry is put back after the call, so whatever was current before it is current
    // again.
    BuiltinFunctionEntry* saved = CurrentBuiltin;
    CurrentBuiltin = e;
    e->function(result, nullptr, nullptr, int32_t(args.size()), args.data());
    CurrentBuiltin = saved;
    return result;
}

// The game: one script, compare(a, b) = a - b (script 100000).
void Load() {
    MemoryManager::EnablePools();
    // Entry() searches this table, so it must be filled before any benchmark runs; the test keeps
    // an already filled table from being set up twice.
    if (BuiltinFunctionCount == 0)
        InitBVLFunctions();
    GameDataWriter w;
    std::string err;
    // Argument 0 is pushed before argument 1, so the subtraction yields a - b: compare(5, 3)
    // returns 2 and compare(3, 5) returns -2, a negative result meaning a comes first.
    if (!Assembler_Assemble(".code bvl_Script_compare args=2\n.script bvl_Script_compare\n"
                            "    push.v argscope.#0\n    push.v argscope.#1\n    sub.v.v\n    ret.v\n",
                            w, &err)) {
        std::fprintf(stderr, "assembler: %s\n", err.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) {
        std::fprintf(stderr, "load failed: %s\n", GameData_FailText());
        std::exit(1);
    }
    Script_PrepareAll();
    g_ErrorThrows = true;
}

// Builds a new array from the first n numbers; n may not exceed kSortCount. Each slot is written
// directly, so the length given at creation must match the loop.
RValue NumberArray(int32_t n) {
    RValue v = RValue_Undefined();
    RValue_SetArray(&v, ScriptArray_CreateLength(n));
    for (int32_t i = 0; i < n; ++i)
        v.arr->items[i] = RValue_Real(Numbers()[size_t(i)]);
    return v;
}

void BM_OursSort(benchmark::State& state) {
    BuiltinFunctionEntry* sort = Entry("array_sort");
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each iteration needs a fresh unsorted array; reusing one
        // would time the sorting of sorted data. The true asks for ascending order.
        std::vector<RValue> args = {NumberArray(kSortCount), RValue_Bool(true)};
        state.ResumeTiming();
        Call(sort, args);
        state.PauseTiming();
        // A cheap check on the first pair only, outside the timed part: it catches a sort that did
        // nothing or ran descending, not every wrong order.
        if (args[0].arr->items[0].real > args[0].arr->items[1].real)
            std::abort();
        // Collected with the clock stopped, so garbage from one iteration is neither timed here
        // nor left to pile up into the next.
        GC_CollectAll();
        state.ResumeTiming();
    }
    // An item here is one element, so the time per item is the time per number sorted. The JSON
    // benchmarks count a whole document as one item.
    state.SetItemsProcessed(state.iterations() * kSortCount);
}

void BM_OursSortFunction(benchmark::State& state) {
    BuiltinFunctionEntry* sort = Entry("array_sort");
    for (auto _ : state) {
        state.PauseTiming();
        // This 100000 is the index of the compare script, not a length. It equals kCompareCount by
        // coincidence, and changing one must not change the other.
        std::vector<RValue> args = {NumberArray(kCompareCount), RValue_Real(100000)};
        state.ResumeTiming();
        Call(sort, args);
        state.PauseTiming();
        GC_CollectAll();
        TempString_Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCompareCount);
}

#ifdef TAVELL_HAVE_LUA54
// One state serves all Lua benchmarks. Its global data is the unsorted master list, which the
// chunks copy from and never sort. The first LuaDo call builds it, and that call falls in a paused
// section.
lua_State* Lua() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        lua_createtable(s, kSortCount, 0);
        for (int32_t i = 0; i < kSortCount; ++i) {
            // The push leaves the table at -2, and Lua lists start at 1, so Numbers()[0] lands in
            // data[1].
            lua_pushnumber(s, Numbers()[size_t(i)]);
            lua_rawseti(s, -2, i + 1);
        }
        lua_setglobal(s, "data");
        return s;
    }();
    return L;
}

// Compiles and runs the chunk in the shared state, so globals set by one call are seen by the
// next. A failing chunk ends the process rather than leaving a meaningless time.
void LuaDo(const char* chunk) {
    if (luaL_dostring(Lua(), chunk) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(Lua(), -1));
        std::exit(1);
    }
}

template <int32_t N, bool Function> void BM_LuaSort(benchmark::State& state) {
    char copy[160];
    // Copies the first N entries into a new table, leaving data unsorted for the next iteration.
    std::snprintf(copy, sizeof copy, "t = table.move(data, 1, %d, 1, {})", N);
    for (auto _ : state) {
        state.PauseTiming();
        LuaDo(copy);
        state.ResumeTiming();
        // The comparison subtracts as the compare script does, so both engines do like work in
        // each callback.
        LuaDo(Function ? "table.sort(t, function(a, b) return a - b < 0 end)" : "table.sort(t)");
        state.PauseTiming();
        // The global must be cleared first, or the collection would still find the sorted copy
        // reachable.
        LuaDo("t = nil collectgarbage()");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
#endif

void BM_OursStringify(benchmark::State& state) {
    BuiltinFunctionEntry* parse = Entry("json_parse");
    BuiltinFunctionEntry* stringify = Entry("json_stringify");
    std::vector<RValue> parseArgs = {RValue_Undefined()};
    RValue_SetString(&parseArgs[0], Document().c_str());
    // The value is parsed once, before the loop, so only the printing is timed.
    std::vector<RValue> args = {Call(parse, parseArgs)};
    size_t bytes = 0;
    for (auto _ : state) {
        HeldValue text;
        text.v = Call(stringify, args);
        bytes = size_t(text.v.str->length);
    }
    // Reports the length of the last text, which shows whether the output is near the size of the
    // document.
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations());
    RValue_Free(&args[0]);
    RValue_Free(&parseArgs[0]);
    GC_CollectAll();
}

void BM_OursParse(benchmark::State& state) {
    BuiltinFunctionEntry* parse = Entry("json_parse");
    std::vector<RValue> args = {RValue_Undefined()};
    RValue_SetString(&args[0], Document().c_str());
    int runs = 0;
    for (auto _ : state) {
        HeldValue value;
        value.v = Call(parse, args);
        // Every parse builds a whole new tree. Collecting after runs 8, 16 and so on bounds the
        // memory in use without stopping the clock on each iteration.
        if (++runs % 8 == 0) {
            state.PauseTiming();
            GC_CollectAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    RValue_Free(&args[0]);
    GC_CollectAll();
}

void BM_JsonCParse(benchmark::State& state) {
    for (auto _ : state) {
        int error;
        size_t end;
        // The tree goes out of scope inside the loop, so the cost of destroying it is part of the
        // measured time.
        JsonObjectPtr tree(JSON_Tokenise(Document().c_str(), &error, &end));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JsonCPrint(benchmark::State& state) {
    int error;
    size_t end;
    JsonObjectPtr tree(JSON_Tokenise(Document().c_str(), &error, &end));
    for (auto _ : state) {
        // Printing again reuses the tree's buffer; a copy of the text is what a caller keeps.
        std::string text = json_object_to_json_string_ext(tree.get(), JSON_C_TO_STRING_PLAIN);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// python3's json.dumps and json.loads of the same document, timed by python itself: nanoseconds per call.
bool PythonTimes(double* dumps, double* loads) {
    const std::string path = "/tmp/tavell_bench_library.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fwrite(Document().data(), 1, Document().size(), f);
    std::fclose(f);
    // The shell takes the program inside double quotes, so the Python text may use only single
    // quotes. The separators drop the spaces json.dumps adds by default. The best of five rounds
    // is divided by n: 0.2 s for 20 calls gives 0.01 s, printed as 1e7 ns.
    const std::string command =
        "python3 -c \"import json, timeit\n"
        "t = open('" +
        path +
        "').read()\n"
        "v = json.loads(t)\n"
        "n = 20\n"
        "d = min(timeit.repeat(lambda: json.dumps(v, separators=(',', ':')), number=n, repeat=5)) / n\n"
        "l = min(timeit.repeat(lambda: json.loads(t), number=n, repeat=5)) / n\n"
        "print(d * 1e9, l * 1e9)\"";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return false;
    const bool ok = std::fscanf(p, "%lf %lf", dumps, loads) == 2;
    pclose(p);
    // pclose waits for python to finish, so the file is removed only once nothing reads it.
    std::remove(path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the run, since the benchmarks look up built-ins and one calls the compare
    // script.
    Load();
    benchmark::RegisterBenchmark("BM_Ours_sort_1M", BM_OursSort)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ours_sort_function_100k", BM_OursSortFunction)->Unit(benchmark::kMillisecond);
#ifdef TAVELL_HAVE_LUA54
    benchmark::RegisterBenchmark("BM_Lua_sort_1M", BM_LuaSort<kSortCount, false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Lua_sort_function_100k", BM_LuaSort<kCompareCount, true>)
        ->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("BM_Ours_json_stringify_1MB", BM_OursStringify)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Ours_json_parse_1MB", BM_OursParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_JsonC_parse_1MB", BM_JsonCParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_JsonC_print_1MB", BM_JsonCPrint)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("ours over Lua 5.4 (target <= 1.50):\n");
    // The names passed here and to NsPerItem must match the registered ones exactly.
    reporter.PrintRatio("sort_1M", "BM_Ours_sort_1M", "BM_Lua_sort_1M");
    reporter.PrintRatio("sort_fn_100k", "BM_Ours_sort_function_100k", "BM_Lua_sort_function_100k");
    std::printf("ours over json-c's own parse and print of the same text (the floor):\n");
    reporter.PrintRatio("parse", "BM_Ours_json_parse_1MB", "BM_JsonC_parse_1MB");
    reporter.PrintRatio("stringify", "BM_Ours_json_stringify_1MB", "BM_JsonC_print_1MB");
    double dumps = 0, loads = 0;
    if (PythonTimes(&dumps, &loads)) {
        std::printf("ours over python3's json (target <= 1.50):\n");
        // With one item per iteration this is nanoseconds per document, the unit PythonTimes
        // returns. 12,000,000 against 8,000,000 prints as 12.00 ms vs 8.00 ms, ratio 1.50. A row
        // without a positive time of ours is skipped.
        const double stringify = reporter.NsPerItem("BM_Ours_json_stringify_1MB");
        const double parse = reporter.NsPerItem("BM_Ours_json_parse_1MB");
        if (stringify > 0)
            std::printf("  %-14s %8.2f ms vs %8.2f ms, ratio %.2f\n", "stringify", stringify / 1e6, dumps / 1e6,
                        stringify / dumps);
        if (parse > 0)
            std::printf("  %-14s %8.2f ms vs %8.2f ms, ratio %.2f\n", "parse", parse / 1e6, loads / 1e6, parse / loads);
    }
    benchmark::Shutdown();
    return 0;
}
