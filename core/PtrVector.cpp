/*
 * Resizes a pointer record's storage; the fields change only after the resize has succeeded.
 */
#include "core/PtrVector.h"

#include "core/MemoryManager.h"
#include "core/GrowableStorage.h"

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
    void* resized = GrowableStorage_Resize(items, capacity, c, sizeof(void*));
    if (resized == nullptr)
        return false;
    items = static_cast<void**>(resized);
    capacity = c;
    // Shrinking from 8 to 4 with 6 in use leaves a count of 4.
    if (count > c)
        count = c;
    return true;
}
