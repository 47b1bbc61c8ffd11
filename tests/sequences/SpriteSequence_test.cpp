// Sequence-based sprites: the image-speed integral over a real track's polyline, the frame a frames track shows at a
// head, and the sprite entry's sequence block read through the loader (origin, speed and messages).
#include <array>
#include <cmath>

#include "sequences/Sequence.h"
#include "sequences/SequenceModel.h"
#include "sequences/SequencePlayer.h"
#include "sequences/SpriteSequence.h"
#include "game/SPRT.h"
#include "script/GC.h"
#include "sprites/CSprite.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

std::vector<SeqKeyframeData*> Value(float v, int32_t index = -1) {
    auto* d = new SeqKeyframeData;
    d->value = v;
    d->index = index;
    return {d};
}

// A real track whose keyframes (frame, length, value) give its channel-0 polyline; evaluated once so that the
// polyline is cached as the player leaves it.
void Fill(SeqTrack* t, int32_t interpolation, const std::vector<std::array<float, 3>>& keys) {
    t->type = kTrack_Real;
    t->interpolation = interpolation;
    for (const auto& k : keys) {
        auto d = Value(k[2]);
        t->store.AddKeyframe(k[0], k[1], false, d);
    }
    float v;
    SequenceTrack_Evaluate(t, 0, 0, 100, &v);
}

TEST(ImageSpeedIntegration, AreasUnderThePolyline) {
    struct Case {
        const char* what;
        int32_t interpolation;
        std::vector<std::array<float, 3>> keys;  // frame, length, value
        float from, to, want;
    };
    // (0, 1)-(10, 1): one keyframe of length 10; (0, 0)-(10, 2): two single points; (3, 2): one point.
    const std::vector<std::array<float, 3>> flat{{0, 10, 1}}, ramp{{0, 1, 0}, {10, 1, 2}};
    const Case cases[] = {
        {"flat, whole", 1, flat, 0, 10, 10},
        {"flat, inside", 1, flat, 2, 5, 3},
        {"ramp, whole", 1, ramp, 0, 10, 10},
        {"ramp, second half", 1, ramp, 5, 10, 7.5f},
        {"steps, whole", 0, ramp, 0, 10, 0},
        {"steps, the tail past the last point uses its value", 0, ramp, 5, 12, 4},
        {"from = to", 1, ramp, 4, 4, 0},
        {"from > to", 1, ramp, 6, 2, 0},
        {"one point", 1, {{3, 1, 2}}, 0, 5, 10},
        {"a negative sum is 0", 1, {{0, 1, -5}, {10, 1, 1}}, 0, 10, 0},
        {"before the first point the first value holds", 1, {{4, 1, 3}, {8, 1, 3}}, 0, 8, 24},
        {"only exactly 1 integrates linearly", 2, ramp, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SeqTrack t;
        Fill(&t, c.interpolation, c.keys);
        float area = -1;
        ASSERT_TRUE(SequenceTrack_Integrate(&t, c.from, c.to, &area)) << c.what;
        EXPECT_FLOAT_EQ(area, c.want) << c.what;
    }
    // Nothing to integrate: no output, a disabled track, no keyframes, no cached points.
    SeqTrack t;
    Fill(&t, 1, flat);
    EXPECT_FALSE(SequenceTrack_Integrate(&t, 0, 1, nullptr));
    t.disabled = true;
    float area;
    EXPECT_FALSE(SequenceTrack_Integrate(&t, 0, 1, &area));
    SeqTrack empty;
    empty.type = kTrack_Real;
    EXPECT_FALSE(SequenceTrack_Integrate(&empty, 0, 1, &area));
    SeqTrack unread;
    unread.type = kTrack_Real;
    auto d = Value(1);
    unread.store.AddKeyframe(0, 10, false, d);
    EXPECT_FALSE(SequenceTrack_Integrate(&unread, 0, 1, &area)) << "the cache is not built here";
}

TEST(SpriteFrames, TheFramesTrackGivesAFractionalImage) {
    SeqTrack frames;
    frames.type = kTrack_SpriteFrames;
    auto a = Value(0, 2), b = Value(0, 6);
    frames.store.AddKeyframe(0, 8, false, a);
    frames.store.AddKeyframe(8, 8, false, b);
    const std::pair<float, float> cases[] = {{4, 4}, {12, 6.5f}, {0, 2}, {16, -1}, {-1, -1}};
    for (auto [at, want] : cases) EXPECT_FLOAT_EQ(Sprite_SequenceFrameAt(&frames, at), want) << at;
    EXPECT_EQ(Sprite_GetSequenceFrameCount(&frames), 2);
    EXPECT_EQ(Sprite_GetSequenceFrameCount(nullptr), 0);
    // A keyframe without data shows the next one's image.
    SeqTrack gap;
    gap.type = kTrack_SpriteFrames;
    std::vector<SeqKeyframeData*> none;
    auto c = Value(0, 5);
    gap.store.AddKeyframe(0, 4, false, none);
    gap.store.AddKeyframe(4, 4, false, c);
    EXPECT_FLOAT_EQ(Sprite_SequenceFrameAt(&gap, 1), 5);
}

class SpriteSequenceChunk : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Sprite_RegisterChunk();
        Sequence_RegisterChunks();
    }
    bool LoadSprites(const std::vector<SpriteSpec>& sprites) {
        GameDataWriter w;
        const TexturePageEntries list =
            TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0), TPESpec::Rect(8, 0, 8, 8, 0)});
        SpriteChunk_Add(w, list, sprites);
        return GameDataTest::Load(w.Build());
    }
};

