// in_collision_tree played through the player: which instances the collision trees hold after their creation,
// after queries that ask for their object type or for all instances, after moving, after solid is switched off,
// and across a deactivation; a deactivated instance is not found where its entry stood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"
#include "tests/physics/PhysicsGame.h"

namespace {

using gamesrc::InFrame;

class InCollisionTreeRun : public GameRun {};

// Object indexes in order from 0; obj_hit and obj_ghost have a collision event with obj_other, obj_child is
// obj_hit's child, obj_solid turns solid in its Create event and obj_masked takes spr_box as its mask; obj_bare,
// obj_nosprite, obj_masked and obj_ghost have no sprite; nothing asks for obj_sleeper before frame 4. Instances
// from 100001 in order.
constexpr const char* kLayout = R"(
sprite spr_box 8 8 box ffffff
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_plain sprite=spr_box
object obj_hit sprite=spr_box
  event 4 10 quiet
object obj_solid sprite=spr_box
  event 0 0 solid_create
object obj_child parent=obj_hit sprite=spr_box
object obj_target sprite=spr_box
object obj_bare
object obj_nosprite
object obj_masked
  event 0 0 masked_create
object obj_ghost
  event 4 10 quiet
object obj_other sprite=spr_box
object obj_sleeper sprite=spr_box
room rm 100 64 60
  instance obj_ctl 0 0
  instance obj_plain 10 10
  instance obj_hit 20 10
  instance obj_solid 30 10
  instance obj_child 40 10
  instance obj_target 50 10
  instance obj_bare 10 30
  instance obj_nosprite 10 40
  instance obj_masked 20 40
  instance obj_ghost 30 40
  instance obj_other 70 10
  instance obj_sleeper 80 50
  instance obj_sleeper 90 50
)";

enum : int {
    kPlain = 100002,
    kHit,
    kSolid,
    kChild,
    kTarget,
    kBare,
    kNoSprite,
    kMasked,
    kGhost,
    kOther,
    kSleepA,
    kSleepB,
    kMadeHit,    // made by the controller in frame 2
    kMadeSolid,  // likewise
    kMadeChild,  // likewise
};

// Prints "> label" and the in_collision_tree of each instance, on one line.
std::string Flags(const std::string& label, const std::vector<int>& ids) {
    std::string out, format = "> " + label;
    for (size_t k = ids.size(); k-- > 0;)
        out += "    push.i " + std::to_string(ids[k]) + "\n    conv.i.v\n    push.v stacktop.in_collision_tree\n";
    for (size_t k = 0; k < ids.size(); ++k) format += " {" + std::to_string(k) + "}";
    return out + "    push.s \"" + format + "\"\n    conv.s.v\n    call.i show_debug_message " +
           std::to_string(ids.size() + 1) + "\n    popz.v\n";
}

