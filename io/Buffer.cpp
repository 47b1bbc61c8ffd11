#include "io/Buffer.h"

// No binary buffers can be made yet: there is nothing to free.
void Buffer_FreeIndex(int32_t) {}

int32_t Buffer_AllocIndex() { return -1; }

bool Buffer_CreateGrow(int32_t, int32_t, int32_t) { return false; }

const void* Buffer_Data(int32_t, int32_t* position) {
    if (position) *position = 0;
    return nullptr;
}

std::recursive_mutex& BufferTableLock() {
    static std::recursive_mutex lock;
    return lock;
}
