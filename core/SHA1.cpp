/*
 * Computes a SHA-1 digest from data given in pieces of any size. Reset comes first, Input gathers
 * bytes into a 64-byte block and transforms each block as it fills, and Result pads the last block
 * and writes the digest. The context carries everything between calls, including an error that
 * sticks until the next Reset.
 */
#include "core/SHA1.h"

#include <cstring>

namespace {

// n must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void PadMessage(SHA1Context* context) {
    uint8_t* block = context->messageBlock;
    int16_t& index = context->messageBlockIndex;
    block[index++] = 0x80;
    // With 55 message bytes the index is now 56 and the length still fits; with 56 it is 57, so
    // this block is zero-filled and transformed, which puts the index back to 0 for a second one.
    if (index > 56) {
        while (index < 64) block[index++] = 0;
        SHA1_Transform(context);
    }
    while (index < 56) block[index++] = 0;
    for (int i = 0; i < 4; ++i) {
        block[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        block[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    SHA1_Transform(context);
}

}  // namespace

int SHA1_Reset(SHA1Context* context) {
    if (!context) return kSHA1_Null;
    context->lengthLow = context->lengthHigh = 0;
    context->messageBlockIndex = 0;
    context->intermediateHash[0] = 0x67452301;
    context->intermediateHash[1] = 0xEFCDAB89;
    context->intermediateHash[2] = 0x98BADCFE;
    context->intermediateHash[3] = 0x10325476;
    context->intermediateHash[4] = 0xC3D2E1F0;
    context->computed = 0;
    context->corrupted = 0;
    return kSHA1_Success;
}

void SHA1_Transform(SHA1Context* context) {
    static constexpr uint32_t kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    const uint8_t* block = context->messageBlock;
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               uint32_t(block[4 * t + 3]);
    // The 16 words of the block are stretched to 80, one for each round.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t* h = context->intermediateHash;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40)
            f = b ^ c ^ d;
        else if (t < 60)
            f = (b & c) | (b & d) | (c & d);
        else
            f = b ^ c ^ d;
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    // The block's result is added to the previous hash, which chains the blocks together.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    context->messageBlockIndex = 0;
}

int SHA1_Input(SHA1Context* context, const void* data, uint32_t length) {
    if (length == 0) return kSHA1_Success;
    if (!context || !data) return kSHA1_Null;
    // The padding is already hashed in by then, so more data cannot be added; the error also makes
    // later Result calls fail.
    if (context->computed) {
        context->corrupted = kSHA1_StateError;
        return kSHA1_StateError;
    }
    if (context->corrupted) return context->corrupted;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Whole runs up to the end of the block at a time; the bit length counts them as the
    // byte-by-byte step would, and its overflow past 64 bits marks the context corrupted.
    while (length > 0 && !context->corrupted) {
        // A full block is transformed at once, so the index is below 64 here and take is at least
        // 1. With 60 bytes held and 10 given, 4 complete the block and 6 start the next.
        uint32_t take = 64 - uint32_t(context->messageBlockIndex);
        if (take > length) take = length;
        std::memcpy(context->messageBlock + context->messageBlockIndex, in, take);
        context->messageBlockIndex = int16_t(context->messageBlockIndex + take);
        in += take;
        length -= take;
        uint32_t before = context->lengthLow;
        context->lengthLow += take << 3;
        // A sum smaller than before means the low word wrapped, so one is carried into the high
        // word.
        if (context->lengthLow < before && ++context->lengthHigh == 0) context->corrupted = kSHA1_InputTooLong;
        if (context->messageBlockIndex == 64) SHA1_Transform(context);
    }
    return context->corrupted;
}

int SHA1_Result(SHA1Context* context, uint8_t digest[20]) {
    if (!context || !digest) return kSHA1_Null;
    if (context->corrupted) return context->corrupted;
    // Padding runs only once; later calls write the same digest again from the kept hash.
    if (!context->computed) {
        PadMessage(context);
        for (int i = 0; i < 64; ++i) context->messageBlock[i] = 0;
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    // Big-endian bytes: i = 5 takes word 1 shifted right by 16.
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(context->intermediateHash[i >> 2] >> (8 * (3 - (i & 3))));
    return kSHA1_Success;
}
