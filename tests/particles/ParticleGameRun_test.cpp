// Games with particles run through the built player: a system made by the game's code bursts particles that the
// frame step updates (their count falls as they die) and that the room draws through the system's layer element,
// and a system made from the game data's particle-system asset.
#include <gtest/gtest.h>

#include <filesystem>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/game/ScriptedObject.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

// Script: the particle type `name`, a square a quarter of its size (4 x 4 pixels about its place).
std::string SquareType(const std::string& name) {
    return name + " = part_type_create()\npart_type_shape(" + name + ", 2)\npart_type_size(" + name +
           ", 0.25, 0.25, 0, 0)\n";
}

class ParticleGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_particles");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the game and runs it until `frames` frames are drawn.
    EntryRunResult Launch(GameDataWriter& w, int frames) {
        const std::string game = (dir_ / "particles.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                         "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)});
    }
    // A game of these objects and rooms (in room order) in a 64 x 48 window.
    EntryRunResult Play(GameDataWriter& w, const std::vector<ObjectSpec>& objects, const std::vector<RoomSpec>& rooms,
                        int frames) {
        ObjectChunk_Add(w, objects);
        RoomChunk_Add(w, rooms);
        for (size_t i = 0; i < rooms.size(); ++i) w.general.roomOrder.push_back(int32_t(i));
        w.general.lastInstanceId = 100010;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        return Launch(w, frames);
    }
    static RoomSpec Room(const std::string& name, int32_t object, int32_t id) {
        RoomSpec room;
        room.name = name;
        room.width = 64;
        room.height = 48;
        RoomInstanceSpec i;
        i.objectIndex = object;
        i.id = id;
        room.instances = {i};
        room.creationOrder = {i.id};
        return room;
    }
    // One instance runs the Create and Step scripts in a room without layers of its own.
    EntryRunResult Run(GameDataWriter& w, const std::string& create, const std::string& step, int frames) {
        if (!GameRun_AddOneObject(w, create, step, false)) return {};
        return Launch(w, frames);
    }
    // The game printed `byCreate` as the room started (its Create events run then) and, when given, `bySteps` as
    // the main loop began (the Step events of its first frames).
    static void ExpectPrinted(const EntryRunResult& r, const std::string& byCreate, const std::string& bySteps = "") {
        EXPECT_NE(r.output.find("About to startroom\n" + byCreate), std::string::npos) << r.output;
        if (!bySteps.empty()) {
            EXPECT_NE(r.output.find("Entering main loop.\n**********************************.\n" + bySteps),
                      std::string::npos)
                << r.output;
        }
    }
    // A headless game whose one global script is the script text; scripts is assembler text of further code entries
    // (the first .script is function 100000).
    EntryRunResult RunScript(const std::string& script, const std::string& scripts) {
        const std::string path = (dir_ / "data.win").string();
        if (!ScriptGame_Write(path, script, scripts)) return {};
        return EntryRun({"-headless", "-game", path}, dir_);
    }
    // The game ended well and the last frame it drew, 64 pixels wide, has the blocks' colours.
    void ExpectDrawn(const EntryRunResult& r, const std::vector<FrameBlock>& blocks) {
        GameRun_ExpectDrawn(r, dir_, blocks);
    }
    fs::path dir_;
};

TEST_F(ParticleGameRun, BurstParticlesAgeDieAndDrawThroughTheirLayerElement) {
    GameDataWriter w;
    w.general.gameName = "ParticleBurst";
    // A red square type that lives on, and a short-lived one that dies in the second update; the green squares of
    // a second system are moved by part_system_position after they were made.
    const std::string create = "ps = part_system_create()\n" + SquareType("t") +
                               "part_type_colour1(t, 255)\n"
                               "part_particles_create(ps, 16, 16, t, 3)\n"
                               "short = part_type_create()\n"
                               "part_type_life(short, 2, 2)\n"
                               "part_type_alpha1(short, 0)\n"
                               "part_particles_create(ps, 40, 8, short, 4)\n"
                               "print(part_particles_count(ps))\n"
                               "ps2 = part_system_create()\n" +
                               SquareType("g") +
                               "part_type_colour1(g, 65280)\n"
                               "e = part_emitter_create(ps2)\n"
                               "part_emitter_region(ps2, e, 8, 8, 8, 8, 0, 0)\n"
                               "part_emitter_burst(ps2, e, g, 2)\n"
                               "part_system_position(ps2, 40, 24)\n"
                               "print(part_particles_count(ps2))\n";
    EntryRunResult r = Run(w, create, "print(part_particles_count(ps))", 3);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // Create, then the Step of frames 1-3: the step events run before the particle update of the frame.
    ExpectPrinted(r, "7\n2\n", "7\n7\n3\n");
    ExpectDrawn(r, {{10, 10, 22, 22, kRed, "the red squares about (16, 16)"},
                    {42, 26, 54, 38, kGreen, "the green squares about (8, 8) moved by (40, 24)"},
                    {0, 0, 8, 48, 0, "nothing left of the squares"},
                    {26, 0, 40, 24, 0, "nothing between them"}});
}

