// The buffer table and the buffer_* built-ins: ids and their reuse, creation and deletion errors, the argument
// errors, typed values through the built-ins, used sizes, strided copies and the "Buffers.." registration.
#include <gtest/gtest.h>

#include "script/Function.h"
#include "tests/io/BufferFixture.h"

namespace {

// Exercises the buffer built-ins through the same function pointers the interpreter calls, then
// looks into the table with Buffer_Get to see what they left. The fixture empties the table before
// each test, so ids start at 0 and literal ids in the expected messages hold. ErrorOf gives the
// message a built-in raised, or an empty string if it raised none; ErrorNamed also sets
// CurrentBuiltin, for messages that begin with the built-in's name. Some tests set usedSize,
// useCount or data bytes by hand to reach a state without going through other built-ins.
class BufferFunctions : public BufferTest {};

}  // namespace

TEST_F(BufferFunctions, IdsAreTheLowestFreeSlotAndTheTableDoublesWhenFull) {
    // Fills the first table exactly. The later ids 32, 5 and 33 follow only if these are 0 to 31,
    // so a mismatch ends the test here.
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Create(4, kBufferType_Fixed, 1), i);
    EXPECT_EQ(g_BufferTableCapacity, 32);
    // The 33rd live buffer finds no free slot among 32, so the table doubles to 64 and the new
    // buffer takes the first added slot, 32.
    EXPECT_EQ(Create(4, kBufferType_Fixed, 1), 32);
    EXPECT_EQ(g_BufferTableCapacity, 64);
    Call(F_BufferDelete, {Ref(5)});
    EXPECT_EQ(Buffer_Get(5), nullptr);
    // Slot 5 is the lowest free one although 33 to 63 are free too, so an id held by a script
    // after a delete can come to name a different buffer.
    EXPECT_EQ(Create(4, kBufferType_Grow, 1), 5);
    // An unknown type keeps no id; the next one is still 33.
    EXPECT_EQ(ErrorOf(F_BufferCreate, {Num(16), Num(7), Num(1)}),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    EXPECT_EQ(Create(4, kBufferType_Fast, 1), 33);
    EXPECT_EQ(Buffer_Get(33)->type, kBufferType_Fast);
    // The type number alone does not prove the class: a fast buffer must also be built as a
    // FastBuffer.
    EXPECT_NE(dynamic_cast<FastBuffer*>(Buffer_Get(33)), nullptr);
}

TEST_F(BufferFunctions, CreationAndDeletionErrors) {
    struct Case {
        std::vector<double> args;
        const char* error;
    };
    // Size may be 0 but not negative, and alignment must lie in 1 to 1024, with both 1024 and the
    // first value past it tried.
    const Case cases[] = {
        {{-1, kBufferType_Grow, 1}, "buffer_create: Illegal size -1"},
        {{8, kBufferType_Grow, 0}, "buffer_create: Illegal alignment size 0"},
        {{8, kBufferType_Grow, 1025}, "buffer_create: Illegal alignment size 1025"},
        {{8, kBufferType_Grow, 1024}, ""},
        {{0, kBufferType_Wrap, 3}, ""},
    };
    // The three refused cases keep no slot, so the two accepted ones get ids 0 and 1, which the
    // checks after the loop rely on.
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(ErrorOf(F_BufferCreate, args), c.error) << c.args[0] << " " << c.args[2];
    }
    EXPECT_EQ(Buffer_Get(0)->alignment, 1024);
    // An alignment that is no power of two is raised to the next one: 3 was asked for and 4 is
    // stored.
    EXPECT_EQ(Buffer_Get(1)->alignment, 4);
    // Deleting an empty slot is no error; a buffer in use stays.
    Call(F_BufferDelete, {Ref(0)});
    EXPECT_EQ(ErrorOf(F_BufferDelete, {Ref(0)}), "");
    // Stands in for a built-in that is still working on the buffer; a nonzero count is what makes
    // the delete refuse.
    Buffer_Get(1)->useCount = 1;
    EXPECT_EQ(ErrorOf(F_BufferDelete, {Ref(1)}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Buffer_Get(1), nullptr);
    // Takes back the count raised by hand, so that the buffer is no longer marked as in use.
    Buffer_Get(1)->useCount = 0;
    // Id 40 lies past the table's 32 slots and is an error, unlike the empty slot 0 above, whose
    // deletion passes silently.
    EXPECT_EQ(ErrorNamed("buffer_delete", F_BufferDelete, {Ref(40)}),
              "buffer_delete argument 1 invalid reference to (buffer) - requested 40 max is 32");
}

