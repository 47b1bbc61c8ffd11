// Games with collision events, collision queries, motion and motion planning run through the built player: the
// event log of bouncing instances with precise masks, the query and motion built-ins from a step event, and an
// instance following the route mp_grid_path wrote into a path of the game data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/ImageTools.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/PathChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// Sprite 0: an 8 x 8 disc (precise mask), sprite 1: an 8 x 8 block (solid mask); both from one white page.
void AddSprites(GameDataWriter& w) {
    std::vector<uint32_t> px(8 * 8, 0xFFFFFFFFu);
    const int page = w.AddTexturePage(8, 8, PNG_EncodeRGBA(px.data(), 8, 8));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, int16_t(page))});
    SpriteSpec disc = SpriteSpec::Bitmap("spr_disc", 8, 8, {0});
    disc.originX = disc.originY = 4;
    disc.masks = {SpriteMask_Make(disc, [](int32_t x, int32_t y) {
        const float dx = float(x) + 0.5f - 4, dy = float(y) + 0.5f - 4;
        return dx * dx + dy * dy < 16;
    })};
    SpriteSpec block = SpriteSpec::Bitmap("spr_block", 8, 8, {0});
    block.masks = {SpriteMask_Solid(block)};
    SpriteChunk_Add(w, list, {disc, block});
}

using sprite_game_run::At;

int Code(GameDataWriter& w, const std::string& name, const std::string& script) {
    std::string error;
    std::map<std::string, int> code;
    const std::string text = ".code " + name + "\n" + ScriptText::Body(script);
    EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    return code[name];
}

// An empty path, pth_route, for the path built-ins to fill.
void AddRoute(GameDataWriter& w) {
    PathSpec slot;
    slot.name = "pth_route";
    PathChunk_Add(w, {slot});
}

// An object of this name showing sprite 1 (the block), with these events.
ObjectSpec Block(const std::string& name, std::vector<ObjectEventSpec> events = {}) {
    ObjectSpec o;
    o.name = name;
    o.spriteWord = 1;
    o.events = std::move(events);
    return o;
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class CollisionGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = ImageTools_TempDir("tavell_collision_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    EntryRunResult Run(GameDataWriter& w, const std::vector<ObjectSpec>& objects,
                       const std::vector<RoomInstanceSpec>& instances, int frames) {
        ObjectChunk_Add(w, objects);
        RoomSpec room;
        room.name = "rm_collision";
        room.width = 64;
        room.height = 48;
        room.instances = instances;
        for (const RoomInstanceSpec& i : instances) room.creationOrder.push_back(i.id);
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100020;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "collision.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_,
                        {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)});
    }
    fs::path dir_;
};

