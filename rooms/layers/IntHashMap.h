#pragma once
// The room's id-keyed maps (layers, elements, instance elements by id): the engine's open-addressing hash map
// (core/HashMap.h) from a 32-bit id to a pointer-sized value. The struct is named RoomIdMap: the name IntHashMap
// belongs to the object types' index-keyed map template.
#include <cstdint>

#include "core/HashMap.h"

// The hash of a room id: (key x 506952113 + 1) in its stored form (31 bits, never 0).
struct RoomIdKeyTraits {
    static uint32_t Hash(uint32_t key) { return HashMap_StoredHash(key * 506952113u + 1u); }
    static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};

using IntHashMapEntry = HashMapEntry<uint32_t, uint64_t>;
struct RoomIdMap : HashMap<uint32_t, uint64_t, RoomIdKeyTraits> {};

// Makes an empty table of the current capacity (freeing any present without callbacks).
inline void IntHashMap_Init(RoomIdMap* map) { map->Alloc(); }
inline void IntHashMap_Insert(RoomIdMap* map, uint32_t key, uint64_t value) { map->Insert(key, value); }
inline IntHashMapEntry* IntHashMap_Find(const RoomIdMap* map, uint32_t key) { return map->FindEntry(key); }
inline void IntHashMap_Remove(RoomIdMap* map, uint32_t key) { map->Remove(key); }
// Frees the entries; the capacity stays for the next Init.
inline void IntHashMap_Destroy(RoomIdMap* map) { map->Destroy(); }

// Pointer helpers over the value field.
template <typename T> inline T* IntHashMap_FindPtr(const RoomIdMap* map, uint32_t key) {
    IntHashMapEntry* e = IntHashMap_Find(map, key);
    return e ? reinterpret_cast<T*>(static_cast<uintptr_t>(e->value)) : nullptr;
}
template <typename T> inline void IntHashMap_InsertPtr(RoomIdMap* map, uint32_t key, T* p) {
    IntHashMap_Insert(map, key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}
