#include "core/IntArray.h"

#include <cstring>

#include "Platform/MemoryManager.h"

bool IntArray::SetLength(int32_t n) {
    if (n == count)
        return true;
    if (n <= 0) {
        MemoryManager::Free(items);
        items = nullptr;
        count = 0;
        return true;
    }
    uint32_t* resized = static_cast<uint32_t*>(MemoryManager::Realloc(items, static_cast<uint64_t>(n) * 4));
    if (resized == nullptr)
        return false;
    if (n > count)
        std::memset(resized + count, 0, static_cast<size_t>(n - count) * 4);
    items = resized;
    count = n;
    return true;
}

void IntArray::Free() { SetLength(0); }
