// A game with a physics room runs through the built player: a box bound in its Create event falls under the
// room's gravity onto a static floor, its y printed each step, and the contact raises its collision event; a joint,
// particles settling and drawn, and the particle flags' behaviours beside particles without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/Base64.h"
#include "instances/CEvent.h"
#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/game/ScriptedObject.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// Script: the fixture `name`, a box of these half sides, bound to the instance running it.
std::string BoxFixture(const std::string& name, int halfWidth, int halfHeight) {
    return name + " = physics_fixture_create()\nphysics_fixture_set_box_shape(" + name + ", " +
           std::to_string(halfWidth) + ", " + std::to_string(halfHeight) + ")\nphysics_fixture_bind(" + name +
           ", -2)\n";
}

// Adds the room as the game's only room, a physics room holding one instance of object k at positions[k] (ids from
// 100001, created in that order), with a window of the room's size; with framesPerSecond, the room and the game
// run at that speed.
void AddPhysicsRoom(GameDataWriter& w, RoomSpec room, const std::vector<std::pair<int32_t, int32_t>>& positions,
                    int32_t framesPerSecond = 0) {
    room.physics = true;
    if (framesPerSecond) {
        room.speed = framesPerSecond;
        w.general.gameSpeed = float(framesPerSecond);
    }
    for (size_t k = 0; k < positions.size(); ++k) {
        RoomInstanceSpec i;
        i.objectIndex = int32_t(k);
        i.x = positions[k].first;
        i.y = positions[k].second;
        i.id = 100001 + int32_t(k);
        room.instances.push_back(i);
        room.creationOrder.push_back(i.id);
    }
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100010;
    w.general.windowWidth = uint32_t(room.width);
    w.general.windowHeight = uint32_t(room.height);
}

// A physics room of this name and size at 0.1 m a pixel, its gravity straight down.
RoomSpec PhysicsRoom(const std::string& name, int32_t width, int32_t height, float gravityY) {
    RoomSpec room;
    room.name = name;
    room.width = width;
    room.height = height;
    room.gravityX = 0;
    room.gravityY = gravityY;
    room.pixToMeters = 0.1f;
    return room;
}

class PhysicsGameRun : public GameRun {
  protected:
    // Writes the game and plays it without audio, with these options before the game's and this environment.
    EntryRunResult Run(GameDataWriter& w, const std::vector<std::string>& env,
                       const std::vector<std::string>& options = {}) {
        const std::string game = (dir / "physics.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> args = {"-noaudio"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-game", game});
        return EntryRun(args, dir, env);
    }
    // Plays a physics room (scale 0.1, the given gravity) of one instance per create script, object k at
    // positions[k]; the last object also sets alarm 0 to the frame count, and its alarm prints every particle's
    // position and category (physics_particle_get_data into a buffer, written out in base64) and ends the game.
    std::map<int32_t, std::vector<std::pair<float, float>>>
    RunParticleGame(const std::string& name, const std::vector<std::string>& creates,
                    const std::vector<std::pair<int32_t, int32_t>>& positions, float gravity, int frames);
};

TEST_F(PhysicsGameRun, BoxFallsOntoTheFloorAndRaisesItsCollisionEvent) {
    GameDataWriter w;
    w.general.gameName = "PhysicsFall";
    // Object 0, the floor: a static 60 x 8 box. Object 1, the box: a dynamic 8 x 8 box of density 1.
    const std::string floorCreate = BoxFixture("ff", 30, 4) + "physics_fixture_delete(ff)";
    const std::string boxCreate = "fb = physics_fixture_create()\n"
                                  "physics_fixture_set_box_shape(fb, 4, 4)\n"
                                  "physics_fixture_set_density(fb, 1)\n"
                                  "physics_fixture_set_restitution(fb, 0)\n"
                                  "physics_fixture_bind(fb, -2)";
    const std::string boxStep = "print(\"box y\")\nasm push.v self.y\nasm call.i show_debug_message 1\nasm popz.v";
    const std::string boxHit = "print(\"box hits floor\")";
    GameRun_AddScriptedObjects(
        w, {{"obj_floor", {{EVENT_CREATE, 0, floorCreate}}},
            {"obj_box", {{EVENT_CREATE, 0, boxCreate}, {EVENT_STEP, 0, boxStep}, {EVENT_COLLISION, 0, boxHit}}}});
    AddPhysicsRoom(w, PhysicsRoom("rm_physics", 64, 48, 10), {{32, 40}, {32, 8}}, 60); // the floor, the box
    const EntryRunResult r = Run(w, {"TAVELL_TEST_END_WHEN_LOADED=90"});
    ASSERT_EQ(r.status, 0) << r.output;

    std::vector<double> ys;
    std::vector<bool> hitBefore;  // whether a collision event came in the frame before this step's y
    int hits = 0, hitsSinceStep = 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line == "box hits floor") {
            ++hits;
            ++hitsSinceStep;
            EXPECT_LE(hitsSinceStep, 1) << "one collision event per frame\n" << r.output;
        } else if (line == "box y" && std::getline(in, line)) {
            ys.push_back(std::stod(line));
            hitBefore.push_back(hitsSinceStep > 0);
            hitsSinceStep = 0;
        }
    }
    ASSERT_GE(ys.size(), 60u) << r.output;
    // Free fall first: y grows at an increasing rate (y down, gravity +10 m/s^2 = 100 px/s^2 at 0.1 m per px).
    EXPECT_GT(ys[10] - ys[5], ys[5] - ys[0]) << r.output;
    // The library's integrator: each frame's speed grows by g dt, so y(n) = g dt^2 n (n + 1) / 2.
    const double g = 100, dt = 1.0 / 60;
    EXPECT_NEAR(ys[30] - ys[0], g * dt * dt * 30 * 31 / 2, 0.05) << r.output;
    // Then it rests on the floor's top (40 - 4) with its half height of 4 above it.
    EXPECT_NEAR(ys.back(), 32, 0.5) << r.output;
    for (double y : ys) EXPECT_LT(y, 33) << "never through the floor";
    EXPECT_GT(hits, 0) << r.output;
    EXPECT_FALSE(hitBefore[5]) << "no event while falling";
    // Events come only once the box has reached the floor.
    for (size_t k = 1; k < ys.size(); ++k)
        if (hitBefore[k]) EXPECT_GT(ys[k], 31) << "frame " << k << "\n" << r.output;
}

