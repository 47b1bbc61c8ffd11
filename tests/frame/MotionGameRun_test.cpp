// An instance that starts to move in a room where nothing moved for frames moves in the motion pass of that same
// frame, whichever way its motion came: a speed, gravity or friction stored by a Step (through the register form's
// direct store of a float field, a built-in setter, a motion function or variable_instance_set), a path started, a
// Create that gives a new instance a speed, a loaded save and an activation. obj_ctl counts the frames in global.f
// (its Begin Step) and ends the game in frame 7's End Step before obj_mover prints; obj_mover prints "> f x y" at each End Step; at frame 3 the case's
// code runs in obj_mover's Step (mover) and obj_ctl's Step (ctl).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

std::string Call(const std::string& name, int argc) {
    return "    call.i " + name + " " + std::to_string(argc) + "\n    popz.v\n";
}
std::string PushNumber(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
std::string Store(const std::string& field, double v) { return PushNumber(v) + "    pop.v.v self." + field + "\n"; }
std::string PushText(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }

// "> PREFIXf x y" of self.
std::string PrintFrame(const std::string& prefix) {
    return "    push.v self.y\n    push.v self.x\n    push.v global.f\n    push.s \"> " + prefix +
           "{0} {1} {2}\"\n    conv.s.v\n    call.i show_debug_message 4\n    popz.v\n";
}

// Jumps to label unless global.f is n.
std::string UnlessFrame(int n, const std::string& label) {
    return "    push.v global.f\n    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n";
}

struct MotionCase {
    const char* name;
    std::string moverCreate;  // obj_mover's Create
    std::string mover;        // obj_mover's Step at frame 3
    std::string ctl;          // obj_ctl's Step at frame 3
    std::vector<std::string> expected;
    std::string objects = "";  // more object types, after obj_mover (index 1), with their code
    std::string code = "";
};

// x moves by 2 a frame from frame 3 on.
const std::vector<std::string> kRightFromFrame3 = {"1 0 0", "2 0 0", "3 2 0", "4 4 0", "5 6 0", "6 8 0"};
// Gravity 1 downwards from frame 3 on (its direction's cosine leaves x a hair from 0).
const std::vector<std::string> kDownFromFrame3 = {"1 0 0", "2 0 0", "3 0.00 1", "4 0.00 3", "5 0.00 6", "6 0.00 10"};

std::vector<MotionCase> Cases() {
    // path_start(path_add() with the points (0, 0) and (40, 0), speed 4, stop at the end, relative), given the
    // path's reference as path_add returns it, and given its index.
    const std::string pathRef = "    call.i path_add 0\n    pop.v.v global.p\n" +
                             [] {
                                 std::string s;
                                 for (int x : {0, 40}) {
                                     s += PushNumber(100) + PushNumber(0) + PushNumber(x) +
                                          "    push.v global.p\n" + Call("path_add_point", 4);
                                 }
                                 return s;
                             }() +
                             "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n" + PushNumber(4) +
                             "    push.v global.p\n" + Call("path_start", 4);
    std::string path = pathRef;
    path.insert(path.rfind("    push.v global.p\n") + 20, "    conv.v.i\n    conv.i.v\n");
    return {
        {"HspeedByTheSetter", "", Store("hspeed", 2), "", kRightFromFrame3},
        {"SpeedAndDirectionByMotionSet", "", PushNumber(2) + PushNumber(0) + Call("motion_set", 2), "",
         kRightFromFrame3},
        // A number stored into a plain float field goes straight to the field in the register form.
        {"GravityByTheRegisterFormsDirectStore", "", Store("gravity", 1), "",
         kDownFromFrame3},
        {"GravityByVariableInstanceSet", "",
         PushNumber(1) + PushText("gravity") + "    push.v self.id\n" + Call("variable_instance_set", 3), "",
         kDownFromFrame3},
        // Friction slows the speed before the move: 3, then 2, then 1, then 0.
        {"FrictionWithASpeed", "", Store("speed", 4) + Store("friction", 1), "",
         {"1 0 0", "2 0 0", "3 3 0", "4 5 0", "5 6 0", "6 6 0"}},
        {"APathStarted", "", path, "", {"1 0 0", "2 0 0", "3 4 0", "4 8 0", "5 12 0", "6 16 0"}},
        {"APathStartedByItsReference", "", pathRef, "", {"1 0 0", "2 0 0", "3 4 0", "4 8 0", "5 12 0", "6 16 0"}},
        // An instance made by a Step with a speed in its Create moves in that frame's motion pass.
        {"ACreateGivesANewInstanceASpeed", "",
         "    push.i 2\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
         "    push.i 0\n    conv.i.v\n" +
             Call("instance_create_depth", 4),
         "", {"1 0 0", "2 0 0", "3 0 0", "made 3 3 0", "4 0 0", "made 4 6 0", "5 0 0", "made 5 9 0", "6 0 0", "made 6 12 0"},
         "object obj_made\n  event 0 0 made_create\n  event 3 2 made_end\n",
         ".code made_create\n" + Store("hspeed", 3) + ".code made_end\n" + PrintFrame("made ")},
        // The save holds the mover with its speed; it is loaded at frame 4's start, into a room where nothing
        // moved since frame 1, and the frames count again from the saved count.
        {"ALoadedSave", Store("hspeed", 2) + PushText("m.sav") + Call("game_save", 1) + Store("hspeed", 0),
         PushText("m.sav") + "    call.i file_exists 1\n    conv.v.b\n    bf no_save\n" + PushText("m.sav") +
             Call("game_load", 1) + PushText("m.sav") + Call("file_delete", 1) + "no_save:\n",
         "", {"1 0 0", "2 0 0", "3 0 0", "1 2 0", "2 4 0", "3 6 0", "4 8 0", "5 10 0", "6 12 0"}},
        // Deactivated with its speed in its Create, the mover is activated by obj_ctl's Step at frame 3.
        {"AnActivation", Store("hspeed", 2) + "    push.i 1\n    conv.i.v\n" + Call("instance_deactivate_object", 1),
         "", Call("instance_activate_all", 0), {"3 2 0", "4 4 0", "5 6 0", "6 8 0"}},
    };
}

}  // namespace

class MotionGameRun : public GameRun, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionGameRun, AnInstanceThatStartsToMoveInAStillRoomMovesThatFrame) {
    const MotionCase& c = GetParam();
    const std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n  event 3 0 ctl_step\n"
                               "  event 3 2 ctl_end\n"
                               "object obj_mover\n  event 0 0 mover_create\n  event 3 0 mover_step\n"
                               "  event 3 2 mover_end\n" +
                               c.objects + "room rm 200 200 30\n  instance obj_ctl 0 0\n  instance obj_mover 0 0\n";
    const std::string source = ".code ctl_create\n    push.i.e 0\n    conv.i.v\n    pop.v.v global.f\n"
                               ".code ctl_begin\n    push.v global.f\n    push.i.e 1\n    add.i.v\n"
                               "    pop.v.v global.f\n"
                               ".code ctl_step\n" + UnlessFrame(3, "ctl_out") + c.ctl + "ctl_out:\n"
                               ".code ctl_end\n" + UnlessFrame(7, "ctl_on") + gamesrc::End() + "ctl_on:\n"
                               ".code mover_create\n" + c.moverCreate +
                               ".code mover_step\n" + UnlessFrame(3, "mover_out") + c.mover + "mover_out:\n"
                               ".code mover_end\n" + PrintFrame("") + c.code;
    const EntryRunResult r = Play(Game("motion.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), c.expected) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });
