// Games that open the debug overlay and build user views, run through the built player: the frame it drew is read
// back, and what the built-ins answered is read from the player's output; colour, sprite and sprite-button controls
// show what they are bound to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "input/InputRecording.h"
#include "input/InputState.h"
#include "tests/game/FrameScript.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class DebugOverlayGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_overlay");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 320 x 240 game whose one instance runs the scripts; it ends after `frames` frames (0: in its first Step).
    // addAssets adds sprites and their pages before the object and room are written.
    EntryRunResult Run(const std::string& create, const std::string& step, int frames = 0,
                       const std::vector<std::string>& options = {},
                       const std::function<void(GameDataWriter&)>& addAssets = nullptr) {
        GameDataWriter w;
        w.general.gameName = "OverlayGame";
        if (addAssets)
            addAssets(w);
        if (!GameRun_AddOneObject(w, create, step, frames == 0, width, height, false, scripts))
            return {};
        const std::string path = (dir_ / "overlay.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> env = {"TAVELL_TEST_FRAME=" + FramePath(), "TAVELL_GL_DEBUG=1"};
        if (!writeFrames)
            env = {};
        if (frames > 0)
            env.push_back("TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames));
        std::vector<std::string> args;
        if (!withAudio)
            args.push_back("-noaudio");
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-game", path});
        return EntryRun(args, dir_, env);
    }
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }

    // The game printed each text of `printed` and none of `absent`.
    static void ExpectOutput(const EntryRunResult& r, const std::vector<std::string>& printed,
                             const std::vector<std::string>& absent = {}) {
        for (const std::string& text : printed)
            EXPECT_NE(r.output.find(text), std::string::npos) << "not printed: " << text << "\n" << r.output;
        for (const std::string& text : absent)
            EXPECT_EQ(r.output.find(text), std::string::npos) << "printed: " << text << "\n" << r.output;
    }

    // Pixels of the block [x0, x1) x [y0, y1) that are not black.
    static int Lit(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int n = 0;
        for (uint32_t y = y0; y < y1 && y < f.height; ++y)
            for (uint32_t x = x0; x < x1 && x < f.width; ++x)
                n += f.At(x, y) != 0;
        return n;
    }
    // Pixels of the block whose blue exceeds their red by more than 40 (the GUI's widget frames are blue).
    static int Bluish(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int n = 0;
        for (uint32_t y = y0; y < y1 && y < f.height; ++y)
            for (uint32_t x = x0; x < x1 && x < f.width; ++x) {
                const uint32_t c = f.At(x, y);
                n += int((c >> 16) & 0xFF) > int(c & 0xFF) + 40;
            }
        return n;
    }

    fs::path dir_;
    bool withAudio = false;  // the audio library runs (on SDL's dummy audio driver)
    bool writeFrames = true; // each frame is read back and written to FramePath(), GL errors are checked
    uint32_t width = 320, height = 240;
    std::string scripts; // assembler text of the game's scripts
};

// Step code: the frame count global.frame goes up by one; a block that runs only at one frame; the memory figure
// printed with "> memory " there; and the figures read back from the output.
const char* const kCountFrames = framescript::kCountFrame;
using framescript::AtFrame;
using framescript::PrintedMemory;
std::string MemoryAt(int frame) { return AtFrame(frame, framescript::kShowMemory); }

TEST_F(DebugOverlayGameRun, AHiddenOverlayDrawsNothing) {
    const EntryRunResult r = Run("print(is_debug_overlay_open())", "");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"\n0\n"});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_EQ(Lit(f, 0, 0, 320, 240), 0) << "nothing over the black room";
}