TEST_F(ParticleGameRun, AssetSystemsStreamAndReportTheirEmitters) {
    GameDataWriter w;
    w.general.gameName = "ParticleAsset";
    ParticleEmitterSpec stream;
    stream.name = "em_stream";
    stream.mode = 0;
    stream.number = 2;
    stream.centreX = 32;
    stream.centreY = 24;
    stream.width = 4;
    stream.height = 4;
    stream.lifeMin = stream.lifeMax = 50;
    stream.shape = 2;
    stream.sizes[0] = stream.sizes[1] = stream.sizes[2] = stream.sizes[3] = 0.25f;
    stream.colours[0] = stream.colours[1] = stream.colours[2] = 0xFF0000FFu;
    ParticleEmitterSpec burst = stream;
    burst.name = "em_burst";
    burst.mode = 1;
    burst.number = 5;
    ParticleSystemSpec gap;
    gap.present = false;
    ParticleSystemSpec sys;
    sys.name = "ps_asset";
    sys.emitters = {0, 1};
    ParticleChunks_Add(w, {stream, burst}, {gap, sys});
    const std::string create =
        "print(particle_exists(0))\n"
        "print(particle_exists(1))\n"
        "ps = part_system_create(1)\n"
        "print(part_particles_count(ps))\n"
        "info = part_system_get_info(ps)\n"
        "print(struct_get(info, \"name\"))\n"
        "print(array_length(struct_get(info, \"emitters\")))\n";
    EntryRunResult r = Run(w, create, "print(part_particles_count(ps))", 3);
    // The burst emitter (the asset's last, so the system's first) emits 5 at once; the stream adds 2 per update.
    ExpectPrinted(r, "0\n1\n5\nps_asset\n2\n", "5\n7\n9\n");
    ExpectDrawn(r, {{30, 22, 34, 26, kRed, "the region's centre"}});
}

TEST_F(ParticleGameRun, BurstsIntoASystemWhoseEmittersWereDestroyedLiveAndDie) {
    GameDataWriter w;
    w.general.gameName = "ParticleBurstFreed";
    // The asset's one emitter bursts 5 squares that live 2 updates. The game's own emitter, destroyed empty, is
    // freed by the update the game asks for: each burst must go to a live emitter, where its particles age and
    // die, so the count stays at 10 (this frame's and the last's) and the squares are drawn.
    ParticleEmitterSpec burst;
    burst.name = "em_burst";
    burst.mode = 1;
    burst.number = 5;
    burst.centreX = 32;
    burst.centreY = 24;
    burst.width = 4;
    burst.height = 4;
    burst.lifeMin = burst.lifeMax = 2;
    burst.shape = 2;
    burst.sizes[0] = burst.sizes[1] = burst.sizes[2] = burst.sizes[3] = 0.25f;
    burst.colours[0] = burst.colours[1] = burst.colours[2] = 0xFF0000FFu;
    ParticleSystemSpec sys;
    sys.name = "ps_asset";
    sys.emitters = {0};
    ParticleChunks_Add(w, {burst}, {sys});
    const std::string create = "ps = part_system_create()\n"
                               "e = part_emitter_create(ps)\n"
                               "part_emitter_destroy(ps, e)\n"
                               "part_system_update(ps)\n";
    const std::string step = "part_particles_burst(ps, 0, 0, 0)\n"
                             "print(part_particles_count(ps))\n";
    EntryRunResult r = Run(w, create, step, 4);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectPrinted(r, "", "5\n10\n10\n10\n");
    ExpectDrawn(r, {{30, 22, 34, 26, kRed, "the region's centre"}});
}

