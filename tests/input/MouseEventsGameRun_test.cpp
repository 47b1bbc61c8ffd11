// The mouse events of a game driven by a playback of the mouse: the events on the instance under the mouse and the
// global ones, in the order of the mouse pass (every button's Pressed first, then the held buttons or No Button,
// then the Released ones, Mouse Enter and Mouse Leave, the wheel). A 16x16 box at (16, 16) in a window and room of
// 64x48; the mouse moves between (2, 2), off the box, and (20, 20), on it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "input/InputRecording.h"
#include "input/InputState.h"
#include "tests/game/GameRun.h"

namespace {

using MouseEvents = GameRun;

struct MouseEvent {
    int number;
    const char* name;
};
const MouseEvent kMouseEvents[] = {
    {0, "left"},          {1, "right"},          {2, "middle"},          {3, "no button"},
    {4, "press left"},    {5, "press right"},    {6, "press middle"},    {7, "release left"},
    {8, "release right"}, {9, "release middle"}, {10, "enter"},          {11, "leave"},
    {50, "glob left"},    {51, "glob right"},    {52, "glob middle"},    {53, "glob press left"},
    {54, "glob press right"}, {55, "glob press middle"}, {56, "glob release left"}, {57, "glob release right"},
    {58, "glob release middle"}, {60, "wheel up"}, {61, "wheel down"},
};

// One frame of the playback: the mouse at (x, y), the buttons (0 left, 1 right, 2 middle) held, pressed and
// released, and the wheel.
struct MouseFrame {
    int x, y;
    std::vector<int> down, pressed, released;
    bool wheelUp = false, wheelDown = false;
};

void WritePlayback(const std::string& path, const std::vector<MouseFrame>& frames) {
    std::ofstream out(path, std::ios::binary);
    for (const MouseFrame& m : frames) {
        InputFrameState f;
        std::memset(&f, 0, sizeof f);
        f.mouseX = m.x;
        f.mouseY = m.y;
        for (int b : m.down) f.buttonDown[0][b] = 1;
        for (int b : m.pressed) f.buttonPressed[0][b] = 1;
        for (int b : m.released) f.buttonReleased[0][b] = 1;
        f.wheelUp[0] = m.wheelUp;
        f.wheelDown[0] = m.wheelDown;
        uint8_t bytes[kRawInputFrameSize];
        RawInputFrame_Encode(f, bytes);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

std::string Say(const std::string& text) {
    return "    push.v global.frame\n    push.s \"> {0} " + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}

TEST_F(MouseEvents, TheMousePassRaisesTheInstanceAndGlobalEventsInItsOrder) {
    // Frames from 0 (the game's frame 1).
    WritePlayback((dir / "mouse.playback").string(),
                  {{2, 2, {}, {}, {}},
                   {20, 20, {}, {}, {}},
                   {20, 20, {0}, {0}, {}},
                   {20, 20, {0, 1}, {1}, {}},
                   {2, 2, {}, {}, {0, 1}},
                   {2, 2, {}, {}, {}, true},
                   {2, 2, {}, {}, {}, false, true},
                   {20, 20, {2}, {2}, {}},
                   {20, 20, {2}, {}, {}}});
    std::string layout = "window 64 48\nsprite spr_box 16 16 box 0000ff\n"
                         "object obj_box sprite=spr_box\n  event 0 0 box_create\n  event 3 1 box_begin\n"
                         "  event 3 0 box_step\n";
    std::string source = ".code box_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                         ".code box_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                         "    pop.v.v global.frame\n"
                         ".code box_step\n" +
                         gamesrc::InFrame("end", 8, gamesrc::End());
    for (const MouseEvent& e : kMouseEvents) {
        const std::string block = "mouse_" + std::to_string(e.number);
        layout += "  event 6 " + std::to_string(e.number) + " " + block + "\n";
        source += ".code " + block + "\n" + Say(e.name);
    }
    layout += "room rm 64 48 30\n  instance obj_box 16 16\n";
    const EntryRunResult r =
        Play(Game("mouse.win", source, layout), {"-playback", (dir / "mouse.playback").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{
                  "2 no button", "2 enter",
                  "3 press left", "3 glob press left", "3 left", "3 glob left",
                  "4 press right", "4 glob press right", "4 left", "4 glob left", "4 right", "4 glob right",
                  "5 glob release left", "5 glob release right", "5 leave",
                  "6 wheel up",
                  "7 wheel down",
                  "8 press middle", "8 glob press middle", "8 middle", "8 glob middle", "8 enter"}))
        << r.output;
}

}  // namespace
