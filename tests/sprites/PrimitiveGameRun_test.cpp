// The primitive and colour built-ins run through the built player: a Step script clears the frame, sets colours
// and alpha and draws each kind of primitive in a corner of its own; the frame the player wrote shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class PrimitiveGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_primitives");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // drawColour: the options chunk's "@@DrawColour" (none: no options chunk).
    EntryRunResult Run(const std::string& step, const std::string& drawColour = "") {
        GameDataWriter w;
        w.general.gameName = "Primitives";
        if (!drawColour.empty()) {
            w.options.write = true;
            w.options.constants = {{"@@DrawColour", drawColour}};
        }
        if (!GameRun_AddOneObject(w, "", step))
            return {};
        const std::string path = (dir_ / "primitives.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1"});
    }
    fs::path dir_;
};

bool Near(uint32_t pixel, uint32_t colour, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((pixel >> shift) & 255) - int((colour >> shift) & 255)) > tolerance)
            return false;
    return true;
}

TEST_F(PrimitiveGameRun, EachPrimitiveLandsWhereItsArgumentsSay) {
    const std::string step = R"(
draw_clear(make_colour_rgb(16, 16, 16))
draw_set_colour(255)
draw_rectangle(2, 2, 11, 11, false)
draw_set_colour(make_colour_hsv(85, 255, 255))
draw_circle(30, 10, 6, false)
draw_set_color(16711680)
draw_triangle(40, 2, 60, 2, 40, 20, false)
draw_set_colour(16777215)
draw_line_width(2, 30, 20, 30, 6)
draw_healthbar(24, 24, 44, 34, 50, 4210752, 255, 65280, 0, true, false)
draw_primitive_begin(6)
draw_vertex_colour(46, 36, 16711935, 1)
draw_vertex_colour(62, 36, 16711935, 1)
draw_vertex_colour(62, 46, 16711935, 1)
draw_vertex_colour(46, 46, 16711935, 1)
draw_primitive_end()
draw_set_alpha(0.5)
draw_rectangle(2, 38, 12, 46, false)
draw_set_alpha(1)
print(draw_getpixel(6, 6))
print(colour_get_hue(draw_getpixel(30, 10)))
)";
    EntryRunResult r = Run(step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("255\n85\n"), std::string::npos) << "draw_getpixel reads back\n" << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 3, 3, 11, 11, 0x0000FF)) << "the filled rectangle";
    EXPECT_TRUE(PlayerFrame_Block(f, 28, 8, 33, 13, 0x00FF00)) << "the middle of the circle";
    EXPECT_TRUE(PlayerFrame_Block(f, 25, 3, 27, 5, 0x101010)) << "outside the circle";
    EXPECT_TRUE(PlayerFrame_Block(f, 42, 4, 48, 8, 0xFF0000)) << "inside the triangle";
    EXPECT_TRUE(PlayerFrame_Block(f, 55, 14, 60, 18, 0x101010)) << "beyond its long side";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 29, 19, 33, 0xFFFFFF)) << "the wide line";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 35, 19, 36, 0x101010)) << "below the wide line";
    EXPECT_TRUE(PlayerFrame_Block(f, 26, 27, 32, 32, 0x008080)) << "the bar at 50 in the middle colour";
    EXPECT_TRUE(PlayerFrame_Block(f, 37, 27, 43, 32, 0x404040)) << "the back beyond it";
    EXPECT_TRUE(PlayerFrame_Block(f, 48, 38, 60, 45, 0xFF00FF)) << "the script's fan";
    EXPECT_TRUE(Near(f.At(6, 42), 0x888888, 3)) << std::hex << f.At(6, 42) << ": white at half alpha over grey";
}

TEST_F(PrimitiveGameRun, TheGameStartsWithItsDefaultDrawColour) {
    EntryRunResult r = Run("draw_rectangle(0, 0, 63, 47, false)\nprint(draw_get_colour())\nprint(draw_get_alpha())",
                           "0xFF00FF00");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("65280\n1\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 2, 2, 60, 44, 0x00FF00));
}

} // namespace