TEST_F(CollisionGameRun, BouncingInstancesRaiseTheCollisionEventsOfTheStep) {
    GameDataWriter w;
    w.general.gameName = "CollisionEvents";
    AddSprites(w);
    const int step = Code(w, "ev_ctrl_step", "print(\"step\")");
    const int create = Code(w, "ev_ball_create", "motion_set(0, 2)");
    // The wall is solid: the ball is back at its previous position when its event runs.
    const int bounce = Code(w, "ev_ball_wall", "print(\"bounce at\")\nasm push.v self.x\nasm call.i show_debug_message 1\n"
                                               "asm popz.v\nmove_bounce_solid(false)");
    const int corner = Code(w, "ev_still_wall", "print(\"corner\")");
    const int meet = Code(w, "ev_a_b", "print(\"a meets b\")");
    const int destroy = Code(w, "ev_destroyer_b", "print(\"destroyer\")\ninstance_destroy()");
    ObjectSpec ctrl, ball, wall, a, b, destroyer, still;
    ctrl.name = "obj_ctrl";
    ctrl.events = {{EVENT_STEP, 0, step}};
    ball.name = "obj_ball";
    ball.spriteWord = 0;
    ball.events = {{EVENT_CREATE, 0, create}, {EVENT_COLLISION, 2, bounce}};
    wall.name = "obj_wall";
    wall.spriteWord = 1;
    wall.solid = true;
    a.name = "obj_a";
    a.spriteWord = 1;
    a.events = {{EVENT_COLLISION, 4, meet}};
    b.name = "obj_b";
    b.spriteWord = 1;
    destroyer.name = "obj_destroyer";
    destroyer.spriteWord = 1;
    destroyer.events = {{EVENT_COLLISION, 4, destroy}};
    // A disc that never moves, whose box touches a wall's box at one corner pixel that its mask leaves clear.
    still.name = "obj_still";
    still.spriteWord = 0;
    still.events = {{EVENT_COLLISION, 2, corner}};
    EntryRunResult r = Run(w, {ctrl, ball, wall, a, b, destroyer, still},
                           {At(0, 0, 0, 100001), At(1, 20, 24, 100002), At(2, 30, 20, 100003), At(3, 50, 36, 100004),
                            At(4, 52, 36, 100005), At(4, 2, 36, 100006), At(4, 6, 36, 100007), At(5, 4, 38, 100008),
                            At(6, 44, 4, 100009), At(2, 47, 7, 100010)},
                           10);
    EXPECT_EQ(r.status, 0) << r.output;
    // Steps 1-3 move the ball to 22, 24, 26; at 28 the disc meets the wall and is put back to 26 before its event;
    // the bounce turns it round and nothing meets again.
    EXPECT_EQ(Count(r.output, "bounce at\n26\n"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "bounce at"), 1u) << r.output;
    // Overlapping instances that never move raise their events every step, a only (b has no handler).
    const size_t steps = Count(r.output, "step\n");
    EXPECT_GE(steps, 8u) << r.output;
    EXPECT_EQ(Count(r.output, "a meets b\n"), steps) << r.output;
    // The destroyer meets two b instances in one pass; destroying itself in the first event suppresses the second.
    EXPECT_EQ(Count(r.output, "destroyer\n"), 1u) << r.output;
    // Boxes overlap at the disc's clear corner: the precise masks do not meet.
    EXPECT_EQ(Count(r.output, "corner"), 0u) << r.output;
}

TEST_F(CollisionGameRun, QueriesAndMotionFromAStepEvent) {
    GameDataWriter w;
    w.general.gameName = "CollisionQueries";
    AddSprites(w);
    const std::string script =
        "print(place_meeting(20, 20, 1))\n"      // on the first box
        "print(place_meeting(30, 30, 1))\n"      // between the boxes
        "print(instance_place(36, 20, 1))\n"     // reaching into the second
        "print(collision_rectangle(0, 0, 100, 10, 1, false, true))\n"
        "print(collision_rectangle(25, 25, 30, 26, 1, false, true))\n"
        "l = ds_list_create()\n"
        "print(collision_line_list(100, 24, 0, 24, 1, false, true, l, true))\n"  // nearest to (100, 24) first
        "print(ds_list_find_value(l, 0))\n"
        "print(ds_list_find_value(l, 1))\n"
        "print(collision_circle(24, 24, 3, 1, true, true))\n"
        "print(collision_point(44, 22, 1, true, true))\n"
        "print(point_in_triangle(0, 0, 0, 0, 10, 0, 0, 10))\n"
        "print(rectangle_in_rectangle(0, 0, 10, 10, 10, 0, 20, 10))\n"
        "print(place_free(20, 20))\n"  // the boxes are not solid
        "print(place_empty(20, 20))\n"
        "move_towards_point(100, 40, 5)\n"
        "asm push.v self.hspeed\nasm call.i show_debug_message 1\nasm popz.v\n"
        "g = mp_grid_create(0, 0, 8, 6, 8, 8)\n"
        "mp_grid_add_rectangle(g, 24, 0, 31, 39)\n"  // column 3, rows 0-4
        "print(mp_grid_get_cell(g, 3, 2))\n"
        "print(mp_grid_path(g, 0, 4, 4, 60, 4, false))\n"
        "print(mp_grid_path(g, 0, 4, 4, 28, 4, false))\n"  // the goal cell is forbidden
        "game_end()";
    const int step = Code(w, "ev_step", script);
    AddRoute(w);
    EntryRunResult r = Run(w, {Block("obj_ctrl", {{EVENT_STEP, 0, step}}), Block("obj_box")},
                           {At(0, 0, 40, 100001), At(1, 20, 20, 100002), At(1, 40, 20, 100003)}, 0);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n0\nref instance 100003\nref instance -4\nref instance 100002\n"
                            "2\nref instance 100003\nref instance 100002\n"
                            "ref instance 100002\nref instance 100003\n1\n2\n1\n0\n5\n-1\n1\n0\n"),
              std::string::npos)
        << r.output;
}