TEST_F(BufferFunctions, BadBufferArgumentsNameTheBuiltInAndTheIndex) {
    // This creation also gives the table its 32 slots, which the messages below report as the
    // maximum. The id is 0, hence the literal 0 in the message for the emptied slot.
    const int32_t b = Create(8, kBufferType_Fixed, 1);
    Call(F_BufferDelete, {Ref(b)});
    EXPECT_EQ(ErrorNamed("buffer_get_size", F_BufferGetSize, {Ref(99)}),
              "buffer_get_size argument 1 invalid reference to (buffer) - requested 99 max is 32");
    // Two checks are told apart here: an index outside the table is an invalid reference to a
    // numbered argument, while an index inside it whose slot is empty gets this shorter message.
    EXPECT_EQ(ErrorNamed("buffer_tell", F_BufferTell, {Ref(b)}), "Illegal Buffer Index 0");
    EXPECT_EQ(ErrorNamed("buffer_seek", F_BufferSeek, {Num(-1), Num(0), Num(0)}),
              "buffer_seek argument 1 invalid reference to (buffer) - requested -1 max is 32");
    // With errors suppressed the index message follows and the default stays.
    {
        ErrorSuppressScope suppress;
        EXPECT_EQ(CallReal(F_BufferGetSize, {Num(99)}), -1);
        EXPECT_EQ(CallReal(F_BufferTell, {Num(b)}), -1);
        // Suppressing an error does not erase it: the scope still reports that one was raised,
        // which sets this -1 apart from a normal result.
        EXPECT_TRUE(suppress.Raised());
    }
    // A handle of another type is refused by the argument reader.
    EXPECT_EQ(ErrorNamed("buffer_tell", F_BufferTell, {RValue_Ref(RefHandle_Make(REF_Surface, 0))}),
              "buffer_tell argument 1 incorrect type (surface) expecting a buffer");
}

TEST_F(BufferFunctions, ExistsTypeAndAlignmentNeverRaiseForOtherKinds) {
    const int32_t b = Create(8, kBufferType_Wrap, 8);
    const int32_t gone = Create(8, kBufferType_Fixed, 1);
    Call(F_BufferDelete, {Ref(gone)});
    // Asks for a result of boolean kind as well as a nonzero value, so a built-in that returned
    // the number 1 would fail the EXPECT_TRUE lines.
    auto exists = [](RValue v) {
        RValue r = CallValue(F_BufferExists, {v});
        return RValue_GetKind(&r) == RVK_Bool && r.real != 0;
    };
    EXPECT_TRUE(exists(Ref(b)));
    EXPECT_TRUE(exists(Num(b)));
    EXPECT_FALSE(exists(Ref(gone)));
    EXPECT_FALSE(exists(Num(-1)));
    // The handle carries the index of the live buffer b but another type, so the answer must come
    // from the type as well as the index.
    EXPECT_FALSE(exists(RValue_Ref(RefHandle_Make(REF_VertexBuffer, static_cast<uint32_t>(b)))));
    EXPECT_FALSE(exists(RValue_Undefined()));
    // Buffer 0 is alive at this point, so false shows that a string is not converted to an id.
    EXPECT_FALSE(exists(Text("0")));
    EXPECT_EQ(CallReal(F_BufferGetType, {Ref(b)}), kBufferType_Wrap);
    EXPECT_EQ(CallReal(F_BufferGetAlignment, {Num(b)}), 8);
    // An emptied slot and a value of the wrong kind both give -1 here, while a number outside the
    // table, such as 500 below, still raises the invalid reference error.
    EXPECT_EQ(CallReal(F_BufferGetType, {Ref(gone)}), -1);
    EXPECT_EQ(CallReal(F_BufferGetType, {RValue_Undefined()}), -1);
    EXPECT_EQ(CallReal(F_BufferGetType, {RValue_Ptr(nullptr)}), -1);
    EXPECT_NE(ErrorOf(F_BufferGetAlignment, {Num(500)}).find("invalid reference to (buffer) - requested 500"),
              std::string::npos);
}

