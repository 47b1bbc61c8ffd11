// The primitive and colour built-ins run through the built player: a Step script clears the frame, sets colours
// and alpha and draws each kind of primitive in a corner of its own; the frame the player wrote shows them. Also
// the colour forms' corner and centre colours, the circle precision, outlines, rounded corners, arrows, buttons,
// the clears of colour, depth and stencil, script primitives textured from a sprite's entry, and paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// Writes a small game file whose one object runs the test's script, has the built player run it,
// and judges the result by exit status, printed text and the frame written as a PPM. Tests that
// look at pixels first check how the run ended and that the frame is 64 wide, since the reads that
// follow use fixed positions. Colours are compared as 0xBBGGRR words with red in the low byte, the
// order the scripts use, so 255 is red. Shapes with crisp edges are compared exactly, blended or
// shaded ones within a tolerance per channel. A test's runs share one directory, which goes when
// the test ends.
class PrimitiveGameRun : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so a player that was not built gives
    // one clear message instead of a failed run in each test.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_primitives");
    }
    // Removes the game file and the frame together, so a test has to read its frame before it
    // returns.
    void TearDown() override { fs::remove_all(dir_); }
    // drawColour: the options chunk's "@@DrawColour" (none: no options chunk).
    // addAssets adds sprites and their pages before the object and room are written.
    EntryRunResult Run(const std::string& step, const std::string& drawColour = "",
                       const std::function<void(GameDataWriter&)>& addAssets = nullptr) {
        GameDataWriter w;
        w.general.gameName = "Primitives";
        if (addAssets)
            addAssets(w);
        // An empty colour leaves w.options untouched, which is how the other tests get the
        // player's own starting colour.
        if (!drawColour.empty()) {
            w.options.write = true;
            w.options.constants = {{"@@DrawColour", drawColour}};
        }
        // A game that could not be put together gives a default result without starting the
        // player.
        if (!GameRun_AddOneObject(w, "", step))
            return {};
        const std::string path = (dir_ / "primitives.win").string();
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a result.
        EXPECT_TRUE(w.WriteFile(path));
        // The frame goes to one fixed name, so a test that calls Run again has to read the first
        // frame before the second run. A "GL error" in the output is what the first test looks
        // for.
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1"});
    }
    // Set by SetUp once the player is known to exist; it holds primitives.win and frame.ppm.
    fs::path dir_;
};

// A pixel of the frame and the colour it should have.
struct Pixel {
    // The colour is compared for equality with the whole word from At, so its top byte has to stay
    // 0.
    uint32_t x, y, colour;
    // Shown when the pixel differs. It is a bare pointer, so it has to outlive the check; the
    // tests pass string literals.
    const char* what;
};

// Goes on after a mismatch, so one run reports all the wrong pixels. The positions are not checked
// against the frame's size here; callers assert its width first.
void ExpectPixels(const PlayerFrame& f, const std::vector<Pixel>& pixels) {
    for (const auto& p : pixels)
        EXPECT_EQ(f.At(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
}

// Compares the red, green and blue bytes one by one, at shifts 0, 8 and 16, and ignores the top
// byte. The tolerance is inclusive: 0x858585 is near 0x888888 at 3, while one channel off by 4 is
// enough to fail.
bool Near(uint32_t pixel, uint32_t colour, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((pixel >> shift) & 255) - int((colour >> shift) & 255)) > tolerance)
            return false;
    return true;
}