TEST_F(CollisionGameRun, AnInstanceFollowsTheRouteOfAGridPath) {
    GameDataWriter w;
    w.general.gameName = "GridRoute";
    AddSprites(w);
    // A wall in column 3 (rows 0-4) between the start and the goal: the route goes down round its end.
    const int create = Code(w, "ev_create",
                            "g = mp_grid_create(0, 0, 8, 6, 8, 8)\n"
                            "mp_grid_add_rectangle(g, 24, 0, 31, 39)\n"
                            "print(mp_grid_path(g, 0, 4, 4, 60, 4, true))\n"
                            "path_start(0, 4, 0, true)");
    const int step = Code(w, "ev_step",
                          "asm push.v self.x\nasm call.i show_debug_message 1\nasm popz.v\n"
                          "asm push.v self.y\nasm call.i show_debug_message 1\nasm popz.v");
    AddRoute(w);
    ObjectSpec walker;
    walker.name = "obj_walker";
    walker.events = {{EVENT_CREATE, 0, create}, {EVENT_STEP, 2, step}};
    EntryRunResult r = Run(w, {walker}, {At(0, 4, 4, 100001)}, 80);
    EXPECT_EQ(r.status, 0) << r.output;
    // The positions the walker printed, one (x, y) pair a step after the search's answer.
    std::vector<double> numbers;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        char* end = nullptr;
        const double v = std::strtod(line.c_str(), &end);
        if (!line.empty() && end && *end == 0) numbers.push_back(v);
    }
    ASSERT_GE(numbers.size(), 3u) << r.output;
    EXPECT_EQ(numbers[0], 1) << "a route was found";
    double lowest = 0;
    for (size_t i = 2; i < numbers.size(); i += 2) lowest = std::max(lowest, numbers[i]);
    // On the way it passed below the wall's end (the centre of row 5 is at 44); at the end it stands on the goal.
    EXPECT_EQ(lowest, 44) << r.output;
    EXPECT_EQ(numbers[numbers.size() - 2], 60) << r.output;
    EXPECT_EQ(numbers.back(), 4) << r.output;
}

