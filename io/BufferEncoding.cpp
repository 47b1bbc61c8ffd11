/*
 * Turns buffer bytes into digests, checksums, Base64 text and zlib streams, and brings the last
 * two back. The digests and the checksum walk a region of the whole block in pieces, while Base64
 * encoding and compression take theirs from the used bytes. Decoded Base64 goes back into the
 * buffer through the shared copy routine. Compression and decompression return new blocks from the
 * memory manager, which the caller then has to free.
 */
#include "io/BufferEncoding.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/Crc32.h"
#include "core/MD5.h"
#include "core/SHA1.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"

namespace {

constexpr int64_t kMaxSize = INT32_MAX - kBufferMaxAlignment;

// The used-region rule: the start clamped into the used bytes (0 for an empty buffer), the count cut to those left.
void UsedRegion(const Buffer* b, int32_t offset, int32_t size, int64_t* start, int64_t* count) {
    *start = b->usedSize > 0 ? (offset < 0 ? 0 : (offset >= b->usedSize ? b->usedSize - 1 : offset)) : 0;
    int64_t n = size < 0 ? b->usedSize : size;
    // With 10 used bytes, an offset of 25 and a negative size, the start is 9 and the count 1.
    if (n > b->usedSize - *start) n = b->usedSize - *start;
    *count = n;
}

// The size-region rule of the digests: calls take(bytes, n) for each piece of the region. A wrap buffer goes on
// from the start of its block, repeating its bytes, until the count is taken.
template <typename Take>
void ForSizeRegion(const Buffer* b, int32_t offset, int32_t size, Take take) {
    if (b->size <= 0) return;
    int64_t n = size < 0 ? b->size : size;
    int64_t at;
    if (b->type == kBufferType_Wrap) {
        // Offset 2 and size 8 in a 4-byte wrap buffer give pieces of 2, 4 and 2 bytes.
        at = offset % b->size;
        if (at < 0) at += b->size;
    } else {
        // An offset past the end falls back to the last byte, so the region still holds one byte
        // unless the size is 0.
        at = offset < 0 ? 0 : (offset >= b->size ? b->size - 1 : offset);
        if (n > b->size - at) n = b->size - at;
    }
    while (n > 0) {
        const int64_t piece = n < b->size - at ? n : b->size - at;
        take(b->data + at, (uint32_t)piece);
        n -= piece;
        at = 0;
    }
}

void SetHex(RValue* result, const uint8_t* bytes, int count) {
    static const char kDigits[] = "0123456789abcdef";
    // Room for the 40 digits of a 20-byte digest and the terminator; count must not be above 20.
    char text[41];
    for (int i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * count] = 0;
    RValue_SetString(result, text);
}

}  // namespace

int64_t Buffer_InflateLimit(int64_t usedBytes) {
    // Small inputs get the floor and larger ones a fixed multiple of their length; the result is
    // then capped so that it fits an int32_t.
    int64_t limit = usedBytes > kInflateFloorBytes / kInflateMaxRatio ? usedBytes * kInflateMaxRatio : kInflateFloorBytes;
    return limit < kMaxSize ? limit : kMaxSize;
}

void Buffer::MD5(RValue* result, int32_t offset, int32_t count) {
    // An empty buffer leaves the result untouched, unlike SHA1 and CRC32 below, which go on with
    // no bytes taken.
    if (!result || size == 0) return;
    MD5Context c;
    MD5_Init(&c);
    // The pieces feed one running context, so a region that wraps has the digest of the same bytes
    // laid end to end.
    ForSizeRegion(this, offset, count, [&c](const uint8_t* p, uint32_t n) { MD5_Update(&c, p, n); });
    MD5_Final(&c);
    SetHex(result, c.digest, 16);
}

void Buffer::SHA1(RValue* result, int32_t offset, int32_t count) {
    if (!result) return;
    SHA1Context c;
    SHA1_Reset(&c);
    ForSizeRegion(this, offset, count, [&c](const uint8_t* p, uint32_t n) { SHA1_Input(&c, p, n); });
    uint8_t digest[20];
    if (SHA1_Result(&c, digest) != kSHA1_Success) return;
    SetHex(result, digest, 20);
}

void Buffer::CRC32(RValue* result, int32_t offset, int32_t count) {
    if (!result) return;
    // The register carries over from piece to piece and is returned as it stands; a region without
    // bytes gives 4294967295. A double holds every 32-bit value exactly.
    uint32_t reg = 0xFFFFFFFFu;
    ForSizeRegion(this, offset, count, [&reg](const uint8_t* p, uint32_t n) { reg = Crc32_Update(reg, p, n); });
    RValue_SetReal(result, (double)reg);
}

void Buffer::Base64Encode(RValue* result, int32_t offset, int32_t count) {
    if (!result) return;
    int64_t start, n;
    UsedRegion(this, offset, count, &start, &n);
    // Four characters for each started group of three bytes, plus a terminator. The tightest case
    // is one byte over a multiple of three: n = 4 gives 9, for 8 characters and the terminator.
    const int64_t capacity = 4 * n / 3 + 4;
    if (capacity > INT32_MAX) return;
    char* text = static_cast<char*>(MemoryManager::AllocChecked((uint64_t)capacity, __FILE__, __LINE__, false));
    if (!text) return;
    base64_encode(data + start, (int32_t)n, text, (int32_t)capacity);
    RValue_SetString(result, text);
    MemoryManager::Free(text);
}

