// The per-instance built-in variables as a game reads and writes them: position and motion with direction's
// wrap, the alarms' index rule and truncation, the flags' rounding, the sprite and image variables, the path and
// timeline variables before and after the instance has a path, physics variables on an instance without physics,
// and the layer and sequence entries. Each case's code runs in the Create of a controller with an 8x6 disc sprite
// (origin 4,3) in a room without physics, which prints what it reads ("> name value") and ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::Call;
using gamesrc::Int;
using gamesrc::Num;
using gamesrc::Show;
using gamesrc::Text;

std::string Get(const std::string& var) { return "    push.v self." + var + "\n"; }
std::string GetAt(const std::string& var, int index) {
    return "    push.i " + std::to_string(index) + "\n    push.v self." + var + "[]\n";
}
std::string Set(const std::string& var, const std::string& value) {
    return value + "    pop.v.v self." + var + "\n";
}
std::string SetAt(const std::string& var, int index, const std::string& value) {
    return value + "    push.i " + std::to_string(index) + "\n    pop.v.v self." + var + "[]\n";
}
std::string ShowVar(const std::string& var) { return Show(var, Get(var)); }
// A reference variable shown as its number.
std::string ShowRef(const std::string& var) { return Show(var, Call("real", {Get(var)})); }
std::string Eq(const std::string& a, const std::string& b) { return a + b + "    set.v.v eq\n    conv.b.v\n"; }

struct VariablesCase {
    const char* name;
    std::string code;  // the controller's Create (a local e for caught errors)
    std::vector<std::string> expected;
};

