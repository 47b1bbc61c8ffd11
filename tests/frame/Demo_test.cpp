// The bundled demo game as the build wrote it, run with its recorded input: the first frame shows the tilemap, the
// player's sprite, the score, the title and the controls panel in their fonts, and a spark of the glow; a frame
// later in the recording shows the coin that the player took gone into stars, the score changed and the boxes
// fallen; `make play`'s run ends by itself with exit status 0, offscreen and in a window; the pictures of
// tools/make-demo-media come out and decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tests/window/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(TAVELL_BINARY_DIR) / "demo";

// A frame word (red in the low byte) of a colour written 0xRRGGBB.
constexpr uint32_t Px(uint32_t rgb) {
    return (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16;
}

uint32_t Red(uint32_t p) {
    return p & 255;
}
uint32_t Green(uint32_t p) {
    return p >> 8 & 255;
}
uint32_t Blue(uint32_t p) {
    return p >> 16 & 255;
}

// Pixels of [x0, x1) x [y0, y1) that match.
int Count(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
          const std::function<bool(uint32_t)>& match) {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            n += match(f.At(x, y));
    return n;
}
int CountColour(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour) {
    return Count(f, x0, y0, x1, y1, [colour](uint32_t p) { return p == colour; });
}

// Frame n of the recorded run (the game ends after it).
PlayerFrame DemoFrame(int n) {
    const fs::path dir = GameRun_TestDir("tavell_demo_" + std::to_string(n));
    const EntryRunResult r = EntryRun(
        {"-noaudio", "-game", (kDemo / "data.win").string(), "-playback", (kDemo / "demo.playback").string()}, dir,
        {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(n)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir / "frame.ppm");
    fs::remove_all(dir);
    EXPECT_EQ(f.width, 320u) << r.output;
    EXPECT_EQ(f.height, 240u);
    return f;
}

const std::function<bool(uint32_t)> kWhite = [](uint32_t p) { return p == 0xFFFFFF; };

TEST(Demo, TheFirstFrameShowsTilesSpritesTextAndAParticle) {
    ASSERT_TRUE(fs::exists(kDemo / "data.win")) << "the demo game is built with the player";
    const PlayerFrame f = DemoFrame(1);
    ASSERT_EQ(f.width, 320u);
    // Tiles: the grass's light top row along the whole ground; a brick's face on the left platform at (16, 128).
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 208, 320, 209, Px(0x9BE36B))) << "the grass";
    EXPECT_TRUE(PlayerFrame_Block(f, 18, 130, 21, 133, Px(0xB9543C))) << "a brick";
    // The player stands at (24, 208), its origin at the middle of its feet: the shirt of its first frame.
    EXPECT_TRUE(PlayerFrame_Block(f, 21, 199, 27, 203, Px(0x2F6FD6))) << "the player's shirt";
    // The score in white at (8, 5); the title's gold letters, turned and scaled by its sequence; the controls
    // panel's white text in its nine-sliced frame along the bottom.
    EXPECT_GT(Count(f, 8, 5, 90, 22, kWhite), 30) << "the score";
    EXPECT_GT(Count(f, 40, 0, 280, 50, [](uint32_t p) { return p == Px(0xFFE27A) || p == Px(0xF5A623); }), 300)
        << "the title";
    EXPECT_GT(Count(f, 8, 222, 312, 238, kWhite), 150) << "the controls";
    EXPECT_TRUE(PlayerFrame_Block(f, 10, 221, 310, 222, Px(0xF2E6C0))) << "the panel's top edge";
    // The glow at (56, 204) has sent up its first spark, in its first colour.
    EXPECT_GT(CountColour(f, 40, 190, 72, 208, Px(0xC8FF6E)), 3) << "a spark";
}