TEST_F(CollisionGameRun, MotionBuiltinsMoveSelfAgainstWhatItMeets) {
    GameDataWriter w;
    w.general.gameName = "MotionBuiltins";
    AddSprites(w);
    const std::string px = "asm push.v self.x\nasm call.i show_debug_message 1\nasm popz.v\n";
    const std::string py = "asm push.v self.y\nasm call.i show_debug_message 1\nasm popz.v\n";
    const std::string script =
        "move_contact_solid(0, 100)\n" + px +          // up to the wall at x = 40
        "print(place_free(33, 40))\n" +
        "move_contact_solid(0, 100)\n" + px +          // already touching: no move
        "move_outside_solid(180, 100)\n" + px +        // free already: no move
        "print(place_snapped(16, 0))\n" +
        "print(distance_to_point(60, 44))\n" +         // beyond the box's right edge
        "print(distance_to_object(2))\n" +
        "r = move_and_collide(20, 0, 2, 4)\n"           // blocked ahead and on every slide: three walls met
        "print(array_length(r))\n" +
        px + "x = 70\n" + "asm push.v global.x\nasm pop.v.v self.x\n" + "move_wrap(true, false, 0)\n" + px +
        "motion_set(90, 3)\n"
        "asm push.v self.vspeed\nasm call.i show_debug_message 1\nasm popz.v\n"
        "motion_set(0, 0)\n"
        "print(mp_linear_path(0, 32, 5, 10, false))\n" +  // blocked at once by the wall above-left: no route
        px + py +
        "print(mp_linear_step(32, 30, 4, false))\n" + py +
        "game_end()";
    const int step = Code(w, "ev_step", script);
    AddRoute(w);
    ObjectSpec ctrl, unused, wall;
    ctrl.name = "obj_ctrl";
    ctrl.spriteWord = 1;
    ctrl.events = {{EVENT_STEP, 0, step}};
    unused.name = "obj_unused";
    wall.name = "obj_wall";
    wall.spriteWord = 1;
    wall.solid = true;
    EntryRunResult r = Run(w, {ctrl, unused, wall},
                           {At(0, 0, 40, 100001), At(2, 40, 40, 100002), At(2, 40, 32, 100003), At(2, 40, 48, 100004)},
                           0);
    EXPECT_EQ(r.status, 0) << r.output;
    // Contact at 32 (the wall at 40), no move when touching or already free, snapped, 20 from the point, touching
    // the walls, three walls met without a move, wrapped from 70 to 6, the vertical speed of motion_set, a linear
    // route found from (6, 40) with self put back, and one linear step of 4 towards (32, 30).
    EXPECT_NE(r.output.find("32\n0\n32\n32\n1\n20\n0\n3\n32\n6\n-3\n1\n6\n40\n0\n38.56\n"), std::string::npos)
        << r.output;
}

TEST_F(CollisionGameRun, AnInstanceChangedInTheStepCountsForItsNewObjectOnly) {
    GameDataWriter w;
    w.general.gameName = "CountAfterChange";
    AddSprites(w);
    // The changer turns itself into obj_other, which already has one instance; until the active lists follow, it
    // still sits in obj_changer's lists.
    const int step = Code(w, "ev_step",
                          "instance_change(2, false)\n"
                          "print(instance_number(1))\n"
                          "print(instance_number(2))\n"
                          "print(instance_number(-3))\n"
                          "game_end()");
    ObjectSpec ctrl, changer, other;
    ctrl.name = "obj_unused";
    changer.name = "obj_changer";
    changer.events = {{EVENT_STEP, 0, step}};
    other.name = "obj_other";
    EntryRunResult r = Run(w, {ctrl, changer, other}, {At(1, 0, 0, 100001), At(2, 20, 20, 100002)}, 0);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0\n2\n2\n"), std::string::npos) << r.output;
}

TEST_F(CollisionGameRun, MisusedMotionBuiltinsEndTheGameWithTheirMessages) {
    struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"path_start(5, 1, 0, false)", "path_start argument 1 invalid reference to (path) - requested 5 max is 1"},
        {"path_start(-1, 1, 0, true)", "path_start argument 1 invalid reference to (path) - requested -1 max is 1"},
    };
    for (const auto& c : cases) {
        GameDataWriter w;
        w.general.gameName = "MotionMisuse";
        AddSprites(w);
        const int step = Code(w, "ev_step", std::string(c.script) + "\nprint(\"not reached\")\ngame_end()");
        AddRoute(w);
        EntryRunResult r = Run(w, {Block("obj_ctrl", {{EVENT_STEP, 0, step}}), Block("obj_box")},
                               {At(0, 0, 0, 100001), At(1, 2, 2, 100002)}, 0);
        EXPECT_EQ(r.status, 1) << c.script << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.script << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.script << "\n" << r.output;
    }
}

