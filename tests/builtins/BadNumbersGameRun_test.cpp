// Every built-in that takes arguments, called by a game run through the built player with NaN, the infinities and
// 1e300 as its numbers: all arguments at once, then one argument at a time with zeros around it, each call inside a
// try. The game runs to its end: no built-in faults, hangs or ends it, and no conversion of such a number to an
// integer is out of range (a build with the float-cast checker prints "runtime error" for one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/InitBVLFunctions.h"
#include "rooms/CameraFunctions.h"
#include "script/Function.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameLayout.h"

namespace fs = std::filesystem;

namespace {

struct Builtin {
    std::string name;
    int32_t argCount;
};

// The names and declared argument counts as start-up registers them.
std::vector<Builtin> RegisteredBuiltins() {
    Function_Shutdown();
    InitCameraFunctions();
    InitBVLFunctions();
    std::vector<Builtin> all;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        all.push_back({BuiltinFunctionTable[i].name, BuiltinFunctionTable[i].argCount});
    Function_Shutdown();
    return all;
}

// Built-ins left out: those that end, restart or leave the game or its room, wait on the user (a dialog, or a page
// opened in a browser) or on a number of milliseconds, or reach hosts by name over the network (a number is taken
// as a host name, which is looked up, or a broadcast sent to the network). The HTTP requests stay in: a number is
// no http:// URL, so nothing is asked of the network.
const std::set<std::string> kLeftOut = {
    "game_end", "game_restart", "game_change", "game_load", "game_load_buffer", "room_goto", "room_goto_next",
    "room_goto_previous", "room_restart", "show_message", "show_question", "show_error", "get_string",
    "get_integer", "get_open_filename", "get_open_filename_ext", "get_save_filename", "get_save_filename_ext",
    "url_open", "url_open_ext", "url_open_full", "sleep", "network_connect", "network_connect_async",
    "network_connect_raw", "network_connect_raw_async", "network_resolve", "network_send_udp",
    "network_send_udp_raw", "network_send_broadcast",
    // These take single steps up to their distance, which a huge one makes 2^31 - 1 steps in an empty room.
    "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all",
    // These search a path step by step from the instance, which earlier calls may have placed anywhere.
    "mp_linear_path", "mp_linear_path_object", "mp_potential_path", "mp_potential_path_object",
};
// The event built-ins end the game with an error no try catches when self is no instance: they are swept from an
// instance only (the Create event they can reach again sweeps once).
const char* const kInstanceOnlyPrefix = "event_";

const char* const kBadNumbers[] = {"nan", "inf", "-inf", "1e300"};

class BadNumbersGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_badnumbers_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One call of name with the numbers (pushed last to first) inside a try whose catch drops the error.
    void Call(const std::string& name, const std::vector<std::string>& numbers) {
        const std::string label = "c" + std::to_string(calls_++);
        code_ += "    push.i -1\n    conv.i.v\n    push.i @" + label + "_catch\n    conv.i.v\n"
                 "    call.i @@try_hook@@ 2\n    popz.v\n";
        for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) code_ += "    push.d " + *n + "\n    conv.d.v\n";
        code_ += "    call.i " + name + " " + std::to_string(numbers.size()) + "\n    popz.v\n"
                 "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + label + "_end\n" + label + "_catch:\n"
                 "    popz.v\n    call.i @@try_unhook@@ 0\n    popz.v\n    call.i @@finish_catch@@ 0\n    popz.v\n" +
                 label + "_end:\n";
    }
    // Prints "> text" (the last one printed names the built-in a run stopped in).
    void Say(const std::string& text) {
        main_ += "    push.s \"> " + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
    }

    // Ends the current built-in's calls as a script of their own, which the global script calls: an error's
    // catch is looked up in the block that raised it, so small blocks keep each lookup short.
    void EndScript() {
        const std::string name = "bvl_Script_s" + std::to_string(scripts_++);
        text_ += ".code " + name + "\n.script " + name + "\n" + code_ + "    push.i 0\n    conv.i.v\n    ret.v\n";
        code_.clear();
        main_ += "    call.i " + name + " 0\n    popz.v\n";
    }

    // Runs the calls from the global script (self is no instance), or from the Create event of an instance in a
    // room, which then ends the game (object 0, which the calls make instances of, has no events).
    EntryRunResult Run(bool fromInstance) {
        std::string error;
        const std::vector<uint8_t> bytes =
            fromInstance ? GameLayout_BuildFile("BadNumbers", kOnce + main_ + End() + "done:\n    exit.i\n" + text_,
                                                "object obj_plain\nobject obj_ctl\n  event 0 0 ctl_create\n"
                                                "room rm 64 64 30\n"
                                                "  instance obj_ctl 8 8\n",
                                                &error)
                         : Assembler_BuildFile(".code bvl_GlobalScript_main\n.global\n" + main_ + "    exit.i\n" +
                                                   text_,
                                               &error);
        EXPECT_FALSE(bytes.empty()) << error;
        const std::string path = (dir_ / "data.win").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return EntryRun({"-headless", "-game", path}, dir_);
    }

    // The Create event sweeps once: copies of the instance that the calls make run it too.
    static constexpr const char* kOnce = ".code bvl_GlobalScript_init\n.global\n    push.i 0\n"
                                         "    pop.v.i global.sweeping\n    exit.i\n.code ctl_create\n"
                                         "    push.v global.sweeping\n    push.i 0\n    set.i.v eq\n    bf done\n"
                                         "    push.i 1\n    pop.v.i global.sweeping\n";
    static std::string End() { return "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n"; }
    // Sweeps every built-in, from the global script or from an instance.
    void Sweep(bool fromInstance);

    fs::path dir_;
    std::string main_, code_, text_;  // the global script, the current script's code, the scripts' text
    int calls_ = 0, scripts_ = 0;
};

