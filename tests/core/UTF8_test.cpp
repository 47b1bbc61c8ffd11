// The UTF-8 codec: what each byte sequence decodes to by its first byte, the encoding table, and that the
// lengths, forward walks, backward steps and alignment test agree with a plain reading of the rule on any byte
// string.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "core/UTF8.h"

namespace {

struct DecodeCase {
    std::string bytes;
    uint32_t code;
    int32_t length;
};

TEST(UTF8, TheFirstByteAloneDecidesEachCharactersLengthAndNothingIsReadPastTheEnd) {
    const DecodeCase cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xED\xA0\x80", 0xD800, 3}, // surrogates read as they were written
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4}, // the encoder's widest form
        // The bytes after the first are taken whatever they hold; only their low six bits count.
        {"\x80"
         "a",
         0x21, 2},                        // a stray continuation byte 80-9F: a 2-byte first byte
        {"\xBF\x80\x80", 0xF000, 3},      // A0-BF: a 3-byte first byte
        {"\xC0\x80", 0, 2},                // over-long forms read as what they spell
        {"\xC1\xBF", 0x7F, 2},
        {"\xE0\x80\x80", 0, 3},
        {"\xF8\x88\x80\x80\x80", 0x8200, 3}, // F8-FF: 3-byte first bytes
        {"\xFF\xBF\xBF", 0xFFFF, 3},
        {"\xFF"
         "ab",
         0xF862, 3},
        {"\xE2"
         "AB",
         0x2042, 3}, // ASCII bytes after a first byte belong to its character
        // Cut short by the terminating byte: the character ends there and its missing bytes read as 0.
        {"\x80", 0, 1},
        {"\xC3", 0xC0, 1},
        {"\xE2\x82", 0x2080, 2},
        {"\xF0\x9F\x98", 0x1F600, 3},
        {"\xE2"
         "A",
         0x2040, 2},
        {"", 0, 1},
    };
    for (const DecodeCase& c : cases) {
        int32_t length = 0;
        EXPECT_EQ(UTF8_DecodeChar(c.bytes.c_str(), &length), c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(UTF8_CharLength(c.bytes.c_str()), c.length) << testing::PrintToString(c.bytes);
    }
    // 61 80 62 is two characters, the second of them 80 62; its length counts the two bytes 61 and 62.
    const char* p = "a\x80"
                    "b";
    std::vector<uint32_t> walked;
    while (*p)
        walked.push_back(UTF8_DecodeNext(&p));
    EXPECT_EQ(walked, (std::vector<uint32_t>{'a', 0x22}));
    EXPECT_EQ(UTF8_Length("a\x80"
                          "b"),
              2u);
    EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5u);
    EXPECT_EQ(UTF8_Length(""), 0u);
    EXPECT_EQ(UTF8_Length("\x80\x80"
                          "a"),
              1u); // while a walk visits two characters
}

TEST(UTF8, EncodesByTheTableAndReadsBackEveryValueItWrites) {
    const std::pair<uint32_t, std::string> cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x200000, "\xF0\x80\x80\x80"}, // only the low 21 bits survive
        {0xFFFFFFFF, "\xF7\xBF\xBF\xBF"},
    };
    for (const auto& [code, bytes] : cases) {
        char out[4];
        const int32_t n = UTF8_Encode(out, code);
        EXPECT_EQ(std::string(out, size_t(n)), bytes) << std::hex << code;
        EXPECT_EQ(UTF8_EncodedLength(code), n);
    }
    for (uint32_t c = 1; c < 0x200000; ++c) {
        char out[5] = {};
        UTF8_Encode(out, c);
        int32_t length;
        ASSERT_EQ(UTF8_DecodeChar(out, &length), c);
        ASSERT_EQ(length, UTF8_EncodedLength(c));
    }
}

// The rule read plainly: the byte count of the character at p (cut at the end of s), the walk's character
// starts, the bytes that are not continuation bytes, and a backward step.
size_t PlainLength(const std::string& s, size_t p) {
    const unsigned char b = static_cast<unsigned char>(s[p]);
    const size_t n = b <= 0x7F ? 1 : (b >= 0xF0 && b <= 0xF7) ? 4 : (b >= 0xA0 && b <= 0xBF) || b >= 0xE0 ? 3 : 2;
    return std::min(n, s.size() - p);
}
std::vector<size_t> Starts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t p = 0; p < s.size(); p += PlainLength(s, p))
        starts.push_back(p);
    return starts;
}
bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
std::vector<size_t> NonContinuations(const std::string& s) {
    std::vector<size_t> at;
    for (size_t p = 0; p < s.size(); ++p)
        if (!Continuation(s[p]))
            at.push_back(p);
    return at;
}

