// The audio library's voices, sound operations, notices, fades, assets, queues, emitters, buses and groups, on the
// null device with a test clock: each test mixes the blocks itself and reads the samples back.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/library/AudioEmitter.h"
#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/GainFade.h"
#include "audio/library/PlaybackEventQueue.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/SoundAsset.h"
#include "tests/audio/LibraryFixture.h"

namespace {

// Returns the largest absolute sample over both channels, and 0 for a silent or empty block.
// Samples are widened to int before the absolute value is taken, so -32768 counts as 32768.
int Peak(const std::vector<int16_t>& block) {
    int peak = 0;
    for (int16_t s : block) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

}  // namespace

TEST_F(AudioLibraryTest, APlayedSoundIsMixedAndEndsWithANoticeAtTheTickAfterItRanOut) {
    const uint32_t snd = AddSound("snd_tone", 4800);  // 0.1 s
    Start();
    EXPECT_NE(LibraryLog().find("Falling back to dummy device"), std::string::npos) << LibraryLog();
    const uint32_t a = Play(snd);
    const uint32_t b = Play(snd);
    EXPECT_GT(a, kFirstSoundInstanceId);
    EXPECT_EQ(b, a + 1);  // one counter, never reused
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, a));  // pending start counts as playing
    ASSERT_EQ(ZQAL_AudioStop(b), ZQAL_OK);      // pending: stopped at once, released
    const std::vector<int16_t> first = Mix(1600);
    EXPECT_GT(Peak(first), 4000);
    for (size_t i = 0; i < first.size(); i += 2) ASSERT_EQ(first[i], first[i + 1]) << i;  // centred
    ZQAL_Tick();
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);  // the stopped one only
    EXPECT_EQ(n[0].soundInstanceId, b);
    EXPECT_EQ(n[0].wasStopped, 1);
    // The first block took 1600 of the 4800 frames, and these two take the remaining 3200. The
    // source is therefore used up exactly here, with no tick in between.
    Mix(1600);
    Mix(1600);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, a));  // its source ran out
    EXPECT_TRUE(Audio_FindSoundInstance(a) != nullptr);  // but the voice is released by the tick, not the mixer
    EXPECT_TRUE(Notices().empty());
    ZQAL_Tick();
    EXPECT_EQ(Audio_FindSoundInstance(a), nullptr);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, a));
    n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].soundInstanceId, a);
    EXPECT_EQ(n[0].assetId, snd);
    EXPECT_EQ(n[0].wasStopped, 0);
    EXPECT_EQ(Peak(Mix(1600)), 0);
    // A poll with nothing pending must leave the caller's struct alone, so the sevens have to
    // survive.
    ZQAL_EndOfPlaybackNotice untouched{7, 7, 7};
    EXPECT_EQ(ZQAL_PollEndOfPlayback(&untouched), ZQAL_NOTHING_PENDING);
    EXPECT_EQ(untouched.soundInstanceId, 7u);
}

// Guards the pairing of reports with plays. The stopped play and the new one share a source, so a
// report left over from the first must not be taken as the end of the second.
TEST_F(AudioLibraryTest, AVoiceReusedRightAfterAStopEndsOnlyWhenItsNewSoundEnds) {
    const uint32_t snd = AddSound("snd_long", kRate);
    Start();
    const uint32_t a = Play(snd);
    ASSERT_EQ(ZQAL_AudioStop(a), ZQAL_OK);  // pending: stopped at once, the source's own report still waiting
    const uint32_t b = Play(snd);            // takes the same voice and source
    // A single voice after two plays shows that the second one reused the first one's voice;
    // without that reuse the test would prove nothing about late reports.
    ASSERT_EQ(g_ZQAL.voices.size(), 1u);
    Mix(1600);
    ZQAL_Tick();
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].soundInstanceId, a);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, b));
    // The sound has 48000 frames. One block is already mixed, so these 30 bring the total to 31 x
    // 1600 = 49600, just past its end.
    for (int i = 0; i < 30; ++i) Mix(1600);
    ZQAL_Tick();
    n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].soundInstanceId, b);
    EXPECT_EQ(n[0].wasStopped, 0);
}

TEST_F(AudioLibraryTest, AFadingStopKeepsTheVoiceUntilItsSourceStopsAndGivesOneNotice) {
    // Two seconds are 96000 frames, while the test mixes at most 21 blocks, or 33600 frames. The
    // voice can therefore end here through the fade but not by running out of samples.
    const uint32_t snd = AddSound("snd_long", kRate * 2);
    Start();
    const uint32_t id = Play(snd);
    Mix(1600);  // playing with gain: a stop fades
    ASSERT_EQ(ZQAL_AudioStop(id), ZQAL_OK);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, id));  // a fading instance is no longer found
    float gain = -1;
    EXPECT_EQ(ZQAL_AudioGetGain(id, &gain), ZQAL_INVALID_INSTANCE);
    AudioNoise* voice = g_ZQAL.voices[0];
    EXPECT_TRUE(voice->inUse && voice->stopping);
    // The lowest finite float ranks a stopping voice below any ordinary priority, which makes it
    // the first choice when another sound needs a voice.
    EXPECT_EQ(voice->priority, -FLT_MAX);
    // No block is mixed between the stop and this tick, so the source is still fading and the tick
    // must not release the voice.
    ZQAL_Tick();
    EXPECT_TRUE(voice->inUse);
    for (int i = 0; i < 20 && voice->inUse; ++i) {
        Mix(1600);
        ZQAL_Tick();
    }
    EXPECT_FALSE(voice->inUse);
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].wasStopped, 1);
}

TEST_F(AudioLibraryTest, AHigherPriorityStealsTheLowestVoiceAndEqualPriorityStealsNothing) {
    const uint32_t snd = AddSound("snd_long", kRate);
    Start();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(3), ZQAL_OK);
    // These fill all three voices. The order matters: b and c tie at 4, and b, being the earlier,
    // is the one that gives way to the next play.
    const uint32_t a = Play(snd, 5), b = Play(snd, 4), c = Play(snd, 4);
    EXPECT_NE(Play(snd, 5), 0xFFFFFFFFu) << "5 steals the earliest of the lowest, 4";
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, b));
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, c));
    // The voices now hold 5, 5 and 4. A new 4 only equals the lowest, and a steal needs a strictly
    // higher priority, so the play is refused with the id 0xFFFFFFFF.
    EXPECT_EQ(Play(snd, 4), 0xFFFFFFFFu) << "nothing below 4 is left";
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, a));
    // A fading voice is the first to go, whatever the priorities.
    Mix(1600);
    ASSERT_EQ(ZQAL_AudioStop(a), ZQAL_OK);
    ASSERT_TRUE(g_ZQAL.voices[0]->stopping);
    // 0.5 is below the priority of each playing sound, yet it gets a voice: the stopping one has
    // been lowered to -FLT_MAX. The voice of c, at 4, is left alone.
    const uint32_t d = Play(snd, 0.5);
    EXPECT_NE(d, 0xFFFFFFFFu);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, c));
}

