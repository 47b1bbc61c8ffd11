#include "script/StringBuilder.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "script/Conversions.h"

StringBuilder::~StringBuilder() { MemoryManager::Free(data); }

bool StringBuilder::Reserve(uint32_t n) {
    if (capacity - length >= uint64_t(n) + 1) return true;
    uint64_t grown = (capacity != 0 ? uint64_t(capacity) : uint64_t(n)) * 3 / 2;
    uint64_t wanted = (uint64_t(length) + n) * 3 / 2;
    if (wanted > grown) grown = wanted;
    // The 3/2 rule falls short of n + 1 free bytes for the smallest requests (0 or 1 byte into an empty buffer).
    uint64_t needed = uint64_t(length) + n + 1;
    if (grown < needed) grown = needed;
    if (needed > 0xFFFFFFFFull) return false;
    if (grown > 0xFFFFFFFFull) grown = 0xFFFFFFFFull;
    char* block = static_cast<char*>(MemoryManager::Realloc(data, grown));
    if (block == nullptr) return false;
    data = block;
    capacity = uint32_t(grown);
    data[length] = '\0';
    return true;
}

StringBuilder& StringBuilder::Append(const char* text, uint32_t n) {
    if (!Reserve(n)) return *this;
    if (n != 0) std::memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
    return *this;
}

StringBuilder& StringBuilder::Append(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    return Append(text, n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n));
}

StringBuilder& StringBuilder::AppendValue(const RValue* value) {
    // RValue_ToText grows a buffer of its own; it is held here so that a raised error (a "toString" that fails)
    // does not leak it.
    struct TextBuffer {
        uint32_t capacity = 16;
        char* buffer = static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
        ~TextBuffer() { MemoryManager::Free(buffer); }
    } text;
    char* cursor = text.buffer;
    RValue_ToText(&cursor, &text.buffer, &text.capacity, value);
    return Append(text.buffer, uint32_t(cursor - text.buffer));
}
