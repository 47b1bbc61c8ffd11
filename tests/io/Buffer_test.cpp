// The buffer class: every element type round-trips at every alignment in every kind, the end rules of fixed,
// grow, wrap and fast buffers, seeks, peeks and pokes, resizing, half floats and the helpers of other subsystems.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "io/Buffer.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

// The returned value holds a script string, so each caller releases it with RValue_Free when done.
RValue Str(const char* s) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, s);
    return v;
}

// One element of the round trip: the value written and what a read gives back.
struct Element {
    int32_t type;
    RValue value;
    // Chooses which of the three fields below is compared; the others stay at 0 or null.
    uint32_t readKind;
    double number;       // numbers, bools and int32 reads
    int64_t integer;     // int64 reads
    const char* text;    // string reads
};

// The values sit where a wrong width or sign would show: 4000000000 exceeds INT32_MAX, so a U32
// must read as an int64, and 0.1 comes back from F32 only as (double)0.1f. The text stands last
// because it is stored without a NUL and a read runs on to the next zero byte, so an element
// behind it would be read along with it.
std::vector<Element> AllElements() {
    return {
        {kBufferData_U8, RValue_Real(200), RVK_Int32, 200, 0, nullptr},
        {kBufferData_S8, RValue_Real(-5), RVK_Int32, -5, 0, nullptr},
        {kBufferData_U16, RValue_Real(60000), RVK_Int32, 60000, 0, nullptr},
        {kBufferData_S16, RValue_Int32(-30000), RVK_Int32, -30000, 0, nullptr},
        {kBufferData_U32, RValue_Real(4000000000.0), RVK_Int64, 0, 4000000000LL, nullptr},
        {kBufferData_S32, RValue_Real(-2000000000.0), RVK_Int32, -2000000000, 0, nullptr},
        {kBufferData_F16, RValue_Real(1.5), RVK_Number, 1.5, 0, nullptr},
        {kBufferData_F32, RValue_Real(0.1), RVK_Number, (double)0.1f, 0, nullptr},
        {kBufferData_F64, RValue_Real(M_PI), RVK_Number, M_PI, 0, nullptr},
        {kBufferData_Bool, RValue_Bool(true), RVK_Int32, 1, 0, nullptr},
        {kBufferData_String, Str("h\xC3\xA9llo"), RVK_String, 0, 0, "h\xC3\xA9llo"},
        {kBufferData_U64, RValue_Int64(0x0102030405060708LL), RVK_Int64, 0, 0x0102030405060708LL, nullptr},
        {kBufferData_Text, Str("txt"), RVK_String, 0, 0, "txt"},
    };
}

void ExpectRead(const Element& e, const RValue& r, const std::string& where) {
    // The kind is checked first because the cases below read the matching member, and taking str
    // from a number would follow a bad pointer. A failure leaves only this helper; the calling
    // loop goes on.
    ASSERT_EQ(RValue_GetKind(&r), e.readKind) << where;
    switch (e.readKind) {
        case RVK_Int32: EXPECT_EQ(r.i32, (int32_t)e.number) << where; break;
        case RVK_Int64: EXPECT_EQ(r.i64, e.integer) << where; break;
        case RVK_Number: EXPECT_EQ(r.real, e.number) << where; break;
        case RVK_String: EXPECT_STREQ(ScriptString_Text(r.str), e.text) << where; break;
    }
}

}  // namespace

