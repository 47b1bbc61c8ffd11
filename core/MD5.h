// MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t count[2];  // bit count, low word first
    uint32_t state[4];
    uint8_t block[64];
    uint8_t digest[16];
};

// Zeroes the bit count and sets the four initial state words.
void MD5_Init(MD5Context* context);
// Adds bytes, transforming every completed 64-byte block.
void MD5_Update(MD5Context* context, const void* data, uint32_t length);
// Pads, appends the bit count and stores the 16-byte digest in context->digest.
void MD5_Final(MD5Context* context);
// One block step over sixteen words read little-endian from block.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]);
