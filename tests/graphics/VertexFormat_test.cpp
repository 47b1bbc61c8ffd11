// Vertex formats through their built-ins: the layout of what they build, semantic indexes, custom elements, the
// refusals and their messages, vertex_format_get_info and deletion.
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "tests/graphics/DrawFixture.h"

namespace {

using VertexFormatTest = DrawTest;

// Expected layout: a 2D position takes 8 bytes, a colour 4 and a texture coordinate 8, so the
// offsets are 0, 8 and 12 and the stride is 20.
TEST_F(VertexFormatTest, AFormatPacksItsElementsInOrder) {
    const uint32_t id = Format({"position", "colour", "texcoord"});
    // The exact id holds only while nothing builds a format ahead of this call, so put further
    // Format calls below it.
    EXPECT_EQ(id, 0x1000000u) << "the first format of a run";
    const VertexFormat* f = VertexFormat_Find(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stride, 20u);
    ASSERT_EQ(f->elementCount, 3);
    EXPECT_EQ(f->elements[0].offset, 0u);
    EXPECT_EQ(f->elements[1].offset, 8u);
    EXPECT_EQ(f->elements[2].offset, 12u);
    // One bit per element by its place in the format: three elements give binary 111.
    EXPECT_EQ(f->flagMask, 7u);
    // One bit per usage number: position 1, colour 2 and texture coordinate 4 give 2 + 4 + 16 =
    // 0x16.
    EXPECT_EQ(f->usageMask, 0x16u);
    EXPECT_EQ(Format({"position"}), 0x1000001u) << "ids count up";
}

// The index counts per usage, not per place: the second texcoord gets 1, while position and
// colour, third and fourth, start again at 0.
TEST_F(VertexFormatTest, SemanticIndexesCountEarlierElementsOfTheSameUsage) {
    const VertexFormat* f = VertexFormat_Find(Format({"texcoord", "texcoord", "position", "colour"}));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->inputElements.size(), 4u);
    const std::pair<std::string, uint32_t> expected[4] = {
        {"TEXCOORD", 0}, {"TEXCOORD", 1}, {"POSITION", 0}, {"COLOR", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->inputElements[size_t(i)].SemanticName, expected[i].first);
        EXPECT_EQ(f->inputElements[size_t(i)].SemanticIndex, expected[i].second);
        EXPECT_EQ(f->inputElements[size_t(i)].AlignedByteOffset, f->elements[size_t(i)].offset);
    }
    // Normalised bytes reach the shader as 0 to 1, unlike the integer bytes of custom type 6 in
    // the next test.
    EXPECT_EQ(f->inputElements[3].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
}

TEST_F(VertexFormatTest, CustomElements) {
    Do("vertex_format_begin", {});
    Do("vertex_format_add_custom", {Num(6), Num(5)});  // four bytes, blend weight taken as texture coordinate
    Do("vertex_format_add_custom", {Num(4), Num(14)});
    struct Case {
        double type, usage;
        const char* message;
    } refused[] = {
        {0, 1, "vertex_format_add_custom(): illegal types"},
        {7, 1, "vertex_format_add_custom(): illegal types"},
        {1, 15, "vertex_format_add_custom(): illegal usage"},
        {1, 0, "vertex_format_add_custom(): illegal usage"},
    };
    // Each case has one bad argument, just outside the accepted range, so the message shows which
    // check refused it. The calls come while the format is open and must leave it usable.
    for (const Case& c : refused) EXPECT_EQ(Raised("vertex_format_add_custom", {Num(c.type), Num(c.usage)}), c.message);
    RValue end = Call("vertex_format_end", {});
    const VertexFormat* f = VertexFormat_Find(uint32_t(Index(end)));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elementCount, 2) << "refused elements are not added";
    EXPECT_EQ(f->elements[0].type, 6u);
    // Given as usage 5, stored as 4.
    EXPECT_EQ(f->elements[0].usage, 4u);
    EXPECT_EQ(f->inputElements[0].Format, DXGI_FORMAT_R8G8B8A8_UINT);
    EXPECT_EQ(f->elements[1].usage, 14u);
    // 4 bytes for the first element and 16 for the second, type 4.
    EXPECT_EQ(f->stride, 20u);
}