bool Buffer::Base64Decode(const char* text, int32_t offset, int32_t count) {
    if (!text) return false;
    const uint32_t length = Base64_DecodedLength(text);
    if (length < 1 || length > (uint32_t)kMaxSize) return false;
    auto* bytes = static_cast<uint8_t*>(MemoryManager::AllocChecked(length, __FILE__, __LINE__, true));
    if (!bytes) return false;
    base64_decode(text, bytes, (int32_t)length, false);
    // Here count limits how many of the decoded bytes are stored, and a negative one stores them
    // all.
    Buffer_CopyMemoryToBuffer(this, bytes, (int32_t)length, 0, count, offset,
                              type == kBufferType_Grow || size == 0, type == kBufferType_Wrap, false);
    MemoryManager::Free(bytes);
    return true;
}

uint8_t* Buffer::Compress(int32_t offset, int32_t count, int32_t* outLength) {
    int64_t start, n;
    UsedRegion(this, offset, count, &start, &n);
    if (n < 1) return nullptr;
    // One deflate call into a block of the bound n + 12 + n / 100, which a stream of stored blocks never passes.
    const int64_t bound = n + 12 + n / 100;
    auto* out = static_cast<uint8_t*>(MemoryManager::AllocChecked((uint64_t)bound, __FILE__, __LINE__, false));
    if (!out) return nullptr;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // A window of 15 bits gives the zlib format with header and checksum, which Decompress expects
    // with the same value.
    int status = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (status == Z_OK) {
        z.next_in = data + start;
        z.avail_in = (uInt)n;
        z.next_out = out;
        z.avail_out = (uInt)bound;
        status = deflate(&z, Z_FINISH);
        if (status == Z_OK) status = Z_BUF_ERROR;  // the output was too small
        deflateEnd(&z);
    }
    if (status != Z_STREAM_END) {
        MemoryManager::Free(out);
        return nullptr;
    }
    const int32_t produced = (int32_t)z.total_out;
    // If the block cannot be shrunk the larger one is returned; outLength, not the block's size,
    // tells how much is valid.
    uint8_t* shrunk = static_cast<uint8_t*>(MemoryManager::Realloc(out, (uint64_t)produced));
    if (shrunk) out = shrunk;
    if (outLength) *outLength = produced;
    return out;
}

uint8_t* Buffer::Decompress(int32_t* outLength) {
    // Cleared first, so every failure below reports a length of 0.
    if (outLength) *outLength = 0;
    if (!data || usedSize < 1) return nullptr;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    int status = inflateInit2(&z, 15);
    if (status != Z_OK) {
        g_DebugConsole.Output("inflateInit failed with error:%d\n", status);
        return nullptr;
    }
    const int64_t limit = Buffer_InflateLimit(usedSize);
    // The output grows linearly by its first size.
    int64_t step = (int64_t)usedSize * 2 > 8192 ? (int64_t)usedSize * 2 : 8192;
    // 10000 used bytes give a step of 20000 and capacities of 20000, 40000, 60000 and so on,
    // unless the limit is lower.
    if (step > limit) step = limit;
    int64_t capacity = step;
    auto* out = static_cast<uint8_t*>(MemoryManager::AllocChecked((uint64_t)capacity, __FILE__, __LINE__, false));
    if (!out) {
        inflateEnd(&z);
        return nullptr;
    }
    z.next_in = data;
    z.avail_in = (uInt)usedSize;
    z.next_out = out;
    z.avail_out = (uInt)capacity;
    bool ended = false;
    for (;;) {
        // Input that ends before the stream does makes inflate return Z_BUF_ERROR once it can make
        // no progress, so a truncated stream leaves the loop as a failure.
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (status != Z_OK) {
            g_DebugConsole.Output("inflate failed with error:%d %s\n", status, z.msg ? z.msg : "");
            break;
        }
        if (z.avail_out == 0) {
            // The limit bounds the memory a small, highly compressed input can claim.
            if (capacity >= limit) {
                g_DebugConsole.Output("inflate stopped: the output would pass %lld bytes\n", (long long)limit);
                break;
            }
            const int64_t grown = capacity + step < limit ? capacity + step : limit;
            auto* bigger = static_cast<uint8_t*>(MemoryManager::Realloc(out, (uint64_t)grown));
            if (!bigger) break;
            out = bigger;
            // Realloc may have moved the block, so the output pointer is rebuilt from the old
            // capacity, which must be updated last.
            z.next_out = out + capacity;
            z.avail_out = (uInt)(grown - capacity);
            capacity = grown;
        }
    }
    const int64_t produced = (int64_t)z.total_out;
    inflateEnd(&z);
    // Partial output is thrown away; the caller gets a complete stream or null.
    if (!ended) {
        MemoryManager::Free(out);
        return nullptr;
    }
    if (outLength) *outLength = (int32_t)produced;
    return out;
}