TEST_F(AudioLibraryTest, StealingFollowsPriorityAndReportsTheStolenSound) {
    const uint32_t snd = AddSound("snd_long", kRate);
    Start();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(2), ZQAL_OK);
    const uint32_t a = Play(snd, 5), b = Play(snd, 5);
    // Both voices hold priority 5, so a third 5 is refused. The 6 that follows outranks both and
    // takes the earlier one, a.
    EXPECT_EQ(Play(snd, 5), 0xFFFFFFFFu);
    const uint32_t d = Play(snd, 6);
    ASSERT_NE(d, 0xFFFFFFFFu);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, a));
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, b));
    ZQAL_Tick();
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].soundInstanceId, a);
    EXPECT_EQ(n[0].wasStopped, 1);
    // A new voice count ends every registered sound with a stopped notice; the same count changes nothing.
    ASSERT_EQ(ZQAL_EngineSetNumVoices(4), ZQAL_OK);
    // The notices for b and d can be polled at once, without a tick, because changing the count
    // ends the registered sounds within the call itself.
    n = Notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(n[0].wasStopped && n[1].wasStopped);
    EXPECT_TRUE(g_ZQAL.voices.empty());
    // The voice list was emptied by the new count, so this play has to build a voice again.
    // Setting the count to 4 once more must then leave it playing.
    const uint32_t e = Play(snd);
    ASSERT_EQ(ZQAL_EngineSetNumVoices(4), ZQAL_OK);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, e));
    ASSERT_EQ(ZQAL_EngineSetNumVoices(0), ZQAL_OK);
    EXPECT_EQ(Play(snd), 0xFFFFFFFFu);  // no sources, no voice
}

TEST_F(AudioLibraryTest, GainFadesFollowTheSteadyClockAndReachTheSource) {
    const uint32_t snd = AddSound("snd_long", kRate * 4);
    Start();
    const uint32_t id = Play(snd);
    Mix(1600);
    // The reference level is read from the second block, after any gain ramp in the first has
    // finished. Later peaks are compared with it rather than with the raw sample value.
    const int full = Peak(Mix(1600));
    // Fades from 1 to 0 over 1000 ms. Moving the clock by 500 ms and ticking gives 1 + 0.5 x (0 -
    // 1) = 0.5.
    ASSERT_EQ(ZQAL_AudioSetGain(id, 0.0f, 1000), ZQAL_OK);
    Advance(500);
    ZQAL_Tick();
    float g = 0;
    ASSERT_EQ(ZQAL_AudioGetGain(id, &g), ZQAL_OK);
    EXPECT_NEAR(g, 0.5f, 1e-3);
    Mix(1600);  // the gain ramps to its new value over one block
    // The margin is 2 % of the full peak plus 2 sample steps, which leaves room for rounding in
    // the mixer.
    EXPECT_NEAR(Peak(Mix(1600)), full / 2, full / 50 + 2);
    EXPECT_EQ(GainFade_ActiveCount(), 1);
    // At the full 1000 ms the gain must equal the target exactly, not nearly, and the fade must
    // leave the active list so that later ticks no longer update it.
    Advance(500);
    ZQAL_Tick();
    ZQAL_AudioGetGain(id, &g);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(GainFade_ActiveCount(), 0);
    // An asset gain multiplies every voice of the asset; a negative gain is 0; 0 ms applies at once.
    ASSERT_EQ(ZQAL_AudioSetGain(id, 1.0f, 0), ZQAL_OK);
    // The instance is back at gain 1, so the silence below comes from the asset's factor alone: -3
    // is stored as 0, and 1 x 0 = 0.
    ASSERT_EQ(ZQAL_AudioSetGain(snd, -3.0f, 0), ZQAL_OK);
    ZQAL_AudioGetGain(snd, &g);
    EXPECT_EQ(g, 0.0f);
    Mix(1600);
    EXPECT_EQ(Peak(Mix(1600)), 0);
    // A negative time counts as 0: the sources take the gain before the next tick, for an asset and an instance.
    ASSERT_EQ(ZQAL_AudioSetGain(snd, 1.0f, -50), ZQAL_OK);
    // Neither the clock nor the tick has run since the gain was set, so a gain that waited for the
    // next tick would still be silent here. The first block takes up the ramp and the second is
    // measured.
    Mix(1600);
    EXPECT_NEAR(Peak(Mix(1600)), full, full / 50 + 2);
    ASSERT_EQ(ZQAL_AudioSetGain(id, 0.5f, -50), ZQAL_OK);
    Mix(1600);
    EXPECT_NEAR(Peak(Mix(1600)), full / 2, full / 50 + 2);
    EXPECT_EQ(GainFade_ActiveCount(), 0);
}

// Runs without the fixture, so it installs the test clock itself and must remove it at the end.
// The clock counts nanoseconds while fades take milliseconds: 250000000 is 250 ms.
TEST(GainFade, RestartsFromTheCurrentValueAndLandsOnTheTarget) {
    TestNow() = 0;
    SteadyClock_SetSource(TestClock);
    {
        GainFade f(1.0f);
        f.Start(0.0f, 1000);
        TestNow() = 250000000;
        EXPECT_TRUE(f.Update());
        // A quarter of the 1000 ms has passed: 1 + 0.25 x (0 - 1) = 0.75.
        EXPECT_NEAR(f.GetValue(), 0.75f, 1e-6);
        f.Start(1.0f, 100);  // from 0.75
        // Restarting a running fade must keep its one place on the active list; a second entry
        // would be updated twice and could outlive the first.
        EXPECT_EQ(GainFade_ActiveCount(), 1);
        TestNow() += 50000000;
        f.Update();
        // Half of the new 100 ms has passed, counted from the restart: 0.75 + 0.5 x (1 - 0.75) =
        // 0.875.
        EXPECT_NEAR(f.GetValue(), 0.875f, 1e-6);
        TestNow() += 50000000;
        // Updates every registered fade, as opposed to the single-object calls above, and drops
        // those that have reached their end.
        GainFade_UpdateAll();
        EXPECT_EQ(f.GetValue(), 1.0f);
        EXPECT_EQ(GainFade_ActiveCount(), 0);
        f.Start(0.5f, 1000);
        f.Start(0.25f, 0);  // at once, and the fade in progress ends
        EXPECT_EQ(f.GetValue(), 0.25f);
        EXPECT_EQ(GainFade_ActiveCount(), 0);
        f.Start(0.25f, 10);  // start equals target: stays until its end
        EXPECT_TRUE(GainFade_IsActive(&f));
    }
    EXPECT_EQ(GainFade_ActiveCount(), 0);  // a destroyed owner leaves nothing behind
    SteadyClock_SetSource(nullptr);
}