// Each shape has an area of its own in the 64 x 48 frame, so a misplaced one shows up as a wrong
// colour at a known position.
TEST_F(PrimitiveGameRun, EachPrimitiveLandsWhereItsArgumentsSay) {
    // The grey clear, 0x101010, differs from black, so an area nothing was drawn on can be told
    // from one drawn black. The alpha goes back to 1 after the translucent rectangle, before the
    // pixels are read back.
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
    // 255 is the red of the filled rectangle at (6, 6), and 85 the hue of the circle's pixel at
    // (30, 10), the same hue its colour was made from. Both reads happen in the step that drew the
    // shapes, so the drawing has to have reached the target by then.
    EXPECT_NE(r.output.find("255\n85\n"), std::string::npos) << "draw_getpixel reads back\n" << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The block ends short of the shape's outermost pixels, so the test does not settle which edge
    // pixels are covered. The blocks for the other shapes leave a similar margin.
    EXPECT_TRUE(PlayerFrame_Block(f, 3, 3, 11, 11, 0x0000FF)) << "the filled rectangle";
    EXPECT_TRUE(PlayerFrame_Block(f, 28, 8, 33, 13, 0x00FF00)) << "the middle of the circle";
    EXPECT_TRUE(PlayerFrame_Block(f, 25, 3, 27, 5, 0x101010)) << "outside the circle";
    EXPECT_TRUE(PlayerFrame_Block(f, 42, 4, 48, 8, 0xFF0000)) << "inside the triangle";
    // The long side runs from (60, 2) to (40, 20), so at x = 55 it is at y = 6.5; the block starts
    // at y = 14, well past it.
    EXPECT_TRUE(PlayerFrame_Block(f, 55, 14, 60, 18, 0x101010)) << "beyond its long side";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 29, 19, 33, 0xFFFFFF)) << "the wide line";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 35, 19, 36, 0x101010)) << "below the wide line";
    // Half way between the low colour 255 (red) and the high colour 65280 (green) gives about 128
    // in both channels, 0x008080. The bar spans x 24 to 44, so at 50 it ends near x = 34, and the
    // next block, from x = 37, shows the back colour 4210752, which is 0x404040.
    EXPECT_TRUE(PlayerFrame_Block(f, 26, 27, 32, 32, 0x008080)) << "the bar at 50 in the middle colour";
    EXPECT_TRUE(PlayerFrame_Block(f, 37, 27, 43, 32, 0x404040)) << "the back beyond it";
    EXPECT_TRUE(PlayerFrame_Block(f, 48, 38, 60, 45, 0xFF00FF)) << "the script's fan";
    // White at 0.5 over 16 gives 127.5 + 8 = 135.5 in each channel, next to 0x88 = 136; the
    // tolerance takes up rounding.
    EXPECT_TRUE(Near(f.At(6, 42), 0x888888, 3)) << std::hex << f.At(6, 42) << ": white at half alpha over grey";
}

