// The data structures against Lua 5.4 tables in one run: ds_map add and find of 1,000,000 integer and string
// keys, ds_list add and get of 1,000,000 values, and ds_grid set and get over 1000 x 1000 cells. Our side calls
// the built-ins through their table entries with argument arrays, as the interpreter does once it has dispatched;
// Lua's side is a Lua loop over a table. Prints our time per item over Lua's for each row.
//
// The maps are made with 2^20 buckets (ds_map_create with a bucket count): a map's bucket count is fixed for its
// life, and the default 256 buckets would give chains of thousands of entries at this size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef TAVELL_HAVE_LUA54
#include "bench/LuaPeer.h"
#endif
#include "bench/RatioReporter.h"
#include "ds/DS.h"
#include "ds/DSFunctions.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"

namespace {

constexpr int kN = 1000000;
constexpr int kSide = 1000;
constexpr int kMapBuckets = 1 << 20;

BuiltinFunction* Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return BuiltinFunctionTable[id].function;
}

// Calls a built-in with the given arguments; the result is released.
inline void Call(BuiltinFunction* f, RValue* args, int32_t argc, RValue* out = nullptr) {
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, argc, args);
    if (out)
        *out = result;
    else
        RValue_Free(&result);
}

RValue Create(const char* name, std::vector<RValue> args = {}) {
    RValue h;
    Call(Builtin(name), args.data(), int32_t(args.size()), &h);
    return h;
}

const std::vector<RValue>& StringKeys() {
    static std::vector<RValue> keys = [] {
        std::vector<RValue> k(kN);
        for (int i = 0; i < kN; ++i) {
            k[size_t(i)] = RValue_Undefined();
            RValue_InitString(&k[size_t(i)], ("k" + std::to_string(i)).c_str());
        }
        return k;
    }();
    return keys;
}

RValue Key(bool strings, int i) { return strings ? StringKeys()[size_t(i)] : RValue_Real(i); }

void FillMap(RValue map, bool strings) {
    BuiltinFunction* add = Builtin("ds_map_add");
    for (int i = 0; i < kN; ++i) {
        RValue args[3] = {map, Key(strings, i), RValue_Real(i)};
        Call(add, args, 3);
    }
}

void BM_MapAdd(benchmark::State& state, bool strings) {
    BuiltinFunction* destroy = Builtin("ds_map_destroy");
    for (auto _ : state) {
        RValue map = Create("ds_map_create", {RValue_Real(kMapBuckets)});
        FillMap(map, strings);
        Call(destroy, &map, 1);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_MapFind(benchmark::State& state, bool strings) {
    RValue map = Create("ds_map_create", {RValue_Real(kMapBuckets)});
    FillMap(map, strings);
    BuiltinFunction* find = Builtin("ds_map_find_value");
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) {
            RValue args[2] = {map, Key(strings, i)};
            RValue v;
            Call(find, args, 2, &v);
            sum += v.real;
        }
    }
    benchmark::DoNotOptimize(sum);
    Call(Builtin("ds_map_destroy"), &map, 1);
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_ListAdd(benchmark::State& state) {
    BuiltinFunction* add = Builtin("ds_list_add");
    BuiltinFunction* destroy = Builtin("ds_list_destroy");
    for (auto _ : state) {
        RValue list = Create("ds_list_create");
        for (int i = 0; i < kN; ++i) {
            RValue args[2] = {list, RValue_Real(i)};
            Call(add, args, 2);
        }
        Call(destroy, &list, 1);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_ListGet(benchmark::State& state) {
    RValue list = Create("ds_list_create");
    BuiltinFunction* add = Builtin("ds_list_add");
    for (int i = 0; i < kN; ++i) {
        RValue args[2] = {list, RValue_Real(i)};
        Call(add, args, 2);
    }
    BuiltinFunction* get = Builtin("ds_list_find_value");
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) {
            RValue args[2] = {list, RValue_Real(i)};
            RValue v;
            Call(get, args, 2, &v);
            sum += v.real;
        }
    }
    benchmark::DoNotOptimize(sum);
    Call(Builtin("ds_list_destroy"), &list, 1);
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_GridSetGet(benchmark::State& state) {
    RValue grid = Create("ds_grid_create", {RValue_Real(kSide), RValue_Real(kSide)});
    BuiltinFunction* set = Builtin("ds_grid_set");
    BuiltinFunction* get = Builtin("ds_grid_get");
    double sum = 0;
    for (auto _ : state) {
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y) {
                RValue args[4] = {grid, RValue_Real(x), RValue_Real(y), RValue_Real(x + y)};
                Call(set, args, 4);
            }
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y) {
                RValue args[3] = {grid, RValue_Real(x), RValue_Real(y)};
                RValue v;
                Call(get, args, 3, &v);
                sum += v.real;
            }
    }
    benchmark::DoNotOptimize(sum);
    Call(Builtin("ds_grid_destroy"), &grid, 1);
    state.SetItemsProcessed(state.iterations() * 2 * kSide * kSide);
}

