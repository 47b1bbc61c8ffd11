// Fixture settings, shapes and joints played through the player in one room under gravity, each in a lane of its
// own 100 pixels wide: a body made asleep, kinematic bodies, a sensor and collision groups over a floor, edge and
// polygon floors, a weld holding a ball up and a revolute joint's motor switched on; and the reports of points
// that no shape takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/physics/PhysicsGame.h"

namespace {

using gamesrc::InFrame;

class PhysicsFixtureRun : public GameRun {};

// Objects by index: 1, 3, 5, 7, 9 floors (static, at y = 50) under the boxes 2, 4, 6, 8, 10 (half size 4, from
// y = 10); 11 the sleeper, 12 and 13 kinematic circles; 14 static anchors, 15 the welded ball, 16 the wheel.
// The sensor box meets floor 1 and the box of group -1 floor 3 by their collision events; the boxes of group 1
// have none with floor 5; the boxes over the edge (7) and the polygon (9) have events with them.
constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_floor
  event 0 0 floor_create
object obj_sensor_box
  event 0 0 sensor_box_create
  event 4 1 sensor_hit
object obj_floor_neg
  event 0 0 floor_neg_create
object obj_box_neg
  event 0 0 box_neg_create
  event 4 3 neg_hit
object obj_floor_pos
  event 0 0 floor_pos_create
object obj_box_pos
  event 0 0 box_pos_create
object obj_floor_edge
  event 0 0 floor_edge_create
object obj_box_edge
  event 0 0 box_create
  event 4 7 quiet_hit
object obj_floor_poly
  event 0 0 floor_poly_create
object obj_box_poly
  event 0 0 box_create
  event 4 9 quiet_hit
object obj_sleeper
  event 0 0 sleeper_create
object obj_kinematic
  event 0 0 kinematic_create
object obj_kinematic_dense
  event 0 0 kinematic_dense_create
object obj_anchor
  event 0 0 anchor_create
object obj_welded
  event 0 0 ball_create
object obj_wheel
  event 0 0 ball_create
room rm 1100 100 60
  instance obj_ctl 0 0
  instance obj_floor 100 50
  instance obj_sensor_box 100 10
  instance obj_floor_neg 200 50
  instance obj_box_neg 200 10
  instance obj_floor_pos 300 50
  instance obj_box_pos 300 10
  instance obj_floor_edge 400 50
  instance obj_box_edge 400 10
  instance obj_floor_poly 500 50
  instance obj_box_poly 500 10
  instance obj_sleeper 600 10
  instance obj_kinematic 700 10
  instance obj_kinematic_dense 800 10
  instance obj_anchor 900 10
  instance obj_welded 910 10
  instance obj_anchor 1000 50
  instance obj_wheel 1000 50
)";

// A fixture of the shape and settings bound to self.
std::string Bound(const std::string& shape, const std::string& settings = "") {
    return ScriptText::Body("f = physics_fixture_create()\n" + shape + "\n" + settings +
                            "\nphysics_fixture_bind(f, -2)\nphysics_fixture_delete(f)");
}

// Prints the variable of each instance, with the marker, on one line.
std::string PrintAll(const std::vector<int>& ids, const std::string& var) {
    std::string out, format = "> ";
    for (size_t k = ids.size(); k-- > 0;)
        out += "    push.i " + std::to_string(ids[k]) + "\n    conv.i.v\n    push.v stacktop." + var + "\n";
    for (size_t k = 0; k < ids.size(); ++k) format += (k ? " {" : "{") + std::to_string(k) + "}";
    return out + "    push.s \"" + format + "\"\n    conv.s.v\n    call.i show_debug_message " +
           std::to_string(ids.size() + 1) + "\n    popz.v\n";
}

