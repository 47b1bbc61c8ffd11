// Resizing of the storage of the growable records: the memory manager's reallocation, with every byte
// past the old contents zeroed (a reused pooled element may hold old bytes beyond the requested size).
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"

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