// Chain shapes and a damping the library refuses: the floor is an open chain, with a closed loop bound to the
// same body beside it, and a ball whose linear damping is set to -1 (taken as none) falls onto the chain and rests
// (its collision event with the ground lets the two touch).
TEST_F(PhysicsGameRun, BallFallsOntoAChainFloorDespiteADampingTheLibraryRefuses) {
    GameDataWriter w;
    w.general.gameName = "PhysicsChain";
    const std::string groundCreate = R"(
fc = physics_fixture_create()
physics_fixture_set_chain_shape(fc, false)
physics_fixture_add_point(fc, -30, 0)
physics_fixture_add_point(fc, 30, 0)
print(physics_fixture_bind(fc, -2))
physics_fixture_delete(fc)
fl = physics_fixture_create()
physics_fixture_set_chain_shape(fl, true)
physics_fixture_add_point(fl, -30, -30)
physics_fixture_add_point(fl, -20, -30)
physics_fixture_add_point(fl, -20, -20)
physics_fixture_add_point(fl, -30, -20)
print(physics_fixture_bind(fl, -2))
physics_fixture_delete(fl)
)";
    const std::string ballCreate = "fb = physics_fixture_create()\n"
                                   "physics_fixture_set_circle_shape(fb, 3)\n"
                                   "physics_fixture_set_density(fb, 1)\n"
                                   "physics_fixture_set_linear_damping(fb, -1)\n"
                                   "physics_fixture_bind(fb, -2)\n"
                                   "print(\"damping\")\n"
                                   "asm push.v self.phy_linear_damping\nasm call.i show_debug_message 1\nasm popz.v";
    const std::string ballStep = "print(\"ball y\")\nasm push.v self.y\nasm call.i show_debug_message 1\nasm popz.v";
    GameRun_AddScriptedObjects(w, {{"obj_ground", {{EVENT_CREATE, 0, groundCreate}}},
                                   {"obj_ball",
                                    {{EVENT_CREATE, 0, ballCreate},
                                     {EVENT_STEP, 0, ballStep},
                                     {EVENT_COLLISION, 0, "print(\"ball hits ground\")"}}}});
    AddPhysicsRoom(w, PhysicsRoom("rm_chain", 64, 48, 10), {{32, 40}, {40, 8}}, 60);  // the ground, the ball
    const EntryRunResult r = Run(w, {"TAVELL_TEST_END_WHEN_LOADED=120"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The chains are fixtures 0 and 1 of the ground's body; the ball's damping reads 0.
    for (size_t p : EntryRun_FindInOrder(r.output, {"\n0\n1\n", "damping\n0\n"}))
        EXPECT_NE(p, std::string::npos) << r.output;
    std::vector<double> ys;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line == "ball y" && std::getline(in, line)) ys.push_back(std::stod(line));
    ASSERT_GE(ys.size(), 100u) << r.output;
    // It rests with its radius of 3 above the chain at y 40.
    EXPECT_NEAR(ys.back(), 37, 0.5) << r.output;
    for (double y : ys) EXPECT_LT(y, 38) << "never through the chain\n" << r.output;
}

