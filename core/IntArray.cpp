#include "core/IntArray.h"

#include "Platform/MemoryManager.h"
#include "core/GrowableStorage.h"

bool IntArray::SetLength(int32_t n) {
    if (n == count)
        return true;
    if (n <= 0) {
        MemoryManager::Free(items);
        items = nullptr;
        count = 0;
        return true;
    }
    void* resized = GrowableStorage_Resize(items, static_cast<uint64_t>(count), static_cast<uint64_t>(n), 4);
    if (resized == nullptr)
        return false;
    items = static_cast<uint32_t*>(resized);
    count = n;
    return true;
}

void IntArray::Free() { SetLength(0); }
