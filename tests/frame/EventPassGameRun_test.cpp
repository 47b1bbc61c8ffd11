// An event pass dispatches each instance by its own object type, also when that type changed during the pass and
// the instance still waits in the old type's list: its new type's handler runs, in the old type's turn.
#include <gtest/gtest.h>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;

const char* kLayout = R"(
object obj_a
  event 3 0 a_step
  event 3 2 a_end_step
object obj_b
  event 3 0 b_step
room rm 64 64 30
  instance obj_a 0 0
  instance obj_a 0 0
  instance obj_b 0 0
)";

// Each Step prints its type's letter and the instance's id; obj_a's also changes instance 100002 into obj_b
// (a second change to the same type does nothing). The first End Step ends the game.
std::string Source() {
    return R"(
.code a_step
    push.v self.id
    push.s "> a {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    push.i 100002
    pushenv a_done
a_with:
    push.i 0
    conv.i.v
    push.i 1
    conv.i.v
    call.i instance_change 2
    popz.v
a_done:
    popenv a_with
.code b_step
    push.v self.id
    push.s "> b {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
.code a_end_step
)" + End();
}

}  // namespace

class EventPassGameRun : public GameRun {};

TEST_F(EventPassGameRun, AnInstanceChangedDuringThePassRunsItsNewTypesHandler) {
    const EntryRunResult r = Play(Game("pass.win", Source(), kLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    // 100002 is changed by 100001's Step before its own turn in obj_a's list; obj_b's list gains it only after the
    // pass, so it runs once, with obj_b's handler.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"a ref instance 100001", "b ref instance 100002", "b ref instance 100003"})) << r.output;
}
