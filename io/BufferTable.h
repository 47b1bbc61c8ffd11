#pragma once
// The buffer table: script buffers by id (the index scripts hold as a "buffer" handle), and its lock. Every slot
// up to the capacity counts as an id; a slot is empty, reserved (an id handed out whose buffer is being built) or
// holds a buffer. The table grows to 32 slots at its first use and doubles whenever no slot is free.
//
//   int32_t id = Buffer_Create(64, kBufferType_Grow, 1);
//   if (Buffer* b = Buffer_Get(id)) ...
//   Buffer_FreeIndex(id);
//
// The main tick holds the lock around each frame, so built-ins on the main thread read slots without taking it;
// other threads reserve, fill and free slots under it.
#include <cstdint>
#include <mutex>

class Buffer;

// The buffer-table lock (re-entrant).
std::recursive_mutex& BufferTableLock();

// Slots of the table, null while the table was never used.
extern Buffer** g_BufferTable;
extern int32_t g_BufferTableCapacity;

// The buffer with that id, or null (out of range, empty or reserved). Main thread, or under the lock.
Buffer* Buffer_Get(int32_t id);
// True when the id lies in the table (0 <= id < capacity).
bool Buffer_IdInTable(int32_t id);

// Reserves the first empty slot (growing the table when none is) and returns its id; -1 when the table cannot
// grow.
int32_t Buffer_AllocIndex();
// Puts a buffer into a reserved slot.
void Buffer_Store(int32_t id, Buffer* buffer);
// Deletes the buffer in the slot (or gives back a reservation) and empties the slot; ids outside the table are
// ignored.
void Buffer_FreeIndex(int32_t id);

// The serial of the buffer with that id, 0 when the slot holds none.
uint64_t Buffer_SerialOf(int32_t id);
// Buffer_FreeIndex, only while the slot still holds the buffer of that serial: an owner that outlives a script's
// buffer_delete does not free the buffer a later buffer_create put in the same id.
void Buffer_FreeIndexIfSerial(int32_t id, uint64_t serial);

// A new buffer of that size, type and alignment in a new id: a GeneralBuffer for types 0, 1, 2 and 4, a
// FastBuffer for type 3. An unknown type raises "Unknown buffer type, ..." and gives -1 with no id kept.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A new buffer over memory in a new id, its used size the size. Types other than 3 use the memory in place
// (freed by the buffer when owns is set); a fast buffer copies it, and the memory stays the caller's.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t type, int32_t alignment);

// Lowers a buffer's use count, printing the console line of an id outside the table, an empty slot or a count
// that would go below zero (it stays at zero).
void Buffer_DecUseCount(int32_t id);
// Raises a buffer's use count; false when the id names no buffer.
bool Buffer_IncUseCount(int32_t id);
// Deletes a buffer as buffer_delete does, but reports a buffer still in use ("Cannot delete buffer, it's in use by
// %d others") on the debug console instead of raising; true when the slot was emptied.
bool Buffer_DeleteIfUnused(int32_t id);
