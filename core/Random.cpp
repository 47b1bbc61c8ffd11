/*
 * Keeps one global generator state that seeding replaces whole and each draw advances in place.
 * Real numbers are scaled from the same 32-bit draws, so both kinds of call consume one shared
 * sequence.
 */
#include "core/Random.h"

namespace {

// The state that Random_Seed(0) gives, so that the generator is ready before any seeding.
constexpr RandomState SeededState(uint32_t seed) {
    RandomState r{seed, 0, {}};
    uint32_t v = seed;
    for (int k = 0; k < 16; ++k) {
        // The shifted value feeds the next step, so each seeded word fits 16 bits: seed 0 gives
        // 38, then 162.
        v = (v * 214013u + 2531011u) >> 16;
        r.state[k] = v;
    }
    return r;
}

}  // namespace

RandomState g_Random = SeededState(0);
bool Random_SeedLocked = false;

uint32_t Random_Seed(uint32_t seed) {
    g_Random = SeededState(seed);
    return seed;
}

uint32_t Random_Next() {
    uint32_t* s = g_Random.state;
    uint32_t i = g_Random.index & 15;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // The index steps backwards round the ring, 0 going to 15.
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_Random.index = i;
    return s[i];
}

double Random_Real(double range) {
    double r = double(Random_Next()) * 2.3283064365386963e-10;
    return range == 1.0 ? r : r * range;
}
