// Gamepads through the player, with SDL virtual joysticks attached by a library loaded into it (no hardware):
// nine plain joysticks fill the eight DirectInput slots and leave the ninth without one; under Xvfb, with the
// window active, an XInput-class pad and a mapped joystick reach the built-ins, the game's vibration reaches the
// pad, and its removal is a "gamepad lost" for each slot.
#include <thread>

#include "tests/input/InputGame.h"
#include "tests/input/PlayerWindowX11.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string Pads(const std::string& spec) { return "TAVELL_TEST_PADS=" + spec; }
std::string Preload() { return std::string("LD_PRELOAD=") + TAVELL_PAD_SHIM; }

// Create: the counts at 0. Other 75 (the System Event): counted and printed with the frame.
void Counting(InputGame& g) {
    g.On(
        0, 0,
        "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v global.events\n"
        "    push.i 0\n    conv.i.v\n    pop.v.v global.done\n");
    g.On(7, 75,
         Asm_Count("events") +
             Asm_Print("system event {0} at frame {1}", {Asm_Global("events"), Asm_Global("frames")}));
}

std::string AtFrame(int frame, const std::string& label, const std::string& body) {
    return "    push.v global.frames\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + label +
           "\n" + body + label + ":\n";
}

std::string Print(const std::string& label, const std::string& fn, const std::vector<std::string>& args) {
    return Asm_Call(fn, args, "v") + Asm_Print(label + " {0}", {Asm_Global("v")});
}

}  // namespace

TEST(GamepadGame, NineJoysticksFillTheEightDirectInputSlots) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    InputGame g;
    Counting(g);
    std::string report;
    for (int slot = 4; slot <= 11; ++slot)
        report += Print("slot " + std::to_string(slot) + " connected", "gamepad_is_connected", {Asm_Num(slot)});
    report += Print("slot 4 guid", "gamepad_get_guid", {Asm_Num(4)});
    g.On(3, 0, Asm_Count("frames") + AtFrame(5, "report", report) + Asm_EndAt("frames", 8, "go_on"));
    std::string nine = "stick";
    for (int i = 0; i < 8; ++i) nine += ";stick";
    EntryRunResult r = g.Run({"-noaudio"}, {Preload(), Pads(nine)});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("virtual pads attached: 9"), std::string::npos) << r.output;
    for (int slot = 4; slot <= 11; ++slot)
        EXPECT_NE(r.output.find("slot " + std::to_string(slot) + " connected 1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("slot 4 guid 05000000000000000000000000000000\n"), std::string::npos);
    // The audio system's event and eight "gamepad discovered": the ninth joystick has no slot.
    EXPECT_NE(r.output.find("system event 9 at frame"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("system event 10 at frame"), std::string::npos) << r.output;
}

TEST(GamepadGame, PadsReachTheBuiltInsRumbleAndGoAway) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    InputGame g;
    Counting(g);
    // The XInput pad holds A and its left stick up; the joystick has the ids of the built-in mapping "3 In 1
    // Conversion Box" (a:b2, leftx:a0), with raw button 2 held and axis 0 right.
    const std::string pads = "xinput,b0,a1=-32768;stick,id=0f30:010a,axes=4,buttons=12,hats=1,b2,a0=32767";
    // Until slot 0 shows A held (XInput slots are read only while the window is active): nothing. Then the reads
    // and the vibration; 60 frames later the connection states and the end.
    g.On(3, 0,
         Asm_Count("frames") + "    push.v global.done\n    push.i 0\n    set.i.v ne\n    bt later\n" +
             Asm_Call("gamepad_button_check", {Asm_Num(0), Asm_Num(32769)}, "a") +
             "    push.v global.a\n    conv.v.b\n    bf go_on\n" +
             Print("xinput a", "gamepad_button_check", {Asm_Num(0), Asm_Num(32769)}) +
             Print("xinput up", "gamepad_axis_value", {Asm_Num(0), Asm_Num(32786)}) +
             Print("xinput description", "gamepad_get_description", {Asm_Num(0)}) +
             Print("mapped a", "gamepad_button_check", {Asm_Num(4), Asm_Num(32769)}) +
             Print("mapped x", "gamepad_axis_value", {Asm_Num(4), Asm_Num(32785)}) +
             Print("mapped description", "gamepad_get_description", {Asm_Num(4)}) +
             Asm_Call("gamepad_set_vibration", {Asm_Num(0), Asm_Num(1), Asm_Num(0.5)}) +
             "    push.v global.frames\n    pop.v.v global.done\n    b go_on\nlater:\n" +
             "    push.v global.frames\n    push.v global.done\n    sub.v.v\n    push.i 60\n    set.i.v eq\n    bf "
             "go_on\n" +
             Print("connected after", "gamepad_is_connected", {Asm_Num(0)}) +
             Print("mapped connected after", "gamepad_is_connected", {Asm_Num(4)}) + Asm_Call("game_end", {}) +
             "go_on:\n" + Asm_EndAt("frames", 1200, "still_waiting"));

    setenv("DISPLAY", server.Display().c_str(), 1);
    EntryRunResult run;
    std::thread player([&] {
        run = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", Preload(), Pads(pads)});
    });
    std::string search;
    const std::string id = FindPlayerWindow(20000, &search);
    if (!id.empty()) FocusPlayerWindow(id);
    player.join();
    unsetenv("DISPLAY");
    // The window can take the focus by itself, and the game end, before a search under load sees it: the search
    // matters only when the game never saw its window active.
    ASSERT_TRUE(!id.empty() || run.output.find("xinput a 1\n") != std::string::npos) << search << "\n" << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"xinput a 1", "xinput up -1", "xinput description XInput STANDARD GAMEPAD", "mapped a 1", "mapped x 1",
          "mapped description 3 In 1 Conversion Box", "virtual pad 0 rumble 65535 32767", "virtual pads detached",
          "connected after 0", "mapped connected after 0"})
        EXPECT_NE(run.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.output;
    // The audio system, two "gamepad discovered" and two "gamepad lost".
    EXPECT_NE(run.output.find("system event 5 at frame"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("system event 6 at frame"), std::string::npos) << run.output;
}
