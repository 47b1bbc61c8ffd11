// The profiler in a running game: "-profiledump" writes the flat profile at shut-down, with the frame figures and
// one line per script, event code, built-in and engine section; only a game whose data allows debugging is
// profiled. Counts are checked, never times.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/DebuggerPorts.h"
#include "tests/game/GameRun.h"

namespace {

// The games allow debugging, and the test holds every port their debugger server tries for the run: no server can
// start, so the game runs without waiting for a debugger, as a profiled run with "-profiledump" and no debugger does.
class ProfilerGameRun : public GameRun {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        ASSERT_NE(ports.first, 0) << "five consecutive ports to hold";
        debugger = "debugger " + std::to_string(ports.first) + "\n";
    }
    DebuggerPorts ports;
    std::string debugger; // the layout line
};

// The Step event counts its frames and calls a script, which calls a built-in; the Alarm event, due on the second
// frame, calls the same script. The fifth step ends the game.
const char* kSource = R"(
.code bvl_Script_work args=1
.script bvl_Script_work
    push.v builtin.argument0
    call.i abs 1
    ret.v
.code obj_create
    push.i 0
    pop.v.i self.steps
    push.i 2
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code obj_step
    push.v self.steps
    push.i 1
    add.i.v
    pop.v.v self.steps
    push.v self.steps
    call.i bvl_Script_work 1
    popz.v
    push.v self.steps
    push.i 5
    set.i.v ge
    bf done
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
done:
.code obj_alarm
    push.i -1
    conv.i.v
    call.i bvl_Script_work 1
    popz.v
)";

const char* kObjects = R"(
object obj_ctl
  event 0 0 obj_create
  event 3 0 obj_step
  event 2 0 obj_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

struct Dump {
    std::vector<std::string> lines;
    int frames = -1;
    std::map<std::string, long> calls; // per line name: CALLS/FRAME x the frame count
};

Dump ReadDump(const std::string& text) {
    Dump d;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        d.lines.push_back(line);
    const std::regex count(R"(Frame Count: +(\d+))");
    const std::regex row(R"((.+?) +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+))");
    std::smatch m;
    for (size_t i = 0; i < d.lines.size(); ++i) {
        if (std::regex_match(d.lines[i], m, count))
            d.frames = std::stoi(m[1]);
        if (i >= 8 && std::regex_match(d.lines[i], m, row))
            d.calls[m[1]] = std::lround(std::stod(m[4]) * d.frames);
    }
    return d;
}

TEST_F(ProfilerGameRun, TheDumpHoldsTheScriptsBuiltinsAndEngineSections) {
    const std::string game = Game("profiled.win", kSource, debugger + kObjects);
    const std::string dump = (dir / "profile.txt").string();
    EntryRunResult r = Play(game, {"-profiledump", dump, "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Dumping profile data to " + dump), std::string::npos) << r.output;
    ASSERT_TRUE(std::filesystem::exists(dump)) << r.output;
    const Dump d = ReadDump(EntryRun_ReadFile(dump));
    ASSERT_GE(d.lines.size(), 9u) << EntryRun_ReadFile(dump);

    // The header: the game data file and the platform, an empty line, the frame figures, the column titles.
    EXPECT_EQ(d.lines[0], game + " (Win32)");
    EXPECT_EQ(d.lines[1], "");
    EXPECT_EQ(d.lines[2].rfind("Frame Count:", 0), 0u);
    EXPECT_EQ(d.lines[3].rfind("Frame total ms:", 0), 0u);
    EXPECT_EQ(d.lines[4].rfind("Average frame time(ms):", 0), 0u);
    EXPECT_EQ(d.lines[5].rfind("Average step time(ms):", 0), 0u);
    EXPECT_EQ(d.lines[6], "");
    EXPECT_EQ(d.lines[7].rfind("CALL", 0), 0u);
    EXPECT_NE(d.lines[7].find("MS/FRAME"), std::string::npos);
    EXPECT_NE(d.lines[7].find("CALLS/FRAME"), std::string::npos);
    // The frame that ends the game leaves the tick before its profile frame closes: four of the five count.
    EXPECT_EQ(d.frames, 4) << EntryRun_ReadFile(dump);

    // Scripts and built-ins by name, merged over the two events that reach them.
    const std::map<std::string, long> want = {
        {"bvl_Script_work", 6}, // five steps and the alarm
        {"abs", 6},
        {"obj_step", 5},
        {"obj_alarm", 1},
        {"game_end", 1},
        {"[DoAStep]", 5},
        {"[RoomSpeedSync]", 5},
    };
    for (const auto& [name, calls] : want) {
        auto it = d.calls.find(name);
        ASSERT_NE(it, d.calls.end()) << name << " missing:\n" << EntryRun_ReadFile(dump);
        EXPECT_EQ(it->second, calls) << name << "\n" << EntryRun_ReadFile(dump);
    }
    // The frame's engine sections are there (how often each runs in a frame is the frame loop's business).
    for (const char* section : {"[HandleStep]", "[HandleAlarm]", "[HandleOther]", "[UpdateActiveLists]"})
        EXPECT_GE(d.calls.count(section), 1u) << section << " missing:\n" << EntryRun_ReadFile(dump);
    // The room draw brackets its one view's draw (views are off): as many views drawn as rooms.
    ASSERT_EQ(d.calls.count("[DrawRoom]"), 1u) << EntryRun_ReadFile(dump);
    ASSERT_EQ(d.calls.count("[DrawTheRoom]"), 1u) << EntryRun_ReadFile(dump);
    EXPECT_GE(d.calls.at("[DrawRoom]"), 1);
    EXPECT_EQ(d.calls.at("[DrawTheRoom]"), d.calls.at("[DrawRoom]")) << EntryRun_ReadFile(dump);
}

// A dump file named without a directory goes to the game's save area.
TEST_F(ProfilerGameRun, ABareDumpNameLandsInTheSaveArea) {
    const std::string game = Game("profiled.win", kSource, debugger + kObjects, "ProfiledGame");
    const std::filesystem::path data = dir / "xdg";
    EntryRunResult r = EntryRun({"-noaudio", "-profiledump", "profile.txt", "0", "-game", game}, dir,
                                {"XDG_DATA_HOME=" + data.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::filesystem::path dump = data / "ProfiledGame" / "profile.txt";
    ASSERT_TRUE(std::filesystem::exists(dump)) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "profile.txt"));
    EXPECT_EQ(ReadDump(EntryRun_ReadFile(dump)).calls.at("bvl_Script_work"), 6);
}

// Without the option nothing is dumped; with it, a game whose data does not allow debugging is not profiled.
TEST_F(ProfilerGameRun, NoDumpWithoutTheOptionOrWithoutDebugging) {
    struct Case {
        const char* name;
        bool allowsDebugging;
        bool option;
    } cases[] = {{"no option", true, false}, {"debugging not allowed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = Game(std::string(c.allowsDebugging ? "a" : "b") + ".win", kSource,
                                      (c.allowsDebugging ? debugger : std::string()) + kObjects);
        const std::string dump = (dir / "profile.txt").string();
        std::vector<std::string> args;
        if (c.option)
            args = {"-profiledump", dump, "0"};
        EntryRunResult r = Play(game, args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dump));
        EXPECT_EQ(r.output.find("Dumping profile data"), std::string::npos) << r.output;
    }
}

} // namespace