TEST_F(DebugOverlayGameRun, ShowDebugOverlayDrawsTheMenuBarOverTheGame) {
    const EntryRunResult r = Run("show_debug_overlay(true)\nprint(is_debug_overlay_open())", "");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"\n1\n"}, {"GL error"});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    // The menu bar covers the top of the window ("Debug", "Views", "System" in white text on grey).
    EXPECT_GT(Lit(f, 0, 0, 320, 12), 320 * 10) << "the menu bar's background";
    int white = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 120; ++x)
            white += (f.At(x, y) & 0xFF) > 200;
    EXPECT_GT(white, 20) << "the menus' labels";
    EXPECT_EQ(Lit(f, 0, 60, 320, 240), 0) << "below the menu bar the game shows through";
}

TEST_F(DebugOverlayGameRun, TheFpsWindowAppearsAfterItsFirstFiveFrames) {
    const EntryRunResult r = Run("show_debug_overlay(true, false, 1, 1)", "", 8);
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    // The GUI's first window stands at (60, 60), 0.8 x the window wide: its title bar and its graph.
    EXPECT_GT(Lit(f, 62, 62, 300, 70), 200) << "the FPS window's title bar";
    EXPECT_EQ(Lit(f, 0, 30, 50, 240), 0) << "left of the window the game shows through";
}

TEST_F(DebugOverlayGameRun, TheDebugOptionStartsTheOverlayWithTheFpsWindowCollapsed) {
    const EntryRunResult r = Run("print(is_debug_overlay_open())", "", 8, {"-debug"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"\n1\n"});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_GT(Lit(f, 62, 62, 300, 76), 50) << "the collapsed window's title text and marker bar";
    EXPECT_EQ(Lit(f, 62, 100, 300, 240), 0) << "no body below it";
}

// The FPS window's title bar carries the marker bar, open and collapsed: right of the title text its five white
// quarter lines stand evenly spaced over the text's height.
TEST_F(DebugOverlayGameRun, TheFpsWindowsTitleBarShowsTheMarkerBar) {
    width = 640;
    struct Case {
        const char* how;
        const char* create;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"open", "show_debug_overlay(true, false, 1, 1)", {}}, {"collapsed", "", {"-debug"}}};
    for (const Case& c : cases) {
        fs::remove(dir_ / "imgui.ini");  // each case starts without the GUI's saved window settings
        const EntryRunResult r = Run(c.create, "", 8, c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        const PlayerFrame f = PlayerFrame_Read(FramePath());
        ASSERT_EQ(f.width, 640u) << r.output;
        // The window stands at (60, 60), 512 wide; its title text ends before x = 330, its close button starts
        // after x = 540. Columns there whose pixels are white over most of the title bar's text rows are lines.
        std::vector<uint32_t> lines;
        for (uint32_t x = 330; x < 540; ++x) {
            int white = 0;
            for (uint32_t y = 62; y < 80; ++y) {
                const uint32_t p = f.At(x, y);
                white += (p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200;
            }
            if (white >= 10 && (lines.empty() || lines.back() + 1 < x))
                lines.push_back(x);
        }
        ASSERT_EQ(lines.size(), 5u) << c.how;
        for (size_t k = 2; k < lines.size(); ++k)
            EXPECT_NEAR(double(lines[k] - lines[k - 1]), double(lines[1] - lines[0]), 1.0) << c.how;
        EXPECT_GT(lines[1] - lines[0], 8u) << c.how;
    }
}

// A window size whose word reads as a negative number is refused when the game data is read: the player says which
// size it was and ends with status 1 before any window or overlay exists, under "-debug" too.
TEST_F(DebugOverlayGameRun, ANegativeWindowSizeIsRefusedAtLoad) {
    const struct {
        uint32_t width, height;
        const char* size;
    } cases[] = {{uint32_t(-100), 240, "-100 x 240"}, {320, 0x80000000u, "320 x -2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        width = c.width;
        height = c.height;
        const EntryRunResult r = Run("show_debug_overlay(true)", "", 2, {"-debug"});
        EXPECT_EQ(r.status, 1) << r.output;
        ExpectOutput(r, {std::string("GEN8: window size ") + c.size + " is negative", "Failed to load the game"},
                     {"Exception detected", "Entering main loop"});
    }
}

TEST_F(DebugOverlayGameRun, UserViewsAreDrawnWithTheirControls) {
    const std::string create = "speed = 3\n"
                               "flag = true\n"
                               "v = dbg_view(\"Tuning\", true, 20, 40, 260, 180)\n"
                               "s = dbg_section(\"Player\")\n"
                               "r = ref_create(-5, \"speed\")\n"
                               "print(r)\n"
                               "dbg_slider(r, 0, 10)\n"
                               "dbg_checkbox(ref_create(-5, \"flag\"), \"Flag\")\n"
                               "dbg_watch(r, \"Speed\")\n"
                               "print(is_debug_overlay_open())\n"
                               "print(dbg_view_exists(v))\n"
                               "print(dbg_section_exists(s))\n";
    const EntryRunResult r = Run(create, "", 3);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"ref dbgref 0\n1\n1\n1\n"});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_GT(Lit(f, 20, 40, 280, 220), 260 * 180 / 2) << "the view's window";
    EXPECT_GT(Bluish(f, 20, 60, 280, 220), 200) << "the slider's and checkbox's frames";
    EXPECT_EQ(Lit(f, 290, 100, 320, 240), 0) << "right of the view the game shows through";
}

