#include "core/PtrVector.h"

#include <cstring>

#include "Platform/MemoryManager.h"

bool PtrVector::SetCapacity(uint32_t c) {
    if (c == capacity)
        return true;
    if (c == 0) {
        MemoryManager::Free(items);
        items = nullptr;
        capacity = 0;
        count = 0;
        return true;
    }
    void** resized = static_cast<void**>(MemoryManager::Realloc(items, static_cast<uint64_t>(c) * sizeof(void*)));
    if (resized == nullptr)
        return false;
    if (c > capacity)
        std::memset(resized + capacity, 0, static_cast<size_t>(c - capacity) * sizeof(void*));
    items = resized;
    capacity = c;
    if (count > c)
        count = c;
    return true;
}
