// The particle type, emitter and system settings in games run through the built player: what the type and emitter
// setters store, read back through particle_get_info; clearing types and emitters; emitters destroyed, disabled
// and made by a particle creation; particles cleared with and without their emitters; and the colours a colour
// override and a system colour give the drawn particles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0x0000FF, kYellow = 0x00FFFF;

class ParticleSettingsGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_particle_settings");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One instance runs the Create script and then the Step script until `frames` frames are drawn; assets adds
    // more chunks to the game.
    EntryRunResult Run(const std::string& create, const std::string& step, int frames,
                       const std::function<void(GameDataWriter&)>& assets = {}) {
        GameDataWriter w;
        w.general.gameName = "ParticleSettings";
        if (assets) assets(w);
        if (!GameRun_AddOneObject(w, create, step, false)) return {};
        const std::string game = (dir_ / "particles.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                         "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)});
    }
    fs::path dir_;
};

// Script: info = the information struct of system ps; then each key of its first emitter's struct (or of that
// emitter's particle type struct when `type` is set) printed in turn.
std::string PrintInfo(const std::vector<std::string>& keys, bool type) {
    std::string s = "info = particle_get_info(ps)\nem = array_get(struct_get(info, \"emitters\"), 0)\n";
    if (type) s += "em = struct_get(em, \"parttype\")\n";
    for (const std::string& k : keys) s += "print(struct_get(em, \"" + k + "\"))\n";
    return s;
}

// The setters of a particle type store their values as given (an average for alpha2's middle), reported by the
// type struct of the emitter streaming it; part_type_clear gives back every default.
TEST_F(ParticleSettingsGameRun, TypeSettersReachTheTypeStructAndClearRestoresTheDefaults) {
    const std::vector<std::string> keys = {
        "frame",       "size_xmin",  "size_xmax",  "size_xincr",   "size_xwiggle", "size_ymin",  "size_ymax",
        "size_yincr",  "size_ywiggle", "xscale",   "yscale",       "speed_min",    "speed_max",  "speed_incr",
        "speed_wiggle", "dir_min",   "dir_max",    "dir_incr",     "dir_wiggle",   "grav_amount", "grav_dir",
        "ang_min",     "ang_max",    "ang_incr",   "ang_wiggle",   "ang_relative", "step_number", "step_type",
        "death_number", "death_type", "alpha1",    "alpha2",       "alpha3",       "life_min",   "life_max"};
    const std::string create = R"(
spawned = part_type_create()
t = part_type_create()
print(t)
part_type_subimage(t, 4)
part_type_size_x(t, 1, 2, 0.5, 0.25)
part_type_size_y(t, 3, 4, 0.75, 1.5)
part_type_scale(t, 2, 3)
part_type_speed(t, 1, 2, 0.5, 0.25)
part_type_direction(t, 10, 20, 1, 2)
part_type_gravity(t, 0.5, 90)
part_type_orientation(t, 5, 6, 7, 8, true)
part_type_step(t, 2, spawned)
part_type_death(t, -3, spawned)
part_type_alpha2(t, 1, 0)
part_type_life(t, 7, 9)
ps = part_system_create()
e = part_emitter_create(ps)
part_emitter_stream(ps, e, t, 2.9)
print("set")
)" + PrintInfo(keys, true) +
                               "part_type_alpha3(t, 0.25, 0.5, 0.75)\nprint(\"alpha3\")\n" +
                               PrintInfo({"alpha1", "alpha2", "alpha3"}, true) +
                               "part_type_clear(t)\nprint(\"cleared\")\n" + PrintInfo(keys, true) +
                               "print(part_type_exists(t))\ngame_end()\n";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"ref particle_type 1", "set",
                            // frame, the x size block, the y size block, the scales
                            "4", "1", "2", "0.50", "0.25", "3", "4", "0.75", "1.50", "2", "3",
                            // speed, direction, gravity, orientation
                            "1", "2", "0.50", "0.25", "10", "20", "1", "2", "0.50", "90", "5", "6", "7", "8", "1",
                            // step and death spawning, alphas, life
                            "2", "0", "-3", "0", "1", "0.50", "0", "7", "9",
                            "alpha3", "0.25", "0.50", "0.75",
                            "cleared", "0", "1", "1", "0", "0", "1", "1", "0", "0", "1", "1", "0", "0", "0", "0",
                            "0", "0", "0", "0", "0", "270", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "1",
                            "1", "100", "100", "1"});
}