TEST_F(ParticleGameRun, PersistentSystemsFollowTheirLayerNameIntoTheNextRoom) {
    GameDataWriter w;
    w.general.gameName = "ParticleRooms";
    ParticleEmitterSpec em;
    em.name = "em";
    ParticleSystemSpec sys;
    sys.name = "ps_room";
    sys.emitters = {0};
    ParticleChunks_Add(w, {em}, {sys});
    const std::string first = "keep = part_system_create_layer(\"fx\", true)\n"
                              "gone = part_system_create_layer(\"FX\")\n"
                              "dyn = part_system_create()\n"
                              "print(part_system_exists(0))\n"
                              "print(part_system_get_layer(0))\n"
                              "print(part_system_get_layer(keep))\n"
                              "room_goto(1)\n";
    const std::string second = "print(part_system_exists(keep))\n"
                               "print(part_system_exists(gone))\n"
                               "print(part_system_exists(0))\n"
                               "print(part_system_exists(dyn))\n"
                               "print(part_system_get_layer(keep))\n";
    RoomSpec a = Room("rm_a", 0, 100001), b = Room("rm_b", 1, 100002);
    RoomLayerSpec instances = RoomLayerSpec::Instances("Instances", 1, 0, {100001});
    RoomLayerSpec fx = RoomLayerSpec::Of("fx", 2, 3, 100);
    RoomParticleSpec placed;
    placed.name = "particle_1";
    placed.asset = 0;
    fx.particles = {placed};
    a.layers = {instances, fx};
    instances.id = 3;
    instances.instanceIds = {100002};
    RoomLayerSpec other = fx;
    other.name = "FX";
    other.id = 4;
    other.depth = 50;
    other.particles.clear();
    b.layers = {instances, other};
    EntryRunResult r = Play(w,
                            GameRun_ScriptedObjects(w, {{"obj_first", {{EVENT_CREATE, 0, first}}},
                                                        {"obj_second", {{EVENT_CREATE, 0, second}}}}),
                            {a, b}, 4);
    EXPECT_EQ(r.status, 0) << r.output;
    // The room editor's system is made before the instances' Create events, on its own layer.
    EXPECT_NE(r.output.find("1\n2\n2\n"), std::string::npos) << r.output;
    // Kept: the persistent one (on the next room's layer of the same name, in any case) and the one made at depth 0.
    EXPECT_NE(r.output.find("1\n0\n0\n1\n4\n"), std::string::npos) << r.output;
}

TEST_F(ParticleGameRun, ADestroyedSystemsDepthChangeDoesNotMoveTheSystemThatTakesItsSlot) {
    GameDataWriter w;
    w.general.gameName = "ParticleDepthReuse";
    // The first system asks for depth 50 and is destroyed before the request is applied; the system made next on
    // the room's layer "fx" takes its slot and stays on "fx" (id 2) through the following frames.
    const std::string create = "a = part_system_create()\n"
                               "part_system_depth(a, 50)\n"
                               "part_system_destroy(a)\n"
                               "b = part_system_create_layer(\"fx\")\n"
                               "print(part_system_exists(a))\n"
                               "print(part_system_get_layer(b))\n";
    const std::string step = "print(part_system_get_layer(b))\n";
    RoomSpec a = Room("rm_a", 0, 100001);
    a.layers = {RoomLayerSpec::Instances("Instances", 1, 0, {100001}), RoomLayerSpec::Of("fx", 2, 3, 100)};
    EntryRunResult r = Play(w,
                            GameRun_ScriptedObjects(w, {{"obj_first", {{EVENT_CREATE, 0, create},
                                                                       {EVENT_STEP, 0, step}}}}),
                            {a}, 2);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectPrinted(r, "1\n2\n", "2\n2\n");
}