TEST_F(SpriteSequenceChunk, TheBlockBecomesTheSpritesSequence) {
    SpriteSpec s = SpriteSpec::Bitmap("spr_seq", 8, 8, {0, 1});
    s.layout = 2;
    s.originX = 1;
    s.originY = 1;
    s.sequence = {SpriteSequence_Spec({1, 0}, 2, 15, 0, 2, {{1, {"a", "b"}}})};
    s.sequence[0].xorigin = 6;
    s.sequence[0].yorigin = 5;
    SpriteSpec plain = SpriteSpec::Bitmap("spr_plain", 8, 8, {0});
    ASSERT_TRUE(LoadSprites({s, plain})) << GameData_FailText();
    const CSprite* got = Sprite_Data(0);
    const Sequence* q = Sprite_GetSequence(got);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->loopmode, 2);
    EXPECT_FLOAT_EQ(q->playbackSpeed, 15);
    EXPECT_FLOAT_EQ(q->length, 4);
    EXPECT_EQ(got->originX, 6) << "the origin is the sequence's";
    EXPECT_EQ(got->originY, 5);
    // The farthest corner of 8 x 8 from the entry's origin (1, 1): sqrt(49 + 49) rounded up.
    EXPECT_EQ(got->cullRadius, 10) << "the culling radius stays the entry's";
    SeqTrack* frames = SpriteSequence_FramesTrack(q);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(Sprite_GetSequenceFrameCount(frames), 2);
    ASSERT_EQ(q->messages.keys.size(), 1u);
    EXPECT_EQ(Sprite_GetSequence(Sprite_Data(1)), nullptr);
    int32_t count = 0;
    float key = 0, length = 0;
    ASSERT_TRUE(Sprite_GetFrameSequence(0, &count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(Sprite_GetFrameKey(0, 1, &key, &length));
    EXPECT_FLOAT_EQ(key, 2);
    EXPECT_FLOAT_EQ(length, 2);
    EXPECT_FALSE(Sprite_GetFrameKey(0, 2, &key, &length));
    EXPECT_FALSE(Sprite_GetFrameSequence(1, &count));

    // The messages crossed: forwards over the keyframe at 1, and nothing when the head stays before it.
    g_SpriteSequenceMessages.clear();
    Sprite_QueueSequenceMessages(q, 7, 30, 1, 1, 0.5f, 1.5f);
    ASSERT_EQ(g_SpriteSequenceMessages.size(), 1u);
    EXPECT_EQ(g_SpriteSequenceMessages[0].elementId, 7);
    Sprite_QueueSequenceMessages(q, 7, 30, 1, 1, 0, 0.5f);
    EXPECT_EQ(g_SpriteSequenceMessages.size(), 1u);
    // Freeing the sprite drops the entries that point at its keyframes.
    GameData_Reset();
    EXPECT_TRUE(g_SpriteSequenceMessages.empty());
}

// Track ids count across the sprites' sequences and the SEQN chunk in reading order: a SEQN track can link to the
// frames track of a sprite read before it.
TEST_F(SpriteSequenceChunk, TrackIdsCountAcrossSpriteSequences) {
    SpriteSpec s = SpriteSpec::Bitmap("spr_seq", 8, 8, {0});
    s.layout = 2;
    s.sequence = {SpriteSequence_Spec({0}, 4, 30, 0, 1)};
    ASSERT_TRUE(LoadSprites({s})) << GameData_FailText();
    const int32_t first = SpriteSequence_FramesTrack(Sprite_GetSequence(Sprite_Data(0)))->id;
    GameData_Reset();
    // Loaded again, the sprite's one track takes the next id.
    GameDataWriter w;
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)});
    SpriteChunk_Add(w, list, {s});
    SequenceSpec q;
    q.name = "seq_linked";
    q.length = 4;
    SeqTrackSpec linked{"SpriteFramesTrack", "frames"};
    linked.traitEntries = {{0, uint32_t(first + 1)}};
    q.tracks = {linked};
    SequenceChunks_Add(w, {}, {q});
    ASSERT_TRUE(GameDataTest::Load(w.Build())) << GameData_FailText();
    SeqTrack* frames = SpriteSequence_FramesTrack(Sprite_GetSequence(Sprite_Data(0)));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->id, first + 1);
    const Sequence* seq = Sequence_Get(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->tracks.size(), 1u);
    EXPECT_EQ(seq->tracks[0]->id, first + 2);
    EXPECT_EQ(seq->tracks[0]->linked, frames);
    EXPECT_EQ(Sprite_GetSequenceFrameCount(seq->tracks[0]), 1) << "the link's keyframes";
}