// A game that builds its views again every frame, under a new name each time, and rebuilds a section of a view it
// keeps, with the overlay shown: the memory the player holds (the GUI's own included) is the same at frame 10,000
// as at frame 1,000, and the views are still drawn.
TEST_F(DebugOverlayGameRun, ViewsMadeAndDeletedEveryFrameKeepTheMemoryFlat) {
    const std::string create = "game_set_speed(100000, 0)\n"
                               "speed = 3\n"
                               "frame = 0\n"
                               "v = 0\n"
                               "s = 0\n"
                               "keep = dbg_view(\"Kept\", true, 200, 20, 110, 200)\n";
    std::string step = "asm push.v global.frame\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.frame\n"
                       "dbg_view_delete(v)\n"
                       "v = dbg_view(string(frame), true, 10, 20, 180, 210)\n"
                       "dbg_section(\"Values\")\n"
                       "r = ref_create(-5, \"speed\")\n"
                       "dbg_slider(r, 0, 10)\n"
                       "dbg_slider_int(ref_create(-5, \"speed\"), 0, 10, \"int\", 2)\n"
                       "dbg_checkbox(r)\n"
                       "dbg_watch(r, \"Speed\")\n"
                       "dbg_text_input(r, \"in\", \"f\")\n"
                       "dbg_drop_down(r, \"a,b,c\")\n"
                       "dbg_colour(r)\n"
                       "dbg_button(\"Go\", 1)\n"
                       "dbg_same_line()\n"
                       "dbg_text(\"text\")\n"
                       "dbg_text_separator(\"line\", 1)\n"
                       "dbg_section(\"Closed\", false)\n"
                       "dbg_watch(r)\n"
                       "dbg_section_delete(s)\n"
                       "dbg_set_view(keep)\n"
                       "s = dbg_section(string(frame))\n"
                       "dbg_slider(r, 0, 10)\n"
                       "dbg_button(\"Again\", 1)\n";
    for (int frame : {1000, 10000}) {
        const std::string skip = "m" + std::to_string(frame);
        step += "asm push.v global.frame\nasm push.i " + std::to_string(frame) + "\nasm set.i.v eq\nasm bf " + skip +
                "\n"
                "m = debug_event(\"DumpMemory\", true)\n"
                "show_debug_message(\"> memory {0}\", variable_struct_get(m, \"totalUsed\"))\n"
                "asm " + skip + ":\n";
    }
    // The long run reads no frames back, which would cost more than the frames themselves.
    writeFrames = false;
    EntryRunResult r = Run(create, step, 10000);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<long long> memory;
    for (size_t at = r.output.find("> memory "); at != std::string::npos; at = r.output.find("> memory ", at + 1))
        memory.push_back(std::atoll(r.output.c_str() + at + 9));
    ASSERT_EQ(memory.size(), 2u) << r.output;
    EXPECT_GT(memory[0], 0);
    EXPECT_LT(std::llabs(memory[1] - memory[0]), 64 * 1024) << "frame 1000: " << memory[0] << ", frame 10000: "
                                                             << memory[1];
    // The same game's frames show both views with their controls.
    writeFrames = true;
    r = Run(create, step, 8);
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_GT(Bluish(f, 10, 40, 190, 230), 200) << "the rebuilt view's widgets";
    EXPECT_GT(Bluish(f, 200, 40, 310, 220), 50) << "the kept view's rebuilt section";
}