TEST_F(ParticleGameRun, DrawOrderColoursBlendingAndTheGamesOwnShapes) {
    GameDataWriter w;
    w.general.gameName = "ParticleDraw";
    // The game's own star: an opaque blue 64 x 64 image whose name holds "pt_shape_star".
    std::vector<uint32_t> blue(64 * 64, 0xFFFF0000u);
    const int page = w.AddTexturePage(64, 64, PNG_EncodeRGBA(blue.data(), 64, 64));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 64, 64, int16_t(page))});
    EmbeddedImages_Add(w, list, {{"my_pt_shape_star_2", 0}});
    const std::string create = "star = part_type_create()\n"
                               "part_type_shape(star, 4)\n"
                               "part_type_size(star, 0.25, 0.25, 0, 0)\n" +
                               SquareType("sq") + SquareType("add") +
                               "part_type_blend(add, true)\n"
                               "ps = part_system_create()\n"
                               "part_particles_create(ps, 8, 8, star, 1)\n"
                               "newest = part_system_create()\n"
                               "part_system_draw_order(newest, false)\n"
                               "part_particles_create_colour(newest, 40, 8, sq, 255, 1)\n"
                               "part_particles_create_colour(newest, 40, 8, sq, 65280, 1)\n"
                               "tinted = part_system_create()\n"
                               "part_system_colour(tinted, 65535, 1)\n"
                               "part_particles_create(tinted, 8, 32, sq, 1)\n"
                               "added = part_system_create()\n"
                               "part_particles_create_colour(added, 40, 32, sq, 65280, 1)\n"
                               "part_particles_create_colour(added, 40, 32, add, 255, 1)\n";
    EntryRunResult r = Run(w, create, "", 2);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    ExpectDrawn(r, {{1, 1, 15, 15, kBlue, "the game's star, 16 x 16 about (8, 8)"},
                    {35, 3, 46, 14, kRed, "new to old: the oldest ends on top"},
                    {3, 27, 14, 38, kYellow, "white times the system's yellow"},
                    {35, 27, 46, 38, kYellow, "red added over green"},
                    {18, 0, 30, 48, 0}});
}

TEST_F(ParticleGameRun, SystemsDrawByTheDepthOfTheirLayer) {
    GameDataWriter w;
    w.general.gameName = "ParticleDepth";
    const std::string create = SquareType("t") + "front = part_system_create()\n"
                                                 "part_system_depth(front, -100)\n"
                                                 "back = part_system_create()\n"
                                                 "part_system_depth(back, 100)\n"
                                                 "part_particles_create_colour(back, 16, 24, t, 65280, 1)\n"
                                                 "part_particles_create_colour(front, 16, 24, t, 255, 1)\n"
                                                 "a = part_system_create()\n"
                                                 "part_particles_create_colour(a, 48, 24, t, 255, 1)\n"
                                                 "b = part_system_create_layer(\"Mid\")\n"
                                                 "part_particles_create_colour(b, 48, 24, t, 65280, 1)\n"
                                                 "part_system_layer(a, \"back\")\n"
                                                 "print(part_system_get_layer(a))\n"
                                                 "print(part_system_get_layer(b))\n";
    RoomSpec room = Room("rm_depth", 0, 100001);
    RoomLayerSpec instances = RoomLayerSpec::Instances("Instances", 1, 0, {100001});
    RoomLayerSpec mid = RoomLayerSpec::Of("mid", 2, 3, 100);
    RoomLayerSpec back = mid;
    back.name = "back";
    back.id = 3;
    back.depth = 200;
    room.layers = {instances, mid, back};
    EntryRunResult r = Play(w, GameRun_ScriptedObjects(w, {{"obj_ctrl", {{EVENT_CREATE, 0, create}}}}), {room}, 3);
    EXPECT_NE(r.output.find("3\n2\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{11, 19, 21, 29, kRed, "depth -100 over depth 100, whatever the order made"},
                    {43, 19, 53, 29, kGreen, "the layer at 100 over the one at 200"}});
}

TEST_F(ParticleGameRun, DrawitTurnsTheSystemAboutItsPosition) {
    GameDataWriter w;
    w.general.gameName = "ParticleDrawit";
    const std::string create = SquareType("t") + "s = part_system_create()\n"
                                                 "part_system_automatic_draw(s, false)\n"
                                                 "part_system_position(s, 32, 24)\n"
                                                 "part_system_angle(s, 90)\n"
                                                 "part_particles_create_colour(s, 16, 0, t, 255, 1)\n";
    const std::vector<ObjectSpec> ctrl = GameRun_ScriptedObjects(
        w, {{"obj_ctrl", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, "part_system_drawit(s)\n"}}}});
    EntryRunResult r = Play(w, ctrl, {Room("rm_drawit", 0, 100001)}, 2);
    ExpectDrawn(r, {{27, 3, 37, 13, kRed, "(16, 0) from (32, 24) turned a quarter up"},
                    {40, 16, 56, 32, 0, "not where it lies unturned, nor drawn by its element"}});
}

