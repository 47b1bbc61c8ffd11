// The maths built-ins (edge cases, and round and the standard functions against Python's own), random numbers
// over the shared generator, and handle_parse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "builtins/HandleParse.h"
#include "script/MathEpsilon.h"
#include "builtins/RandomFunctions.h"
#include "core/Random.h"
#include "script/Error.h"
#include "script/vm/VMHandlers.h"
#include "tests/builtins/CoreLibraryFixture.h"

namespace {

// The maths settings and the random generator are process-wide, so a test that changes them would
// leak into the next one. This fixture puts them back after every test, which lets each test
// change them freely.
class MathBuiltins : public CoreLibraryTest {
  protected:
    // Runs before the base class's own teardown. 0.00001 is the epsilon the edge-case table counts
    // on: -0.000001 lies within it of zero and 1.000001 within it of 1. The seed lock must be
    // cleared because the randomize test ends with it set, and a later random_set_seed would then
    // raise an error instead of seeding.
    void TearDown() override {
        MathEpsilon_Set(0.00001);
        Random_SeedLocked = false;
        Random_Seed(0);
        CoreLibraryTest::TearDown();
    }
    // Takes the address of what CallNamed returns, which works because that is a reference and not
    // a temporary. The value is read as a real, so use Show or ExpectAll where the kind of the
    // result matters.
    double Number(const char* name, std::vector<Arg> args) { return RValue_GetReal(&CallNamed(name, args)); }
};

constexpr double kPi = 3.141592653589793;

TEST_F(MathBuiltins, EdgeCasesOfRoundingSignsRootsAndArcs) {
    // Each row is a built-in, its arguments and the result as text: "#" marks a real, "?" a bool,
    // "i64:" a 64-bit integer. Halves round to the even neighbour, so 0.5 gives 0 while 1.5 and
    // 2.5 both give 2. With crossed bounds clamp applies the lower one first: 5 is raised to 10,
    // then cut to 0. Directions count anticlockwise with y growing downwards, so (0, 0) to (0, 10)
    // is 270. An angle difference of exactly half a turn comes out as -180, not 180.
    ExpectAll({
        {"round", {0.5}, "#0"},
        {"round", {1.5}, "#2"},
        {"round", {2.5}, "#2"},
        {"round", {-1.5}, "#-2"},
        {"round", {-2.5}, "#-2"},
        {"round", {INFINITY}, "#inf"},
        {"round", {1e300}, "#1.0000000000000001e+300"},
        {"sign", {std::nan("")}, "#-1"},
        {"sign", {-0.0}, "#0"},
        {"sign", {3}, "#1"},
        {"frac", {-2.25}, "#-0.25"},
        {"abs", {-3}, "#3"},
        {"floor", {-1.5}, "#-2"},
        {"ceil", {-1.5}, "#-1"},
        {"sqr", {3}, "#9"},
        {"sqrt", {-0.000001}, "#0"},
        {"sqrt", {16}, "#4"},
        {"arcsin", {1.000001}, "#1.5707963267948966"},
        {"darcsin", {1}, "#90"},
        {"darccos", {-1.000001}, "#180"},
        {"logn", {2, 8}, "#3"},
        {"log2", {8}, "#3"},
        {"ln", {0}, "#-inf"},
        {"ln", {-1}, "#nan"},
        {"power", {2, 0.5}, "#1.4142135623730951"},
        {"dsin", {90}, "#1"},
        {"degtorad", {180}, "#3.1415926535897931"},
        {"radtodeg", {kPi}, "#180"},
        {"clamp", {5, 10, 0}, "#0"},
        {"lerp", {0, 10, 0.25}, "#2.5"},
        {"dot_product", {1, 2, 3, 4}, "#11"},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, "#32"},
        {"dot_product_normalised", {1, 0, 0, 1}, "#0"},
        {"dot_product_normalized", {1, 0, 2, 0}, "#1"},
        {"dot_product_3d_normalised", {0, 0, 0, 1, 0, 0}, "#nan"},
        {"point_distance", {0, 0, 3, 4}, "#5"},
        {"point_distance_3d", {0, 0, 0, 1, 2, 2}, "#3"},
        {"point_direction", {0, 0, 0, 10}, "#270"},
        {"point_direction", {0, 0, -1, 0}, "#180"},
        {"point_direction", {0, 0, 0, -10}, "#90"},
        {"point_direction", {0, 0, 1, 1}, "#315"},
        {"point_direction", {5, 5, 5, 5}, "#0"},
        {"lengthdir_x", {10, 90}, "#-0"}, // the integer part of a tiny negative number
        {"lengthdir_y", {10, 90}, "#-10"},
        {"lengthdir_x", {10, 180}, "#-10"},
        {"angle_difference", {10, 350}, "#20"},
        {"angle_difference", {350, 10}, "#-20"},
        {"angle_difference", {180, 0}, "#-180"},
        {"real", {"0x1F"}, "#31"},
        {"real", {Arg(RValue_Bool(true))}, "#1"},
        {"bool", {2}, "?1"},
        {"int64", {2.9}, "i64:2"},
    });
    // -0.1 is further below zero than the epsilon of 0.00001, so it raises an error, where
    // -0.000001 in the table gave 0. NaN has a message of its own.
    EXPECT_EQ(ErrorNamed("sqrt", {-0.1}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(ErrorNamed("sqrt", {std::nan("")}), "Cannot apply sqrt to NaN");
    EXPECT_EQ(ErrorNamed("arcsin", {1.1}), "Error in function arcsin().");
    // The degree version reports its error under the name of the radian function, arccos.
    EXPECT_EQ(ErrorNamed("darccos", {-1.1}), "Error in function arccos().");
    EXPECT_EQ(ErrorNamed("real", {"abc"}), "unable to convert string \"abc\" to number");
    EXPECT_EQ(ErrorNamed("real", {Arg::Array({})}), "REAL argument incorrect type array");
    EXPECT_EQ(ErrorNamed("abs", {"x"}), "abs argument 1 incorrect type (string) expecting a Number (ZQGR)");
}

TEST_F(MathBuiltins, AggregatesKeepTheWinningArgumentAsItIs) {
    // An argument is returned with its own kind: min of 5 and "2" compares them as numbers but
    // gives back the string. A later argument replaces the current winner only if it compares
    // better, and no comparison with NaN does, so a leading NaN stays and a later one is passed
    // over. The median of an even count is the upper of the two middle values, 3 for 1 to 4, and
    // no average is taken.
    ExpectAll({
        {"min", {3, Arg(RValue_Int64(1)), 1}, "i64:1"}, // ties keep the earlier argument
        {"max", {}, "#0"},
        {"min", {5, "2"}, "2"},
        {"max", {std::nan(""), 5}, "#nan"},
        {"max", {5, std::nan("")}, "#5"},
        {"mean", {1, 2, 3, 4}, "#2.5"},
        {"mean", {}, "#0"},
        {"median", {1, 2, 3, 4}, "#3"},
        {"median", {5}, "#5"},
        {"median", {3, 1, 2}, "#2"},
        {"median", {std::nan(""), 1, 2}, "#2"},
    });
    EXPECT_EQ(ErrorNamed("mean", {1, "a"}), "mean argument 2 incorrect type (string) expecting a Number (ZQGR)");
}

TEST_F(MathBuiltins, EpsilonSettingReachesTheInterpretersComparisons) {
    // Zero is not taken literally: the setting stops at 1e-11, and g_VMEpsilon, which the
    // interpreter compares with, holds the same value.
    CallNamed("math_set_epsilon", {0});
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11);
    EXPECT_EQ(g_VMEpsilon, 1e-11);
    CallNamed("math_set_epsilon", {1});
    CallNamed("math_set_epsilon", {-1});
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11);
    // With an epsilon of 0.5, -0.4 counts as zero and sqrt returns 0, although -0.1 is an error
    // under the usual setting.
    CallNamed("math_set_epsilon", {0.5});
    EXPECT_EQ(Number("sqrt", {-0.4}), 0); // the range test of sqrt follows it
}