TEST_F(BufferFunctions, WriteReadPeekAndPokeThroughTheBuiltIns) {
    const int32_t b = Create(4, kBufferType_Fixed, 1);
    // The write moves the position to 2, leaving two of the four bytes. The next line needs four,
    // so it returns -2, and the unknown type after it returns -1. None of the failed writes moves
    // the position, which is why the tell below still gives 2.
    EXPECT_EQ(CallReal(F_BufferWrite, {Ref(b), Num(kBufferData_U16), Num(513)}), 0);
    EXPECT_EQ(CallReal(F_BufferWrite, {Ref(b), Num(kBufferData_U32), Num(1)}), -2);
    EXPECT_EQ(CallReal(F_BufferWrite, {Ref(b), Num(99), Num(1)}), -1);
    EXPECT_EQ(ErrorNamed("buffer_write", F_BufferWrite, {Ref(b), Num(kBufferData_U8), RValue_Undefined()}),
              "buffer_write: argument 3 incorrect type (undefined) expecting a Number (ZQGR)");
    EXPECT_EQ(CallReal(F_BufferTell, {Ref(b)}), 2);
    EXPECT_EQ(CallReal(F_BufferSeek, {Ref(b), Num(kBufferSeek_Start), Num(0)}), 0);
    EXPECT_EQ(CallReal(F_BufferRead, {Ref(b), Num(kBufferData_U16)}), 513);
    // The position is 2 again after the U16 read, so a U32 would need bytes 2 to 5 of a buffer
    // that ends at 4.
    EXPECT_EQ(ErrorOf(F_BufferRead, {Ref(b), Num(kBufferData_U32)}), "Attempting to read from outside the buffer, returning 0");
    {
        ErrorSuppressScope suppress;
        EXPECT_EQ(CallReal(F_BufferRead, {Ref(b), Num(kBufferData_U32)}), 0);
    }
    // An unknown type reads 0 without an error.
    EXPECT_EQ(ErrorOf(F_BufferRead, {Ref(b), Num(0)}), "");
    // Offset 3 is the last byte. Poking it raises the used size from the 2 bytes written earlier
    // to 4, which is checked below.
    Call(F_BufferPoke, {Ref(b), Num(3), Num(kBufferData_S8), Num(-1)});
    EXPECT_EQ(CallReal(F_BufferPeek, {Ref(b), Num(3), Num(kBufferData_S8)}), -1);
    // Offset 4 is one past the end. A peek there yields undefined, where a read outside the buffer
    // raises an error.
    RValue outside = CallValue(F_BufferPeek, {Ref(b), Num(4), Num(kBufferData_U8)});
    EXPECT_EQ(RValue_GetKind(&outside), RVK_Undefined);
    EXPECT_EQ(CallReal(F_BufferGetUsedSize, {Ref(b)}), 4);
    EXPECT_EQ(CallReal(F_BufferSizeof, {Num(kBufferData_F64)}), 8);
    // A string has no fixed width, so its size is given as 0.
    EXPECT_EQ(CallReal(F_BufferSizeof, {Num(kBufferData_String)}), 0);
    RValue address = CallValue(F_BufferGetAddress, {Ref(b)});
    EXPECT_EQ(RValue_GetKind(&address), RVK_Ptr);
    // The built-in hands out the buffer's own storage, not a copy.
    EXPECT_EQ(address.ptr, Buffer_Get(b)->data);
}

