/*
 * Checks the Base64 encoder and decoder against fixed vectors, round trips, malformed text and
 * output buffers that are exactly full or too small. Encode and Decode wrap the raw buffer calls
 * for the tests that care only about content, while the tests about limits call base64_encode and
 * base64_decode directly. Those tests fill the buffer with a marker byte first, so a byte that
 * still holds the marker shows where writing stopped.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/Error.h"

namespace {

std::string Encode(const std::string& bytes) {
    // Four characters for each whole group of three bytes, plus 8 for a padded last group and the
    // NUL: a single byte needs 5 and gets 8.
    std::string out(bytes.size() / 3 * 4 + 8, '?');
    base64_encode(bytes.data(), int32_t(bytes.size()), out.data(), int32_t(out.size()));
    return std::string(out.c_str());
}

std::string Decode(const char* text) {
    uint32_t n = Base64_DecodedLength(text);
    // The 0xEE fill would show up in the result if the decoder produced fewer bytes than
    // Base64_DecodedLength announced.
    std::string out(n, '\xEE');
    if (n) base64_decode(text, reinterpret_cast<uint8_t*>(out.data()), int32_t(n), false);
    return out;
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(Base64_DecodedLength(c.encoded), std::strlen(c.plain)) << c.encoded;
        EXPECT_EQ(Decode(c.encoded), c.plain) << c.encoded;
    }
    // The explicit length keeps the zero byte, which a plain literal would take as its end.
    EXPECT_EQ(Encode(std::string("\0", 1)), "AA==");
    EXPECT_EQ(Encode("\xFF\xFF"), "//8=");
    // The 24 bits split into four groups of 111110, which is 62, the index of '+'.
    EXPECT_EQ(Encode("\xFB\xEF\xBE"), "++++");
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // These lengths leave remainders 2, 0 and 1 when divided by 3, so the texts end in one, no and
    // two '=' and have 340, 340 and 344 characters.
    for (size_t n : {size_t(254), size_t(255), size_t(256)}) {
        std::string part = all.substr(0, n);
        std::string enc = Encode(part);
        EXPECT_EQ(enc.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(Decode(enc.c_str()), part) << n;
    }
}

TEST(Base64, DecodingStopsAtPaddingOrForeignCharacters) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YW Jj", "a"},      // a space ends the text: "YW" gives one byte
        {"YWJj\nZGVm", "abc"},
        {"YQ==YWJj", "a"},   // the first '=' ends it
        {"Y", ""},           // one character gives no byte
        {"YWJ", "ab"},
        {"Zm9vYmE", "fooba"},
        {"!", ""},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        base64_decode(c.text, out, sizeof out, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), c.bytes) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0) << c.text;
        // Exactly one NUL follows the decoded bytes; the byte after it must keep its marker.
        EXPECT_EQ(out[c.bytes.size() + 1], 0xEE) << c.text;
    }
}

TEST(Base64, DecoderNeverWritesPastTheOutput) {
    // Exactly the decoded size without terminate fills the output completely.
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    base64_decode("Zm9vYmFy", out, 6, false);
    EXPECT_EQ(std::memcmp(out, "foobar", 6), 0);
    EXPECT_EQ(out[6], 0xEE);

    // Too small: bytes that would fall outside are dropped.
    std::memset(out, 0xEE, sizeof out);
    base64_decode("Zm9vYmFy", out, 4, false);
    EXPECT_EQ(std::memcmp(out, "foob", 4), 0);
    EXPECT_EQ(out[4], 0xEE);

    // With terminate, the NUL stays inside the output.
    std::memset(out, 0xEE, sizeof out);
    base64_decode("Zm9vYmFy", out, 4, true);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "foo");
    EXPECT_EQ(out[4], 0xEE);

    // An empty text with terminate gives just the NUL.
    std::memset(out, 0xEE, sizeof out);
    base64_decode("", out, 2, true);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0xEE);
    base64_decode(nullptr, out, 0, true);  // no room: nothing at all
    base64_decode("Zm9v", nullptr, 8, true);
}

TEST(Base64, DecodedLength) {
    EXPECT_EQ(Base64_DecodedLength(""), 0u);
    EXPECT_EQ(Base64_DecodedLength("YWJjZGU="), 5u);  // 8 characters ending in one '='
    EXPECT_EQ(Base64_DecodedLength("YWJjZA=="), 4u);
    EXPECT_EQ(Base64_DecodedLength("YWJjZGVm"), 6u);
    // Five characters carry 30 bits, which hold 3 whole bytes; the 6 bits left over give nothing.
    EXPECT_EQ(Base64_DecodedLength("YWJjZ"), 3u);
    EXPECT_EQ(Base64_DecodedLength("Y"), 0u);
    EXPECT_EQ(Base64_DecodedLength(nullptr), 0u);
}

TEST(Base64, EncoderRefusesASmallBuffer) {
    char out[9];
    std::memset(out, '#', sizeof out);
    {
        ErrorSuppressScope scope;
        base64_encode("foobar", 6, out, 8);  // needs 8 characters and the NUL
        EXPECT_TRUE(scope.Raised());
    }
    // A refused call still leaves an empty string, so the buffer can be read as text.
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[8], '#');  // nothing at or beyond output + size
    {
        ErrorSuppressScope scope;
        base64_encode("foobar", 6, out, 9);
        EXPECT_FALSE(scope.Raised());
    }
    EXPECT_STREQ(out, "Zm9vYmFy");
    {
        ErrorSuppressScope scope;
        base64_encode("", 0, out, 1);
        EXPECT_FALSE(scope.Raised());
        EXPECT_STREQ(out, "");
    }
}