TEST_F(CollisionGameRun, PlannedPathsToAGoalNoStepCanReachFailAndPutSelfBack) {
    // A goal that is not finite: the linear planner's step lands on no number and the potential planner's longest
    // allowed path has no bound, so neither search may go on for ever.
    const std::string px = "asm push.v self.x\nasm call.i show_debug_message 1\nasm popz.v\n";
    const char* cases[] = {
        "print(mp_linear_path(0, n, n, 4, false))",
        "print(mp_linear_path(0, i, 0, 4, false))",
        "print(mp_linear_path_object(0, 20, i, 4, 1))",
        "print(mp_potential_path(0, i, 0, 4, 2, false))",
        "print(mp_potential_path(0, n, 20, 4, 2, true))",
        "print(mp_potential_path_object(0, i, i, 4, 2, 1))",
    };
    for (const char* call : cases) {
        GameDataWriter w;
        w.general.gameName = "UnreachableGoal";
        AddSprites(w);
        const int step = Code(w, "ev_step",
                              "asm push.d nan\nasm pop.v.d global.n\nasm push.d inf\nasm pop.v.d global.i\n" +
                                  std::string(call) + "\n" + px + "print(path_get_number(0))\ngame_end()");
        AddRoute(w);
        EntryRunResult r = Run(w, {Block("obj_ctrl", {{EVENT_STEP, 0, step}}), Block("obj_wall")},
                               {At(0, 10, 20, 100001), At(1, 40, 0, 100002)}, 0);
        EXPECT_EQ(r.status, 0) << call << "\n" << r.output;
        // The start and the first round's point.
        EXPECT_NE(r.output.find("0\n10\n2\n"), std::string::npos) << call << "\n" << r.output;
    }
}

TEST_F(CollisionGameRun, PlannedPathsAcrossCoordinatesWhereAStepIsLostFailAtOnce) {
    // Goals and starts so far out that an f32 position stops moving under a step of 4 long before it arrives: each
    // search fails after its first round (the start and one point), with self put back. The ordinary searches
    // after them keep their routes.
    struct {
        const char* setup;
        const char* call;
        const char* expect;
    } cases[] = {
        {"", "mp_potential_path_object(0, far, 20, 4, far, 1)", "0\n2\n10\n"},
        {"", "mp_potential_path(0, far, 20, 4, 2, false)", "0\n2\n10\n"},
        {"", "mp_potential_path(0, 10, -1e19, 4, 2, true)", "0\n2\n10\n"},
        {"", "mp_linear_path(0, 1e19, 20, 4, false)", "0\n2\n10\n"},
        {"", "mp_linear_path_object(0, 20, -1e19, 4, 1)", "0\n2\n10\n"},
        // From far out towards the room: the x steps are lost, only the y ones are not.
        {"asm push.d 1e9\nasm pop.v.d self.x\n", "mp_linear_path(0, 20, 100000, 4, false)",
         "0\n2\n1000000000\n"},
        {"asm push.d 1e9\nasm pop.v.d self.x\n", "mp_potential_path(0, 20, 100000, 4, 2, false)",
         "0\n2\n1000000000\n"},
        // From 3e38 no step moves self at all: the linear search fails without a point, the potential one
        // after its first round.
        {"asm push.d 3e38\nasm pop.v.d self.x\n", "mp_linear_path(0, 20, 20, 4, false)", "0\n1\n"},
        {"asm push.d 3e38\nasm pop.v.d self.x\n", "mp_potential_path_object(0, 20, 20, 4, 2, 1)", "0\n2\n"},
        // Ordinary searches: straight at a goal 35 away by steps of 10, and round the wall to a goal behind it.
        {"", "mp_linear_path(0, 45, 20, 10, false)", "1\n5\n10\n"},
        {"", "mp_potential_path_object(0, 60, 4, 4, 4, 1)", "1\n"},
    };
    for (const auto& c : cases) {
        GameDataWriter w;
        w.general.gameName = "FarGoal";
        AddSprites(w);
        const int step = Code(w, "ev_step",
                              "asm push.d 3e38\nasm pop.v.d global.far\n" + std::string(c.setup) + "print(" + c.call +
                                  ")\nprint(path_get_number(0))\n"
                                  "asm push.v self.x\nasm call.i show_debug_message 1\nasm popz.v\ngame_end()");
        AddRoute(w);
        EntryRunResult r = Run(w, {Block("obj_ctrl", {{EVENT_STEP, 0, step}}), Block("obj_wall")},
                               {At(0, 10, 20, 100001), At(1, 40, 0, 100002)}, 0);
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << c.call << "\n" << r.output;
    }
}