// Runs a Python program and reads one number per line of what it prints; empty when Python cannot run.
std::vector<double> PythonNumbers(const std::string& program) {
    std::vector<double> out;
    // The program is placed between single quotes for the shell, so it must not contain one; the
    // callers use double quotes for Python strings. Error output is dropped, and a failed run
    // shows only as too few numbers.
    const std::string command = "python3 -c '" + program + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    // A printed line must fit in this buffer, since fgets would return a longer one in pieces and
    // each piece would count as a number.
    char line[128];
    while (std::fgets(line, sizeof line, p))
        out.push_back(std::strtod(line, nullptr));
    pclose(p);
    return out;
}

std::string PythonList(const std::vector<double>& xs) {
    std::ostringstream s;
    // Seventeen significant digits bring every double back unchanged, so Python works on exactly
    // the same inputs. The comma left after the last element is valid in a Python list.
    s.precision(17);
    s << "[";
    for (double x : xs)
        s << x << ",";
    return s.str() + "]";
}

TEST_F(MathBuiltins, RoundAgreesWithPythonsRound) {
    std::vector<double> xs;
    // Every half step from -20 to 20, which covers ties on both sides of zero with even and odd
    // neighbours.
    for (int i = -40; i <= 40; ++i)
        xs.push_back(i * 0.5);
    // Values that break rounding by adding 0.5 and taking the floor: 0.49999999999999994 is the
    // largest double below 0.5, and the sum would already round up to 1. The values around
    // 4503599627370496, which is 2 to the 52nd, lie where doubles stop having a fractional part.
    for (double x : {0.49999999999999994, 2.675, -2.675, 1e15 + 0.5, 4503599627370495.5, 4503599627370497.0,
                     -4503599627370495.5, 123456.5, -0.5, 1e18, -7.5e17})
        xs.push_back(x);
    const std::vector<double> python =
        PythonNumbers("print(*[float(round(x)) for x in " + PythonList(xs) + "], sep=\"\\n\")");
    // A missing Python gives an empty list, so comparing the sizes both detects that and keeps
    // python[i] in range.
    if (python.size() != xs.size())
        GTEST_SKIP() << "python3 is not available";
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(Number("round", {xs[i]}), python[i]) << xs[i];
}

