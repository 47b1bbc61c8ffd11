// Digests, base64 and zlib streams of buffers, against python3's hashlib and zlib as the oracle; bad and
// hostile compressed data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/BufferEncoding.h"
#include "tests/io/BufferFixture.h"
#include "tests/io/ZipTestTools.h"

namespace {

// Calls the buffer script functions on buffers of known bytes and compares the text, number or new
// buffer they return with fixed values or with what a Python run computes. Filled builds the input
// buffers and sets the used size apart from the size, because the digests run over the size while
// compression and base64 encoding stop at the used part. Data goes to Python and back as files
// below root, through WriteBytes and ReadBytes. Contents reads a result buffer back up to its used
// size.
class BufferEncoding : public BufferTest {
  protected:
    // A negative used marks the whole buffer as used; a smaller value leaves real bytes past the
    // used end, which shows whether a function goes by the size or by the used size.
    int32_t Filled(const std::vector<uint8_t>& bytes, int32_t type = kBufferType_Fixed, int32_t used = -1) {
        const int32_t id = Create(static_cast<int32_t>(bytes.size()), type, 1);
        Buffer* b = Buffer_Get(id);
        // An empty vector may have a null data pointer, which memcpy must not be given even for a
        // length of 0.
        if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
        // The memcpy goes straight to the memory and leaves the used size alone, so it is set by
        // hand.
        b->usedSize = used < 0 ? b->size : used;
        return id;
    }
    // A linear congruential generator, so the same seed gives the same bytes in every run. The
    // unsigned product wraps modulo 2^32, and bits 16 to 23 are taken because the lowest bits of
    // such a generator repeat after short periods.
    static std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
        std::vector<uint8_t> out(n);
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = static_cast<uint8_t>(seed >> 16);
        }
        return out;
    }
    std::vector<uint8_t> ReadBytes(const fs::path& p) {
        const std::string s = Read(p);
        // Converting char to uint8_t is modulo 256, so bytes above 127 come through unchanged even
        // where char is signed.
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
        Write(p, std::string(bytes.begin(), bytes.end()));
    }
    // Gives an empty vector when the id names no buffer. Bytes past the used size are not
    // returned, so a wrong used size also fails a comparison.
    static std::vector<uint8_t> Contents(int32_t id) {
        const Buffer* b = Buffer_Get(id);
        return b ? std::vector<uint8_t>(b->data, b->data + b->usedSize) : std::vector<uint8_t>{};
    }
};

}  // namespace

