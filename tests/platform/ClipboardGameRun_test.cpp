// The clipboard built-ins in games run through the built player: in a window on an X server the clipboard is the
// desktop's (a text another program put there is read, a text the game sets is read by another program); on the
// offscreen driver and in a headless run the player keeps its own, so that a text set is read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/window/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

// Two bytes, three bytes and four bytes of UTF-8 in one text.
const std::string kGameText = "from the game \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80";

// Sets, reads back, empties: what a game sees of any clipboard once it has set a text.
const std::string kSetAndEmpty = "clipboard_set_text(\"" + kGameText + R"(")
print(clipboard_has_text())
print(clipboard_get_text())
clipboard_set_text(12)
print(clipboard_get_text())
clipboard_set_text("")
print(clipboard_has_text())
print(typeof(clipboard_get_text()))
print(string_length(clipboard_get_text()))
)";
const std::vector<std::string> kSetAndEmptyLines = {"1", kGameText, "12", "0", "string", "0"};

class ClipboardGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_clipboard");
    }
    void TearDown() override { fs::remove_all(dir_); }

    EntryRunResult Run(const std::string& create, const std::string& step, bool endInStep,
                       const std::vector<std::string>& options, const std::vector<std::string>& env = {}) {
        GameDataWriter w;
        w.general.gameName = "ClipboardGame";
        if (!GameRun_AddOneObject(w, create, step, endInStep)) return {};
        const std::string path = (dir_ / "clipboard.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> args = {"-noaudio"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-game", path});
        return EntryRun(args, dir_, env);
    }

    fs::path dir_;
};

// Starts xclip as the owner of the X server's clipboard with the file's text; it serves the text in the
// background until another program takes the clipboard over. False when it could not be started.
bool OfferOnXClipboard(const std::string& display, const fs::path& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        execlp("xclip", "xclip", "-selection", "clipboard", "-i", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(ClipboardGameRun, OffscreenAndHeadlessTheTextSetIsReadBack) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"offscreen window", {}}, Case{"headless", {"-headless"}}}) {
        SCOPED_TRACE(c.what);
        const EntryRunResult r =
            Run("print(clipboard_has_text())\nprint(string_length(clipboard_get_text()))\n" + kSetAndEmpty, "", true,
                c.options, {"SDL_VIDEODRIVER=offscreen"});
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> lines = {"0", "0"};
        lines.insert(lines.end(), kSetAndEmptyLines.begin(), kSetAndEmptyLines.end());
        RoomRun_ExpectLines(r, lines);
    }
}

// The game reads what xclip put on the X clipboard, sets its own text, and runs until xclip has read that text
// back from the X server (a file in the game's folder tells it); then it empties the clipboard.
TEST_F(ClipboardGameRun, InAnX11WindowTheClipboardIsTheDesktops) {
    if (!OnPath("Xvfb") || !OnPath("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::string outside = "from outside \xC3\xBC";
    std::ofstream(dir_ / "outside.txt", std::ios::binary) << outside;
    ASSERT_TRUE(OfferOnXClipboard(server.Display(), dir_ / "outside.txt"));

    const std::string create = "print(clipboard_has_text())\nprint(clipboard_get_text())\nclipboard_set_text(\"" +
                               kGameText + "\")\nprint(clipboard_get_text())\n";
    // Each Step: once the file "seen" exists, the rest of the checks and the end; 600 frames at most.
    const std::string step = R"(asm push.v global.frames
asm push.i 1
asm add.i.v
asm pop.v.v global.frames
seen = file_exists("seen")
asm push.v global.seen
asm conv.v.b
asm bt finish
asm push.v global.frames
asm push.i 600
asm set.i.v lt
asm bt go_on
print("gave up waiting")
asm finish:
print("seen by xclip")
)" + kSetAndEmpty + "game_end()\nasm go_on:\n";
    EntryRunResult run;
    std::thread player([&] {
        run = Run("frames = 0\n" + create, step, false, {},
                  {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
    });
    // Waits (by polling, not for a set time) until xclip reads the game's text from the X server.
    std::string read;
    for (int i = 0; i < 2000 && read != kGameText; ++i) {
        read = RunProgram({"xclip", "-o", "-selection", "clipboard"}, {"DISPLAY=" + server.Display()}).output;
        if (read != kGameText) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(dir_ / "seen") << "1";
    player.join();
    EXPECT_EQ(read, kGameText);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = {"1", outside, kGameText, "seen by xclip"};
    lines.insert(lines.end(), kSetAndEmptyLines.begin(), kSetAndEmptyLines.end());
    RoomRun_ExpectLines(run, lines);
}
