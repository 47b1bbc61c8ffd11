// Asynchronous events posted by a game with event_perform_async, delivered in the step's asynchronous phase (after
// Step, before End Step) in posting order, each with its map as async_load: kinds 60-64, 66-75 and 80 reach the
// instances whose object has the event; kinds 65 and 76-79 reach none; every map is freed after its delivery.
// An instance made by an event's code does not receive that event but receives the next one. Outside a delivery
// async_load reads -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using AsyncEvents = GameRun;

// Prints "> FRAME TEXT" and, with withKind, the map's "k", the object's name and event_number.
std::string Say(const std::string& text, bool withKind) {
    if (!withKind)
        return "    push.v global.frame\n    push.s \"> {0} " + text +
               "\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
    return "    push.v builtin.event_number\n    push.v self.object_index\n    call.i object_get_name 1\n"
           "    push.s \"k\"\n    conv.s.v\n    push.v builtin.async_load\n    call.i ds_map_find_value 2\n"
           "    push.v global.frame\n    push.s \"> {0} " +
           text + " {1} {2} {3}\"\n    conv.s.v\n    call.i show_debug_message 5\n    popz.v\n";
}

TEST_F(AsyncEvents, PostedEventsArriveInOrderInTheAsyncPhaseWithTheirMaps) {
    std::vector<int> kinds;
    for (int k = 60; k <= 80; ++k) kinds.push_back(k);
    kinds.push_back(60);  // once more: the instance the first one made receives this one
    std::string posts;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string k = std::to_string(kinds[i]);
        posts += "m = ds_map_create()\nds_map_add(m, \"k\", " + k + ")\nevent_perform_async(" + k + ", m)\n";
        if (i == 0) posts += "m60 = m\n";
        if (kinds[i] == 65) posts += "m65 = m\n";
    }
    std::string layout = "object obj_a\n  event 0 0 a_create\n  event 3 1 a_begin\n  event 3 0 a_step\n"
                         "  event 3 2 a_end\n";
    std::string source = ".code a_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                         "    push.i 0\n    conv.i.v\n    pop.v.v global.made\n" +
                         ScriptText::Body(posts) +
                         ".code a_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                         "    pop.v.v global.frame\n"
                         ".code a_step\n    push.v builtin.async_load\n    call.i real 1\n    push.v global.frame\n"
                         "    push.s \"> {0} step {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n"
                         ".code a_end\n" +
                         ScriptText::Body("held60 = ds_exists(m60, 1)\nheld65 = ds_exists(m65, 1)") +
                         "    push.v global.held60\n    push.v global.held65\n    add.v.v\n    push.v global.frame\n"
                         "    push.s \"> {0} end step {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n"
                         "    popz.v\n" +
                         gamesrc::InFrame("end", 2, gamesrc::End());
    std::string bLayout = "object obj_b\n";
    for (int k = 60; k <= 80; ++k) {
        const std::string n = std::to_string(k);
        layout += "  event 7 " + n + " a_async" + n + "\n";
        source += ".code a_async" + n + "\n" + Say("async", true);
        if (k == 60) {
            // The first delivery makes an obj_b (object 1).
            source += "    push.v global.made\n    conv.v.b\n    bt made\n"
                      "    push.i 1\n    conv.i.v\n    pop.v.v global.made\n"
                      "    push.i 1\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
                      "    push.i 0\n    conv.i.v\n    call.i instance_create_depth 4\n    popz.v\nmade:\n";
            bLayout += "  event 7 60 b_async60\n";
            source += ".code b_async60\n" + Say("async", true);
        }
    }
    layout += bLayout + "room rm 64 48 30\n  instance obj_a 0 0\n";
    const EntryRunResult r = Play(Game("async.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected = {"1 step -1"};
    for (int k : kinds)
        if (k != 65 && (k < 76 || k > 79))
            expected.push_back("1 async " + std::to_string(k) + " obj_a " + std::to_string(k));
    expected.push_back("1 async 60 obj_b 60");
    // The start-up's System Event telling the audio system's status, posted once the first room has started.
    expected.push_back("1 async undefined obj_a 75");
    expected.push_back("1 end step 0");
    expected.push_back("2 step -1");
    expected.push_back("2 end step 0");
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

}  // namespace