// A game that makes a new struct every frame and shows a member of it, and an element of that, in a view it
// builds again: the references to the structs that are gone are given to the new ones, so the memory the player
// holds is the same at frame 5,000 as at frame 500.
TEST_F(DebugOverlayGameRun, ReferencesToObjectsMadeEveryFrameKeepTheMemoryFlat) {
    const std::string create = "game_set_speed(100000, 0)\nframe = 0\nv = 0\n";
    const std::string step = std::string(kCountFrames) +
                             "s = json_parse(\"{}\")\n"
                             "dbg_view_delete(v)\n"
                             "v = dbg_view(\"Made\", true, 10, 20, 180, 210)\n"
                             "r = ref_create(s, \"hp\")\n"
                             "dbg_watch(r)\n"
                             "dbg_watch(ref_create(r, 0))\n" +
                             MemoryAt(500) + MemoryAt(5000);
    writeFrames = false;
    const EntryRunResult r = Run(create, step, 5000);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> memory = PrintedMemory(r.output);
    ASSERT_EQ(memory.size(), 2u) << r.output;
    EXPECT_LT(std::llabs(memory[1] - memory[0]), 64 * 1024) << "frame 500: " << memory[0] << ", frame 5000: "
                                                             << memory[1];
}

// Controls whose references do not resolve are drawn disabled, frame after frame, and the game runs on.
TEST_F(DebugOverlayGameRun, ControlsOnReferencesThatDoNotResolveLeaveTheGameRunning) {
    const std::string create = "num = 5\n"
                               "list = array_create(2, 1)\n"
                               "dbg_view(\"V\", true, 0, 0, 200, 200)\n"
                               "dbg_watch(ref_create(-5, \"num\", 3), \"on a number\")\n"
                               "dbg_slider(ref_create(-5, \"list\", 9), 0, 10)\n"
                               "dbg_checkbox(ref_create(-5, \"list\", -2))\n"
                               "dbg_text(ref_create(-5, \"never_set\"))\n";
    const EntryRunResult r = Run(create, "", 3);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {}, {"ERROR"});
}

// Sprite 0: one 16 x 16 frame of blue; sprite 1: one of yellow.
void AddBlueAndYellowSprites(GameDataWriter& w) {
    std::vector<uint32_t> px(32 * 16);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i % 32 < 16 ? 0xFFFF0000u : 0xFF00FFFFu;
    const int16_t page = int16_t(w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16)));
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, page), TPESpec::Rect(16, 0, 16, 16, page)});
    SpriteChunk_Add(w, list,
                    {SpriteSpec::Bitmap("spr_blue", 16, 16, {0}), SpriteSpec::Bitmap("spr_yellow", 16, 16, {1})});
}

// Pixels of the block with exactly this colour.
int Exactly(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour) {
    int n = 0;
    for (uint32_t y = y0; y < y1 && y < f.height; ++y)
        for (uint32_t x = x0; x < x1 && x < f.width; ++x)
            n += f.At(x, y) == colour;
    return n;
}

