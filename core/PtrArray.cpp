#include "core/PtrArray.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/GrowableStorage.h"

bool PtrArray::SetLength(int32_t n) {
    if (n <= 0) {
        // Elements made on the heap path are owned by the array; pooled elements and pointers into
        // loaded data are not.
        for (int32_t i = 0; items != nullptr && i < count; ++i) {
            if (items[i] != nullptr && MemoryManager::IsHeapBlock(items[i]))
                MemoryManager::Free(items[i]);
            items[i] = nullptr;
        }
    }
    return GrowableStorage_SetLength(items, count, n);
}

bool PtrArray::InsertAt(int32_t index, void* p) {
    if (index < 0 || index > count || count == INT32_MAX)
        return false;
    if (!SetLength(count + 1))
        return false;
    std::memmove(items + index + 1, items + index, static_cast<size_t>(count - 1 - index) * sizeof(void*));
    items[index] = p;
    return true;
}
