// MurmurHash3, 32-bit x86 variant: the hash of every text key of the name maps.
#pragma once

#include <cstddef>
#include <cstdint>

// MurmurHash3 x86_32 of len bytes with the given seed.
uint32_t Hash_Murmur3(const void* data, size_t len, uint32_t seed);
// MurmurHash3 x86_32 with seed 0 of a NUL-terminated text (its strlen bytes); null hashes as the empty text.
uint32_t Hash_Murmur3String(const char* text);