TEST_F(VertexFormatTest, RefusalsAndTheirMessages) {
    // This and the adders below need no format open, so they run ahead of the first successful
    // begin.
    EXPECT_EQ(Raised("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
    // The name called, then the name its message carries: the color and texcoord spellings report
    // under colour and textcoord.
    const char* adders[][2] = {
        {"vertex_format_add_position", "vertex_format_add_position"},
        {"vertex_format_add_position_3d", "vertex_format_add_position_3d"},
        {"vertex_format_add_normal", "vertex_format_add_normal"},
        {"vertex_format_add_colour", "vertex_format_add_colour"},
        {"vertex_format_add_color", "vertex_format_add_colour"},
        {"vertex_format_add_textcoord", "vertex_format_add_textcoord"},
        {"vertex_format_add_texcoord", "vertex_format_add_textcoord"},
    };
    for (const auto& a : adders)
        EXPECT_EQ(Raised(a[0], {}), std::string(a[1]) + "(): haven't started a new format.") << a[0];
    EXPECT_EQ(Raised("vertex_format_begin", {Num(1)}), "vertex_format_begin(): Illegal argument count");
    Do("vertex_format_begin", {});
    EXPECT_EQ(Raised("vertex_format_begin", {}),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    // An empty string means nothing was raised. 32 elements is the limit, as many as flagMask has
    // bits.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Raised("vertex_format_add_position", {}), "");
    EXPECT_EQ(Raised("vertex_format_add_position", {}), "vertex_format_add_position(): Too many elements");
    EXPECT_EQ(Raised("vertex_format_add_color", {}), "vertex_format_add_colour(): Too many elements");
    // The refused begin and the two refused adds leave the format open, so it still ends with its
    // 32 elements.
    RValue end = Call("vertex_format_end", {});
    const VertexFormat* f = VertexFormat_Find(uint32_t(Index(end)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
    EXPECT_EQ(f->flagMask, 0xFFFFFFFFu);
    // An empty format is a format too.
    Do("vertex_format_begin", {});
    end = Call("vertex_format_end", {});
    f = VertexFormat_Find(uint32_t(Index(end)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stride, 0u);
    EXPECT_EQ(f->elementCount, 0);
}

TEST_F(VertexFormatTest, InfoAndDeletion) {
    const uint32_t id = Format({"position_3d", "colour"});
    RValue info = Call("vertex_format_get_info", {VF(id)});
    ASSERT_EQ(RValue_GetKind(&info), uint32_t(RVK_Struct));
    // A missing property reads as -1, which no check here expects, so it fails the comparison
    // instead of crashing.
    auto number = [](ScriptObject* o, const char* name) {
        RValue* v = o->FindProperty(name);
        return v ? RValue_GetReal(v) : -1.0;
    };
    EXPECT_EQ(number(info.obj, "stride"), 16);
    EXPECT_EQ(number(info.obj, "num_elements"), 2);
    RValue* elements = info.obj->FindProperty("elements");
    // The null test comes first, and the assertion leaves the test before the lines below follow
    // the pointer.
    ASSERT_TRUE(elements && RValue_GetKind(elements) == RVK_Array);
    ASSERT_EQ(elements->arr->length, 2);
    ScriptObject* second = elements->arr->items[1].obj;
    EXPECT_EQ(number(second, "usage"), 2);
    EXPECT_EQ(number(second, "type"), 5);
    EXPECT_EQ(number(second, "size"), 4);
    // The 3D position before it takes 12 bytes, and 12 + 4 gives the stride of 16.
    EXPECT_EQ(number(second, "offset"), 12);
    // The elements were read through info, so it is released only after the last check on them.
    RValue_Free(&info);

    Do("vertex_format_delete", {VF(id)});
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    info = Call("vertex_format_get_info", {VF(id)});
    // An unknown id gives undefined here, not an error.
    EXPECT_EQ(RValue_GetKind(&info), uint32_t(RVK_Undefined));
    EXPECT_EQ(Raised("vertex_format_delete", {VF(id)}), "") << "a second delete does nothing";
    // An id kept after deletion therefore can't come to name the next format built.
    EXPECT_EQ(Format({"position"}), id + 1) << "ids are not reused";
}

}  // namespace
