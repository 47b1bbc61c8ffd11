// Games that build vertex formats and buffers and submit them, run through the built player: the frame it drew is
// written by the player's frame hook and read back here; every writer fills its element, formats describe their
// elements, buffers grow as they fill; refused calls end the game with their message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

// Each test builds a game from script text, plays it in a separate player process through Run, and
// checks what comes back in two ways: the exit status and printed text in the result, and the
// pixels in the file named by FramePath. The directory holds both the game and the frame, so a
// test has to read the frame before its body ends.
class DrawGameRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, then with
        // dir_ still empty.
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_draw");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game after
    // its drawing, so the frame written last is the one it drew.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "DrawGame";
        // If the object cannot be added, no game file is written and no player starts; the caller
        // gets a default result with nothing from a run in it.
        if (!GameRun_AddOneObject(w, create, step))
            return {};
        const std::string path = (dir_ / "draw.win").string();
        // EXPECT and not ASSERT, because the fatal macros return without a value and this function
        // has to return a result.
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_, {"TAVELL_TEST_FRAME=" + FramePath(), "TAVELL_GL_DEBUG=1"});
    }
    // The path is the same for every Run of one test, so a second run can overwrite the first
    // one's frame. Read the frame before running again.
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }

    fs::path dir_;
};

// Three vertices of a (position, colour) buffer.
std::string Triangle(const std::string& buffer, int x, int y, int colour) {
    // The buffer must already exist and the script variable fmt must hold the format, which is why
    // callers put kFormat in front. The two writes of a vertex follow the order in which kFormat
    // adds its elements; the other order would print warnings.
    std::string s = "vertex_begin(" + buffer + ", fmt)\n";
    // A right angle at (x, y) with legs of 24 pixels: from (4, 4) the corners are (4, 4), (28, 4)
    // and (4, 28). The long edge is then x + y = 32, so (8, 8) lies inside and (26, 26) outside.
    const int corners[3][2] = {{x, y}, {x + 24, y}, {x, y + 24}};
    for (const auto& c : corners)
        s += "vertex_position(" + buffer + ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n" +
             "vertex_colour(" + buffer + ", " + std::to_string(colour) + ", 1)\n";
    return s + "vertex_end(" + buffer + ")\n";
}

// A vertex of this format takes 12 bytes: two floats for the position, then a four-byte colour.
// The tests' byte counts and buffer sizes depend on that. The text begins and ends with a newline,
// so more script can be appended directly.
constexpr const char* kFormat = R"(
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
fmt = vertex_format_end()
)";

