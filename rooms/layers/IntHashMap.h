#pragma once
// The struct is named RoomIdMap: the name IntHashMap belongs to the object types' index-keyed map template.
// Open-addressing map from a 32-bit key to a pointer-sized value: robin-hood insertion, backward-shift
// deletion. A stored hash of 0 marks an empty entry; keys are compared by their 31-bit hash only, so two
// keys that differ only in bit 31 are one key.
#include <cstdint>

struct IntHashMapEntry {
    uint64_t value;
    uint32_t key;
    uint32_t hash;
};

struct RoomIdMap;
typedef void IntHashMapRemoveFn(uint32_t key, IntHashMapEntry* entry);

struct RoomIdMap {
    int32_t capacity = 8;  // a power of two; kept by IntHashMap_Destroy for the next Init
    int32_t count = 0;
    int32_t mask = 7;
    int32_t threshold = 4;
    IntHashMapEntry* entries = nullptr;
    IntHashMapRemoveFn* onRemove = nullptr;
};

// Allocates `capacity` empty entries (freeing any present), count 0, threshold = capacity x 0.6.
void IntHashMap_Init(RoomIdMap* map);
void IntHashMap_Insert(RoomIdMap* map, uint32_t key, uint64_t value);
IntHashMapEntry* IntHashMap_Find(const RoomIdMap* map, uint32_t key);
void IntHashMap_Remove(RoomIdMap* map, uint32_t key);
// Calls onRemove on every used entry and frees the entries; capacity stays.
void IntHashMap_Destroy(RoomIdMap* map);
// The hash of a key: (key x 506952113 + 1) with bit 31 cleared.
uint32_t IntHashMap_Hash(uint32_t key);

// Pointer helpers over the value field.
template <typename T> inline T* IntHashMap_FindPtr(const RoomIdMap* map, uint32_t key) {
    IntHashMapEntry* e = IntHashMap_Find(map, key);
    return e ? reinterpret_cast<T*>(static_cast<uintptr_t>(e->value)) : nullptr;
}
template <typename T> inline void IntHashMap_InsertPtr(RoomIdMap* map, uint32_t key, T* p) {
    IntHashMap_Insert(map, key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}
