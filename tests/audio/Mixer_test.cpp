// Block mixing against values worked out by hand: channel coefficients, resampling, loops, the start delay, the
// device conversion, buses; and the spatialiser's gains per speaker layout.
#include <cfloat>
#include <cmath>

#include "AudioFixture.h"
#include <cstring>

#include "audio/library/AudioEmitter.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/mixer/LevelEffects.h"

namespace {
constexpr float kEps = 1e-5f;
}

TEST_F(AudioCoreTest, MonoSourceAtTheListenerSpreadsEqually) {
    const float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_LOOPING, 1);
    zqalSourcePlay(s);
    std::vector<float> out = Mix(8);
    // d = 0: spread 0, so each of the two channels gets g / sqrt(2).
    for (float v : out) EXPECT_NEAR(v, 0.5f / std::sqrt(2.0f), kEps);
}

TEST_F(AudioCoreTest, StereoSourceOnMonoAnd51Devices) {
    const float samples[4] = {0.4f, -0.2f, 0.4f, -0.2f};
    const uint32_t b = NewBuffer(AL_FORMAT_STEREO_FLOAT32, samples, sizeof samples, 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_LOOPING, 1);
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    zqalSourcePlay(s);
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    std::vector<float> mono = Mix(4);
    for (float v : mono) EXPECT_NEAR(v, 0.707f * 0.4f + 0.707f * -0.2f, kEps);
    SetFormat(AL_FORMAT_51CHN32);
    Mix(4);  // the gains ramp from the mono block's over this one
    std::vector<float> out = Mix(4);
    // Output order FL FR FC LFE BL BR: left on FL, BL and 0.707 on FC; nothing reaches LFE from the channel split.
    const float expect[6] = {0.4f, -0.2f, 0.707f * 0.4f + 0.707f * -0.2f, 0.0f, 0.4f, -0.2f};
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(out[size_t(c)], expect[c], kEps) << c;
}

TEST_F(AudioCoreTest, LinearInterpolationAtHalfSpeedAndLoopWrap) {
    const float samples[4] = {0.0f, 0.4f, 0.8f, 0.2f};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 24000);  // step 0.5 at 48 kHz
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_LOOPING, 1);
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    zqalSourcePlay(s);
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    std::vector<float> out = Mix(10);
    // Frames 0, .5, 1, ... ; the neighbour of the last frame is the loop start.
    const float expect[10] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.5f, 0.2f, 0.1f, 0.0f, 0.2f};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[size_t(i)], expect[i], kEps) << i;
    EXPECT_EQ(ALsource_Find(s)->playPosition, 1u);  // 5 frames from 0 in a 4-frame loop
}

TEST_F(AudioCoreTest, SixteenBitDeviceClampsAndTruncates) {
    // The last frame of a buffer is not played: the step that leaves the data ends the render.
    const float samples[5] = {1.0f, -1.0f, 0.5f, -0.25f, 0.0f};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    zqalSourcePlay(s);
    SetFormat(AL_FORMAT_MONO16);
    int16_t out[4] = {};
    Mixer_MixBlock(device.get(), out, 4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 16384);
    EXPECT_EQ(out[3], -8192);
}

TEST_F(AudioCoreTest, LateStartIsDelayedInsideTheBlock) {
    std::vector<float> samples(64, 0.25f);
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), int32_t(samples.size() * 4), 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    mixer->SetBlockTimeStamp(1000000000);
    zqalSourcePlay(s);
    ALsource_Find(s)->startStamp = 1000000000 + 100000;  // 0.1 ms after the block: 4.8 frames, so 4
    std::vector<float> out(16);
    Mixer_MixBlock(device.get(), out.data(), 16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)], 0.0f) << i;
    for (int i = 4; i < 16; ++i) EXPECT_NEAR(out[size_t(i)], 0.25f, kEps) << i;
    EXPECT_EQ(ALsource_Find(s)->startedInBlock, 12u);
    Mixer_AdvanceSources(device.get(), 16);
    EXPECT_EQ(ALsource_Find(s)->playPosition, 12u);
}

