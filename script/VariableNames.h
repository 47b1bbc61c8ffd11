#pragma once
// Lookups between variable names and variable ids (built-in variables below 100000, names of the game from
// 100000 up). Until the variable name tables exist these find nothing (-1).
#include <cstdint>

// The id of a known name (names of the game, then built-in variable names), or -1.
int32_t Variable_FindId(const char* name);
// As Variable_FindId, but an unknown name is added; -1 when no name table is available.
int32_t Variable_GetId(const char* name);
