// The debug log switch and the overlay's claims on the mouse and the keyboard in games run through the player: a
// "-playback" file puts the mouse over the overlay's menu bar and then below it, and the game asks each frame
// whether the overlay wants the mouse or the keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "input/InputRecording.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class DebugLogGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_debug_log");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 320 x 240 game whose Create and Step run the scripts, for `frames` frames of a playback file whose frame k
    // (from 1) has the mouse at where(k).
    EntryRunResult Run(const std::string& create, const std::string& step, int frames,
                       const std::function<std::pair<int32_t, int32_t>(int)>& where) {
        GameDataWriter w;
        w.general.gameName = "DebugLogGame";
        if (!GameRun_AddOneObject(w, create, step, false, 320, 240)) return {};
        const std::string path = (dir_ / "log.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::ofstream file(dir_ / "mouse.rec", std::ios::binary);
        for (int k = 1; k <= frames; ++k) {
            std::string frame(kRawInputFrameSize, '\0');
            const auto [x, y] = where(k);
            std::memcpy(&frame[kRawInputFrameSize - 8], &x, 4);
            std::memcpy(&frame[kRawInputFrameSize - 4], &y, 4);
            file << frame;
        }
        file.close();
        return EntryRun({"-noaudio", "-playback", (dir_ / "mouse.rec").string(), "-game", path}, dir_,
                        {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)});
    }

    fs::path dir_;
};

}  // namespace

// The log opens the overlay with its console, whose command line takes the keyboard as it appears; the mouse is
// the overlay's over its menu bar and not left of the console; closing the log hides the whole overlay, and with it
// both claims.
TEST_F(DebugLogGameRun, TheLogOpensTheOverlayWhichClaimsTheMouseOverItAndTheKeyboard) {
    const std::string count = "asm push.v global.frames\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.frames\n";
    EntryRunResult r = Run(
        "frames = 0\n"
        "print(\"before {0} {1} {2}\", is_debug_overlay_open(), is_mouse_over_debug_overlay(), "
        "is_keyboard_used_debug_overlay())\n"
        "shown = show_debug_log(true)\nprint(\"shown {0} {1}\", shown, is_debug_overlay_open())",
        count +
            "print(\"frame {0} open {1} mouse {2} keyboard {3}\", frames, is_debug_overlay_open(), "
            "is_mouse_over_debug_overlay(), is_keyboard_used_debug_overlay())\n"
            "asm push.v global.frames\nasm push.i 8\nasm set.i.v eq\nasm bf not_yet\n"
            "show_debug_log(false)\nasm not_yet:\n",
        12, [](int k) { return k <= 4 || k >= 9 ? std::make_pair(10, 5) : std::make_pair(20, 150); });
    ASSERT_EQ(r.status, 0) << r.output;
    // Frames 1 and 5 may still see the overlay as the frame before left it.
    for (const char* line :
         {"before 0 0 0", "shown undefined 1", "frame 3 open 1 mouse 1 keyboard 1", "frame 4 open 1 mouse 1 keyboard 1",
          "frame 7 open 1 mouse 0 keyboard 1", "frame 8 open 1 mouse 0 keyboard 1",
          "frame 10 open 0 mouse 0 keyboard 0", "frame 12 open 0 mouse 0 keyboard 0"})
        EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.output;
}