TEST_F(BufferFunctions, UsedSizeIsOnlyRaisedAndResizeRefusesNegativeSizes) {
    const int32_t b = Create(64, kBufferType_Fixed, 1);
    // Set directly, so that the smaller and larger requests below start from a value inside the
    // buffer.
    Buffer_Get(b)->usedSize = 10;
    Call(F_BufferSetUsedSize, {Ref(b), Num(0)});
    EXPECT_EQ(Buffer_Get(b)->usedSize, 10);
    // A request past the end is clamped to the buffer's size, 1000 becoming 64.
    Call(F_BufferSetUsedSize, {Ref(b), Num(1000)});
    EXPECT_EQ(Buffer_Get(b)->usedSize, 64);
    EXPECT_EQ(ErrorOf(F_BufferSetUsedSize, {Ref(b), Num(-3)}), "Illegal size passed to buffer_set_used_size -3");
    EXPECT_EQ(ErrorOf(F_BufferResize, {Ref(b), Num(-3)}), "buffer_resize: Illegal size -3");
    // Shrinking must also cut the used size, here from 64 to 16, or it would count bytes that no
    // longer exist.
    Call(F_BufferResize, {Ref(b), Num(16)});
    EXPECT_EQ(CallReal(F_BufferGetSize, {Ref(b)}), 16);
    EXPECT_EQ(Buffer_Get(b)->usedSize, 16);
}

TEST_F(BufferFunctions, StridedCopies) {
    const int32_t src = Create(12, kBufferType_Fixed, 1);
    const int32_t dst = Create(0, kBufferType_Grow, 1);
    // Each byte holds 10 plus its offset, so a copied value tells where it came from: 14 was read
    // at offset 4.
    for (int i = 0; i < 12; ++i) Buffer_Get(src)->data[i] = static_cast<uint8_t>(10 + i);
    // count 3, size 2, strides 4 and 2: bytes 0-1, 4-5, 8-9 to 0-1, 2-3, 4-5; the grow buffer grows to 6.
    Call(F_BufferCopyStride, {Num(src), Num(0), Num(2), Num(4), Num(3), Num(dst), Num(0), Num(2)});
    Buffer* d = Buffer_Get(dst);
    // The comparison below reads six bytes, so a wrong size has to end the test first.
    ASSERT_EQ(d->size, 6);
    const uint8_t expected[6] = {10, 11, 14, 15, 18, 19};
    EXPECT_EQ(std::memcmp(d->data, expected, 6), 0);
    EXPECT_EQ(d->usedSize, 6);
    // A fixed destination stops at its end; the bytes copied so far stay.
    const int32_t small = Create(3, kBufferType_Fixed, 1);
    // Item 0 reads offsets -2 and -1, which wrap to 10 and 11, and fills bytes 0 and 1 with 20 and
    // 21. Item 1 starts one byte later at -1, puts 21 in byte 2 and would put its second byte at
    // 3, where the copy stops.
    Call(F_BufferCopyStride, {Num(src), Num(-2), Num(2), Num(1), Num(4), Num(small), Num(0), Num(2)});
    Buffer* s = Buffer_Get(small);
    EXPECT_EQ(s->data[0], 20);  // offset -2 is 10
    EXPECT_EQ(s->data[1], 21);
    EXPECT_EQ(s->data[2], 21);
    EXPECT_EQ(s->usedSize, 3);
    // A wrap destination takes its indices modulo its size.
    const int32_t ring = Create(4, kBufferType_Wrap, 1);
    // A source stride of 0 reads bytes 0 to 2 for both items. Their destinations overlap at
    // positions 2 and 3, where the later item wins.
    Call(F_BufferCopyStride, {Num(src), Num(0), Num(3), Num(0), Num(2), Num(ring), Num(2), Num(3)});
    const uint8_t ringBytes[4] = {12, 10, 11, 12};  // item 0 at 2, 3, 0; item 1 at 5, 6, 7 = 1, 2, 3
    EXPECT_EQ(std::memcmp(Buffer_Get(ring)->data, ringBytes, 4), 0);
    struct Case {
        std::vector<double> args;
        const char* error;
    };
    // Each row breaks one argument. The casts are required because a braced list refuses to narrow
    // a non-constant int32_t to double.
    const Case errors[] = {
        {{77, 0, 1, 1, 1, (double)dst, 0, 1}, "Illegal Source Buffer Index 77"},
        {{(double)src, 0, -1, 1, 1, (double)dst, 0, 1}, "Size cannot be a negative number"},
        {{(double)src, 0, 1, 1, -1, (double)dst, 0, 1}, "Count cannot be a negative number"},
        {{(double)src, 0, 1, 1, 1, -4, 0, 1}, "Illegal Destination Buffer Index -4"},
        {{(double)src, 0, 1, 1, 1, (double)src, 0, 1}, "Source and Destination buffers can't be the same"},
    };
    for (const Case& c : errors) {
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(Num(v));
        EXPECT_EQ(ErrorOf(F_BufferCopyStride, args), c.error);
    }
}

