/*
 * Implements a byte buffer whose reads and writes share one cursor, with zlib inflation built on
 * top. Typed writes go through WriteBytes, which has Reserve grow the storage; fixed-width reads
 * go through Take, which checks the bounds before it copies. Since size means capacity while
 * writing, a written stream is made readable by setting size to position and then position to 0,
 * in that order, as ZDecompressStream does at its end. The borrowed flag decides whether the
 * destructor, Reserve and FromHex may free or reallocate the storage.
 */
#include "core/ByteStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"

ByteStream::ByteStream(int32_t initialSize) {
    if (initialSize > 0) {
        data = static_cast<uint8_t*>(MemoryManager::AllocChecked(uint64_t(initialSize), __FILE__, __LINE__, true));
        size = initialSize;
    }
}

ByteStream::ByteStream(uint8_t* borrowedData, int64_t borrowedSize)
    : borrowed(true), size(borrowedData && borrowedSize > 0 ? borrowedSize : 0), data(borrowedData) {}

ByteStream::~ByteStream() {
    if (!borrowed && data) MemoryManager::Free(data);
    data = nullptr;
    size = 0;
}

void ByteStream_Delete(ByteStream* stream) { delete stream; }

int32_t ByteStream::Reserve(int32_t n) {
    if (n <= 0) return n;
    if (position < 0) return 0;
    if (int64_t(n) <= size - position) return n;
    // At least doubling keeps reallocations rare over many small appends. With size 100 and
    // position 90, n = 20 gives max(200, 110) = 200, while n = 500 gives 590.
    int64_t newSize = std::max(2 * size, position + int64_t(n));
    uint8_t* grown;
    // A stream without storage takes this branch too, so the first write to an empty stream
    // allocates here.
    if (borrowed || !data) {
        // Borrowed bytes are never reallocated: the stream takes a copy of its own first.
        grown = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(newSize), __FILE__, __LINE__, true));
        if (!grown) {
            failedGrowth = newSize;
            return 0;
        }
        if (data && size > 0) std::memcpy(grown, data, size_t(size));
        borrowed = false;
    } else {
        grown = static_cast<uint8_t*>(MemoryManager::Realloc(data, uint64_t(newSize)));
        // On failure data, size and position are not touched; only failedGrowth records the
        // attempt.
        if (!grown) {
            failedGrowth = newSize;
            return 0;
        }
    }
    data = grown;
    size = newSize;
    return n;
}

int32_t ByteStream::WriteBytes(const void* source, int32_t count) {
    if (count < 1 || !source) return 0;
    // A write is all or nothing: the cursor moves only after the full count is copied, so a failed
    // growth leaves no partial value.
    if (Reserve(count) != count) return 0;
    std::memcpy(data + position, source, size_t(count));
    position += count;
    return count;
}

void ByteStream::WriteInt32(uint32_t value) {
    uint8_t b[4];
    // Lowest byte first, whatever the machine's own byte order: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
    WriteBytes(b, 4);
}

void ByteStream::WriteInt64(int64_t value) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(uint64_t(value) >> (8 * i));
    WriteBytes(b, 8);
}

// When this returns false, out has not been filled, so the callers return 0 instead of using their
// buffer.
bool ByteStream::Take(void* out, int64_t width) {
    // A value that does not lie whole inside the stream reads as 0 without moving the cursor.
    if (!data || position < 0 || position >= size || size - position < width) return false;
    std::memcpy(out, data + position, size_t(width));
    position += width;
    return true;
}

uint32_t ByteStream::ReadInt32() {
    uint8_t b[4];
    if (!Take(b, 4)) return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int64_t ByteStream::ReadInt64() {
    uint8_t b[8];
    if (!Take(b, 8)) return 0;
    uint64_t v = 0;
    // Runs from the highest byte down, so each shift lifts the bytes already taken and b[0] ends
    // up lowest.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return int64_t(v);
}

double ByteStream::ReadDouble() {
    uint64_t bits = uint64_t(ReadInt64());
    double d;
    // Copying the bits keeps to the aliasing rules; an incomplete value arrives as all zero bits,
    // which is 0.0.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void ByteStream::ReadString(char** out) {
    *out = nullptr;
    // With fewer than four bytes left this also gives 0, so the result stays null and the cursor
    // does not move.
    uint32_t length = ReadInt32();
    if (length == 0) return;
    int64_t left = (data && position >= 0 && position < size) ? size - position : 0;
    // A length word of 10 with 4 bytes left copies 4 and leaves the cursor at size.
    int64_t copied = std::min<int64_t>(length, left);
    // Room for what is actually there: a length word larger than the stream allocates no more.
    char* text = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(copied) + 1, __FILE__, __LINE__, true));
    if (copied > 0) std::memcpy(text, data + position, size_t(copied));
    text[copied] = '\0';
    position += copied;
    *out = text;
}

