#include "core/ByteArray.h"

#include <cstring>

#include "Platform/MemoryManager.h"

bool ByteArray::SetLength(int32_t n) {
    if (n == length)
        return true;
    if (n <= 0) {
        MemoryManager::Free(data);
        data = nullptr;
        length = 0;
        return true;
    }
    uint8_t* resized = static_cast<uint8_t*>(MemoryManager::Realloc(data, static_cast<uint64_t>(n)));
    if (resized == nullptr)
        return false;
    if (n > length)
        std::memset(resized + length, 0, static_cast<size_t>(n - length));
    data = resized;
    length = n;
    return true;
}