TEST_F(CollisionGameRun, LinearStepsTowardsOrFromFarCoordinatesGoAStepAlongTheLine) {
    // A mover without a sprite (every place is free). Goals and starts whose distance overflows an f32: the step
    // still goes its length along the line, or stays where a step is lost at the mover's coordinate.
    struct {
        const char* x;
        const char* y;
        const char* call;
        const char* expect;  // the result, then self's x and y as f32 values (for the path form: the result and
                             // the path's number of points)
    } cases[] = {
        {"10", "20", "mp_linear_step(2e19, 20, 4, false)", "0 14 20"},
        {"10", "20", "mp_linear_step(10, -3e38, 4, false)", "0 10 16"},
        {"10", "20", "mp_linear_step_object(3e38, 3e38, 5, 1)", "0 13.54 23.54"},
        {"3e38", "20", "mp_linear_step(20, 20, 4, false)", "0 300000000549775575777803994281145270272.00 20"},
        {"-3e38", "0", "mp_linear_step(3e38, 0, 1e38, false)", "0 -200000013888123452952982945485597704192.00 0"},
        // A step that reaches its goal.
        {"-1e19", "0", "mp_linear_step(1e19, 0, 3e19, false)", "1 9999999980506447872.00 0"},
        // The path form from 3e38: no step moves self, so no point is added.
        {"3e38", "20", "mp_linear_path(0, 20, 20, 4, false)", "0 1"},
    };
    for (const auto& c : cases) {
        GameDataWriter w;
        w.general.gameName = "FarStep";
        AddSprites(w);
        const bool path = std::string(c.call).rfind("mp_linear_path", 0) == 0;
        const int step = Code(
            w, "ev_step",
            "asm push.d " + std::string(c.x) + "\nasm pop.v.d self.x\nasm push.d " + c.y +
                "\nasm pop.v.d self.y\nr = " + c.call +
                "\nasm push.v self.x\nasm pop.v.v global.px\nasm push.v self.y\nasm pop.v.v global.py\n" +
                (path ? "show_debug_message(\"> {0} {1}\", r, path_get_number(0))\n"
                      : "show_debug_message(\"> {0} {1} {2}\", r, px, py)\n") +
                "game_end()");
        AddRoute(w);
        ObjectSpec ctrl, wall;
        ctrl.name = "obj_ctrl";
        ctrl.events = {{EVENT_STEP, 0, step}};
        wall.name = "obj_wall";
        wall.spriteWord = 1;
        EntryRunResult r = Run(w, {ctrl, wall}, {At(0, 10, 20, 100001), At(1, 40, 0, 100002)}, 0);
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("> ") + c.expect + "\n"), std::string::npos) << c.call << "\n" << r.output;
    }
}