// Submits one buffer as it was filled and one after vertex_freeze, in the same step, so that both
// ways of drawing have to give their own triangle on one frame.
TEST_F(DrawGameRun, SubmittedBuffersAreOnTheFrame) {
    const std::string create = std::string(kFormat) + "red = vertex_create_buffer()\n" + Triangle("red", 4, 4, 255) +
                               "green = vertex_create_buffer()\n" + Triangle("green", 36, 4, 65280) +
                               "print(vertex_freeze(green))\nprint(vertex_get_number(red))\n";
    // The buffers are made once in Create and only submitted here, so their contents have to
    // outlast the event that filled them.
    const std::string step = "vertex_submit(red, 4, -1)\nvertex_submit(green, 4, -1)";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    // The 0 is the result of vertex_freeze and the 3 is the red buffer's vertex count. The
    // newlines around them make the match cover whole printed lines, not digits within a longer
    // number.
    EXPECT_NE(r.output.find("\n0\n3\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    // ASSERT ends the test before a pixel is looked up in a frame that is missing or has the wrong
    // size.
    ASSERT_EQ(f.width, 64u) << r.output;
    ASSERT_EQ(f.height, 48u);
    // At gives red in the low byte, the same order as the script's colours: 255 reads back as
    // 0x0000FF and 65280 as 0x00FF00.
    EXPECT_EQ(f.At(8, 8), 0x0000FFu) << "the copied buffer's triangle";
    EXPECT_EQ(f.At(40, 8), 0x00FF00u) << "the frozen buffer's triangle";
    EXPECT_EQ(f.At(26, 26), 0u) << "past the red triangle's long edge";
    EXPECT_EQ(f.At(8, 40), 0u) << "below both";
}

TEST_F(DrawGameRun, ABinaryBufferBecomesVerticesItDraws) {
    // Three vertices written into a buffer as (x, y) floats and a colour word: blue, opaque.
    std::string create = std::string(kFormat) + "b = buffer_create(36, 1, 1)\n";
    const int corners[3][2] = {{4, 4}, {28, 4}, {4, 28}};
    // The colour word 4294901760 is 0xFFFF0000: alpha 255 in the top byte, then blue 255, green 0
    // and red 0. Alpha is part of the word here, whereas vertex_colour takes it as a separate
    // argument.
    for (const auto& c : corners)
        create += "buffer_write(b, 8, " + std::to_string(c[0]) + ")\nbuffer_write(b, 8, " + std::to_string(c[1]) +
                  ")\nbuffer_write(b, 5, 4294901760)\n";
    // The source buffer is deleted before the Step event submits v, so the vertex buffer must hold
    // its own copy of the bytes for the triangle to appear.
    create += "v = vertex_create_buffer_from_buffer(b, fmt)\nprint(vertex_get_number(v))\nbuffer_delete(b)\n";
    EntryRunResult r = Run(create, "vertex_submit(v, 4, -1)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n3\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(8, 8), 0xFF0000u) << "blue inside the triangle";
    EXPECT_EQ(f.At(40, 40) & 0xFF0000u, 0u) << "no blue outside it";
}

TEST_F(DrawGameRun, RefusedCallsEndTheGameWithTheirMessage) {
    // Each pair is a script for the Create event and the message it must end with. The scripts
    // follow kFormat, so fmt is defined. Several bring the buffer into a particular state first
    // (never ended, deleted, ended, or frozen), because the refusal depends on that state as well
    // as on the arguments.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"vertex_submit(vertex_create_buffer(), 4, -1)",
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"b = vertex_create_buffer()\nvertex_delete_buffer(b)\nvertex_submit(b, 4, -1)",
         "vertex_submit: Illegal vertex buffer specified."},
        {"b = vertex_create_buffer()\nvertex_begin(b, fmt)\nvertex_normal(b, 0, 0, 1)",
         "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"b = vertex_create_buffer()\nvertex_begin(b, fmt)\nvertex_position(b, 0, 0)\nvertex_position(b, 1, 1)",
         "VERTEX BUILDER: element already written, must write the whole vertex first"},
        {"vertex_get_buffer_size(9)", "Vertex Buffer index is out of range"},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_submit_ext(b, 4, -1, -1, 3)",
         "vertex_submit_ext: offset cannot be a negative number!"},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_submit_ext(b, 7, -1, 0, 3)",
         "vertex_submit_ext: Primitive type error."},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_freeze(b)\nvertex_submit(b, 6, -1)",
         "vertex_submit: Primitive type error."},
        {"vertex_submit_ext(vertex_create_buffer(), 4, -1, 0, 3)",
         "vertex_submit_ext: Must finish with vertex_end() before submitting."},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_freeze(b)\nvertex_begin(b, fmt)",
         "Illegal vertex buffer specified"},
        {"vertex_format_begin()\nvertex_format_add_custom(9, 1)", "vertex_format_add_custom(): illegal types"},
    };
    // A refusal ends the game, so each case needs a player run of its own; the script is streamed
    // with each check to tell which case failed.
    for (const auto& [script, message] : refusals) {
        EntryRunResult r = Run(std::string(kFormat) + script, "print(\"stepped\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        // The Step event prints this word, so finding it would mean the game went on after the
        // error in Create.
        EXPECT_EQ(r.output.find("stepped"), std::string::npos) << script << "\n" << r.output;
        // A sanitizer's report can also end a process with status 1, the status expected above, so
        // the report is looked for by its text.
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << script << "\n" << r.output;
    }
}