TEST_F(PhysicsFixtureRun, SettingsShapesAndJointsInAFall) {
    const std::string floor = "physics_fixture_set_box_shape(f, 30, 4)";
    const std::string box = "physics_fixture_set_box_shape(f, 4, 4)\nphysics_fixture_set_density(f, 1)";
    const std::string ball = "physics_fixture_set_circle_shape(f, 4)\nphysics_fixture_set_density(f, 1)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("frame = 0\nsensor_hits = 0\nneg_hits = 0") + ".code ctl_step\n" +
        kPhysicsGame_CountFrame +
        // The weld holds the ball beside its static anchor; the wheel turns about its centre once its motor
        // (half a turn a second, ample torque) is switched on in frame 31; switching on a weld's does nothing.
        InFrame("j", 1,
                ScriptText::Body("w = physics_joint_weld_create(100015, 100016, 905, 10, 0, 0, 0, false)\n"
                                 "j = physics_joint_revolute_create(100017, 100018, 1000, 50, 0, 0, false, 10000, "
                                 "3.14159265, false, false)")) +
        InFrame("m", 31,
                PrintAll({100018}, "image_angle") +
                    ScriptText::Body("physics_joint_enable_motor(j, true)\nphysics_joint_enable_motor(w, true)")) +
        InFrame("p", 61,
                PrintAll({100003, 100005, 100007, 100009, 100011}, "y") + PrintAll({100012, 100013, 100014}, "y") +
                    PrintAll({100016}, "x") + PrintAll({100016}, "y") + PrintAll({100018}, "image_angle") +
                    ScriptText::Body("show_debug_message(\"> {0} {1}\", sensor_hits, neg_hits)") + gamesrc::End()) +
        ".code floor_create\n" + Bound(floor) + ".code sensor_box_create\n" +
        Bound(box, "physics_fixture_set_sensor(f, true)") +
        ".code sensor_hit\n    push.v global.sensor_hits\n    push.i 1\n    add.i.v\n    pop.v.v global.sensor_hits\n"
        ".code floor_neg_create\n" + Bound(floor, "physics_fixture_set_collision_group(f, -1)") +
        ".code box_neg_create\n" + Bound(box, "physics_fixture_set_collision_group(f, -1)") +
        ".code neg_hit\n    push.v global.neg_hits\n    push.i 1\n    add.i.v\n    pop.v.v global.neg_hits\n"
        ".code floor_pos_create\n" + Bound(floor, "physics_fixture_set_collision_group(f, 1)") +
        ".code box_pos_create\n" + Bound(box, "physics_fixture_set_collision_group(f, 1)") +
        ".code floor_edge_create\n" + Bound("physics_fixture_set_edge_shape(f, -30, 0, 30, 0)") +
        ".code floor_poly_create\n" +
        Bound("physics_fixture_set_polygon_shape(f)\nphysics_fixture_add_point(f, -30, -4)\n"
              "physics_fixture_add_point(f, 30, -4)\nphysics_fixture_add_point(f, 30, 4)\n"
              "physics_fixture_add_point(f, -30, 4)") +
        ".code box_create\n" + Bound(box) + ".code quiet_hit\n" + ScriptText::Body("quiet = 1") +
        ".code sleeper_create\n" + Bound(ball, "physics_fixture_set_awake(f, false)") +
        ".code kinematic_create\n" +
        Bound("physics_fixture_set_circle_shape(f, 4)", "physics_fixture_set_kinematic(f)") +
        ".code kinematic_dense_create\n" + Bound(ball, "physics_fixture_set_kinematic(f)") +
        ".code anchor_create\n" + Bound("physics_fixture_set_circle_shape(f, 4)") + ".code ball_create\n" +
        Bound(ball);
    const std::string path = (dir / "fixtures.win").string();
    PhysicsGame_Write(path, source, kLayout, 10);
    const EntryRunResult r = Play(path);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), 7u) << r.output;
    auto numbers = [](const std::string& line) {
        std::vector<double> v;
        std::istringstream in(line);
        for (double d; in >> d;) v.push_back(d);
        return v;
    };
    // 60 frames of free fall from rest under 100 px/s^2: 100 / 3600 x 60 x 61 / 2 pixels.
    const double fallen = 10 + 100.0 / 3600 * 60 * 61 / 2;
    // A box resting on a box floor: its half size and the floor's above y = 50, less the two shapes' skins.
    const double resting = 50 - 4 - 4 - 0.2;
    EXPECT_NEAR(numbers(printed[0])[0], 0, 0.01) << "the wheel stands still with its motor off\n" << r.output;
    const std::vector<double> boxes = numbers(printed[1]);
    ASSERT_EQ(boxes.size(), 5u) << r.output;
    EXPECT_NEAR(boxes[0], fallen, 0.05) << "the sensor falls through its floor\n" << r.output;
    EXPECT_NEAR(boxes[1], fallen, 0.05) << "group -1 never meets its floor\n" << r.output;
    EXPECT_NEAR(boxes[2], resting, 0.3) << "group 1 always meets its floor\n" << r.output;
    EXPECT_NEAR(boxes[3], 50 - 4 - 0.2, 0.3) << "a box rests on the edge\n" << r.output;
    EXPECT_NEAR(boxes[4], resting, 0.3) << "a box rests on the polygon\n" << r.output;
    // The sleeper and the kinematic circle stay; the kinematic one with a density is dynamic.
    const std::vector<double> circles = numbers(printed[2]);
    ASSERT_EQ(circles.size(), 3u) << r.output;
    EXPECT_EQ(circles[0], 10) << "the sleeper stays asleep\n" << r.output;
    EXPECT_EQ(circles[1], 10) << "a kinematic body does not fall\n" << r.output;
    EXPECT_NEAR(circles[2], fallen, 0.05) << "density makes a body dynamic\n" << r.output;
    EXPECT_NEAR(numbers(printed[3])[0], 910, 0.3) << "the weld holds the ball in place\n" << r.output;
    EXPECT_NEAR(numbers(printed[4])[0], 10, 0.5) << "the weld holds the ball up\n" << r.output;
    // Half a turn a second for 30 frames: a quarter turn, image angles turning against the body's.
    EXPECT_NEAR(numbers(printed[5])[0], -90, 3.5) << "the motor turns the wheel\n" << r.output;
    // The sensor's contact is reported once, as it begins; group -1 never touches.
    EXPECT_EQ(printed[6], "1 0") << r.output;
}

