// The physics world built-ins played through the player: a ball's free fall under the gravity a game sets, cut
// into the sub-steps its update speed gives, held while the world is paused, at the scale a world created again
// gives, and the reports of the world built-ins in a room without a world.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/physics/PhysicsGame.h"

namespace {

using gamesrc::InFrame;

class PhysicsWorldRun : public GameRun {
  protected:
    std::string PhysicsGame(const std::string& source, const std::string& layout, bool physics = true) {
        const std::string path = (dir / "physics.win").string();
        PhysicsGame_Write(path, source, layout, 10, physics);
        return path;
    }
};

// The controller counts frames in global.frame; the ball (100002) is a dynamic circle of radius 4 at (32, 8).
constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_ball
  event 0 0 ball_create
room rm 64 64 60
  instance obj_ctl 0 0
  instance obj_ball 32 8
)";

const std::string kBallCreate = ".code ball_create\n" + ScriptText::Body("f = physics_fixture_create()\n"
                                                                        "physics_fixture_set_circle_shape(f, 4)\n"
                                                                        "physics_fixture_set_density(f, 1)\n"
                                                                        "physics_fixture_bind(f, -2)\n"
                                                                        "physics_fixture_delete(f)");

// The world as the game sets it, and a body in it, in metres: each frame of 1/60 s is cut into steps of at most
// 1 / update speed, velocity first, then position, as the world steps it.
struct FallModel {
    double gx = 0, gy = 10, scale = 0.1;
    int updateSpeed = 60;
    bool paused = false;
    double x = 3.2, y = 0.8, vx = 0, vy = 0;

    void Frames(int n) {
        for (int f = 0; f < n && !paused; ++f)
            for (float steps = float(updateSpeed) / 60; steps > 0; steps -= 1) {
                const double dt = steps > 1 ? 1.0 / updateSpeed : steps / updateSpeed;
                vx += gx * dt;
                vy += gy * dt;
                x += vx * dt;
                y += vy * dt;
            }
    }
};

// Distance in metres fallen from rest in n frames under g at 60 steps a second.
double Fall(double g, int n) {
    FallModel m;
    m.gy = g;
    m.Frames(n);
    return m.y - 0.8;
}

TEST_F(PhysicsWorldRun, GravityUpdateSpeedPauseAndScaleShapeAFreeFall) {
    // One fall through phases of ten frames: each phase's calls run in the step of its first frame, after the
    // ball's position (from the frames before) is printed.
    struct Phase {
        int frame;
        const char* calls;
        void (*change)(FallModel&);
    };
    const Phase phases[] = {
        // The ball lies still long enough to sleep (35 frames without gravity); gravity coming back wakes it.
        {1, "physics_world_gravity(0, 0)", [](FallModel& m) { m.gy = 0; }},
        {36, "physics_world_gravity(0, 10)", [](FallModel& m) { m.gy = 10; }},
        // Two steps a frame, a step and a half, one again with one iteration (nothing for it to solve).
        {46, "physics_world_update_speed(120)", [](FallModel& m) { m.updateSpeed = 120; }},
        {56, "physics_world_update_speed(90)", [](FallModel& m) { m.updateSpeed = 90; }},
        {66, "physics_world_update_speed(60)\nphysics_world_update_iterations(1)",
         [](FallModel& m) { m.updateSpeed = 60; }},
        {76, "physics_world_gravity(5, -20)", [](FallModel& m) { m.gx = 5, m.gy = -20; }},
        {86, "physics_pause_enable(true)", [](FallModel& m) { m.paused = true; }},
        // Half a step a frame: a frame still moves the world by 1/60 s.
        {96, "physics_pause_enable(false)\nphysics_world_update_speed(30)",
         [](FallModel& m) { m.paused = false, m.updateSpeed = 30; }},
        // Made again: the body stays where it is in metres, seen at the new scale, and the update speed is the
        // game's again.
        {106, "physics_world_create(0.05)", [](FallModel& m) { m.scale = 0.05, m.updateSpeed = 60; }},
        {116, "", nullptr},
    };
    std::string step = ".code ctl_step\n" + kPhysicsGame_CountFrame;
    std::vector<std::pair<double, double>> expected;
    FallModel m;
    for (size_t k = 0; k < std::size(phases); ++k) {
        const Phase& p = phases[k];
        std::string body = "    push.i 100002\n    conv.i.v\n    push.v stacktop.x\n    push.i 100002\n    conv.i.v\n"
                           "    push.v stacktop.y\n    push.s \"> {1} {0}\"\n    conv.s.v\n"
                           "    call.i show_debug_message 3\n    popz.v\n" +
                           ScriptText::Body(p.calls);
        if (k + 1 == std::size(phases)) body += gamesrc::End();
        step += InFrame("p", p.frame, body);
        expected.push_back({m.x / m.scale, m.y / m.scale});
        if (p.change) p.change(m);
        if (k + 1 < std::size(phases)) m.Frames(phases[k + 1].frame - p.frame);
    }
    const EntryRunResult r = Play(PhysicsGame(".code ctl_create\n" + ScriptText::Body("frame = 0") + step +
                                                  kBallCreate,
                                              kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), expected.size()) << r.output;
    for (size_t k = 0; k < printed.size(); ++k) {
        double x = NAN, y = NAN;
        std::istringstream(printed[k]) >> x >> y;
        EXPECT_NEAR(x, expected[k].first, 0.01) << "at frame " << phases[k].frame << "\n" << r.output;
        EXPECT_NEAR(y, expected[k].second, 0.01) << "at frame " << phases[k].frame << "\n" << r.output;
    }
}