// The script sets neither colour nor alpha, so what it prints and draws comes from the options
// alone. 0xFF00FF00 is read back as 65280, without its top byte, and the alpha as 1.
TEST_F(PrimitiveGameRun, TheGameStartsWithItsDefaultDrawColour) {
    EntryRunResult r = Run("draw_rectangle(0, 0, 63, 47, false)\nprint(draw_get_colour())\nprint(draw_get_alpha())",
                           "0xFF00FF00");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("65280\n1\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The rectangle covers the frame; the block leaves out a margin at its edges.
    EXPECT_TRUE(PlayerFrame_Block(f, 2, 2, 60, 44, 0x00FF00));
}

// Every channel of the pixel within the tolerance of the colour's (both 0xBBGGRR).
::testing::AssertionResult Shade(const PlayerFrame& f, uint32_t x, uint32_t y, uint32_t colour, int tolerance) {
    // A tolerance of 0 makes this an exact comparison, which the tests use for areas that have to
    // stay black. The message gives the pixel's real value, which a plain bool could not.
    if (Near(f.At(x, y), colour, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y)
                                         << ", not near " << colour;
}

// Each name of the script with its other spelling: "_colour" for "_color" and back.
std::string OtherSpelling(std::string s) {
    std::string out;
    // The loop has no step of its own: each branch moves on by what it consumed. Replaced text
    // goes to out and is not scanned again, so a name is not swapped back. compare cuts its count
    // at the end of the string, so no length check is needed near the end. "draw_point_colour("
    // becomes "draw_point_color(".
    for (size_t at = 0; at < s.size();) {
        if (s.compare(at, 7, "_colour") == 0) {
            out += "_color";
            at += 7;
        } else if (s.compare(at, 6, "_color") == 0) {
            out += "_colour";
            at += 6;
        } else {
            out += s[at++];
        }
    }
    return out;
}

// One script is run in both spellings and has to give the same picture, so a built-in registered
// under one name but not the other fails here.
TEST_F(PrimitiveGameRun, TheColourFormsShadeFromTheColoursOfTheirCornersAndCentres) {
    // Red 255, green 65280, blue 16711680, white 16777215, yellow 65535; the last rectangle's colours carry a full
    // alpha byte, which the draw alpha of 0.5 replaces.
    const std::string step = R"(
draw_clear(0)
draw_rectangle_colour(2, 2, 17, 17, 255, 65280, 16711680, 16777215, false)
draw_triangle_colour(20, 2, 36, 2, 20, 18, 255, 65280, 16711680, false)
draw_circle_colour(50, 10, 8, 65535, 16711680, false)
draw_ellipse_colour(2, 22, 30, 34, 255, 65280, false)
draw_roundrect_colour(34, 22, 62, 34, 16711680, 255, false)
draw_line_colour(0, 36.5, 30, 36.5, 65280, 65280)
draw_point_colour(39.5, 37.5, 65535)
draw_line_width_colour(2, 42, 30, 42, 4, 255, 16711680)
draw_set_alpha(0.5)
draw_rectangle_colour(48, 38, 62, 46, 4278190335, 4278190335, 4278190335, 4278190335, false)
)";
    for (const std::string& script : {step, OtherSpelling(step)}) {
        // Adds the script to any failure message, which tells which spelling failed.
        SCOPED_TRACE(script);
        EntryRunResult r = Run(script);
        // A fatal failure here ends the whole test, so the second spelling is not tried after the
        // first one breaks.
        ASSERT_TRUE(GameRun_EndedClean(r));
        const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
        ASSERT_EQ(f.width, 64u) << r.output;
        // The four colours go clockwise from the top-left. The samples lie a pixel or so inside
        // the corners, where the shading has already moved on: over the 15 pixels from 2 to 17 a
        // channel changes by 17 a pixel, so two pixels in it is off by about 34, within 48.
        EXPECT_TRUE(Shade(f, 3, 3, 0x0000FF, 48)) << "the rectangle's top-left corner in col1";
        EXPECT_TRUE(Shade(f, 17, 3, 0x00FF00, 48)) << "its top-right corner in col2";
        EXPECT_TRUE(Shade(f, 17, 17, 0xFF0000, 48)) << "its bottom-right corner in col3";
        EXPECT_TRUE(Shade(f, 3, 17, 0xFFFFFF, 48)) << "its bottom-left corner in col4";
        EXPECT_TRUE(Shade(f, 21, 3, 0x0000FF, 48)) << "the triangle's first corner";
        EXPECT_TRUE(Shade(f, 34, 3, 0x00FF00, 48)) << "its second corner";
        EXPECT_TRUE(Shade(f, 21, 16, 0xFF0000, 48)) << "its third corner";
        // The long side joins (36, 2) and (20, 18), where x + y is 38; here the sum is 50. Nothing
        // is drawn there, so the match has to be exact.
        EXPECT_TRUE(Shade(f, 34, 16, 0, 0)) << "beyond its long side";
        EXPECT_TRUE(Shade(f, 50, 10, 0x00FFFF, 40)) << "the circle's centre in col1";
        // About 7.6 from the centre with a radius of 8, so nearly all of the way to the outer
        // colour.
        EXPECT_TRUE(Shade(f, 57, 11, 0xFF0000, 48)) << "near its edge in col2";
        EXPECT_TRUE(Shade(f, 44, 4, 0, 0)) << "the corner of its box, outside it";
        EXPECT_TRUE(Shade(f, 16, 28, 0x0000FF, 40)) << "the ellipse's centre in col1";
        EXPECT_TRUE(Shade(f, 4, 23, 0, 0)) << "the corner of its box, outside it";
        EXPECT_TRUE(Shade(f, 48, 28, 0xFF0000, 40)) << "the rounded rectangle's centre in col1";
        EXPECT_TRUE(Shade(f, 35, 23, 0, 0)) << "its cut corner";
        // A line asked for at y = 36.5 would fall in row 36, but it is drawn in row 37. The two
        // blocks are one row high and together pin the shift: the first has to be filled, the
        // second empty.
        EXPECT_TRUE(PlayerFrame_Block(f, 2, 37, 30, 38, 0x00FF00)) << "the thin line one pixel down and right";
        EXPECT_TRUE(PlayerFrame_Block(f, 2, 36, 30, 37, 0)) << "where the thin line was asked for";
        EXPECT_TRUE(PlayerFrame_Block(f, 40, 38, 41, 39, 0x00FFFF)) << "the point one pixel down and right";
        EXPECT_TRUE(PlayerFrame_Block(f, 39, 37, 40, 38, 0)) << "where the point was asked for";
        EXPECT_TRUE(Shade(f, 4, 42, 0x0000FF, 48)) << "the wide line's start in col1";
        EXPECT_TRUE(Shade(f, 29, 42, 0xFF0000, 48)) << "its end in col2";
        // A width of 4 about y = 42 reaches from 40 to 44, so row 46 stays black.
        EXPECT_TRUE(Shade(f, 16, 46, 0, 0)) << "beyond its width";
        // 4278190335 is 0xFF0000FF, red with an alpha byte of 255. At the draw alpha of 0.5 over
        // black it gives 127.5, close to 0x7F; had the colour's own alpha been used, the pixel
        // would be full red.
        EXPECT_TRUE(Shade(f, 55, 42, 0x00007F, 3)) << "red at the draw alpha, not the colours' own";
    }
}


// Some pixel of the block [x0, x1) x [y0, y1) has the colour.
::testing::AssertionResult AnyIn(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                 uint32_t colour) {
    // For edges a pixel thin whose exact row or column a test leaves open. The match is exact and
    // the first one ends the search; an empty block counts as a failure, as it holds no pixel.
    for (uint32_t j = y0; j < y1; ++j)
        for (uint32_t i = x0; i < x1; ++i)
            if (f.At(i, j) == colour)
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no pixel of (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                         << ") is " << std::hex << colour;
}

TEST_F(PrimitiveGameRun, TheCirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
    // Each value printed after its setting; then a circle of 4 sides is a diamond that leaves out the pixel at
    // (6, 6), which a circle of 64 sides of the same size covers.
    const std::string step = R"(
print(draw_get_circle_precision())
draw_set_circle_precision(5)
print(draw_get_circle_precision())
draw_set_circle_precision(63)
print(draw_get_circle_precision())
draw_set_circle_precision(100)
print(draw_get_circle_precision())
draw_set_circle_precision(2)
print(draw_get_circle_precision())
draw_set_circle_precision(-7)
print(draw_get_circle_precision())
draw_set_circle_precision(64)
print(draw_get_circle_precision())
draw_set_circle_precision(8)
print(draw_get_circle_precision())
draw_clear(0)
draw_set_colour(16777215)
draw_set_circle_precision(4)
draw_circle(10, 10, 8, false)
draw_ellipse(30, 2, 46, 18, false)
draw_set_circle_precision(64)
draw_circle(10, 30, 8, false)
draw_ellipse(30, 22, 46, 38, false)
)";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    // The first number is the starting value of 24. After it, values are rounded down to a
    // multiple of 4 and held between 4 and 64: 5 gives 4, 63 gives 60, 100 gives 64, 2 and -7 give
    // 4, while 64 and 8 stay as they are.
    EXPECT_NE(r.output.find("\n24\n4\n60\n64\n4\n4\n64\n8\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The samples sit at the same offset, (-4, -4), from the centre of their shape: (6, 6) from
    // (10, 10), (34, 6) from (38, 10), and the same pair 20 lower. The ellipses have both radii 8,
    // so they have to agree with the circles.
    const std::vector<Pixel> pixels = {
        {10, 10, 0xFFFFFF, "the diamond's centre"},      {6, 6, 0, "outside the diamond's side"},
        {10, 30, 0xFFFFFF, "the round circle's centre"}, {6, 26, 0xFFFFFF, "inside the round circle"},
        {34, 6, 0, "outside the four-sided ellipse"},    {34, 26, 0xFFFFFF, "inside the round ellipse"},
    };
    ExpectPixels(f, pixels);
}

// Filled and outlined forms are told apart by their middle pixel, corner radii by the pixel just
// inside the corner of the box.
TEST_F(PrimitiveGameRun, OutlinesRoundedCornersArrowsAndButtonsAreShapedAsAsked) {
    const std::string step = R"(
draw_clear(0)
draw_set_colour(255)
draw_roundrect(2, 2, 22, 18, false)
draw_roundrect_ext(26, 2, 40, 18, 0, 0, 0)
draw_ellipse(44, 2, 62, 18, true)
draw_roundrect_colour(2, 22, 22, 38, 65280, 16711680, true)
draw_roundrect_colour_ext(26, 22, 40, 38, 4, 4, 65280, 16711680, 1)
draw_set_colour(16777215)
draw_arrow(44, 40, 62, 40, 30)
draw_arrow(44, 24, 62, 24, 4)
draw_line(2, 43.5, 20, 43.5)
draw_point(30.5, 44.5)
print(draw_get_color())
)";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    EXPECT_NE(r.output.find("\n16777215\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(3, 3), 0u) << "the corner the radius of 10 cuts off";
    EXPECT_EQ(f.At(12, 10), 0x0000FFu) << "the rounded rectangle's middle";
    EXPECT_EQ(f.At(3, 10), 0x0000FFu) << "the middle of its left edge";
    EXPECT_EQ(f.At(27, 3), 0x0000FFu) << "the corner a radius of 0 keeps";
    EXPECT_EQ(f.At(53, 10), 0u) << "inside the outlined ellipse";
    // Searched for in a few columns about x = 44, because the test does not fix which one the thin
    // edge falls in.
    EXPECT_TRUE(AnyIn(f, 43, 8, 47, 13, 0x0000FF)) << "its left edge";
    EXPECT_EQ(f.At(12, 30), 0u) << "inside the outlined rounded rectangle";
    EXPECT_TRUE(AnyIn(f, 10, 21, 14, 25, 0xFF0000)) << "its top edge in the edge colour";
    // Green is the first colour, which a filled shape has at its centre. The search covers the
    // whole shape with a margin, so a green pixel anywhere in it fails.
    EXPECT_FALSE(AnyIn(f, 0, 20, 24, 40, 0x00FF00)) << "no centre colour in an outline";
    EXPECT_EQ(f.At(33, 30), 0u) << "inside the outline, read as a number above 0";
    EXPECT_TRUE(AnyIn(f, 31, 37, 36, 41, 0xFF0000)) << "its bottom edge";
    // The size asked for is 30 but the line is 18 long, and the head then reaches back over the
    // line to near its start at x = 44. This sample and the next lie on either side of the line at
    // y = 40.
    EXPECT_EQ(f.At(46, 37), 0xFFFFFFu) << "the head of an arrow as long as its line";
    EXPECT_EQ(f.At(46, 45), 0xFFFFFFu) << "the same head below the line";
    EXPECT_EQ(f.At(60, 36), 0u) << "beyond the head's side";
    EXPECT_EQ(f.At(60, 24), 0xFFFFFFu) << "the small head on its line";
    // The head of size 4 with its tip at x = 62 starts near x = 58, where it is at or below 2 away
    // from the line only in name: this pixel has to stay black.
    EXPECT_EQ(f.At(58, 22), 0u) << "beyond the small head";
    EXPECT_EQ(f.At(50, 22), 0u) << "above the small arrow's line";
    EXPECT_TRUE(PlayerFrame_Block(f, 3, 44, 20, 45, 0xFFFFFF)) << "the thin line one pixel down";
    EXPECT_TRUE(PlayerFrame_Block(f, 3, 43, 20, 44, 0)) << "where it was asked for";
    EXPECT_TRUE(PlayerFrame_Block(f, 31, 45, 32, 46, 0xFFFFFF)) << "the point one pixel down and right";
    EXPECT_TRUE(PlayerFrame_Block(f, 30, 44, 31, 45, 0)) << "where the point was asked for";
}

// The outline argument of draw_triangle and draw_roundrect_ext is true above 0; the other primitives read it as a
// boolean, true above 0.5. An outline of 0.3 is drawn as an outline by the first two and filled by the others.
TEST_F(PrimitiveGameRun, OutlineArgumentsAreReadAsNumbersOrAsBooleans) {
    const std::string step = R"(
draw_clear(0)
draw_set_colour(16777215)
draw_triangle(2, 2, 18, 2, 2, 18, 0.3)
draw_triangle_colour(22, 2, 38, 2, 22, 18, 16777215, 16777215, 16777215, 0.3)
draw_roundrect_ext(42, 2, 60, 18, 4, 4, 0.3)
draw_roundrect(2, 24, 20, 42, 0.3)
draw_rectangle(24, 24, 40, 42, 0.6)
draw_circle(52, 33, 8, 0.3)
)";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The samples lie well inside their shapes, so black there means an outline and white a fill.
    const std::vector<Pixel> pixels = {
        {6, 6, 0, "draw_triangle at 0.3: an outline"},        {26, 6, 0xFFFFFF, "draw_triangle_colour at 0.3: filled"},
        {51, 10, 0, "draw_roundrect_ext at 0.3: an outline"}, {11, 33, 0xFFFFFF, "draw_roundrect at 0.3: filled"},
        {32, 33, 0, "draw_rectangle at 0.6: an outline"},     {52, 33, 0xFFFFFF, "draw_circle at 0.3: filled"},
    };
    ExpectPixels(f, pixels);
    // A black middle would also be seen if the shape had not been drawn at all, so the three
    // outlined shapes are searched for an edge as well.
    EXPECT_TRUE(AnyIn(f, 1, 1, 20, 5, 0xFFFFFF)) << "the triangle's outline is drawn";
    EXPECT_TRUE(AnyIn(f, 41, 1, 62, 5, 0xFFFFFF)) << "the rounded rectangle's outline is drawn";
    EXPECT_TRUE(AnyIn(f, 23, 23, 42, 27, 0xFFFFFF)) << "the rectangle's outline is drawn";
}

