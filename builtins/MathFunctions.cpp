/*
 * Gives scripts their number functions: elementary maths, aggregates, conversions, plane geometry
 * and the epsilon. Each built-in reads its arguments through Real or Float, calculates, and writes
 * one value to result; the choice of reader decides whether the work runs in double or in single
 * precision. F_Sqrt and the arc functions take their tolerance from g_VMEpsilon, which
 * F_MathSetEpsilon changes through MathEpsilon_Set. InitMathFunctions makes all of it known to the
 * script side by name, together with the related groups of built-ins.
 */
#include "builtins/MathFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "builtins/ArrayElementFunctions.h"
#include "builtins/ArrayFunctions.h"
#include "builtins/ArraySearchFunctions.h"
#include "script/BuiltinAdd.h"
#include "builtins/HandleParse.h"
#include "script/MathEpsilon.h"
#include "builtins/MethodFunctions.h"
#include "builtins/RandomFunctions.h"
#include "builtins/StringFormat.h"
#include "builtins/StringFunctions.h"
#include "builtins/TypeFunctions.h"
#include "builtins/WeakRefFunctions.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The geometry functions calculate in float throughout; a double pi would lift their products to
// double and change the last digits of the results.
constexpr float kPiF = 3.1415927f;
// Two to the 63: doubles at or beyond it in magnitude have no 64-bit integer to round through (and are
// integers already).
constexpr double kTwoTo63 = 9223372036854775808.0;
// math_set_epsilon(0) stands for this: comparisons keep a tolerance of their own above rounding noise.
constexpr double kEpsilonForZero = 1e-11;
// lengthdir results whose fractional part is smaller than this are snapped to their integer part, so that
// directions along the axes give whole numbers despite the rounding of pi.
constexpr float kLengthdirSnap = 0.0001f;

double Real(RValue* args, int32_t i) {
    return Arg_GetReal(args, i);
}
float Float(RValue* args, int32_t i) {
    return Arg_GetFloat(args, i);
}

// Fn is a template argument, so each function gets its own built-in with the common signature and
// needs no table or stored pointer.
template <double (*Fn)(double)> void F_Unary(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Fn(Real(args, 0)));
}

double Abs(double x) {
    return std::fabs(x);
}
double Floor(double x) {
    return std::floor(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Exp(double x) {
    return std::exp(x);
}
double Ln(double x) {
    return std::log(x);
}
double Log10(double x) {
    return std::log10(x);
}
// A quotient of natural logarithms, like F_Logn with base 2, so a result can differ from std::log2
// in its last digit.
double Log2(double x) {
    return std::log(x) / std::log(2.0);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Tan(double x) {
    return std::tan(x);
}
double DegSin(double x) {
    return std::sin(x * kPi / 180.0);
}
double DegCos(double x) {
    return std::cos(x * kPi / 180.0);
}
double DegTan(double x) {
    return std::tan(x * kPi / 180.0);
}
double Arctan(double x) {
    return std::atan(x);
}
double DegArctan(double x) {
    return std::atan(x) * 180.0 / kPi;
}
double DegToRad(double x) {
    return x * kPi / 180.0;
}
double RadToDeg(double x) {
    return x * 180.0 / kPi;
}
double Sqr(double x) {
    return x * x;
}
// Truncation goes towards zero, so the sign is kept: -1.25 gives -0.25.
double Frac(double x) {
    return x - std::trunc(x);
}
// Zero is compared exactly, without the epsilon. NaN fails both tests and comes out as -1.
double Sign(double x) {
    return x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0;
}

// Nearest integer, halfway cases to the even neighbour, through a 64-bit integer; infinities, NaN and values
// too large for the integer (already whole) come back unchanged.
double Round(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= kTwoTo63)
        return x;
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The integer also drops a
    // negative zero: -0.4 rounds to -0.0 and comes back as 0.
    return double(int64_t(std::nearbyint(x)));
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0);
    // NaN needs its own test, because it compares false with everything and would pass the one for
    // negative numbers.
    if (std::isnan(x)) {
        Error_Raise("Cannot apply sqrt to NaN");
        return;
    }
    if (x < -g_VMEpsilon) {
        Error_Raise("Cannot apply sqrt to negative number.");
        return;
    }
    // Values just below zero count as zero: with an epsilon of 0.00001, -0.000005 gives 0, where
    // std::sqrt alone would give NaN.
    result = RValue_Real(std::sqrt(std::max(x, 0.0)));
}

// The arc functions accept arguments within the epsilon outside [-1, 1], clamped; degrees when asked.
template <double (*Fn)(double), bool Degrees> void Arc(RValue& result, double x, const char* message) {
    // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
    // too.
    if (!(x >= -1.0 - g_VMEpsilon && x <= 1.0 + g_VMEpsilon)) {
        result = RValue_Real(0);
        Error_Raise("%s", message);
        return;
    }
    // Without the clamp an accepted 1.000005 would give NaN; with it the arc sine is that of 1, 90
    // degrees.
    double r = Fn(std::clamp(x, -1.0, 1.0));
    if (Degrees)
        r = r * 180.0 / kPi;
    result = RValue_Real(r);
}

double Asin(double x) {
    return std::asin(x);
}
double Acos(double x) {
    return std::acos(x);
}

// The argument is narrowed to float before the range test, so 0.1 goes in as about 0.1000000015;
// the other arc functions read a double.
void F_Arcsin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Arc<Asin, false>(result, double(Float(args, 0)), "Error in function arcsin().");
}
void F_Arccos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Arc<Acos, false>(result, Real(args, 0), "Error in function arccos().");
}
void F_DegArcsin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Arc<Asin, true>(result, Real(args, 0), "Error in function arcsin().");
}
void F_DegArccos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Arc<Acos, true>(result, Real(args, 0), "Error in function arccos().");
}