// A second SPRT chunk lets the first chunk's sprites and their sequences go: a link read after it does not find their
// tracks (which the collector may free while links are still looked up), only those of the sprites that replaced them.
TEST_F(SpriteSequenceChunk, ASecondSpriteChunkTakesTheFirstsTracksOutOfTheLinks) {
    SpriteSpec s = SpriteSpec::Bitmap("spr_seq", 8, 8, {0});
    s.layout = 2;
    s.sequence = {SpriteSequence_Spec({0}, 4, 30, 0, 1)};
    ASSERT_TRUE(LoadSprites({s})) << GameData_FailText();
    const uint32_t next = uint32_t(SpriteSequence_FramesTrack(Sprite_GetSequence(Sprite_Data(0)))->id) + 1;
    GameData_Reset();
    GameDataWriter w;
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)});
    SpriteChunk_Add(w, list, {s});  // its frames track takes id next
    SpriteChunk_Add(w, list, {s});  // next + 1
    SequenceSpec q;
    q.name = "seq_links";
    q.length = 4;
    SeqTrackSpec toFirst{"SpriteFramesTrack", "to_first"}, toSecond{"SpriteFramesTrack", "to_second"};
    toFirst.traitEntries = {{0, next}};
    toSecond.traitEntries = {{0, next + 1}};
    q.tracks = {toFirst, toSecond};
    SequenceChunks_Add(w, {}, {q});
    ASSERT_TRUE(GameDataTest::Load(w.Build())) << GameData_FailText();
    SeqTrack* frames = SpriteSequence_FramesTrack(Sprite_GetSequence(Sprite_Data(0)));
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->id, int32_t(next + 1));
    const Sequence* seq = Sequence_Get(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->tracks.size(), 2u);
    EXPECT_EQ(seq->tracks[1]->linked, nullptr) << "the first chunk's sprite is gone";
    EXPECT_EQ(seq->tracks[0]->linked, frames);
    GC_CollectAll();
    Sequence_Prepare();  // resolves the links left over from every track of the table
    EXPECT_EQ(seq->tracks[1]->linked, nullptr);
}

// Every word of a file with a sequence-based sprite set to a huge count, to 0 and to -1 in turn: the loader reads it
// or fails with a line, and what it read plays without fault (frames at a few heads, messages across the whole
// length both ways).
TEST_F(SpriteSequenceChunk, DamagedWordsLoadOrFailCleanly) {
    SpriteSpec s = SpriteSpec::Bitmap("spr_seq", 8, 8, {0, 1});
    s.layout = 2;
    s.sequence = {SpriteSequence_Spec({0, 1}, 1, 30, 0, 2, {{1, {"m"}}})};
    GameDataWriter w;
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)});
    SpriteChunk_Add(w, list, {s});
    std::vector<uint8_t> file = w.Build();
    ASSERT_TRUE(GameDataTest::Load(file)) << GameData_FailText();
    GameData_Reset();
    std::vector<uint8_t> damaged = file;
    bool failedOnce = false;
    size_t played = 0;
    testing::internal::CaptureStdout();
    for (size_t at = 0; at + 4 <= damaged.size(); at += 4)
        for (uint32_t v : {0x7FFFFFF0u, 0u, 0xFFFFFFFFu}) {
            damaged = file;
            GameData_PutU32(&damaged[at], v);
            if (!GameDataTest::Load(damaged)) {
                failedOnce = true;
            } else if (const Sequence* q = Sprite_GetSequence(Sprite_Data(0))) {
                SeqTrack* frames = SpriteSequence_FramesTrack(q);
                for (float h : {-1.0f, 0.0f, 0.5f, q->length, q->length + 3}) Sprite_SequenceFrameAt(frames, h);
                for (float d : {1.0f, -1.0f}) Sprite_QueueSequenceMessages(q, 0, 30, 1, d, 0, q->length);
                ++played;
            }
            g_SpriteSequenceMessages.clear();
            GameData_Reset();
        }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failedOnce);
    EXPECT_GT(played, 0u);
}

}  // namespace
