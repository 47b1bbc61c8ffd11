// A growable in-memory byte buffer with one cursor. Typed writes append little-endian values at
// the cursor, typed reads consume them. What was written is [0, position); readers reset the
// cursor to 0 first. A read at or past the end gives 0 and leaves the cursor where it is.
#pragma once

#include <cstdint>

class ByteStream {
public:
    // An owned stream of the given size, cleared (no data for size <= 0).
    explicit ByteStream(int32_t initialSize = 0);
    // A stream over bytes that belong to someone else; they are never freed by the stream. When
    // a write must grow it, the stream first copies them into storage of its own.
    ByteStream(uint8_t* borrowedData, int64_t size);
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Makes room for n bytes at the cursor; n, or 0 when the storage could not grow (failedGrowth then
    // holds the size it asked for).
    int32_t Reserve(int32_t n);
    // Copies count bytes to the cursor; count, or 0 (count < 1, no source, or no room).
    int32_t WriteBytes(const void* source, int32_t count);
    void WriteInt32(uint32_t value);
    void WriteInt64(int64_t value);

    uint32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A u32 length L, then up to L bytes (what is left) as a new NUL-terminated text; null for
    // L = 0. The text is freed with MemoryManager::Free.
    void ReadString(char** out);

    // The bytes [0, position) as upper-case hexadecimal text (null when position is 0); freed
    // with MemoryManager::Free.
    void ToHex(char** out) const;
    // Replaces the bytes by those the leading hexadecimal pairs of the text encode; position 0.
    void FromHex(const char* text);

    bool borrowed = false;
    int64_t size = 0;      // capacity while writing, valid bytes while reading
    int64_t position = 0;  // the cursor
    uint8_t* data = nullptr;
    // The capacity a growth could not get, 0 while none failed: a write since then is missing from the bytes.
    int64_t failedGrowth = 0;

private:
    // Takes bytes [position, position + width) when they are all inside the stream.
    bool Take(void* out, int64_t width);
};

// Deletes a stream made with new.
void ByteStream_Delete(ByteStream* stream);

// Reads a u32 length L at the source's cursor and inflates the L following zlib-compressed bytes
// into a new stream (cursor 0, size = the inflated length); with L = 0 (or no bytes left) the
// whole source is inflated from its first byte. Null when the data does not inflate. The result
// is deleted with ByteStream_Delete.
ByteStream* ZDecompressStream(ByteStream* source);