TEST(GainFade, AFadeWithAnInfiniteEndIsInfiniteOnItsWay) {
    // A gain beyond the floats (a script's 1e39) faded to or from a finite one: t x change + start was NaN, which
    // the game read back as the sound's gain and the sources refused.
    TestNow() = 0;
    SteadyClock_SetSource(TestClock);
    const float inf = INFINITY;
    // Each row breaks the plain formula differently. From infinity to 0 the change is -infinity,
    // and adding infinity gives NaN; from 0.5 to infinity the first step is 0 x infinity; from
    // infinity to infinity the change itself is NaN.
    struct Row {
        float from, to;
    } rows[] = {{inf, 0.0f}, {0.5f, inf}, {inf, inf}};
    for (const Row& row : rows) {
        GainFade f(row.from);
        TestNow() = 0;
        f.Start(row.to, 1000);
        // At 0 ms the fade still gives its starting value. From then until just before the end it
        // is infinite, even when the target is 0, since no finite value lies part of the way.
        for (int64_t ms : {0, 250, 999}) {
            TestNow() = ms * 1000000;
            EXPECT_TRUE(f.Update());
            EXPECT_EQ(f.GetValue(), ms == 0 ? row.from : inf) << row.from << " to " << row.to << " at " << ms;
        }
        // At exactly 1000 ms the fade is over: Update returns false and the value is the target
        // itself, so the first row drops from infinity straight to 0.
        TestNow() = 1000000000;
        EXPECT_FALSE(f.Update());
        EXPECT_EQ(f.GetValue(), row.to);
    }
    SteadyClock_SetSource(nullptr);
}

// Each kind of sound has its own id range, and an id is a slot within that range. The test creates
// two sounds, one buffer sound, one queue and one stream, then probes the ranges.
TEST_F(AudioLibraryTest, IdsMapToTheirTablesAndNamesKeepTheirFirstIndex) {
    const uint32_t a = AddSound("snd_same", 100);
    const uint32_t b = AddSound("snd_same", 100);
    Start();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    uint32_t index = 9;
    EXPECT_EQ(ZQAL_AudioGetIndexByName("snd_same", &index), ZQAL_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ZQAL_AudioGetIndexByName("snd_none", &index), ZQAL_OUT_OF_RANGE);
    uint32_t buffer = 0, queue = 0, stream = 0;
    const uint8_t pcm[400] = {};
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm, 3, 2, 8000, 0, 400, 0, &buffer), ZQAL_OK);
    ASSERT_EQ(ZQAL_QueueCreate(2, 8000, 0, 1, &queue), ZQAL_OK);
    // Creating a stream succeeds even though its file does not exist; a caller sees the problem
    // later, in the length of -1.
    ASSERT_EQ(ZQAL_StreamCreate("/nonexistent/tavell.ogg", 1, &stream), ZQAL_OK);
    EXPECT_EQ(buffer, 100000u);
    EXPECT_EQ(queue, 200000u);
    EXPECT_EQ(stream, 300000u);
    // The rows probe ids at and next to the edges of the ranges. Two sounds give 0 and 1 but not
    // 2, one buffer sound gives 100000 but not 100001, and 0xFFFFFFFF, the id of a refused play,
    // finds nothing.
    const struct { uint32_t id; bool found; } cases[] = {
        {0, true},          {1, true},           {2, false},         {99999, false}, {100000, true},
        {100001, false},    {199999, false},     {200000, true},     {300000, true}, {300001, false},
        {0xFFFFFFFFu, false}, {400000, true},    {400001, true},     {450000, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Audio_GetAssetById(c.id) != nullptr, c.found) << c.id;
    uint32_t count = 0;
    ASSERT_EQ(ZQAL_AudioGetAssetCount(&count), ZQAL_OK);
    ASSERT_EQ(count, 5u);
    // The id call receives no size, so the array must first be sized from the count: two sounds, a
    // buffer sound, a queue and a stream make 5.
    std::vector<uint32_t> ids(count);
    ZQAL_AudioGetAssetIds(ids.data());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 100000, 200000, 300000}));
    // Starts as a non-null string so that the null read back must have been written by the call: a
    // buffer sound has no name, and asking for it is not an error.
    const char* name = "x";
    EXPECT_EQ(ZQAL_AudioGetName(100000, &name), ZQAL_OK);
    EXPECT_EQ(name, nullptr);
    float length = 0;
    EXPECT_EQ(ZQAL_AudioGetLength(300000, &length), ZQAL_OK);
    EXPECT_EQ(length, -1.0f);  // the stream's file does not exist: unknown length
    EXPECT_EQ(ZQAL_StreamFree(300000), ZQAL_OK);
    EXPECT_EQ(ZQAL_StreamFree(300000), ZQAL_INVALID_HANDLE);
    ASSERT_EQ(ZQAL_StreamCreate("again.wav", 0, &stream), ZQAL_OK);
    EXPECT_EQ(stream, 300000u);  // the freed slot is reused
}

