// Animation curves (sample building and evaluation), keyframe stores, curve-driven tracks, the playback modes of the
// head, and the SEQN and ACRV chunks read through the loader (track order, message keys, links, record fields,
// malformed chunks that fail the load with a line naming them).
#include <algorithm>
#include <cmath>

#include "sequences/AnimCurve.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceModel.h"
#include "rooms/layers/CLayer.h"
#include "script/GC.h"
#include "sequences/SequenceMedia.h"
#include "sequences/SequenceObjects.h"
#include "sequences/SequencePlayer.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/SequenceChunkWriter.h"

namespace {

// Builds a heap channel whose points go in exactly as listed, without sorting, so callers list
// them by rising x. Only position and value are set; the other fields of a point, such as the
// handles of a bezier, keep their defaults. The raw pointer can be evaluated alone or pushed into
// a curve's channel list.
AnimationCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<std::pair<float, float>>& pts) {
    auto* c = new AnimationCurveChannel;
    c->type = type;
    c->iterations = iterations;
    for (auto [x, v] : pts) {
        auto* p = new CurvePoint;
        p->posx = x;
        p->value = v;
        c->points.push_back(p);
    }
    return c;
}

TEST(AnimCurve, LinearChannelsClampAndInterpolate) {
    // The two points form one ramp, so x = 0.25 gives 10 * 0.25 = 2.5. Outside the ramp there is
    // no extrapolation: x = -1 gives the first value and x = 2 the last.
    AnimationCurveChannel* c = Channel(0, 16, {{0, 0}, {1, 10}});
    const std::pair<float, float> cases[] = {{0.25f, 2.5f}, {-1, 0}, {2, 10}, {1, 10}, {0.5f, 5}};
    for (auto [x, want] : cases) EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, x), want) << x;
    // Two points at one x make a section of no width, where a plain interpolation would divide by
    // zero. The first point's value, 3, is expected on both sides of it, even at 0.9, past the
    // last point.
    AnimationCurveChannel* same = Channel(0, 16, {{0.5f, 3}, {0.5f, 7}});
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(same, 0.2f), 3);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(same, 0.9f), 3);
    // Too few points for a section are still valid input: no points evaluate to 0, and a single
    // point gives its own value at any x.
    AnimationCurveChannel* none = Channel(0, 16, {});
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(none, 0.5f), 0);
    AnimationCurveChannel* one = Channel(0, 16, {{0.3f, 4}});
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(one, 0.9f), 4);
}

TEST(AnimCurve, SplineSampleCountsAndShapes) {
    // One bezier section at 16 iterations gives 2 * 16 + 1 = 33 samples, the extra one closing the
    // curve at its last point. The count is asserted before samples[32] is read, since a shorter
    // list would be indexed past its end.
    AnimationCurveChannel* bezier = Channel(2, 16, {{0, 0}, {1, 1}});
    AnimCurveChannel_BuildSamples(bezier);
    ASSERT_EQ(bezier->samples.size(), 33u);
    // With zero handles the section is the cubic with control points 3A and 3B: t = 0 gives A, the last is B.
    EXPECT_FLOAT_EQ(bezier->samples[0].x, 0);
    EXPECT_FLOAT_EQ(bezier->samples[32].x, 1);
    // Type 1 makes one step per iteration: three points are two sections of 8 steps, and the
    // closing point makes 17 samples. Sample 8 is therefore where the sections meet, and it must
    // fall on the middle point (0.5, 100), as this spline passes through its points. The loop
    // checks that x never runs backwards.
    AnimationCurveChannel* cr = Channel(1, 8, {{0, 0}, {0.5f, 100}, {1, 0}});
    AnimCurveChannel_BuildSamples(cr);
    ASSERT_EQ(cr->samples.size(), 2u * 8 + 1);
    for (size_t i = 1; i < cr->samples.size(); ++i) EXPECT_LE(cr->samples[i - 1].x, cr->samples[i].x) << i;
    EXPECT_FLOAT_EQ(cr->samples[8].x, 0.5f);
    EXPECT_NEAR(cr->samples[8].y, 100, 1e-3);
    // A single point has no section to sample, so the list stays empty rather than holding one
    // closing sample.
    AnimationCurveChannel* few = Channel(1, 8, {{0, 0}});
    AnimCurveChannel_BuildSamples(few);
    EXPECT_TRUE(few->samples.empty());
    // A malformed iteration count is held to a bounded number of samples.
    AnimationCurveChannel* huge = Channel(2, 1 << 30, {{0, 0}, {1, 1}});
    AnimCurveChannel_BuildSamples(huge);
    EXPECT_LE(huge->samples.size(), (size_t(1) << 22) + 1);
}

TEST(AnimCurve, ChangedPointsRebuildTheSamples) {
    AnimationCurveChannel* c = Channel(0, 16, {{0, 0}, {1, 10}});
    // This first evaluation matters: it builds the samples from the old points, so the later one
    // would still give 5 if they were reused. Writing a point's field does not announce the change
    // by itself; MarkChanged does. The ramp to 20 then gives 10 at the middle.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.5f), 5);
    c->points[1]->value = 20;
    c->points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.5f), 10);
}

