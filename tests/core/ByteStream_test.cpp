/*
 * Exercises a growable byte buffer with a single cursor for reading and writing, and the zlib
 * inflation that reads from such a buffer. The tests write values, set size to position to cut off
 * spare room left by growth, then rewind position to 0 and read back. They also pin down who owns
 * memory: a stream may borrow outside bytes until it has to grow, and strings it hands out are
 * released through MemoryManager. The inflation tests capture standard output, because
 * ZDecompressStream logs its progress there and the log is part of what is checked.
 */
#include "core/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"

namespace {

// Takes two digits at a time and ignores an odd last one. The text must be pure hexadecimal, since
// std::stoi throws when a pair does not start with a digit.
std::vector<uint8_t> FromHexText(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies from the start of the buffer, not from the cursor; count must not exceed the allocated
// size.
std::string Bytes(const ByteStream& s, int64_t count) {
    return std::string(reinterpret_cast<const char*>(s.data), size_t(count));
}

// A stream holding a u32 length followed by the bytes.
ByteStream* LengthPrefixed(const std::vector<uint8_t>& bytes, uint32_t length) {
    // The caller owns the stream and releases it with ByteStream_Delete. The length word is
    // independent of the real byte count, so tests can make it lie.
    ByteStream* s = new ByteStream(0);
    s->WriteInt32(length);
    s->WriteBytes(bytes.data(), int32_t(bytes.size()));
    // Growth can leave size beyond the last byte written: a length word and 3 bytes give max(2 x
    // 4, 4 + 3) = 8 for 7 bytes. Without this cut the spare byte would count as data.
    s->size = s->position;
    s->position = 0;
    return s;
}

}  // namespace

TEST(ByteStream, GrowthRule) {
    ByteStream empty(0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.WriteBytes("abc", 3), 3);
    EXPECT_EQ(empty.size, 3);  // max(2 x 0, 0 + 3)
    EXPECT_EQ(empty.WriteBytes("d", 1), 1);
    EXPECT_EQ(empty.size, 6);  // max(2 x 3, 3 + 1)
    EXPECT_EQ(Bytes(empty, empty.position), "abcd");

    // A stream built with a size starts zeroed with its cursor at 0, so the first 8 bytes written
    // fit without growing.
    ByteStream full(8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(full.data[i], 0);
    full.WriteInt64(0x0807060504030201);
    EXPECT_EQ(full.size, 8);
    // No room is left at position 8, so the size becomes max(2 x 8, 8 + 4) = 16. Both integers are
    // stored lowest byte first, as the expected array shows.
    full.WriteInt32(0xDDCCBBAA);
    EXPECT_EQ(full.size, 16);
    EXPECT_EQ(full.position, 12);
    const uint8_t expect[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(std::memcmp(full.data, expect, 12), 0);

    // A null source, a zero count and a negative count all write nothing and leave the cursor
    // where it was.
    EXPECT_EQ(full.WriteBytes(nullptr, 4), 0);
    EXPECT_EQ(full.WriteBytes("x", 0), 0);
    EXPECT_EQ(full.WriteBytes("x", -5), 0);
    EXPECT_EQ(full.position, 12);
    // Position 12 plus 4 is exactly 16, so the request is met without growing.
    EXPECT_EQ(full.Reserve(4), 4);
    EXPECT_EQ(full.size, 16);
}

TEST(ByteStream, TypedReadsRoundTripAndStopAtTheEnd) {
    ByteStream s(0);
    s.WriteInt32(0xFFFFFFFE);
    s.WriteInt64(-2);
    double d = -1234.5625;
    int64_t bits;
    // The double travels as its raw 64 bits, so the value read back must be equal, not merely
    // close.
    std::memcpy(&bits, &d, 8);
    s.WriteInt64(bits);
    // A string is stored as a 32-bit length and its characters, without a NUL; ReadString adds the
    // terminator to its copy.
    s.WriteInt32(3);
    s.WriteBytes("hey", 3);
    // The values take 4 + 8 + 8 + 4 + 3 = 27 bytes while growth has made the buffer larger. The
    // reads at the end give zero only because size now marks the true end.
    s.size = s.position;
    s.position = 0;

    EXPECT_EQ(s.ReadInt32(), 0xFFFFFFFEu);
    EXPECT_EQ(s.ReadInt64(), -2);
    EXPECT_EQ(s.ReadDouble(), d);
    char* text = nullptr;
    s.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hey");
    MemoryManager::Free(text);
    EXPECT_EQ(s.position, s.size);

    // At the end: zero, cursor unchanged.
    EXPECT_EQ(s.ReadInt32(), 0u);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.ReadDouble(), 0.0);
    // text still holds the freed pointer here, so the null check below proves that ReadString
    // overwrites it even when nothing can be read.
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(s.position, s.size);
}

TEST(ByteStream, ShortReadsNeverPassTheEnd) {
    // 1..7 bytes left: a typed read that does not fit whole gives 0 and leaves the cursor.
    for (int left = 1; left < 8; ++left) {
        std::vector<uint8_t> bytes(size_t(left), 0xAB);
        // The stream borrows the vector's bytes, so the vector has to outlive it.
        ByteStream s(bytes.data(), left);
        // With 4 or more bytes left a 32-bit read would succeed and move the cursor, so it is
        // tried only below that.
        if (left < 4) {
            EXPECT_EQ(s.ReadInt32(), 0u) << left;
            char* text = reinterpret_cast<char*>(1);
            s.ReadString(&text);
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(s.ReadInt64(), 0) << left;
        EXPECT_EQ(s.ReadDouble(), 0.0) << left;
        EXPECT_EQ(s.position, 0) << left;
    }
}

TEST(ByteStream, ReadStringTakesWhatIsLeft) {
    const uint8_t bytes[] = {5, 0, 0, 0, 'a', 'b', 'c'};
    ByteStream s(const_cast<uint8_t*>(bytes), sizeof bytes);
    char* text = nullptr;
    s.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // The length word asks for 5 characters but 3 remain; the cursor ends after those 3, at 4 + 3
    // = 7, not at 9.
    EXPECT_EQ(s.position, 7);
    MemoryManager::Free(text);

    // A huge length word allocates only what is there.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'z'};
    ByteStream h(const_cast<uint8_t*>(huge), sizeof huge);
    h.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "z");
    EXPECT_LE(MemoryManager::BlockSize(text), 16u);
    MemoryManager::Free(text);

    const uint8_t zero[] = {0, 0, 0, 0, 'q'};
    ByteStream z(const_cast<uint8_t*>(zero), sizeof zero);
    z.ReadString(&text);
    EXPECT_EQ(text, nullptr);
    // A zero length gives null but still consumes the length word, unlike a read that finds no
    // whole length word.
    EXPECT_EQ(z.position, 4);
}

TEST(ByteStream, HexText) {
    ByteStream s(0);
    char* hex = reinterpret_cast<char*>(1);
    s.ToHex(&hex);
    EXPECT_EQ(hex, nullptr);
    const uint8_t b[] = {0x00, 0xAB, 0x10};
    s.WriteBytes(b, 3);
    s.ToHex(&hex);
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex, "00AB10");
    MemoryManager::Free(hex);

    // Decoding goes pair by pair and ends at the first pair that is not two hex digits, keeping
    // what came before: "12zz34" gives one byte, and the odd last digit of "0aFf1" is dropped.
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aFf1", {0x0A, 0xFF}},
        {"12zz34", {0x12}},
        {"zz", {}},
        {"1", {}},
        {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"0G", {}},
    };
    for (const Case& c : cases) {
        ByteStream t(4);
        // Old contents and a cursor at 4 make it visible that FromHex replaces the bytes and
        // rewinds, even when the text yields none.
        t.WriteInt32(0x11223344);
        t.FromHex(c.text);
        EXPECT_EQ(t.position, 0) << c.text;
        ASSERT_EQ(t.size, int64_t(c.bytes.size())) << c.text;
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::memcmp(t.data, c.bytes.data(), c.bytes.size()), 0) << c.text;
        }
        // DE AD BE EF read lowest byte first is 0xEFBEADDE; the shorter results cannot fill a
        // 32-bit read and give 0.
        EXPECT_EQ(t.ReadInt32(), c.bytes.size() >= 4 ? 0xEFBEADDEu : 0u) << c.text;
    }

    ByteStream keep(0);
    keep.WriteInt32(7);
    keep.FromHex("");  // an empty text changes nothing
    EXPECT_EQ(keep.position, 4);
    keep.FromHex(nullptr);
    EXPECT_EQ(keep.position, 4);

    // Round trip through the text form.
    ByteStream a(0);
    // The multiplication repeats i in all four bytes, so every byte value occurs. The size doubles
    // from 4 up to 1024 and ends level with the cursor, leaving no spare bytes in the text.
    for (int i = 0; i < 256; ++i) a.WriteInt32(uint32_t(i) * 0x01010101u);
    a.ToHex(&hex);
    ByteStream r(0);
    r.FromHex(hex);
    MemoryManager::Free(hex);
    ASSERT_EQ(r.size, 1024);
    EXPECT_EQ(std::memcmp(r.data, a.data, 1024), 0);
}