TEST(SoundAsset, KindsGiveTheirFlags) {
    // Each row is a kind followed by the three flags expected of it. Kinds 5 and 100 are both
    // streamed and compressed, 102 is compressed alone, 103 is decoded on load, and 0, 101 and 104
    // set none.
    const struct { int32_t kind; uint8_t streamed, compressed, decoded; } cases[] = {
        {0, 0, 0, 0}, {5, 1, 1, 0}, {100, 1, 1, 0}, {101, 0, 0, 0}, {102, 0, 1, 0}, {103, 0, 0, 1}, {104, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SoundAsset a;
        SoundAssetDesc d{"s", nullptr, c.kind, 0.5f, 0, 0, 2.0f};
        Audio_InitAsset(&a, &d);
        EXPECT_EQ(a.streamed, c.streamed) << c.kind;
        EXPECT_EQ(a.compressed, c.compressed) << c.kind;
        EXPECT_EQ(a.decompressOnLoad, c.decoded) << c.kind;
        EXPECT_EQ(a.gain.GetValue(), 0.5f);
        EXPECT_EQ(a.duration, 2.0);
    }
}

TEST_F(AudioLibraryTest, PositionsAndLoopPointsAreClippedAgainstTheSound) {
    const uint32_t snd = AddSound("snd_two", kRate * 2);  // 2.0 s
    Start();
    // A position must lie before the end: 2.0 in a sound of 2.0 s is refused, while 1.5 is stored
    // as the asset's start position for later plays.
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(snd, 2.0f), ZQAL_OUT_OF_RANGE);
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(snd, 1.5f), ZQAL_OK);
    float pos = 0;
    EXPECT_EQ(ZQAL_AudioGetPlaybackPosition(snd, &pos), ZQAL_OK);
    EXPECT_EQ(pos, 1.5f);
    const uint32_t id = Play(snd);
    EXPECT_EQ(ZQAL_AudioGetPlaybackPosition(id, &pos), ZQAL_OK);
    EXPECT_EQ(pos, 1.5f);  // pending: the asset's start position
    // 4800 frames at 48 kHz are 0.1 s, so the instance moves from 1.5 to 1.6 and is still well
    // short of the end.
    Mix(4800);
    ZQAL_AudioGetPlaybackPosition(id, &pos);
    EXPECT_NEAR(pos, 1.6f, 1e-3);
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(id, 0.25f), ZQAL_OK);
    ZQAL_AudioGetPlaybackPosition(id, &pos);
    EXPECT_NEAR(pos, 0.25f, 1e-3);
    double v = -1;
    // The rows build on each other, so their order matters. An end of 0 puts no limit on the
    // start, which is why a start of 1.0 then passes; with that start an end of 0.5 is raised to
    // 1.0, and with that end a start of 3.0 is lowered to 1.0.
    const struct { bool end; double set, expect; const char* warning; } loops[] = {
        {true, 5.0, 2.0, "cannot be greater than the duration"},
        {true, 0.0, 0.0, nullptr},
        {false, -1.0, 0.0, "cannot be negative"},
        {false, 1.0, 1.0, nullptr},
        {true, 0.5, 1.0, "cannot be less than the loop start"},
        {false, 3.0, 1.0, "cannot be greater than the loop end"},
    };
    for (const auto& c : loops) {
        LibraryLog().clear();
        // A clipped value still returns ZQAL_OK. The caller learns of the change from the log or
        // by reading the point back.
        ASSERT_EQ(c.end ? ZQAL_AudioSetLoopEnd(snd, c.set) : ZQAL_AudioSetLoopStart(snd, c.set), ZQAL_OK);
        (c.end ? ZQAL_AudioGetLoopEnd : ZQAL_AudioGetLoopStart)(snd, &v);
        EXPECT_EQ(v, c.expect) << c.set;
        if (c.warning) EXPECT_NE(LibraryLog().find(c.warning), std::string::npos) << LibraryLog();
        else EXPECT_EQ(LibraryLog(), "") << c.set;
    }
    // The instance took the asset's new points through its own setter.
    ZQAL_AudioGetLoopStart(id, &v);
    EXPECT_EQ(v, 1.0);
    uint32_t mask = 77;
    // For an asset id the call succeeds but writes nothing, so the 77 stays; for an instance it
    // gives the mask passed with the play.
    EXPECT_EQ(ZQAL_AudioGetListenerMask(snd, &mask), ZQAL_OK);
    EXPECT_EQ(mask, 77u);
    EXPECT_EQ(ZQAL_AudioGetListenerMask(id, &mask), ZQAL_OK);
    EXPECT_EQ(mask, 1u);
    uint8_t loop = 9;
    // Queries differ in how they treat an id without an instance. Loop and paused state refuse it,
    // whereas asking whether it is playing is valid and succeeds.
    EXPECT_EQ(ZQAL_AudioGetLoop(snd, &loop), ZQAL_INVALID_INSTANCE);
    EXPECT_EQ(ZQAL_AudioIsPaused(id + 100, &loop), ZQAL_INVALID_INSTANCE);
    EXPECT_EQ(ZQAL_AudioIsPlaying(id + 100, &loop), ZQAL_OK);
    // The null pointer is checked before the id: 12345 maps to no asset either, yet the parameter
    // error wins. With a valid pointer the same id gives the handle error.
    EXPECT_EQ(ZQAL_AudioGetGain(12345, nullptr), ZQAL_INVALID_PARAMETER);
    EXPECT_STREQ(ZQAL_GetLastError(), "A given parameter was nullptr\n");
    float g;
    EXPECT_EQ(ZQAL_AudioGetGain(12345, &g), ZQAL_INVALID_HANDLE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio asset\n");
}

TEST_F(AudioLibraryTest, PausedSoundsHoldTheirPlaceAndPitchIsClipped) {
    const uint32_t snd = AddSound("snd_long", kRate * 2);
    Start();
    const uint32_t id = Play(snd);
    Mix(1600);
    ASSERT_EQ(ZQAL_AudioPause(id), ZQAL_OK);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPaused, id));
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, id));  // a paused sound counts as playing
    EXPECT_TRUE(Flag(ZQAL_AudioIsPaused, snd));
    EXPECT_EQ(Peak(Mix(1600)), 0);
    float before = 0, after = 0;
    // A block mixed during a pause must consume no samples, so the position before and after it
    // has to be identical, not merely close.
    ZQAL_AudioGetPlaybackPosition(id, &before);
    Mix(1600);
    ZQAL_AudioGetPlaybackPosition(id, &after);
    EXPECT_EQ(before, after);
    ASSERT_EQ(ZQAL_AudioResumeAll(), ZQAL_OK);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPaused, id));
    EXPECT_GT(Peak(Mix(1600)), 0);
    LibraryLog().clear();
    // The instance and its source clip separately. The getter returns FLT_MIN, while the source
    // goes no lower than 1/256 = 0.003906 and logs that it was clipped; its upper limit is 256.
    ASSERT_EQ(ZQAL_AudioSetPitch(id, 0.0f), ZQAL_OK);
    float p = 0;
    ZQAL_AudioGetPitch(id, &p);
    EXPECT_EQ(p, FLT_MIN);
    EXPECT_NE(LibraryLog().find("Warning: Source pitch was clipped to 0.003906"), std::string::npos) << LibraryLog();
    LibraryLog().clear();
    ZQAL_AudioSetPitch(id, 300.0f);
    EXPECT_NE(LibraryLog().find("clipped to 256.0"), std::string::npos) << LibraryLog();
    LibraryLog().clear();
    ZQAL_AudioSetPitch(id, 2.0f);
    EXPECT_EQ(LibraryLog(), "");
}

