// The instance queries by distance, by place in the room's list and by a point, played through the player:
// instance_nearest and instance_furthest over an object's family or the whole room, instance_id_get and
// position_empty, before and after an instance is deactivated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

class InstanceQueryRun : public GameRun {};

// obj_b is a child of obj_a; obj_c has no sprite. Instances: the controller 100001 at (0, 0), obj_a 100002 at
// (10, 10), obj_b 100003 at (40, 10), obj_a 100004 at (20, 40), obj_c 100005 at (50, 50).
constexpr const char* kLayout = R"(
sprite spr_box 8 8 box ffffff
object obj_ctl
  event 3 0 ctl_step
object obj_a sprite=spr_box
object obj_b parent=obj_a sprite=spr_box
object obj_c
room rm 64 64 30
  instance obj_ctl 0 0
  instance obj_a 10 10
  instance obj_b 40 10
  instance obj_a 20 40
  instance obj_c 50 50
)";

TEST_F(InstanceQueryRun, NearestFurthestListPlaceAndPointQueries) {
    struct Case {
        const char* call;
        const char* printed;
    };
    const Case cases[] = {
        // An object's family: obj_a's own instances and its child's.
        {"instance_nearest(12, 12, 1)", "ref instance 100002"},
        {"instance_nearest(38, 12, 1)", "ref instance 100003"},
        {"instance_nearest(12, 12, 2)", "ref instance 100003"},
        {"instance_furthest(0, 0, 1)", "ref instance 100004"},
        {"instance_furthest(12, 12, 2)", "ref instance 100003"},
        {"instance_nearest(0, 0, 3)", "ref instance 100005"},
        // The whole room: the caller counts too.
        {"instance_nearest(1, 1, -3)", "ref instance 100001"},
        {"instance_furthest(0, 0, -3)", "ref instance 100005"},
        // Ties go to the first in the room's list: 100002 and 100003 lie 225 away squared from (25, 10), and
        // 100001, 100004 and 100005 2500 from (50, 0).
        {"instance_nearest(25, 10, -3)", "ref instance 100002"},
        {"instance_furthest(50, 0, -3)", "ref instance 100001"},
        // An instance id as the target, and an object with no instances.
        {"instance_nearest(12, 12, 100002)", "ref instance -4"},
        {"instance_furthest(12, 12, 100002)", "ref instance -4"},
        {"instance_nearest(12, 12, 0)", "ref instance 100001"},
        {"instance_nearest(12, 12, 4)", "ref instance -4"},
        // The room's list by position.
        {"instance_id_get(0)", "ref instance 100001"},
        {"instance_id_get(2)", "ref instance 100003"},
        {"instance_id_get(4)", "ref instance 100005"},
        {"instance_id_get(5)", "ref instance -4"},
        {"instance_id_get(-1)", "ref instance -4"},
        // A point in a box, between the boxes, and on the sprite-less instances.
        {"position_empty(12, 12)", "0"},
        {"position_empty(44, 14)", "0"},
        {"position_empty(30, 30)", "1"},
        {"position_empty(50, 50)", "1"},
        {"position_empty(0, 0)", "1"},
    };
    std::string script;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        script += "show_debug_message(\"> {0}\", " + std::string(c.call) + ")\n";
        expected.push_back(c.printed);
    }
    // A deactivated instance is passed over from the call that deactivates it on.
    script += "instance_deactivate_object(100002)\n"
              "show_debug_message(\"> {0}\", instance_nearest(12, 12, 1))\n"
              "show_debug_message(\"> {0}\", instance_furthest(50, 50, 1))\n"
              "show_debug_message(\"> {0}\", position_empty(12, 12))\n"
              "game_end()";
    expected.insert(expected.end(), {"ref instance 100003", "ref instance 100003", "1"});
    const EntryRunResult r = Play(Game("queries.win", ".code ctl_step\n" + ScriptText::Body(script), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

}  // namespace
