// The mouse and keyboard built-ins in games run through the player: a "-playback" file drives the frame copy
// (buttons of devices 0 and 3, the wheel, keys and typed text), so the pressed and released checks, the clears and
// the wheel are read frame by frame; keys injected with keyboard_key_press reach keyboard_check_direct at once,
// past the key map, and keyboard_set_numlock toggles what keyboard_get_numlock reads.
#include <filesystem>
#include <fstream>

#include "input/InputRecording.h"
#include "tests/ds/ScriptText.h"
#include "tests/input/InputGame.h"

namespace {

void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) EXPECT_NE(output.find(l + "\n"), std::string::npos) << l << "\n" << output;
}

// Byte offsets of a raw frame's fields (the layout of InputRecording.h).
constexpr size_t kTypedText = 4, kKeyDown = 4112, kKeyReleased = 4368, kKeyPressed = 4624, kButtonDown = 4960,
                 kButtonReleased = 5010, kButtonPressed = 5060, kWheelUp = 5110, kWheelDown = 5120;

struct RawFrame {
    std::string bytes = std::string(kRawInputFrameSize, '\0');
    void Button(size_t at, int device, int button) { bytes[at + size_t(device) * 5 + size_t(button - 1)] = 1; }
    void Key(size_t at, int key) { bytes[at + size_t(key)] = 1; }
    void Text(const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) bytes[kTypedText + i * 4] = text[i];
    }
};

// The body runs in the frame of that number (counted in global.frames).
std::string AtFrame(int frame, const std::string& script) {
    const std::string label = "not_frame_" + std::to_string(frame);
    return "    push.v global.frames\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + label +
           "\n" + ScriptText::Body(script) + label + ":\n";
}

}  // namespace

