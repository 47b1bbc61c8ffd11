// make_playback turns a script of held keys into a raw playback file: one frame per game frame up to the script's
// last line, each key down while held, pressed on the frame it goes down and released on the frame after it goes
// up; scripts it cannot read are refused with the line at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "input/InputRecording.h"
#include "input/InputState.h"
#include "tests/graphics/ImageTools.h"
#include "tests/window/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TAVELL_BINARY_DIR) + "/bin/make_playback";

// Each test works in its own directory: Make() runs the tool on a script written there and
// Frames() decodes what it left, so a test calls them in that order.
class PlaybackScript : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = ImageTools_TempDir("tavell_playback_script"); }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult Make(const std::string& script) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before the tool opens it.
        std::ofstream(dir_ / "keys.txt") << script;
        return RunProgram({kTool, (dir_ / "keys.txt").string(), (dir_ / "out.playback").string()});
    }
    // Decodes whole frames until a read comes back short, so bytes of a partial frame at the end
    // are dropped silently; a file that cannot be opened gives an empty list.
    std::vector<InputFrameState> Frames() {
        std::vector<InputFrameState> frames;
        std::FILE* f = std::fopen((dir_ / "out.playback").c_str(), "rb");
        if (!f)
            return frames;
        InputFrameState s{};
        while (RawInputFrame_Read(f, &s) == kRawInputFrameSize)
            frames.push_back(s);
        std::fclose(f);
        return frames;
    }
    fs::path dir_;
};

TEST_F(PlaybackScript, KeysAreHeldFromTheirLineToTheNext) {
    const RunResult r = Make("# a comment line\n0 -\n2 right up   # two keys\n4 left\n5 escape 65\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // Checked on the file itself, because Frames() would hide a partial frame after the sixth.
    EXPECT_EQ(fs::file_size(dir_ / "out.playback"), 6 * kRawInputFrameSize) << "frames 0 to 5";
    const std::vector<InputFrameState> f = Frames();
    ASSERT_EQ(f.size(), 6u);
    struct Case {
        int frame, key;
        bool down, pressed, released;
    };
    const Case cases[] = {
        {0, 39, false, false, false}, {1, 39, false, false, false}, {2, 39, true, true, false},
        {2, 38, true, true, false},   {3, 39, true, false, false},  {3, 38, true, false, false},
        {4, 39, false, false, true},  {4, 38, false, false, true},  {4, 37, true, true, false},
        {5, 37, false, false, true},  {5, 27, true, true, false},   {5, 65, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " key " + std::to_string(c.key));
        EXPECT_EQ(f[size_t(c.frame)].keyDown[c.key] != 0, c.down);
        EXPECT_EQ(f[size_t(c.frame)].keyPressed[c.key] != 0, c.pressed);
        EXPECT_EQ(f[size_t(c.frame)].keyReleased[c.key] != 0, c.released);
    }
    // With two keys down a frame still names one: 39 is current in frame 3 although 38 is held
    // too, and 65 is last in frame 5 although 27 went down with it.
    EXPECT_EQ(f[0].currentKey, 0);
    EXPECT_EQ(f[3].currentKey, 39);
    EXPECT_EQ(f[4].lastKey, 37);
    EXPECT_EQ(f[5].lastKey, 65);
}

// A repeated frame number is refused just like a falling one, and 256 is one past the highest key
// code.
TEST_F(PlaybackScript, ScriptsItCannotReadAreRefused) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"3 left\n2 right\n", "line 2: frames count from 0 and rise from line to line"},
        {"0 left\n0 right\n", "line 2: frames count from 0 and rise from line to line"},
        {"-1 left\n", "line 1: frames count from 0 and rise from line to line"},
        {"0 jump\n", "line 1: no key jump"},
        {"0 256\n", "line 1: no key 256"},
        {"left 5\n", "line 1: a line begins with its frame"},
        {"# nothing but a comment\n", "holds no frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The directory lasts for the whole test, so output left by an earlier case would make the
        // check for nothing written fail here.
        fs::remove(dir_ / "out.playback");
        const RunResult r = Make(c.script);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir_ / "out.playback")) << "nothing written";
    }
    const RunResult missing = RunProgram({kTool, (dir_ / "none.txt").string(), (dir_ / "out.playback").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
}

} // namespace
