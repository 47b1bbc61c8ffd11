// Particle types, systems, emitters and one update: slot reuse, emission counts and timers, death and spawning,
// motion in a global-space system, colours over life, frozen disabled emitters, and random draws that a seed
// reproduces.
#include <cmath>

#include "tests/particles/ParticleFixture.h"

namespace {

// A new type takes the lowest free slot: with 0 to 5 taken and 3 destroyed, the next two creations
// give 3 and then 6. Freeing all types starts the count at 0 again.
TEST_F(ParticleTest, TypeSlotsAreReusedLowestFirst) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ParticleType_Create(), i);
    ParticleType_Destroy(3);
    EXPECT_FALSE(ParticleType_Exists(3));
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Create(), 6);
    ParticleType_FreeAll();
    EXPECT_EQ(ParticleType_Create(), 0);
    // Clearing gives every default back, additive included.
    CParticleType* t = ParticleType_Get(0);
    // These three fields get values that differ from their defaults, so the checks below can tell
    // a reset from a clear that does nothing. The pointer is read again after the clear, which
    // therefore has to reset the type in its slot and not move it.
    t->additive = 1;
    t->life_min = 3;
    t->grav_dir = 0;
    ParticleType_Clear(0);
    EXPECT_EQ(t->additive, 0);
    EXPECT_EQ(t->life_min, 100);
    EXPECT_EQ(t->grav_dir, 270.0f);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_EQ(t->colour[0], 0xFFFFFFu);
}

TEST_F(ParticleTest, LivesLieInTheRangeWithoutReachingItsMaximum) {
    // {life_min, life_max, shortest and longest life seen}; lives past 2^24 are not rounded to their neighbours.
    const struct {
        // The upper bound is left out, so 10 to 15 gives 10 to 14. The second case starts at 2^24
        // + 1, which a 32-bit float cannot hold: a life computed in float would come out as
        // 16777216 or 16777218, and the expected shortest life of 16777217 would not be seen.
        int32_t min, max, lo, hi;
    } cases[] = {{10, 15, 10, 14}, {16777217, 16777219, 16777217, 16777218}};
    for (const auto& c : cases) {
        const int32_t t = ParticleType_Create();
        ParticleType_Get(t)->life_min = c.min;
        ParticleType_Get(t)->life_max = c.max;
        const int32_t s = NewSystem();
        // The ends of the range are compared exactly, so the draw has to be large: with five
        // possible lives, the chance that 2000 particles miss one of them is practically nil. The
        // system has no emitter yet, and this call makes emitter 0 to hold the particles.
        ParticleSystem_CreateParticles(s, 0, 0, t, 0xFFFFFF, 2000);
        CParticleEmitter* e = Emitter(s, 0);
        ASSERT_EQ(e->particleCount, 2000);
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int i = 0; i < e->particleCount; ++i) {
            lo = std::min(lo, e->particles[i]->life);
            hi = std::max(hi, e->particles[i]->life);
        }
        EXPECT_EQ(lo, c.lo) << c.min;
        EXPECT_EQ(hi, c.hi) << c.min;
    }
}

TEST_F(ParticleTest, DyingEmitterSlotsAreReusedOnlyOnceTheirParticlesAreGone) {
    const int32_t t = ParticleType_Create();
    // Equal bounds take the randomness out: these particles live exactly 2 updates, which the
    // counts below rely on.
    ParticleType_Get(t)->life_min = ParticleType_Get(t)->life_max = 2;
    const int32_t s = NewSystem();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleSystem_AddEmitter(s), i);
    ParticleEmitter_AddParticles(ParticleSystem_Get(s), Emitter(s, 1), 0, 0, t, 4, false, 0);
    // The global count is compared with its own earlier value. It has to fall as soon as the
    // emitter is destroyed, although the slot itself stays taken until the four particles are
    // gone.
    const int32_t inUse = g_ParticleEmittersInUse;
    ParticleEmitter_Destroy(s, 1);
    EXPECT_EQ(g_ParticleEmittersInUse, inUse - 1);
    EXPECT_EQ(ParticleSystem_AddEmitter(s), 3) << "the dying slot is not taken";
    // The particles reach age 1 in the first update, so 4 are left, and die at age 2 in the
    // second. Only these updates free slot 1, so the next creation must come after them to get 1
    // and not 4.
    EXPECT_EQ(Counts(s, 3), (std::vector<int32_t>{4, 0, 0})) << "a dying emitter still ages its particles";
    EXPECT_EQ(ParticleSystem_AddEmitter(s), 1);
    EXPECT_EQ(ParticleSystem_AddEmitter(99), -1);
}

