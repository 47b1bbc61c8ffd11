// Games run through the player: the input built-ins of a game without input, the mapping database filled from
// the built-in text, "gamecontrollerdb.txt" and SDL_GAMECONTROLLERCONFIG, "-record" files read back with python3's
// struct and "-playback" files driving the frames, and the debug input recorder saving and playing back.
#include <filesystem>
#include <fstream>

#include "tests/input/InputGame.h"

namespace {

void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) EXPECT_NE(output.find(l + "\n"), std::string::npos) << l << "\n" << output;
}

std::string Print(const std::string& label, const std::string& fn, const std::vector<std::string>& args = {}) {
    return Asm_Call(fn, args, "v") + Asm_Print(label + "={0}", {Asm_Global("v")});
}

std::string Python(const std::string& script, const std::string& arg) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tavell_input_" + std::to_string(getpid()) + ".py");
    std::ofstream(file) << script;
    std::string out;
    FILE* p = popen(("python3 " + file.string() + " " + arg).c_str(), "r");
    if (p) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove(file);
    return out;
}

// Create: the frame count at 0. Step: one line per frame with key A held and pressed and the typed text; the
// game ends after five frames.
void FrameReporter(InputGame& g) {
    g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n");
    g.On(3, 0,
         Asm_Count("frames") + Asm_Call("keyboard_check", {Asm_Num(65)}, "held") +
             Asm_Call("keyboard_check_pressed", {Asm_Num(65)}, "pressed") +
             Asm_Call("mouse_check_button", {Asm_Num(1)}, "button") +
             Asm_Print("frame {0} held {1} pressed {2} text {3} mouse {4}",
                       {Asm_Global("frames"), Asm_Global("held"), Asm_Global("pressed"), Asm_Builtin("keyboard_string"),
                        Asm_Global("button")}) +
             Asm_EndAt("frames", 5, "go_on"));
}

}  // namespace

TEST(InputGame, BuiltInsOfAGameWithoutInput) {
    InputGame g;
    std::filesystem::create_directories(g.Game());
    std::ofstream(g.Game() / "gamecontrollerdb.txt")
        << "# from the file\n"
           "0300000000aa00000000000000000000,From File,a:b0,platform:Windows,\r\n"
           "0300000000bb00000000000000000000,Only In File,a:b1,platform:Windows,\n";
    g.Global(Print("check0", "keyboard_check", {Asm_Num(0)}) + Print("check1", "keyboard_check", {Asm_Num(1)}) +
             Print("check300", "keyboard_check", {Asm_Num(300)}) + Print("map300", "keyboard_get_map", {Asm_Num(300)}) +
             Print("button0", "mouse_check_button", {Asm_Num(0)}) + Print("pads", "gamepad_get_device_count") +
             Print("supported", "gamepad_is_supported") + Print("guid0", "gamepad_get_guid", {Asm_Num(0)}) +
             Print("guidm1", "gamepad_get_guid", {Asm_Num(-1)}) +
             Print("mapping4", "gamepad_get_mapping", {Asm_Num(4)}) +
             Print("connected0", "gamepad_is_connected", {Asm_Num(0)}) +
             Print("mappings", "gamepad_get_hardware_mappings") + Print("dragtime", "gesture_get_drag_time") +
             Asm_Call("gesture_drag_time", {Asm_Num(0.5)}) + Print("dragtime2", "gesture_get_drag_time") +
             Print("vk", "virtual_key_add", {Asm_Num(0), Asm_Num(0), Asm_Num(10), Asm_Num(10), Asm_Num(65)}) +
             Asm_Call("gamepad_add_hardware_mapping_from_string", {Asm_Str("bad")}) +
             Print("fromfile", "gamepad_add_hardware_mapping_from_file", {Asm_Str("gamecontrollerdb.txt")}) +
             Asm_Call("gamepad_set_button_threshold", {Asm_Num(0), Asm_Num(1.5)}));
    EntryRunResult r =
        g.Run({"-headless", "-noaudio"},
              {"SDL_GAMECONTROLLERCONFIG=0300000000aa00000000000000000000,From Env,a:b2,platform:Windows,"});
    ExpectLines(r.output, {"check0=1", "check1=0", "check300=0", "map300=300", "button0=1", "pads=12", "supported=1",
                           "guid0=none", "guidm1=device index out of range", "mapping4=no mapping", "connected0=0",
                           "dragtime=0.16", "dragtime2=0.50", "vk=1", "fromfile=2",
                           "Unable to parse mapping string - bad"});
    // Newest first: the variable over the file over the built-in text.
    const size_t at = r.output.find("mappings=");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string newest = "mappings=0300000000aa00000000000000000000,From Env,platform:Windows,a:b2,\n"
                               "0300000000bb00000000000000000000,Only In File,platform:Windows,a:b1,\n"
                               "0300000000aa00000000000000000000,From File,platform:Windows,a:b0,\n";
    EXPECT_EQ(r.output.substr(at, newest.size()), newest);
    EXPECT_NE(r.output.find("xinput,XInput Controller,platform:Windows,"), std::string::npos) << "the built-in text";
    EXPECT_NE(r.output.find("Button threshold is outside the accepted range"), std::string::npos) << r.output;

    EntryRunResult without = g.Run({"-headless", "-noaudio", "-nodirectinput"});
    ExpectLines(without.output, {"pads=4", "mapping4=device index out of range"});
}