TEST_F(BufferFunctions, CopyErrorsNameTheirSide) {
    const int32_t a = Create(4, kBufferType_Fixed, 1);
    // Marks all four bytes as used, so the region asked for exists and only the buffer arguments
    // are at fault.
    Buffer_Get(a)->usedSize = 4;
    EXPECT_EQ(ErrorNamed("buffer_copy", F_BufferCopy, {Ref(a), Num(0), Num(4), Num(90), Num(0)}),
              "buffer_copy argument 4 invalid reference to (buffer) - requested 90 max is 32");
    const int32_t b = Create(4, kBufferType_Fixed, 1);
    Call(F_BufferDelete, {Ref(b)});
    // The ids are 0 for a and 1 for b. Slot 1 is in range but empty, and swapping the two
    // arguments changes which side the message names; an id out of range, like 90 above, is
    // reported by argument number instead.
    EXPECT_EQ(ErrorOf(F_BufferCopy, {Ref(a), Num(0), Num(4), Ref(b), Num(0)}), "Illegal Destination Buffer Index 1");
    EXPECT_EQ(ErrorOf(F_BufferCopy, {Ref(b), Num(0), Num(4), Ref(a), Num(0)}), "Illegal Source Buffer Index 1");
    EXPECT_EQ(ErrorOf(F_BufferCopy, {Ref(a), Num(0), Num(4), Ref(a), Num(0)}),
              "Source and Destination buffers can't be the same");
}

