// Map from variable id to value slot: the named properties of a script object. The value slots live
// outside the map, so a slot pointer stays valid while the map grows.
// Stored hash (id + 1) & 0x7FFFFFFF, never 0; lookups compare the ids after the hashes.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

struct RValue;

struct PropertyKeyTraits {
    static uint32_t Hash(uint32_t id) { return HashMap_StoredHash(id + 1u); }
    static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};

class PropertyMap : public HashMap<uint32_t, RValue*, PropertyKeyTraits> {
    using Base = HashMap<uint32_t, RValue*, PropertyKeyTraits>;

  public:
    explicit PropertyMap(int32_t initialCapacity = 8, FreeCallback callback = nullptr)
        : Base(initialCapacity, callback) {}

    // Insert or replace the slot of id.
    bool Insert(uint32_t id, RValue* slot) { return Base::Insert(id, slot); }
    // Value slot of id or null.
    RValue* Find(uint32_t id) const {
        const Entry* e = Base::FindEntry(id);
        return e ? e->value : nullptr;
    }
    bool Remove(uint32_t id) { return Base::Remove(id); }
};