// Makes the channel list of a keyframe with a single constant value. The data is on the heap: a
// store that accepts the keyframe keeps the pointer, while after a refusal it still belongs to the
// caller.
std::vector<SeqKeyframeData*> Data(float value) {
    auto* d = new SeqKeyframeData;
    d->value = value;
    return {d};
}

TEST(KeyframeStore, KeepsOrderRefusesEqualFramesAndFindsCoveringKeys) {
    SeqKeyframeStore s;
    // The frames are added out of order on purpose; the store sorts on insertion, so they end up
    // as 1, 3, 5.
    for (float f : {5.0f, 1.0f, 3.0f}) {
        auto d = Data(f);
        EXPECT_TRUE(s.AddKeyframe(f, 1, false, d));
    }
    // Frame 3 is already taken, so AddKeyframe returns false and leaves the three keys as they
    // were. The refused data was not taken over and is deleted here.
    auto again = Data(0);
    EXPECT_FALSE(s.AddKeyframe(3, 1, false, again));
    delete again[0];
    ASSERT_EQ(s.keys.size(), 3u);
    EXPECT_EQ(s.keys[0]->frame, 1);
    EXPECT_EQ(s.keys[2]->frame, 5);

    SeqKeyframeStore t;
    // The keys cover frames 0 to 1, 2 to 3 and 3 to 13. The second has length 0, but its true flag
    // stretches it to the next key, which is why 2.5 finds it. Frame 1.5 lies in the gap after the
    // first key and finds nothing. A key's end is normally open, so 13 is outside the last key
    // when the sequence is 30 long.
    auto a = Data(0), b = Data(1), c = Data(2);
    t.AddKeyframe(0, 1, false, a);
    t.AddKeyframe(2, 0, true, b);
    t.AddKeyframe(3, 10, false, c);
    EXPECT_EQ(t.FindKeyframeAt(4, 30), t.keys[2]);
    EXPECT_EQ(t.FindKeyframeAt(2.5f, 30), t.keys[1]);
    EXPECT_EQ(t.FindKeyframeAt(1.5f, 30), nullptr);
    EXPECT_EQ(t.FindKeyframeAt(13, 30), nullptr);
    EXPECT_EQ(t.FindKeyframeAt(13, 13), t.keys[2]) << "the last keyframe's end is closed at the length";
    // The first argument is an index, not a frame: frame 7 would lie in the last key, while index
    // 7 is past the three keys and gives 0. Index 1 reports its stored length of 0 although the
    // key stretches over a frame.
    EXPECT_FLOAT_EQ(t.GetKeyframeLength(1, 30), 0);
    EXPECT_FLOAT_EQ(t.GetKeyframeLength(7, 30), 0);
}