TEST(InputGame, RecordedFramesReadBackWithPythonAndPlaybackDrivesTheFrames) {
    InputGame g;
    FrameReporter(g);
    std::filesystem::create_directories(g.Game());
    const std::string rec = (g.Game() / "frames.rec").string();
    EntryRunResult r = g.Run({"-noaudio", "-record", rec});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectLines(r.output, {"frame 5 held 0 pressed 0 text  mouse 0"});
    const uintmax_t size = std::filesystem::file_size(rec);
    EXPECT_EQ(size % 5146, 0u);
    EXPECT_GE(size / 5146, 5u);
    const std::string check = Python(
        "import struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "layout = '<I1025Iii256s256s256s10i10i50s50s50s10s10s2iii'\n"
        "n = struct.calcsize(layout)\n"
        "frames = [struct.unpack_from(layout, data, k * n) for k in range(len(data) // n)]\n"
        "print(n, len(frames), all(f[0] == 0 and f[1026] == 0 and not any(f[1028]) for f in frames))\n",
        rec);
    EXPECT_EQ(check, "5146 " + std::to_string(size / 5146) + " True\n");

    // A playback file written with python3: key A held on frames 2 and 3 (pressed on 2), the text "ok" from frame
    // 3 on, the left button of device 0 held from frame 4. "-record" given as well is overruled: nothing is written
    // to its file.
    const std::string play = (g.Game() / "keys.rec").string();
    Python("import struct, sys\n"
           "layout = '<I1025Iii256s256s256s10i10i50s50s50s10s10s2iii'\n"
           "out = b''\n"
           "for k in range(1, 6):\n"
           "    text = [ord('o'), ord('k')] if k >= 3 else []\n"
           "    text += [0] * (1025 - len(text))\n"
           "    down = bytearray(256); pressed = bytearray(256)\n"
           "    if k in (2, 3): down[65] = 1\n"
           "    if k == 2: pressed[65] = 1\n"
           "    buttons = bytes([1 if k >= 4 else 0]) + bytes(49)\n"
           "    out += struct.pack(layout, 0, *text, 65, 0, bytes(down), bytes(256), bytes(pressed),\n"
           "                       *([0] * 20), buttons, bytes(50), bytes(50), bytes(10), bytes(10), 0, 0, 0, 0)\n"
           "open(sys.argv[1], 'wb').write(out[:-3])\n",  // the last frame cut short inside its mouse y
           play);
    const std::string ignored = (g.Game() / "ignored.rec").string();
    r = g.Run({"-noaudio", "-record", ignored, "-playback", play});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectLines(r.output, {"frame 1 held 0 pressed 0 text  mouse 0", "frame 2 held 1 pressed 1 text  mouse 0",
                           "frame 3 held 1 pressed 0 text ok mouse 0", "frame 4 held 0 pressed 0 text ok mouse 1",
                           "frame 5 held 0 pressed 0 text ok mouse 1"});
    EXPECT_FALSE(std::filesystem::exists(ignored)) << "both options: the shared name is opened for reading only";
}

TEST(InputGame, TheDebugRecorderSavesARecordingThatALaterRunPlaysBack) {
    InputGame g;
    // Create: the frame count at 0 and, in the first run, the recording started. Step: counts; at frame 4 the
    // recording is saved (the first run) and the game ends at frame 8. System Events are counted.
    g.On(0, 0,
         "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v "
         "global.events\n" +
             Asm_Call("file_exists", {Asm_Str("input.dat")}, "replay") +
             "    push.v global.replay\n    conv.v.b\n    bt replay\n" + Asm_Call("debug_input_record", {Asm_Num(4)}) +
             "    b created\nreplay:\n" + Asm_Call("debug_input_playback", {Asm_Str("input.dat")}) + "created:\n");
    g.On(3, 0,
         Asm_Count("frames") + "    push.v global.frames\n    push.i 4\n    set.i.v eq\n    bf later\n" +
             "    push.v global.replay\n    conv.v.b\n    bt later\n" +
             Asm_Call("debug_input_save", {Asm_Str("input.dat")}) + Asm_Print("saved") + "later:\n" +
             Asm_EndAt("frames", 8, "go_on"));
    g.On(7, 75,
         Asm_Count("events") +
             Asm_Print("system event {0} at frame {1}", {Asm_Global("events"), Asm_Global("frames")}));
    EntryRunResult first = g.Run({"-noaudio"});
    ASSERT_EQ(first.status, 0) << first.output;
    ExpectLines(first.output, {"saved"});
    ASSERT_TRUE(std::filesystem::exists(g.SaveArea() / "input.dat")) << first.output;
    EntryRunResult second = g.Run({"-noaudio"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output.find("saved\n"), std::string::npos);
    // The recording holds the frames up to the save: about three; its end is one more System Event after the
    // audio system's.
    EXPECT_NE(second.output.find("Found input playback of "), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("Ending playback as we have reached the end of the buffer"), std::string::npos);
    EXPECT_NE(second.output.find("system event 2 at frame"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("system event 3 at frame"), std::string::npos) << second.output;
}