// The last argument is true for a button that is up. Swapping it exchanges the light and dark
// edges and leaves the face in the draw colour.
TEST_F(PrimitiveGameRun, ButtonsAreLitFromTheTopLeftWhenUpAndFromTheBottomRightWhenDown) {
    const std::string step = R"(
draw_clear(0)
draw_set_colour(255)
draw_button(2, 2, 21, 21, true)
draw_button(24, 2, 43, 21, false)
)";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The edge samples lie one pixel inside the box on each side. The last one, at x = 23, lies
    // between the first button's right side at 21 and the second's left side at 24, and shows that
    // neither spills over.
    const std::vector<Pixel> pixels = {
        {3, 3, 0xFFFFFF, "up: light at the top-left"},
        {3, 12, 0xFFFFFF, "up: light down the left"},
        {20, 20, 0x808080, "up: dark at the bottom-right"},
        {20, 12, 0x808080, "up: dark down the right"},
        {12, 12, 0x0000FF, "up: the face in the draw colour"},
        {25, 3, 0x808080, "down: dark at the top-left"},
        {42, 20, 0xFFFFFF, "down: light at the bottom-right"},
        {34, 12, 0x0000FF, "down: the face"},
        {23, 12, 0, "between the buttons"},
    };
    ExpectPixels(f, pixels);
}


