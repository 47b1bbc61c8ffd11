#include "io/Buffer.h"

// No binary buffers can be made yet: there is nothing to free.
void Buffer_FreeIndex(int32_t) {}

std::recursive_mutex& BufferTableLock() {
    static std::recursive_mutex lock;
    return lock;
}