// A view of a colour control in each spelling (red and green variables), a sprite drawn 32 x 32 and a sprite
// button 24 x 24 in a second section that dbg_set_section made current again; the frame shows the colours and the
// two images.
TEST_F(DebugOverlayGameRun, ColourSpriteAndSpriteButtonControlsShowWhatTheyAreBoundTo) {
    const std::string create = "red = 255\n"
                               "green = 65280\n"
                               "spr = 0\n"
                               "frm = 0\n"
                               "other = 1\n"
                               "v = dbg_view(\"Things\", true, 10, 10, 300, 220)\n"
                               "a = dbg_section(\"Colours\")\n"
                               "dbg_colour(ref_create(-5, \"red\"), \"Red\")\n"
                               "dbg_color(ref_create(-5, \"green\"), \"Green\")\n"
                               "b = dbg_section(\"Images\")\n"
                               "print(dbg_set_section(a))\n"
                               "print(dbg_set_section(v))\n"
                               "print(dbg_set_section(12))\n"
                               "print(dbg_set_section(b))\n"
                               "s = ref_create(-5, \"spr\")\n"
                               "f = ref_create(-5, \"frm\")\n"
                               "print(typeof(dbg_sprite(s, f, \"Blue\", 32, 32)))\n"
                               "print(typeof(dbg_sprite_button(1, ref_create(-5, \"other\"), f, 24, 24)))\n";
    const EntryRunResult r = Run(create, "", 3, {}, AddBlueAndYellowSprites);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"\n1\n0\n0\n1\nptr\nptr\n"});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_GT(Exactly(f, 10, 10, 310, 230, 0x0000FF), 40) << "the red colour's swatch";
    EXPECT_GT(Exactly(f, 10, 10, 310, 230, 0x00FF00), 40) << "the green colour's swatch";
    EXPECT_GT(Exactly(f, 10, 10, 310, 230, 0xFF0000), 32 * 32 * 3 / 4) << "the blue sprite, 32 x 32";
    EXPECT_GT(Exactly(f, 10, 10, 310, 230, 0x00FFFF), 24 * 24 * 3 / 4) << "the yellow sprite on its button";
}

// The centre of the pixels of exactly this colour in the block; false when there are none.
bool CentreOf(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour, int32_t* x,
              int32_t* y) {
    long sx = 0, sy = 0, n = 0;
    for (uint32_t j = y0; j < y1 && j < f.height; ++j)
        for (uint32_t i = x0; i < x1 && i < f.width; ++i)
            if (f.At(i, j) == colour)
                sx += i, sy += j, ++n;
    if (n == 0)
        return false;
    *x = int32_t(sx / n);
    *y = int32_t(sy / n);
    return true;
}

// A press on a sprite button with the mouse of a "-playback" file: the button's script is called once, after the
// press, with the argument 0; the other sprite button's script is not called. The first run finds where the
// overlay draws the pressed button's image; the second plays the mouse there: held in frames 6-7, let go in 8.
TEST_F(DebugOverlayGameRun, PressingASpriteButtonCallsItsOwnScriptOnceWithTheArgumentZero) {
    scripts = ".code bvl_Script_first args=1\n.script bvl_Script_first\n" +
              ScriptText::Body("asm push.v builtin.argument0\nasm pop.v.v global.arg\n"
                               "print(\"first called with {0} in frame {1}\", arg, frame)") +
              "    exit.i\n.code bvl_Script_second args=1\n.script bvl_Script_second\n" +
              ScriptText::Body("asm push.v builtin.argument0\nasm pop.v.v global.arg\n"
                               "print(\"second called with {0}\", arg)") + "    exit.i\n";
    const std::string create = "frame = 0\n"
                               "blue = 0\n"
                               "yellow = 1\n"
                               "frm = 0\n"
                               "v = dbg_view(\"Buttons\", true, 10, 10, 300, 220)\n"
                               "dbg_section(\"Images\")\n"
                               "f = ref_create(-5, \"frm\")\n"
                               "dbg_sprite_button(100000, ref_create(-5, \"yellow\"), f, 24, 24)\n"
                               "dbg_sprite_button(100001, ref_create(-5, \"blue\"), f, 24, 24)\n";
    const std::string step = kCountFrames;
    EntryRunResult r = Run(create, step, 3, {}, AddBlueAndYellowSprites);
    ASSERT_EQ(r.status, 0) << r.output;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CentreOf(PlayerFrame_Read(FramePath()), 10, 10, 310, 230, 0x00FFFF, &x, &y)) << "no yellow button";
    std::string file;
    for (int k = 1; k <= 14; ++k) {
        InputFrameState in{};
        in.mouseX = x;
        in.mouseY = y;
        in.buttonDown[0][0] = k == 6 || k == 7;
        std::vector<uint8_t> bytes(kRawInputFrameSize);
        RawInputFrame_Encode(in, bytes.data());
        file.append(bytes.begin(), bytes.end());
    }
    const fs::path playback = dir_ / "press.rec";
    std::ofstream(playback, std::ios::binary) << file;
    r = Run(create, step, 14, {"-playback", playback.string()}, AddBlueAndYellowSprites);
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t first = r.output.find("first called with 0 in frame ");
    ASSERT_NE(first, std::string::npos) << "the press at " << x << ", " << y << " called nothing\n" << r.output;
    EXPECT_GE(std::atoi(r.output.c_str() + first + 29), 6) << "called before the press\n" << r.output;
    EXPECT_EQ(r.output.find("first called", first + 1), std::string::npos) << "called twice\n" << r.output;
    EXPECT_EQ(r.output.find("second called"), std::string::npos) << r.output;
}