// Arguments that are left out or undefined leave their buffer as it was, so the values from one
// clear have to survive the next one that does not name them.
TEST_F(PrimitiveGameRun, ClearsTouchOnlyWhatTheyAreGiven) {
    // u holds undefined (what draw_set_alpha returns). A surface shows the colour clears; on the frame, stencil
    // clears decide which of four rectangles a stencil test equal to 1 lets through.
    const std::string step = R"(
u = draw_set_alpha(1)
s = surface_create(8, 8)
surface_set_target(s)
draw_clear(255)
draw_clear_ext()
surface_reset_target()
print(surface_getpixel_ext(s, 1, 1))
surface_set_target(s)
draw_clear_ext(65280, 0.5, u, u)
surface_reset_target()
print(surface_getpixel_ext(s, 1, 1))
surface_set_target(s)
draw_clear_ext(u, u, 1, 0)
surface_reset_target()
print(surface_getpixel_ext(s, 1, 1))
surface_set_target(s)
draw_clear_ext(16711680, 7, 1, 0)
surface_reset_target()
print(surface_getpixel_ext(s, 1, 1))
draw_clear(0)
draw_set_colour(16777215)
gpu_set_stencil_enable(true)
gpu_set_stencil_func(3)
gpu_set_stencil_ref(1)
draw_clear_stencil(0)
draw_rectangle(2, 2, 13, 13, false)
draw_clear_stencil(1)
draw_rectangle(18, 2, 29, 13, false)
draw_clear_ext(u, u, u, 0)
draw_rectangle(34, 2, 45, 13, false)
draw_clear_ext(u, u, u, 1)
draw_rectangle(50, 2, 61, 13, false)
gpu_set_stencil_enable(false)
)";
    // The surface's printed values hold alpha in the top byte. draw_clear_ext() without arguments
    // leaves the red of the clear before it, 0xFF0000FF; an alpha of 0.5 is stored as 127, giving
    // 0x7F00FF00; an alpha of 7 is held to full, giving 0xFFFF0000.
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    // Opaque red; green at alpha 127; the same after a clear of depth and stencil only; opaque blue.
    EXPECT_NE(r.output.find("\n4278190335\n2130771712\n2130771712\n4294901760\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 3, 3, 13, 13, 0)) << "stencil cleared to 0 by draw_clear_stencil";
    // This rectangle is drawn before both draw_clear_ext calls, so its still being white also
    // shows that a clear given only a stencil value leaves the colours alone.
    EXPECT_TRUE(PlayerFrame_Block(f, 19, 3, 29, 13, 0xFFFFFF)) << "stencil cleared to 1 by draw_clear_stencil";
    EXPECT_TRUE(PlayerFrame_Block(f, 35, 3, 45, 13, 0)) << "stencil cleared to 0 by draw_clear_ext";
    EXPECT_TRUE(PlayerFrame_Block(f, 51, 3, 61, 13, 0xFFFFFF)) << "stencil cleared to 1 by draw_clear_ext";
}

TEST_F(PrimitiveGameRun, RefusedClearsEndTheGameWithTheirMessage) {
    // Colour and alpha have to be given together: the first script leaves the alpha out, the
    // second passes an undefined colour with an alpha. The third passes one argument too many.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"draw_clear_ext(255)", "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"u = draw_set_alpha(1)\ndraw_clear_ext(u, 1)",
         "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {"draw_clear_stencil(0, 1)", "draw_clear_stencil() - should be passed a single parameter"},
    };
    for (const auto& [script, message] : refusals) {
        // The print after the refused call is a marker: were the script to go on, "cleared" would
        // be in the output. None of the expected messages contains that word.
        EntryRunResult r = Run(script + "\nprint(\"cleared\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("cleared"), std::string::npos) << script << "\n" << r.output;
    }
}


// A 32 x 16 page whose left half is magenta and whose right half holds the sprite spr_quarters: four 8 x 8
// quarters, red, green (top), blue, white (bottom).
void AddQuarterSprite(GameDataWriter& w) {
    // Words are 0xAABBGGRR, so this fill is opaque magenta. Texture coordinates taken over the
    // whole page instead of the sprite's entry would bring it into the picture.
    std::vector<uint32_t> px(32 * 16, 0xFFFF00FFu);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            px[size_t(y) * 32 + size_t(x)] =
                y < 8 ? (x < 24 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 24 ? 0xFFFF0000u : 0xFFFFFFFFu);
    // The order matters: the entry needs the page's index, and the sprite refers to the entry by
    // its place in the list, 0.
    const int page = w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(16, 0, 16, 16, int16_t(page))});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_quarters", 16, 16, {0})});
}

