// The FlexPanel window opened from the overlay's Debug menu with the pointer, in the player's real window under
// Xvfb: the frame the player wrote shows the default document's layout, the root grey and its child dark red.
#include <thread>

#include "tests/graphics/GameRunFixture.h"
#include "tests/input/InputGame.h"
#include "tests/input/PlayerWindowX11.h"

namespace {

// Pixels of the frame of exactly that colour (0x00BBGGRR).
int CountColour(const PlayerFrame& f, uint32_t colour) {
    int n = 0;
    for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x)
            n += f.At(x, y) == colour;
    return n;
}

TEST(FlexPanelWindowX11, TheDebugMenuOpensTheWindowWithTheDefaultLayout) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    EntryRunResult run;
    std::string id, search, frame;
    int grey = 0, darkRed = 0;
    // A busy machine can lose the window or a click: a fresh server and game, up to three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        InputGame g;
        frame = (g.root / "frame.ppm").string();
        g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n" +
                       Asm_Call("show_debug_overlay", {"    push.i 1\n    conv.i.v\n"}));
        g.On(3, 0, Asm_Count("frames") + Asm_ReadyAt2("frames") + Asm_EndAt("frames", 240, "go_on"));
        setenv("DISPLAY", server.Display().c_str(), 1);
        std::thread player([&] {
            run = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                                       "TAVELL_TEST_FRAME=" + frame});
        });
        id = FindPlayerWindow(20000, &search);
        if (!id.empty()) {
            FocusPlayerWindow(id);
            InputGame_WaitReady(g, 20000);
            // "Debug" opens its menu; its sixth item is "FlexPanel" (one line of the GUI's 13-pixel font plus the
            // item spacing per item, below the 19-pixel menu bar and the menu's padding).
            auto click = [&](const char* x, const char* y) {
                RunProgram({"xdotool", "mousemove", "--window", id, x, y});
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                RunProgram({"xdotool", "mousedown", "1"});
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                RunProgram({"xdotool", "mouseup", "1"});
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            };
            click("20", "9");
            click("40", "118");
        }
        player.join();
        unsetenv("DISPLAY");
        const PlayerFrame f = PlayerFrame_Read(frame);
        grey = CountColour(f, 0x808080u);
        darkRed = CountColour(f, 0x000080u);
        if (!id.empty() && grey > 0 && darkRed > 0)
            break;
    }
    ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // Scaled into its column the root shows a grey frame of its padding around the dark red child.
    EXPECT_GT(grey, 100) << "the root's grey";
    EXPECT_GT(darkRed, 1000) << "its first child's dark red";
}

} // namespace
