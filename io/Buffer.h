#pragma once
// Binary buffers as the asynchronous events use them.
#include <cstdint>

// Frees the buffer with that id (nothing when no such buffer exists).
void Buffer_FreeIndex(int32_t id);

#include <mutex>

// The buffer-table lock: held by the main tick around the frame and taken by the buffer services of extensions.
std::recursive_mutex& BufferTableLock();