TEST(Buffer, EveryElementTypeRoundTripsAtEveryAlignmentInEveryKind) {
    std::vector<Element> elements = AllElements();
    for (int32_t type : {kBufferType_Fixed, kBufferType_Grow, kBufferType_Wrap, kBufferType_VBuffer}) {
        for (int32_t alignment = 1; alignment <= kBufferMaxAlignment; alignment *= 2) {
            const std::string where = "type " + std::to_string(type) + " alignment " + std::to_string(alignment);
            // The grow buffer starts empty; the others hold the whole sequence of 13 aligned elements.
            GeneralBuffer b(type == kBufferType_Grow ? 0 : 16 * kBufferMaxAlignment, type, alignment);
            // Start offset of each element after padding, kept for the peeks, which take an
            // absolute offset.
            std::vector<int32_t> at;
            for (const Element& e : elements) {
                ASSERT_EQ(b.Write(e.type, &e.value), BufferStatus::Done) << where << " code " << e.type;
                // The string is 6 bytes in UTF-8 plus its NUL, 7 in all; the text is 3 bytes
                // without one. Subtracting the length from the new position gives the aligned
                // start: with alignment 8 the second element starts at 8 and ends at 9, so 9 - 1 =
                // 8.
                const int32_t n = e.type == kBufferData_String ? 7 : e.type == kBufferData_Text ? 3 : Buffer_DataTypeSize(e.type);
                at.push_back(b.position - n);
                EXPECT_EQ(at.back() % alignment, 0) << where << " code " << e.type;
            }
            // Holds for the wrap kind too, because the block is large enough that the sequence
            // never reaches its end.
            EXPECT_EQ(b.usedSize, b.position) << where;
            EXPECT_EQ(b.Seek(kBufferSeek_Start, 0), 0);
            for (size_t i = 0; i < elements.size(); ++i) {
                RValue r = RValue_Undefined();
                ASSERT_EQ(b.Read(elements[i].type, &r), BufferStatus::Done) << where;
                ExpectRead(elements[i], r, where + " code " + std::to_string(elements[i].type));
                RValue_Free(&r);
                // Peeks at the element's offset read the same without moving.
                RValue p = RValue_Undefined();
                const int32_t before = b.position;
                b.Peek(at[i], elements[i].type, &p);
                ExpectRead(elements[i], p, where + " peek " + std::to_string(elements[i].type));
                EXPECT_EQ(b.position, before);
                RValue_Free(&p);
            }
        }
    }
    // Fast buffers take single bytes only, without alignment.
    FastBuffer f(4, 8);
    // 300 does not fit in a byte; its low eight bits are 300 - 256 = 44, the value read back
    // below.
    const RValue byte = RValue_Real(300);
    EXPECT_EQ(f.Write(kBufferData_U8, &byte), BufferStatus::Done);
    EXPECT_EQ(f.Write(kBufferData_U8, &byte), BufferStatus::Done);
    EXPECT_EQ(f.position, 2);
    EXPECT_EQ(f.Write(kBufferData_S16, &byte), BufferStatus::WrongType);
    f.Seek(kBufferSeek_Start, 1);
    RValue r = RValue_Undefined();
    EXPECT_EQ(f.Read(kBufferData_U8, &r), BufferStatus::Done);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Number);  // a number, where a general buffer gives an int32
    EXPECT_EQ(r.real, 44);
    // Released only here, since the same element values are written again for every kind and
    // alignment.
    for (Element& e : elements) RValue_Free(&e.value);
}

