// Growable record of 32-bit values {count, storage}; storage from the memory manager, growth zero-filled.
#pragma once

#include <cstdint>

struct IntArray {
    int32_t count = 0;
    uint32_t* items = nullptr;

    // n equal to the count does nothing; 0 (or less) frees the storage. False when the storage could not
    // be resized (the record is unchanged).
    bool SetLength(int32_t n);
    // SetLength(0).
    void Free();
};