void BadNumbersGameRun::Sweep(bool fromInstance) {
    // One thing of each kind that a built-in's first argument names, so that id 0 leads the calls past the
    // lookup of their target to the numbers after it.
    const std::vector<std::pair<const char*, std::vector<std::string>>> made = {
        {"ds_map_create", {}}, {"ds_list_create", {}}, {"ds_stack_create", {}}, {"ds_queue_create", {}},
        {"ds_priority_create", {}}, {"ds_grid_create", {"4", "4"}}, {"buffer_create", {"64", "1", "1"}},
        {"surface_create", {"8", "8"}}, {"part_system_create", {}}, {"part_type_create", {}},
        {"part_emitter_create", {"0"}}, {"path_add", {}}, {"camera_create", {}}, {"layer_create", {"0"}},
        {"room_add", {}}, {"timeline_add", {}}, {"sprite_create_from_surface", {"0", "0", "0", "8", "8", "0", "0",
        "0", "0"}}, {"vertex_create_buffer", {}}, {"mp_grid_create", {"0", "0", "4", "4", "8", "8"}},
        {"audio_emitter_create", {}}, {"audio_create_sync_group", {"0"}},
    };
    for (const auto& [name, numbers] : made) Call(name, numbers);
    EndScript();
    int swept = 0;
    for (const Builtin& b : RegisteredBuiltins()) {
        if (b.argCount == 0 || b.name.rfind("@@", 0) == 0 ||
            (!fromInstance && b.name.rfind(kInstanceOnlyPrefix, 0) == 0) || kLeftOut.count(b.name))
            continue;
        // A built-in of any count gets four; a long list is tried one place at a time up to the eighth.
        const int32_t count = b.argCount < 0 ? 4 : b.argCount;
        Say(b.name);
        for (const char* bad : kBadNumbers) {
            Call(b.name, std::vector<std::string>(size_t(count), bad));
            for (int32_t at = 0; at < count && at < 8; ++at) {
                std::vector<std::string> numbers(size_t(count), "0");
                numbers[size_t(at)] = bad;
                Call(b.name, numbers);
            }
        }
        EndScript();
        ++swept;
    }
    Say("swept");
    ASSERT_GT(swept, 1000);
    const EntryRunResult r = Run(fromInstance);
    const std::string tail = r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    EXPECT_EQ(r.status, 0) << tail;
    EXPECT_NE(r.output.find("> swept\n"), std::string::npos) << tail;
    std::string faults;
    for (size_t at = r.output.find("runtime error"); at != std::string::npos;
         at = r.output.find("runtime error", at + 1)) {
        const size_t from = r.output.rfind('\n', at) + 1;
        faults += r.output.substr(from, r.output.find('\n', at) - from) + "\n";
    }
    EXPECT_EQ(faults, "");
}

TEST_F(BadNumbersGameRun, EveryBuiltinTakesNanInfinitiesAndHugeNumbersFromTheGlobalScript) { Sweep(false); }

TEST_F(BadNumbersGameRun, EveryBuiltinTakesNanInfinitiesAndHugeNumbersFromAnInstance) { Sweep(true); }

}  // namespace
