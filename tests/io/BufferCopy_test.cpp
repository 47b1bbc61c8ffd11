// Copies between buffers and memory, raw block reads and writes, patterned fills, and the row rule of surface
// reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "tests/io/BufferFixture.h"

namespace {

std::vector<uint8_t> Bytes(const Buffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

const uint8_t kTen[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

TEST(BufferCopy, MemoryIntoEachKindOfBuffer) {
    {
        GeneralBuffer fixed(8, kBufferType_Fixed, 1);
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&fixed, kTen, 10, 0, 10, 5, false, false, false), 8);
        EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
        EXPECT_EQ(fixed.usedSize, 8);
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&fixed, kTen, 10, 0, 10, 8, false, false, false), -1);
    }
    {
        GeneralBuffer grow(8, kBufferType_Grow, 1);
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&grow, kTen, 10, 0, 10, 5, true, false, false), 15);
        EXPECT_EQ(grow.size, 15);
        EXPECT_EQ(grow.data[14], 10);
        // Without may-grow a grow buffer is cut like a fixed one.
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&grow, kTen, 10, 0, -1, 12, false, false, false), 15);
        EXPECT_EQ(grow.size, 15);
    }
    {
        GeneralBuffer wrap(8, kBufferType_Wrap, 1);
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&wrap, kTen, 10, 0, 10, 5, false, true, false), 7);
        EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10, 3}));
        EXPECT_EQ(wrap.usedSize, 8);
        // A wrapping source repeats from its start; a negative offset counts from the end.
        GeneralBuffer out(6, kBufferType_Fixed, 1);
        // With wrapping the result is the destination offset after the last piece, modulo its size.
        EXPECT_EQ(Buffer_CopyMemoryToBuffer(&out, kTen, 4, -1, 6, 0, false, false, true), 0);
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{4, 1, 2, 3, 4, 1}));
    }
    GeneralBuffer empty(0, kBufferType_Fixed, 1);
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&empty, kTen, 10, 0, 1, 0, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&empty, kTen, 0, 0, 1, 0, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(nullptr, kTen, 10, 0, 1, 0, true, false, false), -1);
    // A source offset past the end is clamped to the last byte.
    GeneralBuffer one(4, kBufferType_Fixed, 1);
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&one, kTen, 10, 40, 3, 0, false, false, false), 1);
    EXPECT_EQ(one.data[0], 10);
}

TEST(BufferCopy, MemoryOutOfABuffer) {
    uint8_t out[4] = {};
    EXPECT_EQ(Buffer_CopyMemoryFromBuffer(out, 4, kTen, 10, 8, -1, false), 2);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    std::memset(out, 0, 4);
    EXPECT_EQ(Buffer_CopyMemoryFromBuffer(out, 4, kTen, 10, 8, 3, true), 3);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(Buffer_CopyMemoryFromBuffer(out, 4, kTen, 10, 0, 12, true), 0);  // the index after the last piece
    EXPECT_EQ(Buffer_CopyMemoryFromBuffer(out, 0, kTen, 10, 0, 1, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryFromBuffer(out, 4, nullptr, 10, 0, 1, false), -1);
}

TEST(BufferCopy, CopyToUsesTheSourceSizeAndTheDestinationRules) {
    GeneralBuffer source(10, kBufferType_Fixed, 1);
    std::memcpy(source.data, kTen, 10);
    source.usedSize = 2;
    // A negative count copies the whole size (not only the used part), cut to a fixed destination's room.
    GeneralBuffer fixed(6, kBufferType_Fixed, 1);
    source.CopyTo(0, -1, &fixed, 0, true);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // A grow destination grows to exactly what the copy needs.
    source.usedSize = 10;
    GeneralBuffer grow(0, kBufferType_Grow, 1);
    source.CopyTo(4, 3, &grow, 1, true);
    EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0, 5, 6, 7}));
    // With the only-if-used flag a count within nothing used copies nothing.
    source.usedSize = 0;
    GeneralBuffer untouched(4, kBufferType_Fixed, 1);
    source.CopyTo(0, 10, &untouched, 0, true);
    EXPECT_EQ(untouched.usedSize, 0);
    source.CopyTo(0, -1, &untouched, 0, true);
    EXPECT_EQ(untouched.usedSize, 4);
    source.CopyTo(0, 4, nullptr, 0, false);
    // A copy within one buffer reads the bytes as they were.
    GeneralBuffer self(4, kBufferType_Grow, 1);
    std::memcpy(self.data, kTen, 4);
    self.CopyTo(0, 4, &self, 2, false);
    EXPECT_EQ(Bytes(self), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
}