TEST_F(MathBuiltins, StandardFunctionsAgreeWithPythonsMath) {
    // All are positive, so the logarithms and the square root are defined for each of them.
    const std::vector<double> xs = {0.1, 0.5, 0.9, 1.7, 2.5, 3.0, 10.0, 123.456};
    struct Pair {
        const char* ours;
        const char* python; // an expression in x
        bool singlePrecision;
    };
    // The Python expressions carry the built-ins' conventions: y grows downwards, hence the minus
    // signs in lengthdir_y and point_direction, and % 360 moves negative angles into 0 to 360.
    const Pair pairs[] = {
        {"sin", "math.sin(x)", false},
        {"cos", "math.cos(x)", false},
        {"tan", "math.tan(x)", false},
        {"exp", "math.exp(x)", false},
        {"ln", "math.log(x)", false},
        {"log10", "math.log10(x)", false},
        {"log2", "math.log2(x)", false},
        {"sqrt", "math.sqrt(x)", false},
        {"arctan", "math.atan(x)", false},
        {"darctan", "math.degrees(math.atan(x))", false},
        {"dsin", "math.sin(math.radians(x))", false},
        {"dcos", "math.cos(math.radians(x))", false},
        {"frac", "math.modf(x)[0]", false},
        {"lengthdir_x", "3*math.cos(math.radians(x))", true},
        {"lengthdir_y", "-3*math.sin(math.radians(x))", true},
        {"point_direction", "math.degrees(math.atan2(-x, 2)) % 360", true},
        {"point_distance", "math.hypot(2, x)", true},
    };
    // One Python run prints every expression over every x, pair by pair.
    std::string program = "import math\n";
    for (const Pair& p : pairs)
        program += std::string("for x in ") + PythonList(xs) + ": print(repr(" + p.python + "))\n";
    const std::vector<double> python = PythonNumbers(program);
    if (python.size() != xs.size() * (sizeof pairs / sizeof pairs[0]))
        GTEST_SKIP() << "python3 is not available";
    // Advances once per check, in the same pair-then-x order in which the program printed;
    // changing either loop alone would compare unrelated values.
    size_t at = 0;
    for (const Pair& p : pairs) {
        const std::string name = p.ours;
        for (const double x : xs) {
            double ours;
            // The argument lists must match the expressions above: a length of 3 at angle x, or
            // the points (0, 0) and (2, x).
            if (name == "lengthdir_x" || name == "lengthdir_y")
                ours = Number(p.ours, {3, x});
            else if (name == "point_direction" || name == "point_distance")
                ours = Number(p.ours, {0, 0, 2, x});
            else
                ours = Number(p.ours, {x});
            const double expected = python[at++];
            // Double-precision built-ins agree to rounding; single-precision ones to a float's precision.
            const double tolerance = (p.singlePrecision ? 2e-6 : 1e-14) * std::max(1.0, std::fabs(expected));
            EXPECT_NEAR(ours, expected, tolerance) << p.ours << "(" << x << ")";
        }
    }
    const std::vector<double> pairsOut =
        PythonNumbers("import math\nprint(repr(math.atan2(3, -4)))\nprint(repr(math.pow(1.5, "
                      "2.25)))\nprint(repr(math.log(8) / math.log(3)))");
    // Python has already answered once here, so a short reply is a failure and not a reason to
    // skip; the assertion also guards the indexing below.
    ASSERT_EQ(pairsOut.size(), 3u);
    EXPECT_NEAR(Number("arctan2", {3, -4}), pairsOut[0], 1e-15);
    EXPECT_NEAR(Number("power", {1.5, 2.25}), pairsOut[1], 1e-14);
    EXPECT_NEAR(Number("logn", {3, 8}), pairsOut[2], 1e-14);
}

