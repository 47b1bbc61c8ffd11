// The physics variables of an instance with a body, read and written by a game: an 8x8 box of density 1 at
// (32, 24) in a physics room without gravity at 0.1 m a pixel and 60 frames a second, bound in its Create event,
// which then prints what it reads ("> name value") and ends the game. Angles are shown in degrees, positions in
// pixels, velocities in pixels a second and speeds in pixels a step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/GameRun.h"
#include "tests/game/ScriptedObject.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace {

std::string Show(const std::string& var) {
    return "asm push.v self." + var + "\nasm push.s \"> " + var +
           " {0}\"\nasm conv.s.v\nasm call.i show_debug_message 2\nasm popz.v\n";
}
std::string Set(const std::string& var, const std::string& value) {
    const bool integer = value.find('.') == std::string::npos;
    return std::string("asm push.") + (integer ? "i " : "d ") + value + "\nasm conv." + (integer ? "i" : "d") +
           ".v\nasm pop.v.v self." + var + "\n";
}

using PhysicsVariables = GameRun;

TEST_F(PhysicsVariables, ABodysVariablesReadAndWriteItsState) {
    const std::string create = "fb = physics_fixture_create()\n"
                               "physics_fixture_set_box_shape(fb, 4, 4)\n"
                               "physics_fixture_set_density(fb, 1)\n"
                               "physics_fixture_bind(fb, -2)\n" +
                               Show("phy_mass") + Show("phy_inertia") + Show("phy_position_x") +
                               Show("phy_position_y") + Show("phy_com_x") + Show("phy_com_y") + Show("phy_rotation") +
                               Show("phy_dynamic") + Show("phy_kinematic") + Show("phy_active") +
                               Show("phy_collision_points") +
                               // Writes: each reads back through the body.
                               Set("phy_rotation", "90") + Show("phy_rotation") + Set("phy_position_x", "40") +
                               Show("phy_position_x") + Set("phy_linear_velocity_x", "30") +
                               Set("phy_speed_y", "-2") + Show("phy_linear_velocity_x") +
                               Show("phy_linear_velocity_y") + Show("phy_speed_x") + Show("phy_speed_y") +
                               Show("phy_speed") + Set("phy_angular_velocity", "45") +
                               Show("phy_angular_velocity") + Set("phy_linear_damping", "0.5") +
                               Set("phy_angular_damping", "0.25") + Show("phy_linear_damping") +
                               Show("phy_angular_damping") + Set("phy_bullet", "0.6") + Show("phy_bullet") +
                               Set("phy_bullet", "0.4") + Show("phy_bullet") +
                               // Fixed rotation stops the turning.
                               Set("phy_fixed_rotation", "1") + Show("phy_fixed_rotation") +
                               Show("phy_angular_velocity") + Set("phy_active", "0") + Show("phy_active") +
                               "game_end()\n";
    GameDataWriter w;
    w.general.gameName = "PhysicsVariables";
    GameRun_AddScriptedObjects(w, {{"obj_box", {{EVENT_CREATE, 0, create}}}});
    RoomSpec room;
    room.name = "rm_physics";
    room.width = 64;
    room.height = 48;
    room.physics = true;
    room.gravityY = 0;
    room.pixToMeters = 0.1f;
    room.speed = 60;
    w.general.gameSpeed = 60;
    room.instances.push_back({32, 24, 0, 100001});
    room.creationOrder.push_back(100001);
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001;
    const std::string game = (dir / "physics.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    const EntryRunResult r = Play(game);
    EXPECT_EQ(r.status, 0) << r.output;
    // Mass 0.8 m x 0.8 m x 1; inertia m (w^2 + h^2) / 12; 30 px/s is half a pixel a step at 60 steps a second,
    // -2 px a step is -120 px/s.
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{
                  "phy_mass 0.64", "phy_inertia 0.07", "phy_position_x 32", "phy_position_y 24", "phy_com_x 32",
                  "phy_com_y 24", "phy_rotation 0", "phy_dynamic 1", "phy_kinematic 0", "phy_active 1",
                  "phy_collision_points 0", "phy_rotation 90", "phy_position_x 40", "phy_linear_velocity_x 30",
                  "phy_linear_velocity_y -120", "phy_speed_x 0.50", "phy_speed_y -2", "phy_speed 2.06",
                  "phy_angular_velocity 45", "phy_linear_damping 0.50", "phy_angular_damping 0.25", "phy_bullet 1",
                  "phy_bullet 0", "phy_fixed_rotation 1", "phy_angular_velocity 0", "phy_active 0"}))
        << r.output;
}

