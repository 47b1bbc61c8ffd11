// Growable record of pointers {count, storage}; storage from the memory manager, growth zero-filled.
#pragma once

#include <cstdint>

struct PtrArray {
    int32_t count = 0;
    void** items = nullptr;

    // n equal to the count does nothing. n = 0 first frees every element that is a heap block of the
    // memory manager (pooled elements and pointers into loaded data are left alone), then the storage.
    // False when the storage could not be resized (the record is unchanged).
    bool SetLength(int32_t n);
    // Inserts p at index (0..count), shifting the rest up. False for a bad index or no memory.
    bool InsertAt(int32_t index, void* p);
};
