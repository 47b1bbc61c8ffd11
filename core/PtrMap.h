// Pointer-keyed map (the collector's root set and remembered sets, variable_clone's copies).
// Stored hash ((key >> 6) x 7 + 1) & 0x7FFFFFFF in 32-bit arithmetic, never 0.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

template <typename K> struct PtrKeyTraits {
    static uint32_t Hash(K key) {
        const uint32_t k = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 6);
        return HashMap_StoredHash(k * 7u + 1u);
    }
    static bool Equal(K a, K b) { return a == b; }
};

template <typename K = void*, typename V = void*> class PtrMap : public HashMap<K, V, PtrKeyTraits<K>> {
    using Base = HashMap<K, V, PtrKeyTraits<K>>;

  public:
    using typename Base::Entry;
    using typename Base::FreeCallback;
    explicit PtrMap(int32_t initialCapacity = 8, FreeCallback callback = nullptr) : Base(initialCapacity, callback) {}

    bool Insert(K key, V value) { return Base::Insert(key, value); }
    // The same insertion, for maps used as sets (value = key by convention of the caller).
    bool InsertSet(K key, V value) { return Base::Insert(key, value); }
    // Entry index of key or -1; entries[index] holds it.
    int32_t Find(K key) const { return Base::FindIndex(key); }
    bool Remove(K key) { return Base::Remove(key); }
};
