// A game that drives a frame-counted time source and its child through their states, played through the player:
// what the getters report before, while and after the source runs, paused frames that count nothing, the last
// repetition that stops it, a start that restores its repetitions and starts its child, a stop that stops both, the
// refusals of the built-in roots and of unknown ids, and the tempo and scheduler built-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;

class TimeSourceStatesRun : public GameRun {};

const char* const kLayout = gamesrc::kControllerStepRoom;

using gamesrc::kCountFrame;

}  // namespace

TEST_F(TimeSourceStatesRun, AFrameSourceAndItsChildGoThroughTheirStatesAsTheGettersReport) {
    // a is started before its child is made, so the child stays in its initial state until a is started again.
    // Script 100000 prints which source fired. Time sources update before the Step event, so a frame's line
    // follows the firings of that frame.
    const std::string scripts = ".code bvl_Script_fire\n.script bvl_Script_fire\n"
                                "    push.v builtin.argument0\n    pop.v.v global.arg\n" +
                                ScriptText::Body(R"(show_debug_message("> fire {0}", arg))") +
                                "    push.i 0\n    conv.i.v\n    ret.v\n";
    const std::string create = ScriptText::Body(R"(frame = 0
a = time_source_create(0, 2, 1, 100000, array_create(1, "a"), 3)
time_source_start(a)
period = time_source_get_period(a)
units = time_source_get_units(a)
reps = time_source_get_reps_remaining(a)
show_debug_message("> a period {0} units {1} reps {2} time {3}", period, units, reps, time_source_get_time_remaining(a))
show_debug_message("> a id {0} parent {1} state {2}", a, time_source_get_parent(a), time_source_get_state(a))
c = time_source_create(a, 1, 1, 100000, array_create(1, "c"), -1)
show_debug_message("> c parent {0} reps {1}", time_source_get_parent(c), time_source_get_reps_remaining(c))
s = time_source_create(1, 0.25, 0, 100000)
period = time_source_get_period(s)
units = time_source_get_units(s)
reps = time_source_get_reps_remaining(s)
left = time_source_get_time_remaining(s)
parent = time_source_get_parent(s)
show_debug_message("> s period {0} units {1} reps {2} time {3} parent {4}", period, units, reps, left, parent)
w = time_source_create(0, 2.7, 1, 100000)
show_debug_message("> w period {0}", time_source_get_period(w))
period = time_source_get_period(0)
units = time_source_get_units(1)
parent = time_source_get_parent(1)
state = time_source_get_state(0)
show_debug_message("> roots {0} {1} {2} {3} {4}", period, units, parent, state, time_source_get_state(1))
show_debug_message("> missing {0} {1}", time_source_get_time_remaining(99), time_source_get_parent(99))
time_source_pause(0)
time_source_resume(0)
time_source_stop(1)
time_source_resume(99)
time_source_pause(99)
time_source_stop(99)
beat = time_bpm_to_seconds(120)
bpm = time_seconds_to_bpm(0.25)
show_debug_message("> tempo {0} {1} {2} {3}", beat, bpm, time_seconds_to_bpm(0), time_bpm_to_seconds(-1))
show_debug_message("> scheduler {0}", scheduler_resolution_get())
scheduler_resolution_set(0)
show_debug_message("> scheduler unset {0}", scheduler_resolution_get())
scheduler_resolution_set(1)
show_debug_message("> scheduler set {0}", scheduler_resolution_get()))");
    auto status = [](const std::string& label) {
        return ScriptText::Body("show_debug_message(\"> " + label +
                                " a state {0} done {1} left {2} time {3} c state {4}\", time_source_get_state(a), "
                                "time_source_get_reps_completed(a), time_source_get_reps_remaining(a), "
                                "time_source_get_time_remaining(a), time_source_get_state(c))");
    };
    const std::string step =
        kCountFrame + InFrame("k", 1, status("1")) + InFrame("k", 2, status("2")) +
        InFrame("k", 3, ScriptText::Body("time_source_pause(a)") + status("3 paused")) +
        InFrame("k", 5, status("5") + ScriptText::Body("time_source_resume(a)") + status("5 resumed")) +
        InFrame("k", 6, status("6")) + InFrame("k", 8, status("8")) +
        InFrame("k", 9, ScriptText::Body("time_source_start(a)") + status("9 started")) +
        InFrame("k", 11, status("11") + ScriptText::Body("time_source_stop(a)") + status("11 stopped")) +
        InFrame("k", 12, ScriptText::Body(R"(time_source_destroy(a)
show_debug_message("> 12 kept {0} {1}", time_source_exists(a), time_source_exists(c))
time_source_destroy(a, true)
show_debug_message("> 12 destroyed {0} {1}", time_source_exists(a), time_source_exists(c)))") +
                               End());
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + step;
    const EntryRunResult r = Play(Game("states.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{
                  "a period 2 units 1 reps 3 time 2", "a id ref time_source 3 parent 0 state 1",
                  "c parent 3 reps undefined",
                  "s period 0.25 units 0 reps 1 time 0.25 parent 1", "w period 2",
                  "roots undefined undefined undefined undefined 1", "missing undefined undefined",
                  "tempo 0.50 240 inf inf",
                  // The player sets the timer's finest resolution as it starts; 0 unsets it.
                  "scheduler 1", "scheduler unset -1", "scheduler set 1",
                  // Frame 2 fires; the pause holds frames 4 and 5; frames 6 and 8 fire the last two times.
                  "1 a state 1 done 0 left 3 time 1 c state 0", "fire a",
                  "2 a state 1 done 1 left 2 time 2 c state 0", "3 paused a state 2 done 1 left 2 time 1 c state 0",
                  "5 a state 2 done 1 left 2 time 1 c state 0", "5 resumed a state 1 done 1 left 2 time 1 c state 0",
                  "fire a", "6 a state 1 done 2 left 1 time 2 c state 0", "fire a",
                  "8 a state 3 done 3 left 0 time 0 c state 0",
                  // Started again: its repetitions come back and its child, never started, starts with it.
                  "9 started a state 1 done 3 left 3 time 2 c state 1", "fire c", "fire a", "fire c",
                  "11 a state 1 done 4 left 2 time 2 c state 1", "11 stopped a state 3 done 4 left 2 time 2 c state 3",
                  "12 kept 1 1", "12 destroyed 0 0"}))
        << r.output;
    ExpectInOrder(r.output, {"Warning: Non-integral period for a frame-based time source will be converted to an "
                             "integer.",
                             "Error: Index 99 does not correspond to an existing time source",
                             "Error: Index 99 does not correspond to an existing time source",
                             "Error: Cannot change the state of a stateless built-in time source",
                             "Error: Cannot change the state of a stateless built-in time source",
                             "Error: Cannot stop a built-in time source",
                             "Error: Index 99 does not correspond to an existing time source",
                             "Error: Index 99 does not correspond to an existing time source",
                             "Error: Index 99 does not correspond to an existing time source",
                             "Error: Cannot destroy the time source (index 3) until its children have been "
                             "destroyed"});
}