// A system nothing updates: an emitter destroyed without particles is free at once, so making and destroying
// emitters keeps the array at one slot; one destroyed with particles keeps its slot while they live.
TEST_F(ParticleTest, EmptyDestroyedEmittersAreFreeWithoutAnUpdate) {
    const int32_t t = ParticleType_Create();
    const int32_t s = NewSystem();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ParticleSystem_AddEmitter(s), 0);
        ParticleEmitter_Destroy(s, 0);
    }
    EXPECT_EQ(ParticleSystem_Get(s)->emitterCount, 1);
    // The last destroy in the loop left slot 0 free, so this emitter is 0 again. It then gets
    // particles before it is destroyed, the one difference from the emitters of the loop.
    const int32_t e = ParticleSystem_AddEmitter(s);
    ParticleEmitter_AddParticles(ParticleSystem_Get(s), Emitter(s, e), 0, 0, t, 3, false, 0);
    ParticleEmitter_Destroy(s, e);
    EXPECT_EQ(ParticleSystem_AddEmitter(s), 1) << "the dying slot with particles is not taken";
    ParticleEmitter_Destroy(s, 1);
    EXPECT_EQ(ParticleSystem_AddEmitter(s), 1);
    // A reused slot must not keep the flag its destroyed predecessor left, or the new emitter
    // would count as dying. The 3 particles counted next belong to dying emitter 0, which still
    // takes up one of the two slots.
    EXPECT_FALSE(Emitter(s, 1)->dying);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
    EXPECT_EQ(ParticleSystem_Get(s)->emitterCount, 2);
}

TEST_F(ParticleTest, EmissionCountsFollowNumberChanceAndArea) {
    const int32_t t = ParticleType_Create();
    const int32_t s = NewSystem();
    CParticleSystem* ps = ParticleSystem_Get(s);
    const int32_t ei = ParticleSystem_AddEmitter(s);
    CParticleEmitter* e = Emitter(s, ei);
    e->xmax = e->ymax = 100;
    e->relative = 1;
    ParticleEmitter_Emit(s, ei, t, 10);
    EXPECT_EQ(e->particleCount, 3) << "10 per 100 x 100 relative: 3";
    e->relative = 0;
    ParticleSystem_ClearParticles(s);
    // Nothing updates the system here, so no particle ages or dies and the emitter's count after
    // the last emission is the total of all 3000.
    int emitted = 0;
    for (int i = 0; i < 3000; ++i) {
        ParticleEmitter_EmitRegion(ps, e, 0, 0, 10, 10, 0, 0, t, -3);
        emitted = e->particleCount;
    }
    // The expected total is 3000 / 3 = 1000 with a standard deviation of about 26, so the margin
    // of 100 leaves room for nearly four deviations. For 2.25 below it is 4000 x 2.25 = 9000 with
    // a deviation of about 27.
    EXPECT_NEAR(emitted, 1000, 100) << "-3: one particle on about a third of the emissions";
    ParticleSystem_ClearParticles(s);
    for (int i = 0; i < 4000; ++i) ParticleEmitter_EmitRegion(ps, e, 0, 0, 10, 10, 0, 0, t, 2.25f);
    EXPECT_NEAR(e->particleCount, 9000, 200) << "2.25: two, or three a quarter of the time";
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_EmitRegion(ps, e, 0, 0, 10, 10, 0, 0, t, -0.5f);
    EXPECT_EQ(e->particleCount, 0) << "a chance above -1 emits nothing";
    // Every shape keeps its particles inside the region; the line puts them on its diagonal.
    for (int32_t shape : {0, 1, 2, 3})
        for (int32_t distribution : {0, 1, 2}) {
            // Clearing first makes the count exactly 200 and keeps particles of the previous shape
            // out of the checks. The region passed in the next call starts at (10, 20) and is 40 x
            // 40, and it applies instead of the emitter's own 100 x 100.
            ParticleSystem_ClearParticles(s);
            ParticleEmitter_EmitRegion(ps, e, 10, 20, 40, 40, shape, distribution, t, 200);
            ASSERT_EQ(e->particleCount, 200);
            for (int i = 0; i < 200; ++i) {
                const Particle* p = e->particles[i];
                // The position is scaled to 0..1 across the region, so one check fits all sizes: a
                // particle at (30, 40) gives u = v = 0.5, the centre.
                const float u = (p->x - 10) / 40, v = (p->y - 20) / 40;
                ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << shape << " " << distribution;
                if (shape == 1) {
                    // Shape 1 is the ellipse that touches the region's sides: radius 0.5 in scaled
                    // units, 0.25 squared. The extra 0.0001 allows for float rounding.
                    EXPECT_LE((u - .5f) * (u - .5f) + (v - .5f) * (v - .5f), 0.2501f);
                }
                if (shape == 2) {
                    // Shape 2 is the diamond between the middles of the sides: the two distances
                    // from the centre add up to at most 0.5. A corner of the region would give 1
                    // and fail.
                    EXPECT_LE(std::fabs(u - .5f) + std::fabs(v - .5f), 0.5001f);
                }
                if (shape == 3) {
                    EXPECT_NEAR(u, v, 1e-5);
                }
            }
        }
}

