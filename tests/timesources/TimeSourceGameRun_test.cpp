// Games that use time sources, played through the player: callbacks that destroy, reset, reconfigure or cancel
// the source that is firing (or its parent, or a whole root's tree), and a game that makes and drops sources
// every frame. Every source counts frames, so nothing here depends on the machine's speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;

class TimeSourceRun : public GameRun {};

const char* const kLayout = gamesrc::kControllerStepRoom;

// A script function (ids from 100000 in the order they are written) whose body is script text; its first
// argument is in global.arg while the body runs.
std::string Script(const std::string& name, const std::string& body) {
    return ".code bvl_Script_" + name + "\n.script bvl_Script_" + name +
           "\n    push.v builtin.argument0\n    pop.v.v global.arg\n" + ScriptText::Body(body) +
           "    push.i 0\n    conv.i.v\n    ret.v\n";
}

// global.frame counts the controller's Steps from 1.
using gamesrc::kCountFrame;

// The Create event makes and starts the sources; in frame 1 each fires once and its callback changes what is
// firing; frames 2 to 4 show what runs after the change, and frame 4's Step what is left.
TEST_F(TimeSourceRun, CallbacksChangeTheirOwnSourceItsParentAndTheirRoot) {
    const std::string scripts =
        Script("destroy_self", R"(print("> destroy self")
time_source_destroy(arg)
show_debug_message("> exists {0}", time_source_exists(arg)))") +
        Script("destroy_parent", R"(print("> destroy parent")
time_source_destroy(p, true)
show_debug_message("> exists {0} {1}", time_source_exists(p), time_source_exists(c)))") +
        Script("reset_self", R"(print("> reset self")
time_source_reset(arg)
show_debug_message("> state {0}", time_source_get_state(arg)))") +
        Script("reconfigure_self", R"(print("> reconfigure self")
time_source_reconfigure(arg, 1, 1, method(st, 100004), array_create(1, 42), -1)
time_source_start(arg)
gc_collect())") +
        Script("second", R"(show_debug_message("> second {0}", arg))") +
        Script("cancel_self", R"(print("> cancel self")
call_cancel(l))") +
        Script("clear_game_root", R"(print("> clear game root")
time_source_destroy(1, true)
show_debug_message("> root state {0}", time_source_get_state(1)))") +
        Script("idle", "");
    const std::string create = ScriptText::Body(R"(frame = 0
st = @@NewObject@@("k", 1)
s = time_source_create(0, 1, 1, 100000, array_create(1, 0), -1)
time_source_reconfigure(s, 1, 1, 100000, array_create(1, s), -1)
p = time_source_create(0, 50, 1, 100007)
c = time_source_create(p, 1, 1, 100001)
r = time_source_create(0, 1, 1, 100002, array_create(1, 0), -1)
time_source_reconfigure(r, 1, 1, 100002, array_create(1, r), -1)
q = time_source_create(0, 1, 1, 100003, array_create(1, 0))
time_source_reconfigure(q, 1, 1, method(st, 100003), array_create(1, q))
l = call_later(1, 1, 100005, true)
g = time_source_create(1, 1, 1, 100006)
h = time_source_create(1, 50, 1, 100007)
time_source_start(s)
time_source_start(p)
time_source_start(r)
time_source_start(q)
time_source_start(g)
time_source_start(h))");
    const std::string status = ScriptText::Body(R"(
show_debug_message("> left {0} {1} {2}", time_source_exists(s), time_source_exists(p), time_source_exists(c))
show_debug_message("> left on the game root {0} {1}", time_source_exists(g), time_source_exists(h))
show_debug_message("> reset {0} {1}", time_source_get_state(r), time_source_get_reps_completed(r))
show_debug_message("> reconfigured {0} {1}", time_source_get_state(q), time_source_get_reps_completed(q))
k0 = time_source_get_children(0)
k1 = time_source_get_children(1)
show_debug_message("> children {0} {1}", array_length(k0), array_length(k1))
time_source_destroy(q))");
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + kCountFrame +
                               InFrame("k", 4, status + End());
    const EntryRunResult r = Play(Game("callbacks.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"destroy self", "exists 0", "destroy parent", "exists 0 0", "reset self",
                                        "state 0", "reconfigure self", "cancel self", "clear game root",
                                        "root state 1", "second 42", "second 42", "second 42", "left 0 0 0",
                                        "left on the game root 0 0", "reset 0 0", "reconfigured 1 3", "children 2 0"}))
        << r.output;
    EXPECT_EQ(r.output.find("does not correspond"), std::string::npos) << r.output;
}

