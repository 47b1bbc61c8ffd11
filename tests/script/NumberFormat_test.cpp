/*
 * Checks the conversions between doubles, their script texts and script values, along with the
 * character tables that parsing leans on. Number_FormatDigits lays out a digit string,
 * Number_ToText builds the text of a double, and Number_ParseText goes the other way; the JS_
 * functions do the same for whole values. Expected texts come from hand-written tables and, when
 * node can be run, from node itself: doubles go to it as hex bit patterns, and ExpectedFromNode
 * then adjusts its answers to the rule used here for fixed notation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "script/NumberFormat.h"
#include "script/RValue.h"
#include "script/ScriptString.h"
#include "script/Unicode.h"

namespace {

// The returned string is a copy, so it outlives the local buffer of kNumberTextSize bytes.
std::string Text(double x) {
    char out[kNumberTextSize];
    Number_ToText(x, out);
    return out;
}

// With k significant digits and the decimal point after digit n, large numbers stay in fixed
// notation while n <= k + 20. 1e21 has k = 1 and n = 22, above 21, so it takes an exponent;
// 1.2345678901234567e36 has k = 17 and n = 37, exactly at the limit, so it is written out.
TEST(NumberFormat, BoundaryTexts) {
    struct {
        double x;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {100, "100"},
        {-0.0, "0"},
        {0.0, "0"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},  // n = 22 <= k + 20 keeps fixed notation
        {123e20, "12300000000000000000000"},
        {1.2345678901234567e36, "1234567890123456700000000000000000000"},
        {1e37, "1e+37"},
        {-2.5, "-2.5"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1e-7, "-1e-7"},
        {123456789, "123456789"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.x), c.text) << c.text;
}

// The number after the digit range is n, the place of the decimal point. For "125", n = 1 gives
// 1.25 and n = 0 gives 0.125; -5 is the last value with leading zeros, and -6 turns to an exponent
// of n - 1 = -7. At the upper end k + 20 = 23 is still fixed and 24 is not.
TEST(NumberFormat, FormatDigitsLayout) {
    char out[kNumberTextSize];
    const char digits[] = "125";
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, 1, false), "1.25");
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, 0, true), "-0.125");
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, -5, false), "0.00000125");
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, -6, false), "1.25e-7");
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, 23, false), "12500000000000000000000");
    EXPECT_STREQ(Number_FormatDigits(out, digits, digits + 3, 24, false), "1.25e+23");
    // A digit string that cannot fit the 256-byte buffer fails instead of overrunning it.
    std::string many(251, '7');
    EXPECT_EQ(Number_FormatDigits(out, many.data(), many.data() + many.size(), 1, false), nullptr);
    // An empty digit range is refused with null as well.
    EXPECT_EQ(Number_FormatDigits(out, digits, digits, 1, false), nullptr);
}

// Node's String(x), adjusted for the one stated difference: fixed notation up to k + 20 digits, not 21.
std::string ExpectedFromNode(const std::string& node) {
    size_t e = node.find("e+");
    // Texts without "e+", negative exponents among them, are the same under both rules and pass
    // through.
    if (e == std::string::npos) return node;
    bool negative = node[0] == '-';
    std::string mantissa = node.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    int exponent = std::atoi(node.c_str() + e + 2);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    int k = (int)digits.size();
    // For "1.5e+21" the digits are "15", k = 2 and n = 22, which is within k + 20, so the result
    // is 15 followed by 20 zeros. "1e+21" has k = 1 and n = 22, above 21, and stays as node wrote
    // it.
    int n = exponent + 1;
    if (n > k + 20) return node;
    // n - k cannot go negative here: node uses "e+" from n = 22 on, and a double needs at most 17
    // digits.
    return (negative ? "-" : "") + digits + std::string(n - k, '0');
}

TEST(NumberFormat, MatchesNodeStringOverRandomDoubles) {
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not available";
    // The fixed seed makes each run test the same doubles, so a mismatch can be reproduced.
    std::mt19937_64 rng(20261218);
    std::vector<double> values;
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-330, 310);
    for (int i = 0; i < 100000; ++i) {
        double x;
        switch (i % 4) {
            case 0: {  // any bit pattern that is a finite number
                uint64_t bits = rng();
                memcpy(&x, &bits, sizeof x);
                // NaN and infinity are replaced by a tiny reciprocal; setting the lowest bit rules
                // out a division by zero.
                if (!std::isfinite(x)) x = 1.0 / (double)(bits | 1);
                break;
            }
            case 1:
                x = wide(rng);
                break;
            case 2:
                // The random shift of 0 to 63 bits spreads the whole numbers over many magnitudes;
                // with no shift the top bit can make them negative.
                x = (double)(int64_t)(rng() >> (rng() % 64));
                break;
            default:
                // The remainder keeps the sign of the exponent, so the scale runs from 1e-39 to
                // 1e39.
                x = wide(rng) * std::pow(10.0, exponent(rng) % 40);
                break;
        }
        values.push_back(x);
    }
    // The values next to the notation limits are added by hand, since random picks would hardly
    // hit them.
    for (double x : {0.1, -0.0, 1e-7, 1e21, 1.5e21, 1e-6, 9.999999999999999e20, 1e22})
        values.push_back(x);

    // The process id keeps runs at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("tavell_numfmt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The enclosing block closes both streams before node starts; otherwise part of the text
        // could still sit in their buffers.
        std::ofstream in(dir / "in.txt");
        for (double x : values) {
            uint64_t bits;
            memcpy(&bits, &x, sizeof bits);
            char hex[32];
            // Sixteen digits with leading zeros, highest byte first, are what the script's hex
            // decoding and readDoubleBE need to rebuild the exact bits.
            snprintf(hex, sizeof hex, "%016llx\n", (unsigned long long)bits);
            in << hex;
        }
        std::ofstream js(dir / "fmt.js");
        js << "const fs = require('fs');\n"
              "const lines = fs.readFileSync(process.argv[2], 'utf8').trim().split('\\n');\n"
              "const out = lines.map(h => String(Buffer.from(h, 'hex').readDoubleBE(0)));\n"
              "fs.writeFileSync(process.argv[3], out.join('\\n') + '\\n');\n";
    }
    std::string cmd = "node " + (dir / "fmt.js").string() + " " + (dir / "in.txt").string() + " " +
                      (dir / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream out(dir / "out.txt");
    std::string line;
    size_t i = 0, mismatches = 0;
    // Node maps the lines in order, so output line i belongs to values[i].
    while (std::getline(out, line) && i < values.size()) {
        std::string expected = ExpectedFromNode(line);
        std::string ours = Text(values[i]);
        // The counter moves for each mismatch, but just the first ten are printed.
        if (ours != expected && mismatches++ < 10) ADD_FAILURE() << "x=" << line << " ours=" << ours;
        ++i;
    }
    // Catches output that ended early, which the loop alone would accept.
    EXPECT_EQ(i, values.size());
    EXPECT_EQ(mismatches, 0u);
    std::filesystem::remove_all(dir);
}

// The return value tells where the number went: true means an int64 in i, false a double in d. A
// text that is no number is therefore false with NaN in d, and blank text is 0.
TEST(NumberFormat, ParseTextByScriptRules) {
    struct {
        const char* text;
        double value;  // NaN compared as NaN
    } cases[] = {
        {"  12  ", 12},      {"12abc", NAN},        {"0x1F", 31},        {"x12", NAN},
        {"-Infinity", -INFINITY}, {"+Infinity", INFINITY}, {"", 0},        {"   ", 0},
        {"1e3", 1000},       {".5", 0.5},           {"-.5e1", -5},       {"+inf", NAN},
        {"nan", NAN},        {"-0x10", NAN},        {"0x", NAN},         {"1.", 1},
        {"\xE2\x80\xA8" "7\xC2\xA0", 7},  // line separator and no-break space are skipped
        {"0X1f ", 31},       {"Infinityx", NAN},    {".", NAN},
    };
    for (const auto& c : cases) {
        // No row expects -1, so an output that was not written shows up as a failure.
        double d = -1;
        int64_t i = 0;
        EXPECT_FALSE(Number_ParseText(c.text, false, &d, &i)) << c.text;
        // NaN compares unequal to itself and needs its own check.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(d)) << c.text << " gave " << d;
        else
            EXPECT_EQ(d, c.value) << c.text;
    }
    double d = 0;
    int64_t i = 0;
    EXPECT_TRUE(Number_ParseText("0xFFFFFFFF", false, &d, &i));  // above the int32 range: an int64
    EXPECT_EQ(i, 0xFFFFFFFFll);
    EXPECT_TRUE(Number_ParseText("0x1F", true, &d, &i));  // keep64 asks for an int64 always
    EXPECT_EQ(i, 31);
    EXPECT_FALSE(Number_ParseText(nullptr, false, &d, &i));
    EXPECT_EQ(d, 0);
}

TEST(NumberFormat, WhiteSpaceAndCategories) {
    for (int c : {32, 9, 10, 11, 12, 13, 160, 8232, 0x2029, 0x3000, 0xFEFF, 0x1680, 0x2000})
        EXPECT_TRUE(JS_IsWhiteSpace(c)) << c;
    // 133 (next line) has the Unicode white space property but does not count as white space here.
    for (int c : {97, 48, 0, 8, 14, 133, 159, 0x4E00, 90}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << c;
    EXPECT_EQ(Unicode_GetCharInfo('A')->category, UC_Lu);
    EXPECT_EQ(Unicode_GetCharInfo('a')->category, UC_Ll);
    EXPECT_EQ(Unicode_GetCharInfo('5')->category, UC_Nd);
    EXPECT_EQ(Unicode_GetCharInfo(0x4E00)->category, UC_Lo);   // inside a database range
    EXPECT_EQ(Unicode_GetCharInfo(0x9FA5)->category, UC_Lo);
    EXPECT_EQ(Unicode_GetCharInfo(0xD800)->category, UC_Cs);
    EXPECT_EQ(Unicode_GetCharInfo(0xE000)->category, UC_Co);
    EXPECT_EQ(Unicode_GetCharInfo(0x0378)->category, UC_Cn);   // unassigned
    EXPECT_EQ(Unicode_GetCharInfo(0x110000)->category, UC_Cn); // beyond the code space: the first record
    EXPECT_EQ(Unicode_GetCharInfo(0xFFFFFFFF)->category, UC_Cn);
}

// Each kind has a fixed text: negative zero loses its sign, a pointer has no readable form, and
// the ref shows just its low 32 bits, 7.
TEST(NumberFormat, JSToStringOfValues) {
    struct {
        RValue value;
        const char* text;
    } cases[] = {
        {RValue_Int32(5), "5"},          {RValue_Real(0.1), "0.1"},        {RValue_Real(-0.0), "0"},
        {RValue_Int64(1ll << 53), "9007199254740992"},                   {RValue_Bool(true), "true"},
        {RValue_Bool(false), "false"},   {RValue_Undefined(), "undefined"}, {RValue_NullValue(), "null"},
        {RValue_Ptr(nullptr), "[[unknown]]"},
        {RValue_Ref(0x0200000100000007ull), "7"},
    };
    for (auto& c : cases) {
        RValue result = RValue_Undefined();
        EXPECT_EQ(JS_ToString(&result, &c.value), JS_Done);
        ASSERT_EQ(RValue_GetKind(&result), (uint32_t)RVK_String);
        EXPECT_STREQ(ScriptString_Text(result.str), c.text);
        RValue_Free(&result);
    }
    RValue s = RValue_Undefined();
    RValue_SetString(&s, "abc");
    RValue copy = RValue_Undefined();
    JS_ToString(&copy, &s);
    EXPECT_EQ(copy.str, s.str);  // the same string, reference taken
    // One count for s and one for copy, which is why both are freed below.
    EXPECT_EQ(s.str->refCount.load(), 2u);
    RValue_Free(&copy);
    RValue_Free(&s);
}

TEST(NumberFormat, JSToNumberOfValues) {
    RValue r = RValue_Real(0);
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "0xFFFFFFFF");
    // The text is above the int32 range, so the result changes kind to an int64 instead of a real.
    JS_ToNumber(&r, &text, false);
    EXPECT_EQ(RValue_GetKind(&r), (uint32_t)RVK_Int64);
    EXPECT_EQ(r.i64, 0xFFFFFFFFll);
    RValue_SetString(&text, " 12 ");
    JS_ToNumber(&r, &text, false);
    EXPECT_EQ(RValue_GetKind(&r), (uint32_t)RVK_Number);
    EXPECT_EQ(r.real, 12);
    RValue_Free(&text);
    RValue u = RValue_Undefined();
    // r still holds 12 from the step before, so the 0 shows that undefined was really converted.
    JS_ToNumber(&r, &u, false);
    EXPECT_EQ(r.real, 0);
    RValue i = RValue_Int32(-3);
    JS_ToNumber(&r, &i, false);
    EXPECT_EQ(r.real, -3);
    RValue p = RValue_Ptr(&r);
    r = RValue_Real(42);
    JS_ToNumber(&r, &p, false);  // kinds without a number leave the result as prepared
    EXPECT_EQ(r.real, 42);
}

}  // namespace
