// The body built-ins played through the player: forces, impulses and torques on an instance's body, at world and
// local points and in the body's turned frame, its mass set by hand or by density, a static body they leave alone,
// and the fixture settings read back from the body; in a room without gravity, a ball's position and angle after
// thirty frames tell what the call did.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"
#include "tests/physics/PhysicsGame.h"

namespace {

using gamesrc::InFrame;

class PhysicsBodyRun : public GameRun {
  protected:
    std::string PhysicsGame(const std::string& source, const std::string& layout) {
        const std::string path = (dir / "body.win").string();
        PhysicsGame_Write(path, source, layout, 0);
        return path;
    }
};


// Prints the instance's x, y and image_angle with the marker.
std::string PrintPlace(int id) {
    const std::string ref = "    push.i " + std::to_string(id) + "\n    conv.i.v\n";
    return ref + "    push.v stacktop.image_angle\n" + ref + "    push.v stacktop.y\n" + ref +
           "    push.v stacktop.x\n    push.s \"> {0} {1} {2}\"\n    conv.s.v\n    call.i show_debug_message 4\n"
           "    popz.v\n";
}

constexpr double kPi = 3.14159265358979323846;

// The angle in degrees turned in 30 steps of 1/60 s from angular velocity w0 with the body's angular damping c.
double DampedTurn(double w0, double c) {
    double w = w0, a = 0;
    for (int k = 0; k < 30; ++k) {
        w *= 1 / (1 + c / 60);
        a += w / 60;
    }
    return a * 180 / kPi;
}

TEST_F(PhysicsBodyRun, ForcesImpulsesAndTorquesMoveAndTurnTheBody) {
    // One ball per case, 100 pixels apart on y = 32 (balls without collision events never touch); "{x}" in a
    // call stands for the ball's x. A ball weighs 2 with inertia 4 unless its case says otherwise, so an impulse
    // of 10 gives 5 m/s: 25 pixels in 30 frames; a force of 120 for one step of 1/60 s gives 1 m/s: 5 pixels.
    // Image angles turn against the body's.
    struct Case {
        const char* what;
        const char* beforeBind;  // the ball's Create, before its fixture is bound
        const char* afterBind;
        const char* call;        // made by the ball in frame 1
        double dx, dy, angle;    // in frame 31
    };
    const double halfTurn = -0.5 * 180 / kPi;  // half a radian, as an image angle
    const char* turned = "asm push.d 90\nasm pop.v.d self.image_angle";
    const Case cases[] = {
        {"an impulse at the centre", "", "", "physics_apply_impulse({x}, 32, 10, 0)", 25, 0, 0},
        // 0.4 m above the centre: the impulse also turns the ball by r x J = 4, 1 rad/s.
        {"an impulse above the centre", "", "", "physics_apply_impulse({x}, 28, 10, 0)", 25, 0, halfTurn},
        {"a heavier body", "", "physics_mass_properties(4, 0, 0, 4)", "physics_apply_impulse({x}, 32, 10, 0)", 12.5,
         0, 0},
        // Density 3 on the fixture's circle of 0.4 m: mass 3 pi 0.16.
        {"a mass from density", "", "physics_set_density(0, 3)", "physics_apply_impulse({x}, 32, 10, 0)",
         10 / (3 * kPi * 0.16) * 0.5 / 0.1, 0, 0},
        // A body turned by image_angle 90: local x points up the room.
        {"a local impulse", turned, "", "physics_apply_local_impulse(0, 0, 10, 0)", 0, -25, 90},
        // At local (4, 0), 0.4 m up the room, local (0, 10) is world (10, 0): as the impulse above the centre.
        {"a local impulse off the centre", turned, "", "physics_apply_local_impulse(4, 0, 0, 10)", 25, 0,
         90 + halfTurn},
        {"a force for one step", "", "", "physics_apply_force({x}, 32, 120, 0)", 5, 0, 0},
        {"a local force", turned, "", "physics_apply_local_force(0, 0, 120, 0)", 0, -5, 90},
        {"a torque for one step", "", "", "physics_apply_torque(240)", 0, 0, halfTurn},
        {"an angular impulse", "", "", "physics_apply_angular_impulse(8)", 0, 0, 2 * halfTurn},
        {"an angular impulse, damped", "physics_fixture_set_angular_damping(f, 5)", "",
         "physics_apply_angular_impulse(8)", 0, 0, -DampedTurn(2, 5)},
        // Density 0: a static body, which nothing moves.
        {"a static body", "physics_fixture_set_density(f, 0)", "",
         "physics_apply_impulse({x}, 32, 10, 0)\nphysics_apply_force({x}, 32, 100, 100)\n"
         "physics_apply_angular_impulse(8)\nphysics_apply_torque(100)",
         0, 0, 0},
    };
    std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\n";
    std::string rooms = "room rm 1400 64 60\n  instance obj_ctl 0 0\n";
    std::string source = ".code ctl_create\n" + ScriptText::Body("frame = 0");
    std::string frame1, frame31;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const std::string n = std::to_string(k), x = std::to_string(100 + 100 * k);
        const int id = 100002 + int(k);
        layout += "object obj_ball" + n + "\n  event 0 0 ball_create" + n + "\n";
        rooms += "  instance obj_ball" + n + " " + x + " 32\n";
        std::string call = c.call;
        for (size_t at; (at = call.find("{x}")) != std::string::npos;) call.replace(at, 3, x);
        frame1 += PhysicsGame_With(id, "w" + n, ScriptText::Body(call));
        frame31 += PrintPlace(id);
        source += ".code ball_create" + n + "\n" +
                  ScriptText::Body("f = physics_fixture_create()\nphysics_fixture_set_circle_shape(f, 4)\n"
                                   "physics_fixture_set_density(f, 1)\n" +
                                   std::string(c.beforeBind) +
                                   "\nphysics_fixture_bind(f, -2)\nphysics_fixture_delete(f)\n" +
                                   (*c.afterBind ? c.afterBind : "physics_mass_properties(2, 0, 0, 4)"));
    }
    source += ".code ctl_step\n" + kPhysicsGame_CountFrame + InFrame("c", 1, frame1) +
              InFrame("p", 31, frame31 + gamesrc::End());
    const EntryRunResult r = Play(PhysicsGame(source, layout + rooms));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), std::size(cases)) << r.output;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        double x = NAN, y = NAN, angle = NAN;
        std::istringstream(printed[k]) >> x >> y >> angle;
        EXPECT_NEAR(x, 100 + 100 * double(k) + c.dx, 0.02) << c.what << "\n" << r.output;
        EXPECT_NEAR(y, 32 + c.dy, 0.02) << c.what << "\n" << r.output;
        EXPECT_NEAR(angle, c.angle, 0.02) << c.what << "\n" << r.output;
    }
}