TEST_F(AudioLibraryTest, BufferSoundsAndQueuesFreeTheirBlocksAndReportThem) {
    Start();
    // 44100 bytes of 16-bit samples are 22050 mono frames, or 1 s at 22050 Hz. Read as stereo they
    // are 11025 frames, or 0.5 s.
    std::vector<uint8_t> pcm(44100, 0);
    // Sets the high byte of each little-endian sample and leaves the low byte 0, which gives a
    // constant 8192.
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = 0x20;  // 16-bit 0x2000
    uint32_t mono = 0, stereo = 0, engine = 0;
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm.data(), 11, 2, 22050, 0, 44100, 0, &mono), ZQAL_OK);
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm.data(), 12, 2, 22050, 0, 44100, 1, &stereo), ZQAL_OK);
    float length = 0;
    ZQAL_AudioGetLength(mono, &length);
    EXPECT_NEAR(length, 1.0f, 1e-4);
    ZQAL_AudioGetLength(stereo, &length);
    EXPECT_NEAR(length, 0.5f, 1e-4);
    const uint32_t playing = Play(mono);
    // Freeing a buffer sound stops its instances and returns the caller's own id, 11, through the
    // last argument, so the caller can tell which of its blocks is free again.
    ASSERT_EQ(ZQAL_BufferSoundFree(mono, &engine), ZQAL_OK);
    EXPECT_EQ(engine, 11u);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, playing));
    ZQAL_BufferSoundFree(stereo, &engine);

    uint32_t queue = 0, silent = 0, n = 99, sound = 0;
    ASSERT_EQ(ZQAL_QueueCreate(2, 48000, 0, 1, &queue), ZQAL_OK);
    ASSERT_EQ(ZQAL_QueueCreate(2, 48000, 0, 0, &silent), ZQAL_OK);
    EXPECT_EQ(ZQAL_QueueGetNumBuffers(queue, &n), ZQAL_OK);
    EXPECT_EQ(n, 0u);
    // 3200 bytes are 1600 mono 16-bit frames, so each queued block lasts exactly one mixed block.
    // The ids 20 to 22 let the finished records be matched to them.
    for (uint32_t b = 0; b < 3; ++b) ASSERT_EQ(ZQAL_QueueBuffer(queue, pcm.data(), 20 + b, 0, 3200, &sound), ZQAL_OK);
    ZQAL_QueueGetNumBuffers(queue, &n);
    EXPECT_EQ(n, 3u);
    const uint32_t q = Play(queue);
    EXPECT_EQ(q, sound + 1);  // the play sets the queue's voice up anew
    EXPECT_EQ(Play(queue), 0xFFFFFFFFu);
    EXPECT_NE(LibraryLog().find("Error: Can only play one instance of each audio queue\n"), std::string::npos);
    for (int i = 0; i < 4; ++i) Mix(1600);  // 3 blocks of 1600 frames
    ZQAL_Tick();
    // The count has to be read first to size the array. Fetching the records then takes them out,
    // so the next count is 0.
    ZQAL_QueueGetFinishedCount(&n);
    ASSERT_EQ(n, 3u);
    std::vector<ZQAL_QueueFinishedBuffer> records(n);
    ZQAL_QueueGetFinishedBuffers(records.data());
    for (uint32_t b = 0; b < 3; ++b) {
        EXPECT_EQ(records[b].queueId, queue);
        EXPECT_EQ(records[b].bufferId, int32_t(20 + b));
        EXPECT_EQ(records[b].shutdown, 0);
    }
    ZQAL_QueueGetFinishedCount(&n);
    EXPECT_EQ(n, 0u);
    // Two blocks still queued when the queue is freed come back with the shutdown flag.
    ZQAL_QueueBuffer(queue, pcm.data(), 30, 0, 3200, &sound);
    ZQAL_QueueBuffer(queue, pcm.data(), 31, 0, 3200, &sound);
    ASSERT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
    ZQAL_QueueGetFinishedCount(&n);
    ASSERT_EQ(n, 2u);
    records.resize(2);
    ZQAL_QueueGetFinishedBuffers(records.data());
    EXPECT_EQ(records[0].bufferId, 30);
    EXPECT_EQ(records[1].shutdown, 1);
    EXPECT_EQ(ZQAL_QueueFree(queue), ZQAL_INVALID_HANDLE);
    // Without the report flag the played block is freed and nothing is recorded.
    ZQAL_QueueBuffer(silent, pcm.data(), 40, 0, 3200, &sound);
    Play(silent);
    Mix(1600);
    Mix(1600);
    ZQAL_Tick();
    ZQAL_QueueGetFinishedCount(&n);
    EXPECT_EQ(n, 0u);
    // The table can hold null entries, so the live ones are counted instead of taking its size. A
    // count of 0 covers both freed sounds and the block of every queue above.
    uint32_t blocks = 0;
    for (SoundAsset* b : g_ZQAL.bufferSounds) blocks += b ? 1 : 0;
    EXPECT_EQ(blocks, 0u);
    float pos;
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(silent, 0.1f), ZQAL_INVALID_HANDLE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio queues do not support seek operations\n");
    (void)pos;
}

// A queue that ran dry gives its voice back; a sound that takes the voice meanwhile keeps it, and the queue's
// next block and its free act on a voice of the queue's own.
TEST_F(AudioLibraryTest, AQueueThatRanDryLeavesTheSoundThatTookItsVoiceAlone) {
    Start();
    std::vector<uint8_t> pcm(44100, 0);
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = 0x20;
    uint32_t queue = 0, sound = 0, shot = 0, n = 99, engine = 0;
    ASSERT_EQ(ZQAL_QueueCreate(2, 48000, 0, 1, &queue), ZQAL_OK);
    ASSERT_EQ(ZQAL_QueueBuffer(queue, pcm.data(), 1, 0, 3200, &sound), ZQAL_OK);
    Play(queue);
    // The first block plays all 1600 queued frames and the second finds nothing left, so the queue
    // has run dry by the tick.
    Mix(1600);
    Mix(1600);
    ZQAL_Tick();  // the block is freed and the stopped voice released
    ZQAL_QueueGetFinishedCount(&n);
    ASSERT_EQ(n, 1u);
    std::vector<ZQAL_QueueFinishedBuffer> records(8);
    ZQAL_QueueGetFinishedBuffers(records.data());
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm.data(), 7, 2, 22050, 0, 44100, 0, &shot), ZQAL_OK);
    const uint32_t other = Play(shot);
    Mix(100);
    ASSERT_TRUE(Flag(ZQAL_AudioIsPlaying, other));
    // Queuing again must reserve another voice, since the one the queue used before may now belong
    // to the new sound. Reusing the old one would cut that sound off.
    ASSERT_EQ(ZQAL_QueueBuffer(queue, pcm.data(), 2, 0, 3200, &sound), ZQAL_OK);
    EXPECT_NE(sound, other);
    ZQAL_QueueGetNumBuffers(queue, &n);
    EXPECT_EQ(n, 1u);
    const uint32_t q = Play(queue);
    EXPECT_NE(q, 0xFFFFFFFFu);
    Mix(100);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, q));
    // Only 100 of the block's 1600 frames have played, so freeing the queue must stop its own
    // voice and return block 2 with the shutdown flag, without touching the other sound.
    ASSERT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
    EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, other));
    ZQAL_QueueGetFinishedCount(&n);
    ASSERT_EQ(n, 1u);
    ZQAL_QueueGetFinishedBuffers(records.data());
    EXPECT_EQ(records[0].bufferId, 2);
    EXPECT_EQ(records[0].shutdown, 1);
    ZQAL_BufferSoundFree(shot, &engine);
}