// Makes w a game of two bodies in a physics room of 64 x 48 pixels at 0.1 m a pixel, 60 frames a second, with the
// gravity: a static anchor box (half sides 2) at (32, 8) and a bob, a disc of radius 3 and density 1 at (52, 8),
// whose Create event binds its fixture and then runs bobCreate; bobStep, when given, is its Step event.
void AddAnchorAndBob(GameDataWriter& w, const std::string& bobCreate, const std::string& bobStep, float gravityY) {
    w.general.gameName = "PhysicsJoint";
    ScriptedObject bob = {"obj_bob",
                          {{EVENT_CREATE, 0,
                            "fb = physics_fixture_create()\n"
                            "physics_fixture_set_circle_shape(fb, 3)\n"
                            "physics_fixture_set_density(fb, 1)\n"
                            "physics_fixture_bind(fb, -2)\n" +
                                bobCreate}}};
    if (!bobStep.empty())
        bob.events.push_back({EVENT_STEP, 0, bobStep});
    GameRun_AddScriptedObjects(w, {{"obj_anchor", {{EVENT_CREATE, 0, BoxFixture("fa", 2, 2)}}}, bob});
    AddPhysicsRoom(w, PhysicsRoom("rm_joint", 64, 48, gravityY), {{32, 8}, {52, 8}}); // the anchor, the bob
    w.general.gameSpeed = 60;
}

// A distance joint made in the bob's Create event holds it at 20 pixels from the anchor while it swings down.
TEST_F(PhysicsGameRun, DistanceJointHoldsTwoBodiesTogether) {
    GameDataWriter w;
    AddAnchorAndBob(w, "j = physics_joint_distance_create(0, -1, 32, 8, 52, 8, false)\nprint(j)",
                    "print(\"bob\")\nasm push.v self.x\nasm call.i show_debug_message 1\nasm popz.v\n"
                    "asm push.v self.y\nasm call.i show_debug_message 1\nasm popz.v",
                    10);
    const EntryRunResult r = Run(w, {"TAVELL_TEST_END_WHEN_LOADED=60"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    double maxY = 0;
    int steps = 0;
    bool madeJoint = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "bob") {
            std::string xs, ys;
            ASSERT_TRUE(std::getline(in, xs) && std::getline(in, ys));
            const double x = std::stod(xs), y = std::stod(ys);
            EXPECT_NEAR(std::hypot(x - 32, y - 8), 20, 0.3) << r.output;
            maxY = std::max(maxY, y);
            ++steps;
        } else if (!madeJoint && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            madeJoint = std::stod(line) >= 1;
        }
    }
    EXPECT_TRUE(madeJoint) << r.output;
    EXPECT_GE(steps, 50) << r.output;
    EXPECT_GT(maxY, 26) << "the bob swings down towards the bottom of its circle\n" << r.output;
}

// The library's checks on joint values report through the assertion hook, which does nothing until physics_debug
// turns it into errors: revolute limits moved above each other one at a time, a rope's codes, a negative friction
// limit, a joint of a body with itself, a pulley ratio of 0, prismatic limits out of order and prismatic and wheel
// joints of a zero axis, and last a limit out of order while debugging.
TEST_F(PhysicsGameRun, JointChecksGoOnUntilPhysicsDebugAndARopeAnswersItsOwnCodes) {
    const std::string bobCreate = R"(
r = physics_joint_revolute_create(0, -1, 32, 8, -10, 10, true, 0, 0, false, false)
physics_joint_set_value(r, 19, 50)
print(round(physics_joint_get_value(r, 19)))
physics_joint_set_value(r, 20, 90)
print(round(physics_joint_get_value(r, 19)))
print(round(physics_joint_get_value(r, 20)))
crossed = physics_joint_revolute_create(0, -1, 32, 8, 30, -30, true, 0, 0, false, false)
print(round(physics_joint_get_value(crossed, 19)))
rope = physics_joint_rope_create(0, -1, 32, 8, 52, 8, 40, false)
print(physics_joint_get_value(rope, 15))
physics_joint_set_value(rope, 15, 4)
physics_joint_set_value(rope, 17, 1)
physics_joint_set_value(rope, 18, 5)
print(physics_joint_get_value(rope, 17))
print(physics_joint_get_value(rope, 18))
print(round(physics_joint_get_value(rope, 22)))
physics_joint_set_value(rope, 22, 3)
print(round(physics_joint_get_value(rope, 22)))
f = physics_joint_friction_create(0, -1, 32, 8, 5, 5, false)
physics_joint_set_value(f, 24, -1)
print(physics_joint_get_value(f, 24))
print(physics_joint_revolute_create(-1, -1, 32, 8, 0, 0, false, 0, 0, false, false))
print(physics_joint_pulley_create(0, -1, 32, 0, 52, 0, 0, 0, 0, 0, 0, false))
print(sign(physics_joint_prismatic_create(0, -1, 32, 8, 1, 0, 30, -30, true, 0, 0, false, false)))
print(sign(physics_joint_prismatic_create(0, -1, 32, 8, 0, 0, 0, 0, false, 0, 0, false, false)))
print(sign(physics_joint_wheel_create(0, -1, 32, 8, 0, 0, false, 0, 0, 0, 0, false)))
print("debug")
physics_debug(true)
physics_joint_set_value(r, 20, 0)
print("went on")
)";
    GameDataWriter w;
    AddAnchorAndBob(w, bobCreate, "", 0);
    const EntryRunResult r = Run(w, {}, {"-headless"});
    EXPECT_EQ(r.status, 1) << r.output;
    // Limits 50..10, then 50..90; a joint made with 30..-30; the rope's length, damping and frequency codes read 0
    // and set nothing, its maximum of 40 pixels becomes 30 when set to 3 (metres); the friction limit -1 is stored;
    // no joint of a body with itself nor with a pulley ratio of 0; a prismatic joint with its limits out of order, and
    // prismatic and wheel joints along a zero axis.
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"\n50\n50\n90\n30\n0\n0\n0\n40\n30\n-1\n-1\n-1\n1\n1\n1\ndebug\n", "lower <= upper"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
    for (const char* crash : {"Exception detected", "Assertion"}) EXPECT_EQ(r.output.find(crash), std::string::npos);
}

}  // namespace