// A box of half size 4 falls onto a static floor whose top is at y 36 (60 steps a second, 0.1 m a pixel, gravity
// 10 m/s^2 down). Its first collision event prints the contact: its points, the first point and the normal. Step
// 120, with the box at rest on the floor for a while, prints whether it sleeps and its previous position.
TEST_F(PhysicsVariables, TheContactOfACollisionEventAndARestingBody) {
    const std::string boxCreate = "fb = physics_fixture_create()\n"
                                  "physics_fixture_set_box_shape(fb, 4, 4)\n"
                                  "physics_fixture_set_density(fb, 1)\n"
                                  "physics_fixture_set_restitution(fb, 0)\n"
                                  "physics_fixture_bind(fb, -2)\n"
                                  "steps = 0\nhits = 0\n";
    auto showAt = [](const std::string& var) {
        return "asm push.i 0\nasm push.v self." + var + "[]\nasm push.s \"> " + var +
               " {0}\"\nasm conv.s.v\nasm call.i show_debug_message 2\nasm popz.v\n";
    };
    const std::string boxHit = "asm push.v global.hits\nasm push.i 0\nasm set.i.v eq\nasm bf seen\n" +
                               Show("phy_collision_points") + showAt("phy_collision_x") + showAt("phy_collision_y") +
                               showAt("phy_col_normal_x") + showAt("phy_col_normal_y") +
                               "asm push.i 1\nasm conv.i.v\nasm pop.v.v global.hits\nasm seen:\n";
    const std::string boxStep = "asm push.v global.steps\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.steps\n"
                                "asm push.v global.steps\nasm push.i 120\nasm set.i.v eq\nasm bf going\n" +
                                Show("phy_sleeping") + Show("phy_position_xprevious") +
                                Show("phy_position_yprevious") + Show("phy_collision_points") +
                                "game_end()\nasm going:\n";
    const std::string floorCreate = "ff = physics_fixture_create()\nphysics_fixture_set_box_shape(ff, 30, 4)\n"
                                    "physics_fixture_bind(ff, -2)\n";
    GameDataWriter w;
    w.general.gameName = "PhysicsContact";
    GameRun_AddScriptedObjects(
        w, {{"obj_floor", {{EVENT_CREATE, 0, floorCreate}}},
            {"obj_box", {{EVENT_CREATE, 0, boxCreate}, {EVENT_STEP, 0, boxStep}, {EVENT_COLLISION, 0, boxHit}}}});
    RoomSpec room;
    room.name = "rm_physics";
    room.width = 64;
    room.height = 48;
    room.physics = true;
    room.gravityY = 10;
    room.pixToMeters = 0.1f;
    room.speed = 60;
    w.general.gameSpeed = 60;
    room.instances = {{32, 40, 0, 100001}, {32, 8, 1, 100002}};
    room.creationOrder = {100001, 100002};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100002;
    const std::string game = (dir / "contact.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    const EntryRunResult r = Play(game);
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::vector<double>> seen;
    for (const std::string& line : Marked(r.output)) {
        const size_t space = line.rfind(' ');
        seen[line.substr(0, space)].push_back(std::stod(line.substr(space + 1)));
    }
    ASSERT_EQ(seen["phy_collision_points"].size(), 2u) << r.output;
    // The box's bottom face on the floor's top: two points at y 36 within the box's width; the normal is vertical.
    EXPECT_EQ(seen["phy_collision_points"][0], 2) << r.output;
    ASSERT_EQ(seen["phy_collision_x"].size(), 1u) << r.output;
    EXPECT_NEAR(seen["phy_collision_x"][0], 32, 4.5) << r.output;
    EXPECT_NEAR(seen["phy_collision_y"][0], 36, 0.5) << r.output;
    EXPECT_NEAR(seen["phy_col_normal_x"][0], 0, 0.01) << r.output;
    EXPECT_NEAR(std::abs(seen["phy_col_normal_y"][0]), 1, 0.01) << r.output;
    // At rest: asleep, last at (32, 32), and outside any contact being reported.
    EXPECT_EQ(seen["phy_sleeping"], std::vector<double>{1}) << r.output;
    ASSERT_EQ(seen["phy_position_xprevious"].size(), 1u) << r.output;
    EXPECT_NEAR(seen["phy_position_xprevious"][0], 32, 0.5) << r.output;
    EXPECT_NEAR(seen["phy_position_yprevious"][0], 32, 0.5) << r.output;
    EXPECT_EQ(seen["phy_collision_points"][1], 0) << r.output;
}

}  // namespace