TEST(CurveTrack, RealAndColourTracksBuildTheirPolylines) {
    SeqTrack real;
    real.type = kTrack_Real;
    real.interpolation = 1;
    // Each constant keyframe adds a point at its start and at its end, giving (0, 0), (10, 0),
    // (20, 10), (30, 10). Frame 15 is halfway up the slope between the keyframes and gives 5;
    // frames before the first point or after the last take the nearest end value, as -3 and 35
    // show.
    auto a = Data(0), b = Data(10);
    real.store.AddKeyframe(0, 10, false, a);
    real.store.AddKeyframe(20, 10, false, b);
    const std::pair<float, float> cases[] = {{15, 5}, {5, 0}, {35, 10}, {-3, 0}, {25, 10}};
    for (auto [at, want] : cases) {
        // Starting from -1, a value none of the cases expects, shows up a call that returns true
        // without writing its result.
        float v = -1;
        ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, at, 40, &v));
        EXPECT_FLOAT_EQ(v, want) << at;
    }
    // Changing the interpolation needs no MarkChanged: the next evaluation already follows it. At
    // 15 the track no longer slopes to 5 but keeps the last point passed.
    real.interpolation = 0;
    float v = -1;
    SequenceTrack_Evaluate(&real, 0, 15, 40, &v);
    EXPECT_FLOAT_EQ(v, 0) << "held at the point at 10";
    real.disabled = true;
    EXPECT_FALSE(SequenceTrack_Evaluate(&real, 0, 15, 40, &v));

    SeqTrack colour;
    colour.type = kTrack_Colour;
    colour.interpolation = 1;
    // A colour keyframe holds the packed colour in each of its four component channels.
    auto components = [](uint32_t colour) {
        std::vector<SeqKeyframeData*> d;
        for (int32_t c = 0; c < 4; ++c) {
            d.push_back(new SeqKeyframeData);
            d.back()->channel = c;
            d.back()->colour = colour;
        }
        return d;
    };
    // The lowest byte of a packed colour is red and the highest is alpha. These two colours differ
    // only in red, so channel 1, which moves from 0 to 1 below, is the red component.
    auto c0 = components(0xFF000000u), c1 = components(0xFF0000FFu);  // opaque black, opaque red
    colour.store.AddKeyframe(0, 10, false, c0);
    colour.store.AddKeyframe(20, 10, false, c1);
    ASSERT_TRUE(SequenceTrack_Evaluate(&colour, 1, 9, 40, &v));
    EXPECT_FLOAT_EQ(v, 0) << "constant pieces end one frame earlier";
    // The first keyframe's constant piece ends at 9 instead of 10, so the slope runs from 9 to 20
    // and its middle is 14.5: (14.5 - 9) / 11 = 0.5. A slope starting at 10 would give 0.45 here.
    ASSERT_TRUE(SequenceTrack_Evaluate(&colour, 1, 14.5f, 40, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    uint32_t packed = 0;
    ASSERT_TRUE(SequenceTrack_EvaluateColour(&colour, 25, 40, &packed));
    EXPECT_EQ(packed, 0xFF0000FFu);
}

// A curve that a keyframe names, by index or embedded, edited after the track was first evaluated: the track is
// built again from the edited curve; so it is when a keyframe gets new channel data.
TEST(CurveTrack, EditedCurvesAndChannelsReachTheTrack) {
    // AnimCurve_Create enters the curve in the shared table and gives it an index, while the
    // embedded curve is a plain object reached only through its keyframe. Both routes are covered,
    // since the track must notice a change through either.
    AnimationCurve* byIndex = AnimCurve_Create();
    byIndex->channels.push_back(Channel(0, 16, {{0, 0}, {1, 10}}));
    auto* embedded = new AnimationCurve;
    embedded->channels.push_back(Channel(0, 16, {{0, 0}, {1, 10}}));
    SeqTrack real;
    real.type = kTrack_Real;
    real.interpolation = 1;
    auto a = Data(0), b = Data(0);
    a[0]->curveIndex = byIndex->index;
    b[0]->curve = embedded;
    real.store.AddKeyframe(0, 10, false, a);
    real.store.AddKeyframe(20, 10, false, b);
    float v = -1;
    // Frame 5 is halfway through the first keyframe and frame 25 halfway through the second, so
    // both curves are read at x = 0.5 and give 5. These calls also make the track build its
    // points, without which the edits below would have nothing stale to replace.
    ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, 5, 40, &v));
    EXPECT_FLOAT_EQ(v, 5);
    ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, 25, 40, &v));
    EXPECT_FLOAT_EQ(v, 5);
    // Only the point is marked, not the curve, the keyframe or the track, so the track has to find
    // the change by itself. With the end raised to 20 the middle gives 10, and the embedded curve
    // raised to 40 gives 20 below.
    byIndex->channels[0]->points[1]->value = 20;
    byIndex->channels[0]->points[1]->MarkChanged();
    ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, 5, 40, &v));
    EXPECT_FLOAT_EQ(v, 10) << "the curve in the table was edited";
    embedded->channels[0]->points[1]->value = 40;
    embedded->channels[0]->points[1]->MarkChanged();
    ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, 25, 40, &v));
    EXPECT_FLOAT_EQ(v, 20) << "the embedded curve was edited";
    // Replacing the channel list drops the keyframe's reference to the curve in the table, so its
    // constant 7 is what remains. The list is assigned directly, and MarkChanged on the keyframe
    // is what makes the track build again.
    SeqKeyframe* k = real.store.keys[0];
    auto* constant = new SeqKeyframeData;
    constant->value = 7;
    k->channels = {constant};
    k->MarkChanged();
    ASSERT_TRUE(SequenceTrack_Evaluate(&real, 0, 5, 40, &v));
    EXPECT_FLOAT_EQ(v, 7) << "the keyframe's new data";
    // The table is shared and outlives this test, so the curve is taken out rather than left for
    // later tests that look at slots and counts.
    byIndex->LeaveTable();
}