TEST(ByteStream, BorrowedBytesAreCopiedBeforeGrowing) {
    uint8_t outside[4] = {1, 2, 3, 4};
    {
        ByteStream s(outside, 4);
        EXPECT_TRUE(s.borrowed);
        // With the cursor at the end, the next write has to grow, which moves the bytes to memory
        // of the stream's own: max(2 x 4, 4 + 2) = 8.
        s.position = 4;
        EXPECT_EQ(s.WriteBytes("\x05\x06", 2), 2);
        EXPECT_FALSE(s.borrowed);
        EXPECT_NE(s.data, outside);
        EXPECT_EQ(s.size, 8);
        const uint8_t expect[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(std::memcmp(s.data, expect, 6), 0);
        EXPECT_TRUE(MemoryManager::IsHeapBlock(s.data) || MemoryManager::BlockSize(s.data) > 0);
    }  // frees only its own copy
    EXPECT_EQ(outside[0], 1);
    EXPECT_EQ(outside[3], 4);

    uint8_t room[8] = {};
    {
        ByteStream s(room, 8);
        s.WriteInt32(0xA1B2C3D4);  // fits: written in place, still borrowed
        EXPECT_TRUE(s.borrowed);
        EXPECT_EQ(room[0], 0xD4);
        s.FromHex("0102");  // new bytes of its own
        EXPECT_FALSE(s.borrowed);
        EXPECT_EQ(s.size, 2);
    }
    // The highest byte of the word written in place is still in the caller's array after the
    // stream is gone.
    EXPECT_EQ(room[3], 0xA1);
}

// ---- inflation ----

TEST(ZDecompressStream, InflatesGoldenStream) {
    // zlib.compress(b"The quick brown fox jumps over the lazy dog. " * 3, 9)
    std::vector<uint8_t> z = FromHexText(
        "78da0bc94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d5228014ae72456552aa4e4a7eb2984d04c3100f93c"
        "3076");
    std::string expected;
    for (int i = 0; i < 3; ++i) expected += "The quick brown fox jumps over the lazy dog. ";

    ByteStream* src = LengthPrefixed(z, uint32_t(z.size()));
    // Back to the end to append one more word; size and cursor are then set again, as
    // LengthPrefixed did.
    src->position = src->size;
    src->WriteInt32(0xCAFEF00D);  // bytes after the block stay for the caller
    src->size = src->position;
    src->position = 0;
    ::testing::internal::CaptureStdout();
    ByteStream* out = ZDecompressStream(src);
    std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(log, "ZDecompressStream " + std::to_string(z.size()) + "\nDone ZDecompressStream\n");
    EXPECT_EQ(out->position, 0);
    EXPECT_EQ(out->size, int64_t(expected.size()));
    EXPECT_EQ(Bytes(*out, out->size), expected);
    // The cursor stops after the 4-byte length and the compressed block, so the caller can go on
    // reading.
    EXPECT_EQ(src->position, int64_t(4 + z.size()));
    EXPECT_EQ(src->ReadInt32(), 0xCAFEF00Du);
    ByteStream_Delete(out);
    ByteStream_Delete(src);

    // zlib.compress(b"") inflates to an empty stream.
    ByteStream* e = LengthPrefixed(FromHexText("78da030000000001"), 8);
    ::testing::internal::CaptureStdout();
    out = ZDecompressStream(e);
    ::testing::internal::GetCapturedStdout();
    // An empty result is a real stream of size 0, which keeps it distinct from the null that means
    // failure.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size, 0);
    ByteStream_Delete(out);
    ByteStream_Delete(e);
}

TEST(ZDecompressStream, CursorAtEndInflatesWholeSource) {
    std::vector<uint8_t> z = FromHexText(
        "78da0bc94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d5228014ae72456552aa4e4a7eb2984d04c3100f93c"
        "3076");
    ByteStream src(0);
    src.WriteBytes(z.data(), int32_t(z.size()));
    // With no length word left to read, the function logs 0 and takes the source from its first
    // byte, leaving the cursor at the end.
    src.size = src.position;  // cursor at the end
    ::testing::internal::CaptureStdout();
    ByteStream* out = ZDecompressStream(&src);
    std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(log, "ZDecompressStream 0\nDone ZDecompressStream\n");
    EXPECT_EQ(out->size, 135);
    EXPECT_EQ(Bytes(*out, 9), "The quick");
    EXPECT_EQ(src.position, src.size);
    ByteStream_Delete(out);
}

TEST(ZDecompressStream, BadDataGivesNull) {
    std::vector<uint8_t> good = FromHexText(
        "78da0bc94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d5228014ae72456552aa4e4a7eb2984d04c3100f93c"
        "3076");
    std::vector<uint8_t> corrupt = good;
    corrupt[10] ^= 0x55;
    std::vector<uint8_t> badHeader = good;
    // The low four bits of the first zlib byte name the method, and 8 means deflate; 0x12 gives 2.
    badHeader[0] = 0x12;
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 20);
    // zlib.compressobj(zdict=b"dictionary") of b"abcdef": asks for a preset dictionary.
    std::vector<uint8_t> dict = FromHexText("78bb16c004374b4c4a4e494d0300081e0256");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t length;
    } cases[] = {
        {"corrupt", corrupt, uint32_t(corrupt.size())},
        {"bad header", badHeader, uint32_t(badHeader.size())},
        {"truncated", truncated, uint32_t(truncated.size())},
        {"length past the end", good, uint32_t(good.size() + 100)},
        {"length shorter than data", good, 30},
        {"preset dictionary", dict, uint32_t(dict.size())},
    };
    for (const Case& c : cases) {
        ByteStream* src = LengthPrefixed(c.bytes, c.length);
        ::testing::internal::CaptureStdout();
        ByteStream* out = ZDecompressStream(src);
        std::string log = ::testing::internal::GetCapturedStdout();
        if (std::string(c.name) == "length past the end") {
            // The length is clamped to the bytes that are there; they hold a whole stream.
            ASSERT_NE(out, nullptr) << c.name;
            EXPECT_EQ(out->size, 135) << c.name;
            EXPECT_EQ(src->position, src->size) << c.name;
            ByteStream_Delete(out);
        } else {
            EXPECT_EQ(out, nullptr) << c.name;
            // A failure leaves only the first log line, with the length as stored in the stream;
            // the "Done" line appears on success alone.
            EXPECT_EQ(log, "ZDecompressStream " + std::to_string(c.length) + "\n") << c.name;
        }
        ByteStream_Delete(src);
    }
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}