TEST(Buffer, EndsOfFixedGrowAndWrapBuffers) {
    const RValue one = RValue_Real(1);
    {
        // A fixed buffer refuses past its end; the aligned position stays.
        GeneralBuffer b(4, kBufferType_Fixed, 4);
        // Alignment 4 moves position 1 up to 4, which is already the end, so even one byte has no
        // room.
        b.position = 1;
        EXPECT_EQ(b.Write(kBufferData_U8, &one), BufferStatus::NoRoom);
        EXPECT_EQ(b.position, 4);
    }
    {
        // A grow buffer doubles from 4 until the element fits.
        GeneralBuffer b(0, kBufferType_Grow, 1);
        EXPECT_EQ(b.Write(kBufferData_S32, &one), BufferStatus::Done);
        EXPECT_EQ(b.size, 4);
        // The double needs bytes 4 to 11, so the size goes from 4 to 8, still too small, and then
        // to 16. The used size counts the 12 bytes written, not the capacity.
        EXPECT_EQ(b.Write(kBufferData_F64, &one), BufferStatus::Done);
        EXPECT_EQ(b.size, 16);
        EXPECT_EQ(b.usedSize, 12);
    }
    {
        // A wrap buffer continues at its start.
        GeneralBuffer b(8, kBufferType_Wrap, 1);
        b.position = 6;
        // Stored low byte first: 0x11 and 0x22 fill offsets 6 and 7, then 0x33 and 0x44 go to 0
        // and 1.
        const RValue v = RValue_Real(0x44332211);
        EXPECT_EQ(b.Write(kBufferData_U32, &v), BufferStatus::Done);
        const uint8_t expected[8] = {0x33, 0x44, 0, 0, 0, 0, 0x11, 0x22};
        EXPECT_EQ(std::memcmp(b.data, expected, 8), 0);
        EXPECT_EQ(b.position, 2);
        // After a wrap the used size follows the new position, 2 here, even though bytes 6 and 7
        // were written as well.
        EXPECT_EQ(b.usedSize, 2);
        RValue r = RValue_Undefined();
        b.position = 6;
        EXPECT_EQ(b.Read(kBufferData_U32, &r), BufferStatus::Done);
        EXPECT_EQ(r.i64, 0x44332211);
    }
    {
        // Wrapping once carries the alignment phase: the next aligned write after position 0 goes to 2.
        GeneralBuffer b(6, kBufferType_Wrap, 4);
        const RValue v = RValue_Real(7);
        EXPECT_EQ(b.Write(kBufferData_S32, &v), BufferStatus::Done);
        EXPECT_EQ(b.Write(kBufferData_S16, &v), BufferStatus::Done);
        EXPECT_EQ(b.position, 0);
        // One turn of 6 bytes leaves a phase of 6 mod 4 = 2. The next write aligns position plus
        // phase, 0 + 2, up to 4 and takes the phase off again, which gives offset 2. Without the
        // phase it would land on offset 0.
        EXPECT_EQ(b.wrapBase, 2);
        EXPECT_EQ(b.Write(kBufferData_U8, &v), BufferStatus::Done);
        EXPECT_EQ(b.data[2], 7);
        EXPECT_EQ(b.position, 3);
    }
    {
        // A read that does not fit: -1 and -3.0, the position aligned but not advanced.
        GeneralBuffer b(8, kBufferType_Fixed, 2);
        // Position 7 aligns to 8, the end of the block, and stays there after the failure.
        b.position = 7;
        RValue r = RValue_Undefined();
        EXPECT_EQ(b.Read(kBufferData_U16, &r), BufferStatus::Failed);
        EXPECT_EQ(r.real, kBufferReadOutside);
        EXPECT_EQ(b.position, 8);
        GeneralBuffer odd(7, kBufferType_Fixed, 1);
        // With alignment 1 nothing moves: one byte is left at 6, the read needs two, and the
        // position remains 6.
        odd.position = 6;
        EXPECT_EQ(odd.Read(kBufferData_U16, &r), BufferStatus::Failed);
        EXPECT_EQ(odd.position, 6);
    }
    {
        // A wrap buffer of size 0 behaves as a fixed one of size 0, and nothing loops.
        GeneralBuffer b(0, kBufferType_Wrap, 4);
        RValue r = RValue_Real(9);
        EXPECT_EQ(b.Write(kBufferData_U8, &one), BufferStatus::NoRoom);
        EXPECT_EQ(b.Read(kBufferData_U8, &r), BufferStatus::Failed);
        EXPECT_EQ(r.real, kBufferReadOutside);
        // Set again because the failed read stored its marker in r. A peek outside the block
        // leaves its target alone, so the 9 must survive.
        r = RValue_Real(9);
        b.Peek(0, kBufferData_U8, &r);
        EXPECT_EQ(r.real, 9);
        b.Poke(0, kBufferData_U8, &one);
        EXPECT_EQ(b.usedSize, 0);
        EXPECT_EQ(b.Seek(kBufferSeek_Relative, -5), 0);
    }
    {
        // Positions far past the end of a wrap buffer reduce at once, keeping the phase.
        GeneralBuffer b(3, kBufferType_Wrap, 4);
        // 2000000000 mod 3 is 2. The whole turns taken off are 1999999998 bytes, whose remainder
        // by 4 is 2, and that becomes the phase.
        EXPECT_EQ(b.Seek(kBufferSeek_Relative, 2000000000), 2000000000 % 3);
        EXPECT_EQ(b.wrapBase, (int32_t)((2000000000LL - 2000000000 % 3) & 3));
        // The C++ remainder of a negative number is negative: 2 - 1999999999 leaves -2, and adding
        // 3 gives the offset 1.
        EXPECT_EQ(b.Seek(kBufferSeek_Relative, -1999999999), (2000000000 % 3 - 1999999999LL) % 3 + 3);
        // An aligned position past the 32-bit range reduces too: 2^31 is a whole number of turns of 8.
        GeneralBuffer w(8, kBufferType_Wrap, 2);
        // INT32_MAX is odd, so alignment 2 rounds it up to 2^31, one more than an int32_t can
        // hold. The sum has to be formed in a wider type for the byte to land at offset 0.
        w.Seek(kBufferSeek_Start, INT32_MAX);
        EXPECT_EQ(w.Write(kBufferData_U8, &one), BufferStatus::Done);
        EXPECT_EQ(w.data[0], 1);
        EXPECT_EQ(w.position, 1);
        EXPECT_EQ(w.wrapBase, 0);
        w.Seek(kBufferSeek_Start, INT32_MAX);
        RValue r = RValue_Undefined();
        EXPECT_EQ(w.Read(kBufferData_U8, &r), BufferStatus::Done);
        EXPECT_EQ(r.i32, 1);
    }
}