TEST_F(ParticleGameRun, SpriteParticlesAnimateThroughTheirFrames) {
    GameDataWriter w;
    w.general.gameName = "ParticleSprite";
    // A red and a green 8 x 8 frame.
    const TexturePageEntries list = GameRun_AddTwoSquares(w, 0xFF0000FFu, 0xFF00FF00u);
    SpriteSpec sprite = SpriteSpec::Bitmap("spr_two", 8, 8, {0, 1});
    sprite.originX = sprite.originY = 4;
    SpriteChunk_Add(w, list, {sprite});
    // Three updates before the last frame is drawn: the animated particle shows frame 3 mod 2, the still one frame 0.
    const std::string create = "ps = part_system_create()\n"
                               "moving = part_type_create()\n"
                               "part_type_sprite(moving, 0, true, false, false)\n"
                               "still = part_type_create()\n"
                               "part_type_sprite(still, 0, false, false, false)\n"
                               "part_particles_create(ps, 16, 24, moving, 1)\n"
                               "part_particles_create(ps, 48, 24, still, 1)\n";
    EntryRunResult r = Run(w, create, "", 3);
    ExpectDrawn(
        r,
        {{12, 20, 20, 28, kGreen, "the animated one"}, {44, 20, 52, 28, kRed, "its first frame"}, {22, 0, 42, 48, 0}});
}

TEST_F(ParticleGameRun, GlobalSpaceParticlesStayWhereTheyWereMade) {
    GameDataWriter w;
    w.general.gameName = "ParticleGlobal";
    // Both systems move by (30, 20) after their particle is made at (10, 10): only the local one follows.
    const std::string create = SquareType("t") + "world = part_system_create()\n"
                                                 "part_system_global_space(world, true)\n"
                                                 "part_particles_create_colour(world, 10, 10, t, 255, 1)\n"
                                                 "part_system_position(world, 30, 20)\n"
                                                 "local = part_system_create()\n"
                                                 "part_particles_create_colour(local, 10, 10, t, 65280, 1)\n"
                                                 "part_system_position(local, 30, 20)\n";
    EntryRunResult r = Run(w, create, "", 2);
    ExpectDrawn(r, {{5, 5, 15, 15, kRed, "in room coordinates"}, {35, 25, 45, 35, kGreen, "carried by its system"}});
}

TEST_F(ParticleGameRun, EffectsGoToTheirLayersSystemOrTheSharedOnes) {
    GameDataWriter w;
    w.general.gameName = "ParticleEffects";
    // Two rings at depth 10 share the layer's system (the first made, 0); the first effect of all also makes the
    // shared systems below (1) and above (2) the instances; effect_clear empties only the shared ones.
    const std::string create = "effect_create_depth(10, 1, 20, 20, 0, 255)\n"
                               "effect_create_depth(10, 1, 40, 20, 0, 255)\n"
                               "print(part_system_exists(1))\n"
                               "effect_create_above(1, 32, 24, 2, 65280)\n"
                               "print(part_particles_count(0))\n"
                               "print(part_particles_count(2))\n"
                               "effect_clear()\n"
                               "print(part_particles_count(0))\n"
                               "print(part_particles_count(2))\n";
    EntryRunResult r = Run(w, create, "", 2);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectPrinted(r, "1\n2\n1\n2\n0\n");
}

// The game destroys an effect system and makes one of its own, which takes the freed id: the next effect makes a
// new effect system, and effect_clear leaves the game's particles alone. The layer's system first (0), then the
// shared ones below (1) and above (2).
TEST_F(ParticleGameRun, EffectsLeaveAloneTheSystemThatTakesTheIdOfADestroyedEffectSystem) {
    GameDataWriter w;
    w.general.gameName = "ParticleEffectIds";
    const std::string create = SquareType("t") +
                               "L = layer_create(10)\n"
                               "effect_create_layer(L, 1, 20, 20, 0, 255)\n"
                               "part_system_destroy(0)\n"
                               "part_system_destroy(1)\n"
                               "mine = part_system_create()\n"
                               "yours = part_system_create()\n"
                               "part_particles_create(mine, 10, 10, t, 3)\n"
                               "part_particles_create(yours, 10, 10, t, 5)\n"
                               "effect_create_layer(L, 1, 20, 20, 0, 255)\n"
                               "effect_create_below(1, 20, 20, 0, 255)\n"
                               "print(part_particles_count(mine))\n"
                               "print(part_particles_count(yours))\n"
                               "print(part_particles_count(3))\n"
                               "print(part_particles_count(4))\n"
                               "effect_clear()\n"
                               "print(part_particles_count(yours))\n"
                               "print(part_particles_count(4))\n";
    EntryRunResult r = Run(w, create, "", 2);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectPrinted(r, "3\n5\n1\n1\n5\n0\n");
}

