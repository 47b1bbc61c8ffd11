// The collector in a running game: dispose hooks run, and the background free thread takes the frees.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using Collector = GameRun;

constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

// A struct whose dispose hook is the built-in game_end (the method value that a never-assigned global of that
// name reads as) is dropped at once; the frame's collector steps find it unreachable and run the hook, which
// ends the game. Without the hook the alarm ends it with status 3 after two seconds of frames.
std::string DisposeSource() {
    return R"(
.code ctl_create
    push.v global.game_end
    push.s "@@Dispose@@"
    conv.s.v
    call.i @@NewObject@@ 2
    popz.v
    push.i 60
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code ctl_alarm
)" + Say("the dispose hook never ran") + "    push.i 3\n    conv.i.v\n    call.i game_end 1\n    popz.v\n";
}

TEST_F(Collector, ADisposeHookRunsInARunningGame) {
    EntryRunResult r = Play(Game("dispose.win", DisposeSource(), kLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("###game_end###0"), std::string::npos) << r.output;
    EXPECT_TRUE(Marked(r.output).empty()) << r.output;
}

// Many structs and arrays made and dropped every frame for a second: the collector frees them on its thread
// while the game goes on, and the game ends normally.
std::string ChurnSource() {
    return R"(
.code ctl_create
    push.i 30
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code ctl_step locals=2
    push.i 0
    pop.v.i local.i
loop:
    push.s "text"
    conv.s.v
    push.i 1
    conv.i.v
    call.i @@NewBVLArray@@ 2
    push.s "items"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    push.l.v local.i
    push.i 200
    set.i.v lt
    bt loop
.code ctl_alarm
)" + Say("done") + End();
}

constexpr const char* kChurnLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 2 0 ctl_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

TEST_F(Collector, DroppedObjectsAreFreedWhileTheGameRuns) {
    EntryRunResult r = Play(Game("churn.win", ChurnSource(), kChurnLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"done"})) << r.output;
    EXPECT_EQ(r.output.find("Invalid rval found in decref list"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("in free list"), std::string::npos) << r.output;
}

// The collector is on in a normal run and off in a "-headless" one, and gc_is_enabled answers the number it holds.
TEST_F(Collector, ItIsOnUnlessTheRunIsHeadless) {
    const std::string source = R"(
.code ctl_create
    call.i gc_is_enabled 0
)" + Print() + End();
    const std::string game = Game("enabled.win", source, R"(
object obj_ctl
  event 0 0 ctl_create
room rm 64 64 30
  instance obj_ctl 0 0
)");
    for (bool headless : {false, true}) {
        EntryRunResult r = headless ? Play(game, {"-headless"}) : Play(game);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Marked(r.output), (std::vector<std::string>{headless ? "0" : "1"})) << r.output;
    }
}

}  // namespace

namespace {

// Games that make and drop one kind of object 10,000 times a frame. Every report line is the frame number and
// the live objects of each generation in the collector's object table (gc_get_stats), printed at the start of
// the frame's step, before its own objects are made: what the collector left of the frames before.
constexpr int kPerFrame = 10000;

struct ChurnKind {
    const char* name;
    std::string body;  // one make-and-drop
    int objects = 1;   // the objects it makes
    int frames = 1;    // the frames of drops that may wait for a collection at a report
};

const ChurnKind kStructs{"struct",
                         "    push.i 1\n    conv.i.v\n    push.s \"a\"\n    conv.s.v\n"
                         "    call.i @@NewObject@@ 2\n    pop.v.v global.o\n"};
const ChurnKind kArrays{"array", "    push.i 4\n    conv.i.v\n    call.i array_create 1\n    pop.v.v global.a\n"};
// instance_destroy(instance_create_depth(0, 0, 0, o_d)).
const ChurnKind kInstances{"instance",
                           "    push.i 1\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
                           "    push.i 0\n    conv.i.v\n    call.i instance_create_depth 4\n"
                           "    call.i instance_destroy 1\n    popz.v\n"};
// method(self, the script echo).
const ChurnKind kMethods{"method",
                         "    push.i 100000\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i method 2\n"
                         "    pop.v.v global.m\n"};
// weak_ref_create(global.keep): a weak reference to a struct that lives on, and its "ref" property object.
const ChurnKind kWeakRefs{"weakref", "    push.v global.keep\n    call.i weak_ref_create 1\n    pop.v.v global.w\n", 2};
// A struct with a dispose hook (the method of the script echo, which does nothing here): every collection finds
// some of them unreachable and runs their hooks, is abandoned and starts over, and what it frees then was dropped
// some frames before; as many frames' drops wait at every report.
const ChurnKind kDisposed{"dispose",
                          "    push.v global.hook\n    push.s \"@@Dispose@@\"\n    conv.s.v\n"
                          "    call.i @@NewObject@@ 2\n    pop.v.v global.d\n",
                          1, 8};
// A struct that holds itself (c.me = c) and an array that holds itself (a[0] = a), unreachable once the next ones
// take their globals.
const ChurnKind kCycles{"cycle",
                        "    call.i @@NewObject@@ 0\n    pop.v.v global.c\n    push.v global.c\n    push.v global.c\n"
                        "    pop.v.v stacktop.me\n"
                        "    push.i 1\n    conv.i.v\n    call.i array_create 1\n    pop.v.v global.a\n"
                        "    push.v global.a\n    push.i 0\n    pop.v.v global.a[]\n",
                        2};

// The step churns while the frame is at most churnFrames, reports at each of the report frames and ends the game
// at the last of them.
std::string ChurnGame(const ChurnKind& kind, int churnFrames, const std::vector<int>& reports, int collectAt = -1) {
    std::string s = R"(
.code ctl_create
    push.i 0
    conv.i.v
    pop.v.v global.frame
    call.i @@NewObject@@ 0
    pop.v.v global.keep
    push.i 100000
    conv.i.v
    push.i -1
    conv.i.v
    call.i method 2
    pop.v.v global.hook
.code ctl_step locals=1
    push.v global.frame
    push.i 1
    add.i.v
    pop.v.v global.frame
)";
    for (int r : reports) {
        const std::string skip = "skip" + std::to_string(r);
        s += "    push.v global.frame\n    push.i " + std::to_string(r) + "\n    set.i.v eq\n    bf " + skip + "\n" +
             "    call.i gc_get_stats 0\n    push.v stacktop.num_objects_in_generation\n"
             "    push.v global.frame\n    push.s \"> {0} {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n"
             "    popz.v\n" +
             (r == reports.back() ? End() : "") + (r == collectAt ? "    call.i gc_collect 0\n    popz.v\n" : "") +
             skip + ":\n";
    }
    s += "    push.v global.frame\n    push.i " + std::to_string(churnFrames) +
         "\n    set.i.v gt\n    bt done\n    push.i 0\n    pop.v.i local.i\nloop:\n" + kind.body +
         "    push.l.v local.i\n    push.i 1\n    add.i.v\n    pop.v.v local.i\n    push.l.v local.i\n    push.i " +
         std::to_string(kPerFrame) + "\n    set.i.v lt\n    bt loop\ndone:\n";
    // The script that the method kind binds (script number 100000).
    s += ".code bvl_Script_echo args=1\n.script bvl_Script_echo\n    push.v argscope.#0\n    ret.v\n";
    return s;
}