// The base comes first: logn(2, 8) is 3. A base of 1 divides by a logarithm of zero and gives an
// infinity or NaN.
void F_Logn(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double base = Real(args, 0), x = Real(args, 1);
    result = RValue_Real(std::log(x) / std::log(base));
}

void F_Power(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0), n = Real(args, 1);
    result = RValue_Real(std::pow(x, n));
}

void F_Arctan2(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double y = Real(args, 0), x = Real(args, 1);
    result = RValue_Real(std::atan2(y, x));
}

void F_DegArctan2(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double y = Real(args, 0), x = Real(args, 1);
    result = RValue_Real(std::atan2(y, x) * 180.0 / kPi);
}

// ---- aggregates ----

template <bool Min> void MinMax(RValue& result, int32_t argc, RValue* args) {
    if (argc < 1) {
        result = RValue_Real(0);
        return;
    }
    // The winner is found first and copied once, so that an argument refused on the way leaves nothing held.
    int32_t kept = 0;
    // Arguments are compared as doubles, but result receives the winning argument itself. The
    // comparison is strict, so the first of equal arguments wins: 4, 2, 2 under Min keeps index 1.
    // A NaN in first place stays, since no later value compares true against it; a NaN further on
    // is passed over.
    double m = Real(args, 0);
    for (int32_t i = 1; i < argc; ++i) {
        const double v = Real(args, i);
        if (Min ? m > v : v > m) {
            kept = i;
            m = v;
        }
    }
    RValue_Assign(&result, &args[kept]);
}

void F_Min(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    MinMax<true>(result, argc, args);
}
void F_Max(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    MinMax<false>(result, argc, args);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        result = RValue_Real(0);
        return;
    }
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i)
        sum += Real(args, i);
    result = RValue_Real(sum / argc);
}