// A block that finds no voice is not queued and leaves no buffer sound behind, however often a game tries.
TEST_F(AudioLibraryTest, ABlockThatFindsNoVoiceLeavesNoBufferSound) {
    Start();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(1), ZQAL_OK);
    std::vector<uint8_t> pcm(3200, 0);
    uint32_t shot = 0, queue = 0, sound = 0;
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm.data(), 7, 2, 22050, 0, 3200, 0, &shot), ZQAL_OK);
    Play(shot, 100.0);  // outranks a queue's voice
    // Creating a queue needs no voice. One is reserved when a block is queued, which is where the
    // shortage shows.
    ASSERT_EQ(ZQAL_QueueCreate(2, 48000, 0, 1, &queue), ZQAL_OK);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(ZQAL_QueueBuffer(queue, pcm.data(), 1, 0, 3200, &sound), ZQAL_FAILED);
        EXPECT_STREQ(ZQAL_GetLastError(), "Failed to reserve a voice for an audio queue\n");
    }
    // The three refused attempts must each have undone the buffer sound made for the block;
    // otherwise the count would be up to 4 instead of 1.
    uint32_t blocks = 0;
    for (SoundAsset* b : g_ZQAL.bufferSounds) blocks += b ? 1 : 0;
    EXPECT_EQ(blocks, 1u);  // the played sound only
    // The refusals leave the queue itself valid, so it can still be freed normally.
    EXPECT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
}

TEST_F(AudioLibraryTest, EmittersAreReusedAndCarryTheirSoundsWithThem) {
    const uint32_t snd = AddSound("snd_long", kRate * 2);
    Start();
    uint32_t e[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(ZQAL_EmitterCreate(&e[i]), ZQAL_OK);
        EXPECT_EQ(e[i], i);
    }
    // Gives emitter 1 settings unlike the defaults, so that the checks after its reuse prove that
    // they were reset.
    ZQAL_EmitterSetFalloff(1, 5, 6, 7);
    ZQAL_EmitterSetGain(1, -1.0, 0);
    float g = 9;
    ZQAL_EmitterGetGain(1, &g);
    EXPECT_EQ(g, 0.0f);
    ASSERT_EQ(ZQAL_EmitterFree(1), ZQAL_OK);
    uint8_t exists = 9;
    EXPECT_EQ(ZQAL_EmitterExists(1, &exists), ZQAL_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(ZQAL_EmitterGetGain(1, &g), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(ZQAL_EmitterSetPosition(1, 1, 2, 3), ZQAL_INVALID_HANDLE);
    // A new emitter takes the engine's listener mask at the time of its creation. The value 6
    // differs from the usual 1, so a mask left over from the slot's earlier use would show.
    ZQAL_EngineSetListenerMask(6);
    uint32_t again = 0;
    ASSERT_EQ(ZQAL_EmitterCreate(&again), ZQAL_OK);
    EXPECT_EQ(again, 1u);
    AudioEmitter* rec = g_ZQAL.emitters[1];
    EXPECT_EQ(rec->falloffReference, 100.0f);
    EXPECT_EQ(rec->falloffMax, 100000.0f);
    EXPECT_EQ(rec->falloffFactor, 1.0f);
    EXPECT_EQ(rec->gain.GetValue(), 1.0f);
    EXPECT_EQ(rec->listenerMask, 6u);
    ZQAL_EngineSetListenerMask(1);
    // A sound on an emitter follows the emitter's position at each tick; freeing the emitter stops it.
    ZQAL_PlayParams p = Params(snd);
    p.kind = 2;
    p.emitterIndex = 2;
    uint32_t id = 0;
    ASSERT_EQ(ZQAL_AudioPlay(&p, &id), ZQAL_OK);
    ASSERT_NE(id, 0xFFFFFFFFu);
    ZQAL_EmitterSetPosition(2, 10, 20, 30);
    // Setting the position changes the emitter; the tick is what carries it to the sources playing
    // there, so the source is read after it.
    ZQAL_Tick();
    AudioNoise* voice = Audio_FindSoundInstance(id);
    ASSERT_NE(voice, nullptr);
    ALsource* s = ALsource_Find(voice->Source());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->position[0], 10.0f);
    EXPECT_EQ(s->position[2], 30.0f);
    EXPECT_EQ(s->relative, 0);
    ZQAL_EmitterFree(2);
    EXPECT_FALSE(Flag(ZQAL_AudioIsPlaying, id));
    p.emitterIndex = 2;
    // The play returns ZQAL_OK even though the emitter is gone. Callers must check the id for
    // 0xFFFFFFFF, as the result code does not report the refusal.
    ASSERT_EQ(ZQAL_AudioPlay(&p, &id), ZQAL_OK);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_NE(LibraryLog().find("Error: No emitter found for index 2\n"), std::string::npos);
    ZQAL_ListenerInfo info{};
    EXPECT_EQ(ZQAL_ListenerGetInfo(1, &info), ZQAL_INVALID_HANDLE);
    ASSERT_EQ(ZQAL_ListenerGetInfo(0, &info), ZQAL_OK);
    EXPECT_STREQ(info.name, "default");
    EXPECT_EQ(info.mask, 1u);
    ZQAL_ListenerSetGain(0, -0.5f);
    ZQAL_ListenerGetGain(0, &g);
    EXPECT_EQ(g, 0.0f);
    // An invalid model must be refused before anything is stored, so the model stays at 0.
    EXPECT_EQ(ZQAL_EngineSetFalloffModel(9), ZQAL_OUT_OF_RANGE);
    EXPECT_EQ(g_ZQAL.falloffModel, 0u);
}

TEST_F(AudioLibraryTest, BusesAndEffectSlots) {
    Start();
    // Bus 0 is the main bus, to which other buses' emitters fall back, so it cannot be freed.
    EXPECT_EQ(ZQAL_BusFree(0), ZQAL_INVALID_OPERATION);
    uint32_t bus = 0, handle = 0, slot = 0;
    ASSERT_EQ(ZQAL_BusCreate(&bus), ZQAL_OK);
    EXPECT_EQ(ZQAL_BusGetEffect(bus, 0, &slot), ZQAL_OK);
    EXPECT_EQ(slot, 0xFFFFFFFFu);
    const double params[8] = {0, 1.0};
    ASSERT_EQ(ZQAL_EffectCreate(2, params, &handle), ZQAL_OK);  // gain
    ASSERT_EQ(ZQAL_BusSetEffect(bus, 3, handle), ZQAL_OK);
    ZQAL_BusGetEffect(bus, 3, &slot);
    EXPECT_EQ(slot, handle);
    // A bus has slots 0 to 7. Index 8 is out of range, while -1 and a slot that is already empty
    // count as invalid operations.
    EXPECT_EQ(ZQAL_BusClearEffect(bus, 8), ZQAL_OUT_OF_RANGE);
    EXPECT_EQ(ZQAL_BusClearEffect(bus, -1), ZQAL_INVALID_OPERATION);
    EXPECT_EQ(ZQAL_BusClearEffect(bus, 3), ZQAL_OK);
    EXPECT_EQ(ZQAL_BusClearEffect(bus, 3), ZQAL_INVALID_OPERATION);
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 0, 0.5), ZQAL_OK);
    double v = 0;
    ZQAL_BusGetParameter(bus, 0, &v);
    // The 0.5 written to parameter 0 reads back as 1.0: this parameter does not keep fractions.
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(ZQAL_BusGetParameter(bus, 2, &v), ZQAL_INVALID_OPERATION);
    EXPECT_EQ(ZQAL_BusClearEmitters(0), ZQAL_INVALID_OPERATION);
    uint32_t e = 0, count = 0;
    ZQAL_EmitterCreate(&e);
    ASSERT_EQ(ZQAL_EmitterSetBus(e, bus), ZQAL_OK);
    ZQAL_BusGetEmitterCount(bus, &count);
    EXPECT_EQ(count, 1u);
    ZQAL_EmitterFree(e);  // back to the main bus
    ZQAL_BusGetEmitterCount(bus, &count);
    EXPECT_EQ(count, 0u);
    ZQAL_DbToLin(-6.0, &v);
    // -6 dB is 10^(-6/20), about 0.501. In the other direction, a linear gain of 1 is exactly 0
    // dB.
    EXPECT_NEAR(v, 0.501, 1e-3);
    ZQAL_LinToDb(1.0, &v);
    EXPECT_EQ(v, 0.0);
    uint32_t rate = 0;
    EXPECT_EQ(ZQAL_EngineGetSampleRate(&rate), ZQAL_OK);
    EXPECT_EQ(rate, kRate);
}