// Four vertices of a strip over the square (x, y) to (x + 16, y + 16), with (u, v) from 0 to 1 when the call takes
// them, and the colour and alpha when it takes those.
std::string Square(const std::string& call, int x, int y, const std::string& colourAlpha = "") {
    std::string s;
    // Top-left, top-right, bottom-left, bottom-right: the order in which a strip's two triangles,
    // the first three corners and the last three, fill the square.
    const int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Read from the name of the call, so a built-in that takes texture coordinates has to have
    // "texture" in it.
    const bool textured = call.find("texture") != std::string::npos;
    for (const auto& c : corners) {
        s += call + "(" + std::to_string(x + 16 * c[0]) + ", " + std::to_string(y + 16 * c[1]);
        if (textured)
            s += ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]);
        // The second line of Square("draw_vertex_texture_colour", 20, 0, "65280, 1") reads
        // draw_vertex_texture_colour(36, 0, 1, 0, 65280, 1).
        s += (colourAlpha.empty() ? "" : ", " + colourAlpha) + ")\n";
    }
    return s;
}

TEST_F(PrimitiveGameRun, ScriptPrimitivesMapTheirTextureCoordinatesIntoTheSpritesEntry) {
    std::string step = "draw_clear(0)\nt = sprite_get_texture(0, 0)\n";
    step += "draw_primitive_begin_texture(5, t)\n" + Square("draw_vertex_texture", 0, 0) + "draw_primitive_end()\n";
    step += "draw_primitive_begin_texture(5, t)\n" + Square("draw_vertex_texture_colour", 20, 0, "65280, 1") +
            "draw_primitive_end()\n";
    step += "draw_primitive_begin_texture(5, t)\n" + Square("draw_vertex_texture_color", 40, 0, "16711680, 1") +
            "draw_primitive_end()\n";
    step += "draw_set_colour(65535)\ndraw_primitive_begin(5)\n" + Square("draw_vertex", 0, 24) +
            "draw_primitive_end()\n";
    // Drawn twice at half alpha: three quarters of red over black.
    step += "draw_primitive_begin(5)\n" + Square("draw_vertex_color", 20, 24, "255, 0.5") +
            "draw_primitive_end()\ndraw_primitive_end()\n";
    // A triangle list of two vertices has no triangle.
    step += "draw_primitive_begin(4)\ndraw_vertex(40, 24)\ndraw_vertex(60, 24)\ndraw_primitive_end()\n";
    EntryRunResult r = Run(step, "", AddQuarterSprite);
    ASSERT_TRUE(GameRun_EndedClean(r));
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The 16 x 16 sprite is drawn on a 16 x 16 square, so its quarters fall on whole 8 x 8 blocks
    // and can be compared exactly. A vertex colour multiplies the texture channel by channel: red
    // times green is black, white times green is green.
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {0, 0, 8, 8, 0x0000FF, "the sprite's red quarter, none of the page's magenta"},
        {8, 0, 16, 8, 0x00FF00, "its green quarter"},
        {0, 8, 8, 16, 0xFF0000, "its blue quarter"},
        {8, 8, 16, 16, 0xFFFFFF, "its white quarter"},
        {20, 0, 28, 8, 0, "red under green: black"},
        {28, 0, 36, 8, 0x00FF00, "green under green"},
        {28, 8, 36, 16, 0x00FF00, "white under green"},
        {40, 0, 48, 8, 0, "red under blue"},
        {48, 8, 56, 16, 0xFF0000, "white under blue"},
        {0, 24, 16, 40, 0x00FFFF, "untextured vertices in the draw colour"},
        {40, 24, 64, 40, 0, "no triangle of two vertices"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(f, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
    // The first pass at alpha 0.5 leaves 127.5 of red, the second 127.5 + 63.75 = 191.25, and 0xBF
    // is 191. A single pass would stay near 0x80.
    EXPECT_TRUE(Near(f.At(28, 32), 0x0000BF, 3)) << std::hex << f.At(28, 32) << ": half red drawn twice";
}

// A script primitive keeps its first 1001 vertices: a point list of 1001 points off the frame takes no 1002nd,
// while the same point as the only vertex of another list is drawn; a line list of one vertex draws nothing.
TEST_F(PrimitiveGameRun, AScriptPrimitiveKeepsItsFirst1001Vertices) {
    std::string step = "draw_clear(0)\ndraw_set_colour(16777215)\ndraw_primitive_begin(1)\n";
    // Fills the list up with points left of and above the frame, so they leave no trace and a
    // pixel at (20, 20) could come only from the vertex after them.
    for (int i = 0; i < 1001; ++i)
        step += "draw_vertex(-5, -5)\n";
    step += "draw_vertex(20.5, 20.5)\ndraw_primitive_end()\n"
            "draw_primitive_begin(1)\ndraw_vertex(30.5, 20.5)\ndraw_primitive_end()\n"
            "draw_primitive_begin(2)\ndraw_vertex(40.5, 20.5)\ndraw_primitive_end()\n";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_EQ(f.At(20, 20), 0u) << "the 1002nd vertex";
    // Without this check the black pixel above could also mean that points are not drawn at all.
    // The vertex at (30.5, 20.5) lands in pixel (30, 20), without the shift of one pixel that
    // draw_point has.
    EXPECT_EQ(f.At(30, 20), 0xFFFFFFu) << "the same point in a list of its own";
    EXPECT_EQ(f.At(40, 20), 0u) << "a line list of one vertex";
}

// 5 is a plain number and not a value from sprite_get_texture. The game has to end at the begin
// call, before any vertex is given, so "begun" is not printed.
TEST_F(PrimitiveGameRun, APrimitiveOfAnIllegalTextureEndsTheGame) {
    EntryRunResult r = Run("draw_primitive_begin_texture(4, 5)\nprint(\"begun\")");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Illegal texture supplied."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("begun"), std::string::npos) << r.output;
}


// A straight open path 40 long is drawn as 10 steps of 4, its last vertex at t = 9 / 10: at its own place, and
// moved so that it starts at (x, y).
TEST_F(PrimitiveGameRun, APathIsDrawnAsItsStepsAtItsOwnPlaceOrFromAPoint) {
    const std::string step = R"(
draw_clear(0)
draw_set_colour(65280)
p = path_add()
path_set_closed(p, false)
path_add_point(p, 4, 10.5, 100)
path_add_point(p, 44, 10.5, 100)
draw_path(p, 0, 0, true)
draw_path(p, 10, 30.5, false)
)";
    EntryRunResult r = Run(step);
    ASSERT_TRUE(GameRun_EndedClean(r));
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // The last vertex is at 4 + 0.9 x 40 = 40, so the block stops just before it and the next one
    // starts just after, at 41.
    EXPECT_TRUE(PlayerFrame_Block(f, 5, 10, 39, 11, 0x00FF00)) << "the path at its own place";
    EXPECT_TRUE(PlayerFrame_Block(f, 41, 10, 46, 11, 0)) << "its last step is not drawn";
    EXPECT_TRUE(PlayerFrame_Block(f, 5, 9, 39, 10, 0)) << "above it";
    // Starting at x = 10 instead of 4 moves the path by 6, so its last vertex is at 46 and the
    // frame is black from 47.
    EXPECT_TRUE(PlayerFrame_Block(f, 11, 30, 45, 31, 0x00FF00)) << "the path from (10, 30.5)";
    EXPECT_TRUE(PlayerFrame_Block(f, 47, 30, 52, 31, 0)) << "its last step";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 30, 10, 31, 0)) << "before its start";

    // A second game in the same directory; the first frame is already in memory, so it does not
    // matter here what becomes of its file.
    r = Run("draw_path(7, 0, 0, true)\nprint(\"drawn\")");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Trying to drawn non-existing path."), std::string::npos) << r.output;
    // The search includes the line end because the error message itself contains the word "drawn",
    // followed by a space.
    EXPECT_EQ(r.output.find("drawn\n"), std::string::npos) << r.output;
}

} // namespace