TEST(BufferCopy, BlocksAtThePosition) {
    GeneralBuffer fixed(8, kBufferType_Fixed, 1);
    fixed.position = 5;
    EXPECT_EQ(Buffer_WriteBlock(&fixed, kTen, 2, 3), 3);  // only the bytes that fit
    EXPECT_EQ(fixed.position, 8);
    EXPECT_EQ(fixed.usedSize, 8);
    EXPECT_EQ(Buffer_WriteBlock(&fixed, kTen, 1, 1), 0);
    GeneralBuffer grow(2, kBufferType_Grow, 1);
    grow.position = 3;
    EXPECT_EQ(Buffer_WriteBlock(&grow, kTen, 1, 4), 4);
    EXPECT_EQ(grow.size, 7);  // exactly what the write needs
    GeneralBuffer wrap(4, kBufferType_Wrap, 1);
    wrap.position = 3;
    EXPECT_EQ(Buffer_WriteBlock(&wrap, kTen, 1, 6), 6);
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{6, 3, 4, 5}));
    EXPECT_EQ(wrap.position, 1);
    // A read of 3 bytes at position 3 of a wrap buffer of size 4: bytes 3, 0, 1, the position at 2.
    wrap.position = 3;
    uint8_t out[3] = {};
    EXPECT_EQ(Buffer_ReadBlock(&wrap, out, 3), 3);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(wrap.position, 2);
    fixed.position = 6;
    EXPECT_EQ(Buffer_ReadBlock(&fixed, out, 3), 2);
    EXPECT_EQ(Buffer_ReadBlock(&fixed, out, 3), 0);
    EXPECT_EQ(Buffer_ReadBlock(&fixed, out, 0), 0);
    // A write of nothing only brings the used size up to the position.
    GeneralBuffer lazy(8, kBufferType_Fixed, 1);
    lazy.position = 3;
    EXPECT_EQ(Buffer_WriteBlock(&lazy, kTen, 1, 0), 0);
    EXPECT_EQ(lazy.usedSize, 3);
}

TEST(BufferCopy, FillsPlaceElementsAtAlignedPositions) {
    struct Case {
        int32_t size, alignment, type;
        double value;
        int32_t offset, count;
        std::vector<uint8_t> expected;  // the buffer afterwards; it starts as 0xEE bytes
    };
    const Case cases[] = {
        {8, 4, kBufferData_U8, 255, 0, 8, {255, 0, 0, 0, 255, 0, 0, 0}},
        {8, 4, kBufferData_U8, 255, 1, 8, {0xEE, 0, 0, 0, 255, 0, 0, 0}},
        {6, 1, kBufferData_S32, 0x04030201, 0, 6, {1, 2, 3, 4, 0xEE, 0xEE}},
        {6, 2, kBufferData_U16, 0x0201, 0, -1, {1, 2, 1, 2, 1, 2}},
        {4, 1, kBufferData_U8, 7, 4, 2, {0xEE, 0xEE, 0xEE, 0xEE}},  // an offset at the end
        {4, 1, kBufferData_U8, 7, 1, 2, {0xEE, 7, 7, 0xEE}},
        {4, 1, 14, 7, 0, 4, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        GeneralBuffer b(c.size, kBufferType_Fixed, c.alignment);
        std::memset(b.data, 0xEE, static_cast<size_t>(c.size));
        const RValue v = RValue_Real(c.value);
        b.Fill(c.offset, c.count, c.type, &v, -1, true);
        EXPECT_EQ(Bytes(b), c.expected) << c.size << " " << c.alignment << " " << c.offset;
        EXPECT_EQ(b.position, 0);
    }
    // A wrap buffer fills round its end; a text element repeats its bytes.
    GeneralBuffer w(5, kBufferType_Wrap, 1);
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "ab");
    w.Fill(3, 5, kBufferData_Text, &text, -1, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.data), 5), std::string("ab\0ab", 5));
    RValue_Free(&text);
    // A long fill of a wrap buffer: elements at each aligned position from the first one, padding zeroed, each
    // stream byte at its position modulo the size, the last write of a position winning.
    for (int32_t count : {40, 1000, 100003}) {
        GeneralBuffer ring(7, kBufferType_Wrap, 4);
        std::vector<uint8_t> expected(7, 0xEE);
        std::memset(ring.data, 0xEE, 7);
        const RValue word = RValue_Real(0x030201);
        ring.Fill(3, count, kBufferData_S16, &word, -1, true);  // 2-byte elements every 4 bytes from 4
        const int64_t end = 3 + count;
        auto put = [&](int64_t at, uint8_t v) { expected[static_cast<size_t>(at % 7)] = v; };
        put(3, 0);
        for (int64_t e = 4; e + 2 <= end; e += 4) {
            put(e, 1);
            put(e + 1, 2);
            for (int64_t g = e + 2; g < e + 4 && g < end; ++g) put(g, 0);
        }
        EXPECT_EQ(Bytes(ring), expected) << count;
        EXPECT_EQ(ring.usedSize, 7);
    }
    // Stride mode: elements every stride bytes; without padding the gaps keep their bytes.
    GeneralBuffer s(8, kBufferType_Fixed, 1);
    std::memset(s.data, 0xEE, 8);
    const RValue v = RValue_Real(0x0201);
    s.Fill(0, 8, kBufferData_U16, &v, 3, false);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 0xEE, 1, 2, 0xEE, 1, 2}));
    EXPECT_EQ(s.usedSize, 8);
}