namespace {

// A block of water particles made in a controller's Create event falls into a tank (a static floor with two walls
// bound at offsets) and settles on its floor:
// each step prints the particle count, the group's centre and two particles' y read through a buffer.
TEST_F(PhysicsGameRun, ParticlesFallOntoAStaticFloorAndSettle) {
    GameDataWriter w;
    w.general.gameName = "PhysicsParticles";
    const std::string floorCreate = BoxFixture("ff", 60, 4) + "physics_fixture_delete(ff)\n"
                                                              "fw = physics_fixture_create()\n"
                                                              "physics_fixture_set_box_shape(fw, 2, 20)\n"
                                                              "physics_fixture_bind_ext(fw, -2, -50, -20)\n"
                                                              "physics_fixture_bind_ext(fw, -2, 50, -20)\n"
                                                              "physics_fixture_delete(fw)";
    const std::string waterCreate = "physics_particle_set_radius(2)\n"
                                    "physics_particle_group_begin(0, 0, 64, 12, 0, 0, 0, 0, 255, 1, 1, 0)\n"
                                    "physics_particle_group_box(10, 4)\n"
                                    "g = physics_particle_group_end()\n"
                                    "buf = buffer_create(64, 1, 1)";
    const std::string waterStep = "print(\"particles\")\n"
                                  "print(physics_particle_count())\n"
                                  "print(physics_particle_group_get_centre_y(g))\n"
                                  "physics_particle_get_data_particle(0, buf, 2)\n"
                                  "print(buffer_peek(buf, 4, 8))\n"
                                  "physics_particle_get_data_particle(10, buf, 2)\n"
                                  "print(buffer_peek(buf, 4, 8))";
    GameRun_AddScriptedObjects(w, {{"obj_floor", {{EVENT_CREATE, 0, floorCreate}}},
                                   {"obj_water", {{EVENT_CREATE, 0, waterCreate}, {EVENT_STEP, 0, waterStep}}}});
    AddPhysicsRoom(w, PhysicsRoom("rm_particles", 128, 48, 10), {{64, 40}, {0, 0}}, 60); // the tank, the controller
    const EntryRunResult r = Run(w, {"TAVELL_TEST_END_WHEN_LOADED=180"});
    ASSERT_EQ(r.status, 0) << r.output;

    struct Frame {
        int count;
        double centre, y0, y10;
    };
    std::vector<Frame> frames;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line != "particles") continue;
        std::string a, b, c0, c10;
        ASSERT_TRUE(std::getline(in, a) && std::getline(in, b) && std::getline(in, c0) && std::getline(in, c10));
        frames.push_back({std::stoi(a), std::stod(b), std::stod(c0), std::stod(c10)});
    }
    ASSERT_GE(frames.size(), 150u) << r.output;
    const int n = frames.front().count;
    EXPECT_GT(n, 11) << r.output;
    for (const Frame& fr : frames) {
        EXPECT_EQ(fr.count, n) << "count conserved\n" << r.output;
        // Never through the floor (its top at y = 36, particle radius 2).
        EXPECT_LT(fr.y0, 34.5) << r.output;
        EXPECT_LT(fr.y10, 34.5) << r.output;
    }
    EXPECT_NEAR(frames.front().centre, 12, 1.5) << r.output;
    // They fall, then rest on the floor: the last half second barely moves.
    const Frame& last = frames.back();
    EXPECT_GT(last.centre, 26) << r.output;
    EXPECT_GT(last.y0, 28) << r.output;
    EXPECT_NEAR(frames[frames.size() - 30].centre, last.centre, 0.5) << r.output;
}

}  // namespace