TEST_F(ParticleTest, StreamingTimersCountFramesAndSeconds) {
    const int32_t t = ParticleType_Create();
    struct Case {
        const char* what;
        int32_t mode;
        double delay, interval;
        std::vector<int32_t> counts;
    };
    // Each list holds the particle count after each of six updates. A type's default life is 100,
    // so nothing dies meanwhile and a rise marks an emission: with an interval of 3 they come in
    // updates 3 and 6.
    const Case cases[] = {
        {"interval 0: every update", 0, 0, 0, {1, 2, 3, 4, 5, 6}},
        {"interval 3: every third", 0, 0, 3, {0, 0, 1, 1, 1, 2}},
        {"delay 5, interval 0: the fifth and every one after", 0, 5, 0, {0, 0, 0, 0, 1, 2}},
        {"burst without a delay: never from the update", 1, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"burst with delay 2: once", 1, 2, 0, {0, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const int32_t s = NewSystem();
        const int32_t ei = ParticleSystem_AddEmitter(s);
        CParticleEmitter* e = Emitter(s, ei);
        e->mode = c.mode;
        e->delay_min = e->delay_max = c.delay;
        e->interval_min = e->interval_max = c.interval;
        // The resets draw the remaining times from the bounds, so they must follow the bounds.
        // Without them the timers would still run on what they held before.
        ParticleEmitter_ResetDelay(e);
        ParticleEmitter_ResetInterval(e);
        ParticleEmitter_Stream(s, ei, t, 1);
        EXPECT_EQ(Counts(s, 6), c.counts) << c.what;
        ParticleSystem_Destroy(s);
    }
    // Seconds count the frame's delta time: 0.25 s steps reach an interval of 0.5 s every second update.
    g_ParticleHooks.deltaTime = [] { return int64_t(250000); };
    // The hook gives the frame time in microseconds, 250000 for 0.25 s. It matters only to timers
    // whose unit is 0, seconds; unit 1 counts updates.
    const int32_t s = NewSystem();
    CParticleEmitter* e = Emitter(s, ParticleSystem_AddEmitter(s));
    e->mode = 0;
    e->interval_unit = 0;
    e->interval_min = e->interval_max = 0.5;
    ParticleEmitter_ResetInterval(e);
    ParticleEmitter_Stream(s, 0, t, 1);
    // The timer reaches 0.5 s in updates 2 and 4. Both 0.25 and 0.5 are exact in binary, so
    // rounding cannot push an emission into the next update.
    EXPECT_EQ(Counts(s, 4), (std::vector<int32_t>{0, 1, 1, 2}));
    // A frames range: whole frames from the lower bound; a range under one frame gives the lower bound.
    e->delay_min = 10;
    e->delay_max = 20;
    e->delay_unit = 1;
    // As with lives, the upper bound is not reached: 10 to 20 gives whole frames from 10 to 19.
    // Many draws are made because a single one could fall in the range by luck.
    for (int i = 0; i < 200; ++i) {
        ParticleEmitter_ResetDelay(e);
        ASSERT_TRUE(e->delayRemaining >= 10 && e->delayRemaining <= 19 && e->delayRemaining == std::floor(e->delayRemaining));
    }
    e->delay_max = 10.5;
    ParticleEmitter_ResetDelay(e);
    EXPECT_EQ(e->delayRemaining, 10);
}

TEST_F(ParticleTest, DeathAndStepSpawningAndTheSameTypeRefusal) {
    const int32_t spark = ParticleType_Create(), shell = ParticleType_Create();
    CParticleType* sh = ParticleType_Get(shell);
    sh->life_min = sh->life_max = 1;
    sh->death_type = spark;
    sh->death_number = 3;
    const int32_t s = NewSystem();
    // Two shells that both die in the first update leave 2 x 3 = 6 sparks, and none of the shells
    // may remain among them.
    ParticleSystem_CreateParticles(s, 5, 5, shell, 0, 2);
    ParticleSystem_Update(s);
    CParticleEmitter* e = Emitter(s, 0);
    ASSERT_EQ(e->particleCount, 6) << "life 1: removed in the first update, spawning its death particles";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e->particles[i]->type, spark);
    // Spawning its own type on step is refused at every update of every particle; as death type it is allowed.
    CParticleType* sp = ParticleType_Get(spark);
    sp->step_type = spark;
    sp->step_number = 1;
    {
        // The refusal is reported as an error, which this scope holds back and records, so that
        // the test can go on and ask whether it was raised.
        ErrorSuppressScope quiet;
        ParticleSystem_Update(s);
        EXPECT_TRUE(quiet.Raised());
    }
    EXPECT_EQ(e->particleCount, 6);
    sp->step_number = 0;
    sp->death_type = spark;
    sp->death_number = 1;
    sp->life_min = sp->life_max = 3;
    ParticleSystem_Update(s);
    EXPECT_EQ(e->particleCount, 6) << "each dies at age 3 and spawns one of its own type";
}

TEST_F(ParticleTest, ASameTypeErrorThrownIntoTheGameStillRemovesTheDead) {
    // A shell that dies at once leaving a spark, then a particle that spawns its own type: the error ends the pass
    // as a script exception, which the game catches (part_system_update in a try) before it updates again.
    const int32_t spark = ParticleType_Create(), shell = ParticleType_Create(), self = ParticleType_Create();
    CParticleType* sh = ParticleType_Get(shell);
    sh->life_min = sh->life_max = 1;
    sh->death_type = spark;
    sh->death_number = 1;
    ParticleType_Get(self)->step_type = self;
    ParticleType_Get(self)->step_number = 1;
    const int32_t s = NewSystem();
    // The shell goes in first, so its death is handled before the second particle's error ends the
    // pass. Both land in emitter 0, as the checks at the end show.
    ParticleSystem_CreateParticles(s, 0, 0, shell, 0, 1);
    ParticleSystem_CreateParticles(s, 0, 0, self, 0, 1);
    // The flag is global, so its old value is put back after the loop; otherwise later tests would
    // get exceptions for their errors as well.
    const bool throws = g_ErrorThrows;
    g_ErrorThrows = true;
    std::vector<int32_t> counts;
    for (int i = 0; i < 3; ++i) {
        bool thrown = false;
        try {
            ParticleSystem_Update(s);
        } catch (...) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        counts.push_back(ParticleSystem_ParticleCount(s));
    }
    g_ErrorThrows = throws;
    // The first update swaps the shell for one spark, which leaves 2 with the self-spawning
    // particle. A dead shell left in the list would die again in the next update and add another
    // spark, giving a growing count.
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 2, 2})) << "the dead shell is gone and spawns no second spark";
    const CParticleEmitter* e = Emitter(s, 0);
    // Removing the shell from the front moves the other particle up to index 0, and the spark it
    // left comes after it.
    EXPECT_EQ(e->particles[0]->type, self);
    EXPECT_EQ(e->particles[1]->type, spark);
}