TEST(Buffer, StringsAndTextsStopAtTheFirstNul) {
    GeneralBuffer b(5, kBufferType_Fixed, 1);
    // Fills the whole block and leaves no NUL, so the end of the block has to end the string.
    std::memcpy(b.data, "abcde", 5);
    RValue r = RValue_Undefined();
    EXPECT_EQ(b.Read(kBufferData_String, &r), BufferStatus::Done);
    EXPECT_STREQ(ScriptString_Text(r.str), "abcde");
    // The read also steps over the terminator that is not there, 5 + 1, so a position may lie
    // beyond the size and the next read needs a seek first.
    EXPECT_EQ(b.position, 6);  // one past the end of the block
    // A read into a value that holds a string releases it.
    b.Seek(kBufferSeek_Start, 0);
    EXPECT_EQ(b.Read(kBufferData_U8, &r), BufferStatus::Done);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Int32);
    EXPECT_EQ(r.i32, 'a');

    GeneralBuffer t(0, kBufferType_Grow, 1);
    RValue text = Str("ab");
    // Low byte first this is a, b, c and 0. The text before it carries neither a length nor a NUL,
    // so reading it back runs through both writes and stops at this zero.
    RValue word = RValue_Real(0x00636261);
    t.Write(kBufferData_Text, &text);
    t.Write(kBufferData_U32, &word);  // "abc" and a NUL
    t.Seek(kBufferSeek_Start, 0);
    EXPECT_EQ(t.Read(kBufferData_Text, &r), BufferStatus::Done);
    EXPECT_STREQ(ScriptString_Text(r.str), "ababc");
    RValue_Free(&r);
    RValue_Free(&text);
}

TEST(Buffer, SeekBases) {
    GeneralBuffer b(10, kBufferType_Fixed, 1);
    struct Case {
        int32_t base, offset, expected;
    };
    // Offsets from the end count backwards, so 3 gives 10 - 3 = 7, and results from that base are
    // held between 0 and 10. From the start only the lower bound applies: 25 stays 25 in a block
    // of 10.
    const Case cases[] = {{kBufferSeek_Start, -5, 0}, {kBufferSeek_Start, 25, 25},   {kBufferSeek_End, 3, 7},
                          {kBufferSeek_End, 20, 0},   {kBufferSeek_End, -4, 10},     {kBufferSeek_Relative, -3, 7},
                          {kBufferSeek_Relative, -50, 0}, {7, 4, 0}};
    // The cases share one buffer and depend on their order: the first relative seek starts from
    // the 10 left by the case before it, 10 - 3 = 7. The unknown base 7 gives 0, which is also
    // where the previous case ended.
    for (const Case& c : cases) EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.base << " " << c.offset;
    b.wrapBase = 3;
    b.Seek(kBufferSeek_End, 0);
    // A seek to an absolute place drops the alignment phase that earlier turns had built up.
    EXPECT_EQ(b.wrapBase, 0);
}