// A colour component that evaluates out of range is full: below 0, past 1 and NaN alike (a curve of NaN values).
TEST(CurveTrack, ColourComponentsOutOfRangeAreFull) {
    const float nan = std::nanf("");
    const struct {
        // Here 1 stands for a full component, and the curve below holds the value times 255. So
        // 0.5 becomes 127.5, which is cut down to 127 = 0x7F rather than rounded up. Both points
        // are equal, keeping the curve flat, and its one channel feeds all four bytes of the
        // result.
        float value;
        uint32_t colour;
    } cases[] = {{0.5f, 0x7F7F7F7Fu}, {-0.1f, 0xFFFFFFFFu}, {300.0f, 0xFFFFFFFFu}, {nan, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        auto* curve = new AnimationCurve;
        curve->channels.push_back(Channel(0, 16, {{0, c.value * 255}, {1, c.value * 255}}));
        SeqTrack colour;
        colour.type = kTrack_Colour;
        std::vector<SeqKeyframeData*> d{new SeqKeyframeData(kTrack_Colour)};
        d[0]->curve = curve;
        colour.store.AddKeyframe(0, 10, false, d);
        uint32_t packed = 0;
        ASSERT_TRUE(SequenceTrack_EvaluateColour(&colour, 5, 10, &packed)) << c.value;
        EXPECT_EQ(packed, c.colour) << c.value;
    }
}

// A text track's effect switches follow the effect parameters its node holds: a keyframe under the head switches
// the effects off, the parameters present switch them on again; without any the switches keep their values.
TEST(TextTrack, EffectParametersSwitchTheEffects) {
    Sequence* s = new Sequence;
    s->length = 30;
    SeqTrack t(kTrack_Text);
    std::vector<SeqKeyframeData*> d{new SeqKeyframeData(kTrack_Text)};
    t.store.AddKeyframe(0, 10, false, d);
    SequenceInstance* si = new SequenceInstance;
    // A case fills a fresh node: bits tells which parameters the node holds, set writes their
    // values, and head picks whether the keyframe covering frames 0 to 10 is under it. Bit n
    // belongs to the parameter numbered n by the track names: bit 32 is TextEffect_ShadowOffset.
    // The last four fields are the expected switches.
    struct Case {
        const char* what;
        uint64_t bits;
        void (*set)(FontEffects&);
        float head;
        uint8_t enabled, glow, outline, shadow;
    };
    // Having a parameter is not enough for some effects: a zero thickness, a white core or a zero
    // shadow offset changes nothing visible and leaves them off, while the glow end and outline
    // distance count with their defaults. Turning on glow, outline or shadow also turns on the
    // general switch.
    const Case cases[] = {
        {"no parameters: the keyframe switches the effects off", 0, [](FontEffects& e) { e.enabled = 1; }, 5, 0, 0, 0, 0},
        {"no keyframe and no parameters: kept", 0, [](FontEffects& e) { e.enabled = e.glowEnable = 1; }, 20, 1, 1, 0, 0},
        {"a thickness", 1ull << 24, [](FontEffects& e) { e.thickness = 2; }, 5, 1, 0, 0, 0},
        {"a zero thickness", 1ull << 24, [](FontEffects& e) { e.thickness = 0; }, 5, 0, 0, 0, 0},
        {"a core colour that is not white", 1ull << 25, [](FontEffects& e) { e.coreColour = 0xFF0000FFu; }, 5, 1, 0, 0, 0},
        {"a white core of full alpha", 1ull << 25, [](FontEffects&) {}, 5, 0, 0, 0, 0},
        {"a glow end (32 by default)", 1ull << 27, [](FontEffects&) {}, 5, 1, 1, 0, 0},
        {"an outline distance", 1ull << 29, [](FontEffects&) {}, 5, 1, 0, 1, 0},
        {"a shadow offset", 1ull << 32, [](FontEffects& e) { e.dropShadowOffsetY = 3; }, 5, 1, 0, 0, 1},
        {"a shadow offset of zero", 1ull << 32, [](FontEffects&) {}, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The node is made anew for each case, because the evaluation can leave switches untouched
        // and an earlier case would show through.
        SeqEvalNode n;
        n.track = &t;
        n.parameterSet = c.bits;
        c.set(n.effects);
        SequenceEval_TextTrack({si, s, nullptr, c.head, c.head, 1}, &n, &t);
        EXPECT_EQ(n.effects.enabled, c.enabled) << c.what;
        EXPECT_EQ(n.effects.glowEnable, c.glow) << c.what;
        EXPECT_EQ(n.effects.outlineEnable, c.outline) << c.what;
        EXPECT_EQ(n.effects.dropShadowEnable, c.shadow) << c.what;
        // The node points at the keyframe's own data, not at a copy, and holds null once the head
        // has left the keyframe, as in the case at 20.
        EXPECT_EQ(n.text, c.head < 10 ? t.store.keys[0]->channels[0] : nullptr) << c.what;
    }
}

// Track names give the parameter a track drives whatever their letter case; a longer name drives none.
TEST(SequenceTrackNames, SubTypesComeFromNamesWithoutRegardToCase) {
    // The whole name has to match: "positions" begins with a known name but gives 0, the result
    // for no parameter. The empty name and null give 0 as well.
    const std::pair<const char*, int32_t> cases[] = {
        {"POSITION", 14}, {"positions", 0}, {"Image_Angle", 8}, {"image_blend", 10}, {"TextEffect_ShadowOffset", 32},
        {"audioEffect_TREMOLO", 45}, {"", 0},
    };
    for (auto [name, want] : cases) EXPECT_EQ(SequenceTrack_SubTypeFromName(name), want) << name;
    EXPECT_EQ(SequenceTrack_SubTypeFromName(nullptr), 0);
}

TEST(SequenceHead, PlaybackModesWrapTheHead) {
    Sequence* s = new Sequence;
    s->length = 10;
    struct Case {
        int32_t mode;
        float head, dir, wantHead, wantDir;
        bool finished;
    };
    // Mode 0 stops at either end and reports finished, mode 1 takes the length off, so 10.5
    // becomes 0.5, and mode 2 reflects. In mode 2 the direction comes from the number of whole
    // lengths, not from flipping the old one: 35 is 3 lengths and 5 over, an odd count, so the
    // head is at 10 - 5 = 5 going -1, although it came in with -1. A direction of 2 also returns
    // as -1.
    const Case cases[] = {
        {0, 10, 1, 10, 1, true},    {0, 9, 1, 9, 1, false},    {0, -1, -1, 0, -1, true},
        {0, 0, 1, 0, 1, false},     {1, 10.5f, 1, 0.5f, 1, false}, {1, 10, 1, 0, 1, false},
        {2, 10.5f, 1, 9.5f, -1, false}, {2, -0.5f, -1, 0.5f, 1, false}, {2, 10.5f, 2, 9.5f, -1, false},
        // Past any integer count of bounces: an even count, with no conversion of the count out of range.
        {2, 1e30f, 1, 0, 1, false},     {2, -1e30f, -1, 0, 1, false},  {2, 35, -1, 5, -1, false},
    };
    for (const Case& c : cases) {
        s->loopmode = c.mode;
        float h = c.head, d = c.dir;
        bool finished = false, wrapped = false;
        Sequence_WrapHeadPosition(s, &h, &d, &finished, &wrapped);
        EXPECT_FLOAT_EQ(h, c.wantHead) << c.mode << " " << c.head;
        EXPECT_FLOAT_EQ(d, c.wantDir) << c.mode << " " << c.head;
        EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
    }
}

class SequenceChunks : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Sequence_RegisterChunks();
    }
    // Writes the specs into a complete file and loads it, returning whether the load succeeded.
    // The bytes stay in file_ for the rest of the test. This function hides the base class's Load,
    // so that one has to be called by its qualified name, here and wherever a test loads raw
    // bytes.
    bool Load(const std::vector<AnimCurveSpec>& curves, const std::vector<SequenceSpec>& sequences) {
        GameDataWriter w;
        SequenceChunks_Add(w, curves, sequences);
        file_ = w.Build();
        return GameDataTest::Load(file_);
    }
    std::vector<uint8_t> file_;
};

