/*
 * Checks the shared generator g_Random through its seeding, its raw 32-bit output and its scaled
 * doubles. Random_Seed fills sixteen state words and resets the index; Random_Next then steps that
 * state, and Random_Real scales one such draw. The tests all work on the one global, so apart from
 * the first, each seeds it before drawing.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A straightforward transcription of the published WELL512a step, to check the engine's.
struct Well512Reference {
    uint32_t s[16];
    uint32_t i = 0;
    uint32_t Next() {
        uint32_t a, b, c, d;
        a = s[i];
        c = s[(i + 13) & 15];
        b = a ^ c ^ (a << 16) ^ (c << 15);
        c = s[(i + 9) & 15];
        c ^= (c >> 11);
        a = s[i] = b ^ c;
        d = a ^ ((a << 5) & 0xDA442D24UL);
        // Steps back one slot round the ring without going negative: 0 becomes 15, and 15 becomes
        // 14.
        i = (i + 15) & 15;
        a = s[i];
        s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
        return s[i];
    }
};

}  // namespace

TEST(Random, StartsAsSeedZero) {
    const uint32_t first[6] = {38, 162, 567, 1890, 6210, 20317};
    // Reads the global before any seeding, so this test must run ahead of those that reseed in the
    // same process.
    EXPECT_EQ(g_Random.seed, 0u);
    EXPECT_EQ(g_Random.index, 0u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g_Random.state[k], first[k]) << k;
    RandomState start = g_Random;
    Random_Seed(0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(g_Random.state[k], start.state[k]);
}

TEST(Random, SeedFillsSixteenSmallWords) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Random_Seed(seed), seed);
        EXPECT_EQ(g_Random.seed, seed);
        EXPECT_EQ(g_Random.index, 0u);
        uint32_t v = seed;
        for (int k = 0; k < 16; ++k) {
            // The shifted word, not the full product, feeds the next step: seed 0 gives 2531011 >>
            // 16 = 38, then 10663505 >> 16 = 162.
            v = (v * 214013u + 2531011u) >> 16;
            EXPECT_EQ(g_Random.state[k], v);
            EXPECT_LT(g_Random.state[k], 65536u);
        }
    }
}

TEST(Random, SequenceMatchesWell512aAndRepeats) {
    Random_Seed(987654321);
    Well512Reference ref;
    for (int k = 0; k < 16; ++k) ref.s[k] = g_Random.state[k];
    std::vector<uint32_t> seq;
    for (int n = 0; n < 1000; ++n) {
        seq.push_back(Random_Next());
        ASSERT_EQ(seq.back(), ref.Next()) << n;
        ASSERT_EQ(g_Random.index, ref.i);
    }
    // Reseeding restarts the same sequence; a saved state continues it exactly.
    Random_Seed(987654321);
    for (int n = 0; n < 500; ++n) ASSERT_EQ(Random_Next(), seq[size_t(n)]);
    RandomState saved = g_Random;
    uint32_t next = Random_Next();
    Random_Seed(1);
    g_Random = saved;
    EXPECT_EQ(Random_Next(), next);
    EXPECT_EQ(next, seq[500]);
}

TEST(Random, RealStaysInRange) {
    // The largest value of Random_Next maps just below 1.
    const double top = 4294967295.0 * 2.3283064365386963e-10;
    EXPECT_LT(top, 1.0);
    Random_Seed(42);
    double lo = 1, hi = 0;
    for (int n = 0; n < 20000; ++n) {
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        double s = Random_Real(10.0);
        ASSERT_GE(s, 0.0);
        ASSERT_LT(s, 10.0);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
    Random_Seed(7);
    uint32_t raw = Random_Next();
    Random_Seed(7);
    // Exact equality on doubles holds only if Random_Real rounds the same way, scaling the draw
    // before multiplying by the range.
    EXPECT_EQ(Random_Real(3.0), double(raw) * 2.3283064365386963e-10 * 3.0);
}
