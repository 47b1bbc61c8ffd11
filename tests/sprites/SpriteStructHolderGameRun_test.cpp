// A sprite's nine-slice struct stays alive through the sprite alone when the frame collects, and the one it had
// before is let go, through the built player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using SpriteStructHolderGameRun = GameRun;

TEST_F(SpriteStructHolderGameRun, TheSpriteKeepsItsNineSliceStructUntilItTakesAnother) {
    // Create: the sprite's first settings are replaced by new ones with a left border of 5, and only weak script
    // references to either are kept; the collection runs at the end of the frame. Alarm 0: the first settings are
    // gone, the sprite's are alive and kept their border.
    const std::string source = ".code ctl_create\n" + ScriptText::Body(R"(
old = weak_ref_create(sprite_get_nineslice(0))
ns = sprite_nineslice_create()
struct_set(ns, "left", 5)
sprite_set_nineslice(0, ns)
kept = weak_ref_create(ns)
ns = 0
gc_collect()
alarm_set(0, 2)
)") + ".code ctl_alarm0\n" + ScriptText::Body(R"(
print(weak_ref_alive(old))
print(weak_ref_alive(kept))
print(struct_get(sprite_get_nineslice(0), "left"))
game_end()
)");
    const std::string layout = R"(
sprite spr 16 16 box FF0000
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm0
room rm 64 64 30
  instance obj_ctl 0 0
)";
    EntryRunResult r = Play(Game("holder.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"\n0\n1\n5\n###game_end###"});
}

}  // namespace