TEST_F(SequenceChunks, RecordsBecomeSequencesTracksAndKeyframes) {
    SequenceSpec s;
    s.name = "seq_a";
    s.length = 30;
    s.loopmode = 2;
    s.playbackSpeed = 60;
    s.playbackSpeedType = 0;
    s.xorigin = 3;
    // With a length of 30, a message at 29.9999 is near enough to the end to become 30 with length
    // 0, while 29.9997 is kept as it is. They are written in falling order to show that the loaded
    // keys are sorted.
    s.messages = {{29.9999f, 10, false, {SeqChannelSpec::Messages(0, {"a", "b"})}},
                  {29.9997f, 1, false, {SeqChannelSpec::Messages(0, {"c"})}}};
    SeqTrackSpec a{"GraphicTrack", "first"};
    a.keyframes = {{29.9999f, 1, false, {SeqChannelSpec::Index(0, 4)}}};
    SeqTrackSpec b{"BoolTrack", "second"};
    // 256 has a zero low byte and must read as false, while 255 reads as true. The repeated
    // keyframe at 0 holds only channel 1, so finding channel 0 later proves that the first of the
    // two was kept.
    SeqChannelSpec off = SeqChannelSpec::Index(0, 256), on = SeqChannelSpec::Index(1, 255);
    b.keyframes = {{0, 1, false, {off, on}}, {0, 1, false, {on}}};
    SeqTrackSpec linked{"GraphicTrack", "linked"};
    linked.traitEntries = {{0, 0}, {2, 0}};  // linked to "first" (read earlier), disabled
    linked.keyframes = {{5, 1, false, {SeqChannelSpec::Index(0, 9)}}};
    s.tracks = {a, b, linked};
    SequenceSpec gap;
    gap.present = false;
    ASSERT_TRUE(Load({}, {s, gap}));
    ASSERT_EQ(g_Sequences.slots.size(), 2u);
    Sequence* q = Sequence_Get(0);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->name, "seq_a");
    EXPECT_EQ(q->loopmode, 2);
    EXPECT_FLOAT_EQ(q->playbackSpeed, 60);
    EXPECT_FLOAT_EQ(q->xorigin, 3);
    EXPECT_TRUE(q->createdInIDE);
    ASSERT_EQ(q->messages.keys.size(), 2u);
    EXPECT_FLOAT_EQ(q->messages.keys[0]->frame, 29.9997f);
    EXPECT_FLOAT_EQ(q->messages.keys[1]->frame, 30);
    EXPECT_FLOAT_EQ(q->messages.keys[1]->length, 0);
    ASSERT_EQ(q->messages.keys[1]->FirstChannel()->messages.size(), 2u);
    EXPECT_STREQ(q->messages.keys[1]->FirstChannel()->messages[1], "b");
    ASSERT_EQ(q->tracks.size(), 3u);
    EXPECT_STREQ(q->tracks[0]->name, "linked") << "the list holds the tracks in reverse file order";
    EXPECT_STREQ(q->tracks[2]->name, "first");
    ASSERT_EQ(q->tracks[2]->store.keys.size(), 2u) << "the linked track's keyframe went to its target";
    EXPECT_FLOAT_EQ(q->tracks[2]->store.keys[0]->frame, 5);
    EXPECT_FLOAT_EQ(q->tracks[2]->store.keys[1]->frame, 29.9999f) << "only messages and moments snap to the end";
    EXPECT_TRUE(q->tracks[0]->store.keys.empty());
    EXPECT_TRUE(q->tracks[0]->disabled);
    SeqTrack* bools = q->tracks[1];
    ASSERT_EQ(bools->store.keys.size(), 1u) << "a second keyframe at the same key is dropped";
    EXPECT_FALSE(bools->store.keys[0]->Channel(0)->boolValue);
    EXPECT_TRUE(bools->store.keys[0]->Channel(1)->boolValue);
    // An absent record still takes its slot, as an unnamed sequence of length 0. Otherwise the
    // indices of the sequences after it would shift.
    Sequence* empty = Sequence_Get(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->name, nullptr);
    EXPECT_FLOAT_EQ(empty->length, 0);
}