TEST_F(PhysicsWorldRun, WorldBuiltinsInARoomWithoutAWorldAreReported) {
    struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"physics_world_gravity(0, 0)", "The current room does not have a physics world representation"},
        {"physics_world_update_speed(30)", "The current room does not have a physics world representation"},
        {"physics_world_update_iterations(5)", "The current room does not have a physics world representation"},
        {"physics_world_draw_debug(1)", "The current room does not have a physics world representation"},
        {"physics_pause_enable(true)", "physics_pause_enable() The current room does not have a physics world"},
        // A shape's lengths are scaled by the world's scale.
        {"f = physics_fixture_create()\nphysics_fixture_set_circle_shape(f, 4)",
         "The current room does not have a physics world representation"},
        {"physics_fixture_bind(f, -2)", "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_fixture_bind_ext(f, -2, 4, 4)",
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_remove_fixture(-2, 0)", "Cannot bind a fixture if no physics world exists for the current room"},
    };
    // Each call in a try of its own: each ends in its message.
    std::string create;
    for (size_t k = 0; k < std::size(cases); ++k)
        create += gamesrc::TryPrintError("t" + std::to_string(k),
                                         ScriptText::Body(cases[k].call) + gamesrc::Say("not reached"));
    const EntryRunResult refused =
        Play(PhysicsGame(".code ctl_create locals=1\n" + create + gamesrc::End() +
                             ".code ctl_step\n.code ball_create\n",
                         kLayout, false));
    ASSERT_EQ(refused.status, 0) << refused.output;
    const std::vector<std::string> messages = Marked(refused.output);
    ASSERT_EQ(messages.size(), std::size(cases)) << refused.output;
    for (size_t k = 0; k < messages.size(); ++k)
        EXPECT_EQ(messages[k].rfind(std::string("caught: ") + cases[k].message, 0), 0u)
            << cases[k].call << "\n" << refused.output;
    // A world made by the game serves them all, and the ball made after it falls.
    const std::string source =
        ".code ctl_create\n" +
        ScriptText::Body("frame = 0\nphysics_world_create(0.1)\nphysics_world_gravity(0, 20)\n"
                         "physics_world_update_speed(60)\nphysics_world_update_iterations(8)\n"
                         "physics_pause_enable(false)\nprint(\"made\")") +
        ".code ctl_step\n" + kPhysicsGame_CountFrame +
        InFrame("p", 31,
                "    push.i 100002\n    conv.i.v\n    push.v stacktop.y\n" + gamesrc::Print() + gamesrc::End()) +
        kBallCreate;
    const EntryRunResult r = Play(PhysicsGame(source, kLayout, false));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("made\n"), std::string::npos) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), 1u) << r.output;
    EXPECT_NEAR(std::stod(printed[0]), 8 + Fall(20, 30) / 0.1, 0.01) << r.output;
}

TEST_F(PhysicsWorldRun, WorldDebugDrawingShowsTheShapesOnlyForTheirFlag) {
    // A static box of half size 6 at (16, 16) and a circle of radius 6 at (44, 30), without gravity; the controller
    // draws the world's debug view with the flags of the case.
    const std::string layout = R"(
window 64 48
object obj_ctl
  event 8 0 ctl_draw
object obj_box
  event 0 0 box_create
object obj_disc
  event 0 0 disc_create
room rm 64 48 60
  instance obj_ctl 0 0
  instance obj_box 16 16
  instance obj_disc 44 30
)";
    auto bound = [](const std::string& shape) {
        return ScriptText::Body("f = physics_fixture_create()\n" + shape +
                                "\nphysics_fixture_bind(f, -2)\nphysics_fixture_delete(f)");
    };
    struct {
        int flags;
        bool shapes;
    } cases[] = {{1, true}, {3, true}, {0, false}, {2, false}, {16, false}};
    for (const auto& c : cases) {
        const std::string source =
            ".code ctl_draw\n" + ScriptText::Body("physics_world_draw_debug(" + std::to_string(c.flags) + ")") +
            ".code box_create\n" + bound("physics_fixture_set_box_shape(f, 6, 6)") + ".code disc_create\n" +
            bound("physics_fixture_set_circle_shape(f, 6)\nphysics_fixture_set_density(f, 1)");
        const std::string path = (dir / "debug.win").string();
        PhysicsGame_Write(path, source, layout, 0);
        const EntryRunResult r = EntryRun({"-noaudio", "-game", path}, dir,
                                          {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                                           "TAVELL_TEST_END_WHEN_LOADED=2"});
        ASSERT_EQ(r.status, 0) << c.flags << "\n" << r.output;
        const PlayerFrame frame = PlayerFrame_Read(dir / "frame.ppm");
        ASSERT_EQ(frame.width, 64u) << r.output;
        const uint32_t background = frame.At(63, 0);
        // The shapes are drawn filled: their middles differ from the background with the shapes flag only.
        EXPECT_EQ(frame.At(16, 16) != background, c.shapes) << "the box, flags " << c.flags << "\n" << r.output;
        EXPECT_EQ(frame.At(44, 30) != background, c.shapes) << "the circle, flags " << c.flags << "\n" << r.output;
        EXPECT_TRUE(PlayerFrame_Block(frame, 26, 2, 34, 10, background)) << "nothing between them";
    }
}

