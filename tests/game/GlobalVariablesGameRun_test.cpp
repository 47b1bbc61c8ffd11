// The game-wide built-in variables as a game reads and writes them: the start values of score, lives and health
// and the events their setters perform, the room and view variables with their rounding and their index rule,
// the input variables' range checks, the setters that refuse or drop a value, the read-only ones, the constants
// and the identity of the game. Each case's code runs in the Create of a controller, which prints what it reads
// ("> name value") and ends the game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::Call;
using gamesrc::Int;
using gamesrc::Num;
using gamesrc::Show;
using gamesrc::Text;

std::string Get(const std::string& var) { return "    push.v builtin." + var + "\n"; }
std::string GetAt(const std::string& var, int index) {
    return "    push.i " + std::to_string(index) + "\n    push.v builtin." + var + "[]\n";
}
std::string Set(const std::string& var, const std::string& value) {
    return value + "    pop.v.v builtin." + var + "\n";
}
std::string SetAt(const std::string& var, int index, const std::string& value) {
    return value + "    push.i " + std::to_string(index) + "\n    pop.v.v builtin." + var + "[]\n";
}
std::string ShowVar(const std::string& var) { return Show(var, Get(var)); }

struct VariablesCase {
    const char* name;
    std::string code;  // the controller's Create (a local e for caught errors)
    std::vector<std::string> expected;
    std::string objects = "";    // object types before obj_ctl
    std::string instances = "";  // their instances, placed before obj_ctl's
    std::string more = "";       // their code blocks
    std::vector<std::string> printed = {};  // lines the player prints itself, in order
};

// Prints "> name_ends" and the variable's last character.
std::string LastChar(const std::string& var) {
    return Show(var + "_ends", Call("string_char_at", {Get(var), Call("string_length", {Get(var)})}));
}
std::string Eq(const std::string& a, const std::string& b) { return a + b + "    set.v.v eq\n    conv.b.v\n"; }
// 1 when the variable lies in lo..hi.
std::string InRange(const std::string& var, int lo, int hi) {
    return Eq(Call("clamp", {Get(var), Int(lo), Int(hi)}), Get(var));
}

// Two watchers print the Other events that lives and health perform for every instance.
const std::string kWatchers = "object obj_watch\n  event 7 6 watch_lives\n  event 7 9 watch_health\n";
const std::string kWatcherCode = ".code watch_lives\n    push.v self.id\n    conv.v.i\n    conv.i.v\n" +
                                 std::string("    push.s \"> no more lives {0}\"\n    conv.s.v\n") +
                                 "    call.i show_debug_message 2\n    popz.v\n"
                                 ".code watch_health\n    push.v self.id\n    conv.v.i\n    conv.i.v\n"
                                 "    push.s \"> no more health {0}\"\n    conv.s.v\n"
                                 "    call.i show_debug_message 2\n    popz.v\n";