TEST_F(TimeSourceStatesRun, TheGameRootPausesAndStartsItsSourcesAndAStopLeavesUnstartedAndFinishedOnesAlone) {
    // g1 repeats for ever; g2 (two repetitions) is left unstarted until the game root is started. A stop of g2
    // before it starts and after it has finished changes nothing: it stays initial, then stays done with no time
    // left.
    const std::string scripts = ".code bvl_Script_fire\n.script bvl_Script_fire\n"
                                "    push.v builtin.argument0\n    pop.v.v global.arg\n" +
                                ScriptText::Body(R"(show_debug_message("> fire {0}", arg))") +
                                "    push.i 0\n    conv.i.v\n    ret.v\n";
    const std::string create = ScriptText::Body(R"(frame = 0
g1 = time_source_create(1, 1, 1, 100000, array_create(1, "g1"), -1)
time_source_start(g1)
g2 = time_source_create(1, 1, 1, 100000, array_create(1, "g2"), 2)
time_source_stop(g2)
show_debug_message("> stopped before its start {0}", time_source_get_state(g2))
later = call_later(100, 1, 100000)
show_debug_message("> call exists {0} parent {1}", time_source_exists(later), time_source_get_parent(later))
call_cancel(g1)
call_cancel(later))");
    auto status = [](const std::string& label) {
        return ScriptText::Body("show_debug_message(\"> " + label +
                                " root {0} g1 {1} g2 {2}\", time_source_get_state(1), time_source_get_state(g1), "
                                "time_source_get_state(g2))");
    };
    const std::string step =
        kCountFrame + InFrame("k", 1, status("1")) +
        InFrame("k", 2, ScriptText::Body("time_source_pause(1)") + status("2 paused")) +
        InFrame("k", 4, ScriptText::Body("time_source_resume(1)") + status("4 resumed")) +
        InFrame("k", 5, ScriptText::Body("time_source_start(1)") + status("5 started")) +
        InFrame("k", 7, status("7") + ScriptText::Body(R"(time_source_stop(g2)
state = time_source_get_state(g2)
left = time_source_get_reps_remaining(g2)
show_debug_message("> 7 stopped when done {0} left {1} time {2}", state, left, time_source_get_time_remaining(g2))
time_source_destroy(1, true)
kept = time_source_exists(g1)
state = time_source_get_state(1)
children = array_length(time_source_get_children(1))
show_debug_message("> 7 cleared {0} {1} root {2} children {3}", kept, time_source_exists(g2), state, children))") +
                            End());
    const std::string source = scripts + ".code ctl_create\n" + create + ".code ctl_step\n" + step;
    const EntryRunResult r = Play(Game("root.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"stopped before its start 0", "call exists 0 parent undefined", "fire g1",
                                        "1 root 1 g1 1 g2 0", "fire g1", "2 paused root 2 g1 2 g2 0",
                                        "4 resumed root 1 g1 1 g2 0", "fire g1", "5 started root 1 g1 1 g2 1",
                                        "fire g1", "fire g2", "fire g1", "fire g2", "7 root 1 g1 1 g2 3",
                                        "7 stopped when done 3 left 0 time 0", "7 cleared 0 0 root 1 children 0"}))
        << r.output;
    // The call_later handle is not registered; a created source's is not among the scheduled calls.
    ExpectInOrder(r.output, {"Error: Index 5 does not correspond to an existing time source",
                             "Error: Index 3 does not correspond to an existing time source"});
    EXPECT_EQ(r.output.find("Index 5 does not correspond", r.output.find("Index 3 does not")), std::string::npos)
        << "the scheduled call was cancelled silently\n" << r.output;
}