TEST_F(PhysicsBodyRun, FixtureSettingsOverlapsRaysAndRemovalAsTheBodySeesThem) {
    // The ball 100002 at (32, 32), a circle of radius 4 made with a negative friction; the static box 100003 of
    // half size 4 at (50, 32); the static bar 100004 of half size 8 x 1 at (40, 60). Objects: 1 ball, 2 box, 3 bar.
    const std::string layout = R"(
object obj_ctl
  event 3 0 ctl_step
object obj_ball
  event 0 0 ball_create
object obj_box
  event 0 0 box_create
object obj_bar
  event 0 0 bar_create
room rm 100 100 60
  instance obj_ctl 0 0
  instance obj_ball 32 32
  instance obj_box 50 32
  instance obj_bar 40 60
)";
    auto fixture = [](const std::string& shape, const std::string& settings) {
        return ScriptText::Body("f = physics_fixture_create()\n" + shape + "\n" + settings +
                                "\nphysics_fixture_bind(f, -2)\nphysics_fixture_delete(f)");
    };
    auto show = [](const std::string& value) { return "show_debug_message(\"> {0}\", " + value + ")\n"; };
    // The members of the n-th hit of the ray cast in global r.
    auto hit = [](int n) {
        const std::string h = "array_get(r, " + std::to_string(n) + ")";
        return "show_debug_message(\"> {0} {1} {2} {3} {4} {5}\", variable_struct_get(" + h +
               ", \"instance\"), variable_struct_get(" + h + ", \"fraction\"), variable_struct_get(" + h +
               ", \"hitpointX\"), variable_struct_get(" + h + ", \"hitpointY\"), variable_struct_get(" + h +
               ", \"normalX\"), variable_struct_get(" + h + ", \"normalY\"))\n";
    };
    const std::string ballCalls =
        // As made: a negative friction is kept as 0; an id the body does not have reads 0.
        show("physics_get_friction(0)") + show("physics_get_restitution(0)") + show("physics_get_density(0)") +
        show("physics_get_friction(3)") +
        "physics_set_friction(0, 0.75)\n" + show("physics_get_friction(0)") + "physics_set_friction(0, -2)\n" +
        show("physics_get_friction(0)") + "physics_set_restitution(0, 0.5)\n" + show("physics_get_restitution(0)") +
        "physics_set_density(0, 3)\n" + show("physics_get_density(0)") + "physics_set_density(3, 9)\n" +
        // The ball placed at x = 45 reaches into the box; where it stands it does not; against itself it does.
        show("physics_test_overlap(45, 32, 0, 2)") + show("physics_test_overlap(32, 32, 0, 2)") +
        show("physics_test_overlap(32, 32, 0, -1)") +
        // Rays along y = 32 from x = 0: the ball's circle at x = 28, the box's side at x = 46.
        "r = physics_raycast(0, 32, 100, 32, 2)\n" + show("array_length(r)") + hit(0) +
        "t = array_create(0)\narray_push(t, 1)\narray_push(t, 2)\n"
        "r = physics_raycast(0, 32, 100, 32, t)\n" + show("array_length(r)") + hit(0) +
        "r = physics_raycast(0, 32, 100, 32, t, true)\n" + show("array_length(r)") + hit(0) + hit(1) +
        "r = physics_raycast(100, 32, 0, 32, t, true)\n" + show("array_length(r)") + hit(0) + hit(1) +
        // Nothing within 0.4 of the way, nothing on y = 10.
        show("physics_raycast(0, 32, 100, 32, 2, false, 0.4)") + show("physics_raycast(0, 10, 100, 10, t, true)") +
        // Removed, the fixture is gone from the body: nothing to read, nothing to overlap.
        show("physics_remove_fixture(100002, 0)") + show("physics_remove_fixture(100002, 0)") +
        show("physics_get_friction(0)") + show("physics_test_overlap(45, 32, 0, 2)");
    // The bar at (40, 32) lies across the box's left side; turned upright it clears it.
    const std::string barCalls =
        show("physics_test_overlap(40, 32, 0, 2)") + show("physics_test_overlap(40, 32, 90, 2)");
    const std::string source =
        ".code ctl_step\n" + PhysicsGame_With(100002, "b", ScriptText::Body(ballCalls)) +
        PhysicsGame_With(100004, "r", ScriptText::Body(barCalls)) + gamesrc::End() + ".code ball_create\n" +
        fixture("physics_fixture_set_circle_shape(f, 4)",
                "physics_fixture_set_density(f, 2)\nphysics_fixture_set_friction(f, -1)\n"
                "physics_fixture_set_restitution(f, 0.25)") +
        ".code box_create\n" + fixture("physics_fixture_set_box_shape(f, 4, 4)", "") + ".code bar_create\n" +
        fixture("physics_fixture_set_box_shape(f, 8, 1)", "");
    const EntryRunResult r = Play(PhysicsGame(source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"0", "0.25", "2", "0", "0.75", "0", "0.50", "3",  //
                                        "1", "0", "1",                                    //
                                        "1", "100003 0.46 46.00 32 -1 0",                    //
                                        "1", "100002 0.28 28.00 32 -1 0",                    //
                                        "2", "100002 0.28 28.00 32 -1 0", "100003 0.46 46.00 32 -1 0",
                                        "2", "100002 0.64 36.00 32 1 0", "100003 0.46 54.00 32 1 0",
                                        "undefined", "undefined",  //
                                        "1", "0", "0", "0",        //
                                        "1", "0"}))
        << r.output;
}