TEST_F(DebugOverlayGameRun, DeletingViewsAndSectionsAnswersWhetherTheyWereFound) {
    const std::string create = "v = dbg_view(\"A\", true)\n"
                               "s = dbg_section(\"S\")\n"
                               "c = dbg_text(\"hello\")\n"
                               "print(dbg_control_exists(c))\n"
                               "print(dbg_control_delete(c))\n"
                               "print(dbg_control_exists(c))\n"
                               "print(dbg_section_delete(s))\n"
                               "print(dbg_section_delete(s))\n"
                               "print(dbg_view_delete(v))\n"
                               "print(dbg_view_delete(v))\n"
                               "print(dbg_view_exists(v))\n"
                               "print(dbg_view_exists(12))\n";
    const EntryRunResult r = Run(create, "");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"1\n1\n0\n1\n0\n1\n0\n0\n0\n"});
}

// dbg_add_font_glyphs looks its file up as the file built-ins do, and the overlay merges only what is a font: a name
// outside the save area and the game's folder is refused, and files of the game that are no fonts (plain text, a
// font header with no tables, a table directory longer than the file, collections of no fonts) are dropped while
// the overlay draws on.
TEST_F(DebugOverlayGameRun, FontGlyphFilesAreTheGamesOwnAndOnlyFontsAreMerged) {
    const fs::path outside = fs::temp_directory_path() / ("tavell_glyphs_" + dir_.filename().string() + ".ttf");
    std::ofstream(outside) << "not a font";
    const std::pair<const char*, std::string> files[] = {
        {"text.ttf", "not a font"},
        {"no_tables.ttf", std::string("\0\1\0\0\0\0\0\0\0\0\0\0", 12)},
        {"cut_short.ttf", std::string("\0\1\0\0\0\x40\0\0\0\0\0\0cmap", 16)},
        {"no_fonts.ttc", std::string("ttcf\0\1\0\0\0\0\0\0\0\0\0\0", 16)},
        {"minus_fonts.ttc", std::string("ttcf\0\1\0\0\xff\xff\xff\xff\0\0\0\0", 16)},
    };
    std::string create = "dbg_add_font_glyphs(\"" + outside.string() + "\", 13, 0)\n";
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        create += "dbg_add_font_glyphs(\"" + std::string(name) + "\", 13, 0)\n";
    }
    // A real font is still merged.
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fs::exists(dejavu)) {
        fs::copy_file(dejavu, dir_ / "glyphs.ttf");
        create += "dbg_add_font_glyphs(\"glyphs.ttf\", 13, 0)\n";
    }
    create += "dbg_view(\"Fonts\", true, 0, 0, 320, 240)\ndbg_text(\"still drawn\")\n";
    const EntryRunResult r = Run(create, "", 3);
    fs::remove(outside);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"Error! not allowing file operation with filename '" + outside.string() + "'."});
    const PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 320u) << r.output;
    EXPECT_GT(Lit(f, 0, 0, 320, 240), 0) << "the view is drawn";
}

