#pragma once
// Digests, base64 text and zlib streams of buffer regions (the Buffer operations MD5, SHA1, CRC32,
// Base64Encode, Base64Decode, Compress and Decompress). The digests cover the buffer's size (a wrap buffer
// repeats its bytes until the count is taken); base64 encoding and compression cover only the used bytes.
#include <cstdint>

// Decompression stops once its output would pass this many times the input, unless the output stays within
// kInflateFloorBytes: a deflate stream cannot expand much beyond 1032:1, so streams near that ceiling are bombs
// or nearly pure runs of one byte.
constexpr int64_t kInflateMaxRatio = 1024;
constexpr int64_t kInflateFloorBytes = 64 << 20;

// The most bytes a decompression of used input bytes may produce.
int64_t Buffer_InflateLimit(int64_t usedBytes);