// The emitter setters store their values on an emitter in use, reported by its struct; part_emitter_clear gives
// the emitter its defaults back. part_emitter_exists answers 0, without an error, for an emitter or system that is
// not there, a struct, and a handle of another kind, and so does part_emitter_destroy on them; a time unit other
// than 0 or 1 is refused naming argument 5.
TEST_F(ParticleSettingsGameRun, EmitterSettersReachTheEmitterStructAndClearRestoresTheDefaults) {
    const std::vector<std::string> keys = {"number",       "relative",     "delay_min",     "delay_max",
                                           "delay_unit",   "interval_min", "interval_max",  "interval_unit",
                                           "enabled",      "mode"};
    const std::string create = R"(
t = part_type_create()
ps = part_system_create()
e = part_emitter_create(ps)
print(e)
part_emitter_stream(ps, e, t, 2.9)
part_emitter_relative(ps, e, true)
part_emitter_delay(ps, e, 1, 2, 1)
part_emitter_interval(ps, e, 3, 4, 0)
part_emitter_enable(ps, e, false)
print("set")
)" + PrintInfo(keys, false) +
                               "part_emitter_clear(ps, e)\nprint(\"cleared\")\n" + PrintInfo(keys, false) +
                               "print(part_emitter_exists(ps, 99))\nprint(part_emitter_exists(99, 0))\n"
                               "print(part_emitter_exists(@@NewObject@@(), e))\nprint(part_emitter_exists(ps, t))\n"
                               "part_emitter_destroy(ps, e)\npart_emitter_destroy(ps, e)\n"
                               "part_emitter_destroy(ps, 99)\n"
                               "print(part_emitter_exists(ps, e))\n"
                               "print(\"refused\")\npart_emitter_delay(ps, e, 1, 3, 2)\nprint(\"not reached\")\n";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"ref particle_emitter 0", "set", "2", "1", "1", "2", "1", "3", "4", "0", "0", "-1",
                            "cleared", "0", "0", "0", "0", "1", "0", "0", "1", "1", "-1", "0", "0", "0", "0", "0",
                            "refused"});
    EXPECT_NE(r.output.find("part_emitter_delay invalid argument 5 expecting a time source unit"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// Particles made with a colour override are drawn in that colour whatever their type's colour, a system colour
// tints its particles, emitters destroyed keep their particles alive, a particle creation in a system whose only
// emitter is disabled adds an emitter, and clearing a system's particles or the whole system leaves nothing drawn.
TEST_F(ParticleSettingsGameRun, ParticlesAreColouredClearedAndOutliveTheirEmitters) {
    const std::string create = R"(
t = part_type_create()
part_type_shape(t, 2)
part_type_size(t, 0.25, 0.25, 0, 0)
part_type_colour1(t, 16711680)
red = part_system_create()
part_particles_create_color(red, 16, 16, t, 255, 3)
print(part_particles_count(red))
print(part_emitter_exists(red, 0))
print(part_emitter_create(red))
part_emitter_destroy_all(red)
print(part_emitter_exists(red, 0))
print(part_emitter_exists(red, 1))
print(part_particles_count(red))
white = part_type_create()
part_type_shape(white, 2)
part_type_size(white, 0.25, 0.25, 0, 0)
tinted = part_system_create()
part_system_color(tinted, 65535, 1)
e = part_emitter_create(tinted)
part_emitter_enable(tinted, e, false)
part_particles_create(tinted, 48, 16, white, 2)
print(part_emitter_exists(tinted, 1))
print(part_particles_count(tinted))
cleared = part_system_create()
part_particles_create(cleared, 16, 40, white, 2)
part_particles_clear(cleared)
print(part_particles_count(cleared))
print(part_emitter_exists(cleared, 0))
emptied = part_system_create()
part_particles_create(emptied, 48, 40, white, 2)
part_system_clear(emptied)
print(part_particles_count(emptied))
print(part_emitter_exists(emptied, 0))
print(part_system_exists(emptied))
)";
    const EntryRunResult r = Run(create, "", 2);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    RoomRun_ExpectBlock(r, {"3", "1", "ref particle_emitter 1", "0", "0", "3", "1", "2", "0", "1", "0", "0", "1"});
    GameRun_ExpectDrawn(r, dir_,
                        {{10, 10, 22, 22, kRed, "the override's red, not the type's blue, after the emitters went"},
                         {42, 10, 54, 22, kYellow, "white particles tinted by the system's yellow"},
                         {0, 28, 64, 48, 0, "nothing left of the cleared systems"}});
}

// The information struct of a particle-system asset, and of a system made from it: the asset's emitters from its
// last to its first, as a system made from it holds them; an asset index that names no asset is refused.
TEST_F(ParticleSettingsGameRun, AnAssetsInformationListsItsEmittersAsASystemMadeFromItHoldsThem) {
    const std::string create = R"(
info = particle_get_info(0)
print(struct_get(info, "name"))
print(struct_get(info, "xorigin"))
print(struct_get(info, "yorigin"))
print(struct_get(info, "oldtonew"))
ems = struct_get(info, "emitters")
print(array_length(ems))
print(struct_get(array_get(ems, 0), "name"))
print(struct_get(array_get(ems, 0), "ind"))
print(struct_get(array_get(ems, 0), "number"))
print(struct_get(array_get(ems, 1), "name"))
print(struct_get(array_get(ems, 1), "mode"))
ps = part_system_create(0)
live = particle_get_info(ps)
print(struct_get(live, "name"))
print(struct_get(array_get(struct_get(live, "emitters"), 0), "name"))
print(struct_get(part_system_get_info(part_system_create()), "emitters"))
print("refused")
particle_get_info(5)
print("not reached")
)";
    const EntryRunResult r = Run(create, "", 1, [](GameDataWriter& w) {
        ParticleEmitterSpec a, b;
        a.name = "em_a";
        a.mode = 1;
        a.number = 3;
        b.name = "em_b";
        b.number = 2;
        ParticleSystemSpec sys;
        sys.name = "ps_asset";
        sys.xorigin = 5;
        sys.yorigin = 6;
        sys.drawOrder = 1;
        sys.emitters = {0, 1};
        ParticleChunks_Add(w, {a, b}, {sys});
    });
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"ps_asset", "5", "6", "0", "2", "em_b", "ref particle_emitter 0", "2", "em_a", "1",
                            "ps_asset", "em_b", "0", "refused"});
    EXPECT_NE(r.output.find("particle_get_info argument 1 invalid reference to (particle_system_resource) - "
                            "requested 5"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// A particle that dies spawns its death particles where it was, and they move by their type's speed and direction
// from that same update on: the red one lives two updates, then three green ones go down 8 pixels an update.
TEST_F(ParticleSettingsGameRun, ADyingParticleSpawnsItsDeathTypeWhichMovesAsItsTypeSays) {
    const std::string create = R"(
u = part_type_create()
part_type_shape(u, 2)
part_type_size(u, 0.25, 0.25, 0, 0)
part_type_colour1(u, 65280)
part_type_speed(u, 8, 8, 0, 0)
part_type_direction(u, 270, 270, 0, 0)
t = part_type_create()
part_type_shape(t, 2)
part_type_size(t, 0.25, 0.25, 0, 0)
part_type_colour1(t, 255)
part_type_life(t, 2, 2)
part_type_death(t, 3, u)
ps = part_system_create()
part_particles_create(ps, 16, 8, t, 1)
print(part_particles_count(ps))
)";
    const EntryRunResult r = Run(create, "print(part_particles_count(ps))", 3);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // The Step of each frame runs before that frame's update.
    RoomRun_ExpectBlock(r, {"1", "**********************************.", "Entering main loop.",
                            "**********************************.", "1", "1", "3"});
    // The room has no background, so the window keeps what earlier frames drew: the green squares' lowest edge
    // shows where they are now, 16 below where the red one died after two moves.
    GameRun_ExpectDrawn(r, dir_,
                        {{10, 24, 22, 31, 0x00FF00, "the death particles after their second move"},
                         {0, 32, 64, 48, 0, "nothing further down"}});
}

// Streaming emitters' timers counted in frames: one with a delay of 3 and an interval of 2 emits its 2 in the third
// update and then in every second one; one with neither emits its 1 in every update. Each Step reads the counts
// before its frame's update.
TEST_F(ParticleSettingsGameRun, AStreamsDelayAndIntervalInFramesDecideWhenItEmits) {
    const std::string create = R"(
t = part_type_create()
ps = part_system_create()
e = part_emitter_create(ps)
part_emitter_region(ps, e, 16, 16, 16, 16, 0, 0)
part_emitter_stream(ps, e, t, 2)
part_emitter_delay(ps, e, 3, 3, 1)
part_emitter_interval(ps, e, 2, 2, 1)
every = part_system_create()
f = part_emitter_create(every)
part_emitter_stream(every, f, t, 1)
)";
    const EntryRunResult r =
        Run(create, "show_debug_message(\"{0} {1}\", part_particles_count(ps), part_particles_count(every))", 8);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"**********************************.", "0 0", "0 1", "0 2", "2 3", "2 4", "4 5", "4 6",
                            "6 7"});
}

