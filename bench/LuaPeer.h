// Runs a Lua 5.4 chunk as the peer of a benchmark: one state per source text, kept for the whole run; the
// chunk's number result, after a full collection. A chunk that fails ends the program.
//
//   LuaPeer_Run("local s = 0 for i = 1, 100 do s = s + i end return s");
//   LuaPeer_Call(kSetup, "frame");   // the setup chunk runs once; then its global function, without a collection
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// The state kept for a source text.
inline lua_State* LuaPeer_State(const char* source) {
    static std::map<const char*, lua_State*> states;
    lua_State*& L = states[source];
    if (!L) {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    return L;
}

inline void LuaPeer_Check(lua_State* L, int status) {
    if (status == LUA_OK) return;
    fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    exit(1);
}

inline double LuaPeer_Run(const char* source) {
    lua_State* L = LuaPeer_State(source);
    LuaPeer_Check(L, luaL_loadstring(L, source));
    LuaPeer_Check(L, lua_pcall(L, 0, 1, 0));
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return v;
}

// Runs the setup chunk the first time its state is asked for, then calls its global function with no arguments;
// the function's number result. Nothing is collected beyond what the function's own allocations cause.
inline double LuaPeer_Call(const char* setup, const char* function) {
    static std::map<const char*, bool> ready;
    lua_State* L = LuaPeer_State(setup);
    if (!ready[setup]) {
        LuaPeer_Check(L, luaL_loadstring(L, setup));
        LuaPeer_Check(L, lua_pcall(L, 0, 0, 0));
        ready[setup] = true;
    }
    lua_getglobal(L, function);
    LuaPeer_Check(L, lua_pcall(L, 0, 1, 0));
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
