// Games that build vertex formats and buffers and submit them, run through the built player: the frame it drew is
// written by the player's frame hook and read back here; refused calls end the game with their message.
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

class DrawGameRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_draw");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game after
    // its drawing, so the frame written last is the one it drew.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "DrawGame";
        if (!GameRun_AddOneObject(w, create, step))
            return {};
        const std::string path = (dir_ / "draw.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_, {"TAVELL_TEST_FRAME=" + FramePath(), "TAVELL_GL_DEBUG=1"});
    }
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }

    fs::path dir_;
};

// Three vertices of a (position, colour) buffer.
std::string Triangle(const std::string& buffer, int x, int y, int colour) {
    std::string s = "vertex_begin(" + buffer + ", fmt)\n";
    const int corners[3][2] = {{x, y}, {x + 24, y}, {x, y + 24}};
    for (const auto& c : corners)
        s += "vertex_position(" + buffer + ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n" +
             "vertex_colour(" + buffer + ", " + std::to_string(colour) + ", 1)\n";
    return s + "vertex_end(" + buffer + ")\n";
}

constexpr const char* kFormat = R"(
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
fmt = vertex_format_end()
)";

TEST_F(DrawGameRun, SubmittedBuffersAreOnTheFrame) {
    const std::string create = std::string(kFormat) + "red = vertex_create_buffer()\n" + Triangle("red", 4, 4, 255) +
                               "green = vertex_create_buffer()\n" + Triangle("green", 36, 4, 65280) +
                               "print(vertex_freeze(green))\nprint(vertex_get_number(red))\n";
    const std::string step = "vertex_submit(red, 4, -1)\nvertex_submit(green, 4, -1)";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n0\n3\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 64u) << r.output;
    ASSERT_EQ(f.height, 48u);
    EXPECT_EQ(f.At(8, 8), 0x0000FFu) << "the copied buffer's triangle";
    EXPECT_EQ(f.At(40, 8), 0x00FF00u) << "the frozen buffer's triangle";
    EXPECT_EQ(f.At(26, 26), 0u) << "past the red triangle's long edge";
    EXPECT_EQ(f.At(8, 40), 0u) << "below both";
}

TEST_F(DrawGameRun, ABinaryBufferBecomesVerticesItDraws) {
    // Three vertices written into a buffer as (x, y) floats and a colour word: blue, opaque.
    std::string create = std::string(kFormat) + "b = buffer_create(36, 1, 1)\n";
    const int corners[3][2] = {{4, 4}, {28, 4}, {4, 28}};
    for (const auto& c : corners)
        create += "buffer_write(b, 8, " + std::to_string(c[0]) + ")\nbuffer_write(b, 8, " + std::to_string(c[1]) +
                  ")\nbuffer_write(b, 5, 4294901760)\n";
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
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"vertex_submit(vertex_create_buffer(), 4, -1)",
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"b = vertex_create_buffer()\nvertex_delete_buffer(b)\nvertex_submit(b, 4, -1)",
         "vertex_submit: Illegal vertex buffer specified."},
        {"b = vertex_create_buffer()\nvertex_begin(b, fmt)\nvertex_normal(b, 0, 0, 1)",
         "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_freeze(b)\nvertex_begin(b, fmt)",
         "Illegal vertex buffer specified"},
        {"vertex_format_begin()\nvertex_format_add_custom(9, 1)", "vertex_format_add_custom(): illegal types"},
    };
    for (const auto& [script, message] : refusals) {
        EntryRunResult r = Run(std::string(kFormat) + script, "print(\"stepped\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("stepped"), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << script << "\n" << r.output;
    }
}

}  // namespace