TEST_F(ParticleGameRun, ASystemMadeBeforeTheFirstRoomIsPlacedByItsStart) {
    GameDataWriter w;
    w.general.gameName = "ParticleGlobalScript";
    // The game's global script runs before any room exists: its system and the red square made in it are put on
    // a layer of depth 0 when the first room starts.
    GameRun_Assemble(w, {{"bvl_GlobalScript_init", "asm .global\n" + SquareType("t") +
                                                       "gps = part_system_create()\n"
                                                       "print(part_system_exists(gps))\n"
                                                       "part_particles_create_colour(gps, 16, 16, t, 255, 1)\n"}});
    EntryRunResult r = Run(w, "print(part_particles_count(gps))\n", "", 2);
    EXPECT_NE(r.output.find("Script_Prepare() \n1\n"), std::string::npos) << r.output;
    ExpectPrinted(r, "1\n");
    ExpectDrawn(r, {{11, 11, 21, 21, kRed, "the square made by the global script"}, {32, 0, 64, 48, 0}});
}

// A system the game never updates: an emitter destroyed with no particles frees its slot at once, so the next
// one made takes it again; one destroyed with particles keeps its slot while they live.
TEST_F(ParticleGameRun, EmittersMadeAndDestroyedInASystemNeverUpdatedReuseTheirSlot) {
    const EntryRunResult r = RunScript(R"(
ps = part_system_create()
part_system_automatic_update(ps, false)
e = part_emitter_create(ps)
part_emitter_destroy(ps, e)
e = part_emitter_create(ps)
part_emitter_destroy(ps, e)
e = part_emitter_create(ps)
print(e)
t = part_type_create()
part_emitter_region(ps, e, 0, 4, 0, 4, 0, 0)
part_emitter_burst(ps, e, t, 3)
part_emitter_destroy(ps, e)
f = part_emitter_create(ps)
print(f)
part_emitter_destroy(ps, f)
print(part_emitter_create(ps))
print(part_particles_count(ps))
print("done")
)",
                                       "");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nref particle_emitter 0\nref particle_emitter 1\nref particle_emitter 1\n3\ndone\n"),
              std::string::npos)
        << r.output;
}

// A setter's number read from a struct runs its valueOf. Here that destroys the type (or system) the setter
// names and another one, then makes a new one: it takes the other's slot and, as the memory manager hands back the
// block freed last, the old record of the named one. The setting goes nowhere; a setter that kept the record it
// looked up before the read would give the new one a short life (or move it).
TEST_F(ParticleGameRun, ASetterWhoseNumberDestroysWhatItNamesLeavesTheNextOneMadeAlone) {
    const std::string scripts =
        ".code bvl_Script_types\n.script bvl_Script_types\n" +
        ScriptText::Body("part_type_destroy(a)\npart_type_destroy(t)\nu = part_type_create()\n"
                         "asm push.i 2\nasm conv.i.v\nasm ret.v\n") +
        ".code bvl_Script_systems\n.script bvl_Script_systems\n" +
        ScriptText::Body("part_system_destroy(other)\npart_system_destroy(ps)\nps2 = part_system_create()\n"
                         "asm push.i 30\nasm conv.i.v\nasm ret.v\n");
    const EntryRunResult r = RunScript(R"(
a = part_type_create()
t = part_type_create()
L = @@NewObject@@("valueOf", method(-1, 100000))
part_type_life(t, 2, L)
print(part_type_exists(t))
keep = part_system_create()
part_particles_create(keep, 0, 0, u, 1)
part_system_update(keep)
part_system_update(keep)
part_system_update(keep)
part_system_update(keep)
print(part_particles_count(keep))
other = part_system_create()
ps = part_system_create()
P = @@NewObject@@("valueOf", method(-1, 100001))
part_system_position(ps, P, 0)
print(part_system_exists(ps))
print(variable_struct_get(part_system_get_info(ps2), "xorigin"))
print("done")
)",
                                       scripts);
    ASSERT_EQ(r.status, 0) << r.output;
    // t is gone; the particle of u lives on its default life; ps is gone and ps2 stays at the origin.
    EXPECT_NE(r.output.find("\n0\n1\n0\n0\ndone\n"), std::string::npos) << r.output;
}

} // namespace