TEST(Buffer, HalfFloats) {
    struct Case {
        float value;
        uint16_t half;
    };
    // The largest finite half is 65504 and the next step would be 65536. Their midpoint is 65520,
    // so 65519 rounds down to 0x7BFF while 65520 becomes infinity. 2^-24 is the smallest nonzero
    // half; 2^-46 is far below half of it and turns into 0.
    const Case cases[] = {{1.0f, 0x3C00}, {-2.0f, 0xC000},  {65519.0f, 0x7BFF},          {65520.0f, 0x7C00},
                          {70000.0f, 0x7C00}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -46), 0},
                          {-INFINITY, 0xFC00}, {NAN, 0x7E00},  {0.0f, 0}, {-0.0f, 0x8000}};
    for (const Case& c : cases) EXPECT_EQ(Half_FromFloat(c.value), c.half) << c.value;
    // Every half that is a number widens exactly and narrows back to itself.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // All exponent bits set with a nonzero fraction means NaN, which need not keep its bit
        // pattern. The two infinities have a zero fraction and stay in the test.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;
        EXPECT_EQ(Half_FromFloat(Half_ToFloat((uint16_t)h)), h) << std::hex << h;
    }
    EXPECT_EQ(Half_ToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(Half_ToFloat(0x7BFF), 65504.0f);
    EXPECT_TRUE(std::isnan(Half_ToFloat(0x7E01)));
}

TEST(Buffer, PeeksAndPokesOutOfRangeDoNothingAndWrapBuffersContinueAtTheStart) {
    GeneralBuffer b(4, kBufferType_Fixed, 1);
    const RValue v = RValue_Real(0x0201);
    RValue r = RValue_Real(5);
    b.Poke(3, kBufferData_U16, &v);  // would end past the block
    b.Poke(-1, kBufferData_U8, &v);
    // The offset is in range here, so it is the type code alone that makes the poke do nothing.
    b.Poke(0, 14, &v);
    EXPECT_EQ(b.usedSize, 0);
    b.Peek(3, kBufferData_U16, &r);
    b.Peek(-1, kBufferData_U8, &r);
    EXPECT_EQ(r.real, 5);
    // Ends exactly at the block's end, which is allowed. A poke raises the used size to its own
    // end, 2 + 2 = 4, but leaves the position alone.
    b.Poke(2, kBufferData_U16, &v);
    EXPECT_EQ(b.usedSize, 4);
    EXPECT_EQ(b.position, 0);

    GeneralBuffer w(4, kBufferType_Wrap, 1);
    w.Poke(7, kBufferData_U16, &v);  // offset 3, then 0
    EXPECT_EQ(w.data[3], 1);
    EXPECT_EQ(w.data[0], 2);
    // 11 mod 4 is 3, the same place as 7, so this peek joins the two bytes that the poke split.
    w.Peek(11, kBufferData_U16, &r);
    EXPECT_EQ(r.i32, 0x0201);
    RValue s = Str("xyz");
    w.Poke(2, kBufferData_String, &s);  // x y at 2, 3; z and the NUL at 0, 1
    // Both strings are given their length, since the NUL at offset 1 would otherwise cut them to
    // "z".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.data), 4), std::string("z\0xy", 4));
    RValue_Free(&s);
}

TEST(Buffer, ResizeKeepsTheBytesThatFitAndResetsAPositionOutside) {
    GeneralBuffer b(10, kBufferType_Wrap, 4);
    for (int i = 0; i < 10; ++i) b.data[i] = (uint8_t)(i + 1);
    b.usedSize = 10;
    // Inside the old block but outside the new one of 4 bytes, so the resize must reset it
    // together with the phase.
    b.position = 6;
    b.wrapBase = 2;
    b.Resize(4);
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.wrapBase, 0);
    EXPECT_EQ(b.usedSize, 4);
    EXPECT_EQ(b.data[3], 4);
    // A resize may move the block, and the new address must still meet the buffer's alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
    b.Resize(8);
    EXPECT_EQ(b.data[3], 4);
    // This byte held 8 before the shrink. Growing again gives zeros, not the old contents.
    EXPECT_EQ(b.data[7], 0);
    // A negative size changes nothing.
    b.Resize(-1);
    EXPECT_EQ(b.size, 8);
}