TEST_F(PhysicsWorldRun, UpdateIterationsDecideHowWellAStackIsHeldUp) {
    // Eight boxes of half size 4 stacked on a static floor whose top is at y = 86, each resting on the one below
    // from the first frame (their collision events with the floor and each other let them touch); after a
    // second under gravity the bottom box's y and the top box's y are printed. The world's iterations are both
    // the velocity and the position iterations of every library step: with fewer the contacts are solved less
    // well and the stack sinks into itself.
    std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\nobject obj_floor\n"
                         "  event 0 0 floor_create\nobject obj_box\n  event 0 0 box_create\n  event 4 1 quiet\n"
                         "  event 4 2 quiet\n"
                         "room rm 64 100 60\n  instance obj_ctl 0 0\n  instance obj_floor 32 90\n";
    constexpr int kBoxes = 8;
    for (int k = 0; k < kBoxes; ++k) layout += "  instance obj_box 32 " + std::to_string(82 - 8 * k) + "\n";
    const int bottom = 100003, top = 100003 + kBoxes - 1;
    auto bound = [](const std::string& shape) {
        return ScriptText::Body("f = physics_fixture_create()\n" + shape +
                                "\nphysics_fixture_bind(f, -2)\nphysics_fixture_delete(f)");
    };
    auto play = [&](const std::string& calls) {
        const std::string source =
            ".code ctl_create\n" + ScriptText::Body("frame = 0\n" + calls) + ".code ctl_step\n" +
            kPhysicsGame_CountFrame +
            InFrame("p", 60,
                    "    push.i " + std::to_string(bottom) + "\n    conv.i.v\n    push.v stacktop.y\n    push.i " +
                        std::to_string(top) + "\n    conv.i.v\n    push.v stacktop.y\n    push.s \"> {0} {1}\"\n"
                        "    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n" + gamesrc::End()) +
            ".code floor_create\n" + bound("physics_fixture_set_box_shape(f, 30, 4)") + ".code box_create\n" +
            bound("physics_fixture_set_box_shape(f, 4, 4)\nphysics_fixture_set_density(f, 1)\n"
                  "physics_fixture_set_friction(f, 0.5)") +
            ".code quiet\n" + ScriptText::Body("quiet = 1");
        const std::string path = (dir / "stack.win").string();
        PhysicsGame_Write(path, source, layout, 10);
        const EntryRunResult r = Play(path);
        EXPECT_EQ(r.status, 0) << calls << "\n" << r.output;
        const std::vector<std::string> printed = Marked(r.output);
        EXPECT_EQ(printed.size(), 1u) << calls << "\n" << r.output;
        // The top box's y first, then the bottom box's.
        double topY = NAN, bottomY = NAN;
        if (printed.size() == 1) std::istringstream(printed[0]) >> topY >> bottomY;
        return std::make_pair(bottomY, topY);
    };
    const std::vector<std::string> counts = {"", "10", "30", "3", "2", "1", "0"};
    std::map<std::string, std::pair<double, double>> seen;
    for (const std::string& n : counts) seen[n] = play(n.empty() ? "" : "physics_world_update_iterations(" + n + ")");
    auto height = [&](const std::string& n) { return seen[n].first - seen[n].second; };
    EXPECT_EQ(seen[""], seen["10"]) << "a new world solves with 10 iterations";
    // Held up by ten: the bottom box on the floor, the stack eight boxes high, apart by at most the two shapes'
    // skins of 0.1 pixel each (at 0.1 m a pixel) at each contact.
    EXPECT_NEAR(seen["10"].first, 86 - 4 - 0.1, 0.2);
    EXPECT_GE(height("10"), 7 * 8) << height("10");
    EXPECT_LE(height("10"), 7 * (8 + 0.2)) << height("10");
    EXPECT_NEAR(height("30"), height("10"), 0.02) << "ten iterations have solved the stack already";
    // Fewer iterations, a lower stack; none solves no contact, and the stack falls through the floor.
    EXPECT_LT(height("3"), height("10") + 1e-9);
    EXPECT_LT(height("2"), height("3"));
    EXPECT_LT(height("1"), height("2"));
    EXPECT_LT(height("1"), height("10") - 0.5) << "one iteration lets the stack sink into itself";
    EXPECT_LT(seen["1"].first, 86) << "one iteration still holds the stack on the floor";
    EXPECT_GT(seen["0"].first, 100) << "with none the bottom box falls through the floor and out of the room";
}

}  // namespace