void F_Median(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        result = RValue_Real(0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i)
        values[size_t(i)] = Real(args, i);
    // Ascending, NaN after every number: an order that stays consistent when NaN is among the values.
    std::stable_sort(values.begin(), values.end(),
                     [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    // An even count takes the upper of the two middle values, not their mean: 1, 2, 3, 4 has index
    // 2 and gives 3.
    result = RValue_Real(values[size_t(argc / 2)]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double value = Real(args, 0), low = Real(args, 1), high = Real(args, 2);
    // The upper bound is applied last and wins when the bounds are crossed: value 5, low 10, high
    // 3 goes to 10 and then to 3. std::clamp would be undefined for such bounds.
    result = RValue_Real(std::min(high, std::max(low, value)));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = Real(args, 0), b = Real(args, 1), t = Real(args, 2);
    // t is not limited to 0..1: from 10 to 20 with t = 1.5 gives 25.
    result = RValue_Real(t * (b - a) + a);
}

// ---- conversions ----

void F_Real(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(args[0].kind == RVK_Number ? args[0].real : RValue_ToReal(&args[0]));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(RValue_ToBool(&args[0]));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Int64(RValue_ToInt64(&args[0]));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Ptr(reinterpret_cast<void*>(RValue_ToPtr(&args[0])));
}

// ---- plane geometry (single precision) ----

void F_PointDistance(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The coordinates become floats before the subtraction, so whole numbers beyond 16777216 can
    // lose their last unit.
    const float x1 = Float(args, 0), y1 = Float(args, 1), x2 = Float(args, 2), y2 = Float(args, 3);
    const float dx = x2 - x1, dy = y2 - y1;
    result = RValue_Real(double(std::sqrt(dy * dy + dx * dx)));
}

void F_PointDistance3d(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), z1 = Float(args, 2);
    const float x2 = Float(args, 3), y2 = Float(args, 4), z2 = Float(args, 5);
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    result = RValue_Real(double(std::sqrt(dy * dy + dx * dx + dz * dz)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), x2 = Float(args, 2), y2 = Float(args, 3);
    const float dx = x2 - x1, dy = y2 - y1;
    float direction;
    // Vertical directions are given exactly, free of the rounding of pi, and two equal points give
    // 0.
    if (dx == 0) {
        direction = dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    } else {
        // Angles grow counter-clockwise on a screen whose y axis points down.
        const float a = std::atan2(dy, dx) * 180.0f / kPiF;
        // atan2 counts the other way, from -180 to 180. An offset of (1, 1), right and down, has a
        // = 45 and gives 315; (1, -1), right and up, has a = -45 and gives 45.
        direction = a <= 0 ? -a : 360.0f - a;
    }
    result = RValue_Real(double(direction));
}

// Only the excess over the truncated value counts: 3.00005 becomes 3, while 2.99995 stays. A
// length of 100 at 90 degrees has an x of about -0.000004, which is snapped to zero.
float SnapLengthdir(float c) {
    const float whole = std::trunc(c);
    return std::fabs(c - whole) < kLengthdirSnap ? whole : c;
}

void F_LengthdirX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float length = Float(args, 0), direction = Float(args, 1);
    result = RValue_Real(double(SnapLengthdir(length * std::cos(direction * kPiF / 180.0f))));
}

void F_LengthdirY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float length = Float(args, 0), direction = Float(args, 1);
    // Negated because y points down: length 10 at 90 degrees gives -10, upwards, in agreement with
    // F_PointDirection.
    result = RValue_Real(double(SnapLengthdir(-(length * std::sin(direction * kPiF / 180.0f)))));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x1 = Real(args, 0), y1 = Real(args, 1), x2 = Real(args, 2), y2 = Real(args, 3);
    result = RValue_Real(y2 * y1 + x2 * x1);
}

void F_DotProduct3d(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x1 = Real(args, 0), y1 = Real(args, 1), z1 = Real(args, 2);
    const double x2 = Real(args, 3), y2 = Real(args, 4), z2 = Real(args, 5);
    result = RValue_Real(z2 * z1 + (y2 * y1 + x2 * x1));
}

void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), x2 = Float(args, 2), y2 = Float(args, 3);
    // Dividing by both lengths leaves the cosine of the angle between the vectors. A vector of
    // length zero makes this 0 / 0, which is NaN.
    const float d = (y2 * y1 + x2 * x1) / (std::sqrt(y2 * y2 + x2 * x2) * std::sqrt(y1 * y1 + x1 * x1));
    result = RValue_Real(double(d));
}

void F_DotProduct3dNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), z1 = Float(args, 2);
    const float x2 = Float(args, 3), y2 = Float(args, 4), z2 = Float(args, 5);
    const float d = (y2 * y1 + x2 * x1 + z2 * z1) /
                    (std::sqrt(y2 * y2 + x2 * x2 + z2 * z2) * std::sqrt(y1 * y1 + x1 * x1 + z1 * z1));
    result = RValue_Real(double(d));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float a = Float(args, 0), b = Float(args, 1);
    // The inner fmod leaves a value between -360 and 360, and adding 540 makes it positive, so the
    // outer one lands in 0..360. For 10 and 350: -340, then 200, then 20. Opposite angles give
    // -180, never 180.
    result = RValue_Real(double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f));
}

// ---- epsilon ----

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const double e = Real(args, 0);
    // Anything outside 0 <= e < 1, NaN included, is ignored without an error and the old epsilon
    // stays.
    if (e >= 0 && e < 1)
        MathEpsilon_Set(e == 0 ? kEpsilonForZero : e);
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // After math_set_epsilon(0) this gives kEpsilonForZero, not 0.
    result = RValue_Real(g_VMEpsilon);
}