// Every frame the game makes a source with a method and an argument array and destroys it with its child, makes
// one that destroys itself from its callback in the next frame, schedules a call and cancels a repeating one.
// After a collection, frames 300 and 2000 count the same time sources and the same live objects.
TEST_F(TimeSourceRun, SourcesMadeAndDroppedEveryFrameLeaveNothingBehind) {
    const std::string scripts = Script("idle", "") + Script("destroy_self", "time_source_destroy(arg)");
    const std::string create = ScriptText::Body(R"(frame = 0
game_set_speed(100000, 0)
st = @@NewObject@@("k", 1))");
    const std::string churn = ScriptText::Body(R"(
a = time_source_create(0, 1, 1, method(st, 100000), array_create(2, frame))
time_source_start(a)
b = time_source_create(a, 2, 1, 100000)
time_source_destroy(a, true)
s = time_source_create(1, 1, 1, 100001, array_create(1, 0))
time_source_reconfigure(s, 1, 1, method(st, 100001), array_create(1, s))
time_source_start(s)
call_later(1, 1, method(st, 100000))
e = call_later(1, 1, 100000, true)
call_cancel(e))");
    const std::string count = ScriptText::Body(R"(counts = debug_event("ResourceCounts", true)
stats = gc_get_stats()
asm push.v global.stats
asm push.v stacktop.num_objects_in_generation
asm push.v global.counts
asm push.v stacktop.timeSourceCount
asm push.s "> live {0} {1}"
asm conv.s.v
asm call.i show_debug_message 3
asm popz.v)");
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + kCountFrame + churn +
                               InFrame("c", 99, ScriptText::Body("gc_collect()")) + InFrame("k", 100, count) +
                               InFrame("c", 299, ScriptText::Body("gc_collect()")) + InFrame("k", 300, count) +
                               InFrame("c", 1999, ScriptText::Body("gc_collect()")) + InFrame("k", 2000, count + End());
    const EntryRunResult r = Play(Game("churn.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    // "live <time sources> [ <live objects per generation> ]": the sources of the frame (the self-destroying one
    // and the scheduled call), and from frame 300 on (once the structs of an earlier count are there too) as many
    // objects after 1700 more frames.
    const std::vector<std::string> lines = Marked(r.output);
    ASSERT_EQ(lines.size(), 3u) << r.output;
    std::vector<int> sources, objects;
    for (const std::string& line : lines) {
        int n = 0, g[5] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "live %d [ %d,%d,%d,%d,%d ]", &n, &g[0], &g[1], &g[2], &g[3], &g[4]), 6)
            << line;
        sources.push_back(n);
        objects.push_back(g[0] + g[1] + g[2] + g[3] + g[4]);
    }
    EXPECT_EQ(sources, (std::vector<int>{2, 2, 2})) << r.output;
    EXPECT_EQ(objects[2], objects[1]) << r.output;
}

// call_later reads its first four arguments and checks no count past them: one given five runs as scheduled, and
// repeats when its fourth argument says so.
TEST_F(TimeSourceRun, ACallScheduledWithMoreArgumentsRunsAsScheduled) {
    const std::string scripts = Script("called", R"(print("> called"))");
    const std::string create = ScriptText::Body(R"(frame = 0
call_later(2, 1, 100000, false, 5)
call_later(3, 1, 100000, true, 5, 6))");
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + kCountFrame +
                               InFrame("k", 7, End());
    const EntryRunResult r = Play(Game("later.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"called", "called", "called"})) << r.output;
}

// A game that tries to chain 200,000 sources, each the child of the one before, gets 1,000 levels below the global
// root and the failure line for the next; it starts the chain from the top, lets it run a frame and destroys it
// with its tree, and ends normally.
TEST_F(TimeSourceRun, AVeryDeepChainOfSourcesStopsAtItsDeepestLevel) {
    const std::string scripts = Script("idle", "");
    const std::string create =
        ScriptText::Body(R"(frame = 0
top = time_source_create(0, 1, 1, 100000)
p = top
i = 1)") +
        "chain:\n    push.v global.i\n    push.i 200000\n    set.i.v lt\n    bf chained\n" +
        ScriptText::Body("q = time_source_create(p, 1, 1, 100000)\nok = time_source_exists(q)") +
        "    push.v global.ok\n    conv.v.b\n    bf chained\n" + ScriptText::Body("p = q") +
        "    push.v global.i\n    push.i 1\n    add.i.v\n    pop.v.v global.i\n    b chain\nchained:\n" +
        ScriptText::Body(R"(time_source_start(top)
show_debug_message("> made {0}", i))");
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + kCountFrame +
                               InFrame("k", 2, ScriptText::Body(R"(
show_debug_message("> ran {0}", time_source_get_reps_completed(p))
time_source_destroy(top, true)
show_debug_message("> gone {0} {1}", time_source_exists(top), time_source_exists(p)))") + End());
    const EntryRunResult r = Play(Game("chain.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"made 1000", "ran 1", "gone 0 0"})) << r.output;
    const size_t failed = r.output.find("Error: Failed to create the time source\n");
    EXPECT_NE(failed, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error: Failed to create the time source\n", failed + 1), std::string::npos) << r.output;
}

}  // namespace