#ifdef TAVELL_HAVE_LUA54
// Lua's side. The add rows build a new table and let it go (LuaPeer_Run collects it, as our side destroys its
// structure); the find and get rows read a table the chunk built on its first run, in a state of their own that
// is not collected between runs.
const char* kLuaMapAddInt = "local t = {} for i = 0, 1000000 - 1 do t[i] = i end return #t";
const char* kLuaMapAddString =
    "if not K then K = {} for i = 0, 1000000 - 1 do K[i] = 'k' .. i end end "
    "local t = {} for i = 0, 1000000 - 1 do t[K[i]] = i end return 0";
const char* kLuaMapFindInt =
    "if not T then T = {} for i = 0, 1000000 - 1 do T[i] = i end end "
    "local s = 0 for i = 0, 1000000 - 1 do s = s + T[i] end return s";
const char* kLuaMapFindString =
    "if not K then K = {} T = {} for i = 0, 1000000 - 1 do K[i] = 'k' .. i T[K[i]] = i end end "
    "local s = 0 for i = 0, 1000000 - 1 do s = s + T[K[i]] end return s";
// Context for the integer rows: Lua keeps dense integer keys in an array part; keys spread out go to its hash part
// as every key of a ds_map goes to a bucket.
const char* kLuaMapAddSparseInt = "local t = {} for i = 0, 1000000 - 1 do t[i * 7919] = i end return 0";
const char* kLuaMapFindSparseInt =
    "if not T then T = {} for i = 0, 1000000 - 1 do T[i * 7919] = i end end "
    "local s = 0 for i = 0, 1000000 - 1 do s = s + T[i * 7919] end return s";
const char* kLuaListAdd = "local t = {} for i = 1, 1000000 do t[i] = i - 1 end return #t";
const char* kLuaListGet =
    "if not T then T = {} for i = 1, 1000000 do T[i] = i - 1 end end "
    "local s = 0 for i = 1, 1000000 do s = s + T[i] end return s";
const char* kLuaGridSetGet =
    "if not G then G = {} for x = 1, 1000 do G[x] = {} end end "
    "for x = 1, 1000 do for y = 1, 1000 do G[x][y] = x + y end end "
    "local s = 0 for x = 1, 1000 do for y = 1, 1000 do s = s + G[x][y] end end return s";

// Runs a chunk in a state kept for the source, without a collection afterwards.
double LuaKept(const char* source) {
    static std::map<const char*, lua_State*> states;
    lua_State*& L = states[source];
    if (!L) {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    if (luaL_loadstring(L, source) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

void BM_LuaCollected(benchmark::State& state, const char* source, int64_t items) {
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(source));
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LuaKept(benchmark::State& state, const char* source, int64_t items) {
    LuaKept(source);  // the first run builds the table
    for (auto _ : state) benchmark::DoNotOptimize(LuaKept(source));
    state.SetItemsProcessed(state.iterations() * items);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    GCRoots_Init();
    if (BuiltinFunctionCount == 0) InitDSFunctions();
    StringKeys();

    benchmark::RegisterBenchmark("MapAddInt/ours", BM_MapAdd, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapAddString/ours", BM_MapAdd, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapFindInt/ours", BM_MapFind, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapFindString/ours", BM_MapFind, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListAdd/ours", BM_ListAdd)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListGet/ours", BM_ListGet)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GridSetGet/ours", BM_GridSetGet)->Unit(benchmark::kMillisecond);
#ifdef TAVELL_HAVE_LUA54
    benchmark::RegisterBenchmark("MapAddInt/lua", BM_LuaCollected, kLuaMapAddInt, kN)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapAddString/lua", BM_LuaCollected, kLuaMapAddString, kN)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapFindInt/lua", BM_LuaKept, kLuaMapFindInt, kN)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapFindString/lua", BM_LuaKept, kLuaMapFindString, kN)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapAddSparseInt/lua", BM_LuaCollected, kLuaMapAddSparseInt, kN)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapFindSparseInt/lua", BM_LuaKept, kLuaMapFindSparseInt, kN)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListAdd/lua", BM_LuaCollected, kLuaListAdd, kN)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListGet/lua", BM_LuaKept, kLuaListGet, kN)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GridSetGet/lua", BM_LuaKept, kLuaGridSetGet, 2 * kSide * kSide)
        ->Unit(benchmark::kMillisecond);
#endif

    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("ours over Lua 5.4 tables, per item (target <= 1.50 for the map and list rows):\n");
    for (const char* row : {"MapAddInt", "MapAddString", "MapFindInt", "MapFindString", "ListAdd", "ListGet",
                            "GridSetGet"})
        reporter.PrintRatio(row, std::string(row) + "/ours", std::string(row) + "/lua");
    std::printf("context: integer keys against Lua's hash part (keys i * 7919):\n");
    reporter.PrintRatio("MapAddInt", "MapAddInt/ours", "MapAddSparseInt/lua");
    reporter.PrintRatio("MapFindInt", "MapFindInt/ours", "MapFindSparseInt/lua");
    benchmark::Shutdown();
    return 0;
}
