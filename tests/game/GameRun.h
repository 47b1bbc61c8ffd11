#pragma once
// A scratch folder per test and small games written into it from assembler source and a layout
// (tools/lib/GameLayout.h), run by the built player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tools/lib/GameLayout.h"

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavell_run_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes the game into the scratch folder (a sub-folder when file names one) and returns its path.
    std::string Game(const std::string& file, const std::string& source, const std::string& layout = "",
                     const std::string& name = "TavellRun") {
        std::string error;
        std::vector<uint8_t> bytes = GameLayout_BuildFile(name, source, layout, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        std::filesystem::path path = dir / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Runs the player without audio on a game (extra arguments first).
    EntryRunResult Play(const std::string& game, std::vector<std::string> args = {}) {
        args.insert(args.begin(), "-noaudio");
        args.push_back("-game");
        args.push_back(game);
        return EntryRun(args, dir);
    }

    // The lines of the output from the first line equal to `from` on (all of them when from is empty).
    static std::vector<std::string> Lines(const std::string& output, const std::string& from = "") {
        std::vector<std::string> lines;
        size_t at = 0;
        bool on = from.empty();
        while (at < output.size()) {
            size_t end = output.find('\n', at);
            std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!on && line == from) on = true;
            if (on) lines.push_back(line);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return lines;
    }

    // The lines that a game printed with a prefix, in order, the prefix removed.
    static std::vector<std::string> Marked(const std::string& output, const std::string& prefix = "> ") {
        std::vector<std::string> out;
        for (const std::string& line : Lines(output))
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }

    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& needles) {
        std::vector<size_t> at = EntryRun_FindInOrder(text, needles);
        for (size_t i = 0; i < needles.size(); ++i)
            EXPECT_NE(at[i], std::string::npos) << "missing or out of order: \"" << needles[i] << "\"\n" << text;
    }

    std::filesystem::path dir;
};

// Assembler snippets for the games of the tests.
namespace gamesrc {

// A layout of one room holding one controller instance, whose Create event runs the code block ctl_create.
inline constexpr const char* kControllerRoom = R"(
object obj_ctl
  event 0 0 ctl_create
room rm 64 64 30
  instance obj_ctl 0 0
)";

// A controller whose Create runs ctl_create and whose Step runs ctl_step, alone in a room of 1,000 frames a second.
inline constexpr const char* kControllerStepRoom = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 1000
  instance obj_ctl 0 0
)";

// Adds one to global.frame: the first lines of a Step that counts its frames from 1.
inline constexpr const char* kCountFrame =
    "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n";

// show_debug_message("> " + the value on the stack): prints the top value with the marker that Marked reads.
inline std::string Print() {
    return "    push.s \"> {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}
// Prints a text with the marker.
inline std::string Say(const std::string& text) {
    return "    push.s \"> " + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}
// The body, run only when global.frame (a count the game keeps itself, such as its controller's Steps from 1)
// is frame; label names the skip label, one per code entry.
inline std::string InFrame(const std::string& label, int frame, const std::string& body) {
    const std::string skip = label + std::to_string(frame);
    return "    push.v global.frame\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + skip + "\n" +
           body + skip + ":\n";
}
// Constants pushed as values: a whole number, a real written as in the assembler's text, a string.
inline std::string Int(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
inline std::string Num(const std::string& v) { return "    push.d " + v + "\n    conv.d.v\n"; }
inline std::string Text(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
// json_parse of a text (its quotes escaped for the assembler), leaving the parsed value on the stack.
inline std::string JsonParse(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return "    push.s \"" + escaped + "\"\n    conv.s.v\n    call.i json_parse 1\n";
}
// Calls a built-in with the arguments' code given first argument first, leaving its result on the stack.
inline std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
    std::string s;
    for (size_t i = args.size(); i-- > 0;) s += args[i];
    return s + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// Prints "> label value" for the value's code.
inline std::string Show(const std::string& label, const std::string& value) {
    return value + "    push.s \"> " + label + " {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}
// game_end(0).
inline std::string End() { return "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n"; }
// Runs body inside a try whose catch prints "caught: " and the caught error's message (or the thrown value
// when it is no error). The code needs a local named e; label names the try's labels.
inline std::string TryPrintError(const std::string& label, const std::string& body) {
    return "    push.i -1\n    conv.i.v\n    push.i @" + label + "_catch\n    conv.i.v\n"
           "    call.i @@try_hook@@ 2\n    popz.v\n" + body +
           "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + label + "_end\n" + label + "_catch:\n"
           "    pop.v.v local.e\n    call.i @@try_unhook@@ 0\n    popz.v\n"
           "    push.l.v local.e\n    push.v stacktop.message\n"
           "    push.s \"> caught: {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n"
           "    call.i @@finish_catch@@ 0\n    popz.v\n" + label + "_end:\n";
}

}  // namespace gamesrc
