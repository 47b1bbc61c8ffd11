// A native function called through the extension call path (values converted to doubles and text pointers,
// the call shape chosen, the result boxed) against Lua 5.4 calling the same C function through its C API
// (lua_call of a registered C function with two numbers or a string). Prints our time over the peer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#ifdef TAVELL_HAVE_LUA54
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif
#include "bench/RatioReporter.h"
#include "platform/ExtensionDLL.h"
#include "script/RValue.h"

namespace {

double NativeAdd(double a, double b) { return a + b; }
double NativeLength(const char* s) { return s ? double(std::strlen(s)) : -1.0; }

// A record of the DLL function table bound to a function of this program.
int32_t Bind(void* function, int32_t argc, uint32_t type0) {
    auto f = std::make_unique<DLLFunction>();
    f->path = "bench";
    f->module = reinterpret_cast<void*>(1);  // any live module: nothing is loaded or freed here
    f->name = "bench";
    f->function = function;
    f->callKind = kDLLCall_Plain;
    f->argumentCount = argc;
    f->argumentTypes[0] = type0;
    g_DLLFunctions.push_back(std::move(f));
    return int32_t(g_DLLFunctions.size() - 1);
}

void BM_Ours_Add(benchmark::State& state) {
    static const int32_t index = Bind(reinterpret_cast<void*>(&NativeAdd), 2, 0);
    RValue args[2] = {RValue_Real(0), RValue_Real(1)};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, index, 2, args, &result);
        args[0].real = result.real;
    }
    benchmark::DoNotOptimize(result.real);
    state.SetItemsProcessed(state.iterations());
}

void BM_Ours_Text(benchmark::State& state) {
    static const int32_t index = Bind(reinterpret_cast<void*>(&NativeLength), 1, 1);
    RValue arg = RValue_Undefined();
    RValue_SetString(&arg, "a text of some length");
    RValue result = RValue_Undefined();
    for (auto _ : state) DLL_Call(nullptr, nullptr, index, 1, &arg, &result);
    benchmark::DoNotOptimize(result.real);
    RValue_Free(&arg);
    state.SetItemsProcessed(state.iterations());
}

#ifdef TAVELL_HAVE_LUA54
int LuaAdd(lua_State* L) {
    lua_pushnumber(L, NativeAdd(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    return 1;
}
int LuaLength(lua_State* L) {
    lua_pushnumber(L, NativeLength(lua_tostring(L, 1)));
    return 1;
}

void BM_Lua_Add(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    double sum = 0;
    for (auto _ : state) {
        lua_pushcfunction(L, LuaAdd);
        lua_pushnumber(L, sum);
        lua_pushnumber(L, 1);
        lua_call(L, 2, 1);
        sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
    lua_close(L);
    state.SetItemsProcessed(state.iterations());
}

void BM_Lua_Text(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    lua_pushstring(L, "a text of some length");
    const int text = lua_gettop(L);
    double n = 0;
    for (auto _ : state) {
        lua_pushcfunction(L, LuaLength);
        lua_pushvalue(L, text);
        lua_call(L, 1, 1);
        n = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(n);
    lua_close(L);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lua_Add);
BENCHMARK(BM_Lua_Text);
#endif
BENCHMARK(BM_Ours_Add);
BENCHMARK(BM_Ours_Text);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("ours over Lua 5.4's C-function call:\n");
    reporter.PrintRatio("two numbers", "BM_Ours_Add", "BM_Lua_Add");
    reporter.PrintRatio("one text", "BM_Ours_Text", "BM_Lua_Text");
    g_DLLFunctions.clear();
    benchmark::Shutdown();
    return 0;
}
