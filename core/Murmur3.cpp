/*
 * Mixes whole 4-byte words into the hash, then the 0 to 3 leftover bytes, then the length.
 */
#include "core/Murmur3.h"

#include <cstring>

namespace {
// r must stay within 1 to 31, since 0 would shift x by 32, which is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
// memcpy allows p at any alignment.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // little-endian host
}
} // namespace

uint32_t Hash_Murmur3(const void* data, size_t len, uint32_t seed) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = len / 4;
    const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k = Load32(bytes + 4 * i);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const uint8_t* tail = bytes + 4 * blocks;
    uint32_t k = 0;
    // For len 7, one word is already consumed and 7 & 3 = 3 folds in tail[2], tail[1] and tail[0];
    // for len 8 no case runs.
    switch (len & 3) {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    // A lone zero byte leaves h unchanged above, so only the length separates it from empty input.
    h ^= static_cast<uint32_t>(len);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

uint32_t Hash_Murmur3String(const char* text) {
    // Empty text also gives 0, as a zero h passes unchanged through the final mix.
    if (text == nullptr)
        return 0;
    return Hash_Murmur3(text, std::strlen(text), 0);
}