std::vector<VariablesCase> Cases() {
    return {
        // Start values, then lives: from -1 to 1 nothing; 1 to 0 the event for each instance; 0 to -1 nothing;
        // back to 2 and down to -3 the event again. Health: 0.5 is kept unrounded; 0.5 to 0 performs the event;
        // 0 to -5 does not. score rounds ties to even.
        {"ScoreLivesAndHealth",
         ShowVar("score") + ShowVar("lives") + ShowVar("health") + ShowVar("show_score") + ShowVar("show_lives") +
             ShowVar("show_health") + ShowVar("caption_score") + ShowVar("caption_lives") +
             ShowVar("caption_health") + ShowVar("cursor_sprite") + Set("lives", Int(1)) + Show("set", Int(1)) +
             Set("lives", Int(0)) + Show("set", Int(0)) + Set("lives", Int(-1)) + Show("set", Int(-1)) +
             Set("lives", Num("2.4")) + ShowVar("lives") + Set("lives", Int(-3)) + ShowVar("lives") +
             Set("health", Num("0.5")) + ShowVar("health") + Set("health", Int(0)) + Show("set", Int(0)) +
             Set("health", Int(-5)) + ShowVar("health") + Set("score", Num("2.5")) + ShowVar("score") +
             Set("score", Num("3.5")) + ShowVar("score") + Set("show_lives", Num("0.6")) + ShowVar("show_lives") +
             Set("show_score", Num("0.5")) + ShowVar("show_score") + Set("caption_lives", Text("Left: ")) +
             ShowVar("caption_lives") + Set("cursor_sprite", Num("1.6")) + ShowVar("cursor_sprite"),
         {"score 0", "lives -1", "health 100", "show_score 1", "show_lives 0", "show_health 0",
          "caption_score Score: '", "caption_lives Lives: ", "caption_health Health: ", "cursor_sprite -1", "set 1",
          "no more lives 100001", "no more lives 100002", "set 0", "set -1", "lives 2", "no more lives 100001",
          "no more lives 100002", "lives -3", "health 0.50", "no more health 100001", "no more health 100002",
          "set 0", "health -5", "score 2", "score 4", "show_lives 1", "show_score 0", "caption_lives Left: ",
          "cursor_sprite 2"},
         kWatchers, "  instance obj_watch 0 0\n  instance obj_watch 0 0\n", kWatcherCode},
        // The room's size rounds ties to even; a caption that is no string leaves the room without one; the
        // persistent flag is on from a rounded value above 0.5; room_speed keeps a fraction and refuses a value
        // that rounds below 1, keeping the speed it had; instance_id past the last instance is the id -4.
        {"Room",
         ShowVar("room_width") + ShowVar("room_height") + Set("room_width", Num("100.5")) +
             Set("room_height", Num("47.5")) + ShowVar("room_width") + ShowVar("room_height") +
             Show("caption", Call("string_length", {Get("room_caption")})) + Set("room_caption", Text("hello")) +
             ShowVar("room_caption") + Set("room_caption", Int(5)) +
             Show("caption", Call("string_length", {Get("room_caption")})) + ShowVar("room_persistent") +
             Set("room_persistent", Num("0.6")) + ShowVar("room_persistent") + ShowVar("room_speed") +
             Set("room_speed", Num("0.6")) + ShowVar("room_speed") + Set("room_speed", Int(60)) +
             gamesrc::TryPrintError("slow", Set("room_speed", Num("0.4"))) + ShowVar("room_speed") +
             Show("fps", Call("game_get_speed", {Int(0)})) + ShowVar("instance_count") +
             Show("first", Call("real", {GetAt("instance_id", 0)})) +
             Show("past", Call("real", {GetAt("instance_id", 1)})) +
             Show("before", Call("real", {GetAt("instance_id", -1)})) +
             Show("room", Call("real", {Get("room")})) + Show("room_first", Call("real", {Get("room_first")})) +
             Show("room_last", Call("real", {Get("room_last")})),
         {"room_width 64", "room_height 48", "room_width 100", "room_height 48", "caption 0", "room_caption hello",
          "caption 0", "room_persistent 0", "room_persistent 1", "room_speed 30", "room_speed 0.60",
          "caught: Trying to set the room speed to a value <= 0.", "room_speed 60", "fps 60", "instance_count 1",
          "first 100001", "past -4", "before -4", "room 0", "room_first 0", "room_last 0"},
         "", "", ""},
        // A script called with two arguments: argument2 reads undefined and argument[2] is refused; a write to
        // argument[i] with i outside 0-15 goes to slot 0.
        {"Arguments", Text("b") + Text("a") + "    call.i bvl_Script_two 2\n    popz.v\n",
         {"argument_count 2", "argument0 a", "argument1 b", "argument2 1", "index1 b",
          "caught: illegal access of argument, argument is not provided to script", "argument0 5", "argument0 7",
          "argument_relative 0"},
         "", "",
         ".code bvl_Script_two args=2 locals=1\n.script bvl_Script_two\n" + ShowVar("argument_count") +
             ShowVar("argument0") + ShowVar("argument1") +
             Show("argument2", Call("is_undefined", {Get("argument2")})) + Show("index1", GetAt("argument", 1)) +
             gamesrc::TryPrintError("past", GetAt("argument", 2) + "    popz.v\n") + SetAt("argument", 0, Int(5)) +
             ShowVar("argument0") + SetAt("argument", 16, Int(7)) + ShowVar("argument0") +
             ShowVar("argument_relative") + "    push.i 0\n    conv.i.v\n    ret.v\n"},
        // transition_kind is set back to 0 with a message; transition_steps reads 0 whatever is written.
        {"Transitions",
         Set("transition_kind", Int(3)) + ShowVar("transition_kind") + Set("transition_steps", Int(5)) +
             ShowVar("transition_steps"),
         {"transition_kind 0", "transition_steps 0"}, "", "", "",
         {"BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() ."}},
        // A view index outside 0-7 addresses view 0; ports and borders round ties to even, the view's area keeps
        // a float; the visible flag is on from a rounded value above 0.5.
        {"Views",
         SetAt("view_xview", 0, Num("12.5")) + Show("x9", GetAt("view_xview", 9)) +
             SetAt("view_xview", 9, Int(7)) + Show("x0", GetAt("view_xview", 0)) +
             SetAt("view_yview", -1, Int(3)) + Show("y0", GetAt("view_yview", 0)) +
             SetAt("view_wport", 1, Num("10.5")) + Show("wport1", GetAt("view_wport", 1)) +
             SetAt("view_hport", 1, Num("11.5")) + Show("hport1", GetAt("view_hport", 1)) +
             SetAt("view_hborder", 2, Num("2.5")) + Show("hborder2", GetAt("view_hborder", 2)) +
             SetAt("view_visible", 2, Num("0.5")) + Show("visible2", GetAt("view_visible", 2)) +
             SetAt("view_visible", 2, Num("1.5")) + Show("visible2", GetAt("view_visible", 2)) +
             SetAt("view_object", 3, Num("4.5")) + Show("object3", GetAt("view_object", 3)) +
             SetAt("view_angle", 4, Num("0.5")) + Show("angle4", GetAt("view_angle", 4)) +
             Set("view_enabled", Num("0.6")) + ShowVar("view_enabled") + Set("view_enabled", Num("0.4")) +
             ShowVar("view_enabled") + SetAt("view_wview", 5, Num("20.5")) + Show("wview5", GetAt("view_wview", 5)) +
             SetAt("view_hview", 5, Num("-1.25")) + Show("hview5", GetAt("view_hview", 5)) +
             SetAt("view_xport", 5, Num("3.5")) + Show("xport5", GetAt("view_xport", 5)) +
             SetAt("view_yport", 5, Num("2.5")) + Show("yport5", GetAt("view_yport", 5)) +
             SetAt("view_vborder", 5, Num("1.5")) + Show("vborder5", GetAt("view_vborder", 5)) +
             SetAt("view_hspeed", 5, Num("-1.5")) + Show("hspeed5", GetAt("view_hspeed", 5)) +
             SetAt("view_vspeed", 5, Num("0.5")) + Show("vspeed5", GetAt("view_vspeed", 5)) +
             Show("surface5", Call("real", {GetAt("view_surface_id", 5)})) +
             Call("surface_create", {Int(8), Int(8)}) + "    pop.v.v global.s\n" +
             SetAt("view_surface_id", 5, "    push.v global.s\n") +
             Show("surface5",
                  Eq(Call("real", {GetAt("view_surface_id", 5)}), Call("real", {"    push.v global.s\n"}))) +
             Show("surface0", Call("real", {GetAt("view_surface_id", 0)})) +
             SetAt("view_camera", 6, Num("2.5")) + Show("camera6", GetAt("view_camera", 6)),
         {"x9 12.50", "x0 7", "y0 3", "wport1 10", "hport1 12", "hborder2 2", "visible2 0", "visible2 1",
          "object3 4", "angle4 0.50", "view_enabled 1", "view_enabled 0", "wview5 20.50", "hview5 -1.25",
          "xport5 4", "yport5 2", "vborder5 2", "hspeed5 -2", "vspeed5 0", "surface5 -1", "surface5 1",
          "surface0 -1", "camera6 2"}},
        // The input variables take a button of 1-5 and a key below 256 and ignore others; keyboard_string keeps
        // 1,024 characters and empties for a value that is no string; keyboard_lastchar keeps the first
        // character of a string, beyond ASCII too.
        {"Input",
         Set("mouse_button", Int(7)) + ShowVar("mouse_button") + Set("mouse_button", Int(2)) +
             ShowVar("mouse_button") + Set("mouse_lastbutton", Int(6)) + ShowVar("mouse_lastbutton") +
             Set("mouse_lastbutton", Num("2.6")) + ShowVar("mouse_lastbutton") + Set("keyboard_key", Int(300)) +
             ShowVar("keyboard_key") + Set("keyboard_key", Num("65.4")) + ShowVar("keyboard_key") +
             Set("keyboard_key", Int(-1)) + ShowVar("keyboard_key") + Set("keyboard_lastkey", Num("66.6")) +
             ShowVar("keyboard_lastkey") + Set("keyboard_string", Call("string_repeat", {Text("ab"), Int(1000)})) +
             Show("typed", Call("string_length", {Get("keyboard_string")})) +
             Show("tail", Call("string_copy", {Get("keyboard_string"), Int(1021), Int(10)})) +
             Set("keyboard_string", Int(5)) + Show("typed", Call("string_length", {Get("keyboard_string")})) +
             Set("keyboard_string", Text("h\u00e9")) + ShowVar("keyboard_string") +
             Set("keyboard_lastchar", Text("\u00e9a")) + ShowVar("keyboard_lastchar") +
             Set("keyboard_lastchar", Int(65)) + ShowVar("keyboard_lastchar"),
         {"mouse_button 0", "mouse_button 2", "mouse_lastbutton 0", "mouse_lastbutton 3", "keyboard_key 0",
          "keyboard_key 65", "keyboard_key 65", "keyboard_lastkey 67", "typed 1024", "tail abab", "typed 0",
          "keyboard_string h\u00e9", "keyboard_lastchar \u00e9", "keyboard_lastchar \u00e9"}},
        // error_occurred is set from 0.5 on; error_last holds the string written.
        {"Errors",
         ShowVar("error_occurred") + Set("error_occurred", Num("0.5")) + ShowVar("error_occurred") +
             Set("error_occurred", Num("0.4")) + ShowVar("error_occurred") +
             Show("last", Call("string_length", {Get("error_last")})) + Set("error_last", Text("boom")) +
             ShowVar("error_last"),
         {"error_occurred 0", "error_occurred 1", "error_occurred 0", "last 0", "error_last boom"}},
        // Writing a read-only variable ends in the refusal and leaves its value.
        {"ReadOnlyRefusesWrites",
         gamesrc::TryPrintError("ro1", Set("room_first", Int(1))) +
             gamesrc::TryPrintError("ro2", Set("instance_count", Int(9))) +
             gamesrc::TryPrintError("ro3", Set("current_time", Int(0))) +
             gamesrc::TryPrintError("ro4", Set("game_id", Int(0))) +
             gamesrc::TryPrintError("ro5", Set("os_type", Int(3))) +
             gamesrc::TryPrintError("ro6", Set("event_type", Int(3))) + ShowVar("instance_count") +
             ShowVar("os_type") + ShowVar("event_type"),
         {"caught: unable to set built in variable room_first",
          "caught: unable to set built in variable instance_count",
          "caught: unable to set built in variable current_time", "caught: unable to set built in variable game_id",
          "caught: unable to set built in variable os_type", "caught: unable to set built in variable event_type",
          "instance_count 1", "os_type 0", "event_type 0"}},
        // The constants, the event being run, the game's identity and its folders (each with a trailing separator;
        // the cache folder is made on the first read and the same path is given again).
        {"ConstantsAndIdentity",
         Show("pointers", Call("is_ptr", {Get("pointer_null")})) +
             Show("pointers", Call("is_ptr", {Get("pointer_invalid")})) +
             Show("nan", Call("is_nan", {Get("NaN")})) + Show("infinity", Call("is_infinity", {Get("infinity")})) +
             Show("undefined", Call("is_undefined", {Get("undefined")})) + ShowVar("argument_relative") +
             ShowVar("event_type") + ShowVar("event_number") + ShowVar("event_action") +
             Show("event_object", Call("object_get_name", {Get("event_object")})) + ShowVar("game_project_name") +
             ShowVar("game_display_name") + ShowVar("game_id") + ShowVar("debug_mode") +
             ShowVar("os_type") + ShowVar("os_device") + ShowVar("os_browser") +
             ShowVar("font_texture_page_size") + Set("font_texture_page_size", Num("512.7")) +
             ShowVar("font_texture_page_size") + LastChar("working_directory") + LastChar("program_directory") +
             LastChar("game_save_id") +
             Get("cache_directory") + "    pop.v.v global.cache\n" +
             Show("cache_again", Get("cache_directory") + "    push.v global.cache\n    set.v.v eq\n    conv.b.v\n") +
             Show("cache_made", Call("directory_exists", {Get("cache_directory")})) + LastChar("temp_directory") +
             Show("temp_made", Call("directory_exists", {Get("temp_directory")})),
         {"pointers 1", "pointers 1", "nan 1", "infinity 1", "undefined 1", "argument_relative 0", "event_type 0",
          "event_number 0", "event_action 0", "event_object obj_ctl", "game_project_name TavellRun",
          "game_display_name TavellRun", "game_id 0", "debug_mode 0", "os_type 0",
          "os_device -1", "os_browser -1", "font_texture_page_size 1024", "font_texture_page_size 512",
          "working_directory_ends /", "program_directory_ends /", "game_save_id_ends /", "cache_again 1",
          "cache_made 1", "temp_directory_ends /", "temp_made 1"}},
        // The clock in whole milliseconds and microseconds, and the calendar's fields in their ranges.
        {"Clock",
         Show("current_time", Eq(Get("current_time"), Call("floor", {Get("current_time")}))) +
             Show("delta_time", Eq(Get("delta_time"), Call("floor", {Get("delta_time")}))) +
             Show("year", Eq(Get("current_year"), Call("date_get_year", {Call("date_current_datetime")}))) +
             Show("month", InRange("current_month", 1, 12)) + Show("day", InRange("current_day", 1, 31)) +
             Show("weekday", InRange("current_weekday", 0, 6)) + Show("hour", InRange("current_hour", 0, 23)) +
             Show("minute", InRange("current_minute", 0, 59)) + Show("second", InRange("current_second", 0, 60)),
         {"current_time 1", "delta_time 1", "year 1", "month 1", "day 1", "weekday 1", "hour 1", "minute 1",
          "second 1"}},
    };
}