TEST_F(BufferEncoding, DigestEdgeCases) {
    const int32_t abc = Filled({97, 98, 99});
    // This is the CRC-32 without its final inversion: zlib gives 891568578 for "abc", and
    // 4294967295 - 891568578 = 3403398717. Over no bytes zlib gives 0, hence 4294967295 on the
    // next line.
    EXPECT_EQ(CallReal(F_BufferCRC32, {Ref(abc), Num(0), Num(-1)}), 3403398717.0);
    EXPECT_EQ(CallReal(F_BufferCRC32, {Ref(abc), Num(0), Num(0)}), 4294967295.0);
    EXPECT_EQ(CallText(F_BufferMD5, {Ref(abc), Num(0), Num(3)}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CallText(F_BufferSHA1, {Ref(abc), Num(0), Num(3)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const int32_t empty = Filled({});
    // The two digests differ on a buffer of size 0: MD5 answers undefined, SHA-1 the digest of no
    // bytes.
    RValue md5 = CallValue(F_BufferMD5, {Ref(empty), Num(0), Num(-1)});
    EXPECT_EQ(RValue_GetKind(&md5), RVK_Undefined);
    EXPECT_EQ(CallText(F_BufferSHA1, {Ref(empty), Num(0), Num(-1)}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // A wrap buffer of size 4 from offset 2 over 8 bytes digests 2, 3, 0, 1, 2, 3, 0, 1.
    const int32_t ring = Filled({10, 11, 12, 13}, kBufferType_Wrap);
    const int32_t flat = Filled({12, 13, 10, 11, 12, 13, 10, 11});
    EXPECT_EQ(CallText(F_BufferMD5, {Ref(ring), Num(2), Num(8)}), CallText(F_BufferMD5, {Ref(flat), Num(0), Num(8)}));
    // Offset -2 in a ring of 4 is taken as 2, so it reads the same eight bytes as the MD5 line
    // above.
    EXPECT_EQ(CallReal(F_BufferCRC32, {Ref(ring), Num(-2), Num(8)}), CallReal(F_BufferCRC32, {Ref(flat), Num(0), Num(8)}));
    // The digests cover bytes past the used size; a fixed buffer cuts the count at its end.
    const int32_t partly = Filled({97, 98, 99, 0}, kBufferType_Fixed, 1);
    const int32_t zeros = Filled({97, 98, 99, 0});
    // The count of 100 is cut to the 4 bytes of the buffer, and the used size of 1 plays no part,
    // so both sides digest 97, 98, 99, 0.
    EXPECT_EQ(CallText(F_BufferSHA1, {Ref(partly), Num(0), Num(100)}), CallText(F_BufferSHA1, {Ref(zeros), Num(0), Num(-1)}));
    EXPECT_NE(ErrorOf(F_BufferMD5, {Num(77), Num(0), Num(1)}).find("invalid reference"), std::string::npos);
}

TEST_F(BufferEncoding, DigestsOfARegionMatchPythonsHashlib) {
    const std::vector<uint8_t> bytes = Noise(1000, 7);
    const int32_t b = Filled(bytes);
    // Only bytes 123 to 578 go to Python, so an offset or count that is off by one changes all
    // three results.
    WriteBytes(root / "region.bin", std::vector<uint8_t>(bytes.begin() + 123, bytes.begin() + 123 + 456));
    // The script inverts zlib.crc32 to match the uninverted value of buffer_crc32. A failed run
    // ends the test here, as the lines below parse its output.
    ASSERT_TRUE(RunPython("import sys, hashlib, zlib\n"
                          "d = open(sys.argv[1], 'rb').read()\n"
                          "open(sys.argv[2], 'w').write('%s %s %d' % (hashlib.md5(d).hexdigest(),\n"
                          "    hashlib.sha1(d).hexdigest(), zlib.crc32(d) ^ 0xFFFFFFFF))\n",
                          {(root / "region.bin").string(), (root / "expected.txt").string()}));
    std::istringstream expected(Read(root / "expected.txt"));
    std::string md5, sha1;
    // A double holds every 32-bit integer exactly, so the CRC can be compared without a tolerance.
    double crc;
    expected >> md5 >> sha1 >> crc;
    EXPECT_EQ(CallText(F_BufferMD5, {Ref(b), Num(123), Num(456)}), md5);
    EXPECT_EQ(CallText(F_BufferSHA1, {Ref(b), Num(123), Num(456)}), sha1);
    EXPECT_EQ(CallReal(F_BufferCRC32, {Ref(b), Num(123), Num(456)}), crc);
}

TEST_F(BufferEncoding, CompressedBuffersInflateInPythonAndPythonsStreamsDecompress) {
    std::vector<uint8_t> bytes = Noise(5000, 3);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 'a';  // something to compress
    // The 1000 bytes past the used size must not reach the stream; the comparisons with the first
    // 4000 bytes would show them.
    const int32_t b = Filled(bytes, kBufferType_Grow, 4000);  // only the used part is compressed
    const int32_t packed = IdOf(CallValue(F_BufferCompress, {Ref(b), Num(0), Num(-1)}));
    ASSERT_GE(packed, 0);
    const std::vector<uint8_t> stream = Contents(packed);
    ASSERT_GE(stream.size(), 2u);
    // The zlib header for a 32 KB window at the default level. Another compression level can
    // change the second byte, so this pins the level as well as the format.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_EQ(Buffer_Get(packed)->type, kBufferType_Grow);
    WriteBytes(root / "stream.z", stream);
    ASSERT_TRUE(RunPython("import sys, zlib\n"
                          "open(sys.argv[2], 'wb').write(zlib.decompress(open(sys.argv[1], 'rb').read()))\n",
                          {(root / "stream.z").string(), (root / "inflated.bin").string()}));
    EXPECT_EQ(ReadBytes(root / "inflated.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4000));
    // Back through buffer_decompress, and a stream python made at level 9.
    const int32_t unpacked = IdOf(CallValue(F_BufferDecompress, {Ref(packed)}));
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Contents(unpacked), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4000));
    WriteBytes(root / "plain.bin", bytes);
    ASSERT_TRUE(RunPython("import sys, zlib\n"
                          "open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read(), 9) + b'trailing')\n",
                          {(root / "plain.bin").string(), (root / "python.z").string()}));
    const int32_t fromPython = Filled(ReadBytes(root / "python.z"), kBufferType_Fast);
    const int32_t inflated = IdOf(CallValue(F_BufferDecompress, {Ref(fromPython)}));
    ASSERT_GE(inflated, 0);
    EXPECT_EQ(Contents(inflated), bytes);  // the bytes after the stream are ignored
    // A fast source gives a fast buffer whose position is at its end.
    EXPECT_EQ(Buffer_Get(inflated)->type, kBufferType_Fast);
    EXPECT_EQ(Buffer_Get(inflated)->position, 5000);
}

TEST_F(BufferEncoding, BadCompressedDataGivesNoBuffer) {
    // Size 3 but nothing used: there is no input for either function, and both answer -1 without
    // raising an error, unlike the unknown index 50 below.
    const int32_t empty = Filled({1, 2, 3}, kBufferType_Grow, 0);
    EXPECT_EQ(IdOf(CallValue(F_BufferCompress, {Ref(empty), Num(0), Num(-1)})), -1);
    EXPECT_EQ(IdOf(CallValue(F_BufferDecompress, {Ref(empty)})), -1);
    EXPECT_EQ(ErrorOf(F_BufferCompress, {Num(50), Num(0), Num(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(ErrorOf(F_BufferDecompress, {Num(50)}), "Error in buffer_decompress(): Illegal Buffer Index");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    std::vector<uint8_t> good(64, 'x');
    // On input n is the room in the output, on return the length written, so the vector is cut to
    // it afterwards.
    uLongf n = compressBound(64);
    std::vector<uint8_t> stream(n);
    ASSERT_EQ(compress(stream.data(), &n, good.data(), 64), Z_OK);
    stream.resize(n);
    // The bytes "he" read as a zlib header give 0x6865 = 26725, which is no multiple of 31, so
    // inflate reports a data error (-3). Cutting 5 bytes takes the 4-byte checksum and the last
    // byte of the compressed data, so inflate runs out of input before the end of the stream (-5).
    const Case cases[] = {
        {"not a zlib stream", {'h', 'e', 'l', 'l', 'o', '!'}, "inflate failed with error:-3 incorrect header check"},
        {"truncated", std::vector<uint8_t>(stream.begin(), stream.end() - 5), "inflate failed with error:-5"},
    };
    for (const Case& c : cases) {
        const int32_t b = Filled(c.bytes);
        ::testing::internal::CaptureStdout();
        const int32_t result = IdOf(CallValue(F_BufferDecompress, {Ref(b)}));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << ": " << printed;
    }
}

TEST_F(BufferEncoding, DecompressionBombsStopAtTheRatioLimit) {
    // 80 MB of zeros compress to about 80 KB: past both the 64 MB floor and the ratio of 1024.
    const size_t size = 80u << 20;
    std::vector<uint8_t> zeros(size, 0);
    uLongf n = compressBound(size);
    std::vector<uint8_t> stream(n);
    ASSERT_EQ(compress2(stream.data(), &n, zeros.data(), size, 9), Z_OK);
    stream.resize(n);
    zeros = {};
    // Deflate cannot do much better than about 1030 to 1, so the data passes the limit only
    // narrowly. The integer quotient must be at least 1025, which puts n at 81840 or less and the
    // limit, 1024 times n, at 83804160 or less, below the 83886080 bytes of output.
    ASSERT_GT(size / n, static_cast<size_t>(kInflateMaxRatio));
    const int32_t b = Filled(stream);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(IdOf(CallValue(F_BufferDecompress, {Ref(b)})), -1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("inflate stopped: the output would pass"), std::string::npos) << printed;
    // Within the floor any ratio is taken.
    EXPECT_EQ(Buffer_InflateLimit(10), kInflateFloorBytes);
    EXPECT_EQ(Buffer_InflateLimit(1 << 20), int64_t(1) << 30);
}

TEST_F(BufferEncoding, Base64OfTheUsedBytesAndBack) {
    const int32_t b = Filled({'M', 'a', 'n', 'y', 0}, kBufferType_Fixed, 4);
    // A count of -1 stops at the used size, so the fifth byte, 0, is not encoded.
    EXPECT_EQ(CallText(F_BufferBase64Encode, {Ref(b), Num(0), Num(-1)}), "TWFueQ==");
    EXPECT_EQ(CallText(F_BufferBase64Encode, {Ref(b), Num(1), Num(2)}), "YW4=");
    EXPECT_EQ(CallText(F_BufferBase64Encode, {Ref(b), Num(9), Num(-1)}), "eQ==");  // the last used byte
    const int32_t decoded = IdOf(CallValue(F_BufferBase64Decode, {Text("TWFueQ==")}));
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Buffer_Get(decoded)->size, 4);  // a grow buffer of exactly the decoded length
    EXPECT_EQ(Contents(decoded), (std::vector<uint8_t>{'M', 'a', 'n', 'y'}));
    EXPECT_EQ(IdOf(CallValue(F_BufferBase64Decode, {Text("")})), -1);
    // Into an existing buffer at an offset; a text of nothing leaves it as it was.
    const int32_t into = Filled({0, 0, 0, 0, 0, 0}, kBufferType_Wrap, 0);
    // From offset 4 of 6, "Ma" fills bytes 4 and 5 and "ny" goes on at 0 and 1. Contents then
    // returns all six bytes, so the used size has gone from 0 to the full size.
    Call(F_BufferBase64DecodeExt, {Ref(into), Text("TWFueQ=="), Num(4)});
    EXPECT_EQ(Contents(into), (std::vector<uint8_t>{'n', 'y', 0, 0, 'M', 'a'}));
    Call(F_BufferBase64DecodeExt, {Ref(into), Text("="), Num(0)});
    EXPECT_EQ(Buffer_Get(into)->data[0], 'n');
}
