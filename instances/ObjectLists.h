#pragma once
// Structures derived once from the object types: inherited and spread collision events, the per-event lists
// of objects that have an event, and the set of object pairs with collision events.
//
//   const ObjectEventList& l = g_ObjectEventLists[EVENT_STEP][0];
//   for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_STEP][0]; ++i) { int32_t objectIndex = l.objects[i]; ... }
#include <cstdint>
#include <cstddef>
#include <unordered_set>

constexpr int32_t kObjectListTypes = 15;
constexpr int32_t kObjectListNumbers = 256;

struct ObjectEventList {
    int32_t capacity;
    uint32_t* objects;
};
extern int32_t g_ObjectEventCounts[kObjectListTypes][kObjectListNumbers];
extern ObjectEventList g_ObjectEventLists[kObjectListTypes][kObjectListNumbers];

// 64-bit FNV-1a over the key's eight bytes.
struct ColPairHash {
    size_t operator()(uint64_t key) const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < 8; ++i) {
            h ^= (key >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
        return static_cast<size_t>(h);
    }
};
// Keys (larger object index << 32) | smaller object index.
extern std::unordered_set<uint64_t, ColPairHash> g_CollisionPairs;
uint64_t ColPair_Key(int32_t a, int32_t b);

// Parents, inherited events and spread collision events; run by Object_Load before the internal object.
void Object_PrepareEvents();
// The per-event object lists, then CreateColPairs.
void CreateObjectLists();
void ObjectLists_BuildForEventType(int32_t type, int32_t highestNumber);
// Collision marks and, in pairs mode, the pair set.
void CreateColPairs();
// Frees the lists' arrays and empties the pair set.
void ObjectLists_Free();
