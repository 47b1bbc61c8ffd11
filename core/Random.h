// The process-wide pseudo-random generator: WELL512a over 16 words, seeded from a 32-bit seed
// by the linear congruential step v = (v * 214013 + 2531011) >> 16. Main thread only.
#pragma once

#include <cstdint>

// The generator's whole state; input recording and rollback save and restore it as one block.
struct RandomState {
    uint32_t seed;  // the last seed given (random_get_seed)
    uint32_t index; // 0..15
    uint32_t state[16];
};

extern RandomState g_Random;
// Set while rollback multiplayer manages the generator: the script built-ins that seed it refuse then.
extern bool Random_SeedLocked;

// Reseeds (index 0); returns the seed.
uint32_t Random_Seed(uint32_t seed);
// The next 32-bit value.
uint32_t Random_Next();
// A double in [0, range): Random_Next() * 2^-32, times range unless range is exactly 1.0.
double Random_Real(double range);
