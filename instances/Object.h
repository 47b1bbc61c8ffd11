#pragma once
// Object types of the game.
#include <cstdint>

// The number of object types.
int32_t Object_Count();
// Frees every object type.
void Object_FreeAll();
// The object type's name, or "<undefined>" when the index names no object type.
const char* Object_GetName(int32_t objectIndex);
