// A script error wherever game code runs ends the game with the game's own error report and exit status 1:
// never a signal, std::terminate or the crash handler's report. Each game is made by the tools and run through
// the built player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"

namespace fs = std::filesystem;

namespace {

// Code blocks shared by the games: a failing variable read, a throw of a text no script catches, the moves a
// game makes to reach the faulty code, and a script that fails (script 0, function id 100000).
// The code block `name`: sets the unhandled-exception handler to the script of this function id, then starts the
// timeline as start_timeline does.
std::string HandleWith(const std::string& name, int handler) {
    return ".code " + name + "\n    push.i " + std::to_string(handler) +
           "\n    conv.i.v\n    call.i exception_unhandled_handler 1\n    popz.v\n"
           "    push.i 0\n    pop.v.i self.timeline_index\n    push.i 1\n    pop.v.i self.timeline_running\n";
}

const std::string kCommonCode = R"(
.code bad_read
    push.v self.nosuchvar
    popz.v
.code throw_boom
    push.s "boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
.code go_next
    call.i room_goto_next 0
    popz.v
.code end_game
    call.i game_end 0
    popz.v
.code bvl_Script_fails
.script bvl_Script_fails
    push.s "callback boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
.code start_timeline
    push.i 0
    pop.v.i self.timeline_index
    push.i 1
    pop.v.i self.timeline_running
.code start_call_later
    push.i 0
    conv.i.v
    push.i 100000
    conv.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    call.i call_later 4
    popz.v
.code start_time_source
    push.i 100000
    conv.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    call.i time_source_create 4
    call.i time_source_start 1
    popz.v
.code bvl_Script_handler_three
.script bvl_Script_handler_three
    push.i 3
    conv.i.v
    ret.v
.code bvl_Script_handler_fails
.script bvl_Script_handler_fails
    push.s "handler boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
)" + HandleWith("handle_with_three", 100001) +
                                HandleWith("handle_with_failing", 100002) + R"(
.code post_async
    push.i -1
    conv.i.v
    push.i 72
    conv.i.v
    call.i event_perform_async 2
    popz.v
)";

struct ErrorPath {
    const char* name;
    const char* layout;
    std::vector<std::string> expected;  // in the report, in order
};

// Runs a game made of the common code and a layout in a folder of its own.
class ErrorRun {
protected:
    void MakeDir(const std::string& name) {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir = fs::temp_directory_path() / ("tavell_errors_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    EntryRunResult RunGame(const std::string& layout) {
        std::string error;
        const fs::path game = dir / "game.win";
        EXPECT_TRUE(EntryRun_WriteGame(game, kCommonCode, layout, &error)) << error;
        EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, dir);
        for (const char* crash : {"terminate called", "Exception detected", "Exception happened"})
            EXPECT_EQ(r.output.find(crash), std::string::npos) << r.output;
        return r;
    }
    static void ExpectReport(const EntryRunResult& r, const std::vector<std::string>& expected) {
        std::vector<std::string> needles = {"ERROR!!! :: " + std::string(92, '#')};
        needles.insert(needles.end(), expected.begin(), expected.end());
        std::vector<size_t> at = EntryRun_FindInOrder(r.output, needles);
        for (size_t i = 0; i < needles.size(); ++i)
            EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << needles[i] << "\n" << r.output;
        // The game ended once: one report.
        EXPECT_EQ(r.output.find("ERROR!!! ::", r.output.find("ERROR!!! ::") + 1), std::string::npos) << r.output;
    }
    fs::path dir;
};

