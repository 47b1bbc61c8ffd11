#pragma once
// Binary buffers: a block of bytes with a position, typed little-endian writes and reads placed by the
// buffer's alignment, and the buffer table the asynchronous events use.
//
//   Buffer b(16, kBufferType_Grow, 1);
//   RValue v = RValue_Int32(7);
//   b.Write(kBufferElement_S32, &v);   // grows as needed
//   b.Seek(0);
//   b.Read(kBufferElement_S32, &v);    // false on a read past the end
#include <cstdint>
#include <mutex>

struct RValue;

// Buffer types.
enum : int32_t {
    kBufferType_Fixed = 0,
    kBufferType_Grow = 1,
};
// Element types of the typed write and read.
enum : int32_t {
    kBufferElement_S16 = 4,
    kBufferElement_U32 = 5,
    kBufferElement_S32 = 6,
    kBufferElement_F32 = 8,
    kBufferElement_F64 = 9,
    kBufferElement_String = 11,  // text with a terminating zero
    kBufferElement_U64 = 12,
};

class Buffer {
  public:
    uint8_t* data = nullptr;
    int32_t size = 0;       // bytes allocated
    int32_t alignment = 1;  // element positions are rounded up to a multiple of this
    int32_t type = kBufferType_Fixed;
    int32_t position = 0;
    int32_t usedSize = 0;  // the highest byte written (or loaded) so far

    Buffer(int32_t size, int32_t type, int32_t alignment);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Moves the position to that byte offset (clamped to the buffer).
    void Seek(int32_t offset);
    // Writes the value as that element type at the aligned position and advances; false when it does not fit
    // (a grow buffer grows instead) or the element type or value kind cannot be written.
    bool Write(int32_t elementType, const RValue* value);
    // Writes n bytes at the position and advances; a grow buffer grows to the exact end of the write (the bytes
    // between its old end and a position past it become zeros). False when it does not fit.
    bool WriteBlock(const void* bytes, int32_t n);
    // Reads an element of that type at the aligned position into out (int32 for s16 and s32, int64 for u32 and
    // u64, a number for the float types, a string); false, with out untouched and the position kept, when the
    // element runs past the readable bytes.
    bool Read(int32_t elementType, RValue* out);

  private:
    int32_t m_capacity = 0;  // bytes of storage behind data (at least size)

    bool Reserve(int32_t end);
    // Makes the storage hold at least n bytes, the new ones zero; grows by doubling.
    bool EnsureCapacity(int64_t n);
    int32_t AlignedPosition() const;
    int32_t ReadableEnd() const;
};

// Frees the buffer with that id (nothing when no such buffer exists).
void Buffer_FreeIndex(int32_t id);
// Takes a free slot of the buffer table; -1 when none can be taken.
int32_t Buffer_AllocIndex();
// Puts a new grow buffer (buffer_grow) of that size and alignment into the slot; false when it was not made.
bool Buffer_CreateGrow(int32_t id, int32_t size, int32_t alignment);
// The bytes of the buffer and its position (the bytes written so far); null when there is no such buffer.
const void* Buffer_Data(int32_t id, int32_t* position);

// The buffer-table lock: held by the main tick around the frame and taken by the buffer services of extensions.
std::recursive_mutex& BufferTableLock();
