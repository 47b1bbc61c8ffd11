// The UTF-8 codec: what each byte sequence decodes to, the encoding table, and that the counts, forward and
// backward walks and boundary tests agree with a plain decode on any byte string.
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

TEST(UTF8, DecodesWellFormedCharactersAndReadsEveryBadByteAsOneReplacement) {
    const DecodeCase cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xED\xA0\x80", 0xD800, 3}, // surrogates read as they were written
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4}, // the encoder's widest form
        {"\x80", kUTF8Replacement, 1},     // stray continuation byte
        {"\xBF\x80", kUTF8Replacement, 1},
        {"\xC0\x80", kUTF8Replacement, 1}, // over-long: would spell the terminating 0
        {"\xC1\xBF", kUTF8Replacement, 1},
        {"\xE0\x80\x80", kUTF8Replacement, 1},
        {"\xF0\x80\x80\x80", kUTF8Replacement, 1},
        {"\xF8\x88\x80\x80\x80", kUTF8Replacement, 1},
        {"\xFF\xBF\xBF", kUTF8Replacement, 1},
        {"\xC3", kUTF8Replacement, 1}, // cut short by the terminating byte
        {"\xE2\x82", kUTF8Replacement, 1},
        {"\xF0\x9F\x98", kUTF8Replacement, 1},
        {"\xE2"
         "A",
         kUTF8Replacement, 1}, // broken by an ASCII byte
        {"", 0, 1},
    };
    for (const DecodeCase& c : cases) {
        int32_t length = 0;
        EXPECT_EQ(UTF8_DecodeChar(c.bytes.c_str(), &length), c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
    }
    const char* p = "a\xE2\x82\xAC\x80z";
    std::vector<uint32_t> walked;
    while (*p)
        walked.push_back(UTF8_DecodeNext(&p));
    EXPECT_EQ(walked, (std::vector<uint32_t>{'a', 0x20AC, kUTF8Replacement, 'z'}));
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

// Character starts found by a plain decode from the front.
std::vector<size_t> Starts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t p = 0; p < s.size(); p += size_t(UTF8_CharLength(s.c_str() + p)))
        starts.push_back(p);
    return starts;
}

TEST(UTF8, CountsWalksAndBoundariesAgreeWithAPlainDecodeOnRandomBytes) {
    std::mt19937 rng(38);
    // Bytes weighted towards the interesting ones: ASCII runs, leads, continuation bytes and the bad leads.
    const uint8_t pool[] = {'a',  'b',  ' ',  0x7F, 0x80, 0x9F, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0,
                            0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xC0, 0xFF, 0xA0, 0x90};
    int withoutStray = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string s;
        const size_t n = rng() % 40;
        for (size_t i = 0; i < n; ++i) {
            if (rng() % 3 == 0) {
                char enc[4];
                s.append(enc, size_t(UTF8_Encode(enc, 1 + rng() % 0x10FFFF)));
            } else {
                s.push_back(char(pool[rng() % sizeof pool]));
            }
        }
        if (!s.empty() && rng() % 2)
            s.resize(rng() % s.size()); // cut, maybe inside a character
        const std::vector<size_t> starts = Starts(s);
        const char* t = s.c_str();
        ASSERT_EQ(UTF8_Length(t), starts.size()) << testing::PrintToString(s);
        ASSERT_EQ(UTF8_LengthN(t, s.size()), starts.size());
        for (size_t k = 0; k <= starts.size(); ++k) {
            const size_t at = k < starts.size() ? starts[k] : s.size();
            uint32_t walked = 0;
            ASSERT_EQ(UTF8_Advance(t, s.size(), 0, uint32_t(k), &walked), at);
            ASSERT_EQ(walked, k);
            ASSERT_EQ(UTF8_LengthN(t, at), k);
            if (k > 0) {
                ASSERT_EQ(UTF8_Prev(t, at), starts[k - 1]) << testing::PrintToString(s) << " at " << at;
            }
        }
        uint32_t walked = 0;
        EXPECT_EQ(UTF8_Advance(t, s.size(), 0, uint32_t(starts.size() + 5), &walked), s.size());
        EXPECT_EQ(walked, starts.size());
        // Without stray continuation bytes the counts of the other bytes are the characters.
        const size_t stray =
            starts.size() - std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; });
        ASSERT_EQ(UTF8_CountStarts(t, s.size()) == starts.size(), stray == 0) << testing::PrintToString(s);
        if (UTF8_CountStarts(t, s.size()) == starts.size()) {
            ++withoutStray;
            for (size_t from = 0; from < starts.size(); ++from)
                for (uint32_t k = 0; k <= starts.size() - from + 1; ++k) {
                    uint32_t a = 0, b = 0;
                    ASSERT_EQ(UTF8_AdvanceStarts(t, s.size(), starts[from], k, &a),
                              UTF8_Advance(t, s.size(), starts[from], k, &b));
                    ASSERT_EQ(a, b);
                }
        }
        for (size_t p = 0; p < s.size(); ++p)
            ASSERT_EQ(UTF8_IsCharStart(t, p), std::find(starts.begin(), starts.end(), p) != starts.end())
                << testing::PrintToString(s) << " at " << p;
        ASSERT_EQ(UTF8_IsASCII(t, s.size()), std::all_of(s.begin(), s.end(), [](char c) { return c >= 0; }));
    }
    EXPECT_GT(withoutStray, 400); // the walk over starts was tried on a good share of the texts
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