// A relative emitter's number counts per area of its region: 10 over 100 x 100 pixels bursts 3 particles, where
// the same emitter made not relative again bursts 10.
TEST_F(ParticleSettingsGameRun, ARelativeEmittersNumberCountsPerArea) {
    const std::string create = R"(
t = part_type_create()
ps = part_system_create()
e = part_emitter_create(ps)
part_emitter_region(ps, e, 0, 100, 0, 100, 0, 0)
part_emitter_relative(ps, e, true)
part_emitter_burst(ps, e, t, 10)
print(part_particles_count(ps))
part_emitter_relative(ps, e, false)
part_emitter_burst(ps, e, t, 10)
print(part_particles_count(ps))
game_end()
)";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"3", "13", "###game_end###0"});
}

// The drawn size of a square particle (the shape's square fills about seven eighths of its 64 pixels at size 1):
// part_type_scale stretches it, and part_type_size_x and part_type_size_y size its two sides apart.
TEST_F(ParticleSettingsGameRun, ScaleAndTheSizesOfEachSideShapeTheDrawnParticle) {
    const std::string create = R"(
wide = part_type_create()
part_type_shape(wide, 2)
part_type_size(wide, 0.25, 0.25, 0, 0)
part_type_scale(wide, 2, 0.5)
part_type_colour1(wide, 255)
tall = part_type_create()
part_type_shape(tall, 2)
part_type_size_x(tall, 0.125, 0.125, 0, 0)
part_type_size_y(tall, 0.5, 0.5, 0, 0)
part_type_colour1(tall, 65280)
ps = part_system_create()
part_particles_create(ps, 24, 8, wide, 1)
part_particles_create(ps, 56, 24, tall, 1)
)";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{10, 5, 37, 11, kRed, "32 wide and 8 high about (24, 8)"},
                         {0, 13, 44, 48, 0, "nothing below it"},
                         {40, 0, 50, 48, 0, "nothing between them"},
                         {53, 11, 59, 37, 0x00FF00, "8 wide and 32 high about (56, 24)"},
                         {53, 0, 64, 8, 0, "nothing above it"}});
}