TEST_F(ParticleTest, DestroyedTypesFreezeTheirParticlesUntilTheyDie) {
    const int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    type->speed_min = type->speed_max = 2;
    type->life_min = type->life_max = 3;
    const int32_t s = NewSystem();
    ParticleSystem_CreateParticles(s, 0, 0, t, 0, 1);
    ParticleSystem_Update(s);
    // The pointer is kept across updates and is good only while the particle lives. After the
    // third update, which ends its life of 3, only the count is read.
    const Particle* p = Emitter(s, 0)->particles[0];
    EXPECT_FLOAT_EQ(p->x, 2);
    ParticleType_Destroy(t);
    ParticleSystem_Update(s);
    EXPECT_FLOAT_EQ(p->x, 2) << "no longer moves";
    ParticleSystem_Update(s);
    // The life was drawn at birth and is held by the particle, so it can run out without the type.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0) << "but still dies at the end of its life";
}

TEST_F(ParticleTest, DisabledEmittersFreezeTheirParticles) {
    const int32_t t = ParticleType_Create();
    ParticleType_Get(t)->speed_min = ParticleType_Get(t)->speed_max = 1;
    const int32_t s = NewSystem();
    ParticleSystem_CreateParticles(s, 0, 0, t, 0, 1);
    CParticleEmitter* e = Emitter(s, 0);
    e->enabled = 0;
    ParticleSystem_Update(s);
    // A disabled emitter stops ageing as well as motion. Once enabled, the particle goes on from
    // age 0 and is 1 after the next update, with no catching up.
    EXPECT_EQ(e->particles[0]->age, 0);
    EXPECT_FLOAT_EQ(e->particles[0]->x, 0);
    e->enabled = 1;
    ParticleSystem_Update(s);
    EXPECT_EQ(e->particles[0]->age, 1);
}

