// MD5, SHA-1 and CRC-32 against their published test vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/Crc32.h"
#include "core/MD5.h"
#include "core/SHA1.h"

namespace {

// Two lower-case digits per byte, with the leading zero kept (0x0C becomes "0c"), so the result
// compares directly with published digest strings.
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// `piece` must not be 0, or the loop would never advance. An empty text makes no MD5_Update call,
// so its digest comes from MD5_Init and MD5_Final alone.
std::string Md5(const std::string& text, size_t piece) {
    MD5Context c;
    MD5_Init(&c);
    // The last piece is cut to what remains: 80 bytes in pieces of 63 are fed as 63 and then 17.
    for (size_t i = 0; i < text.size(); i += piece)
        MD5_Update(&c, text.data() + i, uint32_t(std::min(piece, text.size() - i)));
    MD5_Final(&c);
    return Hex(c.digest, 16);
}

// `repeat` feeds the text again into the same context, so the digest is that of the joined copies
// without building them in memory. `piece` must not be 0 here either.
std::string Sha1(const std::string& text, size_t piece, size_t repeat = 1) {
    SHA1Context c;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a string.
    EXPECT_EQ(SHA1_Reset(&c), kSHA1_Success);
    for (size_t r = 0; r < repeat; ++r)
        for (size_t i = 0; i < text.size(); i += piece)
            EXPECT_EQ(SHA1_Input(&c, text.data() + i, uint32_t(std::min(piece, text.size() - i))), kSHA1_Success);
    uint8_t digest[20];
    EXPECT_EQ(SHA1_Result(&c, digest), kSHA1_Success);
    return Hex(digest, 20);
}

}  // namespace

TEST(MD5, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Whole, byte by byte, and in pieces that straddle the 64-byte blocks.
    for (const Case& c : cases)
        for (size_t piece : {size_t(1000), size_t(1), size_t(7), size_t(63)})
            EXPECT_EQ(Md5(c.text, piece), c.digest) << '"' << c.text << "\" in pieces of " << piece;
}

TEST(MD5, BlockBoundaryLengths) {
    // Padding crosses into a second block from 56 bytes of input on.
    EXPECT_EQ(Md5(std::string(55, 'a'), 100), "ef1772b6dff9a122358552954ad0df65");
    // 56 bytes, the 0x80 marker and the 8-byte length make 65, one more than a block holds; with
    // 55 bytes they fill it exactly.
    EXPECT_EQ(Md5(std::string(56, 'a'), 100), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5(std::string(64, 'a'), 100), "014842d480b571495a4a0363793f7367");
    // Each full piece of 4096 bytes spans 64 blocks, so a single update has to process many blocks
    // in a row.
    EXPECT_EQ(Md5(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(SHA1, Rfc3174Examples) {
    EXPECT_EQ(Sha1("abc", 100), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 100),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million separate one-byte inputs.
    EXPECT_EQ(Sha1("a", 1, 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Each input fills exactly one block, ten times over: 640 bytes in all.
    EXPECT_EQ(Sha1("0123456701234567012345670123456701234567012345670123456701234567", 64, 10),
              "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(Sha1("", 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SHA1, PaddingAroundTheLastBlock) {
    EXPECT_EQ(Sha1(std::string(55, 'a'), 100), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    EXPECT_EQ(Sha1(std::string(56, 'a'), 100), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    // 5 does not divide 64, so the block is completed by a shorter piece: twelve of 5 bytes, then
    // one of 4.
    EXPECT_EQ(Sha1(std::string(64, 'a'), 5), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(SHA1, ContextStates) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, "abc", 3);
    uint8_t d1[20], d2[20];
    ASSERT_EQ(SHA1_Result(&c, d1), kSHA1_Success);
    ASSERT_EQ(SHA1_Result(&c, d2), kSHA1_Success);  // asking again gives the same digest
    EXPECT_EQ(Hex(d1, 20), Hex(d2, 20));
    EXPECT_EQ(SHA1_Input(&c, "x", 1), kSHA1_StateError);  // input after the result
    // The error stays in the context: a result that was available before is now refused until
    // SHA1_Reset.
    EXPECT_EQ(SHA1_Result(&c, d1), kSHA1_StateError);

    SHA1_Reset(&c);
    // The two halves count message bits. Together they hold 2^64 - 8, so one more byte adds 8 and
    // overflows the counter.
    c.lengthLow = 0xFFFFFFF8u;
    c.lengthHigh = 0xFFFFFFFFu;
    EXPECT_EQ(SHA1_Input(&c, "y", 1), kSHA1_InputTooLong);
    EXPECT_EQ(SHA1_Result(&c, d1), kSHA1_InputTooLong);  // a corrupted context gives no digest
    EXPECT_EQ(SHA1_Result(nullptr, d1), kSHA1_Null);
}

TEST(SHA1, TransformIsTheBlockStep) {
    // Feeding one padded block by hand through SHA1_Transform gives the digest of "abc".
    SHA1Context c;
    SHA1_Reset(&c);
    for (int i = 0; i < 64; ++i) c.messageBlock[i] = 0;
    c.messageBlock[0] = 'a';
    c.messageBlock[1] = 'b';
    c.messageBlock[2] = 'c';
    // Padding as the algorithm lays it out: a 0x80 byte after the text, zeros, then the length in
    // bits as a big-endian number whose last byte is 24 (3 bytes x 8).
    c.messageBlock[3] = 0x80;
    c.messageBlock[63] = 24;
    // 64 marks the block as full; the transform sets the index back to 0 for the next block.
    c.messageBlockIndex = 64;
    SHA1_Transform(&c);
    EXPECT_EQ(c.messageBlockIndex, 0);
    EXPECT_EQ(c.intermediateHash[0], 0xA9993E36u);
    EXPECT_EQ(c.intermediateHash[4], 0x9CD0D89Du);
}

TEST(Crc32, TableAndCheckValue) {
    Crc32_InitTable();
    EXPECT_TRUE(g_Crc32TableBuilt);
    EXPECT_EQ(g_Crc32Table[0], 0u);
    EXPECT_EQ(g_Crc32Table[1], 0x77073096u);
    EXPECT_EQ(g_Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(g_Crc32Table[255], 0x2D02EF8Du);
    // The table is global, so the damaged entry must be put back before any checksum below is
    // computed.
    g_Crc32Table[0] = 0xBAD;  // a later call does not rebuild
    Crc32_InitTable();
    EXPECT_EQ(g_Crc32Table[0], 0xBADu);
    g_Crc32Table[0] = 0;

    // Crc32_Update neither sets the start value nor inverts the result; the caller does both. That
    // is why an empty input returns the start value unchanged, and why a running value is passed
    // on uninverted.
    EXPECT_EQ(~Crc32_Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32_Update(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
    // Running in two pieces equals one run.
    uint32_t r = Crc32_Update(0xFFFFFFFFu, "1234", 4);
    EXPECT_EQ(~Crc32_Update(r, "56789", 5), 0xCBF43926u);
}