TEST_F(MathBuiltins, OneSeedFixesEverySequence) {
    // Mixes five built-ins in a fixed order, because they all draw from one generator: a change in
    // how many numbers any of them consumes shifts everything after it.
    auto draws = [&] {
        std::vector<std::string> seen;
        for (int i = 0; i < 20; ++i) {
            seen.push_back(Show(CallNamed("random", {100})));
            seen.push_back(Show(CallNamed("irandom", {10})));
            seen.push_back(Show(CallNamed("choose", {"a", "b", "c"})));
            seen.push_back(Show(CallNamed("irandom_range", {5, 2})));
            seen.push_back(Show(CallNamed("random_range", {1, 2})));
        }
        return seen;
    };
    EXPECT_EQ(Show(CallNamed("random_set_seed", {1234})), "#0");
    EXPECT_EQ(Number("random_get_seed", {}), 1234);
    const std::vector<std::string> first = draws();
    CallNamed("random_set_seed", {1234});
    EXPECT_EQ(draws(), first);
    // The seed is kept as an unsigned 32-bit number, so -1 reads back as 4294967295.
    CallNamed("random_set_seed", {-1});
    EXPECT_EQ(Number("random_get_seed", {}), 4294967295.0);
    // The first draws after seed 1234, from the generator's own sequence.
    Random_Seed(1234);
    // Taking the raw number uses up a draw, so the seed is set again before random is called. The
    // factor is 2 to the power -32, which maps a 32-bit number to 0 or more and below 1.
    const uint32_t r = Random_Next();
    CallNamed("random_set_seed", {1234});
    EXPECT_EQ(Number("random", {1}), double(r) * 2.3283064365386963e-10);
}

TEST_F(MathBuiltins, RangesOfTheIntegerAndRealDraws) {
    // With a fixed seed, whether 400 draws hit every value of the small ranges does not vary from
    // run to run.
    CallNamed("random_set_seed", {7});
    std::set<double> minus3, upTo2, twoToFive;
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(Number("irandom", {0}), 0);
        // The bound of irandom is included and may be negative: -3 gives -3 to 0. A fraction is
        // cut off first, so 2.9 allows 0, 1 and 2. The range functions accept their bounds in
        // either order.
        minus3.insert(Number("irandom", {-3}));
        upTo2.insert(Number("irandom", {2.9}));
        twoToFive.insert(Number("irandom_range", {5, 2}));
        EXPECT_EQ(Number("random", {0}), 0);
        const double r = Number("random", {-10});
        EXPECT_TRUE(r > -10 && r <= 0) << r;
        const double rr = Number("random_range", {3, 1});
        EXPECT_TRUE(rr >= 1 && rr < 3) << rr;
    }
    // Comparing whole sets demands both that nothing outside the range appears and that each value
    // inside it does.
    EXPECT_EQ(minus3, (std::set<double>{-3, -2, -1, 0}));
    EXPECT_EQ(upTo2, (std::set<double>{0, 1, 2}));
    EXPECT_EQ(twoToFive, (std::set<double>{2, 3, 4, 5}));
    EXPECT_EQ(Number("choose", {}), 0);
    // The widest spans stay inside the 64-bit range.
    const double wide = Number("irandom_range", {-9.2e18, 9.2e18});
    EXPECT_TRUE(wide >= -9.2e18 && wide <= 9.2e18);
}