// A track linked to a track read after it keeps its keyframes in its own store while the data is read; once the game
// is prepared the link holds, and the track plays its target's keyframes.
TEST_F(SequenceChunks, ALinkToALaterTrackHoldsOnceTheGameIsPrepared) {
    // Track ids count on from load to load: a first load tells the next id.
    SequenceSpec probe;
    probe.tracks = {SeqTrackSpec{"GraphicTrack", "probe"}};
    ASSERT_TRUE(Load({}, {probe}));
    // The second load gives "early" the id held in next and "late" the one after it, which is why
    // the link is written as next + 1. The id is asserted after loading, so a change in numbering
    // fails there and not as a puzzling link error.
    const uint32_t next = uint32_t(Sequence_Get(0)->tracks[0]->id) + 1;
    GameData_Reset();
    Sequence_RegisterChunks();
    SequenceSpec s;
    s.length = 30;
    SeqTrackSpec early{"GraphicTrack", "early"};
    early.traitEntries = {{0, next + 1}};  // the track read next
    early.keyframes = {{0, 1, false, {SeqChannelSpec::Index(0, 3)}}};
    SeqTrackSpec late{"GraphicTrack", "late"};
    late.keyframes = {{5, 1, false, {SeqChannelSpec::Index(0, 4)}}};
    s.tracks = {early, late};
    ASSERT_TRUE(Load({}, {s}));
    Sequence* q = Sequence_Get(0);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->tracks.size(), 2u);
    SeqTrack* e = q->tracks[1];
    SeqTrack* l = q->tracks[0];
    ASSERT_STREQ(e->name, "early");
    ASSERT_EQ(l->id, int32_t(next + 1));
    ASSERT_EQ(e->store.keys.size(), 1u) << "read before its target, the keyframe stays with the track";
    EXPECT_EQ(e->linked, nullptr);
    Sequence_Prepare();
    EXPECT_EQ(e->linked, l);
    // Keyframes() follows the link, so it gives the key at 5 from "late" and not the track's own
    // key at 0.
    ASSERT_EQ(e->Keyframes()->keys.size(), 1u);
    EXPECT_FLOAT_EQ(e->Keyframes()->keys[0]->frame, 5) << "the target's keyframes";
}

TEST_F(SequenceChunks, CurvesKeepTheirSlotsAndEmbeddedCurvesTheirKeyframes) {
    AnimCurveSpec ramp{"ac_ramp", {{"x", 0, 16, {{0, 0}, {1, 10}}}, {"y", 2, 4, {{0, 1}, {1, 2}}}}};
    AnimCurveSpec gap;
    gap.present = false;
    SequenceSpec s;
    s.length = 20;
    SeqTrackSpec real{"RealTrack", "r"};
    SeqChannelSpec curved = SeqChannelSpec::Real(0, 0);
    curved.words[1] = 1;
    curved.embedded = true;
    curved.curve = AnimCurveSpec{"", {{"c", 0, 16, {{0, 0}, {1, 4}}}}};
    real.keyframes = {{10, 5.9f, false, {curved}}};
    real.ownedCurves = {ramp};
    s.tracks = {real};
    ASSERT_TRUE(Load({gap, ramp}, {s}));
    // The three live curves are the empty one for the gap, the ramp in slot 1 and the track's own
    // resource in slot 2. The embedded curve is not counted, as it belongs to its keyframe and has
    // no slot.
    ASSERT_EQ(g_AnimCurves.live, 3);
    EXPECT_TRUE(g_AnimCurves.slots[0]->channels.empty());
    AnimationCurve* c = AnimCurve_Get(1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "ac_ramp");
    ASSERT_EQ(c->channels.size(), 2u);
    EXPECT_EQ(c->channels[1]->type, 2);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c->channels[0], 0.25f), 2.5f);
    EXPECT_EQ(AnimCurve_Get(2)->index, 2) << "the track's resource took the next slot";
    SeqTrack* t = Sequence_Get(0)->tracks[0];
    ASSERT_NE(t->store.keys[0]->FirstChannel()->curve, nullptr);
    float v = -1;
    // Frame 12.5 is 2.5 frames into a span of 5, so the curve is read at 0.5 and gives 4 * 0.5 =
    // 2. Had the length stayed 5.9, the result would be about 1.69.
    ASSERT_TRUE(SequenceTrack_Evaluate(t, 0, 12.5f, 20, &v));
    EXPECT_FLOAT_EQ(v, 2) << "the curve spans 5 frames (5.9 truncated) from frame 10";
}

