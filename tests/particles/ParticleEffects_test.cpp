// The effect presets: their 35 types made once after the types that exist, the particles each kind makes, sizes,
// the time factor from the game speed and the measured rate, and the two shared systems that effect_clear empties.
#include "particles/ParticleEffects.h"
#include "tests/particles/ParticleFixture.h"

namespace {

// Read by the hooks on every call, so a test changes the speed or the rate by assigning here.
double g_speed = 30, g_fps = 30;

class ParticleEffects : public ParticleTest {
  protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // These outlive a single test, and the last one leaves both at 60; equal values of 30 give
        // a time factor of 1.
        g_speed = g_fps = 30;
        g_ParticleHooks.gameSpeed = [] { return g_speed; };
        g_ParticleHooks.measuredFps = [] { return g_fps; };
    }
};

TEST_F(ParticleEffects, PresetTypesAreMadeOnceAfterTheExistingOnes) {
    ParticleType_Create();
    ParticleType_Create();
    // The presets are set up before the kind is looked at: 2 existing types plus 35 make 37. The
    // type made next gets index 37, and the second effect must leave the count at 38.
    Do("effect_create_above", {Num(12), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(g_ParticleTypes.count, 37) << "kind 12 makes nothing, but the types and systems are made";
    EXPECT_NE(ParticleSystem_Get(Effect_SystemAbove()), nullptr);
    EXPECT_NE(ParticleSystem_Get(Effect_SystemBelow()), nullptr);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 0);
    EXPECT_EQ(Text("part_type_create", {}), "ref particle_type 37");
    Do("effect_create_below", {Num(0), Num(5), Num(5), Num(0), Num(0xFF)});
    EXPECT_EQ(g_ParticleTypes.count, 38) << "no second set";
}

// Sizes 0 and 2 are small and large, and other values take the middle amount: size 5 gives 150
// firework particles, between 75 and 250.
TEST_F(ParticleEffects, KindsAndSizesMakeTheirParticles) {
    struct Case {
        int32_t kind, size, count;
    } cases[] = {
        {kEffect_Explosion, 0, 21}, {kEffect_Explosion, 2, 21}, {kEffect_Ring, 1, 1},     {kEffect_Firework, 0, 75},
        {kEffect_Firework, 5, 150}, {kEffect_Firework, 2, 250}, {kEffect_Smoke, 0, 6},    {kEffect_RisingSmoke, -1, 11},
        {kEffect_Smoke, 2, 16},     {kEffect_Star, 0, 1},       {kEffect_Cloud, 2, 1},    {kEffect_Rain, 0, 0},
        {kEffect_Snow, 2, 0},       {-1, 0, 0},
    };
    for (const Case& c : cases) {
        // Comes before the handle is read, as the shared system exists only after setup. Clearing
        // it then keeps the previous kind out of the count.
        Effect_SetupPresets();
        const int32_t s = Effect_SystemAbove();
        ParticleSystem_ClearParticles(s);
        Effect_Create(s, c.kind, 10, 10, c.size, 0x00FF00);
        EXPECT_EQ(ParticleSystem_ParticleCount(s), c.count) << "kind " << c.kind << " size " << c.size
                                                            << " (rain and snow need a room)";
    }
    // The small explosion: 20 in the caller's colour, one black puff.
    const int32_t s = Effect_SystemAbove();
    ParticleSystem_ClearParticles(s);
    Effect_Create(s, kEffect_Explosion, 10, 10, 0, 0x00FF00);
    const CParticleEmitter* e = ParticleSystem_Get(s)->emitters[0];
    int green = 0, black = 0;
    for (int i = 0; i < e->particleCount; ++i) {
        green += e->particles[i]->colour == 0x00FF00;
        black += e->particles[i]->colour == 0;
    }
    EXPECT_EQ(green, 20);
    EXPECT_EQ(black, 1);
    Do("effect_clear", {});
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleEffects, TheTimeFactorFollowsSpeedAndMeasuredRate) {
    struct Case {
        double speed, fps, factor;
    } cases[] = {{30, 30, 1}, {60, 60, 0.5}, {60, 40, 0.75}, {60, 20, 1}, {50, 45, 0.6}};
    for (const Case& c : cases) {
        g_speed = c.speed;
        g_fps = c.fps;
        EXPECT_DOUBLE_EQ(Effect_TimeFactor(), c.factor) << c.speed << " " << c.fps;
    }
    // At 60 and 60 a small explosion starts at speed 1 and lives 20 to 29 updates.
    g_speed = g_fps = 60;
    // Runs after the speed is changed, so that the effect is made at factor 0.5.
    Effect_SetupPresets();
    const int32_t s = Effect_SystemAbove();
    Effect_Create(s, kEffect_Explosion, 0, 0, 0, 0xFFFFFF);
    const CParticleEmitter* e = ParticleSystem_Get(s)->emitters[0];
    EXPECT_FLOAT_EQ(e->particles[0]->speed, 1);
    // Checks 20 of the 21 particles; the range is not claimed for the remaining one.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(e->particles[i]->life >= 20 && e->particles[i]->life <= 29) << e->particles[i]->life;
}

} // namespace