TEST_F(CollisionGameRun, GridCellsFarFromTheOriginKeepTheirRoomPositions) {
    GameDataWriter w;
    w.general.gameName = "FarGrid";
    AddSprites(w);
    // Cells a thousand million units wide from the far left: the fourth cell's left edge, 3e9 from the grid's, is
    // 852516352 in the room; the route's centres and the precise test of an instance in the third cell use them.
    const int step = Code(w, "ev_step",
                          "g = mp_grid_create(-2147483648, 0, 5, 1, 1000000000, 8)\n"
                          "print(mp_grid_path(g, 0, -2147483648, 4, 2147483647, 4, false))\n"
                          "print(path_get_number(0))\n"
                          "print(path_get_point_x(0, 1))\n"
                          "print(path_get_point_x(0, 3))\n"
                          "asm push.d 1000\nasm pop.v.d self.x\n"
                          "mp_grid_add_instances(g, 0, true)\n"
                          "print(mp_grid_get_cell(g, 2, 0))\n"
                          "print(mp_grid_get_cell(g, 3, 0))\n"
                          "mp_grid_draw(g)\n"
                          "game_end()");
    AddRoute(w);
    EntryRunResult r = Run(w, {Block("obj_ctrl", {{EVENT_STEP, 0, step}})}, {At(0, 0, 0, 100001)}, 0);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n5\n-647483648\n1352516352\n-1\n0\n"), std::string::npos) << r.output;
}

// The motion, planning and path built-ins called from a mover with no sprite (it meets nothing, so every position
// it tests is free) whose position, step, goal or distance is NaN, an infinity, 1e300 (infinite as the f32 of a
// position). "bad" is the number under test; the script calls them all once for one value.
std::string NonFiniteSweep() {
    const std::string reset =
        "asm push.d 10\nasm pop.v.d self.x\nasm push.d 20\nasm pop.v.d self.y\n"
        "asm push.d 0\nasm pop.v.d self.direction\nasm push.d 0\nasm pop.v.d self.speed\npath_end()\n";
    // The calls made from the bad position; obj 1 is the wall.
    const char* fromPosition[] = {
        "print(mp_linear_path(0, 20, 20, 4, false))\nprint(path_get_number(0))",
        "print(mp_linear_path_object(0, 20, 20, 4, 1))\nprint(path_get_number(0))",
        "print(mp_potential_path(0, 20, 20, 4, 2, false))\nprint(path_get_number(0))",
        "print(mp_potential_path_object(0, 20, 20, 4, 2, 1))\nprint(path_get_number(0))",
        "print(mp_linear_step(20, 20, 4, false))",
        "print(mp_linear_step_object(20, 20, 4, 1))",
        "print(mp_potential_step(20, 20, 4, true))",
        "print(mp_potential_step_object(20, 20, 4, 1))",
        "move_towards_point(20, 20, 4)",
        "move_contact_solid(0, 0)",
        "move_contact_all(90, bad)",
        "move_outside_solid(0, bad)",
        "move_outside_all(180, 0)",
        "move_bounce_solid(false)",
        "move_bounce_all(true)",
        "print(array_length(move_and_collide(10, 10, 1)))",
        "path_start(0, 4, 0, false)",
    };
    // The calls made from (10, 20) with the bad number as step, goal, distance, factor or path position.
    const char* withArgument[] = {
        "print(mp_linear_path(0, 20, 20, bad, false))",
        "print(mp_linear_path_object(0, 20, bad, 4, 1))",
        "print(mp_potential_path(0, 20, 20, bad, 2, false))",
        "print(mp_potential_path(0, 20, 20, 4, bad, false))",
        "print(mp_potential_path_object(0, bad, 20, 4, bad, 1))",
        "print(mp_linear_step(bad, 20, 4, false))",
        "print(mp_linear_step_object(20, 20, bad, 1))",
        "print(mp_potential_step(20, bad, 4, false))",
        "print(mp_potential_step_object(20, 20, bad, 1))",
        "print(mp_grid_path(grid, 0, bad, bad, 20, 20, true))",
        "move_towards_point(bad, 20, bad)",
        "move_contact_solid(bad, bad)",
        "move_contact_all(0, bad)",
        "move_outside_solid(bad, bad)",
        "move_outside_all(0, bad)",
        "print(array_length(move_and_collide(bad, bad, 1, bad)))",
        "print(array_length(move_and_collide(10, 0, 1, 4, bad, bad, bad, bad)))",
        "path_start(0, bad, 0, true)",
        "print(path_get_x(0, bad))\nprint(path_get_y(0, bad))",
    };
    // Each call is named first, so that a run that hangs shows where.
    auto named = [](const std::string& call) {
        std::string name = call;
        for (const std::string wrap : {"print(", "array_length("})
            if (name.compare(0, wrap.size(), wrap) == 0) name.erase(0, wrap.size());
        return "print(\"" + name.substr(0, name.find('(')) + "\")\n" + call + "\n";
    };
    std::string sweep;
    for (const char* axis : {"x", "y"})
        for (const char* call : fromPosition)
            sweep += "asm push.v global.bad\nasm pop.v.v self." + std::string(axis) + "\n" + named(call) + reset;
    for (const char* call : withArgument) sweep += named(call) + reset;
    return sweep;
}