// A channel type other than the three kinds is kept as it is read and built as straight lines.
TEST_F(SequenceChunks, AnUnknownChannelTypeIsKeptAndBuiltAsLines) {
    ASSERT_TRUE(Load({AnimCurveSpec{"ac", {{"x", 7, 16, {{0, 0}, {1, 10}}}}}}, {}));
    AnimationCurve* c = AnimCurve_Get(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->channels.size(), 1u);
    EXPECT_EQ(c->channels[0]->type, 7);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c->channels[0], 0.25f), 2.5f);
    EXPECT_EQ(c->channels[0]->samples.size(), 2u);
}

TEST_F(SequenceChunks, MalformedChunksFailTheLoad) {
    SequenceSpec s;
    s.length = 10;
    SeqTrackSpec bad{"NoSuchTrack", "x"};
    s.tracks = {bad};
    EXPECT_FALSE(Load({}, {s}));
    SequenceSpec ok;
    ok.length = 10;
    SeqTrackSpec g{"GraphicTrack", "g"};
    g.keyframes = {{0, 10, false, {SeqChannelSpec::Index(0, 0)}}};
    ok.tracks = {g};
    GameDataWriter w;
    SequenceChunks_Add(w, {}, {ok});
    std::vector<uint8_t> file = w.Build();
    // A keyframe count far past the end of the file.
    const uint8_t graphic[] = {'B', 'V', 'G', 'r', 'a', 'p', 'h', 'i', 'c'};
    auto at = std::search(file.begin(), file.end(), std::begin(graphic), std::end(graphic));
    ASSERT_NE(at, file.end());
    // Find the SEQN body and break the track's keyframe count (the word after the three counts).
    const uint8_t tag[] = {'S', 'E', 'Q', 'N'};
    auto seqn = std::search(file.begin(), file.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(seqn, file.end());
    // The body begins 8 bytes after the tag, past the tag and the size. Its third word is the
    // offset of the first sequence record, counted from the start of the file, so it indexes the
    // bytes directly.
    const size_t body = size_t(seqn - file.begin()) + 8;
    const uint32_t record = GameData_U32(&file[body + 8]);
    // This sum holds only for the sequence built above: with no messages, their store is a single
    // count word. Adding a message to it or changing the record layout moves the keyframe count,
    // and the write below would then break some other field.
    const size_t count = record + 40 + 4 + 4 + 32;  // messages, track count, the track's eight words
    GameData_PutU32(&file[count], 0x7FFFFFFF);
    EXPECT_FALSE(GameDataTest::Load(file));
    EXPECT_NE(std::string(GameData_FailText()).find("SEQN"), std::string::npos) << GameData_FailText();
}

}  // namespace

namespace {

// Every truncation of a writer-made file, and every word of its chunks replaced by a large or negative value, loads
// or fails cleanly; whatever loads plays a few steps through an element of no room.
TEST_F(SequenceChunks, DamagedFilesLoadOrFailCleanly) {
    AnimCurveSpec ramp{"ac", {{"x", 1, 4, {{0, 0}, {0.5f, 2}, {1, 1}}}}};
    SequenceSpec s;
    s.name = "seq";
    s.length = 20;
    s.loopmode = 1;
    SeqTrackSpec g{"GraphicTrack", "g"};
    g.keyframes = {{0, 10, true, {SeqChannelSpec::Index(0, 0)}}};
    SeqTrackSpec pos{"RealTrack", "p"};
    pos.subType = 14;
    SeqChannelSpec curved = SeqChannelSpec::Real(0, 0);
    curved.words[1] = 1;
    curved.embedded = true;
    curved.curve = ramp;
    pos.keyframes = {{0, 5, false, {curved, SeqChannelSpec::Real(1, 3, 0)}}};
    g.subTracks = {pos};
    g.ownedCurves = {ramp};
    // Two tracks that nest the sequence in itself: the nesting stops at its limit.
    SeqTrackSpec self{"SequenceTrack", "self"};
    self.keyframes = {{0, 20, false, {SeqChannelSpec::Index(0, 0)}}};
    // Media tracks: an audio track with a bus and an effect track, a particle and a text track.
    SeqTrackSpec audio{"AudioTrack", "a"};
    audio.keyframes = {{1, 8, false, {SeqChannelSpec::Audio(0, 0, 1)}}};
    SeqTrackSpec bus{"AudioEffectTrack", "audioEffect_bus"};
    bus.subType = 34;
    bus.keyframes = {{0, 4, false, {SeqChannelSpec::Real(1, 0.5f)}}};
    SeqTrackSpec delay{"AudioEffectTrack", "audioEffect_delay"};
    delay.subType = 37;
    delay.keyframes = {{0, 4, true, {SeqChannelSpec::Real(1, 0.1f)}}};
    audio.subTracks = {bus, delay};
    SeqTrackSpec particles{"ParticleTrack", "ps"};
    particles.keyframes = {{0, 8, false, {SeqChannelSpec::Index(0, 0)}}};
    SeqTrackSpec text{"TextTrack", "t"};
    text.keyframes = {{0, 8, false, {SeqChannelSpec::Text(0, "x", true, 0x0102, 0)}}};
    s.tracks = {g, self, self, audio, particles, text};
    s.messages = {{2, 0, false, {SeqChannelSpec::Messages(0, {"m"})}}};
    s.moments = {{3, 0, false, {SeqChannelSpec::Moment(0, "f")}}};
    GameDataWriter w;
    SequenceChunks_Add(w, {ramp}, {s});
    const std::vector<uint8_t> file = w.Build();
    // Plays each loaded sequence for three updates, nested sequences and media tracks included,
    // then evaluates the curves in the table directly, so that damage in a curve no track uses is
    // reached too. Empty slots are skipped. Nothing is compared: the point is that no step
    // crashes.
    auto play = [] {
        for (size_t i = 0; i < g_Sequences.slots.size(); ++i) {
            if (!g_Sequences.slots[i]) continue;
            CLayerSequenceElement e;
            e.id = 1;
            e.sequence = int32_t(i);
            e.instanceIndex = SequenceInstance_Create(e.sequence);
            for (int step = 0; step < 3; ++step) SequenceInstance_UpdateElement(&e, false);
        }
        for (AnimationCurve* c : g_AnimCurves.slots)
            if (c)
                for (AnimationCurveChannel* ch : c->channels)
                    if (ch) AnimCurveChannel_Evaluate(ch, 0.5f);
    };
    // The undamaged file has to load and play first; otherwise the failures that follow could come
    // from the file itself and would show nothing.
    ASSERT_TRUE(GameDataTest::Load(file));
    play();
    const uint8_t tag[] = {'A', 'C', 'R', 'V'};
    const size_t first = size_t(std::search(file.begin(), file.end(), std::begin(tag), std::end(tag)) - file.begin());
    ASSERT_LT(first, file.size());
    // Starts after the tag and size of the ACRV chunk and goes on to the end of the file, one word
    // at a time. The values below are the largest signed number, -1, a count that overflows 32
    // bits when multiplied by 4, and 3, small enough to pass many range checks but wrong as an
    // aligned offset.
    for (size_t at = first + 8; at + 4 <= file.size(); at += 4)
        for (uint32_t v : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x40000000u, 3u}) {
            std::vector<uint8_t> damaged = file;
            GameData_PutU32(&damaged[at], v);
            if (GameDataTest::Load(damaged)) play();
            GameData_Reset();
            // What the plays made is garbage once the game is reset: collected here, as a running game's collector
            // would, so that each reset does not walk the objects of every earlier load.
            GC_CollectAll();
        }
}

}  // namespace