TEST_F(PhysicsFixtureRun, PointsAndBindingsThatNoShapeTakesAreReported) {
    struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"physics_fixture_add_point(f, 0, 0)", "physics_fixture_add_point called without shape having been set"},
        {"physics_fixture_set_circle_shape(f, 4)\nphysics_fixture_add_point(f, 0, 0)",
         "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"},
        {"physics_fixture_set_edge_shape(f, 0, 0, 10, 0)\nphysics_fixture_add_point(f, 0, 0)",
         "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"},
        // Anti-clockwise on screen (y down): refused at the third point.
        {"physics_fixture_set_polygon_shape(f)\nphysics_fixture_add_point(f, 0, 0)\n"
         "physics_fixture_add_point(f, 10, 10)\nphysics_fixture_add_point(f, 10, 0)",
         "ERROR: The polygon shape for fixture "},
        {"physics_fixture_set_polygon_shape(f)\nphysics_fixture_add_point(f, 0, 0)\n"
         "physics_fixture_add_point(f, 10, 0)\nphysics_fixture_bind(f, -2)",
         "Too few vertices in polygon shape fixture for obj_ctl"},
        {"physics_fixture_bind(f, -2)", "No fixture shape data present for obj_ctl"},
    };
    std::string create;
    for (size_t k = 0; k < std::size(cases); ++k)
        create += gamesrc::TryPrintError("t" + std::to_string(k),
                                         ScriptText::Body("f = physics_fixture_create()\n" +
                                                          std::string(cases[k].script)) +
                                             gamesrc::Say("not reached"));
    const std::string path = (dir / "points.win").string();
    PhysicsGame_Write(path, ".code ctl_create locals=1\n" + create + gamesrc::End(),
                      "object obj_ctl\n  event 0 0 ctl_create\nroom rm 64 64 60\n  instance obj_ctl 0 0\n", 10);
    const EntryRunResult r = Play(path);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), std::size(cases)) << r.output;
    for (size_t k = 0; k < printed.size(); ++k)
        EXPECT_EQ(printed[k].rfind(std::string("caught: ") + cases[k].message, 0), 0u)
            << cases[k].script << "\n" << r.output;
}

