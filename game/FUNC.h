#pragma once
// The function chunk (FUNC): every function name the bytecode calls, bound into its occurrences.
#include <cstdint>

#include "datafile/GameData.h"

// The id form of a function reference made by reference (instruction immediate -11).
constexpr uint32_t kFunctionRefFlag = 0x5000000u;

// Second pass. False when a name cannot be bound ("Error on load\nUnable to find function %s\n") or the table
// does not fit the file (reported).
bool FUNC_Load(const ChunkView& chunk);
bool FUNC_LoadOld(const ChunkView& chunk);
// Whether the function table of the loaded game lists the name.
bool FUNC_Names(const char* name);