// A game that asks for the same font glyphs in every step has them merged once: the font's data is kept once, not
// once a frame, and the atlas is not built again for glyphs it holds. A font asked for at another size or with
// other ranges is still merged.
TEST_F(DebugOverlayGameRun, FontGlyphsAskedForEveryFrameAreMergedOnce) {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu))
        GTEST_SKIP() << "no font file to merge";
    fs::copy_file(dejavu, dir_ / "glyphs.ttf");
    const std::string create =
        "game_set_speed(100000, 0)\nframe = 0\ndbg_view(\"Fonts\", true, 0, 0, 320, 240)\ndbg_text(\"drawn\")\n";
    writeFrames = false;
    std::string step =
        std::string(kCountFrames) + "dbg_add_font_glyphs(\"glyphs.ttf\", 13, 0)\n" + MemoryAt(20) + MemoryAt(120);
    EntryRunResult r = Run(create, step, 120);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<long long> memory = PrintedMemory(r.output);
    ASSERT_EQ(memory.size(), 2u) << r.output;
    EXPECT_LT(std::llabs(memory[1] - memory[0]), 256 * 1024)
        << "frame 20: " << memory[0] << ", frame 120: " << memory[1] << " (the font file is "
        << fs::file_size(dejavu) << " bytes)";
    // A second size and a second range set are two more merges: their data is kept beside the first.
    step = std::string(kCountFrames) + "dbg_add_font_glyphs(\"glyphs.ttf\", 13, 0)\n" +
           AtFrame(30, "dbg_add_font_glyphs(\"glyphs.ttf\", 20, 0)\n") +
           AtFrame(40, "dbg_add_font_glyphs(\"glyphs.ttf\", 13, 5)\n") + MemoryAt(20) + MemoryAt(60);
    r = Run(create, step, 60);
    ASSERT_EQ(r.status, 0) << r.output;
    memory = PrintedMemory(r.output);
    ASSERT_EQ(memory.size(), 2u) << r.output;
    EXPECT_GT(memory[1] - memory[0], 2 * (long long)fs::file_size(dejavu) * 9 / 10)
        << "frame 20: " << memory[0] << ", frame 60: " << memory[1];
}

TEST_F(DebugOverlayGameRun, ShowDebugMessageExtFillsPlaceholdersFromAnArray) {
    const std::string create = "a = array_create(2, 0)\n"
                               "array_set(a, 0, 5)\n"
                               "array_set(a, 1, 10)\n"
                               "show_debug_message_ext(\"Score {0} of {1}\", a)\n"
                               "show_debug_message(\"Score {1} of {0}\", 5, 10)\n"
                               "show_debug_message(42)\n"
                               "show_debug_message_ext(1, a)\n";
    const EntryRunResult r = Run(create, "");
    ExpectOutput(r, {"Score 5 of 10\nScore 10 of 5\n42\n", "show_debug_message_ext :: argument 0 is not a string"});
}