TEST_F(AudioCoreTest, APitchOrMaskSetBetweenABlockAndItsAdvanceMovesTheSourceByWhatTheBlockPlayed) {
    // A ramp of 0.01 a frame: after a block of 16 frames rendered at one pitch, a pitch or listener mask set before
    // the block's advance moves the source by the block's 16 frames at its old pitch, and the next block goes on
    // from the frame the first one ended at.
    std::vector<float> samples(256);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.01f * float(i) - 1.0f;
    const struct {
        float before, after;
        uint32_t mask;
        const char* what;
    } cases[] = {{1, 2, 1, "pitch doubled"}, {2, 0.5f, 1, "pitch halved"}, {1, 1, 2, "heard by no listener"},
                 {2, 1, 2, "unheard at a lower pitch"}};
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), int32_t(samples.size() * 4), 48000);
    for (const auto& k : cases) {
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
        zqalSourcef(s, AL_PITCH, k.before);
        zqalSourcePlay(s);
        std::vector<float> out(16);
        Mixer_MixBlock(device.get(), out.data(), 16);
        zqalSourcef(s, AL_PITCH, k.after);
        zqalSourceListenerMask(s, k.mask);
        Mixer_AdvanceSources(device.get(), 16);
        EXPECT_EQ(ALsource_Find(s)->playPosition, uint32_t(16 * k.before)) << k.what;
        zqalSourceListenerMask(s, 1);
        Mixer_MixBlock(device.get(), out.data(), 16);
        EXPECT_NEAR(out[0], samples[size_t(16 * k.before)], kEps) << k.what;
        Mixer_AdvanceSources(device.get(), 16);
        EXPECT_EQ(ALsource_Find(s)->playPosition, uint32_t(16 * k.before + 16 * k.after)) << k.what;
        zqalSourceStop(s);
    }
}

TEST_F(AudioCoreTest, BusesProcessOnlyWithEmittersAndBypassStillSums) {
    const float samples[2] = {0.5f, 0.5f};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_LOOPING, 1);
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    MixerBus* bus = mixer->GetBus(mixer->CreateBus());
    ASSERT_NE(bus, nullptr);
    bus->SetGain(0.5);
    zqalSourcePointer(s, AL_SOURCE_BUS, bus);
    zqalSourcePlay(s);
    EXPECT_NEAR(Mix(4)[0], 0.5f, kEps);  // no emitter routed: the bus effects do not run
    AudioEmitter emitter;
    bus->GetEmitters().push_back(&emitter);
    EXPECT_NEAR(Mix(4)[0], 0.25f, kEps);
    bus->SetBypass(1);
    EXPECT_NEAR(Mix(4)[0], 0.5f, kEps);
    bus->GetEmitters().clear();
    mixer->GetMainBus()->SetGain(2.0);
    EXPECT_NEAR(Mix(4)[0], 1.0f, kEps);
    mixer->DestroyBus(bus);  // the source's bus is gone: it plays into the main bus
    EXPECT_NEAR(Mix(4)[0], 1.0f, kEps);
}