TEST_F(BufferFunctions, SurfaceAndVertexBufferTransfersRefuseWhatDoesNotExist) {
    const int32_t b = Create(16, kBufferType_Grow, 1);
    // These handles have the right type but name nothing that exists, so each call gets past its
    // type check and fails on the lookup.
    const RValue surface = RValue_Ref(RefHandle_Make(REF_Surface, 3));
    const RValue vb = RValue_Ref(RefHandle_Make(REF_VertexBuffer, 0));
    EXPECT_EQ(ErrorOf(F_BufferGetSurface, {Ref(b), surface, Num(0)}), "surface does not exist 3");
    EXPECT_EQ(ErrorOf(F_BufferSetSurface, {Ref(b), surface, Num(0)}), "surface does not exist 3");
    EXPECT_EQ(ErrorOf(F_BufferGetSurfaceDepth, {Ref(b), surface, Num(0)}), "surface does not exist 3");
    EXPECT_EQ(ErrorOf(F_BufferCreateFromVertexBuffer, {vb, Num(1), Num(1)}),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(ErrorOf(F_BufferCreateFromVertexBufferExt, {vb, Num(1), Num(1), Num(0), Num(1)}),
              "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(ErrorOf(F_BufferCopyFromVertexBuffer, {vb, Num(0), Num(1), Ref(b), Num(0)}),
              "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
}

namespace {

// A vertex buffer of the test: 5 vertices of 3 bytes.
uint8_t g_vertices[15] = {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
// What the hook below hands out. The test replaces it between calls to present another vertex
// buffer under the same id.
BufferVertexSource g_vertexSource;
// Only id 0 exists; for other ids it returns false and leaves the output untouched.
bool TestVertexBuffer(int32_t id, BufferVertexSource* out) {
    if (id != 0) return false;
    *out = g_vertexSource;
    return true;
}

}  // namespace

TEST_F(BufferFunctions, VertexBufferTransfersCopyTheVerticesThatExist) {
    g_vertexSource = {g_vertices, 5, false, true, 3};
    // TearDown restores the saved hooks, so this replacement lasts for this test only.
    g_BufferHooks.vertexBuffer = TestVertexBuffer;
    const RValue vb = RValue_Ref(RefHandle_Make(REF_VertexBuffer, 0));
    const int32_t whole = IdOf(CallValue(F_BufferCreateFromVertexBuffer, {vb, Num(kBufferType_Fixed), Num(1)}));
    // IdOf gives a negative value when no buffer handle came back, which must not reach the
    // lookups below.
    ASSERT_GE(whole, 0);
    EXPECT_EQ(Buffer_Get(whole)->size, 15);
    EXPECT_EQ(Buffer_Get(whole)->data[14], 42);
    // A count past the end copies only the vertices that exist.
    const int32_t part = IdOf(CallValue(F_BufferCreateFromVertexBufferExt, {vb, Num(kBufferType_Grow), Num(1), Num(3), Num(9)}));
    ASSERT_GE(part, 0);
    // Vertices 3 and 4 are all that remain from start 3, so 2 times 3 bytes are copied although 9
    // vertices were asked for.
    EXPECT_EQ(Buffer_Get(part)->size, 6);
    EXPECT_EQ(Buffer_Get(part)->data[0], 30);
    const int32_t grow = Create(0, kBufferType_Grow, 1);
    // Vertices 1 and 2 go to byte offset 2, so the empty grow buffer must reach 2 + 2 * 3 = 8
    // bytes. The start and count are in vertices, the destination offset in bytes.
    Call(F_BufferCopyFromVertexBuffer, {vb, Num(1), Num(2), Ref(grow), Num(2)});
    EXPECT_EQ(Buffer_Get(grow)->size, 8);
    EXPECT_EQ(Buffer_Get(grow)->data[2], 10);
    EXPECT_EQ(Buffer_Get(grow)->data[7], 22);
    struct Case {
        BufferVertexSource source;
        BuiltinFunction* f;
        std::vector<RValue> args;
        const char* error;
    };
    // The three sources each differ from the valid one in a single field: the frozen flag, the
    // vertex count of 0, or the bytes per vertex of 0.
    const BufferVertexSource frozen = {g_vertices, 5, true, true, 3};
    const BufferVertexSource empty = {g_vertices, 0, false, true, 3};
    const BufferVertexSource unresolved = {g_vertices, 5, false, true, 0};
    // Rows copy g_vertexSource while it still holds the valid source, so the assignments in the
    // loop below do not alter them. Start 5 is the first vertex out of range with 5 vertices, and
    // destination 31 is a slot inside the table that holds no buffer.
    const Case cases[] = {
        {frozen, F_BufferCreateFromVertexBuffer, {vb, Num(0), Num(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {empty, F_BufferCreateFromVertexBuffer, {vb, Num(0), Num(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {g_vertexSource, F_BufferCreateFromVertexBuffer, {vb, Num(0), Num(0)},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {unresolved, F_BufferCreateFromVertexBuffer, {vb, Num(0), Num(1)},
         "buffer_create_from_vertex_buffer: vertex format is invalid."},
        {g_vertexSource, F_BufferCreateFromVertexBufferExt, {vb, Num(0), Num(1), Num(0), Num(0)},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {g_vertexSource, F_BufferCreateFromVertexBufferExt, {vb, Num(0), Num(1), Num(5), Num(1)},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {unresolved, F_BufferCreateFromVertexBufferExt, {vb, Num(0), Num(1), Num(0), Num(1)},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {frozen, F_BufferCopyFromVertexBuffer, {vb, Num(0), Num(1), Ref(grow), Num(0)},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {g_vertexSource, F_BufferCopyFromVertexBuffer, {vb, Num(-1), Num(1), Ref(grow), Num(0)},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {g_vertexSource, F_BufferCopyFromVertexBuffer, {vb, Num(0), Num(1), Num(31), Num(0)},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const Case& c : cases) {
        g_vertexSource = c.source;
        EXPECT_EQ(ErrorOf(c.f, c.args), c.error);
    }
}

TEST(BuffersRegistrar, EveryEntryInOrderWithItsArgumentCount) {
    // Clears what earlier registrations may have left, since the loop below expects the first
    // buffer entry at index 0. The shutdown at the end leaves nothing registered for later tests.
    Function_Shutdown();
    InitBuffersFunctions();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
        {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
        {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
        {"buffer_copy", 5}, {"buffer_copy_stride", 8}, {"buffer_exists", 1}, {"buffer_get_type", 1},
        {"buffer_get_alignment", 1}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1},
        {"buffer_resize", 2}, {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_crc32", 3},
        {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1}, {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1}, {"buffer_get_address", 1}, {"buffer_get_surface", 3}, {"buffer_get_surface_depth", 3},
        {"buffer_set_surface", 3}, {"buffer_set_surface_depth", 3}, {"buffer_get_used_size", 1},
        {"buffer_set_used_size", 2}, {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5}, {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    // Also guards the loop, which indexes the expected list by the registered count: an extra
    // entry would read past its end.
    ASSERT_EQ(BuiltinFunctionCount, 45);
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) {
        EXPECT_EQ(BuiltinFunctionTable[i].name, expected[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(BuiltinFunctionTable[i].argCount, expected[static_cast<size_t>(i)].second) << expected[i].first;
    }
    Function_Shutdown();
}

TEST_F(BufferFunctions, HostileSizesAndOffsetsStayInsideTheBuffers) {
    // The limits of a 32-bit integer, where adding an offset to a size in 32 bits would overflow.
    const double kHuge = 2147483647.0, kLow = -2147483648.0;
    // Covers fixed, grow, wrap and fast buffers with several alignments. The wrap buffer of size 0
    // matters because an index cannot be taken modulo 0.
    const int32_t kinds[] = {Create(16, kBufferType_Fixed, 4), Create(0, kBufferType_Grow, 8),
                             Create(5, kBufferType_Wrap, 4), Create(7, kBufferType_Fast, 1),
                             Create(0, kBufferType_Wrap, 1)};
    const int32_t other = Create(9, kBufferType_Fixed, 2);
    Write(save / "file.bin", "0123456789");
    for (int32_t id : kinds) {
        const RValue b = Ref(id);
        // Eight offsets with six sizes make 48 rounds per buffer, each acting on whatever the
        // previous rounds left. The results are largely ignored; the calls have to return and keep
        // the bounds checked at the end of the loop.
        for (double offset : {kLow, -1.0, 0.0, 3.0, 15.0, 16.0, 1e6, kHuge}) {
            for (double size : {kLow, -1.0, 0.0, 1.0, 17.0, kHuge}) {
                Call(F_BufferFill, {b, Num(offset), Num(kBufferData_U16), Num(7), Num(size)});
                Call(F_BufferCopy, {Ref(other), Num(offset), Num(size), b, Num(offset)});
                Call(F_BufferCopy, {b, Num(offset), Num(size), Ref(other), Num(size)});
                Call(F_BufferLoadPartial, {b, Text("file.bin"), Num(offset), Num(size), Num(offset)});
                Call(F_BufferBase64DecodeExt, {b, Text("QUJDREVGRw=="), Num(offset)});
                // Only the digest has its size capped: 2147483647 is passed as 1000000, while 17
                // and the negative sizes go through unchanged.
                RValue r = CallValue(F_BufferMD5, {b, Num(offset), Num(size > 1e6 ? 1e6 : size)});
                // The same variable takes three results in turn, so each is released before the
                // next one replaces it.
                RValue_Free(&r);
                r = CallValue(F_BufferBase64Encode, {b, Num(offset), Num(size)});
                RValue_Free(&r);
                // Buffers that a compression creates are not deleted here; they stay in the table
                // until TearDown frees it.
                r = CallValue(F_BufferCompress, {b, Num(offset), Num(size)});
                RValue_Free(&r);
                Call(F_BufferSaveExt, {b, Text("out.bin"), Num(offset), Num(size)});
            }
            Call(F_BufferPoke, {b, Num(offset), Num(kBufferData_F64), Num(1)});
            Call(F_BufferPeek, {b, Num(offset), Num(kBufferData_String)});
            Call(F_BufferSeek, {b, Num(kBufferSeek_Start), Num(offset)});
            Call(F_BufferWrite, {b, Num(kBufferData_U64), Num(1)});
            Call(F_BufferWrite, {b, Num(kBufferData_String), Text("text")});
            {
                // The seek may have left the position where eight bytes cannot be read, which
                // would otherwise raise an error.
                ErrorSuppressScope quiet;
                Call(F_BufferRead, {b, Num(kBufferData_F64)});
            }
            Call(F_BufferSeek, {b, Num(kBufferSeek_Relative), Num(offset)});
            // A negative size is an error for this built-in, so negative offsets are passed as 0.
            Call(F_BufferSetUsedSize, {b, Num(offset < 0 ? 0 : offset)});
            Buffer* buffer = Buffer_Get(id);
            ASSERT_NE(buffer, nullptr);
            // Two rules hold after any mix of arguments: the used size never exceeds the size, and
            // the position never turns negative, even after a relative seek by a 32-bit limit.
            EXPECT_LE(buffer->usedSize, buffer->size);
            EXPECT_GE(buffer->position, 0);
        }
        // A resize past what a buffer may hold is refused and changes nothing.
        const int32_t before = Buffer_Get(id)->size;
        Call(F_BufferResize, {b, Num(kHuge)});
        EXPECT_EQ(Buffer_Get(id)->size, before);
    }
    // Copies between kinds with counts and strides far past their ends.
    Call(F_BufferCopyStride, {Num(kinds[0]), Num(kLow), Num(3), Num(kHuge), Num(5), Num(kinds[2]), Num(kLow), Num(kHuge)});
    // Negative strides walk backwards: item 1 would start at source offset -6 and destination
    // offset -1, before the start of the fixed buffer.
    Call(F_BufferCopyStride, {Num(kinds[2]), Num(3), Num(7), Num(-9), Num(40), Num(kinds[0]), Num(2), Num(-3)});
    EXPECT_EQ(Buffer_Get(kinds[1])->type, kBufferType_Grow);
    // Wrap to wrap with a count of two billion ends where the whole copy would, at once.
    const int32_t ring = Create(9, kBufferType_Wrap, 1);
    // Each byte equals its own offset, so a wrapped read at offset n yields n mod 9. The used size
    // is set by hand because these direct writes do not raise it.
    for (int i = 0; i < 9; ++i) Buffer_Get(ring)->data[i] = static_cast<uint8_t>(i);
    Buffer_Get(ring)->usedSize = 9;
    Call(F_BufferCopy, {Ref(ring), Num(2), Num(kHuge), Ref(kinds[2]), Num(1)});
    // Stream byte j (from source offset 2) lands at (1 + j) mod 5; the last of each position wins.
    const int64_t total = 2147483647;
    for (int64_t at = 0; at < 5; ++at) {
        // Steps back from the last stream byte to the last one landing on this position. For
        // position 0, 2147483647 mod 5 is 2, so j is 2147483646 - 2 = 2147483644; 1 + j is a
        // multiple of 5, and the byte expected is 2147483646 mod 9 = 0. The sums need 64 bits, as
        // 2 + j reaches 2147483648 for position 2.
        const int64_t j = (total - 1) - ((total - at) % 5 + 5) % 5;
        EXPECT_EQ(Buffer_Get(kinds[2])->data[at], (2 + j) % 9) << at;
    }
}