TEST_F(ParticleTest, MotionGravityAndGlobalSpaceRotation) {
    const int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    type->speed_min = type->speed_max = 2;
    const int32_t s = NewSystem();
    CParticleSystem* ps = ParticleSystem_Get(s);
    // A global-space system last drawn turned by 90 degrees: direction 0 becomes up.
    ps->global_space = 1;
    // The matrix turns the motion, not the starting point: a step of 2 to the right becomes 2 up,
    // and since y grows downwards the particle goes from (10, 10) to (10, 8).
    ps->transform(0, 0) = 0;
    ps->transform(0, 1) = -1;
    ps->transform(1, 0) = 1;
    ps->transform(1, 1) = 0;
    ParticleSystem_CreateParticles(s, 10, 10, t, 0, 1);
    ParticleSystem_Update(s);
    const Particle* p = Emitter(s, 0)->particles[0];
    EXPECT_NEAR(p->x, 10, 1e-4);
    EXPECT_NEAR(p->y, 8, 1e-4);
    // Gravity pulls the motion down: speed 0 and gravity 1 towards 270 give direction 270 and speed 1.
    ParticleSystem_ClearParticles(s);
    // Global space is switched off so that the turn above does not affect the gravity check. The
    // gravity direction is left at its default of 270, which points down, so y rises to 1.
    ps->global_space = 0;
    type->speed_min = type->speed_max = 0;
    type->grav_amount = 1;
    ParticleSystem_CreateParticles(s, 0, 0, t, 0, 1);
    ParticleSystem_Update(s);
    // The earlier particle was cleared, so the pointer has to be fetched again before it is used.
    p = Emitter(s, 0)->particles[0];
    EXPECT_FLOAT_EQ(p->direction, 270);
    EXPECT_FLOAT_EQ(p->speed, 1);
    EXPECT_NEAR(p->y, 1, 1e-5);
    // Changing the increment of a type reaches its living particles at the next update.
    type->grav_amount = 0;
    type->speed_incr = 0.5f;
    ParticleSystem_Update(s);
    // The speed of 1 that gravity gave is kept and the new increment adds 0.5. Gravity is 0 by
    // now, so nothing else changes it.
    EXPECT_FLOAT_EQ(p->speed, 1.5f);
}