constexpr const char* kChurnKindLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object o_d
room rm 64 64 1000
  instance obj_ctl 0 0
)";

// Live objects per reported frame: the sum of the generations' counts on each report line.
std::map<int, int64_t> LiveByFrame(const std::vector<std::string>& lines) {
    std::map<int, int64_t> live;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int frame = 0;
        in >> frame;
        int64_t sum = 0;
        for (char c; in.get(c);) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                in.unget();
                int64_t n = 0;
                in >> n;
                sum += n;
            }
        }
        live[frame] = sum;
    }
    return live;
}

constexpr int kChurnFrames = 300;

void PrintTo(const ChurnKind* kind, std::ostream* os) { *os << kind->name; }

class ChurnEveryFrame : public GameRun, public ::testing::WithParamInterface<const ChurnKind*> {};

// The table comes back to its plateau and stays there: at every report at most one frame's drop (a few for the
// kinds that say so) is left over the live objects of the first frame, as many frames in as at the start.
TEST_P(ChurnEveryFrame, TheTableStaysAtItsPlateau) {
    const ChurnKind& kind = *GetParam();
    const std::vector<int> reports = {1, 10, 11, kChurnFrames - 1, kChurnFrames};
    EntryRunResult r = Play(Game(std::string(kind.name) + ".win", ChurnGame(kind, kChurnFrames, reports),
                                 kChurnKindLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::map<int, int64_t> live = LiveByFrame(Marked(r.output));
    ASSERT_EQ(live.size(), reports.size()) << r.output;
    const int64_t base = live.at(1);
    for (int frame : reports) {
        EXPECT_GE(live.at(frame), base) << "frame " << frame << "\n" << r.output;
        EXPECT_LE(live.at(frame), base + int64_t(kPerFrame) * kind.objects * kind.frames + 16)
            << "frame " << frame << "\n" << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChurnEveryFrame,
                         ::testing::Values(&kStructs, &kArrays, &kInstances, &kMethods, &kWeakRefs, &kCycles,
                                           &kDisposed),
                         [](const ::testing::TestParamInfo<const ChurnKind*>& info) {
                             return std::string(info.param->name);
                         });

// A game that makes and drops all three kinds for 60 frames and then stops: after the first frame that makes
// nothing the table holds its live objects, as the full collection that the game asks for at frame 70 finds them,
// and stays so until then. A few objects that were promoted while live and dropped since wait for a collection of
// their generation.
TEST_F(Collector, TheTableIsBackAtItsLiveCountSoonAfterTheChurnStops) {
    const ChurnKind all{"all", kStructs.body + kArrays.body + kInstances.body};
    EntryRunResult r = Play(Game("all.win", ChurnGame(all, 60, {62, 70, 72}, 70), kChurnKindLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::map<int, int64_t> live = LiveByFrame(Marked(r.output));
    ASSERT_EQ(live.size(), 3u) << r.output;
    EXPECT_EQ(live.at(70), live.at(62)) << r.output;
    EXPECT_GE(live.at(62), live.at(72)) << r.output;
    EXPECT_LE(live.at(62), live.at(72) + 8) << r.output;
}

}  // namespace
