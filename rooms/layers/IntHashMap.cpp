/*
 * Keeps an open-addressing table from 32-bit keys to 64-bit values in which colliding entries sit
 * in consecutive positions, ordered by how far each lies from its home position (hash & mask).
 * Insertion keeps that order by displacing entries nearer their home, lookup uses it to stop
 * early, and removal closes the gap by shifting entries back. A hash of 0 marks an empty position,
 * so stored hashes must never be 0. A table without entries is valid: insertion allocates it, the
 * other operations find nothing.
 */
#include "rooms/layers/IntHashMap.h"

#include "core/MemoryManager.h"

uint32_t IntHashMap_Hash(uint32_t key) {
    uint32_t h = (key * 506952113u + 1u) & 0x7fffffffu;
    // The one key whose hash is 0 would look like an empty entry; bit 31 is free in every other hash, so
    // this stand-in meets no other key.
    return h == 0 ? 0x80000000u : h;
}

void IntHashMap_Init(RoomIdMap* map) {
    // The mask arithmetic needs a power of two, so a zero, negative or other capacity becomes 8.
    if (map->capacity < 1 || (map->capacity & (map->capacity - 1)) != 0) map->capacity = 8;
    if (map->entries) MemoryManager::Free(map->entries);
    map->entries = static_cast<IntHashMapEntry*>(
        MemoryManager::AllocChecked(sizeof(IntHashMapEntry) * static_cast<uint64_t>(map->capacity), __FILE__,
                                    __LINE__, true));
    map->count = 0;
    map->mask = map->capacity - 1;
    map->threshold = static_cast<int32_t>(static_cast<float>(map->capacity) * 0.6f);
}

// Steps from an entry's home to p, wrapping: with capacity 8, home 6 and p 1 it gives (8 - 6 + 1)
// & 7 = 3.
static inline uint32_t OwnDistance(const RoomIdMap* map, uint32_t hash, uint32_t p) {
    return (static_cast<uint32_t>(map->capacity) - (hash & static_cast<uint32_t>(map->mask)) + p) &
           static_cast<uint32_t>(map->mask);
}

void IntHashMap_Insert(RoomIdMap* map, uint32_t key, uint64_t value) {
    if (!map->entries) IntHashMap_Init(map);
    // Capacity 8 has threshold 4, so the sixth insertion doubles the table to 16.
    if (map->count > map->threshold) {
        IntHashMapEntry* old = map->entries;
        int32_t oldCapacity = map->capacity;
        // Detached first, or Init would free the entries still to be moved.
        map->entries = nullptr;
        map->capacity = oldCapacity * 2;
        IntHashMap_Init(map);
        for (int32_t i = 0; i < oldCapacity; i++)
            if (old[i].hash != 0) IntHashMap_Insert(map, old[i].key, old[i].value);
        MemoryManager::Free(old);
    }
    map->count++;
    IntHashMapEntry carried{value, key, IntHashMap_Hash(key)};
    uint32_t mask = static_cast<uint32_t>(map->mask);
    uint32_t p = carried.hash & mask;
    uint32_t d = 0;
    while (map->entries[p].hash != 0) {
        IntHashMapEntry& stored = map->entries[p];
        uint32_t e = OwnDistance(map, stored.hash, p);
        if (e < d) {
            IntHashMapEntry t = stored;
            stored = carried;
            carried = t;
            d = e;
        } else if (e == d && stored.hash == carried.hash && stored.key == carried.key) {
            if (map->onRemove) map->onRemove(stored.key, &stored);
            stored = carried;
            // A replacement adds no entry, so the increment above is undone.
            map->count--;
            return;
        }
        p = (p + 1) & mask;
        d++;
    }
    map->entries[p] = carried;
}

static int32_t FindPosition(const RoomIdMap* map, uint32_t key) {
    if (!map->entries) return -1;
    uint32_t h = IntHashMap_Hash(key);
    uint32_t mask = static_cast<uint32_t>(map->mask);
    uint32_t p = h & mask;
    uint32_t d = 0;
    for (;;) {
        const IntHashMapEntry& e = map->entries[p];
        if (e.hash == 0) return -1;
        if (e.hash == h) return static_cast<int32_t>(p);
        // Insertion would have displaced this nearer entry, so the key cannot lie further on.
        if (d > OwnDistance(map, e.hash, p)) return -1;
        p = (p + 1) & mask;
        d++;
        if (d > mask) return -1;
    }
}

// The pointer leads into the table; a later insertion or removal can move or free what it points
// to.
IntHashMapEntry* IntHashMap_Find(const RoomIdMap* map, uint32_t key) {
    int32_t p = FindPosition(map, key);
    return p < 0 ? nullptr : &map->entries[p];
}

void IntHashMap_Remove(RoomIdMap* map, uint32_t key) {
    int32_t found = FindPosition(map, key);
    if (found < 0) return;
    uint32_t p = static_cast<uint32_t>(found);
    if (map->onRemove) map->onRemove(map->entries[p].key, &map->entries[p]);
    uint32_t mask = static_cast<uint32_t>(map->mask);
    for (;;) {
        uint32_t n = (p + 1) & mask;
        // An entry at its home must not move back, since lookups start there.
        if (map->entries[n].hash == 0 || OwnDistance(map, map->entries[n].hash, n) == 0) break;
        map->entries[p] = map->entries[n];
        p = n;
    }
    map->entries[p] = IntHashMapEntry{0, 0, 0};
    map->count--;
}

void IntHashMap_Destroy(RoomIdMap* map) {
    if (!map->entries) return;
    if (map->onRemove)
        for (int32_t i = 0; i < map->capacity; i++)
            if (map->entries[i].hash != 0) map->onRemove(map->entries[i].key, &map->entries[i]);
    MemoryManager::Free(map->entries);
    map->entries = nullptr;
    map->count = 0;
}
