#pragma once
// Test tooling: a game from assembler source and a layout (tools/lib/GameLayout.h) whose first room uses physics
// at 0.1 m a pixel, running at 60 frames a second, for the physics game-run tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GameLayout.h"

// Writes the game to path; the room's gravity is (0, gravityY), and without physics the room has no world.
inline void PhysicsGame_Write(const std::string& path, const std::string& source, const std::string& layout,
                              float gravityY, bool physics = true) {
    GameDataWriter w;
    w.general.gameName = w.general.displayName = "PhysicsGame";
    w.general.gameSpeed = 60;
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(source, w, &error, &code)) << error << "\n" << source;
    GameLayout l;
    ASSERT_TRUE(GameLayout_Read(layout, code, w, &l, &error)) << error;
    ASSERT_FALSE(l.rooms.empty());
    l.rooms[0].physics = physics;
    l.rooms[0].gravityX = 0;
    l.rooms[0].gravityY = gravityY;
    l.rooms[0].pixToMeters = 0.1f;
    GameLayout_Write(w, l);
    ASSERT_TRUE(w.WriteFile(path));
}

// The step counted in global.frame, from 1 in the first step (the game sets it to 0 first).
inline const std::string kPhysicsGame_CountFrame =
    "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n";

// The code run as with (id) { body }; label names its labels.
inline std::string PhysicsGame_With(int id, const std::string& label, const std::string& body) {
    return "    push.i " + std::to_string(id) + "\n    pushenv " + label + "_end\n" + label + "_start:\n" + body +
           label + "_end:\n    popenv " + label + "_start\n";
}

// Lines of call, x, y and ")" for n points on a circle of radius about the origin, in order of growing angle
// (clockwise on screen) from the angle of turn points' spacing; call is the text before the point, such as
// "physics_fixture_add_point(f, ".
inline std::string PhysicsGame_CirclePoints(const std::string& call, int n, double radius, double turn) {
    constexpr double kPi = 3.14159265358979323846;
    std::string out;
    for (int k = 0; k < n; ++k) {
        char point[64];
        std::snprintf(point, sizeof point, "%.6f, %.6f)\n", radius * std::cos(2 * kPi * (k + turn) / n),
                      radius * std::sin(2 * kPi * (k + turn) / n));
        out += call + point;
    }
    return out;
}