namespace {

// Runs python3 and returns its standard output; empty when it cannot run.
std::string RunPython(const char* script) {
    // The script sits between single quotes for the shell, so it must not contain one itself.
    std::string cmd = std::string("python3 -c '") + script + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A missing interpreter and a failing script both give a non-zero status, so partial output is
    // never returned.
    if (pclose(p) != 0) return "";
    return out;
}

}  // namespace

TEST(ZDecompressStream, InflatesLargeStreamsMadeByPython) {
    // Several 16 KiB input chunks (poorly compressible bytes) and many output chunks (a long
    // repetitive run), at several compression levels.
    std::string out = RunPython(
        "import zlib, random\n"
        "r = random.Random(1234)\n"
        "data = bytes(r.getrandbits(8) for _ in range(70000)) + b\"tavell \" * 30000\n"
        "print(data.hex())\n"
        "for level in (0, 1, 6, 9): print(zlib.compress(data, level).hex())\n");
    if (out.empty()) GTEST_SKIP() << "python3 is not available";
    std::vector<std::string> lines;
    size_t start = 0;
    // Only lines ended by a newline are taken: first the plain data, then one stream for each of
    // the four levels, five in all.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 5u);
    std::vector<uint8_t> data = FromHexText(lines[0]);
    ASSERT_EQ(data.size(), 70000u + 7u * 30000u);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<uint8_t> z = FromHexText(lines[i]);
        // Guards the purpose of the test: a smaller stream would fit in one input chunk and never
        // exercise refilling.
        ASSERT_GT(z.size(), 16384u);
        ByteStream* src = LengthPrefixed(z, uint32_t(z.size()));
        ::testing::internal::CaptureStdout();
        ByteStream* res = ZDecompressStream(src);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(res, nullptr) << "stream " << i;
        ASSERT_EQ(res->size, int64_t(data.size())) << "stream " << i;
        EXPECT_EQ(std::memcmp(res->data, data.data(), data.size()), 0) << "stream " << i;
        ByteStream_Delete(res);
        ByteStream_Delete(src);
    }
}
