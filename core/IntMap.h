// Map keyed by 32-bit integers (job tokens, code-index caches, sequence event maps).
// Stored hash (key x 0x1E3779B1 + 1) & 0x7FFFFFFF in 32-bit arithmetic, never 0.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

struct IntKeyTraits {
    static uint32_t Hash(uint32_t key) { return HashMap_StoredHash(key * 0x1E3779B1u + 1u); }
    static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};

template <typename V = uint32_t> class IntMap : public HashMap<uint32_t, V, IntKeyTraits> {
    using Base = HashMap<uint32_t, V, IntKeyTraits>;

  public:
    using typename Base::Entry;
    using typename Base::FreeCallback;
    explicit IntMap(int32_t initialCapacity = 8, FreeCallback callback = nullptr) : Base(initialCapacity, callback) {}

    // Entry index of key or -1.
    int32_t Find(uint32_t key) const { return Base::FindIndex(key); }
};

template <typename V> bool IntMap_Alloc(IntMap<V>& map) { return map.Alloc(); }
template <typename V> bool IntMap_Insert(IntMap<V>& map, uint32_t key, V value) { return map.Insert(key, value); }
template <typename V> int32_t IntMap_Find(const IntMap<V>& map, uint32_t key) { return map.FindIndex(key); }
