#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "script/Error.h"
#include "script/TextParse.h"

namespace {

struct StrictScope {
    bool saved = g_StrictNumberText;
    explicit StrictScope(bool on) { g_StrictNumberText = on; }
    ~StrictScope() { g_StrictNumberText = saved; }
};

struct NumberCase {
    const char* text;
    bool strict;
    bool ok;
    double value;
};

TEST(TextParse, NumberTable) {
    const NumberCase cases[] = {
        {"12", true, true, 12},
        {"  -2.5e3", true, true, -2500},
        {"12abc", true, false, 12},
        {"12abc", false, true, 12},
        {"0xff", true, true, 255},
        {"0x1F_A0", true, true, 0x1FA0},
        {"0b10_01", true, true, 9},
        {"0xff_ff", false, true, 255},  // lower-case digits do not start a group
        {"0xff_ff", true, false, 255},
        {"0x", true, false, 0},
        {"0b", false, false, 0},
        {"1_000", false, true, 1},      // no groups in the decimal reading
        {"ref 12", true, true, 12},
        {"ref x", true, false, 0},
        {"ref 3 z", false, true, 3},
        {"", true, false, 0},
        {"abc", false, false, 0},
        {"inf", true, true, INFINITY},
        {"0X10", true, true, 16},      // strtod reads upper-case hexadecimal itself
    };
    for (const auto& c : cases) {
        StrictScope strict(c.strict);
        double d = -1;
        EXPECT_EQ(Text_ParseNumber(c.text, &d), c.ok) << c.text << " strict " << c.strict;
        EXPECT_EQ(d, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(Text_ParseNumber("nan", &d));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_FALSE(Text_ParseNumber(nullptr, &d));
}

struct Int64Case {
    const char* text;
    bool strict;
    bool ok;
    int64_t value;
};

TEST(TextParse, Int64Table) {
    const Int64Case cases[] = {
        {"1_000_000", true, true, 1000000},
        {"9223372036854775807", true, true, INT64_MAX},
        {"-9223372036854775808", true, true, INT64_MIN},
        {"18446744073709551615", true, true, -1},  // unsigned reading, kept as int64 bits
        {"99999999999999999999", true, true, -1},  // saturates at the unsigned maximum
        {"-5", true, true, -5},
        {"0xFFFFFFFFFFFFFFFF", true, true, -1},
        {"0x1F_A0", true, true, 0x1FA0},
        {"0b1_1", true, true, 3},
        {"12abc", true, false, 12},
        {"12abc", false, true, 12},
        {"ref 3", false, false, 0},  // no "ref " form
        {"1.5", true, false, 1},
        {"", false, false, 0},
    };
    for (const auto& c : cases) {
        StrictScope strict(c.strict);
        int64_t v = -7;
        EXPECT_EQ(Text_ParseInt64(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

struct Int32Case {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(TextParse, Int32Table) {
    StrictScope strict(false);  // the 32-bit reading always needs the whole text
    const Int32Case cases[] = {
        {"123", true, 123},
        {"-123", true, -123},
        {"3000000000", true, INT32_MAX},
        {"-3000000000", true, INT32_MIN},
        {"1_000", true, 1000},
        {"0xff", true, 255},
        {"0x1F_A0", true, 0x1FA0},
        {"0b10_01", true, 9},
        {"12abc", false, 12},
        {"0xff_ff", false, 255},
        {"", false, 0},
        {"70000_00000", true, INT32_MIN + 0},  // 70000 x 100000 leaves the int32 range
    };
    for (const auto& c : cases) {
        int32_t v = -7;
        EXPECT_EQ(Text_ParseInt32(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(TextParse, BoolTexts) {
    struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"TRUE", true, true}, {"False", true, false}, {"0.7", true, true}, {"0.5", true, false},
                 {"1", true, true},    {"yes", false, false},  {"", false, false}};
    for (const auto& c : cases) {
        bool b = false;
        EXPECT_EQ(Text_ParseBool(c.text, &b), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(b, c.value) << c.text;
    }
    bool b = true;
    EXPECT_FALSE(Text_ParseBool("maybe", &b));
    EXPECT_TRUE(b);  // left unchanged
}

TEST(TextParse, ToBoolCheckedRaisesOnlyWhenAsked) {
    ErrorSuppressScope quiet;
    bool failed = false;
    EXPECT_TRUE(Text_ToBoolChecked("true", true, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(Text_ToBoolChecked("maybe", false, &failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(quiet.Raised());
    EXPECT_FALSE(Text_ToBoolChecked("maybe", true, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(quiet.Raised());
}

}  // namespace

// Truncation toward zero, and the most negative integer for NaN and every value outside the 64-bit range,
// at both ends of it.
TEST(TextParse, TruncationToInt64) {
    struct Case {
        double x;
        int64_t want;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.9, 0},
        {-0.9, 0},
        {100001.75, 100001},
        {-100001.75, -100001},
        {4503599627370497.0, 4503599627370497},
        {9223372036854774784.0, INT64_C(9223372036854774784)},  // the largest double below 2^63
        {9223372036854775808.0, INT64_MIN},                     // 2^63
        {-9223372036854775808.0, INT64_MIN},                    // -2^63 itself
        {-9223372036854777856.0, INT64_MIN},                    // the next double below it
        {1e300, INT64_MIN},
        {-1e300, INT64_MIN},
        {INFINITY, INT64_MIN},
        {-INFINITY, INT64_MIN},
        {NAN, INT64_MIN},
        {-NAN, INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(Double_Trunc64(c.x), c.want) << c.x;
}