namespace {

// The keyframes a head movement crosses, by playback mode: the ranges found and their walking order.
TEST(SequenceCrossing, MovementsFindTheKeyframesTheyCross) {
    // The keys have length 0 and do not stretch, so each marks one moment and only the movement
    // decides whether it is crossed.
    auto store = [](const std::vector<float>& keys) {
        auto* s = new SeqKeyframeStore;
        for (float k : keys) {
            std::vector<SeqKeyframeData*> d{new SeqKeyframeData};
            s->AddKeyframe(k, 0, false, d);
        }
        return s;
    };
    // A movement gives up to two ranges of key indices, the second for the piece after a wrap, and
    // -1 marks a range that found nothing. Both ends are included and the order is the walking
    // order, so going backwards start is larger than end, as in 2 to 0.
    struct Case {
        const char* what;
        std::vector<float> keys;
        int32_t mode;
        float from, to, dir;
        bool wrapped;
        int32_t start0, end0, start1, end1;
    };
    // The frame left is included and the one reached is not, so a key on the border of two steps
    // fires once. In once mode no step follows the end, so 10 itself is included. The loop from
    // 9.5 to 0.5 splits into 9.5 to 10 and 0 to 0.5. The ping-pong head rises from 9 to 10 and
    // returns to 9, meeting 9.5 in both pieces.
    const Case cases[] = {
        {"a length-0 key is crossed leaving it", {5}, 0, 5, 6, 1, false, 0, 0, -1, -1},
        {"and not reaching it", {5}, 0, 4, 5, 1, false, -1, -1, -1, -1},
        {"once mode closes the end", {10}, 0, 9, 10, 1, false, 0, 0, -1, -1},
        {"loop wrap: the end piece, then the start", {0.2f, 9.8f}, 1, 9.5f, 0.5f, 1, true, 1, 1, 0, 0},
        {"loop wrap onto a key at 0", {0}, 1, 9.5f, 0.5f, 1, true, -1, -1, 0, 0},
        {"backwards in once mode walks down", {2, 3, 4}, 0, 4.5f, 1.5f, -1, false, 2, 0, -1, -1},
        {"ping-pong bounce at the end", {8, 9.5f}, 2, 9, 9, -1, true, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SeqKeyframeStore* s = store(c.keys);
        int32_t start[2], end[2];
        SeqKeyframeStore_FindCrossed(*s, c.mode, 1, 10, c.from, c.to, c.dir, start, end, true, c.wrapped);
        EXPECT_EQ(start[0], c.start0) << c.what;
        EXPECT_EQ(end[0], c.end0) << c.what;
        EXPECT_EQ(start[1], c.start1) << c.what;
        EXPECT_EQ(end[1], c.end1) << c.what;
        delete s;
    }
}

}  // namespace