std::vector<VariablesCase> Cases() {
    return {
        // Positions are floats (0.1 is kept as the float nearest it, 0.100000001490116...); direction wraps into
        // 0-360 and gravity_direction does not; hspeed and vspeed give speed and direction, and a speed gives them
        // back; the previous and start positions, friction and gravity are stored.
        {"PositionAndMotion",
         Set("x", Num("0.1")) + Show("x_bits", Call("floor", {Get("x") + Num("1e10") + "    mul.v.v\n"})) +
             Set("direction", Int(-90)) + ShowVar("direction") + Set("direction", Int(720)) + ShowVar("direction") +
             Set("direction", Num("-450.5")) + ShowVar("direction") + Set("gravity_direction", Int(720)) +
             ShowVar("gravity_direction") + Set("hspeed", Int(3)) + Set("vspeed", Int(-4)) + ShowVar("speed") +
             ShowVar("direction") + Set("speed", Int(10)) + ShowVar("hspeed") + ShowVar("vspeed") +
             Set("xprevious", Num("5.5")) + Set("yprevious", Int(-6)) + Set("xstart", Int(7)) +
             Set("ystart", Num("8.25")) + ShowVar("xprevious") + ShowVar("yprevious") + ShowVar("xstart") +
             ShowVar("ystart") + Set("friction", Num("0.5")) + Set("gravity", Num("0.25")) + ShowVar("friction") +
             ShowVar("gravity"),
         {"x_bits 1000000014", "direction 270", "direction 0", "direction 269.50",
          "gravity_direction 720", "speed 5", "direction 53.13", "hspeed 6", "vspeed -8", "xprevious 5.50",
          "yprevious -6", "xstart 7", "ystart 8.25", "friction 0.50", "gravity 0.25"}},
        // Twelve alarms, idle at -1; an index outside 0-11, and no index, address alarm 0; a count is truncated
        // toward zero.
        {"Alarms",
         Show("idle", GetAt("alarm", 3)) + SetAt("alarm", 12, Int(5)) + Show("alarm0", GetAt("alarm", 0)) +
             SetAt("alarm", -1, Int(6)) + Show("alarm0", GetAt("alarm", 0)) + Set("alarm", Int(7)) +
             Show("alarm0", GetAt("alarm", 0)) + Show("alarm12", GetAt("alarm", 12)) +
             Show("alarm-1", GetAt("alarm", -1)) + SetAt("alarm", 11, Int(8)) + Show("alarm11", GetAt("alarm", 11)) +
             SetAt("alarm", 0, Num("2.9")) + Show("alarm0", GetAt("alarm", 0)) + SetAt("alarm", 0, Num("-2.9")) +
             Show("alarm0", GetAt("alarm", 0)),
         {"idle -1", "alarm0 5", "alarm0 6", "alarm0 7", "alarm12 7", "alarm-1 7", "alarm11 8", "alarm0 2",
          "alarm0 -2"}},
        // The flags round ties to even and are on for any non-zero result; the timeline's flags are on from 1.
        {"Flags",
         Set("solid", Num("0.5")) + ShowVar("solid") + Set("solid", Int(-1)) + ShowVar("solid") +
             Set("visible", Num("0.5")) + ShowVar("visible") + Set("visible", Num("1.5")) + ShowVar("visible") +
             Set("persistent", Num("-0.6")) + ShowVar("persistent") + Set("persistent", Num("0.4")) +
             ShowVar("persistent") + Set("timeline_running", Num("0.6")) + ShowVar("timeline_running") +
             Set("timeline_running", Int(-1)) + ShowVar("timeline_running") + Set("timeline_loop", Num("1.4")) +
             ShowVar("timeline_loop") + Set("timeline_loop", Num("0.4")) + ShowVar("timeline_loop") +
             ShowVar("managed") + Set("drawn_by_sequence", Num("0.6")) + ShowVar("drawn_by_sequence") +
             Set("drawn_by_sequence", Num("0.4")) + ShowVar("drawn_by_sequence"),
         {"solid 0", "solid 1", "visible 0", "visible 1", "persistent 1", "persistent 0", "timeline_running 1",
          "timeline_running 0", "timeline_loop 1", "timeline_loop 0", "managed 0", "drawn_by_sequence 1",
          "drawn_by_sequence 0"}},
        // image_single reads the frame only while the animation stands; writing a frame stops it there and a
        // negative value starts it again without moving the frame. The sprite's size and origin follow the
        // scales; with no sprite they are 0. image_blend wraps a negative number.
        {"SpriteAndImage",
         Set("image_speed", Num("0.5")) + ShowVar("image_single") + Set("image_single", Int(3)) +
             ShowVar("image_index") + ShowVar("image_speed") + ShowVar("image_single") +
             Set("image_single", Int(-1)) + ShowVar("image_index") + ShowVar("image_speed") +
             ShowVar("image_single") + ShowVar("image_number") + ShowVar("sprite_width") +
             ShowVar("sprite_height") + ShowVar("sprite_xoffset") + ShowVar("sprite_yoffset") +
             Set("image_xscale", Int(2)) + Set("image_yscale", Num("-1.5")) + ShowVar("sprite_width") +
             ShowVar("sprite_height") + ShowVar("sprite_xoffset") + ShowVar("sprite_yoffset") +
             Set("image_alpha", Num("0.25")) + ShowVar("image_alpha") + Set("image_blend", Int(-1)) +
             ShowVar("image_blend") + Set("image_blend", Int(255)) + ShowVar("image_blend") + ShowRef("mask_index") +
             Set("mask_index", Int(0)) + ShowRef("mask_index") + Set("sprite_index", Int(-1)) +
             ShowRef("sprite_index") + ShowVar("image_number") + ShowVar("sprite_width") + ShowVar("sprite_height") +
             ShowVar("sprite_xoffset"),
         {"image_single -1", "image_index 3", "image_speed 0", "image_single 3", "image_index 3", "image_speed 1",
          "image_single -1", "image_number 1", "sprite_width 8", "sprite_height 6", "sprite_xoffset 4",
          "sprite_yoffset 3", "sprite_width 16", "sprite_height -9", "sprite_xoffset 8", "sprite_yoffset -4.50",
          "image_alpha 0.25", "image_blend 4294967295", "image_blend 255", "mask_index -1", "mask_index 0",
          "sprite_index -1", "image_number 0", "sprite_width 0", "sprite_height 0", "sprite_xoffset 0"}},
        // Without a path the path and timeline variables read their defaults; the path position and its previous
        // one clamp to 0..1 and the end action rounds.
        {"PathAndTimeline",
         ShowRef("path_index") + ShowVar("path_position") + ShowVar("path_positionprevious") +
             ShowVar("path_speed") + ShowVar("path_scale") + ShowVar("path_orientation") +
             ShowVar("path_endaction") + ShowVar("timeline_index") + ShowVar("timeline_position") +
             ShowVar("timeline_speed") + Set("path_position", Int(2)) + ShowVar("path_position") +
             Set("path_position", Num("-0.5")) + ShowVar("path_position") + Set("path_position", Num("0.25")) +
             ShowVar("path_position") + Set("path_positionprevious", Num("1.5")) + ShowVar("path_positionprevious") +
             Set("path_endaction", Num("1.6")) + ShowVar("path_endaction") + Set("path_orientation", Int(45)) +
             ShowVar("path_orientation") + Set("path_scale", Int(2)) + ShowVar("path_scale") +
             Set("path_speed", Int(3)) + ShowVar("path_speed") + ShowRef("path_index") +
             Set("timeline_index", Num("1.6")) + ShowVar("timeline_index") + Set("timeline_position", Int(4)) +
             ShowVar("timeline_position") + Set("timeline_speed", Num("0.5")) + ShowVar("timeline_speed"),
         {"path_index -1", "path_position 0", "path_positionprevious 0", "path_speed 0", "path_scale 1",
          "path_orientation 0", "path_endaction 0", "timeline_index -1", "timeline_position -1",
          "timeline_speed -1", "path_position 1", "path_position 0", "path_position 0.25",
          "path_positionprevious 1", "path_endaction 2", "path_orientation 45", "path_scale 2", "path_speed 3",
          "path_index -1", "timeline_index 2", "timeline_position 4", "timeline_speed 0.50"}},
        // An instance without physics reads its physics variables as undefined; a read-only one refuses a write;
        // a property is refused with the object's name, and a position first because the room has no physics.
        {"PhysicsWithoutPhysics",
         Show("phy_mass", Call("is_undefined", {Get("phy_mass")})) +
             Show("phy_rotation", Call("is_undefined", {Get("phy_rotation")})) +
             Show("phy_speed_x", Call("is_undefined", {Get("phy_speed_x")})) +
             Show("phy_position_x", Call("is_undefined", {Get("phy_position_x")})) +
             gamesrc::TryPrintError("mass", Set("phy_mass", Int(1))) +
             gamesrc::TryPrintError("bullet", Set("phy_bullet", Int(1))) +
             gamesrc::TryPrintError("rotation", Set("phy_rotation", Int(1))) +
             gamesrc::TryPrintError("position", Set("phy_position_x", Int(1))) +
             gamesrc::TryPrintError("speed", Set("phy_speed_y", Int(1))),
         {"phy_mass 1", "phy_rotation 1", "phy_speed_x 1", "phy_position_x 1",
          "caught: unable to set built in variable phy_mass",
          "caught: Can not set the physics property for object \"obj_ctl\", as physics have not been enabled for "
          "this object.",
          "caught: Can not set the physics property for object \"obj_ctl\", as physics have not been enabled for "
          "this object.",
          "caught: Can not set any physics properties as physics has not been in this room.",
          "caught: Can not set any physics properties as physics has not been in this room."}},
        // The layer entries: an instance placed on a room's layer reads it; a layer that does not exist takes it
        // off and reads -1; it is on no UI layer and in no sequence; the constants of this registration.
        {"LayerSequenceAndOthers",
         ShowRef("layer") + Show("on_layer", Call("layer_get_name", {Get("layer")})) + Set("layer", Int(99)) +
             ShowRef("layer") + ShowVar("on_ui_layer") + ShowVar("in_sequence") +
             Show("sequence_instance", Call("is_undefined", {Get("sequence_instance")})) +
             ShowVar("webgl_enabled") + Show("delta_time", Eq(Get("delta_time"), Call("floor", {Get("delta_time")}))) +
             Set("depth", Num("5.5")) + ShowVar("depth") +
             Show("async_load", Call("real", {Get("async_load")})) +
             Show("event_data", Call("real", {Get("event_data")})) +
             gamesrc::TryPrintError("ro1", Set("image_number", Int(3))) +
             gamesrc::TryPrintError("ro2", Set("sprite_width", Int(3))) +
             gamesrc::TryPrintError("ro3", Set("in_sequence", Int(1))) + ShowVar("image_number"),
         {"layer 1", "on_layer Things", "layer -1", "on_ui_layer 0", "in_sequence 0", "sequence_instance 1",
          "webgl_enabled 1", "delta_time 1", "depth 5.50", "async_load -1", "event_data -1",
          "caught: unable to set built in variable image_number",
          "caught: unable to set built in variable sprite_width",
          "caught: unable to set built in variable in_sequence", "image_number 1"}},
    };
}

