#pragma once
// Random numbers over the shared generator (core/Random.h): random, random_range, irandom, irandom_range,
// choose, the seed built-ins and randomize, registered in the "Math.." group.
#include <cstdint>

// The clock randomize seeds from, filled by the game at start-up: microseconds since start-up and the raw
// clock value read at start-up. A missing entry reads as 0.
struct RandomHooks {
    int64_t (*microseconds)();
    int64_t (*startCount)();
};
extern RandomHooks g_RandomHooks;

// A uniform integer in 0 .. m - 1 (m > 0) or m + 1 .. 0 (m < 0) from two draws of the generator: the draws
// make a 63-bit value (second draw high), taken modulo |m|.
int64_t Random_Int64(int64_t m);
// The seed randomize makes from a clock value v: ((v >> 32) + v) ^ ((v >> 16) & 0xFFFF) ^ (v << 16), low 32 bits.
uint32_t Random_SeedFromClock(int64_t v);

void RandomFunctions_Register();