TEST_F(InCollisionTreeRun, TheTreesHoldWhatCanBeAskedFor) {
    auto with = [](int id, const std::string& label, const std::string& assignment) {
        return PhysicsGame_With(id, label, ScriptText::Body(assignment));
    };
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" + kPhysicsGame_CountFrame +
        InFrame("a", 2,
                Flags("created", {kPlain, kHit, kSolid, kChild, kTarget, kBare, kNoSprite, kMasked, kGhost, kOther}) +
                    ScriptText::Body("instance_create_depth(60, 30, 0, 2)\ninstance_create_depth(60, 40, 0, 3)\n"
                                     "instance_create_depth(80, 30, 0, 4)") +
                    Flags("made", {kMadeHit, kMadeSolid, kMadeChild}) +
                    ScriptText::Body("show_debug_message(\"> made found {0} {1}\", position_meeting(62, 32, 2), "
                                     "position_meeting(82, 32, 2))") +
                    ScriptText::Body("place_meeting(0, 0, 5)\nplace_meeting(0, 0, 6)") +
                    Flags("asked", {kTarget, kBare, kMadeSolid, kPlain})) +
        InFrame("b", 3,
                with(kHit, "mh", "asm push.i 24\nasm conv.i.v\nasm pop.v.v self.x") +
                    with(kPlain, "mp", "asm push.i 12\nasm conv.i.v\nasm pop.v.v self.x") +
                    Flags("moved", {kHit, kPlain}) +
                    ScriptText::Body("show_debug_message(\"> found {0} {1}\", position_meeting(30, 12, 2), "
                                     "position_meeting(21, 12, 2))") +
                    with(kSolid, "ms", "asm push.i 0\nasm conv.i.v\nasm pop.v.v self.solid") +
                    Flags("unsolid", {kSolid}) +
                    ScriptText::Body("instance_deactivate_object(" + std::to_string(kHit) + ")\n"
                                     "instance_deactivate_object(" + std::to_string(kSleepB) + ")\n"
                                     "show_debug_message(\"> inactive {0}\", position_meeting(30, 12, 2))")) +
        InFrame("c", 4,
                ScriptText::Body("instance_activate_object(" + std::to_string(kHit) + ")\n"
                                 "instance_activate_object(" + std::to_string(kSleepB) + ")\n"
                                 "place_meeting(0, 0, 11)")) +
        InFrame("d", 5,
                Flags("active", {kHit, kSleepB}) +
                    with(kHit, "ws", "show_debug_message(\"> woken met {0}\", place_meeting(90, 50, 11))") +
                    ScriptText::Body("show_debug_message(\"> active found {0}\", position_meeting(30, 12, 2))") +
                    with(kMadeHit, "cp", "instance_change(1, false)") +
                    with(kChild, "co", "instance_change(10, false)") + Flags("changed", {kMadeHit, kChild}) +
                    ScriptText::Body("place_meeting(0, 0, -3)") +
                    Flags("all", {kPlain, kNoSprite, kMasked, kSolid, kBare, kMadeHit})) +
        InFrame("g", 6,
                Flags("joined", {kMadeHit}) +
                    with(kHit, "wq",
                         "show_debug_message(\"> met {0} {1}\", place_meeting(60, 30, 1), place_meeting(60, 30, -3))") +
                    gamesrc::End()) +
        ".code quiet\n" + ScriptText::Body("quiet = 1") + ".code solid_create\n" +
        ScriptText::Body("asm push.i 1\nasm conv.i.v\nasm pop.v.v self.solid") + ".code masked_create\n" +
        ScriptText::Body("asm push.i 0\nasm conv.i.v\nasm pop.v.v self.mask_index");
    const EntryRunResult r = Play(Game("tree.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    const std::vector<std::string> expected = {
        // Once the first frame's collision pass has run, the trees hold the instances that a collision event
        // (on either side of it, or an ancestor's) or the solid flag puts there, when they have a sprite or a
        // mask to give them a box: obj_ghost, with an event and neither, stays out.
        "created 0 1 1 1 0 0 0 0 0 1",
        // A new instance of a type kept in the trees enters at once, and is found there; one made solid in its
        // Create event waits for the next search to bring its box up to date.
        "made 1 0 1",
        "made found 1 1",
        // A query for an object type puts its instances in, even without a sprite (obj_bare); the query's own
        // refresh puts the solid one in.
        "asked 1 1 1 0",
        // Moving keeps an entry (it follows the instance) and adds none.
        "moved 1 0",
        "found 1 0",
        // No longer solid, and nothing asks for its type: out of the tree.
        "unsolid 0",
        // A deactivated instance is not found where it stands; active again, it is in its tree and found.
        "inactive 0",
        // obj_sleeper was first asked for in the step that activated one of its instances, before it had
        // rejoined its type's lists: it enters its tree all the same, and is met there.
        "active 1 1",
        "woken met 1",
        "active found 1",
        // Changed to a type that nothing asks for, out; to one with a collision event, in.
        "changed 0 1",
        // A query for all instances puts in every instance with a collision sprite (its sprite or its mask)
        // from its type's own list; the instance changed in this step joins its new type's lists only after
        // the step's events, and stays out.
        "all 1 0 1 1 1 0",
        // Once it has joined them, standing still, it is in its tree and met there.
        "joined 1",
        "met 1 1",
    };
    EXPECT_EQ(printed, expected) << r.output;
}

}  // namespace