namespace {

// Particles drawn with a 4 x 4 white sprite (origin at its centre) in the Draw event: each in its own colour,
// a wall particle left out by the type flags, then one category drawn scaled in one colour; the frame the player
// wrote shows the blocks.
TEST_F(PhysicsGameRun, ParticlesAreDrawnWithASpriteInTheirColours) {
    GameDataWriter w;
    w.general.gameName = "PhysicsParticleDraw";
    std::vector<uint32_t> px(4 * 4, 0xFFFFFFFFu);
    const int page = w.AddTexturePage(4, 4, PNG_EncodeRGBA(px.data(), 4, 4));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 4, 4, int16_t(page))});
    SpriteSpec dot = SpriteSpec::Bitmap("spr_dot", 4, 4, {0});
    dot.originX = dot.originY = 2;
    SpriteChunk_Add(w, list, {dot});
    const std::string create = "physics_particle_create(0, 16, 16, 0, 0, 16777215, 1, 0)\n"
                               "physics_particle_create(0, 40, 30, 0, 0, 255, 1, 0)\n"
                               "physics_particle_create(4, 52, 10, 0, 0, 16777215, 1, 0)\n"
                               "physics_particle_create(0, 12, 38, 0, 0, 16777215, 1, 5)";
    // Then the category-5 particle again, doubled and green over its first drawing.
    const std::string draw = "physics_particle_draw(0, 0, 0, 0)\n"
                             "physics_particle_draw_ext(0, 5, 0, 0, 2, 2, 0, 65280, 1)";
    GameRun_AddScriptedObjects(w, {{"obj_draw", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}}});
    AddPhysicsRoom(w, PhysicsRoom("rm_draw", 64, 48, 0), {{0, 0}});
    const EntryRunResult r = Run(
        w, {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_GL_DEBUG=1", "TAVELL_TEST_END_WHEN_LOADED=2"});
    const PlayerFrame frame = PlayerFrame_Read(dir / "frame.ppm");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(frame.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(frame, 14, 14, 18, 18, 0xFFFFFF));
    EXPECT_TRUE(PlayerFrame_Block(frame, 38, 28, 42, 32, 0x0000FF)) << "red";
    const uint32_t background = frame.At(0, 47);
    EXPECT_NE(background, 0xFFFFFFu);
    EXPECT_TRUE(PlayerFrame_Block(frame, 50, 8, 54, 12, background)) << "the wall particle is not drawn";
    EXPECT_TRUE(PlayerFrame_Block(frame, 18, 14, 22, 18, background)) << "nothing beside a particle";
    EXPECT_TRUE(PlayerFrame_Block(frame, 8, 34, 16, 42, 0x00FF00)) << "8 x 8 green about (12, 38)";
    EXPECT_TRUE(PlayerFrame_Block(frame, 17, 34, 20, 42, background));
}

// physics_draw_debug in the bob's Draw event: its disc, then a line along its distance joint to the anchor and a
// cross at its revolute joint's anchor, in the draw colour, and nothing for its rope; the anchor box, which draws
// nothing, stays unseen.
TEST_F(PhysicsGameRun, DrawDebugShowsTheBodysFixturesAndJoints) {
    GameDataWriter w;
    const std::string create = "fb = physics_fixture_create()\n"
                               "physics_fixture_set_circle_shape(fb, 3)\n"
                               "physics_fixture_set_density(fb, 1)\n"
                               "physics_fixture_bind(fb, -2)\n"
                               "physics_joint_distance_create(0, -1, 32, 8, 52, 8, false)\n"
                               "physics_joint_revolute_create(0, -1, 20, 30, 0, 0, false, 0, 0, false, false)\n"
                               "physics_joint_rope_create(0, -1, 10, 40, 52, 40, 100, false)";
    const std::string draw = "draw_set_colour(255)\nphysics_draw_debug()";
    GameRun_AddScriptedObjects(w, {{"obj_anchor", {{EVENT_CREATE, 0, BoxFixture("fa", 2, 2)}, {EVENT_DRAW, 0, ""}}},
                                   {"obj_bob", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}}});
    w.general.gameName = "PhysicsDebugDraw";
    AddPhysicsRoom(w, PhysicsRoom("rm_debug", 64, 48, 0), {{32, 8}, {52, 8}}, 60);
    const EntryRunResult r = Run(
        w, {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_GL_DEBUG=1", "TAVELL_TEST_END_WHEN_LOADED=2"});
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame frame = PlayerFrame_Read(dir / "frame.ppm");
    ASSERT_EQ(frame.width, 64u) << r.output;
    const uint32_t background = frame.At(0, 47);
    ASSERT_NE(background, 0x0000FFu);
    // Whether any pixel of the rows y0..y1 at column x is red (a line may fall on the row on either side of it).
    auto redAt = [&](uint32_t x, uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y <= y1; ++y)
            if (frame.At(x, y) == 0x0000FFu) return true;
        return false;
    };
    EXPECT_TRUE(redAt(42, 7, 9)) << "the distance joint's line";
    EXPECT_TRUE(redAt(55, 6, 10)) << "the disc's outline";
    EXPECT_TRUE(redAt(19, 29, 31) && redAt(21, 29, 31)) << "the revolute joint's cross, across";
    EXPECT_TRUE(redAt(20, 28, 29) && redAt(20, 31, 32)) << "and down";
    EXPECT_TRUE(PlayerFrame_Block(frame, 24, 26, 28, 34, background)) << "nothing beside the cross";
    EXPECT_TRUE(PlayerFrame_Block(frame, 28, 4, 32, 13, background)) << "no outline of the anchor's box";
    EXPECT_TRUE(PlayerFrame_Block(frame, 26, 38, 36, 42, background)) << "no line along the rope";
}

}  // namespace