// Frame 84: the player jumped onto the low platform at frame 50 and took its coin at (120, 168) a few frames ago;
// the stack of boxes has fallen onto the ground below its column (208 to 224).
TEST(Demo, ThePlaybackTakesACoinWhileTheBoxesFall) {
    const PlayerFrame before = DemoFrame(1), after = DemoFrame(84);
    ASSERT_EQ(before.width, 320u);
    ASSERT_EQ(after.width, 320u);
    const uint32_t coin = Px(0xF7C833), crate = Px(0xB27A3F);
    EXPECT_GT(CountColour(before, 112, 158, 130, 180, coin), 20) << "the coin at first";
    EXPECT_EQ(CountColour(after, 112, 158, 130, 180, coin), 0) << "the coin taken";
    const auto bright = [](uint32_t p) { return Red(p) >= 250 && Green(p) >= 200 && Blue(p) >= 60; };
    EXPECT_GT(Count(after, 70, 110, 170, 210, bright), Count(before, 70, 110, 170, 210, bright) + 10) << "stars";
    int changed = 0;
    for (uint32_t y = 5; y < 22; ++y)
        for (uint32_t x = 60; x < 90; ++x)
            changed += before.At(x, y) != after.At(x, y);
    EXPECT_GT(changed, 5) << "the score's digit";
    EXPECT_EQ(CountColour(before, 204, 176, 228, 208, crate), 0) << "the boxes up in the air at first";
    EXPECT_GT(CountColour(after, 204, 176, 228, 208, crate), 60) << "the boxes down";
}

// tools/play, as `make play` runs it, in an environment of its own (bounded in time, so that a game that does not
// end fails the test): the game plays its recording, takes every coin, and ends.
void ExpectPlayedThrough(const std::vector<std::string>& env) {
    const RunResult r =
        RunProgram({"timeout", "300", std::string(TAVELL_SOURCE_DIR) + "/tools/play", TAVELL_BINARY_DIR}, env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Failed to create mainwindow"), std::string::npos) << r.output;
    const std::vector<std::string> needles = {"the demo starts", "coin 1", "coin 2",
                                              "coin 3",          "coin 4", "coin 5",
                                              "coin 6",          "coin 7", "the demo ends with 7 coins",
                                              "###game_end###0"};
    const std::vector<size_t> at = EntryRun_FindInOrder(r.output, needles);
    for (size_t i = 0; i < needles.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << needles[i] << "\n" << r.output;
}

TEST(Demo, MakePlayEndsByItselfOffscreen) {
    ExpectPlayedThrough({"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
}

TEST(Demo, MakePlayEndsByItselfInAWindow) {
    if (!OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    if (!server.Start())
        GTEST_SKIP() << "Xvfb did not start";
    ExpectPlayedThrough({"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
}

// The README's pictures: an animated GIF of 51 frames of 320 x 240 shown for 200 ms each, and a 320 x 240 PNG.
TEST(Demo, TheMediaScriptWritesAGifAndAScreenshotThatDecode) {
    const fs::path dir = ImageTools_TempDir("tavell_demo_media");
    const RunResult r = RunProgram(
        {"timeout", "300", std::string(TAVELL_SOURCE_DIR) + "/tools/make-demo-media", TAVELL_BINARY_DIR, dir.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> gif = ImageTools_Read(dir / "demo.gif");
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_LT(gif.size(), 600u * 1024) << "small enough for the README";
    std::vector<uint8_t> out;
    const int status = ImageTools_Python(R"(import sys
from PIL import Image, ImageSequence
g = Image.open(sys.argv[1])
durations = set(f.info.get('duration') for f in ImageSequence.Iterator(g))
print(g.format, g.size[0], g.size[1], g.n_frames, sorted(durations))
p = Image.open(sys.argv[2])
p.load()
print(p.format, p.size[0], p.size[1])
)",
                                         {(dir / "demo.gif").string(), (dir / "demo.png").string()}, &out);
    fs::remove_all(dir);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text, "GIF 320 240 51 [200]\nPNG 320 240\n");
}

} // namespace
