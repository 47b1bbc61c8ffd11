// Record of pointers with a capacity {capacity, count, storage}; storage from the memory manager.
#pragma once

#include <cstdint>

struct PtrVector {
    uint32_t capacity = 0;
    uint32_t count = 0;
    void** items = nullptr;

    // c equal to the capacity does nothing; 0 frees the storage (count 0); otherwise the storage is
    // resized to c pointers (growth zeroed, count kept within c). False when it could not be resized.
    bool SetCapacity(uint32_t c);
};
