#include "core/PointerArray.h"

#include "core/MemoryManager.h"
#include "core/GrowableStorage.h"

// A subclass whose release does more than the base's calls Clear in its own destructor: by the time
// this destructor runs, the element release is the plain one.
PointerArray::~PointerArray() { Clear(); }

bool PointerArray::ReleaseElement(uint64_t i) {
    if (i >= count || items == nullptr)
        return false;
    items[i] = nullptr;
    return true;
}

bool PointerArray::SetLength(uint64_t n) {
    if (n == count)
        return true;
    if (n > UINT64_MAX / sizeof(void*))
        return false;
    if (n == 0) {
        for (uint64_t i = 0; items != nullptr && i < count; ++i)
            ReleaseElement(i);
        MemoryManager::Free(items);
        items = nullptr;
        count = 0;
        return true;
    }
    if (n > count) {
        void* grown = GrowableStorage_Resize(items, count, n, sizeof(void*));
        if (grown == nullptr)
            return false;
        items = static_cast<void**>(grown);
        count = n;
        return true;
    }
    for (uint64_t i = n; items != nullptr && i < count; ++i)
        ReleaseElement(i);
    // A failed shrink keeps the larger storage.
    if (void** shrunk = static_cast<void**>(MemoryManager::Realloc(items, n * sizeof(void*))))
        items = shrunk;
    count = n;
    return true;
}

void PointerArray::Clear() {
    if (count == 0)
        return;
    for (uint64_t i = 0; items != nullptr && i < count; ++i)
        ReleaseElement(i);
    MemoryManager::Free(items);
    items = nullptr;
    count = 0;
}

OwningPointerArray::~OwningPointerArray() { Clear(); }

bool OwningPointerArray::ReleaseElement(uint64_t i) {
    if (i >= count || items == nullptr)
        return false;
    MemoryManager::Free(items[i]);
    items[i] = nullptr;
    return true;
}