// part_type_orientation turns the drawn particle: a wide particle at a quarter turn stands tall, and so does one
// whose angle follows its direction of a quarter turn.
TEST_F(ParticleSettingsGameRun, OrientationTurnsTheDrawnParticle) {
    const std::string create = R"(
turned = part_type_create()
part_type_shape(turned, 2)
part_type_size(turned, 0.25, 0.25, 0, 0)
part_type_scale(turned, 2, 0.5)
part_type_colour1(turned, 255)
part_type_orientation(turned, 90, 90, 0, 0, false)
follows = part_type_create()
part_type_shape(follows, 2)
part_type_size(follows, 0.25, 0.25, 0, 0)
part_type_scale(follows, 2, 0.5)
part_type_colour1(follows, 65280)
part_type_direction(follows, 90, 90, 0, 0)
part_type_orientation(follows, 0, 0, 0, 0, true)
ps = part_system_create()
part_particles_create(ps, 16, 24, turned, 1)
part_particles_create(ps, 48, 24, follows, 1)
)";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{13, 11, 19, 37, kRed, "8 wide and 32 high about (16, 24)"},
                         {0, 0, 11, 48, 0, "nothing left of it"},
                         {21, 0, 43, 48, 0, "nothing between them"},
                         {45, 11, 51, 37, 0x00FF00, "turned by its direction"},
                         {53, 0, 64, 48, 0, "nothing right of it"}});
}

// A sprite particle that does not animate shows the image part_type_subimage gives it: image 1 of a red and green
// sprite is green, and without a subimage the particle shows image 0.
TEST_F(ParticleSettingsGameRun, ASpriteParticleShowsItsSubimage) {
    const std::string create = R"(
second = part_type_create()
part_type_sprite(second, 0, false, false, false)
part_type_subimage(second, 1)
first = part_type_create()
part_type_sprite(first, 0, false, false, false)
ps = part_system_create()
part_particles_create(ps, 16, 16, second, 1)
part_particles_create(ps, 40, 16, first, 1)
)";
    const EntryRunResult r = Run(create, "", 1, [](GameDataWriter& w) {
        SpriteChunk_Add(w, GameRun_AddTwoSquares(w, 0xFF0000FFu, 0xFF00FF00u),
                        {SpriteSpec::Bitmap("spr_two", 8, 8, {0, 1})});
    });
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{17, 17, 23, 23, 0x00FF00, "image 1 from (16, 16)"},
                         {41, 17, 47, 23, kRed, "image 0 from (40, 16)"},
                         {0, 26, 64, 48, 0, "nothing below them"}});
}

