// The image variables as an instance's default drawing shows them: image_blend tints the sprite, image_alpha blends
// it over what lies below, image_xscale and image_yscale stretch it from its origin, image_angle turns it about
// its origin anticlockwise. Three instances of a white 8x8 box (origin at its top-left corner) in a black 64x48
// window: one at (8, 8) tinted red at full alpha and twice as wide, one at (40, 8) green at alpha 0.5 and twice
// as tall, one at (16, 40) turned by 90 degrees, so that it lies above its position. The room has no background
// to clear the application surface, where a second frame would blend over the first, so the first frame the player
// writes is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace {

using ImageVariablesDraw = GameRun;

std::string Set(const std::string& var, const std::string& value) {
    return "    push.d " + value + "\n    conv.d.v\n    pop.v.v self." + var + "\n";
}

TEST_F(ImageVariablesDraw, BlendAlphaScaleAndAngleReachTheDefaultDrawing) {
    const std::string layout = "window 64 48\nsprite spr_white 8 8 box ffffff\n"
                               "object obj_red sprite=spr_white\n  event 0 0 red_create\n  event 3 1 red_begin\n"
                               "object obj_green sprite=spr_white\n  event 0 0 green_create\n"
                               "object obj_turned sprite=spr_white\n  event 0 0 turned_create\n"
                               "room rm 64 48 30\n  instance obj_red 8 8\n  instance obj_green 40 8\n"
                               "  instance obj_turned 16 40\n";
    // Colours are written blue-green-red: 255 is red, 65280 green.
    const std::string source = ".code red_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n" +
                               Set("image_blend", "255") + Set("image_xscale", "2") + ".code green_create\n" +
                               Set("image_blend", "65280") + Set("image_alpha", "0.5") + Set("image_yscale", "2") +
                               ".code turned_create\n" + Set("image_angle", "90") +
                               ".code red_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                               "    pop.v.v global.frame\n" +
                               gamesrc::InFrame("end", 3, gamesrc::End());
    const EntryRunResult r = EntryRun({"-noaudio", "-game", Game("image.win", source, layout)}, dir,
                                      {"TAVELL_TEST_FRAME=" + (dir / "frame#.ppm").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir / "frame1.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 8, 24, 16, 0x0000FF)) << "red, 16 wide";
    EXPECT_TRUE(PlayerFrame_Block(f, 24, 8, 40, 16, 0)) << "nothing between";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 16, 24, 24, 0)) << "red is 8 tall";
    // Half of green over black, 16 tall.
    for (uint32_t y = 8; y < 24; ++y)
        for (uint32_t x = 40; x < 48; ++x) {
            const uint32_t c = f.At(x, y);
            EXPECT_EQ(c & 0xFF00FFu, 0u) << x << ", " << y;
            EXPECT_LE(std::abs(int((c >> 8) & 0xFF) - 128), 1) << x << ", " << y << ": " << std::hex << c;
        }
    EXPECT_TRUE(PlayerFrame_Block(f, 48, 8, 64, 24, 0)) << "green is 8 wide";
    EXPECT_TRUE(PlayerFrame_Block(f, 16, 32, 24, 40, 0xFFFFFF)) << "turned up from (16, 40)";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 24, 64, 32, 0)) << "nothing below the first two";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 32, 16, 40, 0)) << "nothing left of the turned one";
    EXPECT_TRUE(PlayerFrame_Block(f, 24, 32, 64, 40, 0)) << "nothing right of it";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 40, 64, 48, 0)) << "nothing below its position";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 8, 0)) << "nothing above";
}

}  // namespace
