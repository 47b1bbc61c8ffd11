#pragma once
// Binary buffers: the byte container of the whole system. A buffer is a block with a size, an alignment, a type
// that fixes what happens at the end of the block, a read/write position and a used size (the high-water mark of
// the bytes written). Typed writes and reads are little-endian and placed by the alignment; peeks and pokes work
// at an offset without moving the position.
//
//   GeneralBuffer b(0, kBufferType_Grow, 4);
//   RValue v = RValue_Real(7);
//   b.Write(kBufferData_S32, &v);                 // grows to 4 bytes
//   b.Seek(kBufferSeek_Start, 0);
//   if (b.Read(kBufferData_S32, &v) != BufferStatus::Done) ...   // v is -3.0 after a read past the end
#include <atomic>
#include <cstdint>

#include "script/RValue.h"

// What happens at the end of the block.
enum BufferType : int32_t {
    kBufferType_Fixed = 0,    // a typed write or read that does not fit is refused
    kBufferType_Grow = 1,     // a write that does not fit enlarges the block; reads behave as fixed
    kBufferType_Wrap = 2,     // positions run modulo the size (size 0: behaves as a fixed buffer of size 0)
    kBufferType_Fast = 3,     // a FastBuffer: unsigned bytes only, no alignment
    kBufferType_VBuffer = 4,  // behaves as a fixed buffer
};

// Element codes of typed writes, reads, peeks, pokes and fills.
enum BufferDataType : int32_t {
    kBufferData_U8 = 1,
    kBufferData_S8 = 2,
    kBufferData_U16 = 3,
    kBufferData_S16 = 4,
    kBufferData_U32 = 5,
    kBufferData_S32 = 6,
    kBufferData_F16 = 7,
    kBufferData_F32 = 8,
    kBufferData_F64 = 9,
    kBufferData_Bool = 10,
    kBufferData_String = 11,  // the text and one NUL
    kBufferData_U64 = 12,
    kBufferData_Text = 13,  // the text without a terminator
};

enum BufferSeekBase : int32_t {
    kBufferSeek_Start = 0,
    kBufferSeek_Relative = 1,
    kBufferSeek_End = 2,
};

// Status of typed writes and reads (scripts see the number).
enum class BufferStatus : int32_t {
    Done = 0,
    Failed = -1,     // unknown data type, no text to write, or a general read out of range
    NoRoom = -2,     // the end of a fixed, vbuffer, fast or refused grow buffer
    WrongType = -4,  // a data type other than unsigned 8-bit for a fast buffer or a raw array write
};

// The value a general read out of range leaves in its result.
constexpr double kBufferReadOutside = -3.0;
constexpr int32_t kBufferMaxAlignment = 1024;

class Buffer {
  public:
    uint8_t* storage = nullptr;   // the block as allocated (or as handed to GeneralBuffer::Wrap)
    uint32_t allocationSize = 0;  // size + alignment
    uint8_t* data = nullptr;      // first aligned byte of the storage
    int32_t size = 0;
    int32_t alignment = 1;  // a power of two, 1 to 1024
    int32_t type = kBufferType_Fixed;
    int32_t position = 0;  // where the next typed write or read starts; may stand past the end
    int32_t usedSize = 0;  // never above size
    // Alignment phase carried across wraps: position + wrapBase is the position in the continuous stream modulo
    // the alignment. 0 except in wrap buffers.
    int32_t wrapBase = 0;
    RValue scratch = RValue_Real(0);  // carries the value of the string and integer helpers
    uint8_t ownsStorage = 1;
    // Pending users (asynchronous loads, play queues, requests); buffer_delete refuses while it is 1 or more.
    std::atomic<int32_t> useCount{0};
    // Of those, the built-ins in progress that hold it while they run script (game thread only): they read the
    // buffer anew afterwards, so that the script may resize it, which the other users forbid.
    int32_t holdCount = 0;
    // Tells this buffer from a later one given the same id (never 0).
    const uint64_t serial = NextSerial();

