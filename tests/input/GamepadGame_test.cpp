// Gamepads through the player, with SDL virtual joysticks attached by a library loaded into it (no hardware):
// nine plain joysticks fill the eight DirectInput slots and leave the ninth without one; under Xvfb, with the
// window active, an XInput-class pad and a mapped joystick reach the built-ins, the game's vibration reaches the
// pad, and its removal is a "gamepad lost" for each slot.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "input/DirectInput.h"
#include "input/GamepadMapping.h"

#include "tests/input/InputGame.h"
#include "tests/input/PreloadShims.h"
#include "tests/input/PlayerWindowX11.h"

namespace {

std::string Pads(const std::string& spec) { return "TAVELL_TEST_PADS=" + spec; }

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
    EntryRunResult r = g.Run({"-noaudio"}, {PadShim_Preload(), Pads(nine)});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("virtual pads attached: 9"), std::string::npos) << r.output;
    for (int slot = 4; slot <= 11; ++slot)
        EXPECT_NE(r.output.find("slot " + std::to_string(slot) + " connected 1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("slot 4 guid 05000000000000000000000000000000\n"), std::string::npos);
    // The audio system's event and eight "gamepad discovered": the ninth joystick has no slot.
    EXPECT_NE(r.output.find("system event 9 at frame"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("system event 10 at frame"), std::string::npos) << r.output;
}

namespace {

// A controller model that SDL's database of this platform knows and the built-in text does not, and that
// DirectInput serves (no pad of the XInput families), whose x is not raw button 2 (so that the raw layout would not
// show it as face button 3): its ids, SDL's name for it, the raw button of its x and the buttons its line names.
struct SdlOnlyPad {
    uint16_t vendor = 0, product = 0;
    std::string name;
    int x = -1, buttons = 0;
};

SdlOnlyPad FindSdlOnlyPad() {
    SdlOnlyPad found;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return found;
    std::map<uint32_t, int> linesOfIds;
    std::vector<std::pair<uint32_t, std::string>> lines;
    for (int i = 0, n = SDL_GameControllerNumMappings(); i < n; ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        if (!text) continue;
        const std::string line = text;
        SDL_free(text);
        Uint16 vendor = 0, product = 0, version = 0, crc = 0;
        SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUIDFromString(line.substr(0, line.find(',')).c_str()), &vendor,
                                &product, &version, &crc);
        const uint32_t ids = uint32_t(vendor) << 16 | product;
        ++linesOfIds[ids];
        if (vendor && product) lines.push_back({ids, line});
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    const std::string builtin = GamepadMapping_BuiltinText();
    for (const auto& [ids, line] : lines) {
        std::string lower = line;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        char guid[33];
        std::snprintf(guid, sizeof guid, "03000000%02x%02x0000%02x%02x000000000000", (ids >> 16) & 0xFF, ids >> 24,
                      ids & 0xFF, (ids >> 8) & 0xFF);
        const size_t xAt = line.find(",x:b");
        const int x = xAt == std::string::npos ? -1 : std::atoi(line.c_str() + xAt + 4);
        const bool xinputFamily =
            lower.find("xbox") != std::string::npos || (ids >> 16) == 0x045e || DInput_KnownControllerType(ids) != 0;
        if (linesOfIds[ids] != 1 || builtin.find(guid) != std::string::npos || xinputFamily || x < 0 || x == 2)
            continue;
        int buttons = 0;
        for (size_t at = line.find(":b"); at != std::string::npos; at = line.find(":b", at + 2))
            buttons = std::max(buttons, std::atoi(line.c_str() + at + 2) + 1);
        const size_t name = line.find(',') + 1;
        found = {uint16_t(ids >> 16), uint16_t(ids), line.substr(name, line.find(',', name) - name), x, buttons};
        break;
    }
    return found;
}

}  // namespace

// A joystick whose ids only SDL's database knows reads as mapped: under SDL's name, its raw x button as face
// button 3.
TEST(GamepadGame, APadOnlySdlsDatabaseKnowsReadsAsMapped) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    const SdlOnlyPad pad = FindSdlOnlyPad();
    ASSERT_FALSE(pad.name.empty()) << "SDL knows no controller model that only it knows";
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", pad.vendor, pad.product);
    InputGame g;
    Counting(g);
    std::string report = Print("description", "gamepad_get_description", {Asm_Num(4)});
    for (int face = 1; face <= 4; ++face)
        report += Print("face" + std::to_string(face), "gamepad_button_check", {Asm_Num(4), Asm_Num(32768 + face)});
    g.On(3, 0, Asm_Count("frames") + AtFrame(5, "report", report) + Asm_EndAt("frames", 8, "go_on"));
    const std::string stick = std::string("stick,id=") + ids + ",axes=6,buttons=" + std::to_string(pad.buttons) +
                              ",hats=1,b" + std::to_string(pad.x);
    EntryRunResult r = g.Run({"-noaudio"}, {PadShim_Preload(), Pads(stick)});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& line : {"description " + pad.name, std::string("face1 0"), std::string("face2 0"),
                                    std::string("face3 1"), std::string("face4 0")})
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << stick << "\n" << line << "\n" << r.output;
    EXPECT_EQ(r.output.find("No gamepad mapping found"), std::string::npos) << r.output;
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
        run = g.Run({"-noaudio"},
                    {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", PadShim_Preload(), Pads(pads)});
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