// Frame 2 presses device 0's left button, device 3's right button and key A and turns the wheel up; frame 3 holds
// them and turns it down; frame 4 releases them. Frames 5 and 6 hold buttons, keys and text that the game clears.
TEST(MouseKeyboardGameRun, PlayedBackButtonsWheelAndClears) {
    std::vector<RawFrame> frames(7);
    RawFrame& f2 = frames[1];
    f2.Button(kButtonDown, 0, 1), f2.Button(kButtonPressed, 0, 1), f2.Button(kButtonDown, 3, 2);
    f2.Button(kButtonPressed, 3, 2), f2.Key(kKeyDown, 65), f2.Key(kKeyPressed, 65);
    f2.bytes[kWheelUp] = 1;
    RawFrame& f3 = frames[2];
    f3.Button(kButtonDown, 0, 1), f3.Button(kButtonDown, 3, 2), f3.Key(kKeyDown, 65);
    f3.bytes[kWheelDown] = 1;
    RawFrame& f4 = frames[3];
    f4.Button(kButtonReleased, 0, 1), f4.Button(kButtonReleased, 3, 2), f4.Key(kKeyReleased, 65);
    for (RawFrame* f : {&frames[4], &frames[5]}) {
        f->Button(kButtonDown, 0, 1), f->Button(kButtonDown, 0, 2), f->Key(kKeyDown, 65), f->Key(kKeyDown, 66);
        f->Text("ab");
    }
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0"));
    g.On(3, 0,
         Asm_Count("frames") +
             ScriptText::Body(
                 "print(\"f{0} pressed1={1} released1={2} pressedany={3} releasednone={4} key={5}\", frames, "
                 "mouse_check_button_pressed(1), mouse_check_button_released(1), mouse_check_button_pressed(-1), "
                 "mouse_check_button_released(0), keyboard_check_pressed(65))\n"
                 "print(\"f{0} dev3 pressed2={1} released2={2} pressed1={3} releasedany={4}\", frames, "
                 "device_mouse_check_button_pressed(3, 2), device_mouse_check_button_released(3, 2), "
                 "device_mouse_check_button_pressed(3, 1), device_mouse_check_button_released(3, -1))\n"
                 "print(\"f{0} dev12 pressednone={1} releasednone={2} pressed1={3} wheel={4},{5}\", frames, "
                 "device_mouse_check_button_pressed(12, 0), device_mouse_check_button_released(-1, 0), "
                 "device_mouse_check_button_pressed(12, 1), mouse_wheel_up(), mouse_wheel_down())") +
             AtFrame(5, "mouse_clear(1)\nkeyboard_clear(65)\nkeyboard_clear(300)\nmouse_clear(9)\n"
                        "print(\"cleared one: left={0} right={1} a={2} b={3}\", mouse_check_button(1), "
                        "mouse_check_button(2), keyboard_check(65), keyboard_check(66))") +
             AtFrame(6, "io_clear()\nasm push.v builtin.keyboard_string\nasm pop.v.v global.text\n"
                        "print(\"cleared all: right={0} none={1} b={2} nokey={3} text=[{4}]\", mouse_check_button(2), "
                        "mouse_check_button(0), keyboard_check(66), keyboard_check(0), text)") +
             Asm_EndAt("frames", 7, "go_on"));
    std::filesystem::create_directories(g.Game());
    std::ofstream file((g.Game() / "input.rec").string(), std::ios::binary);
    for (const RawFrame& f : frames) file << f.bytes;
    file.close();
    EntryRunResult r = g.Run({"-noaudio", "-playback", (g.Game() / "input.rec").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // Button 0 (none) is 1 unless a button of a valid device has the state; an invalid device has none.
    ExpectLines(r.output, {
        "f1 pressed1=0 released1=0 pressedany=0 releasednone=1 key=0",
        "f2 pressed1=1 released1=0 pressedany=1 releasednone=1 key=1",
        "f3 pressed1=0 released1=0 pressedany=0 releasednone=1 key=0",
        "f4 pressed1=0 released1=1 pressedany=0 releasednone=0 key=0",
        "f1 dev3 pressed2=0 released2=0 pressed1=0 releasedany=0",
        "f2 dev3 pressed2=1 released2=0 pressed1=0 releasedany=0",
        "f3 dev3 pressed2=0 released2=0 pressed1=0 releasedany=0",
        "f4 dev3 pressed2=0 released2=1 pressed1=0 releasedany=1",
        "f1 dev12 pressednone=1 releasednone=1 pressed1=0 wheel=0,0",
        "f2 dev12 pressednone=1 releasednone=1 pressed1=0 wheel=1,0",
        "f3 dev12 pressednone=1 releasednone=1 pressed1=0 wheel=0,1",
        "f4 dev12 pressednone=1 releasednone=1 pressed1=0 wheel=0,0",
        "cleared one: left=0 right=1 a=0 b=1",
        "cleared all: right=0 none=1 b=0 nokey=1 text=[]",
    });
}

// Injected keys are down for keyboard_check_direct at once, whatever the key map says; the map takes keys 0..255
// only and keyboard_unset_map makes it the identity again. keyboard_set_numlock toggles the lock only when asked
// for the other state. The built-ins that do nothing here give undefined, and a device outside 0..9 reads 0.
TEST(MouseKeyboardGameRun, DirectKeysTheKeyMapAndNumLock) {
    InputGame g;
    g.On(0, 0,
         ScriptText::Body(
             "print(\"direct before={0} any={1}\", keyboard_check_direct(65), keyboard_check_direct(1))\n"
             "keyboard_set_map(65, 66)\n"
             "keyboard_key_press(65)\n"
             "print(\"direct held={0} any={1} mapped={2} map={3}\", keyboard_check_direct(65), "
             "keyboard_check_direct(1), keyboard_check_direct(66), keyboard_get_map(65))\n"
             "keyboard_key_release(65)\n"
             "print(\"direct released={0} any={1}\", keyboard_check_direct(65), keyboard_check_direct(1))\n"
             "keyboard_set_map(300, 5)\n"
             "keyboard_set_map(-1, 5)\n"
             "print(\"map300={0} mapm1={1} map66={2}\", keyboard_get_map(300), keyboard_get_map(-1), "
             "keyboard_get_map(66))\n"
             "keyboard_unset_map()\n"
             "print(\"unset map65={0}\", keyboard_get_map(65))\n"
             "lock = keyboard_get_numlock()\n"
             "keyboard_set_numlock(lock)\n"
             "same = keyboard_get_numlock()\n"
             "keyboard_set_numlock(true)\n"
             "on = keyboard_get_numlock()\n"
             "keyboard_set_numlock(false)\n"
             "print(\"numlock {0} {1} {2} {3}\", lock, same, on, keyboard_get_numlock())\n"
             "print(\"nothing={0},{1} devices={2},{3},{4},{5}\", device_mouse_dbclick_enable(), "
             "browser_input_capture(1), device_mouse_x(10), device_mouse_y(-1), device_mouse_x_to_gui(10), "
             "device_mouse_y_to_gui(-1))\n"
             "game_end()"));
    EntryRunResult r = g.Run({"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectLines(r.output, {"direct before=0 any=0", "direct held=1 any=1 mapped=0 map=66", "direct released=0 any=0",
                           "map300=300 mapm1=-1 map66=66", "unset map65=65",
                           "nothing=undefined,undefined devices=0,0,undefined,undefined"});
    // Whatever the lock was at the start: set to what it is, it stays; then on, then off.
    const bool on = r.output.find("numlock 1 1 1 0\n") != std::string::npos;
    EXPECT_TRUE(on || r.output.find("numlock 0 0 1 0\n") != std::string::npos) << r.output;
}
