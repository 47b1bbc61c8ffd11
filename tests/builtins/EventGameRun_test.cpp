// The event built-ins in a played game, called where self is no instance: from a scheduled call (whose self is
// the global object) and from a method bound to a struct. Each raises the non-instance error and runs no
// handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;
using gamesrc::TryPrintError;

class EventRun : public GameRun {};

// A controller whose Create runs ctl_create, whose Step runs ctl_step and whose User event 0 runs ctl_user0.
constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 7 10 ctl_user0
room rm 64 64 1000
  instance obj_ctl 0 0
)";

// event_perform and event_user end the game through the unhandled-error report (their dispatch catches what
// escapes it); event_perform_object and event_inherited raise to the script, which catches the error.
TEST_F(EventRun, EventCallsWithoutAnInstanceRaiseAndRunNothing) {
    struct Case {
        const char* call;
        bool caught;
    } cases[] = {
        {"event_user(0)", false},
        {"event_perform(7, 10)", false},
        {"event_perform_object(0, 7, 10)", true},
        {"event_inherited()", true},
    };
    const std::string message = "Attempt to dispatch event on non-instance object";
    for (const Case& c : cases) {
        // From a scheduled call in frame 1, and from a method bound to a struct in frame 2.
        for (bool method : {false, true}) {
            const std::string scripts = ".code bvl_Script_calls locals=1\n.script bvl_Script_calls\n" +
                                        TryPrintError("t", ScriptText::Body(c.call)) +
                                        "    push.i 0\n    conv.i.v\n    ret.v\n";
            const std::string call = method ? "method_call(method(st, 100000), array_create(0))"
                                             : "call_later(1, 1, 100000)";
            const std::string source =
                scripts + ".code ctl_create\n" + ScriptText::Body("frame = 0\nst = @@NewObject@@(\"k\", 1)") +
                ".code ctl_user0\n" + gamesrc::Say("user event ran") + ".code ctl_step\n" +
                "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
                InFrame("k", 1, ScriptText::Body(call)) +
                InFrame("k", 3, gamesrc::Say("still running") + ScriptText::Body("event_user(0)") + End());
            const EntryRunResult r = Play(Game("events.win", source, kLayout));
            const std::string what = std::string(c.call) + (method ? " in a struct's method" : " in a scheduled call");
            if (c.caught) {
                EXPECT_EQ(r.status, 0) << what << "\n" << r.output;
                EXPECT_EQ(Marked(r.output),
                          (std::vector<std::string>{"caught: " + message, "still running", "user event ran"}))
                    << what << "\n" << r.output;
            } else {
                EXPECT_NE(r.status, 0) << what << "\n" << r.output;
                EXPECT_NE(r.output.find(message), std::string::npos) << what << "\n" << r.output;
                EXPECT_EQ(Marked(r.output), std::vector<std::string>{}) << what << "\n" << r.output;
            }
        }
    }
}

// event_perform_async gives nothing back and hands the map over: the asynchronous event of that kind reads it as
// async_load in the next frame, and the map is gone afterwards. event_user(3) runs User event 3.
TEST_F(EventRun, AnEventPostedWithAMapDeliversItLaterAndFreesIt) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 7 13 ctl_user3
  event 7 70 ctl_async
room rm 64 64 1000
  instance obj_ctl 0 0
)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body(R"(frame = 0
m = ds_map_create()
ds_map_add(m, "k", 7)
show_debug_message("> posted {0}", event_perform_async(70, m))
show_debug_message("> kept {0}", ds_exists(m, 1)))") +
        ".code ctl_user3\n" + gamesrc::Say("user 3") + ".code ctl_async\n" +
        "    push.v builtin.async_load\n    pop.v.v global.a\n" +
        ScriptText::Body(R"(show_debug_message("> delivered {0}", ds_map_find_value(a, "k")))") +
        ".code ctl_step\n" + "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
        InFrame("k", 3, ScriptText::Body(R"(event_user(3)
show_debug_message("> freed {0}", ds_exists(m, 1)))") + End());
    const EntryRunResult r = Play(Game("async.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"posted undefined", "kept 1", "delivered 7", "user 3",
                                                          "freed 0"}))
        << r.output;
}

}  // namespace
