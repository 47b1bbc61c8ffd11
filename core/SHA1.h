// SHA-1 message digest (RFC 3174, FIPS 180-1).
#pragma once

#include <cstdint>

enum : int {
    kSHA1_Success = 0,
    kSHA1_Null = 1,         // a null argument
    kSHA1_InputTooLong = 2, // the message length overflowed 64 bits
    kSHA1_StateError = 3,   // input after the result was computed
};

struct SHA1Context {
    uint32_t intermediateHash[5];
    uint32_t lengthLow;   // message length in bits
    uint32_t lengthHigh;
    int16_t messageBlockIndex;
    uint8_t messageBlock[64];
    int computed;
    int corrupted;
};

// Sets the five initial words and clears the length, index and flags.
int SHA1_Reset(SHA1Context* context);
// Adds bytes one by one; a length overflow marks the context corrupted.
int SHA1_Input(SHA1Context* context, const void* data, uint32_t length);
// Pads (0x80, zeros to 56 bytes, a second block when more than 55 are in use, the 64-bit
// big-endian length) and writes the 20-byte digest; refused for a corrupted context.
int SHA1_Result(SHA1Context* context, uint8_t digest[20]);
// Processes the 64-byte message block into the intermediate hash and resets the block index.
void SHA1_Transform(SHA1Context* context);