namespace {

// The particles of a game by category, as the game printed them: x and y in pixels.
using ParticlesByCategory = std::map<int32_t, std::vector<std::pair<float, float>>>;

ParticlesByCategory PhysicsGameRun::RunParticleGame(const std::string& name, const std::vector<std::string>& creates,
                                                    const std::vector<std::pair<int32_t, int32_t>>& positions,
                                                    float gravity, int frames) {
    GameDataWriter w;
    w.general.gameName = name;
    std::vector<ScriptedObject> objects;
    for (size_t k = 0; k < creates.size(); ++k)
        objects.push_back({"obj_" + std::to_string(k), {{EVENT_CREATE, 0, creates[k]}}});
    objects.back().events[0].script += "\nalarm_set(0, " + std::to_string(frames) + ")";
    objects.back().events.push_back({EVENT_ALARM, 0,
                                     "buf = buffer_create(16, 1, 1)\n"
                                     "physics_particle_get_data(buf, 18)\n"
                                     "print(\"particles\")\n"
                                     "print(physics_particle_count())\n"
                                     "print(buffer_base64_encode(buf, 0, buffer_get_size(buf)))\n"
                                     "game_end()"});
    GameRun_AddScriptedObjects(w, objects);
    AddPhysicsRoom(w, PhysicsRoom("rm_" + name, 64, 48, gravity), positions, 60);
    const EntryRunResult r = Run(w, {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames + 60)});
    EXPECT_EQ(r.status, 0) << r.output;
    ParticlesByCategory out;
    const size_t at = r.output.find("particles\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no particle data\n" << r.output;
        return out;
    }
    std::istringstream in(r.output.substr(at + 10));
    std::string count, text;
    std::getline(in, count);
    std::getline(in, text);
    std::vector<uint8_t> bytes(Base64_DecodedLength(text.c_str()) + 1);
    base64_decode(text.c_str(), bytes.data(), int32_t(bytes.size()), false);
    const size_t n = size_t(std::stoi(count));
    EXPECT_GE(bytes.size(), n * 12) << r.output;
    for (size_t i = 0; i < n && (i + 1) * 12 <= bytes.size(); ++i) {
        float x, y;
        int32_t category;
        std::memcpy(&x, &bytes[i * 12], 4);
        std::memcpy(&y, &bytes[i * 12 + 4], 4);
        std::memcpy(&category, &bytes[i * 12 + 8], 4);
        out[category].push_back({x, y});
    }
    return out;
}

float CentreX(const std::vector<std::pair<float, float>>& ps) {
    float sum = 0;
    for (const auto& p : ps) sum += p.first;
    return ps.empty() ? 0 : sum / float(ps.size());
}

// Each flag beside the same particles without it, in one room without gravity for a second: a fast particle
// passes a row of wall particles but stops at a row of barrier walls; two touching spring particles moving apart
// part, reactive ones stay tied; two groups side by side stay, repulsive ones push apart.
TEST_F(PhysicsGameRun, ParticleFlagsAgainstTheSameParticlesWithoutThem) {
    const std::string create =
        "physics_particle_set_radius(1)\n"
        // Categories 1 and 3: a row of walls (3: barrier walls) at y 50; 2 and 4: a fast particle shot at each.
        "physics_particle_group_begin(4, 0, 40, 50, 0, 0, 0, 0, 255, 1, 1, 1)\n"
        "physics_particle_group_box(20, 0.5)\n"
        "physics_particle_group_end()\n"
        "physics_particle_create(0, 40.3, 40, 0, 6000, 255, 1, 2)\n"
        "physics_particle_group_begin(1028, 0, 140, 50, 0, 0, 0, 0, 255, 1, 1, 3)\n"
        "physics_particle_group_box(20, 0.5)\n"
        "physics_particle_group_end()\n"
        "physics_particle_create(0, 140.3, 40, 0, 6000, 255, 1, 4)\n"
        // Categories 5 and 6: two touching spring particles moving apart, then two reactive spring ones.
        "physics_particle_create(8, 240, 50, -30, 0, 255, 1, 5)\n"
        "physics_particle_create(8, 241.5, 50, 30, 0, 255, 1, 5)\n"
        "physics_particle_create(4104, 340, 50, -30, 0, 255, 1, 6)\n"
        "physics_particle_create(4104, 341.5, 50, 30, 0, 255, 1, 6)\n"
        // Categories 7 and 8: two water groups side by side; 9 and 10: two repulsive ones.
        "physics_particle_group_begin(0, 0, 500, 50, 0, 0, 0, 0, 255, 1, 1, 7)\n"
        "physics_particle_group_box(3, 3)\n"
        "physics_particle_group_end()\n"
        "physics_particle_group_begin(0, 0, 507.5, 50, 0, 0, 0, 0, 255, 1, 1, 8)\n"
        "physics_particle_group_end()\n"
        "physics_particle_group_begin(8192, 0, 700, 50, 0, 0, 0, 0, 255, 1, 1, 9)\n"
        "physics_particle_group_end()\n"
        "physics_particle_group_begin(8192, 0, 707.5, 50, 0, 0, 0, 0, 255, 1, 1, 10)\n"
        "physics_particle_group_end()";
    ParticlesByCategory p = RunParticleGame("ParticleFlags", {create}, {{0, 0}}, 0, 60);
    ASSERT_EQ(p[2].size(), 1u);
    ASSERT_EQ(p[4].size(), 1u);
    EXPECT_GT(p[2][0].second, 60) << "through the row of walls";
    EXPECT_LT(p[4][0].second, 50) << "stopped above the barrier";
    ASSERT_EQ(p[5].size(), 2u);
    ASSERT_EQ(p[6].size(), 2u);
    EXPECT_GT(std::fabs(p[5][1].first - p[5][0].first), 20) << "spring particles part";
    EXPECT_LT(std::fabs(p[6][1].first - p[6][0].first), 3) << "reactive ones tie themselves";
    ASSERT_FALSE(p[7].empty());
    ASSERT_EQ(p[7].size(), p[10].size());
    EXPECT_NEAR(CentreX(p[8]) - CentreX(p[7]), 7.5, 0.5) << "water groups at rest";
    EXPECT_GT(CentreX(p[10]) - CentreX(p[9]), 7.5 + 4) << "repulsive groups pushed apart";
}

