// Deactivation and activation by region and by layer, played through the player over several frames: which
// instances a region selects (touching edges count, inside or entirely outside, instances without a sprite as
// points when activated) and the instances of a layer brought back at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::InFrame;
using gamesrc::kCountFrame;

class ActivationRun : public GameRun {};

// The controller 100001 (no sprite) at (0, 0); 8 x 8 boxes 100002 at (92, 10), whose box ends at x = 100, and
// 100003 at (101, 10); 100004 without a sprite at (150, 50); boxes 100005 and 100006 on the layer lay_b.
constexpr const char* kLayout = R"(
sprite spr_box 8 8 box ffffff
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_box sprite=spr_box
object obj_dot
room rm 200 100 30
  layer lay_a 0
  instance obj_ctl 0 0
  instance obj_box 92 10
  instance obj_box 101 10
  instance obj_dot 150 50
  layer lay_b 10
  instance obj_box 150 80
  instance obj_box 160 80
)";

// Prints whether each instance but the controller is active: "> " and five 0s or 1s, 100002 to 100006.
const std::string kShowActive = "show_debug_message(\"> {0} {1} {2} {3} {4}\", instance_exists(100002), "
                         "instance_exists(100003), instance_exists(100004), instance_exists(100005), "
                         "instance_exists(100006))\n";

TEST_F(ActivationRun, RegionsAndLayersSwitchTheInstancesTheySelect) {
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" + kCountFrame +
        // The region (0, 0)-(100, 100): inside takes the box that touches its edge, the caller is kept.
        InFrame("k", 1, ScriptText::Body("instance_deactivate_region(0, 0, 100, 100, true, true)")) +
        // Entirely outside the same region: everything else but the caller.
        InFrame("k", 2, ScriptText::Body(kShowActive + "instance_deactivate_region(0, 0, 100, 100, false, true)")) +
        // A region round the point of the sprite-less instance brings back that one only.
        InFrame("k", 3, ScriptText::Body(kShowActive + "instance_activate_region(140, 40, 20, 20, true)")) +
        InFrame("k", 4, ScriptText::Body(kShowActive + "instance_activate_layer(\"lay_b\")")) +
        // An outside region that selects nothing, a layer with nothing deactivated, and a layer that does not
        // exist, change nothing.
        InFrame("k", 5, ScriptText::Body(kShowActive + "instance_activate_region(0, 0, 200, 100, false)\n"
                                                       "instance_activate_layer(\"lay_b\")\n"
                                                       "instance_activate_layer(\"lay_none\")\n"
                                                       "instance_activate_layer(99)")) +
        InFrame("k", 6, ScriptText::Body(kShowActive + "show_debug_message(\"> {0}\", instance_exists(100001))\n"
                                                       "game_end()"));
    const EntryRunResult r = Play(Game("regions.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"0 1 1 1 1", "0 0 0 0 0", "0 0 1 0 0", "0 0 1 1 1", "0 0 1 1 1", "1"}))
        << r.output;
}

TEST_F(ActivationRun, ARegionThatSelectsNothingLeavesTheSetsWholeForTheNextCall) {
    // In one step a region deactivates nothing, then every instance but the caller is deactivated; in the next a
    // region round the right half brings back what lies in it.
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" + kCountFrame +
        InFrame("k", 1,
                ScriptText::Body("instance_deactivate_region(500, 500, 10, 10, true, false)\n"
                                 "instance_deactivate_all(true)")) +
        InFrame("k", 2, ScriptText::Body(kShowActive + "instance_activate_region(100, 0, 100, 100, true)\n"
                                                       "instance_activate_region(500, 500, 10, 10, true)")) +
        InFrame("k", 3, ScriptText::Body(kShowActive + "game_end()"));
    const EntryRunResult r = Play(Game("sets.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    // The box at (92, 10) reaches x = 100, the region's left edge: touching counts.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"0 0 0 0 0", "1 1 1 1 1"})) << r.output;
}

}  // namespace