TEST(UTF8, LengthsWalksStepsAndAlignmentAgreeWithThePlainRuleOnRandomBytes) {
    std::mt19937 rng(38);
    // Bytes weighted towards the interesting ones: ASCII runs, first bytes, continuation bytes, F8-FF.
    const uint8_t pool[] = {'a',  'b',  ' ',  0x7F, 0x80, 0x9F, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0,
                            0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xC0, 0xFF, 0xA0, 0x90};
    int aligned = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string s;
        const size_t n = rng() % 40;
        for (size_t i = 0; i < n; ++i) {
            if (rng() % 3 == 0) {
                char enc[4];
                s.append(enc, size_t(UTF8_Encode(enc, 1 + rng() % 0x10FFFF)));
            } else if (rng() % 4 == 0) {
                s.append("abcdefghij", 1 + rng() % 10); // runs for the eight-byte paths
            } else {
                s.push_back(char(pool[rng() % sizeof pool]));
            }
        }
        if (!s.empty() && rng() % 2)
            s.resize(rng() % s.size()); // cut, maybe inside a character
        const std::vector<size_t> starts = Starts(s), others = NonContinuations(s);
        const char* t = s.c_str();
        ASSERT_EQ(UTF8_Length(t), others.size()) << testing::PrintToString(s);
        ASSERT_EQ(UTF8_LengthN(t, s.size()), others.size());
        for (size_t k = 0; k <= starts.size(); ++k) {
            const size_t at = k < starts.size() ? starts[k] : s.size();
            uint32_t walked = 0;
            ASSERT_EQ(UTF8_Advance(t, s.size(), 0, uint32_t(k), &walked), at) << testing::PrintToString(s);
            ASSERT_EQ(walked, k);
        }
        uint32_t walked = 0;
        EXPECT_EQ(UTF8_Advance(t, s.size(), 0, uint32_t(starts.size() + 5), &walked), s.size());
        EXPECT_EQ(walked, starts.size());
        for (size_t target = 0; target <= s.size(); ++target) {
            const auto next = std::lower_bound(starts.begin(), starts.end(), target);
            const size_t expected = next == starts.end() ? s.size() : *next;
            ASSERT_EQ(UTF8_WalkTo(t, 0, target), expected) << testing::PrintToString(s) << " to " << target;
        }
        for (size_t pos = 1; pos <= s.size(); ++pos) {
            size_t q = pos - 1;
            while (q > 0 && Continuation(s[q]))
                --q;
            ASSERT_EQ(UTF8_Prev(t, pos), q) << testing::PrintToString(s) << " at " << pos;
        }
        // Aligned: the walk begins its characters at exactly the bytes that are not continuation bytes.
        ASSERT_EQ(UTF8_IsAligned(t, s.size()), starts == others) << testing::PrintToString(s);
        if (starts == others) {
            ++aligned;
            for (size_t from = 0; from < starts.size(); ++from)
                for (uint32_t k = 0; k <= starts.size() - from + 1; ++k) {
                    uint32_t a = 0, b = 0;
                    ASSERT_EQ(UTF8_AdvanceStarts(t, s.size(), starts[from], k, &a),
                              UTF8_Advance(t, s.size(), starts[from], k, &b));
                    ASSERT_EQ(a, b);
                }
        }
        ASSERT_EQ(UTF8_IsASCII(t, s.size()), std::all_of(s.begin(), s.end(), [](char c) { return c >= 0; }));
    }
    EXPECT_GT(aligned, 400); // the walk over first bytes was tried on a good share of the texts
}

TEST(UTF8, ComparisonsWhiteSpaceAndReverseFind) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(UTF8_Compare("ABC", "abc"), 0);
    EXPECT_EQ(UTF8_Compare("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0); // Été against éTÉ
    EXPECT_NE(UTF8_Compare("abc", "ab"), 0);
    EXPECT_NE(UTF8_Compare("stra\xC3\x9F"
                           "e",
                           "strasse"),
              0); // one code point never matches two
    EXPECT_EQ(UTF8_CompareN("abcdef", "abcxyz", 3), 0);
    EXPECT_NE(UTF8_CompareN("abcdef", "abcxyz", 4), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "axy", 0), 0); // at least one code point, and only one
    EXPECT_NE(UTF8_CompareN("abc", "bbc", 0), 0);
    EXPECT_EQ(UTF8_CompareN("ab", "ab", 10), 0);
    EXPECT_NE(UTF8_CompareN("ABC", "abc", 3), 0); // case counts

    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x180Eu, 0x2000u, 0x200Bu, 0x200Du, 0x2028u, 0x2029u,
                       0x202Fu, 0x205Fu, 0x2060u, 0x3000u, 0xFEFFu})
        EXPECT_TRUE(UTF8_IsWhitespaceCode(c)) << std::hex << c;
    for (uint32_t c : {0x08u, 0x0Eu, 0x21u, 0x84u, 0x200Eu, 0x2061u, 0xFFFDu, 0u})
        EXPECT_FALSE(UTF8_IsWhitespaceCode(c));
    EXPECT_TRUE(UTF8_IsWhitespace("\xE2\x80\x8B")); // U+200B
    EXPECT_FALSE(UTF8_IsWhitespace(""));

    const char* path = "a/b\\c/d\\e.txt";
    EXPECT_EQ(UTF8_ReverseFind(path, '\\', '/'), path + 7);
    const char* name = "archive.tar.gz";
    EXPECT_EQ(UTF8_ReverseFind(name, '.', '.'), name + 11);
    EXPECT_EQ(UTF8_ReverseFind("noext", '.', '.'), nullptr);
    EXPECT_EQ(UTF8_ReverseFind("", '.', '.'), nullptr);

    EXPECT_EQ(UTF8_ToUpper(0xE9), 0xC9u);
    EXPECT_EQ(UTF8_ToLower(0x416), 0x436u);     // Cyrillic Zhe
    EXPECT_EQ(UTF8_ToUpper(0xDF), 0xDFu);       // no one-to-two mappings
    EXPECT_EQ(UTF8_ToLower(0x10400), 0x10400u); // above U+FFFF: no mapping
}

} // namespace
