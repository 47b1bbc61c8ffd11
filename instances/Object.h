#pragma once
// The object table: every object type by index, the OBJT chunk reader and the lookups.
#include <cstdint>

#include "core/ChainedMap.h"

class CObject;
struct ChunkView;

// 512 buckets by index & 511; within a bucket, objects in the order they were added.
extern ChainedMap<CObject>* g_ObjectTable;
// Objects in the chunk plus the internal object.
extern int32_t g_ObjectCount;
// Index of the internal object "__ZQInternalObject__<N>" (-1 before a load).
extern int32_t g_InternalObjectIndex;
// Set once an object of the loaded game is managed.
extern bool g_ManagedObjectsExist;

// Registers the OBJT reader with the game data loader.
void Object_RegisterChunk();
// The OBJT chunk reader: builds every object type, prepares their events and appends the internal object.
bool Object_Load(const ChunkView& chunk);
// The number of object types.
int32_t Object_Count();
// Destroys every object type (from the last bucket to the first) and empties the table.
void Object_FreeAll();
// The object type of an index, or null.
CObject* Object_FindByIndex(int32_t index);
bool Object_Exists(int32_t index);
// The object type's name; "<undefined>" when the index names no object type (null for an unnamed one).
const char* Object_GetName(int32_t objectIndex);
// Calls fn(CObject*) for every object type in table order.
template <typename Fn> void Object_ForEach(Fn&& fn) {
    if (g_ObjectTable)
        g_ObjectTable->ForEach([&](int32_t, CObject* o) {
            if (o) fn(o);
        });
}
