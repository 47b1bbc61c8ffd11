// Vertex buffers through their built-ins: the validating and fast writers, growth, freezing, submission (whole, in
// chunks, frozen, on the frame), the transfers, and the messages of every refusal.
#include "game/GraphicsHost.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferTable.h"
#include "tests/graphics/DrawFixture.h"

namespace {

// The tests drive the vertex-buffer built-ins by name, as a script would, and then look at the
// VertexBuffer behind the handle, at the captured draws or at the pixels of the frame. A buffer
// goes through fixed stages that the checks rely on: created, begun in a format, filled vertex by
// vertex, ended, and then submitted, frozen or used in a transfer. Errors and console warnings are
// read back as text, so the wording of the messages is part of what is tested. TransferTest adds a
// binary buffer of known bytes for copies in and out of vertex data.
class VertexBufferTest : public DrawTest {
protected:
    // A buffer of a (position, colour) format with n vertices written by the built-ins: vertex i at (i, 2i) in
    // the colour word i.
    int32_t Filled(uint32_t format, int32_t n) {
        // The format has to hold a two-float position followed by a colour, 12 bytes a vertex,
        // because both writers run for each vertex. The buffer comes back ended, which submission,
        // freezing and use as a copy source all need.
        const int32_t b = Buffer();
        Do("vertex_begin", {VB(b), VF(format)});
        for (int32_t i = 0; i < n; ++i) {
            Do("vertex_position", {VB(b), Num(i), Num(2 * i)});
            Do("vertex_argb", {VB(b), Num(i)});
        }
        // Ending records the format as endedFormat. A buffer without it is refused by
        // vertex_submit and has an unknown format to the update calls.
        Do("vertex_end", {VB(b)});
        return b;
    }
    // This gives the live record and not a copy, so tests see what the last built-in did. Its data
    // pointer is read afresh after each write, since growing may move the bytes and freezing sets
    // it to null.
    static VertexBuffer* Get(int32_t b) { return VertexBuffer_Get(b); }
};

// Covers the validating writers, the ones in force unless a test changes the mode. They find the
// element's place from the format, not from the order of the calls, and they keep track of which
// elements the current vertex still lacks.
TEST_F(VertexBufferTest, ValidatingWritersFillTheFormatsElements) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Buffer();
    Do("vertex_begin", {VB(b), VF(f)});
    Do("vertex_position", {VB(b), Num(1.5), Num(2.5)});
    Do("vertex_colour", {VB(b), Num(0x123456), Num(0.5)});
    EXPECT_EQ(Get(b)->vertexCount, 1u);
    // Eight bytes of position and four of colour complete one vertex of 12 bytes, so the count and
    // the offset move on together.
    EXPECT_EQ(Get(b)->writeOffset, 12u);
    EXPECT_EQ(g_DrawConsole, "");
    // Out of order: written where the format puts it, with one warning, for the writer that came early.
    Do("vertex_colour", {VB(b), Num(0xFF), Num(2)});
    // The position fills the gap the early colour left and completes vertex 1. It adds no warning
    // of its own, so the console holds just the one line.
    Do("vertex_position", {VB(b), Num(3), Num(4)});
    EXPECT_EQ(g_DrawConsole, "warning - vertex_colour - vertex buffer is being filled out of order, should be filled "
                             "in same order as format declaration\n");
    EXPECT_EQ(Get(b)->vertexCount, 2u);
    float xy[2];
    uint32_t colours[2];
    // Vertex 1 starts at byte 12: its position is there and its colour at 12 + 8 = 20, while the
    // colour of vertex 0 is at 8. The values are copied out with memcpy because data is raw bytes.
    std::memcpy(xy, Get(b)->data + 12, 8);
    std::memcpy(&colours[0], Get(b)->data + 8, 4);
    std::memcpy(&colours[1], Get(b)->data + 20, 4);
    EXPECT_EQ(xy[0], 3.0f);
    EXPECT_EQ(xy[1], 4.0f);
    // Alpha is limited to 0..1, scaled by 255 and cut to a whole number: 0.5 gives 127.5, stored
    // as 0x7F in the top byte above the unchanged 24-bit colour.
    EXPECT_EQ(colours[0], 0x7F123456u) << "alpha 0.5: byte 127";
    EXPECT_EQ(colours[1], 0xFF0000FFu) << "alpha 2: byte 255";
    Do("vertex_colour", {VB(b), Num(0xFF), Num(-1)});
    Do("vertex_position", {VB(b), Num(0), Num(0)});
    // Vertex 2 starts at byte 24, so its colour is at 24 + 8 = 32.
    std::memcpy(&colours[0], Get(b)->data + 32, 4);
    EXPECT_EQ(colours[0], 0x000000FFu) << "alpha -1: byte 0";
    // The same element twice in one vertex.
    Do("vertex_position", {VB(b), Num(0), Num(0)});
    // The position written just before opened vertex 3 and its colour is still missing, so a
    // second position has no free element to go to.
    EXPECT_EQ(Raised("vertex_position", {VB(b), Num(0), Num(0)}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    // The refused position changed nothing: vertex 3 still lacks its colour. vertex_end accepts
    // whole vertices only and leaves buildingFormat set, so a script could still write the colour
    // and end again.
    EXPECT_EQ(Raised("vertex_end", {VB(b)}), "Must finish writing vertex before end.");
    EXPECT_NE(Get(b)->buildingFormat, -1) << "the builder stays open";
}

// Elements are matched on type, and a repeated type is filled in the order of declaration. Two
// texcoords make a 16-byte vertex, so the second call lands at byte 8 and completes it.
TEST_F(VertexBufferTest, RepeatedAndSharedTypesFillTheFirstFreeMatch) {
    const uint32_t f = Format({"texcoord", "texcoord"});
    const int32_t b = Buffer();
    Do("vertex_begin", {VB(b), VF(f)});
    Do("vertex_texcoord", {VB(b), Num(1), Num(2)});
    Do("vertex_texcoord", {VB(b), Num(3), Num(4)});
    float uv[4];
    std::memcpy(uv, Get(b)->data, 16);
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Get(b)->vertexCount, 1u);
    // vertex_float2 takes any two-float element, here the position.
    const int32_t c = Buffer();
    Do("vertex_begin", {VB(c), VF(Format({"position"}))});
    Do("vertex_float2", {VB(c), Num(5), Num(6)});
    EXPECT_EQ(Get(c)->vertexCount, 1u);
    std::memcpy(uv, Get(c)->data, 8);
    EXPECT_EQ(uv[0], 5.0f);
    EXPECT_EQ(Raised("vertex_float3", {VB(c), Num(1), Num(2), Num(3)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    Do("vertex_ubyte4", {VB(c), Num(1), Num(2), Num(3), Num(4)});
    EXPECT_EQ(TakeError(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// One refusal after another on the same buffer, so each must leave it as it was. The order of the
// checks shows too: with two arguments on a buffer that was not begun, the argument count is
// reported and not the missing vertex_begin.
TEST_F(VertexBufferTest, TheBuilderRefusesWhatItCannotWrite) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Buffer();
    EXPECT_EQ(Raised("vertex_position", {VB(b), Num(0), Num(0)}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    EXPECT_EQ(Raised("vertex_position", {VB(b), Num(0)}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Raised("vertex_position", {VB(77), Num(0), Num(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_begin", {VB(77), VF(f)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Raised("vertex_begin", {VB(b), VF(0x1000077)}), "Illegal vertex format specified");
    EXPECT_EQ(Raised("vertex_end", {VB(77)}), "Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_end", {VB(b)}), "") << "a buffer never begun ends";
    // The begin with an unknown format did not open the builder, so ending finds nothing to close
    // and endedFormat keeps its -1, meaning no format.
    EXPECT_EQ(Get(b)->endedFormat, -1);
    // A format deleted while a buffer is built in it is found no more.
    Do("vertex_begin", {VB(b), VF(f)});
    Do("vertex_format_delete", {VF(f)});
    // The buffer holds the format's id and the writer looks it up again at each call, so a
    // deletion in the middle of building shows up at the next write.
    EXPECT_EQ(Raised("vertex_position", {VB(b), Num(0), Num(0)}), "VERTEX BUILDER: vertex format invalid\n\n");
    EXPECT_EQ(Raised("vertex_get_number", {}), "vertex_get_number: Illegal argument count");
    EXPECT_EQ(Raised("vertex_get_number", {VB(77)}), "vertex_get_number: specified vertex buffer doesn't exists");
    EXPECT_EQ(Raised("vertex_get_buffer_size", {VB(77)}), "Vertex Buffer index is out of range");
    EXPECT_EQ(Real("vertex_get_buffer_size", {VB(77)}), -1);
    EXPECT_EQ(Raised("vertex_create_buffer", {Num(1)}), "vertex_create_buffer: Illegal argument count");
    EXPECT_EQ(Raised("vertex_delete_buffer", {VB(77)}), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(Raised("vertex_delete_buffer", {}), "vertex_delete_buffer: Illegal argument count");
    // The index b is a live vertex buffer, but the handle says it is a binary buffer. The kind is
    // checked as well as the number, so equal indices in two tables are not mixed up.
    EXPECT_EQ(Raised("vertex_position", {Handle(REF_Buffer, b), Num(0), Num(0)}),
              "vertex_position argument 1 incorrect type (buffer) expecting a vertex_buffer")
        << "another kind of handle";
}

TEST_F(VertexBufferTest, DataGrowsByHalfPlusAVertex) {
    // The format is built directly, without the script built-ins, to get a vertex larger than the
    // smallest buffer: 12 bytes of position and 18 * 16 = 288 of texcoords make the stride of 300.
    // nextFlag is moved on by hand after each element.
    VertexFormat_Begin();
    VertexFormat_AddElement(kVFType_Float3, kVFUsage_Position);
    g_VertexFormats.nextFlag <<= 1;
    for (int i = 0; i < 18; ++i) {
        VertexFormat_AddElement(kVFType_Float4, kVFUsage_TexCoord);
        g_VertexFormats.nextFlag <<= 1;
    }
    const VertexFormat* f = VertexFormat_End();
    ASSERT_EQ(f->stride, 300u);
    const int32_t b = Index(Call("vertex_create_buffer_ext", {Num(10)}));
    // Ten bytes were asked for, but the buffer starts at 256.
    EXPECT_EQ(Real("vertex_get_buffer_size", {VB(b)}), 256);
    Do("vertex_begin", {VB(b), VF(f->id)});
    Do("vertex_position_3d", {VB(b), Num(1), Num(2), Num(3)});
    // Room is made for a whole vertex before its first element is written, so 12 bytes of position
    // are enough to cause the growth: 256 + 128 + 300 = 684.
    EXPECT_EQ(Real("vertex_get_buffer_size", {VB(b)}), 684);
    EXPECT_EQ(Real("vertex_get_buffer_size", {VB(Buffer())}), 32768) << "vertex_create_buffer_ext(32768)";
    EXPECT_EQ(Real("vertex_get_buffer_size", {Call("vertex_create_buffer", {})}), 32768);
}

TEST_F(VertexBufferTest, FastWritersCountElementsWhateverTheirKind) {
    // Passing false selects the fast writers and true brings the validating ones back. The mode is
    // not tied to one buffer, so the test sets it back before its last check.
    VertexBuilder_SetReleaseMode(false);
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Buffer();
    Do("vertex_begin", {VB(b), VF(f)});
    // The format has no texcoord, yet the write is taken: the fast writers append the bytes and
    // count one element. Two elements make a vertex here, so 8 bytes and then 4 give one vertex
    // and an offset of 12.
    Do("vertex_texcoord", {VB(b), Num(1), Num(2)});
    EXPECT_EQ(Real("vertex_get_number", {VB(b)}), 0);
    Do("vertex_float1", {VB(b), Num(3)});
    EXPECT_EQ(Real("vertex_get_number", {VB(b)}), 1);
    EXPECT_EQ(Get(b)->writeOffset, 12u);
    // Calls outside the contract are left alone: a buffer not being built, one that does not exist.
    const int32_t closed = Buffer();
    Do("vertex_float4", {VB(closed), Num(1), Num(2), Num(3), Num(4)});
    Do("vertex_float4", {VB(99), Num(1), Num(2), Num(3), Num(4)});
    EXPECT_EQ(Get(closed)->writeOffset, 0u);
    // Larger elements than the format's vertex still get their room.
    const int32_t small = Index(Call("vertex_create_buffer_ext", {Num(0)}));
    Do("vertex_begin", {VB(small), VF(Format({"colour"}))});
    // The format's vertex is a 4-byte colour, but each call writes 16 bytes, 1600 in the end.
    // Growth must therefore go by the size of the element written and not only by the stride.
    for (int i = 0; i < 100; ++i) Do("vertex_float4", {VB(small), Num(i), Num(i), Num(i), Num(i)});
    EXPECT_GE(Get(small)->capacity, 1600u);
    EXPECT_EQ(TakeError(), "");
    VertexBuilder_SetReleaseMode(true);
    EXPECT_EQ(Raised("vertex_float4", {VB(small), Num(1), Num(2), Num(3), Num(4)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n")
        << "the validating writer is back";
}

TEST_F(VertexBufferTest, DeletingFreesTheSlotForTheNextBuffer) {
    const int32_t a = Buffer(), b = Buffer();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Real("vertex_delete_buffer", {VB(a)}), -1);
    // A new buffer takes the freed slot before the table is extended, so an old handle with this
    // index would now name the new buffer.
    EXPECT_EQ(Index(Call("vertex_create_buffer", {})), a);
    // The table grows past its first 32 slots.
    for (int i = 0; i < 40; ++i) Buffer();
    // VertexBuffer_Count gives the slots of the table, not the buffers in use: 2 + 40 = 42 are
    // live, and the table has doubled from 32 to 64.
    EXPECT_EQ(VertexBuffer_Count(), 64);
}

// Freezing moves the vertices to the GPU and drops the copy in data, while vertexCount stays. With
// no bytes left to write to, begin, end and the writers answer a frozen buffer as they do one that
// does not exist, but submission and deletion still accept it.
TEST_F(VertexBufferTest, FrozenBuffersRefuseChanges) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Filled(f, 3);
    const int32_t open = Buffer();
    Do("vertex_begin", {VB(open), VF(f)});
    // The builder is still open, so the vertices may be incomplete; freezing is refused until
    // vertex_end.
    EXPECT_EQ(Raised("vertex_freeze", {VB(open)}), "vertex_freeze: must end the vertex builder first");
    EXPECT_EQ(Raised("vertex_freeze", {}), "vertex_freeze: Illegal argument count");
    EXPECT_EQ(Real("vertex_freeze", {VB(b)}), 0);
    EXPECT_TRUE(Get(b)->frozen);
    EXPECT_EQ(Get(b)->data, nullptr);
    EXPECT_EQ(Real("vertex_get_number", {VB(b)}), 3) << "still counted";
    EXPECT_EQ(Raised("vertex_freeze", {VB(b)}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_begin", {VB(b), VF(f)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Raised("vertex_end", {VB(b)}), "Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_position", {VB(b), Num(0), Num(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_submit", {VB(b), Num(kPrimitive_TriangleFan), Num(-1)}),
              "vertex_submit: Primitive type error.");
    EXPECT_EQ(Real("vertex_delete_buffer", {VB(b)}), -1) << "and deleted";
}

TEST_F(VertexBufferTest, SubmissionTakesTheVerticesAskedFor) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Filled(f, 50);
    // The count is cut to what follows the offset: 50 vertices from 5 on leave 45, not 100. Since
    // Filled puts i in both x and colour, the first drawn vertex reads 5 and the last, number 44
    // of the draw, reads 49.
    Do("vertex_submit_ext", {VB(b), Num(kPrimitive_PointList), Num(-1), Num(5), Num(100)});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(g_CapturedDraws[0].count, 45);
    EXPECT_EQ(g_CapturedDraws[0].format, f);
    EXPECT_EQ(g_CapturedDraws[0].F(0, 0), 5.0f);
    EXPECT_EQ(g_CapturedDraws[0].U(44, 8), 49u);
    g_CapturedDraws.clear();
    // An offset past the end and a count of zero draw nothing and raise no error, unlike the
    // negative offset among the cases below.
    Do("vertex_submit_ext", {VB(b), Num(kPrimitive_PointList), Num(-1), Num(60), Num(1)});
    Do("vertex_submit_ext", {VB(b), Num(kPrimitive_PointList), Num(-1), Num(0), Num(0)});
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(TakeError(), "");
    Do("vertex_submit_ext", {VB(b), Num(kPrimitive_PointList), Num(-1), Num(0), Num(-1)});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(g_CapturedDraws[0].count, 50) << "a negative count is all";

    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // These two differ: never exists but was not begun or ended, while deleted is a handle whose
    // slot is empty. Each gets its own message.
    const int32_t never = Buffer();
    const int32_t deleted = Buffer();
    Do("vertex_delete_buffer", {VB(deleted)});
    Case cases[] = {
        {"vertex_submit", {VB(b), Num(4)}, "vertex_submit: Illegal argument count"},
        {"vertex_submit", {VB(deleted), Num(4), Num(-1)}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_submit",
         {VB(never), Num(4), Num(-1)},
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_submit", {VB(b), Num(7), Num(-1)}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {VB(b), Num(0), Num(-1)}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {VB(b), Num(4), Num(12)}, "vertex_submit: trying to use a texture that does not exist"},
        {"vertex_submit_ext", {VB(b), Num(4), Num(-1), Num(0)}, "vertex_submit_ext: Illegal argument count"},
        {"vertex_submit_ext",
         {VB(b), Num(4), Num(-1), Num(-2), Num(3)},
         "vertex_submit_ext: offset cannot be a negative number!"},
    };
    g_CapturedDraws.clear();
    for (Case& c : cases) {
        RValue result = Call(c.name, c.args);
        // Each error is taken before the next call, so a message cannot be credited to the wrong
        // case. The result is -1, which a successful vertex_submit returns as well, so only the
        // message tells them apart.
        EXPECT_EQ(TakeError(), c.message) << c.name;
        EXPECT_EQ(RValue_GetReal(&result), -1);
    }
    EXPECT_TRUE(Draws().empty());
    // Without a shader the built-in pairs need a position and a colour.
    const int32_t noColour = Buffer();
    Do("vertex_begin", {VB(noColour), VF(Format({"position"}))});
    Do("vertex_position", {VB(noColour), Num(0), Num(0)});
    Do("vertex_end", {VB(noColour)});
    EXPECT_EQ(Raised("vertex_submit", {VB(noColour), Num(1), Num(-1)}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
              "and colour)");
}

TEST_F(VertexBufferTest, LargeBuffersGoInChunksOfWholePrimitives) {
    const uint32_t f = Format({"position_3d", "normal", "colour", "texcoord"});  // 36 bytes
    // Room for the whole 720,000 bytes is asked for at once. The fast writers then fill it with
    // four elements a vertex, and x holds the vertex number for the check on the draws.
    const int32_t b = Buffer(20000 * 36);
    VertexBuffer* vb = Get(b);
    VertexBuilder_SetReleaseMode(false);
    Do("vertex_begin", {VB(b), VF(f)});
    for (int32_t i = 0; i < 20000; ++i) {
        Do("vertex_position_3d", {VB(b), Num(i), Num(0), Num(0)});
        Do("vertex_normal", {VB(b), Num(0), Num(0), Num(-1)});
        Do("vertex_argb", {VB(b), Num(0xFFFFFFFF)});
        Do("vertex_texcoord", {VB(b), Num(0), Num(0)});
    }
    VertexBuilder_SetReleaseMode(true);
    Do("vertex_end", {VB(b)});
    ASSERT_EQ(vb->vertexCount, 20000u);
    // Two requests: 589,824 / 36 = 16,384 vertices, cut to whole triangles, then the 3,617 left. (The batch may
    // take both into one draw when its store has room.)
    EXPECT_EQ(VertexBuffer_ChunkVertices(kPrimitive_TriangleList, 36), 16383);
    // A line list needs a multiple of 2, so 16,384 stays whole; for triangles it drops to 16,383.
    // At 100 bytes a vertex, 589,824 / 100 gives 5898, already a multiple of 3. A strip gets 0,
    // which means it cannot be divided.
    EXPECT_EQ(VertexBuffer_ChunkVertices(kPrimitive_LineList, 36), 16384);
    EXPECT_EQ(VertexBuffer_ChunkVertices(kPrimitive_TriangleList, 100), 5898);
    EXPECT_EQ(VertexBuffer_ChunkVertices(kPrimitive_TriangleStrip, 36), 0);
    // The counter runs on from earlier work, so only the difference counts.
    const int64_t requests = g_BatchStats.requests;
    Do("vertex_submit", {VB(b), Num(kPrimitive_TriangleList), Num(-1)});
    EXPECT_EQ(g_BatchStats.requests - requests, 2);
    int32_t drawn = 0;
    for (const CapturedDraw& d : Draws()) {
        // x must carry on from the vertices already drawn, wherever the batch put the boundary
        // between its draws. This catches a chunk that starts at the wrong vertex, while the sum
        // below catches lost or repeated ones.
        for (int32_t i = 0; i < d.count; i += 997) EXPECT_EQ(d.F(i, 0), float(drawn + i));
        drawn += d.count;
    }
    EXPECT_EQ(drawn, 20000);
    // A strip cannot be cut: reported and not drawn; frozen, it is one draw from the GPU buffer.
    g_CapturedDraws.clear();
    Do("vertex_submit", {VB(b), Num(kPrimitive_TriangleStrip), Num(-1)});
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(g_DrawConsole, "vertex_submit()::size exceeds maximum allowable size\n");
    // A frozen buffer bypasses the batch, so the chunk limit that stopped the strip no longer
    // applies.
    EXPECT_EQ(Real("vertex_freeze", {VB(b)}), 0);
    Do("vertex_submit", {VB(b), Num(kPrimitive_TriangleStrip), Num(-1)});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(g_CapturedDraws[0].count, 20000);
    EXPECT_TRUE(g_CapturedDraws[0].vertices.empty()) << "drawn from the frozen buffer, not through the batch";
}

TEST_F(VertexBufferTest, SubmittedBuffersDrawOnTheFrame) {
    GR_ClearColour(0xFF000000);
    const uint32_t f = Format({"position", "colour"});
    // Makes a right-angled triangle with legs of 20 pixels. A point is inside while its distances
    // from the corner add up to less than 20: (6, 6) gives 4 + 4 for the one at (2, 2), whereas
    // (20, 20) gives 18 + 18.
    auto triangle = [&](float x0, float y0, uint32_t colour) {
        const int32_t b = Buffer();
        Do("vertex_begin", {VB(b), VF(f)});
        const float corners[3][2] = {{x0, y0}, {x0 + 20, y0}, {x0, y0 + 20}};
        for (const auto& c : corners) {
            Do("vertex_position", {VB(b), Num(c[0]), Num(c[1])});
            Do("vertex_colour", {VB(b), Num(colour), Num(1)});
        }
        Do("vertex_end", {VB(b)});
        return b;
    };
    const int32_t copied = triangle(2, 2, 0x0000FF), frozen = triangle(30, 2, 0x00FF00);
    EXPECT_EQ(Real("vertex_freeze", {VB(frozen)}), 0);
    EXPECT_EQ(Real("vertex_submit", {VB(copied), Num(kPrimitive_TriangleList), Num(-1)}), -1);
    EXPECT_EQ(Real("vertex_submit", {VB(frozen), Num(kPrimitive_TriangleList), Num(-1)}), -1);
    EXPECT_EQ(At(6, 6) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(34, 6) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(20, 20) & 0xFFFFFF, 0u) << "past the triangle's long edge";
    // Once the GPU buffers are released (the device's resources going), a frozen buffer is not drawn.
    GR_ClearColour(0xFF000000);
    // The frame is cleared first so that the earlier green cannot pass for a new draw. The buffer
    // keeps its slot and stays frozen, but its vertices were only on the GPU, so there is nothing
    // to draw from and the submission is skipped without an error.
    VertexBuffer_ReleaseGPUBuffers();
    Do("vertex_submit", {VB(frozen), Num(kPrimitive_TriangleList), Num(-1)});
    EXPECT_EQ(At(34, 6) & 0xFFFFFF, 0u);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBufferTest, APartPrimitiveLeftAtTheEndDoesNotJoinTheNextDraw) {
    // Buffers of whole triangles (or lines) plus stray vertices, submitted one after the other: each draws its own
    // whole primitives, and the next buffer's are drawn as its own, not shifted by the strays.
    const uint32_t f = Format({"position", "colour"});
    struct Case {
        int32_t type;
        int32_t strays;
        const char* what;
    };
    for (const Case& c : {Case{kPrimitive_TriangleList, 1, "triangles + 1"}, Case{kPrimitive_TriangleList, 2,
                                                                                  "triangles + 2"},
                          Case{kPrimitive_LineList, 1, "lines + 1"}}) {
        // Each case starts from a black frame, or the pixels of the case before would satisfy the
        // colour checks.
        GR_ClearColour(0xFF000000);
        // Filled squares (two triangles) or a column of horizontal lines, at x0 in the colour.
        auto shape = [&](float x0, uint32_t colour) {
            const int32_t b = Buffer();
            Do("vertex_begin", {VB(b), VF(f)});
            auto vertex = [&](float x, float y) {
                Do("vertex_position", {VB(b), Num(x), Num(y)});
                Do("vertex_colour", {VB(b), Num(colour), Num(1)});
            };
            if (c.type == kPrimitive_TriangleList) {
                const float sq[6][2] = {{0, 0}, {20, 0}, {20, 20}, {20, 20}, {0, 20}, {0, 0}};
                for (const auto& p : sq) vertex(x0 + p[0], 2 + p[1]);
            } else {
                // The ends lie on pixel centres, so the 20 lines cover rows 2 to 21 without
                // depending on rounding.
                for (int y = 2; y < 22; ++y) vertex(x0 + 0.5f, y + 0.5f), vertex(x0 + 20.5f, y + 0.5f);
            }
            // The strays lie well below both shapes, at the x where the second shape's lines
            // begin. If a stray were paired with the next buffer's first vertex, the line would
            // run down column 34 and cross (34, 40).
            for (int i = 0; i < c.strays; ++i) vertex(34.5f, 60);
            Do("vertex_end", {VB(b)});
            return b;
        };
        const int32_t first = shape(2, 0x0000FF), second = shape(34, 0x00FF00);
        Do("vertex_submit", {VB(first), Num(c.type), Num(-1)});
        Do("vertex_submit", {VB(second), Num(c.type), Num(-1)});
        EXPECT_EQ(At(10, 10) & 0xFFFFFF, 0x0000FFu) << c.what;
        // With two strays carried over, the second square's triangles would be cut as (stray,
        // stray, corner) and then (54,2) (54,22) (54,22), both without area, so the green would be
        // gone. With one stray, a long triangle would reach down over (38, 40) instead.
        EXPECT_EQ(At(42, 10) & 0xFFFFFF, 0x00FF00u) << c.what;
        EXPECT_EQ(At(50, 18) & 0xFFFFFF, 0x00FF00u) << c.what;
        EXPECT_EQ(At(34, 40) & 0xFFFFFF, 0u) << c.what << ": nothing towards the strays";
        EXPECT_EQ(At(38, 40) & 0xFFFFFF, 0u) << c.what << ": nothing towards the strays";
        Do("vertex_delete_buffer", {VB(first)});
        Do("vertex_delete_buffer", {VB(second)});
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBufferTest, AFormatMadeDrawnAndDeletedEveryFrameLeavesNoLayoutBehind) {
    // Each format gets an id of its own, and drawing with it makes an input layout for it; deleting the format
    // must let its layouts go, or a game that builds its format per frame holds one more every frame.
    auto frame = [&](const std::initializer_list<const char*>& adders) {
        const uint32_t f = Format(adders);
        const int32_t b = Buffer();
        Do("vertex_begin", {VB(b), VF(f)});
        for (int i = 0; i < 3; ++i) {
            Do("vertex_position", {VB(b), Num(i * 10), Num(i == 2 ? 10 : 0)});
            Do("vertex_colour", {VB(b), Num(0x00FF00), Num(1)});
            // The writer must match the format: without this call a vertex of the three-element
            // format stays incomplete and vertex_end refuses it, and with it the two-element
            // format would raise an error.
            if (adders.size() > 2) Do("vertex_texcoord", {VB(b), Num(0), Num(0)});
        }
        Do("vertex_end", {VB(b)});
        Do("vertex_submit", {VB(b), Num(kPrimitive_TriangleList), Num(-1)});
        // Submission may leave the vertices waiting in the batch. Flushing draws them while the
        // format still exists, so its layout is made before the deletion that has to drop it.
        GR_Batch_Flush();
        Do("vertex_format_delete", {VF(f)});
        Do("vertex_delete_buffer", {VB(b)});
    };
    for (const auto& adders : {std::initializer_list<const char*>{"position", "colour"},
                               std::initializer_list<const char*>{"position", "colour", "texcoord"}}) {
        // One frame is run before counting, so that whatever is kept for good is already there.
        // After 20 more frames the number must be the same; one layout left behind per format
        // would add 20.
        frame(adders);
        const size_t held = GR_Batch_CachedInputLayouts();
        for (int i = 0; i < 20; ++i) frame(adders);
        EXPECT_EQ(GR_Batch_CachedInputLayouts(), held) << adders.size() << " elements";
    }
    EXPECT_EQ(TakeError(), "");
}

// Binary buffers of the buffer table, reached through the hooks the game installs.
class TransferTest : public VertexBufferTest {
protected:
    void SetUp() override {
        VertexBufferTest::SetUp();
        GraphicsHost_InstallBufferHooks();
        // The buffer holds 128 bytes but only 100 are written, each equal to its own offset. A
        // copied byte thus tells where it came from, and the tests can see that transfers go by
        // usedSize and not by the full size.
        id_ = Buffer_Create(128, kBufferType_Fixed, 1);
        uint8_t bytes[100];
        for (int i = 0; i < 100; ++i) bytes[i] = uint8_t(i);
        ASSERT_EQ(Buffer_WriteBlock(Buffer_Get(id_), bytes, 1, 100), 100);
        ASSERT_EQ(Buffer_Get(id_)->usedSize, 100);
    }
    void TearDown() override {
        Buffer_FreeIndex(id_);
        // wrap_ stays -1 unless the test made a wrap buffer. Both binary buffers are freed before
        // the base fixture is torn down.
        if (wrap_ >= 0) Buffer_FreeIndex(wrap_);
        VertexBufferTest::TearDown();
    }
    RValue Bin() { return Handle(REF_Buffer, id_); }
    int32_t id_ = -1, wrap_ = -1;
};

TEST_F(TransferTest, ABufferBecomesVerticesOfAFormat) {
    const uint32_t f = Format({"position", "colour"});  // 12 bytes
    const int32_t b = Index(Call("vertex_create_buffer_from_buffer", {Bin(), VF(f)}));
    ASSERT_NE(Get(b), nullptr);
    // 100 bytes hold 8 whole vertices of 12 and 4 bytes over. The rest is kept in data but not
    // counted as a vertex.
    EXPECT_EQ(Get(b)->vertexCount, 8u);
    EXPECT_EQ(Get(b)->capacity, 100u) << "all 100 bytes are kept";
    EXPECT_EQ(Get(b)->endedFormat, int32_t(f));
    EXPECT_EQ(Get(b)->data[99], 99);
    // The buffer built-ins read vertex buffers through their view.
    VertexBufferView view;
    ASSERT_TRUE(VertexBuffer_GetView(b, &view));
    EXPECT_EQ(view.data, Get(b)->data);
    EXPECT_EQ(view.vertexCount, 8);
    EXPECT_EQ(view.formatId, int32_t(f));
    EXPECT_EQ(view.vertexSize, 12);
    EXPECT_FALSE(VertexBuffer_GetView(b + 40, &view));
    // The offset is in bytes and the count in vertices: 12 skips one vertex and 2 copies 24 bytes,
    // the first of which has the value 12.
    const int32_t e = Index(Call("vertex_create_buffer_from_buffer_ext", {Bin(), VF(f), Num(12), Num(2)}));
    ASSERT_NE(Get(e), nullptr);
    EXPECT_EQ(Get(e)->vertexCount, 2u);
    EXPECT_EQ(Get(e)->capacity, 24u);
    EXPECT_EQ(Get(e)->data[0], 12);
    // A wrap buffer is read round its end.
    wrap_ = Buffer_Create(100, kBufferType_Wrap, 1);
    std::memcpy(Buffer_Get(wrap_)->data, Buffer_Get(id_)->data, 100);
    // Twelve bytes from offset 96 take 96 to 99 and go on with 0 to 7, so data[3] is 99 and
    // data[4] is 0.
    const int32_t w =
        Index(Call("vertex_create_buffer_from_buffer_ext", {Handle(REF_Buffer, wrap_), VF(f), Num(96), Num(1)}));
    ASSERT_NE(Get(w), nullptr);
    EXPECT_EQ(Get(w)->data[3], 99);
    EXPECT_EQ(Get(w)->data[4], 0);
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer", {Handle(REF_Buffer, 77), VF(f)}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer", {Bin(), VF(0x1000099)}),
              "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer_ext", {Bin(), VF(f), Num(4), Num(-1)}),
              "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer", {Bin()}),
              "vertex_create_buffer_from_buffer: Illegal argument count");
}

TEST_F(TransferTest, UpdatesLandOnElementBoundaries) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t b = Filled(f, 2);
    // Element boundaries in this format are at 0, 8, 12, 20 and so on. Offset 9 is none of them;
    // in the next check offset 8 is one, but three bytes would end at 11, inside the colour.
    EXPECT_EQ(Raised("vertex_update_buffer_from_buffer", {VB(b), Num(9), Bin(), Num(0), Num(4)}),
              "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element")
        << "inside the colour's four bytes";
    EXPECT_EQ(Raised("vertex_update_buffer_from_buffer", {VB(b), Num(8), Bin(), Num(0), Num(3)}),
              "vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element");
    EXPECT_EQ(Raised("vertex_update_buffer_from_buffer", {VB(b), Num(8), Bin(), Num(20), Num(4)}), "");
    EXPECT_EQ(Get(b)->data[8], 20);
    // Past the end: the data grows to the end, and the counts cover it.
    EXPECT_EQ(Raised("vertex_update_buffer_from_buffer", {VB(b), Num(24), Bin(), Num(0), Num(36)}), "");
    EXPECT_EQ(Get(b)->vertexCount, 5u);
    EXPECT_EQ(Get(b)->writeOffset, 60u);
    struct Case {
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {{VB(b), Num(0)}, "vertex_update_buffer_from_buffer: Illegal argument count"},
        {{VB(99), Num(0), Bin()}, "vertex_update_buffer_from_buffer: Vertex Buffer index is out of range"},
        {{VB(b), Num(-1), Bin()}, "vertex_update_buffer_from_buffer: destination offset must be a positive number"},
        {{VB(b), Num(0), Handle(REF_Buffer, 77)}, "vertex_update_buffer_from_buffer: specified buffer doesn't exists"},
        {{VB(b), Num(0), Bin(), Num(-4)}, "vertex_update_buffer_from_buffer: source offset must be a positive number"},
        {{VB(Buffer()), Num(0), Bin()}, "vertex_update_buffer_from_buffer: unknown vertex buffer format"},
    };
    for (Case& c : cases) {
        RValue result = Call("vertex_update_buffer_from_buffer", c.args);
        EXPECT_EQ(TakeError(), c.message);
        RValue_Free(&result);
    }
    EXPECT_EQ(Real("vertex_freeze", {VB(b)}), 0);
    // Freezing comes last because it cannot be undone here, and the cases above need b to be
    // writable to reach their own messages.
    EXPECT_EQ(Raised("vertex_update_buffer_from_buffer", {VB(b), Num(0), Bin()}),
              "vertex_update_buffer_from_buffer: cannot update a frozen vertex buffer");
}

TEST_F(TransferTest, VerticesCopyBetweenBuffers) {
    const uint32_t f = Format({"position", "colour"});
    const int32_t src = Filled(f, 4);
    const int32_t empty = Buffer();
    // Positions count in vertices: source vertices 2 and 3 go to places 1 and 2, which gives a
    // count of 3. The destination was not begun or ended before, so it has no format to compare.
    EXPECT_EQ(Raised("vertex_update_buffer_from_vertex", {VB(empty), Num(1), VB(src), Num(2)}), "");
    EXPECT_EQ(Get(empty)->endedFormat, int32_t(f)) << "an empty buffer takes the source's format";
    EXPECT_EQ(Get(empty)->vertexCount, 3u);
    float x;
    // Vertex 1 starts at byte 12, and its x is the number of the source vertex it came from, 2.
    std::memcpy(&x, Get(empty)->data + 12, 4);
    EXPECT_EQ(x, 2.0f);
    const int32_t other = Buffer();
    Do("vertex_begin", {VB(other), VF(Format({"position", "texcoord"}))});
    Do("vertex_position", {VB(other), Num(0), Num(0)});
    Do("vertex_texcoord", {VB(other), Num(0), Num(0)});
    Do("vertex_end", {VB(other)});
    // An error left over from building this buffer would otherwise be read as the first case's
    // message.
    ASSERT_EQ(TakeError(), "");
    struct Case {
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {{VB(empty), Num(0)}, "vertex_update_buffer_from_vertex: Illegal argument count"},
        {{VB(99), Num(0), VB(src)},
         "vertex_update_buffer_from_vertex: destination vertex buffer index is out of range"},
        {{VB(empty), Num(-1), VB(src)},
         "vertex_update_buffer_from_vertex: destination vertex must be a positive number"},
        {{VB(empty), Num(0), VB(99)}, "vertex_update_buffer_from_vertex: source vertex buffer index is out of range"},
        {{VB(src), Num(0), VB(src)},
         "vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer"},
        {{VB(empty), Num(0), VB(Buffer())}, "vertex_update_buffer_from_vertex: unknown source vertex buffer format"},
        {{VB(other), Num(0), VB(src)},
         "vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format"},
        {{VB(empty), Num(0), VB(src), Num(-1)},
         "vertex_update_buffer_from_vertex: source vertex must be a positive number"},
    };
    for (Case& c : cases) {
        RValue result = Call("vertex_update_buffer_from_vertex", c.args);
        EXPECT_EQ(TakeError(), c.message);
        RValue_Free(&result);
    }
    EXPECT_EQ(Real("vertex_freeze", {VB(src)}), 0);
    // The source is refused because a frozen buffer has no bytes in data to copy from. The same
    // buffer is then tried as the destination, which has a message of its own.
    EXPECT_EQ(Raised("vertex_update_buffer_from_vertex", {VB(empty), Num(0), VB(src)}),
              "vertex_update_buffer_from_vertex: source vertex buffer cannot be frozen");
    EXPECT_EQ(Raised("vertex_update_buffer_from_vertex", {VB(src), Num(0), VB(empty)}),
              "vertex_update_buffer_from_vertex: destination vertex buffer cannot be frozen");
}

}  // namespace