TEST_F(ParticleTest, ColoursOverLifeAndAtBirth) {
    const int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    type->life_min = type->life_max = 4;
    type->color_mode = kParticleColour_Three;
    type->colour[0] = 0x0000FF;
    type->colour[1] = 0x00FF00;
    type->colour[2] = 0xFF0000;
    type->alpha1 = 1;
    type->alpha2 = 0.5f;
    type->alpha3 = 0;
    const int32_t s = NewSystem();
    const int32_t e = ParticleSystem_AddEmitter(s);
    ParticleEmitter_AddParticles(ParticleSystem_Get(s), Emitter(s, e), 0, 0, t, 1, false, 0);
    const Particle* p = Emitter(s, e)->particles[0];
    EXPECT_EQ(p->colour, 0x0000FFu);
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    // Two updates of a life of 4 are the halfway point, where the second colour and second alpha
    // show unmixed.
    EXPECT_EQ(p->colour, 0x00FF00u) << "half life: the middle colour";
    EXPECT_FLOAT_EQ(p->alpha, 0.5f);
    // Later colour changes do not reach living particles.
    type->colour[2] = 0x000000;
    ParticleSystem_Update(s);
    // Colours hold red in the low byte. At age 3 of 4 green and blue are each at 127.5, rounded to
    // 0x80; if the new black had reached the particle, the blue would be missing and the colour
    // 0x008000.
    EXPECT_EQ(p->colour, 0x808000u) << "three quarters: halfway from green to the copied blue";
    // RGB ranges are drawn once at birth within their bounds.
    type->color_mode = kParticleColour_RGB;
    // The six entries are a lower and an upper bound for red, green and blue in turn. Green's
    // bounds are equal, so it must come out as exactly 30, while red stays below 20 and blue below
    // 250.
    const uint32_t ranges[6] = {10, 20, 30, 30, 200, 250};
    for (int k = 0; k < 6; ++k) type->colour[k] = ranges[k];
    ParticleEmitter_AddParticles(ParticleSystem_Get(s), Emitter(s, e), 0, 0, t, 50, false, 0);
    CParticleEmitter* em = Emitter(s, e);
    // Index 0 is still the three-colour particle from the first part, so the check starts at 1.
    for (int i = 1; i < em->particleCount; ++i) {
        const uint32_t c = em->particles[i]->colour;
        EXPECT_TRUE((c & 0xFF) >= 10 && (c & 0xFF) < 20 && ((c >> 8) & 0xFF) == 30 && (c >> 16) >= 200 && (c >> 16) < 250)
            << std::hex << c;
    }
}

TEST_F(ParticleTest, ASeedReproducesTheParticles) {
    auto run = [this] {
        // Each run starts from an empty state and the same seed, so the slots and the sequence of
        // draws match. That also makes the order in which the two calls below are evaluated
        // unimportant.
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
        Random_Seed(77);
        const int32_t t = ParticleType_Create();
        CParticleType* type = ParticleType_Get(t);
        type->speed_min = 1;
        type->speed_max = 3;
        type->dir_min = 0;
        type->dir_max = 360;
        type->dir_wiggle = 10;
        const int32_t s = NewSystem();
        CParticleEmitter* e = Emitter(s, ParticleSystem_AddEmitter(s));
        e->xmax = e->ymax = 50;
        e->distribution = kDistribution_Gaussian;
        ParticleEmitter_Emit(s, 0, t, 20);
        for (int i = 0; i < 5; ++i) ParticleSystem_Update(s);
        // The positions are copied out, because the second run frees the particles of the first.
        // They are compared without a tolerance: one draw more, or in another order, would show.
        std::vector<float> xs;
        for (int i = 0; i < e->particleCount; ++i) xs.push_back(e->particles[i]->x);
        return xs;
    };
    EXPECT_EQ(run(), run());
}

} // namespace

namespace {

// Types that spawn each other, or a type that spawns itself at a death in its first update, stop after one
// generation per update instead of running the update for ever.
TEST_F(ParticleTest, SpawnChainsAdvanceOneGenerationPerUpdate) {
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Get(a)->step_type = b;
    ParticleType_Get(a)->step_number = 1;
    ParticleType_Get(b)->step_type = a;
    ParticleType_Get(b)->step_number = 1;
    const int32_t s = NewSystem();
    ParticleSystem_CreateParticles(s, 0, 0, a, 0, 1);
    // The count triples from 1 to 3, 9 and 27, so a particle alive before an update accounts for
    // two more after it. With the default life of 100 none dies in between.
    EXPECT_EQ(Counts(s, 3), (std::vector<int32_t>{3, 9, 27}));
    const int32_t c = ParticleType_Create();
    CParticleType* t = ParticleType_Get(c);
    t->life_min = t->life_max = 1;
    t->death_type = c;
    t->death_number = 1;
    // A second system keeps the growing chain of the first out of these counts.
    const int32_t s2 = NewSystem();
    ParticleSystem_CreateParticles(s2, 0, 0, c, 0, 1);
    EXPECT_EQ(Counts(s2, 3), (std::vector<int32_t>{1, 1, 1})) << "each update the newest dies and leaves one";
}

} // namespace