// A gain effect at the largest value a game can give it overflows the bus's samples; the filter after it on the
// main bus must not keep the NaN it would make of them, or the bus stays silent once the gain is set back.
TEST_F(AudioLibraryTest, ABusIsHeardAgainOnceAnEffectDrivenToItsLargestGainIsSetBack) {
    const uint32_t snd = AddSound("snd_long", kRate * 2, 8000);
    Start();
    uint32_t gain = 0, filter = 0;
    const double gainParams[2] = {0, DBL_MAX}, filterParams[3] = {0, 2000, 1};
    ASSERT_EQ(ZQAL_EffectCreate(2, gainParams, &gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_EffectCreate(4, filterParams, &filter), ZQAL_OK);
    // The slot order matters: the gain in slot 0 runs before the filter in slot 1, so the filter
    // is fed the overflowing samples.
    ASSERT_EQ(ZQAL_BusSetEffect(0, 0, gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetEffect(0, 1, filter), ZQAL_OK);
    ASSERT_NE(Play(snd), 0xFFFFFFFFu);
    auto peak = [](const std::vector<int16_t>& block) {
        int p = 0;
        for (int16_t v : block) p = std::max(p, std::abs(int(v)));
        return p;
    };
    EXPECT_EQ(peak(Mix(480)), 32767);  // as loud as the device goes
    ASSERT_EQ(ZQAL_EffectSetParameter(gain, 1, 1.0), ZQAL_OK);
    // 20 blocks of 480 frames are 200 ms at 48 kHz, which gives the filter time to settle on the
    // normal signal before the level is measured.
    for (int i = 0; i < 20; ++i) Mix(480);
    const int heard = peak(Mix(480));
    // The input is a constant 8000. The lower bound shows that the bus is audible again, and the
    // upper one that it no longer sits at the clipping limit.
    EXPECT_GT(heard, 2000);
    EXPECT_LT(heard, 32767);
}

TEST(PlaybackEventQueue, PairsReportsWithEntriesInPlayOrder) {
    ZQAL_SetMutex(nullptr);
    // The queue registers plays by index into this table, while the mixer reports source ids:
    // index 0 stands for source 5 and index 1 for source 6.
    uint32_t sources[2] = {5, 6};
    g_ZQAL.sources = sources;
    g_ZQAL.sourceCount = 2;
    {
        PlaybackEventQueue q;
        q.Register(0, 400010, 1);
        q.Register(0, 400011, 2);
        std::vector<uint32_t> finished{5, 6};  // 6 has no entry: ignored
        // A report is paired with the oldest unfinished play of its source, so 5 ends 400010 and
        // leaves 400011 waiting. The list passed in is emptied as it is taken.
        q.CollectFinished(finished);
        EXPECT_TRUE(finished.empty());
        q.MarkStopped(0);                  // the second play of source 5 is stopped
        std::vector<uint32_t> again{5};    // and the mixer reports it too: no second notice
        q.CollectFinished(again);
        q.Update();
        ZQAL_EndOfPlaybackNotice n;
        ASSERT_TRUE(q.Pop(&n));
        EXPECT_EQ(n.soundInstanceId, 400010u);
        EXPECT_EQ(n.wasStopped, 0);
        ASSERT_TRUE(q.Pop(&n));
        EXPECT_EQ(n.soundInstanceId, 400011u);
        EXPECT_EQ(n.wasStopped, 1);
        EXPECT_FALSE(q.Pop(&n));
        q.Register(1, 400012, 3);
        // A reset turns a play that is still registered into a stopped notice, so whoever started
        // the sound still hears of its end. No update is needed before it can be popped.
        q.Reset();
        ASSERT_TRUE(q.Pop(&n));
        EXPECT_EQ(n.wasStopped, 1);
    }
    // The table is a local array, so the global pointer must be cleared before the function
    // returns or later code would read a dead stack frame.
    g_ZQAL.sources = nullptr;
    g_ZQAL.sourceCount = 0;
}

TEST_F(AudioLibraryTest, GroupsLoadOnALoaderThreadAndUnloadOnceTheirSoundsEnd) {
    // Tells Start not to create the default group again, since this test creates both groups
    // itself and relies on their indices being 0 and 1.
    haveGroup_ = true;
    uint32_t g0 = 9, g1 = 9;
    ASSERT_EQ(ZQAL_GroupCreate("audiogroup_default", "", &g0), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupCreate("audiogroup_music", "audiogroup1.dat", &g1), ZQAL_OK);
    EXPECT_EQ(g0, 0u);
    EXPECT_EQ(g1, 1u);
    std::vector<uint8_t> wav = Wav_Mono16(kRate, std::vector<int16_t>(kRate, 1000));
    std::vector<uint8_t> file = AudioGroupFile_Build({wav});
    SoundAssetDesc desc{"snd_music", nullptr, 101, 1.0f, 1, 0, 1.0f};
    uint32_t snd = 0;
    ASSERT_EQ(ZQAL_AudioAdd(&desc, &snd), ZQAL_OK);
    Start();
    uint32_t state = 9;
    ZQAL_GroupIsLoaded(0, &state);
    EXPECT_EQ(state, 2u);
    ZQAL_GroupIsLoaded(1, &state);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Play(snd), 0xFFFFFFFFu);
    EXPECT_NE(LibraryLog().find("Error: Audio group for snd_music (1) is not loaded\n"), std::string::npos);
    uint32_t offset;
    // Reads the position of the first sound from the 4 bytes at offset 20 of the built group file.
    // The bytes are copied out because the data need not be aligned for a 32-bit read.
    std::memcpy(&offset, &file[20], 4);
    ASSERT_EQ(ZQAL_GroupSetAssetData(1, 0, file.data() + offset), ZQAL_OK);
    // The library keeps this pointer while the group is loaded and hands it back after the unload.
    // Ownership stays with the caller, who must not delete it before then.
    auto* block = new uint8_t[1];
    ASSERT_EQ(ZQAL_GroupLoad(1, block), ZQAL_OK);
    EXPECT_EQ(ZQAL_GroupLoad(1, block), ZQAL_INVALID_OPERATION);
    uint32_t loaded = 9;
    // Loading runs on a real thread that the test clock does not drive, so the loop waits in real
    // time, at least 1 ms per try, and gives up after 2000 tries rather than hanging.
    for (int i = 0; i < 2000 && ZQAL_GroupPollLoaded(&loaded) != ZQAL_OK; ++i) {
        ZQAL_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(loaded, 1u);
    const uint32_t id = Play(snd);
    ASSERT_NE(id, 0xFFFFFFFFu);
    Mix(1600);
    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    ZQAL_GroupIsLoaded(1, &state);
    EXPECT_EQ(state, 3u);
    void* released = nullptr;
    ZQAL_Tick();
    EXPECT_EQ(ZQAL_GroupPollReleasedData(&released), ZQAL_NOTHING_PENDING);  // still fading
    // With the block before them these make at most 21 x 1600 = 33600 frames of a sound of 48000,
    // so the group is let go because the fade ends, not because the sound does.
    for (int i = 0; i < 20 && state != 0; ++i) {
        Mix(1600);
        ZQAL_Tick();
        ZQAL_GroupIsLoaded(1, &state);
    }
    EXPECT_EQ(state, 0u);
    ASSERT_EQ(ZQAL_GroupPollReleasedData(&released), ZQAL_OK);
    EXPECT_EQ(released, block);
    delete[] block;
    EXPECT_EQ(ZQAL_GroupUnload(0), ZQAL_INVALID_OPERATION);
}

TEST_F(AudioLibraryTest, QuitEmptiesEveryTable) {
    AddSound("snd_a", 100);
    Start();
    uint32_t e;
    ZQAL_EmitterCreate(&e);
    Play(0);
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    // The library is already shut down; without this TearDown would call ZQAL_Quit a second time.
    started_ = false;
    EXPECT_TRUE(g_ZQAL.assets.empty());
    EXPECT_TRUE(g_ZQAL.voices.empty());
    EXPECT_TRUE(g_ZQAL.emitters.empty());
    EXPECT_EQ(g_ZQAL.sources, nullptr);
    EXPECT_EQ(AudioMixer::Get(), nullptr);
    EXPECT_EQ(GainFade_ActiveCount(), 0);
}

// The mixing thread hands finished sources to the event queue from its first block on: every thread the library
// starts begins after the queue is made, and every one it joins ends before the queue goes.
struct QueueAtThreadEdges {
    static std::vector<bool>& Seen() {
        static std::vector<bool> seen;
        return seen;
    }
    static void Create(void** handle, ZQAL_ThreadFunction function, void* argument) {
        // The state of the queue is recorded before the default function starts the thread, and in
        // Join before the wait, while the thread may still be running and using the queue.
        Seen().push_back(g_PlaybackEventQueue != nullptr);
        DefaultThreadCreate(handle, function, argument);
    }
    static void Join(void* handle) {
        Seen().push_back(g_PlaybackEventQueue != nullptr);
        DefaultThreadJoin(handle);
    }
};

TEST_F(AudioLibraryTest, TheEventQueueOutlivesEveryThreadOfTheLibrary) {
    QueueAtThreadEdges::Seen().clear();
    const ZQAL_ThreadCallbacks threads{QueueAtThreadEdges::Create, QueueAtThreadEdges::Join, DefaultSleep,
                                       DefaultThreadStopRequested};
    ASSERT_EQ(ZQAL_SetThread(&threads), ZQAL_OK);
    // Calls ZQAL_Init directly instead of Start, so the mixing thread keeps running until
    // ZQAL_Quit joins it. As started_ stays false, TearDown does not quit again.
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    ZQAL_SetThread(nullptr);
    const std::vector<bool>& seen = QueueAtThreadEdges::Seen();
    // An empty record would let the loop below pass without checking anything, for instance if the
    // callbacks were not used.
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "thread start or join " << i;
}

TEST_F(AudioLibraryTest, InputsWithoutACaptureDeviceRefuseInTheirOrder) {
    Start();
    uint32_t n = 9, h = 9;
    ASSERT_EQ(ZQAL_InputGetCount(&n), ZQAL_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ZQAL_InputStart(0, &h), ZQAL_INVALID_HANDLE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index does not map to an existing audio input device\n");
    uint8_t data[4];
    // The size is checked before the device: -2 and 3 are refused as sizes, and a valid 2 gets as
    // far as the missing device. A null buffer is reported ahead of the missing device too.
    EXPECT_EQ(ZQAL_InputRead(0, data, -2), ZQAL_OUT_OF_RANGE);
    EXPECT_EQ(ZQAL_InputRead(0, data, 3), ZQAL_OUT_OF_RANGE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Requested audio input data size must be a multiple of 2\n");
    EXPECT_EQ(ZQAL_InputRead(0, data, 2), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(ZQAL_InputRead(0, nullptr, 2), ZQAL_INVALID_PARAMETER);
    EXPECT_EQ(ZQAL_InputStop(5), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Failed to close audio input device\n");
    EXPECT_EQ(ZQAL_InputGetAvailable(0, &n), ZQAL_INVALID_HANDLE);
    ZQAL_InputGetActiveCount(&n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ZQAL_InputGetActiveHandle(0, &h), ZQAL_INVALID_HANDLE);
    // A refused query leaves its output untouched, so the 9 set at the start is still there, even
    // after the failed start above.
    EXPECT_EQ(h, 9u);
    EXPECT_EQ(ZQAL_InputGetActiveHandle(0, nullptr), ZQAL_INVALID_PARAMETER);
}