TEST_F(PhysicsFixtureRun, APolygonTakesThirtyTwoPointsAndRefusesTheNext) {
    // A regular polygon of 32 points on a circle of radius 20 pixels (2 m), in order of growing angle, which is
    // clockwise on screen; bound to 100001 with the 32 points, then to 100002 after a 33rd point was refused.
    constexpr int kPoints = 32;
    constexpr double kPi = 3.14159265358979323846, kRadius = 20;
    const std::string points = PhysicsGame_CirclePoints("physics_fixture_add_point(f, ", kPoints, kRadius, 0);
    const std::string source =
        ".code ctl_create locals=1\n" +
        ScriptText::Body("f = physics_fixture_create()\nphysics_fixture_set_polygon_shape(f)\n"
                         "physics_fixture_set_density(f, 2)\n" + points + "physics_fixture_bind(f, 100001)") +
        gamesrc::TryPrintError("t", ScriptText::Body("physics_fixture_add_point(f, 20, 1)") +
                                        gamesrc::Say("not reached")) +
        ScriptText::Body("physics_fixture_bind(f, 100002)\nphysics_fixture_delete(f)") +
        PrintAll({100001, 100002}, "phy_mass") + PrintAll({100001, 100002}, "phy_inertia") + gamesrc::End();
    const std::string path = (dir / "polygon.win").string();
    PhysicsGame_Write(path, source,
                      "object obj_body\nobject obj_ctl\n  event 0 0 ctl_create\nroom rm 200 100 60\n"
                      "  instance obj_body 50 50\n  instance obj_body 150 50\n  instance obj_ctl 0 0\n",
                      0);
    const EntryRunResult r = Play(path);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), 3u) << r.output;
    EXPECT_EQ(printed[0], "caught: The fixture must be a polygon shape, convex, ordered clockwise and have no more "
                          "than 8 points")
        << r.output;
    // Both bodies are the 32-gon of density 2: area n/2 R^2 sin(2 pi / n) in square metres, and about its centre
    // the inertia m R^2 (1 + 2 cos^2(pi / n)) / 6.
    const double R = kRadius * 0.1;
    const double mass = 2 * kPoints / 2.0 * R * R * std::sin(2 * kPi / kPoints);
    const double inertia = mass * R * R * (1 + 2 * std::pow(std::cos(kPi / kPoints), 2)) / 6;
    for (int k = 1; k <= 2; ++k) {
        double a = NAN, b = NAN;
        std::istringstream(printed[size_t(k)]) >> a >> b;
        const double expected = k == 1 ? mass : inertia;
        EXPECT_NEAR(a, expected, expected * 1e-4) << r.output;
        EXPECT_NEAR(b, expected, expected * 1e-4) << "the refused point is not kept\n" << r.output;
    }
}

TEST_F(PhysicsFixtureRun, DebugDrawingOfAPolygonOfManyPointsShowsOnlyItsOutline) {
    // A static regular polygon of 12 points on a circle of radius 20 about (32, 24), drawn by physics_draw_debug
    // in red: its edges are drawn, and nothing crosses its inside.
    const std::string points = PhysicsGame_CirclePoints("physics_fixture_add_point(f, ", 12, 20, 0.5);
    const std::string source = ".code poly_create\n" +
                               Bound("physics_fixture_set_polygon_shape(f)\n" + points) + ".code poly_draw\n" +
                               ScriptText::Body("draw_set_colour(255)\nphysics_draw_debug()");
    const std::string path = (dir / "outline.win").string();
    PhysicsGame_Write(path, source,
                      "window 64 48\nobject obj_poly\n  event 0 0 poly_create\n  event 8 0 poly_draw\n"
                      "room rm 64 48 60\n  instance obj_poly 32 24\n",
                      0);
    const EntryRunResult r = EntryRun({"-noaudio", "-game", path}, dir,
                                      {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                                       "TAVELL_TEST_END_WHEN_LOADED=2"});
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame frame = PlayerFrame_Read(dir / "frame.ppm");
    ASSERT_EQ(frame.width, 64u) << r.output;
    int edge = 0, inside = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            if (frame.At(x, y) != 0x0000FFu) continue;
            const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 24);
            // The edges lie between the inner radius R cos(15 degrees), 19.3, and R.
            if (d > 17.5 && d < 21.5) ++edge;
            else if (d < 16) ++inside;
        }
    EXPECT_GT(edge, 60) << "the outline\n" << r.output;
    EXPECT_EQ(inside, 0) << "no line inside the polygon\n" << r.output;
}

}  // namespace