TEST(BufferCopy, SurfaceRowsStopAtTheEndOfAFixedBuffer) {
    const uint8_t pixels[4 * 2 * 3] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
    // Three rows of 8 bytes into a fixed buffer one row too small: all rows but the last.
    GeneralBuffer fixed(16, kBufferType_Fixed, 1);
    EXPECT_EQ(Buffer_AppendRows(&fixed, pixels, 8, 3), 2);
    EXPECT_EQ(fixed.position, 16);
    EXPECT_EQ(fixed.data[15], 4);
    GeneralBuffer grow(0, kBufferType_Grow, 1);
    grow.position = 4;
    EXPECT_EQ(Buffer_AppendRows(&grow, pixels, 8, 3), 3);
    EXPECT_EQ(grow.usedSize, 28);
    EXPECT_EQ(grow.data[27], 6);
}

namespace {

// A surface of the test: 2 x 2 pixels of 4 bytes, and a depth texture of floats.
uint8_t g_pixels[16];
float g_depth[4] = {0.5f, 0.25f, 1.0f, 0.0f};

bool TestLayout(int32_t id, bool, int32_t* w, int32_t* h, int32_t* bpp) {
    if (id != 7) return false;
    *w = 2;
    *h = 2;
    *bpp = 4;
    return true;
}
uint8_t* TestRead(int32_t, bool depth) {
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
    std::memcpy(block, depth ? static_cast<const void*>(g_depth) : g_pixels, 16);
    return block;
}
bool TestWrite(int32_t, bool depth, const uint8_t* from) {
    std::memcpy(depth ? static_cast<void*>(g_depth) : g_pixels, from, 16);
    return true;
}

class SurfaceTransfers : public BufferTest {
  protected:
    void SetUp() override {
        BufferTest::SetUp();
        g_BufferHooks.surfaceExists = [](int32_t id) { return id == 7; };
        g_BufferHooks.surfaceLayout = TestLayout;
        g_BufferHooks.surfaceRead = TestRead;
        g_BufferHooks.surfaceWrite = TestWrite;
        for (int i = 0; i < 16; ++i) g_pixels[i] = static_cast<uint8_t>(i * 3);
    }
};

}  // namespace

TEST_F(SurfaceTransfers, PixelsCopiedIntoABufferAndBackAreTheSame) {
    const RValue surface = RValue_Ref(RefHandle_Make(REF_Surface, 7));
    const int32_t b = Create(0, kBufferType_Grow, 1);
    Call(F_BufferGetSurface, {Ref(b), surface, Num(2)});  // seeks to 2, then appends the rows
    Buffer* buffer = Buffer_Get(b);
    ASSERT_EQ(buffer->usedSize, 18);  // grown row by row: 10, then 20
    EXPECT_EQ(std::memcmp(buffer->data + 2, g_pixels, 16), 0);
    const std::vector<uint8_t> before(g_pixels, g_pixels + 16);
    std::memset(g_pixels, 0, 16);
    Call(F_BufferSetSurface, {Ref(b), surface, Num(2)});
    EXPECT_EQ(std::vector<uint8_t>(g_pixels, g_pixels + 16), before);
    // Too small from that offset: nothing is written.
    std::memset(g_pixels, 0, 16);
    Call(F_BufferSetSurface, {Ref(b), surface, Num(5)});
    EXPECT_EQ(g_pixels[0], 0);
    // Depth values go the same way and answer their success.
    const int32_t d = Create(16, kBufferType_Fixed, 1);
    EXPECT_EQ(CallReal(F_BufferGetSurfaceDepth, {Ref(d), surface, Num(0)}), 1);
    float read[4];
    std::memcpy(read, Buffer_Get(d)->data, 16);
    EXPECT_EQ(read[1], 0.25f);
    g_depth[1] = 9;
    EXPECT_EQ(CallReal(F_BufferSetSurfaceDepth, {Ref(d), surface, Num(0)}), 1);
    EXPECT_EQ(g_depth[1], 0.25f);
    EXPECT_EQ(CallReal(F_BufferSetSurfaceDepth, {Ref(d), surface, Num(4)}), 0);
}
