// Runs a Lua 5.4 chunk as the peer of a benchmark: one state per source text, kept for the whole run; the
// chunk's number result, after a full collection. A chunk that fails ends the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

inline double LuaPeer_Run(const char* source) {
    static std::map<const char*, lua_State*> states;
    lua_State*& L = states[source];
    if (!L) {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    if (luaL_loadstring(L, source) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        exit(1);
    }
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return v;
}