TEST_F(AudioCoreTest, StreamingSourceWalksItsQueueAndStops) {
    const float a[4] = {0.1f, 0.1f, 0.1f, 0.1f}, c[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    const uint32_t ba = NewBuffer(AL_FORMAT_MONO_FLOAT32, a, sizeof a, 48000);
    const uint32_t bc = NewBuffer(AL_FORMAT_MONO_FLOAT32, c, sizeof c, 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    zqalSourcei(s, AL_SOURCE_REPORT_PROCESSED, 1);
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    const uint32_t both[2] = {ba, bc};
    zqalSourceQueueBuffers(s, 2, both);
    zqalSourcePlay(s);
    SetFormat(AL_FORMAT_MONO_FLOAT32);
    std::vector<float> out = Mix(6);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[size_t(i)], 0.1f, kEps);
    EXPECT_NEAR(out[4], 0.3f, kEps);
    EXPECT_EQ(context->processedBuffers.Count(s), 1u);
    Mix(6);
    EXPECT_EQ(State(s), int32_t(AL_STOPPED));
    EXPECT_EQ(context->finished.back(), s);
    EXPECT_EQ(context->processedBuffers.Count(s), 2u);
}

// Gains of one source per speaker layout, worked out from the ring angles.
TEST_F(AudioCoreTest, SpatialGainsPerLayout) {
    const uint32_t s = NewSource();
    ALsource* src = ALsource_Find(s);
    const float c45 = float(std::cos(M_PI / 4));
    struct Case {
        const char* what;
        uint32_t format;
        float position[3];
        float expect[8];
    } cases[] = {
        // Ahead at distance 2 (inverse clamped, reference 1): att 0.5; row 0 lies halfway between -90 and 90.
        {"stereo ahead", AL_FORMAT_STEREO_FLOAT32, {0, 0, -2}, {c45 * 0.5f, c45 * 0.5f}},
        {"stereo right", AL_FORMAT_STEREO_FLOAT32, {2, 0, 0}, {0.0f, 0.5f}},
        {"mono", AL_FORMAT_MONO_FLOAT32, {2, 0, 0}, {0.5f}},
        // Right on 5.1 (FL FR FC LFE BL BR): between 30 and 110 degrees, x = 60/80 of a quarter turn.
        {"5.1 right", AL_FORMAT_51CHN32, {2, 0, 0},
         {0, float(std::cos(M_PI / 2 * 60 / 80)) * 0.5f, 0, 0.5f, 0, float(std::sin(M_PI / 2 * 60 / 80)) * 0.5f}},
        {"quad ahead", AL_FORMAT_QUAD32, {0, 0, -2}, {c45 * 0.5f, c45 * 0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SetFormat(c.format);
        std::memcpy(src->position, c.position, sizeof c.position);
        const SpatialGains g = Source_Spatialise(src, context, device.get(), 1.0f);
        for (uint32_t ch = 0; ch < device->channelCount; ++ch)
            EXPECT_NEAR(g.gains[ch], c.expect[ch], 1e-4f) << c.what << " channel " << ch;
        EXPECT_FLOAT_EQ(g.pitchFactor, 1.0f) << c.what;
    }
    // At the listener: spread 0, every channel g / sqrt(6), the low-frequency channel g.
    SetFormat(AL_FORMAT_51CHN32);
    src->position[0] = src->position[1] = src->position[2] = 0;
    const SpatialGains g = Source_Spatialise(src, context, device.get(), 1.0f);
    EXPECT_NEAR(g.gains[0], 1.0f / std::sqrt(6.0f), 1e-5f);
    EXPECT_NEAR(g.gains[3], 1.0f, 1e-5f);
    // The same velocity on both sides leaves the pitch alone; approaching raises it.
    src->position[2] = -10;
    src->velocity[2] = 5;
    context->listenerVelocity[2] = -5;  // the listener moves towards the source too
    EXPECT_GT(Source_Spatialise(src, context, device.get(), 1.0f).pitchFactor, 1.0f);
    context->listenerVelocity[2] = 5;
    EXPECT_NEAR(Source_Spatialise(src, context, device.get(), 1.0f).pitchFactor, 1.0f, 1e-6f);
}

TEST_F(AudioCoreTest, APositionOrVelocityOfNaNNeitherSilencesTheMixNorHoldsItsSource) {
    // A plain sound at the listener and a second one whose place in space a game set from NaN or infinity.
    const float samples[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        float position[3];
        float velocity[3];
        float listener[3];
    } cases[] = {
        {"position NaN", {nan, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"position infinite", {inf, 0, -2}, {0, 0, 0}, {0, 0, 0}},
        {"velocity NaN", {0, 0, -2}, {0, 0, nan}, {0, 0, 0}},
        {"listener at NaN", {0, 0, -2}, {0, 0, 0}, {0, nan, 0}},
    };
    for (const Case& c : cases) {
        uint32_t ids[2] = {NewSource(), NewSource()};
        for (uint32_t s : ids) {
            zqalSourcei(s, AL_BUFFER, int32_t(b));
            zqalSourcei(s, AL_LOOPING, 1);
        }
        zqalSourcei(ids[0], AL_SOURCE_RELATIVE, 1);
        ALsource* odd = ALsource_Find(ids[1]);
        std::memcpy(odd->position, c.position, sizeof c.position);
        std::memcpy(odd->velocity, c.velocity, sizeof c.velocity);
        std::memcpy(context->listenerPosition, c.listener, sizeof c.listener);
        const SpatialGains g = Source_Spatialise(odd, context, device.get(), 1.0f);
        for (uint32_t ch = 0; ch < device->channelCount; ++ch)
            EXPECT_TRUE(std::isfinite(g.gains[ch])) << c.what << " channel " << ch;
        EXPECT_EQ(g.pitchFactor, 1.0f) << c.what;
        for (uint32_t s : ids) zqalSourcePlay(s);
        const std::vector<float> out = Mix(8);
        // The plain sound is heard whatever the other one does (a NaN sample fails this too).
        for (float v : out) EXPECT_GE(v, 0.5f / std::sqrt(2.0f) - kEps) << c.what;
        EXPECT_EQ(State(ids[1]), AL_PLAYING) << c.what;
        EXPECT_NE(odd->playPosition, 0u) << c.what;
        for (uint32_t s : ids) zqalSourceStop(s);
    }
    for (float& v : context->listenerPosition) v = 0;
}

TEST_F(AudioCoreTest, ASourceTheBlockDoesNotRenderStillMovesOnAndEndsItsFade) {
    // One source no listener of the device hears, one whose samples have no render function (64-bit): each moves
    // on at its pitch, and stopped with a fade it stops after one more block, as a rendered one does.
    std::vector<double> wide(4800, 0.25);
    std::vector<float> plain(4800, 0.25f);
    struct Case {
        const char* what;
        uint32_t format;
        const void* data;
        int32_t bytes;
        uint32_t listenerMask;
    } cases[] = {
        {"unheard", AL_FORMAT_MONO_FLOAT32, plain.data(), int32_t(plain.size() * 4), 2},
        {"no render function", AL_FORMAT_MONO_DOUBLE, wide.data(), int32_t(wide.size() * 8), 1},
    };
    for (const Case& c : cases) {
        const uint32_t b = NewBuffer(c.format, c.data, c.bytes, 48000);
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalcSetPlayListenerMask(c.listenerMask);
        zqalSourcePlay(s);
        zqalcSetPlayListenerMask(1);
        Mix(16);
        Mix(16);
        EXPECT_EQ(ALsource_Find(s)->playPosition, 32u) << c.what;
        uint8_t stopped = 9;
        zqalSourceStopFade(s, &stopped);
        EXPECT_EQ(stopped, 0) << c.what;
        EXPECT_EQ(State(s), int32_t(AL_FADING)) << c.what;
        Mix(16);
        EXPECT_EQ(State(s), int32_t(AL_STOPPED)) << c.what;
    }
}

TEST(PanAngle, Rows) {
    EXPECT_EQ(PanAngleIndex(1, 0), 0u);
    EXPECT_EQ(PanAngleIndex(0, 1), 128u);
    EXPECT_EQ(PanAngleIndex(-1, 0), 256u);
    EXPECT_EQ(PanAngleIndex(0, -1), 384u);
    EXPECT_EQ(PanAngleIndex(0, 0), 0u);
    EXPECT_NEAR(PanRowAngle(64), M_PI / 4, 1e-12);
}

TEST_F(AudioCoreTest, GainsOfAnySizeMixFiniteSamples) {
    // A sound at the listener and one ahead of it that a game made as loud as a gain can be: an infinite source
    // or listener gain, an infinite rolloff close in, a product of two huge gains, float data at the top of its
    // range. The block is at full scale, never infinite or NaN, also with the main bus's gain stage bypassed (a
    // quiet sample of the tone times an infinite gain was NaN, which the gain stage took to silence and which
    // without it reached the output); a source muted by its distance stays silent under an infinite listener gain.
    const float tone[8] = {0.5f, 0.0f, -0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f};
    const float top[8] = {FLT_MAX, -FLT_MAX, FLT_MAX, 0.0f, FLT_MAX, -FLT_MAX, FLT_MAX, 0.0f};
    const uint32_t plainData = NewBuffer(AL_FORMAT_MONO_FLOAT32, tone, sizeof tone, 48000);
    const uint32_t topData = NewBuffer(AL_FORMAT_MONO_FLOAT32, top, sizeof top, 48000);
    const float inf = INFINITY;
    struct Case {
        const char* what;
        float gain, listenerGain, rolloff;
        uint32_t model;
        float z;  // ahead of the listener
        bool topData;
        bool loud;  // every sample of the louder tone frames beyond 1
    } cases[] = {
        {"source gain infinite", inf, 1, 1, AL_INVERSE_DISTANCE_CLAMPED, -0.5f, false, true},
        {"two huge gains", 1e30f, 1e30f, 1, AL_INVERSE_DISTANCE_CLAMPED, -0.5f, false, true},
        {"infinite rolloff close in", 1, 1, inf, AL_EXPONENT_DISTANCE, -0.5f, false, true},
        {"float data at the top", 4, 1, 1, AL_INVERSE_DISTANCE_CLAMPED, -0.5f, true, true},
        {"listener gain infinite", 1, inf, 1, AL_LINEAR_DISTANCE_CLAMPED, -5000.0f, false, true},
    };
    const int count = int(sizeof cases / sizeof cases[0]);
    for (int run = 0; run < 2 * count; ++run) {  // each case with the main bus as it is, then bypassed
        const Case& c = cases[run % count];
        const int bypass = run / count;
        mixer->GetMainBus()->SetBypass(uint8_t(bypass));
        const uint32_t plain = NewSource(), odd = NewSource();
        zqalSourcei(plain, AL_BUFFER, int32_t(plainData));
        zqalSourcei(plain, AL_SOURCE_RELATIVE, 1);
        zqalSourcei(odd, AL_BUFFER, int32_t(c.topData ? topData : plainData));
        zqalSourcef(odd, AL_GAIN, c.gain);
        zqalSourcef(odd, AL_ROLLOFF_FACTOR, c.rolloff);
        zqalSourcef(odd, AL_MAX_DISTANCE, 1000.0f);
        zqalSourcei(odd, AL_DISTANCE_MODEL, int32_t(c.model));
        zqalSource3f(odd, AL_POSITION, 0, 0, c.z);
        zqalListenerf(AL_GAIN, c.listenerGain);
        ASSERT_EQ(zqalGetError(), AL_NO_ERROR) << c.what;  // every value is in the range the core admits
        for (uint32_t s : {plain, odd}) {
            zqalSourcei(s, AL_LOOPING, 1);
            zqalSourcePlay(s);
        }
        for (int block = 0; block < 3; ++block) {  // the first block sets the gains, the next ones ramp
            const std::vector<float> out = Mix(8);
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << c.what << " bypass " << bypass << " block " << block << " " << i;
                if (c.loud && i / 2 % 2 == 0) EXPECT_GT(std::fabs(out[i]), 1.0f) << c.what << " sample " << i;
            }
        }
        zqalListenerf(AL_GAIN, 1.0f);
        for (uint32_t s : {plain, odd}) zqalSourceStop(s);
    }
    mixer->GetMainBus()->SetBypass(0);
    // Muted by its distance, the infinitely loud source adds nothing to the plain one.
    const uint32_t plain = NewSource(), far = NewSource();
    for (uint32_t s : {plain, far}) {
        zqalSourcei(s, AL_BUFFER, int32_t(plainData));
        zqalSourcei(s, AL_LOOPING, 1);
    }
    zqalSourcei(plain, AL_SOURCE_RELATIVE, 1);
    zqalSourcef(far, AL_GAIN, inf);
    zqalSourcef(far, AL_MAX_DISTANCE, 10.0f);
    zqalSourcei(far, AL_DISTANCE_MODEL, int32_t(AL_LINEAR_DISTANCE_CLAMPED));
    zqalSource3f(far, AL_POSITION, 0, 0, -20.0f);
    for (uint32_t s : {plain, far}) zqalSourcePlay(s);
    const std::vector<float> out = Mix(8);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], tone[i / 2] / std::sqrt(2.0f), kEps) << i;
}

TEST_F(AudioCoreTest, LoudSumsReachEveryBusEffectAndTheOutputFinite) {
    // Float data at the top of its range played at gain 4 sums to infinities in its bus. Every bus, the main one
    // and a further one, hands its effects finite samples: a bitcrusher at full mix took an infinite sample times
    // its dry share of 0 to NaN, so the loudest frames came out silent instead of at full scale. With the effects
    // bypassed the sums reach the float output at full scale, never infinite.
    const float top[4] = {FLT_MAX, 0.0f, -FLT_MAX, 0.0f};
    const float quiet[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const uint32_t topData = NewBuffer(AL_FORMAT_MONO_FLOAT32, top, sizeof top, 48000);
    const uint32_t quietData = NewBuffer(AL_FORMAT_MONO_FLOAT32, quiet, sizeof quiet, 48000);
    const double crusher[5] = {0, 1, 1, 16, 1};  // on, gain 1, every frame held, 16 bits, fully wet
    struct Row {
        const char* what;
        bool further;  // the sources play into a further bus, else into the main bus
        bool crush;    // the sources' bus holds the bitcrusher, else every bus is bypassed
    } rows[] = {
        {"main bus, bitcrusher", false, true},
        {"further bus, bitcrusher", true, true},
        {"further bus, all bypassed", true, false},
    };
    AudioEmitter emitter;
    for (const Row& row : rows) {
        MixerBus* bus = row.further ? mixer->GetBus(mixer->CreateBus()) : mixer->GetMainBus();
        ASSERT_NE(bus, nullptr);
        if (row.further) bus->GetEmitters().push_back(&emitter);
        if (row.crush) bus->SetEffect(0, std::make_shared<BitcrusherEffect>(crusher));
        bus->SetBypass(row.crush ? 0 : 1);
        mixer->GetMainBus()->SetBypass(row.crush ? 0 : 1);
        const uint32_t loud = NewSource(), plain = NewSource();
        zqalSourcei(loud, AL_BUFFER, int32_t(topData));
        zqalSourcei(plain, AL_BUFFER, int32_t(quietData));
        zqalSourcef(loud, AL_GAIN, 4.0f);
        for (uint32_t s : {loud, plain}) {
            zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
            zqalSourcei(s, AL_LOOPING, 1);
            zqalSourcePointer(s, AL_SOURCE_BUS, bus);
            zqalSourcePlay(s);
        }
        ASSERT_EQ(zqalGetError(), AL_NO_ERROR) << row.what;
        for (int block = 0; block < 2; ++block) {
            const std::vector<float> out = Mix(8);
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << row.what << " block " << block << " sample " << i;
                if (i / 2 % 2 == 1) {
                    EXPECT_NEAR(out[i], 0.25f, 1e-4f) << row.what << " sample " << i;  // the loud data is 0 here
                } else if (row.crush) {
                    EXPECT_NEAR(std::fabs(out[i]), 1.0f, 1e-4f) << row.what << " sample " << i;
                } else {
                    EXPECT_GT(std::fabs(out[i]), 1.0f) << row.what << " sample " << i;
                }
            }
        }
        for (uint32_t s : {loud, plain}) zqalSourceStop(s);
        bus->SetEffect(0, nullptr);
        mixer->GetMainBus()->SetBypass(0);
        if (row.further) mixer->DestroyBus(bus);
    }
}

namespace {

// What a source plays, frame by frame, by the stepping rule worked out on its own: the position in 64 bits, the
// wrap at the loop end, the neighbour across the loop end or held at the end of the data.
struct PlayedFrames {
    std::vector<float> data;  // decoded samples, frame-major
    uint32_t channels, frames, loopStart, loopEnd, step;
    bool looping;
    uint64_t frame = 0;
    uint32_t fraction = 0;

    // The frame's samples, and whether the step after it stays in the data (a frame whose step leaves the data
    // is not played).
    bool Next(float* out) {
        uint64_t n = frame + 1;
        if (looping && n >= loopEnd) {
            n = loopStart + (n - loopEnd);
        } else if (n >= frames) {
            n = frame;
        }
        const float t = float(fraction) / 16384.0f;
        for (uint32_t ch = 0; ch < channels; ++ch)
            out[ch] = (1.0f - t) * data[frame * channels + ch] + t * data[n * channels + ch];
        const uint64_t total = uint64_t(fraction) + step, old = frame;
        frame += total >> 14;
        fraction = uint32_t(total & 0x3FFF);
        if (looping && frame >= loopEnd && old < loopEnd)
            frame = (frame - loopEnd) % (loopEnd - loopStart) + loopStart;
        return frame < frames;
    }
};

}  // namespace

TEST_F(AudioCoreTest, LongBlocksFollowTheStepRuleAndTheGainRamp) {
    // Blocks of 1024 frames over data of every sample width at steps below, near and far above one frame, through
    // loop ends inside and at the end of the data and off the end of unlooped data; the gain goes from 0.5 to 1
    // after the first block, so the second block ramps. Each output sample is the interpolated frame times the
    // channel split times the frame's gain. A pitch of 300 over 400000 frames gives runs so long that their
    // fixed-point sums would pass 32 bits.
    struct Case {
        const char* what;
        uint32_t format;
        uint32_t frames, frequency;
        float pitch;
        bool looping;
        double loopStart, loopEnd;  // seconds; 0 and 0: the whole data
        uint32_t device;
    } cases[] = {
        {"mono 16-bit, stereo device", AL_FORMAT_MONO16, 5000, 44100, 1.0f, true, 0, 0, AL_FORMAT_STEREO_FLOAT32},
        {"mono 16-bit, loop inside", AL_FORMAT_MONO16, 5000, 44100, 1.37f, true, 0.01, 0.05, AL_FORMAT_51CHN32},
        {"mono 16-bit, off the end", AL_FORMAT_MONO16, 1500, 44100, 1.0f, false, 0, 0, AL_FORMAT_51CHN32},
        {"mono 16-bit, steps of frames", AL_FORMAT_MONO16, 5000, 96000, 3.3f, true, 0, 0, AL_FORMAT_STEREO_FLOAT32},
        {"mono 16-bit, long fast runs", AL_FORMAT_MONO16, 400000, 44100, 300.0f, true, 0, 0,
         AL_FORMAT_STEREO_FLOAT32},
        {"stereo 16-bit, stereo device", AL_FORMAT_STEREO16, 5000, 44100, 1.0f, true, 0, 0,
         AL_FORMAT_STEREO_FLOAT32},
        {"stereo 16-bit, loop inside, 5.1", AL_FORMAT_STEREO16, 5000, 22050, 0.61f, true, 0.02, 0.1,
         AL_FORMAT_51CHN32},
        {"stereo 16-bit, off the end", AL_FORMAT_STEREO16, 1300, 48000, 0.9f, false, 0, 0, AL_FORMAT_51CHN32},
        {"mono 8-bit", AL_FORMAT_MONO8, 3000, 44100, 1.0f, true, 0, 0, AL_FORMAT_51CHN32},
        {"stereo float, 5.1", AL_FORMAT_STEREO_FLOAT32, 3000, 44100, 1.0f, true, 0.01, 0.03, AL_FORMAT_51CHN32},
    };
    const float split51[2][6] = {{1, 0, 0.707f, 0, 1, 0}, {0, 1, 0.707f, 0, 0, 1}};  // FL FR FC LFE BL BR
    const float split2[2][2] = {{1, 0}, {0, 1}};
    const uint32_t kFrames = 1024;
    for (const Case& c : cases) {
        SetFormat(c.device);
        const uint32_t ch = c.format == AL_FORMAT_MONO16 || c.format == AL_FORMAT_MONO8 ? 1 : 2;
        const uint32_t bytes = c.format == AL_FORMAT_MONO8 ? 1 : c.format == AL_FORMAT_STEREO_FLOAT32 ? 4 : 2;
        std::vector<uint8_t> raw(size_t(c.frames) * ch * bytes);
        PlayedFrames ref{{}, ch, c.frames, 0, c.frames, 0, c.looping};
        uint32_t seed = 12345;
        for (size_t i = 0; i < size_t(c.frames) * ch; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int32_t v = int32_t(seed >> 16) % 32000 - 16000;
            if (bytes == 1) {
                raw[i] = uint8_t(128 + v / 128);
                ref.data.push_back(float(int32_t(raw[i]) - 128) * (1.0f / 128.0f));
            } else if (bytes == 2) {
                const int16_t w = int16_t(v);
                std::memcpy(&raw[i * 2], &w, 2);
                ref.data.push_back(float(w) * (1.0f / 32768.0f));
            } else {
                const float f = float(v) / 32768.0f;
                std::memcpy(&raw[i * 4], &f, 4);
                ref.data.push_back(f);
            }
        }
        const uint32_t b = NewBuffer(c.format, raw.data(), int32_t(raw.size()), int32_t(c.frequency));
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcei(s, AL_LOOPING, c.looping ? 1 : 0);
        zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
        zqalSourcef(s, AL_PITCH, c.pitch);
        zqalSourcef(s, AL_GAIN, 0.5f);
        if (c.loopEnd > 0) {
            zqalSourceLoopPoint(s, AL_LOOP_POINT_END, c.loopEnd);
            zqalSourceLoopPoint(s, AL_LOOP_POINT_START, c.loopStart);
        }
        ASSERT_EQ(zqalGetError(), AL_NO_ERROR) << c.what;
        ALsource* src = ALsource_Find(s);
        const LoopRange loop = Source_LoopRange(src, src->currentBuffer);
        ASSERT_EQ(loop.end - loop.start, c.loopEnd > 0 ? uint32_t(c.loopEnd * c.frequency) -
                                                             uint32_t(c.loopStart * c.frequency) : c.frames)
            << c.what;
        ref.loopStart = loop.start;
        ref.loopEnd = loop.end;
        ref.step = uint32_t(c.pitch * float(c.frequency) / 48000.0f * 16384.0f);
        zqalSourcePlay(s);
        const uint32_t dc = device->channelCount;
        bool playing = true;
        for (int block = 0; block < 3; ++block) {
            const std::vector<float> out = Mix(kFrames);
            zqalSourcef(s, AL_GAIN, 1.0f);
            for (uint32_t i = 0; i < kFrames; ++i) {
                float frame[2] = {0, 0};
                if (playing) playing = ref.Next(frame);
                if (!playing) frame[0] = frame[1] = 0;
                // The first block starts at its gain; the second ramps by 0.5 / 1024 a frame, exactly in floats.
                const float g = block == 0 ? 0.5f : block == 1 ? 0.5f + float(i) / 2048.0f : 1.0f;
                for (uint32_t d = 0; d < dc; ++d) {
                    float expect = ch == 1 ? g * frame[0] : 0.0f;
                    if (ch == 2) {
                        for (uint32_t k = 0; k < 2; ++k)
                            expect += (dc == 6 ? split51[k][d] : split2[k][d]) * g * frame[k];
                    }
                    ASSERT_NEAR(out[size_t(i) * dc + d], expect, 1e-4f)
                        << c.what << " block " << block << " frame " << i << " channel " << d;
                }
            }
        }
        if (!c.looping) {
            EXPECT_EQ(State(s), AL_STOPPED) << c.what;
        }
        zqalSourceStop(s);
    }
}

TEST_F(AudioCoreTest, SourcesTakingTurnsBetweenBusesEachReachTheirOwn) {
    // Five sources play in turn into the main bus and two further ones, each bus of them with its own gain, a
    // bus's sources not next to one another in the active set; a late start puts one source's frames after the
    // start of the block. Each bus's gain scales exactly its own sources' sum.
    SetFormat(AL_FORMAT_STEREO_FLOAT32);
    MixerBus* buses[3] = {mixer->GetMainBus(), mixer->GetBus(mixer->CreateBus()), mixer->GetBus(mixer->CreateBus())};
    ASSERT_NE(buses[1], nullptr);
    ASSERT_NE(buses[2], nullptr);
    AudioEmitter emitter;
    buses[1]->GetEmitters().push_back(&emitter);
    buses[2]->GetEmitters().push_back(&emitter);
    buses[1]->SetGain(0.5);
    buses[2]->SetGain(0.25);
    struct Voice {
        int bus;
        float level;
    } voices[] = {{1, 0.1f}, {0, 0.2f}, {2, 0.4f}, {1, 0.05f}, {0, 0.3f}};
    std::vector<std::vector<float>> data;
    for (const Voice& v : voices) {
        data.emplace_back(64, v.level);
        const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, data.back().data(), 64 * 4, 48000);
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcei(s, AL_LOOPING, 1);
        zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
        zqalSourcePointer(s, AL_SOURCE_BUS, buses[v.bus]);
        zqalSourcePlay(s);
    }
    // The last source starts 0.1 ms (4 frames) into the block.
    mixer->SetBlockTimeStamp(1000000000);
    const uint32_t late = uint32_t(sizeof voices / sizeof voices[0]);
    ALsource_Find(late)->startStamp = 1000000000 + 100000;
    const std::vector<float> out = Mix(16);
    for (uint32_t i = 0; i < 16; ++i) {
        const float main = 0.2f + (i >= 4 ? 0.3f : 0.0f);
        const float expect = main + 0.5f * (0.1f + 0.05f) + 0.25f * 0.4f;
        for (uint32_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(out[i * 2 + ch], expect, kEps) << "frame " << i << " channel " << ch;
    }
    buses[1]->GetEmitters().clear();
    buses[2]->GetEmitters().clear();
}

TEST_F(AudioCoreTest, PlacedSourcesMixWithTheirChannelGains) {
    // A mono source placed around the listener feeds each output channel with its own gain, some of them 0 (the
    // speakers away from it), over a long block and the one after it.
    struct Case {
        const char* what;
        uint32_t device;
        float position[3];
    } cases[] = {
        {"mono device", AL_FORMAT_MONO_FLOAT32, {1, 0, -2}},
        {"stereo, right", AL_FORMAT_STEREO_FLOAT32, {3, 0, 0}},
        {"stereo, ahead left", AL_FORMAT_STEREO_FLOAT32, {-1, 0, -2}},
        {"5.1, right", AL_FORMAT_51CHN32, {3, 0, 0}},
        {"5.1, behind left", AL_FORMAT_51CHN32, {-2, 0, 3}},
        {"5.1, close by", AL_FORMAT_51CHN32, {0.2f, 0, -0.3f}},
        {"7.1, ahead", AL_FORMAT_71CHN32, {0, 0, -4}},
    };
    std::vector<int16_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t((i * 7919) % 20000) - 10000;
    const uint32_t b = NewBuffer(AL_FORMAT_MONO16, data.data(), int32_t(data.size() * 2), 48000);
    for (const Case& c : cases) {
        SetFormat(c.device);
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSource3f(s, AL_POSITION, c.position[0], c.position[1], c.position[2]);
        zqalSourcePlay(s);
        const SpatialGains g = Source_Spatialise(ALsource_Find(s), context, device.get(), 1.0f);
        const uint32_t dc = device->channelCount;
        for (int block = 0; block < 2; ++block) {
            const std::vector<float> out = Mix(1024);
            for (uint32_t i = 0; i < 1024; ++i) {
                const float x = float(data[block * 1024 + i]) / 32768.0f;
                for (uint32_t d = 0; d < dc; ++d)
                    ASSERT_NEAR(out[i * dc + d], g.gains[d] * x, 1e-5f)
                        << c.what << " block " << block << " frame " << i << " channel " << d;
            }
        }
        zqalSourceStop(s);
    }
}