TEST_F(CollisionGameRun, MotionBuiltinsEndFromAPositionOrStepThatIsNoFiniteNumber) {
    GameDataWriter w;
    w.general.gameName = "NonFiniteMotion";
    AddSprites(w);
    std::string create = "grid = mp_grid_create(0, 0, 8, 6, 8, 8)\n";
    for (const char* bad : {"nan", "inf", "-inf", "1e300"})
        create += "print(\"value " + std::string(bad) + "\")\nasm push.d " + bad + "\nasm pop.v.d global.bad\n" +
                  NonFiniteSweep();
    create += "print(\"swept\")";
    const int ctrlCreate = Code(w, "ev_create", create);
    const int ctrlStep = Code(w, "ev_step", "print(\"frame\")");
    // Walkers that follow a path at a NaN or an infinite speed, every frame.
    const int walkAtNaN =
        Code(w, "ev_walk_nan_speed", "asm push.d nan\nasm pop.v.d global.s\npath_start(0, s, 3, true)");
    const int walkAtInf =
        Code(w, "ev_walk_inf_speed", "asm push.d inf\nasm pop.v.d global.s\npath_start(0, s, 2, false)");
    PathSpec route;
    route.name = "pth_route";
    route.points = {{0, 0, 100}, {30, 0, 100}, {30, 30, 100}};
    PathChunk_Add(w, {route});
    ObjectSpec ctrl, wall, nanSpeed, infSpeed;
    ctrl.name = "obj_ctrl";
    ctrl.events = {{EVENT_CREATE, 0, ctrlCreate}, {EVENT_STEP, 0, ctrlStep}};
    wall.name = "obj_wall";
    wall.spriteWord = 1;
    wall.solid = true;
    nanSpeed.name = "obj_nan_speed";
    nanSpeed.events = {{EVENT_CREATE, 0, walkAtNaN}};
    infSpeed.name = "obj_inf_speed";
    infSpeed.events = {{EVENT_CREATE, 0, walkAtInf}};
    EntryRunResult r = Run(w, {ctrl, wall, nanSpeed, infSpeed},
                           {At(0, 10, 20, 100001), At(1, 40, 0, 100003), At(2, 8, 8, 100004), At(3, 12, 12, 100005)},
                           4);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("swept\n"), std::string::npos) << r.output;
    EXPECT_GE(Count(r.output, "frame\n"), 3u) << r.output;
    // From each bad x and each bad y every search fails with the start as its only point.
    for (const char* search : {"mp_linear_path\n", "mp_linear_path_object\n", "mp_potential_path\n",
                               "mp_potential_path_object\n"})
        EXPECT_GE(Count(r.output, search + std::string("0\n1\n")), 8u) << search << r.output;
}

}  // namespace