TEST_F(DrawGameRun, AFormatDescribesItsElementsUntilItIsDeleted) {
    // Position 3d, colour, normal and texture coordinate: 12, 4, 12 and 8 bytes in that order.
    std::string create = "vertex_format_begin()\nvertex_format_add_position_3d()\nvertex_format_add_color()\n"
                         "vertex_format_add_normal()\nvertex_format_add_textcoord()\nf = vertex_format_end()\n"
                         "info = vertex_format_get_info(f)\nprint(struct_get(info, \"stride\"))\n"
                         "print(struct_get(info, \"num_elements\"))\nels = struct_get(info, \"elements\")\n";
    // Prints four lines for each element, in the order of the keys, so each row of the expected
    // text below is one element's usage, type, size and offset.
    for (int i = 0; i < 4; ++i)
        for (const char* key : {"usage", "type", "size", "offset"})
            create += "print(struct_get(array_get(els, " + std::to_string(i) + "), \"" + key + "\"))\n";
    // Asking about a deleted format yields undefined and does not end the game, which is why the
    // status is still 0.
    create += "vertex_format_delete(f)\nprint(vertex_format_get_info(f))\n";
    EntryRunResult r = Run(create, "");
    EXPECT_EQ(r.status, 0) << r.output;
    // Each offset is the sum of the sizes before it: 0, 0 + 12 = 12, 12 + 4 = 16, 16 + 12 = 28.
    // Adding the last 8 bytes gives the stride of 36 on the first line.
    EXPECT_NE(r.output.find("\n36\n4\n"
                            "1\n3\n12\n0\n"
                            "2\n5\n4\n12\n"
                            "3\n3\n12\n16\n"
                            "4\n2\n8\n28\n"
                            "undefined\n"),
              std::string::npos)
        << r.output;
}

// One triangle: its corner at (x, y), 12 pixels a side, each vertex written by the calls of the list with the
// corner's position put in for {x}, {y}.
std::string Vertices(const std::string& buffer, const std::string& format, int x, int y,
                     const std::string& calls) {
    // Unlike Triangle, this also creates the buffer, and it takes the format as the name of a
    // script variable, so the format must be made earlier in the same script.
    std::string s = buffer + " = vertex_create_buffer()\nvertex_begin(" + buffer + ", " + format + ")\n";
    const int corners[3][2] = {{x, y}, {x + 12, y}, {x, y + 12}};
    for (const auto& c : corners) {
        std::string v = calls;
        // Each search starts again from the front and ends when no placeholder is left; the digits
        // put in contain no braces, so the loop must finish. With x = 16 the second corner's {x}
        // becomes 28.
        for (size_t at; (at = v.find("{x}")) != std::string::npos;)
            v.replace(at, 3, std::to_string(c[0]));
        for (size_t at; (at = v.find("{y}")) != std::string::npos;)
            v.replace(at, 3, std::to_string(c[1]));
        s += v;
    }
    return s + "vertex_end(" + buffer + ")\n";
}

