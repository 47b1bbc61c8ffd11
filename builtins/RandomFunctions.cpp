/*
 * Turns draws of the shared generator into the number built-ins scripts call, and seeds that
 * generator. The real-valued built-ins use one draw a call, the integer ones two through
 * Random_Int64, so changing how many draws a call makes shifts every later number from the same
 * seed. Seeding by script value or by clock passes CheckSeedLock first.
 */
#include "builtins/RandomFunctions.h"

#include <cmath>

#include "script/BuiltinAdd.h"
#include "core/Random.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

RandomHooks g_RandomHooks = {nullptr, nullptr};

namespace {

// One draw as a fraction in [0, 1).
constexpr double kTwoToMinus32 = 2.3283064365386963e-10;

} // namespace

int64_t Random_Int64(int64_t m) {
    // Two separate statements fix which draw is low and which is high; inside one expression the
    // order of the calls would be unspecified.
    const uint64_t r1 = Random_Next();
    const uint64_t r2 = Random_Next();
    const uint64_t v = ((r2 << 32) | r1) & 0x7FFFFFFFFFFFFFFFull;
    // Negating in unsigned arithmetic also works for INT64_MIN, giving 2^63. m must not be 0, and
    // the callers here never pass it.
    const uint64_t magnitude = m < 0 ? uint64_t(0) - uint64_t(m) : uint64_t(m);
    const int64_t r = int64_t(v % magnitude);
    return m < 0 ? -r : r;
}

uint32_t Random_SeedFromClock(int64_t v) {
    // Unsigned, so the shifts bring in zeros: v = 0x10000 gives 0x10000 ^ 1 = 0x10001.
    const uint64_t u = uint64_t(v);
    return uint32_t(((u >> 32) + u) ^ ((u >> 16) & 0xFFFF) ^ (u << 16));
}

namespace {

void F_Random(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The draw comes before the argument is read.
    const double r = double(Random_Next()) * kTwoToMinus32;
    result = RValue_Real(Arg_GetReal(args, 0) * r);
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double b = Arg_GetReal(args, 1);
    const double a = Arg_GetReal(args, 0);
    // Either order of ends works: random_range(5, 2) gives low 2 and span 3, so a half-way draw
    // returns 3.5.
    const double low = b > a ? a : b, span = b > a ? b - a : a - b;
    result = RValue_Real(double(Random_Next()) * kTwoToMinus32 * span + low);
}

void F_Irandom(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // irandom(3) makes m 4 and returns 0 to 3; irandom(-3) makes m -4 and returns -3 to 0.
    // irandom(0) still uses two draws.
    const int64_t n = Arg_GetInt64(args, 0);
    // Both ends included: n + 1 (or n - 1) values; the extremes keep the widest range the draw can give.
    const int64_t m = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    result = RValue_Real(double(Random_Int64(m)));
}

void F_IrandomRange(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int64_t b = Arg_GetInt64(args, 1);
    const int64_t a = Arg_GetInt64(args, 0);
    const int64_t low = a < b ? a : b;
    // Subtracting unsigned keeps far-apart ends from overflowing.
    const uint64_t span = a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b);
    // A span too wide for a signed count (span + 1 past 2^63 - 1) draws from the widest range there is.
    const int64_t count = span >= uint64_t(INT64_MAX) ? INT64_MAX : int64_t(span + 1);
    result = RValue_Real(double(int64_t(uint64_t(Random_Int64(count)) + uint64_t(low))));
}

// Refuses a seeding while rollback multiplayer holds the generator (with errors suppressed the call goes on).
void CheckSeedLock() {
    if (Random_SeedLocked)
        Error_Raise("The random number seed is set to be read-only");
}

void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    CheckSeedLock();
    result = RValue_Real(0);
    Random_Seed(Arg_GetUInt32(args, 0));
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(double(g_Random.seed));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    CheckSeedLock();
    const int64_t now = g_RandomHooks.microseconds ? g_RandomHooks.microseconds() : 0;
    const int64_t start = g_RandomHooks.startCount ? g_RandomHooks.startCount() : 0;
    // With neither hook set the clock value is 0, and so is the seed.
    const uint32_t seed = Random_SeedFromClock(int64_t(uint64_t(now) + uint64_t(start)));
    Random_Seed(seed);
    result = RValue_Real(double(seed));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        result = RValue_Real(0);
        return;
    }
    const uint32_t r = Random_Next();
    const float picked = std::floor(float(r % uint32_t(argc)));
    // A large remainder can round up when made a float, so the index is held to the last argument.
    const int32_t index = picked >= float(argc - 1) ? argc - 1 : int32_t(picked);
    RValue_Assign(&result, &args[index]);
}

} // namespace

void RandomFunctions_Register() {
    Builtin_Add<F_Random, 1>("random");
    Builtin_Add<F_RandomRange, 2>("random_range");
    Builtin_Add<F_Irandom, 1>("irandom");
    Builtin_Add<F_IrandomRange, 2>("irandom_range");
    Builtin_Add<F_RandomSetSeed, 1>("random_set_seed");
    Builtin_Add<F_RandomGetSeed, 0>("random_get_seed");
    Builtin_Add<F_Randomize, 0>("randomize");
    Builtin_Add<F_Randomize, 0>("randomise");
    Function_Add("choose", F_Choose, -1);
}
