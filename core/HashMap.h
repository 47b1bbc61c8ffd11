// The engine's open-addressing hash maps: power-of-two tables, robin-hood insertion, doubling once the
// count passes 0.6 of the capacity. An entry is {value, key, hash}; hash 0 marks an empty entry, so every
// stored hash is made non-zero. Lookups compare stored hashes first and then the keys.
//
// The instances (NameMap, PtrMap, IntMap, PropertyMap) differ only in their key traits:
//   struct Traits { static uint32_t Hash(K key); static bool Equal(K a, K b); };
// where Hash already gives the stored (31-bit, non-zero) hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/MemoryManager.h"

// The stored form of a 31-bit hash: never the empty-entry marker 0.
inline uint32_t HashMap_StoredHash(uint32_t hash) {
    hash &= 0x7FFFFFFFu;
    return hash != 0 ? hash : 1u;
}

template <typename K, typename V> struct HashMapEntry {
    V value;
    K key;
    uint32_t hash;
};

template <typename K, typename V, typename Traits> class HashMap {
  public:
    using Entry = HashMapEntry<K, V>;
    // Called with the entry's key and value when an entry is replaced, removed or destroyed.
    using FreeCallback = void (*)(K* key, V* value);

    int32_t capacity;
    int32_t count = 0;
    uint32_t mask;
    int32_t growThreshold;
    Entry* entries = nullptr;
    FreeCallback freeCallback;
    // A table that lives in the same block as the map (set by its maker): used as any other, but never freed.
    Entry* heldEntries = nullptr;

    // capacity is rounded up to a power of two (at least 1); the table is made by Alloc or on first insert.
    explicit HashMap(int32_t initialCapacity = 8, FreeCallback callback = nullptr) : freeCallback(callback) {
        SetCapacity(initialCapacity);
    }
    ~HashMap() { Destroy(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    HashMap(HashMap&& other) noexcept { MoveFrom(other); }
    HashMap& operator=(HashMap&& other) noexcept {
        if (this != &other) {
            Destroy();
            MoveFrom(other);
        }
        return *this;
    }

    static int32_t ThresholdFor(int32_t cap) { return static_cast<int32_t>(static_cast<float>(cap) * 0.6f); }

    // Makes an empty entry table of the current capacity (freeing any previous one without callbacks).
    // False when the memory could not be had.
    bool Alloc() {
        FreeTable(entries);
        entries = nullptr;  // a failed allocation may raise a script error: never leave a freed table
        count = 0;
        growThreshold = ThresholdFor(capacity);
        entries = static_cast<Entry*>(
            MemoryManager::AllocChecked(sizeof(Entry) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
        return entries != nullptr;
    }

    // Insert or replace. False only when the table could not be made or grown (the map is unchanged).
    bool Insert(K key, V value) {
        if (entries == nullptr && !Alloc())
            return false;
        if (count > growThreshold && !Grow())
            return false;
        ++count;
        Place(Traits::Hash(key), key, value);
        return true;
    }

    // Entry of key or null.
    Entry* FindEntry(K key) const {
        int32_t i = FindIndex(key);
        return i < 0 ? nullptr : &entries[i];
    }

    // Index of the entry of key or -1.
    int32_t FindIndex(K key) const {
        if (entries == nullptr)
            return -1;
        const uint32_t hash = Traits::Hash(key);
        uint32_t pos = hash & mask;
        for (uint32_t dist = 0;; ++dist) {
            const Entry& e = entries[pos];
            if (e.hash == 0 || dist > Distance(e.hash, pos))
                return -1;
            if (e.hash == hash && Traits::Equal(e.key, key))
                return static_cast<int32_t>(pos);
            pos = (pos + 1) & mask;
        }
    }

    // Removes key when present (free callback first); followers move back towards their homes.
    bool Remove(K key) {
        int32_t found = FindIndex(key);
        if (found < 0)
            return false;
        uint32_t pos = static_cast<uint32_t>(found);
        if (freeCallback)
            freeCallback(&entries[pos].key, &entries[pos].value);
        for (;;) {
            uint32_t next = (pos + 1) & mask;
            Entry& e = entries[next];
            if (e.hash == 0 || (e.hash & mask) == next)
                break;
            entries[pos] = e;
            pos = next;
        }
        entries[pos] = Entry{};
        --count;
        return true;
    }

    // Calls the free callback on every live entry and frees the table; the map is left empty, ready for
    // Alloc or an insert.
    void Destroy() {
        if (entries == nullptr)
            return;
        if (freeCallback) {
            for (int32_t i = 0; i < capacity; ++i)
                if (entries[i].hash != 0)
                    freeCallback(&entries[i].key, &entries[i].value);
        }
        FreeTable(entries);
        entries = nullptr;
        count = 0;
    }

    bool IsUsed(int32_t i) const { return entries != nullptr && entries[i].hash != 0; }

    // Calls fn(entry) for every live entry in table order.
    template <typename Fn> void ForEach(Fn&& fn) const {
        if (entries == nullptr)
            return;
        for (int32_t i = 0; i < capacity; ++i)
            if (entries[i].hash != 0)
                fn(entries[i]);
    }

  private:
    void FreeTable(Entry* table) {
        if (table != heldEntries)
            MemoryManager::Free(table);
    }

    void SetCapacity(int32_t cap) {
        int32_t c = 1;
        while (c < cap && c < (1 << 30))
            c <<= 1;
        capacity = c;
        mask = static_cast<uint32_t>(c - 1);
        growThreshold = ThresholdFor(c);
    }

    uint32_t Distance(uint32_t hash, uint32_t pos) const {
        return (static_cast<uint32_t>(capacity) - (hash & mask) + pos) & mask;
    }

    void MoveFrom(HashMap& other) {
        capacity = other.capacity;
        count = other.count;
        mask = other.mask;
        growThreshold = other.growThreshold;
        entries = other.entries;
        freeCallback = other.freeCallback;
        heldEntries = other.heldEntries;
        other.entries = nullptr;
        other.heldEntries = nullptr;
        other.count = 0;
    }

    bool Grow() {
        if (capacity >= (1 << 30))
            return false;
        Entry* old = entries;
        const int32_t oldCapacity = capacity;
        const int32_t oldCount = count;
        const int32_t newCapacity = capacity * 2;
        Entry* table = static_cast<Entry*>(MemoryManager::AllocChecked(
            sizeof(Entry) * static_cast<uint64_t>(newCapacity), __FILE__, __LINE__, true));
        if (table == nullptr)
            return false;
        entries = table;
        SetCapacity(newCapacity);
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash != 0)
                Place(old[i].hash, old[i].key, old[i].value);
        count = oldCount;
        FreeTable(old);
        return true;
    }

    // Robin-hood placement of a new entry whose count has already been raised.
    void Place(uint32_t hash, K key, V value) {
        Entry carried{value, key, hash};
        uint32_t pos = hash & mask;
        uint32_t dist = 0;
        for (;;) {
            Entry& e = entries[pos];
            if (e.hash == 0) {
                e = carried;
                return;
            }
            const uint32_t residentDist = Distance(e.hash, pos);
            if (residentDist < dist) {
                std::swap(carried, e);
                dist = residentDist;
            } else if (residentDist == dist && e.hash == carried.hash && Traits::Equal(e.key, carried.key)) {
                if (freeCallback)
                    freeCallback(&e.key, &e.value);
                e = carried;
                --count;
                return;
            }
            pos = (pos + 1) & mask;
            ++dist;
        }
    }
};