TEST_F(DrawGameRun, EveryWriterFillsItsElementAndTheTrianglesDrawInTheirColours) {
    // The formats vary how position and colour are stored. A custom element is given as a type and
    // a usage: usage 2 makes it the colour, so f4 keeps its colour as four floats (16 bytes) and
    // fb as four bytes. f1 adds a single float after the colour, which makes its stride 8 + 4 + 4
    // = 16.
    std::string create = R"(
vertex_format_begin()
vertex_format_add_position_3d()
vertex_format_add_color()
vertex_format_add_textcoord()
f3 = vertex_format_end()
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
f2 = vertex_format_end()
vertex_format_begin()
vertex_format_add_position_3d()
vertex_format_add_custom(4, 2)
f4 = vertex_format_end()
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_custom(6, 2)
fb = vertex_format_end()
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
vertex_format_add_custom(1, 4)
f1 = vertex_format_end()
)";
    create += Vertices("a", "f3", 0, 0, "vertex_position_3d(a, {x}, {y}, 0)\nvertex_color(a, 255, 1)\n"
                                        "vertex_texcoord(a, 0, 0)\n");
    // vertex_float2 fills the position element because that element is two floats. The word
    // 4278255360 is 0xFF00FF00, alpha 255 and green 255.
    create += Vertices("b", "f2", 16, 0, "vertex_float2(b, {x}, {y})\nvertex_argb(b, 4278255360)\n");
    // The four floats are red, green, blue and alpha from 0 to 1, so 0, 0, 1, 1 is opaque blue and
    // reads back as 0xFF0000.
    create += Vertices("c", "f4", 32, 0, "vertex_float3(c, {x}, {y}, 0)\nvertex_float4(c, 0, 0, 1, 1)\n");
    // The bytes come in the order red, green, blue, alpha: 255, 255, 0, 255 is opaque yellow,
    // 0x00FFFF in the frame.
    create += Vertices("d", "fb", 48, 0, "vertex_position(d, {x}, {y})\nvertex_ubyte4(d, 255, 255, 0, 255)\n");
    // The float after the colour has to be counted in the stride; otherwise the second and third
    // vertices would be read from the wrong place and the triangle would lose its shape.
    create += Vertices("g", "f1", 16, 16, "vertex_position(g, {x}, {y})\nvertex_colour(g, 16711935, 1)\n"
                                          "vertex_float1(g, 0.5)\n");
    // Two cyan triangles in one buffer; vertex_submit_ext draws the second alone.
    create += "h = vertex_create_buffer()\nvertex_begin(h, f2)\n";
    // Six vertices: 0 to 2 make the triangle at x = 32 and 3 to 5 the one at x = 48. Both have the
    // same colour, so only the place on the frame tells which was drawn.
    for (const int x : {32, 48})
        for (const auto& c : {std::pair{0, 0}, std::pair{12, 0}, std::pair{0, 12}})
            create += "vertex_position(h, " + std::to_string(x + c.first) + ", " + std::to_string(16 + c.second) +
                      ")\nvertex_colour(h, 16776960, 1)\n";
    create += "vertex_end(h)\nprint(vertex_get_number(h))\n";
    // The last two calls reach the end of h's six vertices. Offset 3 with a count of 100 has only
    // three vertices left and draws those; offset 6 leaves none, and the call neither draws nor
    // ends the game.
    const std::string step = "vertex_submit(a, 4, -1)\nvertex_submit(b, 4, -1)\nvertex_submit(c, 4, -1)\n"
                             "vertex_submit(d, 4, -1)\nvertex_submit(g, 4, -1)\n"
                             "vertex_submit_ext(h, 4, -1, 3, 100)\nvertex_submit_ext(h, 4, -1, 6, 3)\n";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("VERTEX BUILDER"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("out of order"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n6\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    // Most points lie 3 pixels right of and below a triangle's corner. With legs of 12 the long
    // edge is where the two distances add up to 12, so 3 + 3 is well inside, while (10, 10) adds
    // up to 20 and is outside.
    const struct {
        uint32_t x, y, colour;
        const char* what;
    } pixels[] = {
        {3, 3, 0x0000FF, "a 3d position, colour and texture coordinate"},
        {19, 3, 0x00FF00, "vertex_float2 as the position, vertex_argb's word as the colour"},
        {35, 3, 0xFF0000, "vertex_float3 as the position, four floats as the colour"},
        {51, 3, 0x00FFFF, "four bytes as the colour"},
        {19, 19, 0xFF00FF, "with a float after the colour"},
        {35, 19, 0, "the first triangle, not submitted"},
        {51, 19, 0xFFFF00, "the second, from vertex 3"},
        {10, 10, 0, "beyond the first triangle's long side"},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(f.At(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
}

TEST_F(DrawGameRun, ABufferGrowsByHalfPlusAVertexWhenItsNextVertexWouldNotFit) {
    // A buffer asked for 10 bytes has 256; stride 24 (3d position, colour, texture coordinate): ten vertices fit,
    // the eleventh grows it to 256 + 128 + 24.
    std::string create = "vertex_format_begin()\nvertex_format_add_position_3d()\nvertex_format_add_colour()\n"
                         "vertex_format_add_textcoord()\nf = vertex_format_end()\n"
                         "print(vertex_get_buffer_size(vertex_create_buffer()))\n"
                         "v = vertex_create_buffer_ext(10)\nprint(vertex_get_buffer_size(v))\nvertex_begin(v, f)\n";
    for (int i = 0; i < 11; ++i) {
        create += "vertex_position_3d(v, 0, 0, 0)\nvertex_colour(v, 0, 1)\nvertex_texcoord(v, 0, 0)\n";
        // Ten vertices have used 240 of the 256 bytes, so the size must still be 256 here; another
        // 24 would need 264, and that makes the eleventh vertex grow the buffer to 408.
        if (i == 9)
            create += "print(vertex_get_buffer_size(v))\n";
    }
    create += "vertex_end(v)\nprint(vertex_get_buffer_size(v))\nprint(vertex_get_number(v))\n";
    EntryRunResult r = Run(create, "");
    EXPECT_EQ(r.status, 0) << r.output;
    // In order: the default size, the raised minimum for a request of 10, the size after ten
    // vertices, the size after eleven, and the vertex count.
    EXPECT_NE(r.output.find("\n32768\n256\n256\n408\n11\n"), std::string::npos) << r.output;
}


// Formats that hold a position and a colour among other elements than the built-in shaders take (a normal without
// texture coordinates, a tangent, a second colour) draw their vertices in their own colours: their elements are
// read where the format puts them, not at the places of another layout.
TEST_F(DrawGameRun, FormatsWithElementsBesidesPositionAndColourDrawInTheirOwnColours) {
    // The colour lies at byte 20 in fn and fb and at byte 24 in ft. The stride alone does not tell
    // layouts apart: fn takes 24 bytes, as a 3d position, colour and texture coordinate do, but in
    // that layout the colour is at byte 12, which in fn is inside the normal.
    std::string create = R"(
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_normal()
vertex_format_add_colour()
fn = vertex_format_end()
vertex_format_begin()
vertex_format_add_position_3d()
vertex_format_add_custom(3, 8)
vertex_format_add_colour()
ft = vertex_format_end()
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_normal()
vertex_format_add_colour()
vertex_format_add_textcoord()
vertex_format_add_custom(2, 9)
fb = vertex_format_end()
)";
    create += Vertices("a", "fn", 0, 0, "vertex_position(a, {x}, {y})\nvertex_normal(a, 0, 0, 1)\n"
                                        "vertex_colour(a, 16777215, 1)\n");
    // The custom element has no writer named after its usage, so vertex_float3 fills it by its
    // type of three floats.
    create += Vertices("b", "ft", 16, 0, "vertex_position_3d(b, {x}, {y}, 0)\nvertex_float3(b, 1, 0, 0)\n"
                                         "vertex_colour(b, 65280, 1)\n");
    create += Vertices("c", "fb", 32, 0, "vertex_position(c, {x}, {y})\nvertex_normal(c, 0, 0, 1)\n"
                                         "vertex_colour(c, 255, 1)\nvertex_texcoord(c, 0, 0)\n"
                                         "vertex_float2(c, 1, 1)\n");
    EntryRunResult r = Run(create, "vertex_submit(a, 4, -1)\nvertex_submit(b, 4, -1)\nvertex_submit(c, 4, -1)\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("VERTEX BUILDER"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(3, 3), 0xFFFFFFu) << "position, normal and colour";
    EXPECT_EQ(f.At(19, 3), 0x00FF00u) << "position, tangent and colour";
    EXPECT_EQ(f.At(35, 3), 0x0000FFu) << "position, normal, colour, texture coordinate and binormal";
    EXPECT_EQ(f.At(10, 10), 0u) << "beyond the first triangle's long side";
}

// Each vertex written colour first: every vertex warns once, for vertex_colour, and the triangle is drawn as one
// written in order; four bytes of vertex_ubyte4 keep each argument's low byte.
TEST_F(DrawGameRun, VerticesWrittenOutOfOrderWarnAndStillDraw) {
    // Every colour is written while the position in front of it is still empty, so each vertex
    // begins out of order. Both elements still end up written, which completes the vertex.
    std::string create = std::string(kFormat) + "b = vertex_create_buffer()\nvertex_begin(b, fmt)\n";
    const int corners[3][2] = {{4, 4}, {28, 4}, {4, 28}};
    for (const auto& c : corners)
        create += "vertex_colour(b, 65280, 1)\nvertex_position(b, " + std::to_string(c[0]) + ", " +
                  std::to_string(c[1]) + ")\n";
    create += "vertex_end(b)\n"
              "vertex_format_begin()\nvertex_format_add_position()\nvertex_format_add_custom(6, 2)\n"
              "fb = vertex_format_end()\n";
    // Each argument is cut to its low byte: 511 is 0x1FF and gives 255, 256 is 0x100 and gives 0,
    // 767 is 0x2FF and gives 255. The result is magenta, not a clamped white.
    create += Vertices("u", "fb", 36, 4, "vertex_position(u, {x}, {y})\nvertex_ubyte4(u, 511, 256, 767, 255)\n");
    EntryRunResult r = Run(create, "vertex_submit(b, 4, -1)\nvertex_submit(u, 4, -1)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string warning =
        "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as "
        "format declaration\n";
    // Counting the hits shows that the warning comes once for each of the three vertices, not just
    // once for the buffer.
    size_t warnings = 0;
    for (size_t at = r.output.find(warning); at != std::string::npos; at = r.output.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 3u) << r.output;
    // The position is the second write and fills the gap that was left, so it must not warn.
    EXPECT_EQ(r.output.find("vertex_position - vertex buffer"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(8, 8), 0x00FF00u) << "the triangle written colour first";
    EXPECT_EQ(f.At(26, 26), 0u) << "beyond its long side";
    EXPECT_EQ(f.At(39, 7), 0xFF00FFu) << "bytes 255, 0, 255 of 511, 256 and 767";
}

// In release mode the fast writers fill a buffer that grows from 256 bytes through 90 vertices, the last three a
// visible triangle; a vertex is counted after as many writes as the format has elements, whatever their kinds.
// Back in the validating mode the same two positions in a row are refused.
TEST_F(DrawGameRun, ReleaseModeWritersFillGrowingBuffersAndCountWrites) {
    std::string create = std::string(kFormat) + "bvl_release_mode(true)\nv = vertex_create_buffer_ext(10)\n"
                                                "vertex_begin(v, fmt)\n";
    // 29 x 3 = 87 vertices, all at one point outside the frame. They make the buffer grow without
    // drawing anything; with the visible triangle there are 90 vertices, or 1080 bytes.
    for (int t = 0; t < 29; ++t)
        for (int k = 0; k < 3; ++k)
            create += "vertex_position(v, -50, -50)\nvertex_colour(v, 255, 1)\n";
    for (const auto& c : {std::pair{4, 4}, std::pair{28, 4}, std::pair{4, 28}})
        create += "vertex_position(v, " + std::to_string(c.first) + ", " + std::to_string(c.second) +
                  ")\nvertex_colour(v, 16711680, 1)\n";
    // Two positions fill two writes of a two-element format, so w counts one vertex. Release mode
    // is turned off only after the freeze, so every write above went through the fast writers.
    create += "vertex_end(v)\nprint(vertex_get_number(v))\nprint(vertex_get_buffer_size(v))\n"
              "w = vertex_create_buffer()\nvertex_begin(w, fmt)\nvertex_position(w, 0, 0)\nvertex_position(w, 1, 1)\n"
              "print(vertex_get_number(w))\nvertex_end(w)\nprint(vertex_freeze(v))\nbvl_release_mode(false)\n";
    EntryRunResult r = Run(create, "vertex_submit(v, 4, -1)");
    EXPECT_EQ(r.status, 0) << r.output;
    // Before each write the buffer grows by half plus a vertex when a vertex no longer fits after the write offset:
    // 256, 396, 606, 921, 1393.
    EXPECT_NE(r.output.find("\n90\n1393\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1\n0\n"), std::string::npos) << "two writes make a vertex; the freeze\n" << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(8, 8), 0xFF0000u) << "the last triangle, from the frozen buffer";
    EXPECT_EQ(f.At(26, 26), 0u) << "beyond it";

    // A separate run, since the refusal ends the game. Release mode is switched on and off again
    // first, to show that the checks really return and are not merely on from the start.
    r = Run(std::string(kFormat) + "bvl_release_mode(true)\nbvl_release_mode(false)\nb = vertex_create_buffer()\n"
                                   "vertex_begin(b, fmt)\nvertex_position(b, 0, 0)\nvertex_position(b, 1, 1)\n"
                                   "print(\"went on\")",
            "");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("VERTEX BUILDER: element already written, must write the whole vertex first"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
}

}  // namespace