// Two equal columns poured into equal tanks under gravity: the static-pressure column stands taller than the
// water column, which its own weight squeezes together: its particles lie higher on average.
TEST_F(PhysicsGameRun, StaticPressureParticlesStandTallerThanWater) {
    // The tank instance at (400, 100): a floor whose top is at y 95 and the walls of two tanks, x 82 .. 118 and
    // 282 .. 318.
    const std::string tanks = "ff = physics_fixture_create()\n"
                              "physics_fixture_set_box_shape(ff, 400, 5)\n"
                              "physics_fixture_bind(ff, -1)\n"
                              "fw = physics_fixture_create()\n"
                              "physics_fixture_set_box_shape(fw, 2, 60)\n"
                              "physics_fixture_bind_ext(fw, -1, -320, -60)\n"
                              "physics_fixture_bind_ext(fw, -1, -280, -60)\n"
                              "physics_fixture_bind_ext(fw, -1, -120, -60)\n"
                              "physics_fixture_bind_ext(fw, -1, -80, -60)";
    const std::string columns = "physics_particle_set_radius(1)\n"
                                "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 255, 1, 1, 1)\n"
                                "physics_particle_group_box(17, 40)\n"
                                "physics_particle_group_end()\n"
                                "physics_particle_group_begin(2048, 0, 300, 50, 0, 0, 0, 0, 255, 1, 1, 2)\n"
                                "physics_particle_group_end()";
    ParticlesByCategory p = RunParticleGame("StaticPressure", {tanks, columns}, {{400, 100}, {0, 0}}, 10, 300);
    auto meanY = [](const std::vector<std::pair<float, float>>& ps) {
        double sum = 0;
        for (const auto& q : ps) sum += q.second;
        return ps.empty() ? 0 : sum / double(ps.size());
    };
    ASSERT_GT(p[1].size(), 100u);
    ASSERT_EQ(p[1].size(), p[2].size());
    EXPECT_GT(meanY(p[1]), 60) << "the water fell into its tank";
    EXPECT_LT(meanY(p[2]), meanY(p[1]) - 4) << "static pressure " << meanY(p[2]) << ", water " << meanY(p[1]);
}

// A particle data call's field mask (or a draw's number) read from a struct runs its valueOf; when that deletes the
// buffer (or the sprite) the call was given, the call refuses it as one that does not exist, and the game ends there.
// (Before, the call wrote the particles' data into the freed buffer, or drew the freed sprite.)
TEST_F(PhysicsGameRun, AParticleCallWhoseNumberDeletesItsBufferIsRefused) {
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"physics_particle_get_data(buf, V)", "Illegal Buffer Index"},
        {"physics_particle_get_data_particle(0, buf, V)", "Illegal Buffer Index"},
        {"physics_particle_group_get_data(g, buf, V)", "Illegal Buffer Index"},
        {"physics_particle_draw(0, 0, spr, W)", "physics_particle_draw argument 3 invalid reference to (sprite)"},
        {"physics_particle_draw_ext(0, 0, spr, 0, 1, 1, 0, W, 1)",
         "physics_particle_draw_ext argument 3 invalid reference to (sprite)"},
    };
    for (const auto& c : cases) {
        GameDataWriter w;
        w.general.gameName = "PhysicsParticleData";
        std::string error;
        ASSERT_TRUE(Assembler_Assemble(".code bvl_Script_delete\n.script bvl_Script_delete\n" +
                                           ScriptText::Body("buffer_delete(buf)\nasm push.i 2\nasm conv.i.v\n"
                                                            "asm ret.v\n") +
                                           ".code bvl_Script_delete_sprite\n.script bvl_Script_delete_sprite\n" +
                                           ScriptText::Body("sprite_delete(spr)\nasm push.i 0\nasm conv.i.v\n"
                                                            "asm ret.v\n"),
                                       w, &error))
            << error;
        const std::string create = "physics_particle_group_begin(0, 0, 32, 12, 0, 0, 0, 0, 255, 1, 1, 0)\n"
                                   "physics_particle_group_box(4, 4)\n"
                                   "g = physics_particle_group_end()\n"
                                   "buf = buffer_create(4096, 1, 1)\n"
                                   "sf = surface_create(8, 8)\n"
                                   "spr = sprite_create_from_surface(sf, 0, 0, 8, 8, false, false, 0, 0)\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                                   "W = @@NewObject@@(\"valueOf\", method(-1, 100001))\n" +
                                   std::string(c.call) + "\nprint(\"not reached\")\ngame_end()";
        GameRun_AddScriptedObjects(w, {{"obj_water", {{EVENT_CREATE, 0, create}}}});
        AddPhysicsRoom(w, PhysicsRoom("rm_data", 64, 48, 10), {{0, 0}});
        const EntryRunResult r = Run(w, {});
        EXPECT_EQ(r.status, 1) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << c.call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.call << "\n" << r.output;
    }
}