class GlobalVariablesGameRun : public GameRun, public ::testing::WithParamInterface<VariablesCase> {};

TEST_P(GlobalVariablesGameRun, AGameReadsAndWritesThem) {
    const VariablesCase& c = GetParam();
    const std::string layout = c.objects + "object obj_ctl\n  event 0 0 ctl_create\nroom rm 64 48 30\n" + c.instances +
                               "  instance obj_ctl 0 0\n";
    const std::string source = ".code ctl_create locals=1\n" + c.code + gamesrc::End() + c.more;
    // The temporary folder (where the cache folder is made) is the test's own.
    std::filesystem::create_directories(dir / "tmp");
    const EntryRunResult r = EntryRun({"-noaudio", "-game", Game("variables.win", source, layout)}, dir,
                                      {"TMPDIR=" + (dir / "tmp").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(GameRun::Marked(r.output), c.expected) << r.output;
    ExpectInOrder(r.output, c.printed);
}

using InputVariablesGameRun = GameRun;

// The input variables written by the first Step, read again in the second Step after the frame's input latch:
// keyboard_string, keyboard_lastkey and keyboard_lastchar were written to the live state too and stay; keyboard_key,
// mouse_button and mouse_lastbutton were written to the state scripts read only, and the latch takes them back
// from the live state (no key or button held). (The first latch of the run copies the other way, so the writes
// are made after it.)
TEST_F(InputVariablesGameRun, TheLatchKeepsWhatWentToTheLiveState) {
    const std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\n"
                               "room rm 64 48 30\n  instance obj_ctl 0 0\n";
    const std::vector<std::string> vars = {"keyboard_string", "keyboard_lastkey", "keyboard_lastchar",
                                           "keyboard_key",    "mouse_button",     "mouse_lastbutton"};
    std::string show;
    for (const std::string& v : vars) show += ShowVar(v);
    const std::string writes = Set("keyboard_string", Text("typed")) + Set("keyboard_lastkey", Int(70)) +
                               Set("keyboard_lastchar", Text("q")) + Set("keyboard_key", Int(65)) +
                               Set("mouse_button", Int(2)) + Set("mouse_lastbutton", Int(3)) + show;
    const std::string source = ".code ctl_create\n" + Int(0) + "    pop.v.v global.frame\n" +
                               ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                               "    pop.v.v global.frame\n" +
                               gamesrc::InFrame("write", 1, writes) +
                               gamesrc::InFrame("read", 2, show + gamesrc::End());
    const EntryRunResult r = Play(Game("latch.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"keyboard_string typed", "keyboard_lastkey 70", "keyboard_lastchar q",
                                        "keyboard_key 65", "mouse_button 2", "mouse_lastbutton 3",
                                        "keyboard_string typed", "keyboard_lastkey 70", "keyboard_lastchar q",
                                        "keyboard_key 0", "mouse_button 0", "mouse_lastbutton 0"}))
        << r.output;
}

using OSVariablesGameRun = GameRun;

// os_version is the system's version as major x 65536 + minor; browser_width and browser_height are the size of
// the window's back buffer, at start-up and once the display is reset after the game resized the window (the reset
// waits 10 frames; the game looks at frame 15).
TEST_F(OSVariablesGameRun, TheSystemsVersionAndTheBackBuffersSize) {
    // The display reset prints "Resizing window..." without ending the line: an empty line ends it first.
    const std::string kEndLine = Text("") + "    call.i show_debug_message 1\n    popz.v\n";
    int major = 0, minor = 0;
    std::ifstream release("/proc/sys/kernel/osrelease");
    char dot = 0;
    ASSERT_TRUE(release >> major >> dot >> minor) << "the system gives its version";
    const std::string layout = "window 200 100\nobject obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\n"
                               "room rm 64 48 30\n  instance obj_ctl 0 0\n";
    const std::string source = ".code ctl_create\n" + ShowVar("os_version") + ShowVar("browser_width") +
                               ShowVar("browser_height") + Call("window_set_size", {Int(320), Int(240)}) +
                               "    popz.v\n" + Int(0) + "    pop.v.v global.frame\n" +
                               ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                               "    pop.v.v global.frame\n" +
                               gamesrc::InFrame("late", 15,
                                                kEndLine + ShowVar("browser_width") + ShowVar("browser_height") +
                                                    gamesrc::End());
    const EntryRunResult r = Play(Game("os.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"os_version " + std::to_string(major * 65536 + minor), "browser_width 200",
                                        "browser_height 100", "browser_width 320", "browser_height 240"}))
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalVariablesGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<VariablesCase>& info) { return info.param.name; });

}  // namespace
