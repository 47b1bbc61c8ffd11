// The events an instance receives while a game creates, changes and destroys it, each run before the call returns:
// Pre-create then Create on creation; Destroy and Clean Up of the old object, then Pre-create and Create of the new
// one on a change with events; nothing on a change into the object it has or a change without events; Destroy
// then Clean Up once on destruction, however often it is asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using InstanceEvents = GameRun;

using gamesrc::Call;
using gamesrc::Int;
const std::string kInstance = "    push.v global.i\n";
// The body run with the created instance as self.
std::string WithInstance(const std::string& label, const std::string& body) {
    return kInstance + "    conv.v.i\n    pushenv " + label + "_done\n" + label + "_with:\n" + body + label +
           "_done:\n    popenv " + label + "_with\n";
}

TEST_F(InstanceEvents, CreateChangeAndDestroyRunTheirEventsInOrder) {
    const std::string layout = "object obj_a\n  event 14 0 a_pre\n  event 0 0 a_create\n  event 1 0 a_destroy\n"
                               "  event 12 0 a_clean\n"
                               "object obj_b\n  event 14 0 b_pre\n  event 0 0 b_create\n  event 1 0 b_destroy\n"
                               "  event 12 0 b_clean\n" +
                               std::string(gamesrc::kControllerRoom);
    using gamesrc::Say;
    const std::string source =
        ".code ctl_create\n" + Say("create") + Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(0)}) +
        "    pop.v.v global.i\n" + Say("change") +
        WithInstance("c1", Call("instance_change", {Int(1), Int(1)}) + "    popz.v\n") + Say("same object") +
        WithInstance("c2", Call("instance_change", {Int(1), Int(1)}) + "    popz.v\n") + Say("no events") +
        WithInstance("c3", Call("instance_change", {Int(0), Int(0)}) + "    popz.v\n") + Say("destroy") +
        Call("instance_destroy", {kInstance}) + "    popz.v\n" + Say("again") + Call("instance_destroy", {kInstance}) +
        "    popz.v\n" + Say("done") + gamesrc::End() + ".code a_pre\n" + Say("a pre-create") + ".code a_create\n" +
        Say("a create") + ".code a_destroy\n" + Say("a destroy") + ".code a_clean\n" + Say("a clean up") +
        ".code b_pre\n" + Say("b pre-create") + ".code b_create\n" + Say("b create") + ".code b_destroy\n" +
        Say("b destroy") + ".code b_clean\n" + Say("b clean up");
    const EntryRunResult r = Play(Game("events.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"create", "a pre-create", "a create", "change", "a destroy", "a clean up",
                                        "b pre-create", "b create", "same object", "no events", "destroy",
                                        "a destroy", "a clean up", "again", "done"}))
        << r.output;
}

}  // namespace
