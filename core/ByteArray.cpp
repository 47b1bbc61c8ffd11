#include "core/ByteArray.h"

#include "Platform/MemoryManager.h"
#include "core/GrowableStorage.h"

bool ByteArray::SetLength(int32_t n) {
    if (n == length)
        return true;
    if (n <= 0) {
        MemoryManager::Free(data);
        data = nullptr;
        length = 0;
        return true;
    }
    void* resized = GrowableStorage_Resize(data, static_cast<uint64_t>(length), static_cast<uint64_t>(n), 1);
    if (resized == nullptr)
        return false;
    data = static_cast<uint8_t*>(resized);
    length = n;
    return true;
}