void ByteStream::ToHex(char** out) const {
    *out = nullptr;
    // The cursor is a public field and can stand past size; taking the smaller value keeps the
    // loop inside the storage.
    int64_t count = std::min(position, size);
    if (count <= 0 || !data) return;
    static const char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(count) * 2 + 1, __FILE__, __LINE__, false));
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    text[2 * count] = '\0';
    *out = text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void ByteStream::FromHex(const char* text) {
    if (!text || !*text) return;
    // Counts the leading whole pairs. The terminator gives -1 and && then skips the second lookup,
    // so the scan never passes the end of the text. "4A6Fx1" gives 2 pairs, and an odd last digit
    // is dropped.
    int64_t pairs = 0;
    while (HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) ++pairs;

    uint8_t* bytes = nullptr;
    if (pairs > 0) {
        if (!borrowed && data) {
            bytes = static_cast<uint8_t*>(MemoryManager::Realloc(data, uint64_t(pairs)));
            if (!bytes) return;  // out of memory: the stream keeps its old bytes
        } else {
            bytes = static_cast<uint8_t*>(MemoryManager::AllocChecked(uint64_t(pairs), __FILE__, __LINE__, false));
        }
    } else if (!borrowed && data) {
        // No valid pair: the owned storage is released and the stream ends with null data and size
        // 0.
        MemoryManager::Free(data);
    }
    for (int64_t i = 0; i < pairs; ++i)
        bytes[i] = uint8_t(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    // From here the stream owns its bytes or has none, even if it was borrowing before, so the
    // destructor has to free data.
    borrowed = false;
    data = bytes;
    size = pairs;
    position = 0;
}

// ---- inflation ----

namespace {

constexpr uInt kChunk = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt itemSize) {
    return MemoryManager::Calloc(items, itemSize);
}

void ZFree(voidpf, voidpf address) { MemoryManager::Free(address); }

// Inflates the whole of input into result; false on any zlib failure or when the compressed
// data ends before the end of the zlib stream.
bool Inflate(ByteStream* input, ByteStream* result) {
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    // 15 window bits allow the largest window, 32 KB, and expect a zlib header, so raw deflate or
    // gzip data is refused.
    if (inflateInit2(&z, 15) != Z_OK) return false;

    unsigned char out[kChunk];
    bool ok = false;
    int64_t offset = 0;
    for (;;) {
        int64_t left = input->size - offset;
        if (left <= 0) break;  // compressed data ended early
        // Slices of at most 16384 bytes keep the 64-bit remainder within zlib's uInt count: 40000
        // bytes go in as 16384, 16384 and 7232.
        uInt take = uInt(std::min<int64_t>(left, kChunk));
        z.next_in = input->data + offset;
        z.avail_in = take;
        offset += take;
        int rc;
        // A completely filled output chunk may mean that more is pending, so inflate runs again on
        // the same slice until it leaves room.
        do {
            z.next_out = out;
            z.avail_out = kChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) break;
            uInt produced = kChunk - z.avail_out;
            if (produced > 0 && result->WriteBytes(out, int32_t(produced)) != int32_t(produced)) {
                // Reporting a failed growth as a zlib error makes the check after the loop end the
                // inflation.
                rc = Z_MEM_ERROR;
                break;
            }
        } while (z.avail_out == 0 && rc != Z_STREAM_END);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Z_BUF_ERROR only says that no progress was possible, for example when the last output
        // chunk was filled exactly; the next slice lets inflate go on.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    return ok;
}

}  // namespace

ByteStream* ZDecompressStream(ByteStream* source) {
    if (!source) return nullptr;
    uint32_t length = source->ReadInt32();
    ByteStream* input;
    if (length > 0) {
        // Borrow the bytes behind the length; a length past the end covers only what is there.
        int64_t left = source->size - source->position;
        int64_t count = std::min<int64_t>(length, std::max<int64_t>(left, 0));
        input = new ByteStream(count > 0 ? source->data + source->position : nullptr, count);
        // Moves past the compressed block, so the caller can go on reading what follows it, even
        // when inflation fails.
        source->position += count;
    } else {
        source->position = 0;
        input = new ByteStream(int32_t(0));
        if (source->data && source->size > 0) input->WriteBytes(source->data, int32_t(source->size));
        input->position = 0;
        source->position = source->size;
    }
    g_DebugConsole.Output("ZDecompressStream %d\n", int(length));

    ByteStream* result = new ByteStream(int32_t(0));
    if (!Inflate(input, result)) {
        delete input;
        delete result;
        return nullptr;
    }
    g_DebugConsole.Output("Done ZDecompressStream\n");
    // When input borrows, this removes only the wrapper; the bytes stay with source.
    delete input;
    // The inflated bytes are [0, size).
    result->size = result->position;
    result->position = 0;
    return result;
}