TEST_F(PhysicsBodyRun, BodyAndFixtureBuiltinsReportWhatTheyLack) {
    struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"physics_apply_force(0, 0, 1, 1)", "The instance does not have an associated physics representation"},
        {"physics_apply_impulse(0, 0, 1, 1)", "The instance does not have an associated physics representation"},
        {"physics_apply_local_force(0, 0, 1, 1)", "The instance does not have an associated physics representation"},
        {"physics_apply_local_impulse(0, 0, 1, 1)",
         "The instance does not have an associated physics representation"},
        {"physics_apply_torque(1)", "The instance does not have an associated physics representation"},
        {"physics_apply_angular_impulse(1)", "The instance does not have an associated physics representation"},
        {"physics_mass_properties(1, 0, 0, 1)", "The instance does not have an associated physics representation"},
        {"physics_test_overlap(0, 0, 0, 1)", "The instance does not have an associated physics representation"},
        {"physics_set_friction(0, 1)", "The instance does not have an associated physics representation"},
        {"physics_set_density(0, 1)", "The instance does not have an associated physics representation"},
        {"physics_set_restitution(0, 1)", "The instance does not have an associated physics representation"},
        {"physics_fixture_set_density(999, 1)", "The physics fixture does not exist"},
        {"physics_fixture_set_awake(999, true)", "The physics fixture does not exist"},
        {"physics_fixture_set_kinematic(999)", "The physics fixture does not exist"},
        {"physics_fixture_set_sensor(999, true)", "The physics fixture does not exist"},
        {"physics_fixture_set_collision_group(999, 1)", "The physics fixture does not exist"},
        {"physics_fixture_set_angular_damping(999, 1)", "The physics fixture does not exist"},
        {"physics_fixture_set_edge_shape(999, 0, 0, 1, 1)", "The physics fixture does not exist"},
        {"physics_fixture_set_polygon_shape(999)", "The physics fixture does not exist"},
        {"physics_raycast(0, 0, 10, 10)", "physics_raycast() :: must have at least 5 parameters"},
    };
    // The controller, which has no body, makes every call in a try of its own: each ends in its message.
    std::string step;
    std::vector<std::string> expected;
    for (size_t k = 0; k < std::size(cases); ++k) {
        step += gamesrc::TryPrintError("t" + std::to_string(k), ScriptText::Body(cases[k].call) +
                                                                     gamesrc::Say("not reached"));
        expected.push_back(std::string("caught: ") + cases[k].message);
    }
    const EntryRunResult r =
        Play(PhysicsGame(".code ctl_step locals=1\n" + step + gamesrc::End(),
                         "object obj_ctl\n  event 3 0 ctl_step\nroom rm 64 64 60\n  instance obj_ctl 0 0\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), expected.size()) << r.output;
    for (size_t k = 0; k < printed.size(); ++k)
        EXPECT_EQ(printed[k].rfind(expected[k], 0), 0u) << cases[k].call << "\n" << r.output;
}

}  // namespace