void RegisterMaths() {
    // The number beside each function is how many arguments it reads, so it has to change together
    // with the indices used in the function.
    Builtin_Add<F_Unary<Abs>, 1>("abs");
    Builtin_Add<F_Unary<Round>, 1>("round");
    Builtin_Add<F_Unary<Floor>, 1>("floor");
    Builtin_Add<F_Unary<Ceil>, 1>("ceil");
    Builtin_Add<F_Unary<Sign>, 1>("sign");
    Builtin_Add<F_Unary<Frac>, 1>("frac");
    Builtin_Add<F_Sqrt, 1>("sqrt");
    Builtin_Add<F_Unary<Sqr>, 1>("sqr");
    Builtin_Add<F_Unary<Exp>, 1>("exp");
    Builtin_Add<F_Unary<Ln>, 1>("ln");
    Builtin_Add<F_Unary<Log2>, 1>("log2");
    Builtin_Add<F_Unary<Log10>, 1>("log10");
    Builtin_Add<F_Logn, 2>("logn");
    Builtin_Add<F_Power, 2>("power");
    Builtin_Add<F_Unary<Sin>, 1>("sin");
    Builtin_Add<F_Unary<Cos>, 1>("cos");
    Builtin_Add<F_Unary<Tan>, 1>("tan");
    Builtin_Add<F_Unary<DegSin>, 1>("dsin");
    Builtin_Add<F_Unary<DegCos>, 1>("dcos");
    Builtin_Add<F_Unary<DegTan>, 1>("dtan");
    Builtin_Add<F_Arcsin, 1>("arcsin");
    Builtin_Add<F_Arccos, 1>("arccos");
    Builtin_Add<F_DegArcsin, 1>("darcsin");
    Builtin_Add<F_DegArccos, 1>("darccos");
    Builtin_Add<F_Unary<Arctan>, 1>("arctan");
    Builtin_Add<F_Unary<DegArctan>, 1>("darctan");
    Builtin_Add<F_Arctan2, 2>("arctan2");
    Builtin_Add<F_DegArctan2, 2>("darctan2");
    Builtin_Add<F_Unary<DegToRad>, 1>("degtorad");
    Builtin_Add<F_Unary<RadToDeg>, 1>("radtodeg");
    // These four go by argc and take any number of arguments, hence -1; called with none they give
    // 0.
    Function_Add("min", F_Min, -1);
    Function_Add("max", F_Max, -1);
    Function_Add("mean", F_Mean, -1);
    Function_Add("median", F_Median, -1);
    Builtin_Add<F_Clamp, 3>("clamp");
    Builtin_Add<F_Lerp, 3>("lerp");
    Builtin_Add<F_Real, 1>("real");
    Builtin_Add<F_Bool, 1>("bool");
    Builtin_Add<F_Int64, 1>("int64");
    Builtin_Add<F_Ptr, 1>("ptr");
    Builtin_Add<F_PointDistance, 4>("point_distance");
    Builtin_Add<F_PointDistance3d, 6>("point_distance_3d");
    Builtin_Add<F_PointDirection, 4>("point_direction");
    Builtin_Add<F_LengthdirX, 2>("lengthdir_x");
    Builtin_Add<F_LengthdirY, 2>("lengthdir_y");
    Builtin_Add<F_DotProduct, 4>("dot_product");
    Builtin_Add<F_DotProduct3d, 6>("dot_product_3d");
    Builtin_Add<F_DotProductNormalised, 4>("dot_product_normalised");
    Builtin_Add<F_DotProductNormalised, 4>("dot_product_normalized");
    Builtin_Add<F_DotProduct3dNormalised, 6>("dot_product_3d_normalised");
    Builtin_Add<F_DotProduct3dNormalised, 6>("dot_product_3d_normalized");
    // Registered with one argument, reads two.
    Builtin_Add<F_AngleDifference, 2>("angle_difference", 1);
    Builtin_Add<F_MathSetEpsilon, 1>("math_set_epsilon");
    Builtin_Add<F_MathGetEpsilon, 0>("math_get_epsilon");
}

} // namespace

// The way in from outside, as RegisterMaths is private to this file. A new group of related
// built-ins needs its Register call here or its names stay unknown to scripts.
void InitMathFunctions() {
    RandomFunctions_Register();
    RegisterMaths();
    HandleParse_Register();
    TypeFunctions_Register();
    MethodFunctions_Register();
    WeakRefFunctions_Register();
    StringFunctions_Register();
    StringFormat_Register();
    ArrayElementFunctions_Register();
    ArrayFunctions_Register();
    ArraySearchFunctions_Register();
}
