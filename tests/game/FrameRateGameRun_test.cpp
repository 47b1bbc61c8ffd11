// Games run through the built player on its test clock (TAVELL_TEST_CLOCK), so that the frame pacing and what the
// game reads of it do not depend on the machine: fps is 0 until a whole second of the clock has passed, then the
// number of frames started in the previous whole second, the game speed give or take the one frame a second's
// boundary can cut; fps_real is the rate of the last frame's own work (none before the first frame), not the paced
// rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"

namespace fs = std::filesystem;

namespace {

class FrameRateGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_framerate");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lines run in the Step of frame `frame` (counted from 1) only.
    static std::string AtFrame(int frame, const std::string& lines) {
        const std::string skip = "skip" + std::to_string(frame);
        return "asm push.v global.frame\nasm push.i " + std::to_string(frame) + "\nasm set.i.v eq\nasm bf " + skip +
               "\n" + lines + "asm " + skip + ":\n";
    }

    // Prints "> name" and, on the next line, the built-in variable's value.
    static std::string Show(const std::string& name) {
        return "print(\"> " + name + "\")\nasm push.v builtin." + name +
               "\nasm call.i show_debug_message 1\nasm popz.v\n";
    }
    // The values printed after the lines "> name".
    static std::vector<double> Shown(const std::string& output, const std::string& name) {
        std::vector<double> values;
        const std::string mark = "> " + name + "\n";
        for (size_t p = output.find(mark); p != std::string::npos; p = output.find(mark, p + 1))
            values.push_back(std::atof(output.c_str() + p + mark.size()));
        return values;
    }

    fs::path dir_;
};

// At each game speed, what the game reads in its first frame (no whole second of frames has passed) and after three
// and four seconds of frames.
TEST_F(FrameRateGameRun, FpsCountsTheFramesOfThePreviousWholeSecond) {
    for (int speed : {10, 30, 60}) {
        SCOPED_TRACE("game speed " + std::to_string(speed));
        const std::vector<int> frames = {1, 3 * speed, 4 * speed};
        std::string step = "asm push.v global.frame\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.frame\n";
        for (int f : frames)
            step += AtFrame(f, Show("fps") + Show("fps_real") + (f == frames.back() ? "game_end()\n" : ""));
        GameDataWriter w;
        w.general.gameName = "FrameRate";
        ASSERT_TRUE(GameRun_AddOneObject(w, "game_set_speed(" + std::to_string(speed) + ", 0)\nframe = 0\n", step,
                                         false));
        const std::string game = (dir_ / "framerate.win").string();
        ASSERT_TRUE(w.WriteFile(game));
        const EntryRunResult r =
            EntryRun({"-noaudio", "-game", game, "-sleepmargin", "0"}, dir_, {"TAVELL_TEST_CLOCK=20"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<double> fps = Shown(r.output, "fps"), real = Shown(r.output, "fps_real");
        ASSERT_EQ(fps.size(), frames.size()) << r.output;
        ASSERT_EQ(real.size(), frames.size()) << r.output;
        EXPECT_EQ(fps[0], 0) << "no whole second has passed in the first frame";
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(fps[i], speed - 1) << "frame " << frames[i];
            EXPECT_LE(fps[i], speed) << "frame " << frames[i];
        }
        EXPECT_EQ(real[0], 0) << "no frame's work has been measured in the first frame";
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_GT(real[i], 2.0 * speed) << "frame " << frames[i] << ": a frame's work takes less than its period";
    }
}

}  // namespace
