// The window under a real X server: the test starts its own Xvfb on a free display and runs the window checks in
// a child copy of this program with the X11 video driver, driving the window with xdotool; then the player itself
// runs there, and once more without a usable video driver. Skips when Xvfb or xdotool is missing or the server
// does not start.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/WindowFixture.h"
#include "tests/window/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pumps messages until the condition holds or the time is up.
template <typename F>
bool PumpUntil(F condition, int milliseconds = 3000) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        Window_Drain();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// Gives a window the input focus and waits for it, retrying while the window is not yet ready to take it (just
// mapped, not yet viewable); the last attempt's result.
RunResult FocusWindow(const std::string& id, int milliseconds = 10000) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    RunResult r;
    do {
        r = RunProgram({"xdotool", "windowfocus", "--sync", id});
        if (r.status == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return r;
}

}  // namespace

// The window checks; run only as the child of WindowX11.UnderXvfb.
TEST(WindowX11Child, KeysWheelFocusAndSize) {
    if (!std::getenv("TAVELL_X11_CHILD")) GTEST_SKIP() << "runs as the child of WindowX11.UnderXvfb";
    Window_TestDefaults("Tavell Xvfb Test");
    Window_Create(480, 640);
    ASSERT_NE(g_Window.handle, nullptr);
    PumpFor(200);

    std::string id = FindWindow("Tavell Xvfb Test");
    ASSERT_FALSE(id.empty()) << "the window's title is the game's display name";
    EXPECT_EQ(Trim(RunProgram({"xdotool", "getwindowname", id}).output), "Tavell Xvfb Test");

    RunResult focusSelf = FocusWindow(id);
    EXPECT_EQ(focusSelf.status, 0) << focusSelf.output;
    ASSERT_TRUE(PumpUntil([] { return g_SharedBlock->windowActive == 1; })) << "focus reaches the window";
    InputState_Reset();
    const InputLiveState& s = g_InputState.live;

    // A held key: down and pressed once; auto-repeat keeps it down without pressing it again.
    RunProgram({"xdotool", "keydown", "Left"});
    ASSERT_TRUE(PumpUntil([&] { return s.keyDown[37] == 1; })) << "vk_left down";
    EXPECT_EQ(s.keyPressed[37], 1);
    EXPECT_EQ(s.currentKey, 37);
    g_InputState.live.keyPressed[37] = 0;
    PumpFor(900);
    EXPECT_EQ(s.keyDown[37], 1);
    EXPECT_EQ(s.keyPressed[37], 0);
    RunProgram({"xdotool", "keyup", "Left"});
    ASSERT_TRUE(PumpUntil([&] { return s.keyReleased[37] == 1; }));
    EXPECT_EQ(s.keyDown[37], 0);

    // Right Alt: VK_MENU and 0xA5, not 0xA4.
    RunProgram({"xdotool", "keydown", "108"});  // the right Alt key by its key code
    ASSERT_TRUE(PumpUntil([&] { return s.keyDown[0xA5] == 1; })) << "right Alt";
    EXPECT_EQ(s.keyDown[18], 1);
    EXPECT_EQ(s.keyDown[0xA4], 0);
    RunProgram({"xdotool", "keyup", "108"});
    ASSERT_TRUE(PumpUntil([&] { return s.keyReleased[0xA5] == 1; }));

    // Letters give their virtual key and their character.
    RunProgram({"xdotool", "key", "a"});
    ASSERT_TRUE(PumpUntil([&] { return s.keyReleased['A'] == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return g_InputState.typedLength == 1 && s.typedText[0] == 'a'; }, 1000));

    // The wheel over the window, and a click that captures and releases.
    RunProgram({"xdotool", "mousemove", "--window", id, "50", "60"});
    ASSERT_TRUE(PumpUntil([&] { return s.mouseX == 50 && s.mouseY == 60; })) << "mouse position";
    // The game moves the cursor to a client point.
    Window_SetMousePosition(30, 40);
    EXPECT_TRUE(PumpUntil([&] { return s.mouseX == 30 && s.mouseY == 40; })) << "window_mouse_set";
    RunProgram({"xdotool", "mousemove", "--window", id, "50", "60"});
    ASSERT_TRUE(PumpUntil([&] { return s.mouseX == 50 && s.mouseY == 60; }));
    RunProgram({"xdotool", "click", "4"});
    ASSERT_TRUE(PumpUntil([&] { return s.wheelUp == 1; })) << "wheel up";
    EXPECT_GT(s.wheelDelta, 0.0f);
    RunProgram({"xdotool", "click", "5"});
    ASSERT_TRUE(PumpUntil([&] { return s.wheelDown == 1; })) << "wheel down";
    RunProgram({"xdotool", "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return s.buttonReleased[0] == 1; })) << "left click";
    EXPECT_EQ(g_Window.captureCount, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // A resize from outside: one size change once it settles.
    g_DisplayResetCountdown = 0;
    RunProgram({"xdotool", "windowsize", id, "800", "600"});
    ASSERT_TRUE(PumpUntil([] { return g_WindowDisplay.requestedWidth == 800; })) << "size message";
    EXPECT_EQ(g_WindowDisplay.requestedHeight, 600);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_FALSE(g_Window.sizing);

    // Fullscreen and back gives the windowed size again.
    Window_SetFullscreen(true);
    PumpFor(300);
    Window_SetFullscreen(false);
    RECT client{};
    EXPECT_TRUE(PumpUntil([&] {
        GetClientRect(g_Window.handle, &client);
        return client.right == 800 && client.bottom == 600;
    })) << client.right << "x" << client.bottom;

    // Focus to another application's window: the game window loses it and asks for the pause.
    std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    pid_t other = fork();
    if (other == 0) {
        setenv("TAVELL_X11_OTHER", "1", 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=WindowX11Other.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string otherId = FindWindow("Tavell Other");
    ASSERT_FALSE(otherId.empty());
    g_PauseRequested = false;
    RunResult focus = FocusWindow(otherId);
    EXPECT_EQ(focus.status, 0) << focus.output;
    EXPECT_TRUE(PumpUntil([] { return g_SharedBlock->windowActive == 0; })) << "focus lost";
    EXPECT_TRUE(g_PauseRequested);
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
    DestroyWindow(g_Window.handle);
    g_Window.handle = nullptr;
    Window_Drain();
}

// Another application with a window, for the focus check; run only as a child of the window checks.
TEST(WindowX11Other, AWindowOfAnotherProgram) {
    if (!std::getenv("TAVELL_X11_OTHER")) GTEST_SKIP() << "runs as a child of WindowX11Child";
    Window_TestDefaults("Tavell Other");
    Window_Create(100, 100);
    ASSERT_NE(g_Window.handle, nullptr);
    PumpFor(30000);
}

TEST(WindowX11, UnderXvfb) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    std::string display = "DISPLAY=" + server.Display();
    RunResult child = RunProgram({"/proc/self/exe", "--gtest_filter=WindowX11Child.*"},
                          {display, "SDL_VIDEODRIVER=x11", "TAVELL_X11_CHILD=1"});
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;

    // The player opens its window when a display is present, and runs on without one when there is none (the demo,
    // which runs until Escape, ends after a few frames).
    std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo" / "data.win";
    std::string player = std::string(TAVELL_BINARY_DIR) + "/bin/tavell";
    const std::string kEnd = "TAVELL_TEST_END_WHEN_LOADED=10";
    if (!std::filesystem::exists(demo) || !std::filesystem::exists(player)) return;
    RunResult withDisplay = RunProgram({player, "-game", demo.string()}, {display, "SDL_VIDEODRIVER=x11", kEnd});
    EXPECT_EQ(withDisplay.output.find("Failed to create mainwindow"), std::string::npos) << withDisplay.output;
    EXPECT_NE(withDisplay.output.find("Entering main loop."), std::string::npos) << withDisplay.output;
    RunResult without = RunProgram({player, "-game", demo.string()}, {"DISPLAY=:9999", "SDL_VIDEODRIVER=x11", kEnd});
    EXPECT_NE(without.output.find("Failed to create mainwindow"), std::string::npos) << without.output;
    EXPECT_NE(without.output.find("Entering main loop."), std::string::npos) << without.output;
    EXPECT_EQ(without.status, withDisplay.status);
}
