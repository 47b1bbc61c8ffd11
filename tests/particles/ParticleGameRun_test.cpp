// Games with particles run through the built player: a system made by the game's code bursts particles that the
// frame step updates (their count falls as they die) and that the room draws through the system's layer element,
// and a system made from the game data's particle-system asset.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

using Frame = PlayerFrame;
inline Frame ReadFrame(const fs::path& p) { return PlayerFrame_Read(p); }
inline ::testing::AssertionResult Block(const Frame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                        uint32_t colour) {
    return PlayerFrame_Block(f, x0, y0, x1, y1, colour);
}

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;

class ParticleGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = ImageTools_TempDir("tavell_particles_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One controller instance runs the Create and Step scripts; the game ends once `frames` frames are drawn.
    EntryRunResult Run(GameDataWriter& w, const std::string& create, const std::string& step, int frames) {
        std::string error;
        std::map<std::string, int> code;
        const std::string text =
            ".code ev_create\n" + ScriptText::Body(create) + ".code ev_step\n" + ScriptText::Body(step);
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec ctrl;
        ctrl.name = "obj_ctrl";
        ctrl.events = {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_STEP, 0, code["ev_step"]}};
        ObjectChunk_Add(w, {ctrl});
        RoomSpec room;
        room.name = "rm_particles";
        room.width = 64;
        room.height = 48;
        RoomInstanceSpec i;
        i.objectIndex = 0;
        i.id = 100001;
        room.instances = {i};
        room.creationOrder = {i.id};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100010;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "particles.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                         "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)});
    }
    fs::path dir_;
};

TEST_F(ParticleGameRun, BurstParticlesAgeDieAndDrawThroughTheirLayerElement) {
    GameDataWriter w;
    w.general.gameName = "ParticleBurst";
    // A red square type that lives on, and a short-lived one that dies in the second update; the green squares of
    // a second system are moved by part_system_position after they were made.
    const std::string create =
        "ps = part_system_create()\n"
        "t = part_type_create()\n"
        "part_type_shape(t, 2)\n"
        "part_type_size(t, 0.25, 0.25, 0, 0)\n"
        "part_type_colour1(t, 255)\n"
        "part_particles_create(ps, 16, 16, t, 3)\n"
        "short = part_type_create()\n"
        "part_type_life(short, 2, 2)\n"
        "part_type_alpha1(short, 0)\n"
        "part_particles_create(ps, 40, 8, short, 4)\n"
        "print(part_particles_count(ps))\n"
        "ps2 = part_system_create()\n"
        "g = part_type_create()\n"
        "part_type_shape(g, 2)\n"
        "part_type_size(g, 0.25, 0.25, 0, 0)\n"
        "part_type_colour1(g, 65280)\n"
        "e = part_emitter_create(ps2)\n"
        "part_emitter_region(ps2, e, 8, 8, 8, 8, 0, 0)\n"
        "part_emitter_burst(ps2, e, g, 2)\n"
        "part_system_position(ps2, 40, 24)\n"
        "print(part_particles_count(ps2))\n";
    EntryRunResult r = Run(w, create, "print(part_particles_count(ps))", 3);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // Create, then the Step of frames 1-3: the step events run before the particle update of the frame.
    EXPECT_NE(r.output.find("About to startroom\n7\n2\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Entering main loop.\n**********************************.\n7\n7\n3\n"), std::string::npos)
        << r.output;
    const Frame fr = ReadFrame(dir_ / "frame.ppm");
    ASSERT_EQ(fr.width, 64u) << r.output;
    EXPECT_TRUE(Block(fr, 10, 10, 22, 22, kRed)) << "the red squares about (16, 16)";
    EXPECT_TRUE(Block(fr, 42, 26, 54, 38, kGreen)) << "the green squares about (8, 8) moved by (40, 24)";
    EXPECT_TRUE(Block(fr, 0, 0, 8, 48, 0)) << "nothing left of the squares";
    EXPECT_TRUE(Block(fr, 26, 0, 40, 24, 0)) << "nothing between them";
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
    EXPECT_EQ(r.status, 0) << r.output;
    // The burst emitter (the asset's last, so the system's first) emits 5 at once; the stream adds 2 per update.
    EXPECT_NE(r.output.find("About to startroom\n0\n1\n5\nps_asset\n2\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Entering main loop.\n**********************************.\n5\n7\n9\n"), std::string::npos)
        << r.output;
    const Frame fr = ReadFrame(dir_ / "frame.ppm");
    ASSERT_EQ(fr.width, 64u) << r.output;
    EXPECT_TRUE(Block(fr, 30, 22, 34, 26, kRed)) << "the region's centre";
}

} // namespace
