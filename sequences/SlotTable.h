#pragma once
// A table of collector-rooted entries in slots (the sequence and animation-curve tables): a destroyed entry leaves
// an empty slot, a new one takes the first empty slot (the table doubles when full), and each entry stores its own
// slot in `index`.
#include <cstdint>
#include <vector>

#include "script/GC.h"

template <typename T>
struct SlotTable {
    std::vector<T*> slots;
    int32_t live = 0;

    // Puts the entry in the first empty slot and roots it (unless root is false: then it stays in the table while the
    // collector finds it held, and its destruction takes it out).
    void Enter(T* entry, bool root = true) {
        if (live >= int32_t(slots.size())) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
        for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) {
                slots[i] = entry;
                entry->index = int32_t(i);
                ++live;
                if (root) GCRoots_Add(entry);
                return;
            }
    }
    // Takes the entry out of its slot (when it is there) and unroots it.
    void Leave(T* entry) {
        const int32_t i = entry->index;
        if (i < 0 || i >= int32_t(slots.size()) || slots[size_t(i)] != entry) return;
        slots[size_t(i)] = nullptr;
        --live;
        entry->index = -1;
        GCRoots_Remove(entry);
    }
    // The entry in slot i, or null.
    T* Get(int32_t i) const { return i >= 0 && i < int32_t(slots.size()) ? slots[size_t(i)] : nullptr; }
};
