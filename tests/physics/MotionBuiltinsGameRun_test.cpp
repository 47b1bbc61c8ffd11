// Motion and motion-planning built-ins that a game calls on its own instances, played through the player:
// motion_add, move_snap, move_random kept to free places in the room, the potential planner's settings as its
// step shows them, and the mp_grid cells cleared by cell, rectangle and all, copied into a ds_grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

class MotionBuiltinsRun : public GameRun {};

// The controller has an 8 x 8 box; obj_wall's 32 x 64 box covers the left half of the room.
constexpr const char* kLayout = R"(
sprite spr_box 8 8 box ffffff
sprite spr_wall 32 64 box 0000ff
object obj_ctl sprite=spr_box
  event 3 0 ctl_step
object obj_wall sprite=spr_wall
room rm 64 64 30
  instance obj_ctl 40 40
)";

// Prints self's variables with the marker, on one line.
std::string Self(const std::vector<std::string>& vars) {
    std::string out;
    for (const std::string& v : vars) out += "asm push.v self." + v + "\nasm pop.v.v global." + v + "_\n";
    std::string format = "> ", args;
    for (size_t k = 0; k < vars.size(); ++k) {
        format += (k ? " {" : "{") + std::to_string(k) + "}";
        args += ", " + vars[k] + "_";
    }
    return out + "show_debug_message(\"" + format + "\"" + args + ")\n";
}

std::string Set(const std::string& var, const std::string& value) {
    return "asm push.d " + value + "\nasm pop.v.d self." + var + "\n";
}