TEST_F(DebugOverlayGameRun, DebugEventReportsMemoryAndForwardsUnknownCommands) {
    const std::string create = "m = debug_event(\"DumpMemory\", true)\n"
                               "print(variable_struct_exists(m, \"totalUsed\"))\n"
                               "print(variable_struct_names_count(debug_event(\"NoSuchCommand\")))\n"
                               "u = debug_event(\"GetUsedMem\")\n"
                               "print(variable_struct_exists(u, \"usedMem\"))\n"
                               "debug_event(\"DumpMemory\")\n"
                               "g = mp_grid_create(0, 0, 4, 4, 8, 8)\n"
                               "b = buffer_create(16, 1, 1)\n"
                               "rc = debug_event(\"ResourceCounts\")\n"
                               "print(variable_struct_get(rc, \"instanceCount\"))\n"
                               "print(variable_struct_get(rc, \"listArrayAllocatedSize\"))\n"
                               "debug_event(\"DumpInstances\")\n"
                               "print(variable_struct_get(rc, \"mpGridCount\"))\n"
                               "print(variable_struct_exists(rc, \"vertexBufferArrayAllocatedSize\"))\n"
                               "print(variable_struct_get(rc, \"timelineCount\"))\n";
    const EntryRunResult r = Run(create, "");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"\n1\n0\n1\n", "Resource Counts\nDS Lists: 0 (Max Index -1 Allocated Size 0)\n",
                     "Instances: 1\n1\n0\nInstance 0 of type obj_draw\n1\n1\n0\n", "Total memory used = "});
    // The pools after the data structures, then the single counts, in their order.
    const std::vector<size_t> lines = EntryRun_FindInOrder(
        r.output, {"DS Stacks: 0 (Max Index -1 Allocated Size 0)\n", "MPGrids : 1 (Max Index 0 Allocated Size 1)\n",
                   "Buffers : ", "VertexBuffers : ", "Audio Emitters : ", "Particle Systems : ", "Particle Types : ",
                   "Surfaces: ", "Particle Emitters: 0\n", "Time Sources: 0\n", "Sprites: ", "Paths: 0\n",
                   "Fonts: ", "Rooms: 1\n", "Timelines: 0\n", "Instances: 1\n"});
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i], std::string::npos) << i << "\n" << r.output;
    // The quiet call logged nothing: only the second report's line is there.
    const size_t first = r.output.find("Total memory used = ");
    EXPECT_EQ(r.output.find("Total memory used = ", first + 1), std::string::npos) << r.output;
}

TEST_F(DebugOverlayGameRun, TheAudioWindowTakesTheMixersCaptureOnlyInTheLibrarysDebugMode) {
    withAudio = true;
    width = 640;
    height = 480;
    // Pixels of the first channel's colour (its line and its legend box) in the Audio window at (20, 40).
    auto channelPixels = [&](const PlayerFrame& f) {
        int n = 0;
        for (uint32_t y = 40; y < 440 && y < f.height; ++y)
            for (uint32_t x = 20; x < 540 && x < f.width; ++x) {
                const uint32_t c = f.At(x, y);
                n += std::abs(int(c & 0xFF) - 0xF7) < 12 && std::abs(int((c >> 8) & 0xFF) - 0xC3) < 12 &&
                     std::abs(int((c >> 16) & 0xFF) - 0x4F) < 12;
            }
        return n;
    };
    // "-audiodebug" opens the overlay with the Audio window; audio_debug(true) lets the mixer keep its blocks,
    // which the plot shows as one series per channel (the legend names them in the north-east corner).
    EntryRunResult r = Run("audio_debug(true)", "", 30, {"-audiodebug"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {}, {"Debug mode is not enabled", "Prevented call into an uninitialised zqal"});
    PlayerFrame f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 640u) << r.output;
    EXPECT_GT(Lit(f, 20, 60, 540, 440), 10000) << "the Audio window";
    EXPECT_GT(channelPixels(f), 20) << "the first channel's series and legend";
    // Without the debug mode the capture is refused every frame: the window draws, its plot has no series.
    r = Run("", "", 30, {"-audiodebug"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectOutput(r, {"Error: Debug mode is not enabled"});
    f = PlayerFrame_Read(FramePath());
    ASSERT_EQ(f.width, 640u) << r.output;
    EXPECT_GT(Lit(f, 20, 60, 540, 440), 10000) << "the Audio window";
    EXPECT_EQ(channelPixels(f), 0);
}

} // namespace
