// Growable byte record {length, storage}; storage from the memory manager, growth zero-filled.
#pragma once

#include <cstdint>

struct ByteArray {
    int32_t length = 0;
    uint8_t* data = nullptr;

    // n equal to the length does nothing; 0 (or less) frees the storage. False when the storage could not
    // be resized (the record is unchanged).
    bool SetLength(int32_t n);
};