// The alphas over a particle's life: at half its life (the first update of a life of 2) a particle shows its
// middle alpha, which part_type_alpha3 gives as set and part_type_alpha2 as the mean of its two.
TEST_F(ParticleSettingsGameRun, AParticleAtHalfItsLifeShowsItsMiddleAlpha) {
    const std::string create = R"(
hidden = part_type_create()
shown = part_type_create()
half = part_type_create()
part_type_alpha3(hidden, 1, 0, 1)
part_type_alpha3(shown, 0, 1, 0)
part_type_alpha2(half, 1, 0)
ps = part_system_create()
)";
    std::string make;
    const char* types[] = {"hidden", "shown", "half"};
    for (int i = 0; i < 3; ++i) {
        const std::string t = types[i];
        make += "part_type_shape(" + t + ", 2)\npart_type_size(" + t + ", 0.25, 0.25, 0, 0)\npart_type_colour1(" + t +
                ", 255)\npart_type_life(" + t + ", 2, 2)\npart_particles_create(ps, " + std::to_string(10 + 22 * i) +
                ", 16, " + t + ", 1)\n";
    }
    const EntryRunResult r = Run(create + make, "", 1);
    ASSERT_EQ(r.status, 0) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{5, 11, 15, 21, 0, "alpha 0 at half its life"}, {27, 11, 37, 21, kRed, "alpha 1 at half"}});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u);
    for (uint32_t y = 11; y < 21; ++y)
        for (uint32_t x = 49; x < 59; ++x) {
            const uint32_t p = f.At(x, y);
            EXPECT_EQ(p & 0xFFFF00u, 0u) << x << ", " << y;
            EXPECT_NEAR(double(p & 0xFFu), 127.5, 3) << "half the red at (" << x << ", " << y << ")";
        }
}

// Gravity adds to a particle's motion at every update: pulled down by 4 an update from rest, it falls 4 and then 8
// more, so after two updates it stands 12 below where it was made. The room has no background, so the frame keeps
// the earlier places too: the lowest edge tells.
TEST_F(ParticleSettingsGameRun, GravityPullsAParticleFasterEachUpdate) {
    const std::string create = R"(
t = part_type_create()
part_type_shape(t, 2)
part_type_size(t, 0.25, 0.25, 0, 0)
part_type_colour1(t, 255)
part_type_gravity(t, 4, 270)
ps = part_system_create()
part_particles_create(ps, 32, 8, t, 1)
)";
    const EntryRunResult r = Run(create, "", 2);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{26, 20, 38, 26, kRed, "about (32, 20)"}, {0, 28, 64, 48, 0, "nothing further down"}});
}

// A destroyed system is destroyed again without an error, but clearing it is refused as an invalid reference.
TEST_F(ParticleSettingsGameRun, ClearingADestroyedSystemIsRefused) {
    const std::string create = R"(
ps = part_system_create()
part_system_destroy(ps)
part_system_destroy(ps)
print(part_system_exists(ps))
print("destroyed twice")
part_system_clear(ps)
print("not reached")
)";
    const EntryRunResult r = Run(create, "", 1);
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"0", "destroyed twice"});
    EXPECT_NE(r.output.find("part_system_clear argument 1 invalid reference to (particle_system_instance) - "
                            "requested 0 max is"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// part_system_clear takes a system back to depth 0: one moved to depth 50 is drawn from a layer at 50 until it is
// cleared, then from a layer at 0, its emitters gone.
TEST_F(ParticleSettingsGameRun, ClearingASystemTakesItBackToDepthZero) {
    const std::string create = R"(
ps = part_system_create()
part_emitter_create(ps)
part_system_depth(ps, 50)
)";
    const std::string step = R"(
print(layer_get_depth(part_system_get_layer(ps)))
part_system_clear(ps)
print(layer_get_depth(part_system_get_layer(ps)))
print(part_emitter_exists(ps, 0))
game_end()
)";
    const EntryRunResult r = Run(create, step, 2);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"50", "0", "0", "###game_end###0"});
}

}  // namespace
