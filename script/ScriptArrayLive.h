#pragma once
// The live arrays, for code outside the runtime that holds array handles (the address an array value carries)
// and must check them before use: the debugger's array reads.
//
//   auto live = ScriptArray_LiveSet();
//   if (live.count(reinterpret_cast<const ScriptArray*>(handle))) ... the array is alive ...
#include <unordered_set>

struct ScriptArray;

// The arrays of the owner objects the collector holds (defined with the arrays, ScriptArray.cpp). Reads the
// collector's object table, so its cost grows with the number of objects: not for the interpreter's paths.
std::unordered_set<const ScriptArray*> ScriptArray_LiveSet();