TEST_F(MathBuiltins, RandomizeSeedsFromTheClockAndTheSeedLockRefuses) {
    // The hooks are global and TearDown does not reset them, so they are put back below. Fixed
    // clock values make the seed predictable.
    const RandomHooks saved = g_RandomHooks;
    g_RandomHooks.microseconds = [] { return int64_t(0x100000000); };
    g_RandomHooks.startCount = [] { return int64_t(0x20003); };
    // v = 0x100020003: ((v >> 32) + v) ^ ((v >> 16) & 0xFFFF) ^ (v << 16), low 32 bits.
    const double expected = double(uint32_t((0x1ull + 0x100020003ull) ^ 0x2ull ^ (0x100020003ull << 16)));
    EXPECT_EQ(Number("randomize", {}), expected);
    EXPECT_EQ(Number("random_get_seed", {}), expected);
    EXPECT_EQ(Number("randomise", {}), expected);
    g_RandomHooks = saved;

    Random_SeedLocked = true;
    EXPECT_EQ(ErrorNamed("random_set_seed", {5}), "The random number seed is set to be read-only");
    EXPECT_EQ(ErrorNamed("randomize", {}), "The random number seed is set to be read-only");
    {
        ErrorSuppressScope quiet; // with errors suppressed the seeding goes on
        CallNamed("random_set_seed", {5});
    }
    EXPECT_EQ(Number("random_get_seed", {}), 5);
    // Unlike irandom, Random_Int64 leaves its bound out: -1 can only give 0, and -3 gives -2, -1
    // or 0.
    EXPECT_EQ(Random_Int64(-1), 0);
    for (int i = 0; i < 50; ++i) {
        const int64_t v = Random_Int64(-3);
        EXPECT_TRUE(v >= -2 && v <= 0) << v;
    }
}

TEST_F(MathBuiltins, HandleParseNamesExistingHandlesOnly) {
    CInstance* inst = At(kBase, 0, 0);
    const std::string last = std::to_string(inst->id);
    // Passing the handle through string shows its type and index together. An unknown type or a
    // missing index gives undefined, while a known type with no such item gives that type's
    // invalid handle: -4 for instances, -1 for the others here.
    auto parsed = [&](const std::string& text) {
        return Show(CallNamed("string", {Arg(CallNamed("handle_parse", {text}))}));
    };
    EXPECT_EQ(parsed("ref nonsense 3"), "undefined");
    EXPECT_EQ(parsed("hello"), "undefined");
    EXPECT_EQ(parsed("ref instance"), "undefined");
    EXPECT_EQ(parsed("ref ds_grid 3"), "ref ds_grid -1");
    EXPECT_EQ(parsed("ref instance " + last), "ref instance " + last);
    // The id after the newest instance's has not been given out yet, so it names nothing.
    EXPECT_EQ(parsed("ref instance " + std::to_string(inst->id + 1)), "ref instance -4");
    EXPECT_EQ(parsed("ref instance 99999"), "ref instance -4");
    EXPECT_EQ(parsed("ref object 99"), "ref object -1");
    EXPECT_EQ(parsed("ref object no_such_object"), "ref object -1");
    EXPECT_EQ(parsed("ref time_source 12345"), "ref time_source -1");
    EXPECT_EQ(parsed("ref buffer 0"), "ref buffer -1");
    const HandleHooks saved = g_HandleHooks;
    // A count of 2 makes buffer indices 0 and 1 valid and 2 the first invalid one.
    g_HandleHooks.tableCount = [](uint32_t type) { return type == uint32_t(REF_Buffer) ? 2 : 0; };
    // Only index 3 of kind 5 exists, so "ds_grid 3" is found and "ds_list 3", which asks for
    // another kind, is not.
    g_HandleHooks.dsExists = [](int32_t index, int32_t kind) { return kind == 5 && index == 3; };
    EXPECT_EQ(parsed("ref buffer 1"), "ref buffer 1");
    EXPECT_EQ(parsed("ref buffer 2"), "ref buffer -1");
    EXPECT_EQ(parsed("ref ds_grid 3 trailing"), "ref ds_grid 3");
    EXPECT_EQ(parsed("ref ds_list 3"), "ref ds_list -1");
    g_HandleHooks = saved;
}

} // namespace