class InstanceVariablesGameRun : public GameRun, public ::testing::WithParamInterface<VariablesCase> {};

TEST_P(InstanceVariablesGameRun, AGameReadsAndWritesThem) {
    const VariablesCase& c = GetParam();
    const std::string layout = "sprite spr_disc 8 6 disc ff0000\n"
                               "object obj_ctl sprite=spr_disc\n  event 0 0 ctl_create\n"
                               "room rm 64 48 30\n  layer Things 10\n  instance obj_ctl 0 0\n";
    const std::string source = ".code ctl_create locals=1\n" + c.code + gamesrc::End();
    const EntryRunResult r = Play(Game("variables.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), c.expected) << r.output;
}

using DepthGameRun = GameRun;

// A depth written to an instance on a room's layer is applied between the step's phases: the instance leaves the
// layer (which keeps its depth) for a layer made at run time for its depth, which `layer` reads as -1; writing the
// depth it has queues nothing. Step writes and End Step reads, in frames 1 and 2.
TEST_F(DepthGameRun, ANewDepthMovesTheInstanceToALayerOfThatDepthAfterThePhase) {
    const std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\n  event 3 2 ctl_end\n"
                               "room rm 64 48 30\n  layer Things 10\n  instance obj_ctl 0 0\n";
    const std::string show = ShowRef("layer") + ShowVar("depth") +
                             Show("layer_depth", Call("layer_get_depth", {Call("layer_get_id", {Text("Things")})}));
    const std::string source = ".code ctl_create\n" + Int(0) + "    pop.v.v global.frame\n" +
                               ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                               "    pop.v.v global.frame\n" +
                               gamesrc::InFrame("same", 1, Set("depth", Int(10)) + show) +
                               gamesrc::InFrame("other", 2, Set("depth", Int(5)) + show) + ".code ctl_end\n" + show +
                               gamesrc::InFrame("end", 2, gamesrc::End());
    const EntryRunResult r = Play(Game("depth.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"layer 1", "depth 10", "layer_depth 10", "layer 1", "depth 10",
                                        "layer_depth 10", "layer 1", "depth 5", "layer_depth 10", "layer -1",
                                        "depth 5", "layer_depth 10"}))
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, InstanceVariablesGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<VariablesCase>& info) { return info.param.name; });

}  // namespace
