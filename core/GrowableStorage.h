// Resizing of the storage of the growable records: the memory manager's reallocation, with every byte
// past the old contents zeroed (a reused pooled element may hold old bytes beyond the requested size).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/MemoryManager.h"

// Storage of newCount elements of elementSize bytes holding the first min(oldCount, newCount) elements,
// or null (the old storage is kept) when it could not be had. newCount must not be 0.
inline void* GrowableStorage_Resize(void* storage, uint64_t oldCount, uint64_t newCount, uint64_t elementSize) {
    if (newCount > UINT64_MAX / elementSize)
        return nullptr;
    char* resized = static_cast<char*>(MemoryManager::Realloc(storage, newCount * elementSize));
    if (resized != nullptr && newCount > oldCount)
        std::memset(resized + oldCount * elementSize, 0, static_cast<size_t>((newCount - oldCount) * elementSize));
    return resized;
}

// The length rule of the {i32 count, storage} records: n equal to the count does nothing, n <= 0 frees
// the storage (null, count 0), anything else resizes with zeroed growth. False when the storage could
// not be resized (the record is unchanged).
template <typename T> bool GrowableStorage_SetLength(T*& storage, int32_t& count, int32_t n) {
    if (n == count)
        return true;
    if (n <= 0) {
        MemoryManager::Free(storage);
        storage = nullptr;
        count = 0;
        return true;
    }
    void* resized = GrowableStorage_Resize(storage, static_cast<uint64_t>(count), static_cast<uint64_t>(n), sizeof(T));
    if (resized == nullptr)
        return false;
    storage = static_cast<T*>(resized);
    count = n;
    return true;
}
