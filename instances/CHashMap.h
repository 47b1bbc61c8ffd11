#pragma once
// The open-addressing maps of the object types: CHashMap keyed by 64-bit event keys, IntHashMap keyed by
// 32-bit indices. Both are robin-hood maps with a stored hash per slot (core/HashMap.h).
#include <cstdint>

#include "core/HashMap.h"

// Stored hash of a 64-bit key: ((key x 0x9E3779B97F4A7C55) >> 32) + 1, masked to 31 bits.
struct EventKeyTraits {
    static uint32_t Hash(uint64_t key) {
        return HashMap_StoredHash(static_cast<uint32_t>((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u);
    }
    static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};

// Stored hash of a 32-bit key: (key x 0x1E3779B1) + 1 in 32-bit arithmetic, masked to 31 bits.
struct IndexKeyTraits {
    static uint32_t Hash(int32_t key) { return HashMap_StoredHash(static_cast<uint32_t>(key) * 0x1E3779B1u + 1u); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

template <typename V> class CHashMap : public HashMap<uint64_t, V, EventKeyTraits> {
  public:
    explicit CHashMap(int32_t initialCapacity = 8) : HashMap<uint64_t, V, EventKeyTraits>(initialCapacity) {}
    // Slot index of key or -1.
    int32_t FindSlot(uint64_t key) const { return this->FindIndex(key); }
    // The value of key, or a null value when absent.
    V Find(uint64_t key) const {
        const int32_t i = this->FindIndex(key);
        return i < 0 ? V{} : this->entries[i].value;
    }
};

template <typename V> class IntHashMap : public HashMap<int32_t, V, IndexKeyTraits> {
  public:
    explicit IntHashMap(int32_t initialCapacity = 4) : HashMap<int32_t, V, IndexKeyTraits>(initialCapacity) {}
    int32_t FindSlot(int32_t key) const { return this->FindIndex(key); }
    V Find(int32_t key) const {
        const int32_t i = this->FindIndex(key);
        return i < 0 ? V{} : this->entries[i].value;
    }
};

// The key of an event: (type << 32) | number, the number widened as a signed 32-bit value.
inline uint64_t Event_Key(int32_t type, int32_t number) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
           static_cast<uint64_t>(static_cast<int64_t>(number));
}