TEST_F(MotionBuiltinsRun, MotionSnapAndRandomPlacementMoveSelf) {
    std::string script =
        // 3 to the right plus 4 up: speed 5 at atan2(4, 3).
        std::string("motion_set(0, 3)\nmotion_add(90, 4)\nasm push.v self.hspeed\nasm pop.v.v global.h\n"
        "asm push.v self.vspeed\nasm pop.v.v global.v\nasm push.v self.speed\nasm pop.v.v global.s\n"
        "show_debug_message(\"> {0} {1} {2}\", round(h), round(v), round(s))\n") +
        "asm push.v self.direction\nasm pop.v.v global.d\nshow_debug_message(\"> {0}\", round(d))\n" +
        // Adding the opposite motion stops self.
        "motion_add(233.13010235415598, 5)\nasm push.v self.speed\nasm pop.v.v global.s\n"
        "show_debug_message(\"> {0}\", round(s))\n" +
        // Snapping rounds to the nearest multiple, halves to even; a snap of 0 leaves the axis.
        Set("x", "37") + Set("y", "-13") + "move_snap(16, 10)\n" + Self({"x", "y"}) +
        Set("x", "40") + Set("y", "25") + "move_snap(16, 10)\n" + Self({"x", "y"}) +
        Set("x", "7.5") + Set("y", "3") + "move_snap(0, 4)\n" + Self({"x", "y"}) +
        "random_set_seed(7)\n";
    std::vector<std::string> expected = {"3 -4 5", "53", "0", "32 -10", "32 20", "7.50 4"};
    // With the solid wall over the left half, every random place keeps self's box in the free right half; with
    // snaps, on the grid of the snaps.
    script += "object_set_solid(1, true)\nw = instance_create_depth(0, 0, 0, 1)\n";
    for (int k = 0; k < 12; ++k) {
        script += "move_random(0, 0)\n" + std::string("asm push.v self.x\nasm pop.v.v global.px\n") +
                  "asm push.v self.y\nasm pop.v.v global.py\n" +
                  "show_debug_message(\"> {0}\", point_in_rectangle(px, py, 32, 0, 56, 56))\n";
        expected.push_back("1");
        script += "move_random(8, 4)\nasm push.v self.x\nasm pop.v.v global.px\n"
                  "asm push.v self.y\nasm pop.v.v global.py\n"
                  "show_debug_message(\"> {0} {1}\", point_in_rectangle(px, py, 32, 0, 56, 56), "
                  "place_snapped(8, 4))\n";
        expected.push_back("1 1");
    }
    // With a second wall over the right half no place is free: after its tries self stays where it was.
    script += "w = instance_create_depth(32, 0, 0, 1)\nasm push.v self.x\nasm pop.v.v global.px\n"
              "asm push.v self.y\nasm pop.v.v global.py\nmove_random(0, 0)\nasm push.v self.x\nasm pop.v.v global.qx\n"
              "asm push.v self.y\nasm pop.v.v global.qy\n"
              "show_debug_message(\"> {0} {1}\", point_distance(px, py, qx, qy), place_free(px, py))\n";
    expected.push_back("0 0");
    script += "game_end()";
    const EntryRunResult r = Play(Game("motion.win", ".code ctl_step\n" + ScriptText::Body(script), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

TEST_F(MotionBuiltinsRun, PotentialSettingsBoundTheTurnOfAStep) {
    // Heading right with the goal straight up, open all round: a step turns by at most maxrot. Settings below
    // 1 are stored as 1; a blocked step with onspot turns on the spot by maxrot, without onspot stays.
    const std::string head = Set("direction", "0") + Set("x", "40") + Set("y", "40");
    const std::string step = "mp_potential_step(40, 0, 2, false)\n";
    std::string script = head + step + Self({"direction"}) +
                         "mp_potential_settings(45, 5, 1, true)\n" + head + step + Self({"direction"}) +
                         "mp_potential_settings(0, 0, 0, false)\n" + head + step + Self({"direction"}) +
                         // Inside the solid wall every direction is blocked.
                         "object_set_solid(1, true)\nw = instance_create_depth(0, 0, 0, 1)\n" +
                         Set("x", "8") + Set("y", "8") + Set("direction", "10") +
                         "mp_potential_step(8, 60, 2, false)\n" + Self({"direction", "x"}) +
                         "mp_potential_settings(20, 10, 3, true)\n" + "mp_potential_step(8, 60, 2, false)\n" +
                         Self({"direction", "x"}) + "game_end()";
    const EntryRunResult r = Play(Game("potential.win", ".code ctl_step\n" + ScriptText::Body(script), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"30", "45", "1", "10 8", "30 8"})) << r.output;
}

TEST_F(MotionBuiltinsRun, GridCellsClearedByCellRectangleAndAllAsADsGridSeesThem) {
    // A grid of 4 x 3 cells of 8 x 8, all forbidden, then opened by pieces; each state copied into a ds_grid
    // and printed row by row.
    std::string rows;
    for (int y = 0; y < 3; ++y)
        rows += "show_debug_message(\"> {0} {1} {2} {3}\", ds_grid_get(d, 0, " + std::to_string(y) +
                "), ds_grid_get(d, 1, " + std::to_string(y) + "), ds_grid_get(d, 2, " + std::to_string(y) +
                "), ds_grid_get(d, 3, " + std::to_string(y) + "))\n";
    const std::string copy = "mp_grid_to_ds_grid(g, d)\n" + rows;
    const std::string script =
        "g = mp_grid_create(0, 0, 4, 3, 8, 8)\nd = ds_grid_create(4, 3)\nmp_grid_add_rectangle(g, 0, 0, 31, 23)\n"
        // One cell, cells out of the grid (ignored), and the columns 2 .. 3 of row 0 by a rectangle given from
        // its far corner.
        "mp_grid_clear_cell(g, 1, 1)\nmp_grid_clear_cell(g, 4, 0)\nmp_grid_clear_cell(g, 0, -1)\n"
        "mp_grid_clear_rectangle(g, 31, 7, 16, 0)\n" +
        copy +
        // A rectangle reaching past the grid's edges is cut to it: column 0, every row.
        "mp_grid_clear_rectangle(g, -20, -20, 7, 100)\n" + copy +
        "mp_grid_add_cell(g, 3, 2)\nmp_grid_clear_all(g)\n" + copy +
        "mp_grid_clear_all(99)\nmp_grid_clear_cell(99, 0, 0)\nmp_grid_clear_rectangle(99, 0, 0, 8, 8)\ngame_end()";
    const EntryRunResult r = Play(Game("grid.win", ".code ctl_step\n" + ScriptText::Body(script), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"-1 -1 0 0", "-1 0 -1 -1", "-1 -1 -1 -1",  //
                                                          "0 -1 0 0", "0 0 -1 -1", "0 -1 -1 -1",     //
                                                          "0 0 0 0", "0 0 0 0", "0 0 0 0"}))
        << r.output;
}

TEST_F(MotionBuiltinsRun, CopyingAGridIntoADsGridOfAnotherSizeIsRefused) {
    struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"g = mp_grid_create(0, 0, 4, 3, 8, 8)\nd = ds_grid_create(3, 4)\nmp_grid_to_ds_grid(g, d)",
         "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
        {"d = ds_grid_create(4, 3)\nmp_grid_to_ds_grid(5, d)", "Invalid source or destination grid"},
        {"g = mp_grid_create(0, 0, 4, 3, 8, 8)\nmp_grid_to_ds_grid(g, 7)", "Invalid source or destination grid"},
    };
    // Each copy in a try of its own ends in its message.
    std::string step;
    for (size_t k = 0; k < std::size(cases); ++k)
        step += gamesrc::TryPrintError("t" + std::to_string(k),
                                       ScriptText::Body(cases[k].script) + gamesrc::Say("not reached"));
    const EntryRunResult r = Play(Game("mismatch.win", ".code ctl_step locals=1\n" + step + gamesrc::End(), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), std::size(cases)) << r.output;
    for (size_t k = 0; k < printed.size(); ++k)
        EXPECT_EQ(printed[k], std::string("caught: ") + cases[k].message) << cases[k].script << "\n" << r.output;
}

}  // namespace