// A fixture or joint call's number read from a struct runs its valueOf. Here that deletes the fixture (or joint) the
// call was given and makes another, which takes the freed record as the memory manager hands back the block freed
// last; deletes a joint a gear is to couple; or changes the bob's object, which drops its body. The call leaves the
// new one as it was made and makes no gear or joint. (Before, the setter wrote into the freed record, and so into
// the new one, and the gear held the freed joint and the distance joint the freed body.)
TEST_F(PhysicsGameRun, AFixtureOrJointCallWhoseNumberDeletesWhatItNamesLeavesTheNextOneAlone) {
    const std::string fixtureMade = "b = physics_fixture_bind(g, -1)\n"
                                    "print(physics_get_density(b))\n"
                                    "print(physics_get_friction(b))\n"
                                    "print(physics_get_restitution(b))\n";
    const std::string revolute = "physics_joint_revolute_create(0, -1, 32, 8, -20, 20, true, 0, 0, false, false)";
    const struct {
        std::string call;
        std::string printed;
    } cases[] = {
        {"physics_fixture_set_density(f, V)\n" + fixtureMade, "2\n0.25\n0.75\n"},
        {"physics_fixture_set_friction(f, V)\n" + fixtureMade, "2\n0.25\n0.75\n"},
        {"physics_fixture_set_restitution(f, V)\n" + fixtureMade, "2\n0.25\n0.75\n"},
        {"physics_joint_set_value(j, 19, J)\nprint(round(physics_joint_get_value(k, 19)))\n", "-20\n"},
        {"j2 = " + revolute + "\nprint(physics_joint_gear_create(0, -1, j, j2, D))\n", "-1\n"},
        {"print(physics_joint_distance_create(0, -1, C, 8, 52, 8, false))\n", "-1\n"},
    };
    for (const auto& c : cases) {
        GameDataWriter w;
        std::string error;
        ASSERT_TRUE(Assembler_Assemble(
            ".code bvl_Script_refixture\n.script bvl_Script_refixture\n" +
                ScriptText::Body("physics_fixture_delete(f)\ng = physics_fixture_create()\n"
                                 "physics_fixture_set_box_shape(g, 2, 2)\nphysics_fixture_set_density(g, 2)\n"
                                 "physics_fixture_set_friction(g, 0.25)\nphysics_fixture_set_restitution(g, 0.75)\n"
                                 "asm push.i 9\nasm conv.i.v\nasm ret.v\n") +
                ".code bvl_Script_rejoint\n.script bvl_Script_rejoint\n" +
                ScriptText::Body("physics_joint_delete(j)\nk = " + revolute +
                                 "\nasm push.i 30\nasm conv.i.v\nasm ret.v\n") +
                ".code bvl_Script_unjoint\n.script bvl_Script_unjoint\n" +
                ScriptText::Body("physics_joint_delete(j)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n") +
                ".code bvl_Script_unbody\n.script bvl_Script_unbody\n" +
                ScriptText::Body("instance_change(0, false)\nasm push.i 32\nasm conv.i.v\nasm ret.v\n"),
            w, &error))
            << error;
        AddAnchorAndBob(w,
                        "f = physics_fixture_create()\n"
                        "j = physics_joint_revolute_create(0, -1, 32, 8, -10, 10, true, 0, 0, false, false)\n"
                        "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                        "J = @@NewObject@@(\"valueOf\", method(-1, 100001))\n"
                        "D = @@NewObject@@(\"valueOf\", method(-1, 100002))\n"
                        "C = @@NewObject@@(\"valueOf\", method(100002, 100003))\n" +
                            c.call + "print(\"done\")\ngame_end()",
                        "", 10);
        const EntryRunResult r = Run(w, {});
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find("\n" + c.printed + "done\n"), std::string::npos) << c.call << "\n" << r.output;
    }
}

}  // namespace