TEST(Buffer, RawArraysAndTheStringAndIntegerHelpers) {
    GeneralBuffer b(4, kBufferType_Grow, 4);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Signed bytes are refused although they are as wide as U8.
    EXPECT_EQ(b.WriteArray(kBufferData_S8, bytes, 6), BufferStatus::WrongType);
    b.position = 1;
    EXPECT_EQ(b.WriteArray(kBufferData_U8, bytes, 6), BufferStatus::Done);  // no alignment; grows to max(8, 7)
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.position, 7);
    GeneralBuffer w(4, kBufferType_Wrap, 1);
    // An array write does not continue at the start as Write does: 6 bytes into a block of 4 are
    // refused.
    EXPECT_EQ(w.WriteArray(kBufferData_U8, bytes, 6), BufferStatus::NoRoom);

    GeneralBuffer s(0, kBufferType_Grow, 4);
    EXPECT_EQ(Buffer_WriteString(&s, "name"), BufferStatus::Done);
    // A null pointer is accepted and stored as the one-character string 0x04, as the second read
    // shows, which keeps it apart from an empty string.
    EXPECT_EQ(Buffer_WriteString(&s, nullptr), BufferStatus::Done);
    const RValue n = RValue_Real(-77);
    s.Write(kBufferData_S32, &n);
    s.Seek(kBufferSeek_Start, 0);
    // The helper returns memory from MemoryManager that the caller owns, hence the two Free calls
    // below.
    char* a = Buffer_ReadString(&s);
    char* c = Buffer_ReadString(&s);
    ASSERT_TRUE(a && c);
    EXPECT_STREQ(a, "name");
    EXPECT_STREQ(c, "\x04");
    MemoryManager::Free(a);
    MemoryManager::Free(c);
    EXPECT_EQ(Buffer_ReadInt32(&s), -77);
    // The helper has no status to return, so this result looks the same as a stored -3.
    EXPECT_EQ(Buffer_ReadInt32(&s), -3);  // past the end
    EXPECT_EQ(RValue_GetKind(&s.scratch), RVK_Number);
}

TEST(Buffer, WrappedMemoryIsUsedInPlace) {
    auto* memory = static_cast<uint8_t*>(MemoryManager::Alloc(6, __FILE__, __LINE__, true));
    memory[0] = 9;
    // The alignment 3 is raised to the power of two 4, and the allocation size is the 6 bytes plus
    // that alignment. The last argument hands over ownership, so the memory must come from
    // MemoryManager.
    GeneralBuffer* b = GeneralBuffer::Wrap(memory, 6, kBufferType_Fixed, 3, true);
    EXPECT_EQ(b->data, memory);
    EXPECT_EQ(b->alignment, 4);
    EXPECT_EQ(b->allocationSize, 10u);
    EXPECT_EQ(b->usedSize, 0);
    RValue r = RValue_Undefined();
    // Peeks are bounded by the size, not by the used size, so bytes already in the memory can be
    // read while usedSize is 0.
    b->Peek(0, kBufferData_U8, &r);
    EXPECT_EQ(r.i32, 9);
    delete b;  // frees the memory it owns
    uint8_t local[4] = {};
    // Without ownership, deleting the view leaves the stack array alone; the array must outlive
    // the view.
    GeneralBuffer* view = GeneralBuffer::Wrap(local, 4, kBufferType_Wrap, 1, false);
    const RValue v = RValue_Real(5);
    // 5 mod 4 = 1, and the byte appears directly in the caller's array.
    view->Poke(5, kBufferData_U8, &v);
    EXPECT_EQ(local[1], 5);
    delete view;
}