    // A zero-filled block of size bytes; the alignment becomes the smallest power of two not below the one asked
    // for (1 for 0), at most 1024. A size below 0 counts as 0.
    Buffer(int32_t size, int32_t type, int32_t alignment);
    virtual ~Buffer();
    static uint64_t NextSerial();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    virtual BufferStatus Write(int32_t dataType, const RValue* value);
    // Raw bytes at the position, no alignment; only kBufferData_U8.
    virtual BufferStatus WriteArray(int32_t dataType, const uint8_t* source, int32_t count);
    virtual BufferStatus Read(int32_t dataType, RValue* result);
    // The new position (bases of BufferSeekBase; any other base changes nothing).
    virtual int32_t Seek(int32_t base, int32_t offset);
    // One value at an offset; out of range leaves the result untouched. The position is not touched.
    virtual void Peek(int32_t offset, int32_t dataType, RValue* result);
    virtual void Poke(int32_t offset, int32_t dataType, const RValue* value);
    // Writes a region of the used bytes to the name's write path (io/BufferFiles.cpp).
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    // Copies bytes of a file into the buffer (io/BufferFiles.cpp); false when no file was read.
    virtual bool Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    // Digests, base64 and zlib streams of regions (io/BufferEncoding.cpp).
    virtual void Base64Encode(RValue* result, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
    virtual void MD5(RValue* result, int32_t offset, int32_t size);
    virtual void SHA1(RValue* result, int32_t offset, int32_t size);
    virtual void CRC32(RValue* result, int32_t offset, int32_t size);
    // Keeps min(old, new) bytes, zero-fills the rest; a size below 0 changes nothing.
    virtual void Resize(int32_t newSize);
    // Copies, fills and surface transfers (io/BufferCopy.cpp).
    virtual void CopyTo(int32_t sourceOffset, int32_t count, Buffer* destination, int32_t destinationOffset,
                        bool onlyIfUsed);
    virtual void Fill(int32_t offset, int32_t size, int32_t dataType, const RValue* value, int32_t stride, bool pad);
    virtual void GetSurface(int32_t surface);
    virtual bool GetSurfaceDepth(int32_t surface);
    virtual void SetSurface(int32_t surface, int32_t offset);
    virtual bool SetSurfaceDepth(int32_t surface, int32_t offset);
    // A new block (MemoryManager) holding the zlib stream of the used region, or null; the caller frees it.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength);
    // A new block holding the inflated used bytes, or null; the caller frees it.
    virtual uint8_t* Decompress(int32_t* outLength);

  protected:
    // A buffer over storage someone else allocated (GeneralBuffer::Wrap).
    Buffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
};

// Buffers of types 0, 1, 2 and 4.
class GeneralBuffer : public Buffer {
  public:
    GeneralBuffer(int32_t size, int32_t type, int32_t alignment) : Buffer(size, type, alignment) {}
    ~GeneralBuffer() override;
    // A buffer over existing memory, used in place (data is the memory itself); it frees the memory when owns is
    // set. The used size is 0.
    static GeneralBuffer* Wrap(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);

  private:
    GeneralBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns)
        : Buffer(memory, size, type, alignment, owns) {}
};

// buffer_fast: single unsigned bytes without alignment or wrapping.
class FastBuffer : public Buffer {
  public:
    FastBuffer(int32_t size, int32_t alignment) : Buffer(size, kBufferType_Fast, alignment) {}
    ~FastBuffer() override;
    BufferStatus Write(int32_t dataType, const RValue* value) override;
    BufferStatus Read(int32_t dataType, RValue* result) override;
    void Peek(int32_t offset, int32_t dataType, RValue* result) override;
    void Poke(int32_t offset, int32_t dataType, const RValue* value) override;
};

// Bytes of a data type; 0 for the string codes and unknown codes.
int32_t Buffer_DataTypeSize(int32_t dataType);
// The alignment a request becomes: the smallest power of two not below it (1 for 0 and 1), at most 1024.
int32_t Buffer_RoundAlignment(int32_t alignment);

// Writes the text as data type 11 (aligned, with its NUL) through the scratch value; a null text is written as
// the one-character text 0x04. The write status.
BufferStatus Buffer_WriteString(Buffer* buffer, const char* text);
// The text of a data-type-11 read as a new copy (MemoryManager; the caller frees it), or null.
char* Buffer_ReadString(Buffer* buffer);
// A data-type-6 read converted with Arg_GetInt32 (a failed read gives -3).
int32_t Buffer_ReadInt32(Buffer* buffer);

// IEEE 754 half precision to single precision and back.
float Half_ToFloat(uint16_t half);
uint16_t Half_FromFloat(float value);
