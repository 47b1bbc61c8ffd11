#pragma once
// Binary buffers as the asynchronous events use them.
#include <cstdint>

// Frees the buffer with that id (nothing when no such buffer exists).
void Buffer_FreeIndex(int32_t id);
// Takes a free slot of the buffer table; -1 when none can be taken.
int32_t Buffer_AllocIndex();
// Puts a new grow buffer (buffer_grow) of that size and alignment into the slot; false when it was not made.
bool Buffer_CreateGrow(int32_t id, int32_t size, int32_t alignment);
// The bytes of the buffer and its position (the bytes written so far); null when there is no such buffer.
const void* Buffer_Data(int32_t id, int32_t* position);

#include <mutex>

// The buffer-table lock: held by the main tick around the frame and taken by the buffer services of extensions.
std::recursive_mutex& BufferTableLock();