class ErrorPaths : public ::testing::TestWithParam<ErrorPath>, public ErrorRun {
protected:
    void SetUp() override { MakeDir(GetParam().name); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_P(ErrorPaths, EndsWithTheGamesReportAndStatus1) {
    EntryRunResult r = RunGame(GetParam().layout);
    EXPECT_EQ(r.status, 1) << r.output;
    ExpectReport(r, GetParam().expected);
}

const ErrorPath kPaths[] = {
    {"Step", "object o\n event 3 0 bad_read\nroom r 64 64 30\n instance o 0 0\n",
     {"of  Step Event0 for object o:", "Variable Get 0.nosuchvar("}},
    {"FirstRoomStart", "object o\n event 7 4 bad_read\nroom r 64 64 30\n instance o 0 0\n",
     {"of Other Event: Room Start for object o:"}},
    {"RoomStartAfterChange",
     "object a\n event 3 0 go_next\nobject b\n event 7 4 bad_read\n"
     "room r0 64 64 30\n instance a 0 0\nroom r1 64 64 30\n instance b 0 0\n",
     {"of Other Event: Room Start for object b:"}},
    {"CreateAfterChange",
     "object a\n event 3 0 go_next\nobject b\n event 0 0 bad_read\n"
     "room r0 64 64 30\n instance a 0 0\nroom r1 64 64 30\n instance b 0 0\n",
     {"of Create Event for object b:", "Variable Get 1.nosuchvar("}},
    {"InstanceCreationCodeAfterChange",
     "object a\n event 3 0 go_next\nobject b\n"
     "room r0 64 64 30\n instance a 0 0\nroom r1 64 64 30\n instance b 0 0 throw_boom\n",
     {"Unable to find a handler for exception boom"}},
    {"RoomCreationCodeAfterChange",
     "object a\n event 3 0 go_next\n"
     "room r0 64 64 30\n instance a 0 0\nroom r1 64 64 30\n creation throw_boom\n",
     {"FATAL ERROR in Room Creation Code for room r1", "Unable to find a handler for exception boom"}},
    {"RoomEndOfTheRoomLeft",
     "object a\n event 3 0 go_next\n event 7 5 bad_read\nroom r0 64 64 30\n instance a 0 0\nroom r1 64 64 30\n",
     {"of Other Event: Room End for object a:"}},
    {"GameEndEvent", "object a\n event 3 0 end_game\n event 7 3 bad_read\nroom r 64 64 30\n instance a 0 0\n",
     {"of Other Event: Game End for object a:"}},
    {"RoomEndAtGameEnd", "object a\n event 3 0 end_game\n event 7 5 bad_read\nroom r 64 64 30\n instance a 0 0\n",
     {"of Other Event: Room End for object a:"}},
    {"CleanUpAtGameEnd",
     "object a persistent\n event 3 0 end_game\n event 12 0 bad_read\nroom r 64 64 30\n instance a 0 0\n",
     {"for object a:", "Variable Get"}},
    {"TimelineMoment",
     "object a\n event 0 0 start_timeline\nroom r 64 64 30\n instance a 0 0\ntimeline tl\n moment 2 bad_read\n",
     {"at time step2 of time line tl:", "Variable Get"}},
    {"CallLaterCallback", "object a\n event 0 0 start_call_later\nroom r 64 64 30\n instance a 0 0\n",
     {"Unable to find a handler for exception callback boom"}},
    {"TimeSourceCallback", "object a\n event 0 0 start_time_source\nroom r 64 64 30\n instance a 0 0\n",
     {"Unable to find a handler for exception callback boom"}},
    {"AsyncEvent", "object a\n event 0 0 post_async\n event 7 72 bad_read\nroom r 64 64 30\n instance a 0 0\n",
     {"of Async Event: Save-Load for object a:"}},
};

INSTANTIATE_TEST_SUITE_P(EveryPathThatRunsGameCode, ErrorPaths, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<ErrorPath>& info) { return info.param.name; });

class UnhandledHandler : public ::testing::Test, public ErrorRun {
protected:
    void SetUp() override { MakeDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void TearDown() override { fs::remove_all(dir); }
};

// A timeline moment fails after the game set exception_unhandled_handler: the handler's result is the exit
// status and no report is shown; a handler that fails in turn leaves the first error's report.
TEST_F(UnhandledHandler, ItsResultIsTheExitStatus) {
    EntryRunResult r = RunGame("object a\n event 0 0 handle_with_three\nroom r 64 64 30\n instance a 0 0\n"
                           "timeline tl\n moment 1 bad_read\n");
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_EQ(r.output.find("ERROR!!!"), std::string::npos) << r.output;
}

TEST_F(UnhandledHandler, OneThatFailsLeavesTheFirstReport) {
    EntryRunResult r = RunGame("object a\n event 0 0 handle_with_failing\nroom r 64 64 30\n instance a 0 0\n"
                           "timeline tl\n moment 1 bad_read\n");
    EXPECT_EQ(r.status, 1) << r.output;
    ExpectReport(r, {"at time step1 of time line tl:", "Variable Get"});
    EXPECT_EQ(r.output.find("handler boom"), std::string::npos) << r.output;
}

}  // namespace
