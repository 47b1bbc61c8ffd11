// The point_in_* and rectangle_in_* built-ins over their edge cases, called through their table entries' functions.
#include <gtest/gtest.h>

#include <vector>

#include "physics/MotionFunctions.h"
#include "script/RValue.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int32_t, RValue*);

// Passes null for self and other, so only built-ins that use neither can be called through here.
// The arguments live in a local vector, and the result is read as a real without checking its
// kind.
double Call(Builtin f, std::vector<double> values) {
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_Real(v));
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result.real;
}

// Arguments are the point, then the shape. The circle includes its rim: (3, 4) gives 9 + 16 = 25 =
// 5 * 5, while (3, 4.01) gives 25.0801 and is out. The triangle counts its edges from A but not
// the one from B to C, where x + y = 10.
TEST(GeometryBuiltins, PointTests) {
    struct Case {
        Builtin f;
        std::vector<double> args;
        double expected;
        const char* what;
    } cases[] = {
        {F_PointInRectangle, {10, 5, 0, 0, 10, 10}, 1, "on the right edge"},
        {F_PointInRectangle, {5, 5, 10, 0, 0, 10}, 0, "x1 > x2 contains nothing"},
        {F_PointInRectangle, {5, 10.001, 0, 0, 10, 10}, 0, "below"},
        {F_PointInCircle, {3, 4, 0, 0, 5}, 1, "exactly at the radius"},
        {F_PointInCircle, {3, 4.01, 0, 0, 5}, 0, "just outside"},
        {F_PointInTriangle, {0, 0, 0, 0, 10, 0, 0, 10}, 1, "at corner A"},
        {F_PointInTriangle, {5, 5, 0, 0, 10, 0, 0, 10}, 0, "on the edge from B to C"},
        {F_PointInTriangle, {5, 0, 0, 0, 10, 0, 0, 10}, 1, "on an edge from A"},
        {F_PointInTriangle, {1, 1, 0, 0, 5, 5, 10, 10}, 0, "a degenerate triangle"},
    };
    // EXPECT, not ASSERT, so a failing row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(Call(c.f, c.args), c.expected) << c.what;
}

// 0 means no overlap, 1 the first rectangle wholly inside the second shape, 2 a partial overlap.
// Touching differs by shape: a shared rectangle edge gives 2, but meeting the triangle's B to C
// edge at (5, 5) gives 0. In both crossing rows neither shape has a corner in the other, so
// testing corners alone would miss them.
TEST(GeometryBuiltins, RectangleTests) {
    struct Case {
        Builtin f;
        std::vector<double> args;
        double expected;
        const char* what;
    } cases[] = {
        {F_RectangleInRectangle, {0, 0, 10, 10, 10, 0, 20, 10}, 2, "sharing one edge"},
        {F_RectangleInRectangle, {4, -5, 6, 15, 0, 4, 10, 6}, 2, "a cross with no corner inside"},
        {F_RectangleInRectangle, {2, 2, 4, 4, 10, 10, 0, 0}, 1, "inside a reversed destination"},
        {F_RectangleInRectangle, {0, 0, 1, 1, 2, 2, 3, 3}, 0, "apart"},
        {F_RectangleInCircle, {-20, -20, 20, 20, 0, 0, 5}, 2, "larger than the circle, holding its centre"},
        {F_RectangleInCircle, {-1, -1, 1, 1, 0, 0, 5}, 1, "inside"},
        {F_RectangleInCircle, {10, 10, 20, 20, 0, 0, 5}, 0, "apart"},
        {F_RectangleInTriangle, {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1, "inside"},
        {F_RectangleInTriangle, {4, 4, 8, 8, 0, 0, 10, 0, 0, 10}, 2, "one corner inside"},
        {F_RectangleInTriangle, {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0, "touching the edge from outside"},
        {F_RectangleInTriangle, {-5, 2, 20, 3, 0, 0, 10, 0, 0, 10}, 2, "crossing with no corner inside"},
    };
    // Compared by exact value, since 1 and 2 would both pass as true.
    for (const Case& c : cases) EXPECT_EQ(Call(c.f, c.args), c.expected) << c.what;
}

}  // namespace
