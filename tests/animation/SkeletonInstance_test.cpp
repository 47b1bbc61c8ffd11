// Skeleton instances over a skeleton sprite's data: frames mapped onto animation seconds, forward and backward
// wraps, animation changes with and without a mix, track frames, skins and attachments, bone data and pose
// through ds_maps, and bounds rotated with the instance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSkin.h"
#include "skeleton/SkeletonRuntime.h"
#include "core/GameClock.h"
#include "core/MemoryManager.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "script/ScriptString.h"
#include "skeleton/SkeletonSprite.h"
#include "tools/lib/SkeletonSamples.h"

namespace {

// The sample skeleton plus a second animation "wave" and a second skin "alt".
const char* kExtra = R"({
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 8, "rotation": 0}],
"slots": [{"name": "body", "bone": "arm", "attachment": "square"},
          {"name": "hit", "bone": "root", "attachment": "box"}],
"skins": [{"name": "default", "attachments": {
  "body": {"square": {"width": 16, "height": 16}},
  "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}},
  {"name": "alt", "attachments": {"body": {"other": {"path": "square", "width": 8, "height": 8}}}}],
"animations": {
  "move": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}}},
  "wave": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 2, "value": 90}]}}}}})";

class SkeletonInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameSpeed_Set(30);
        data_ = new SkeletonSpriteData;
        data_->json = kExtra;
        data_->atlasText = SkeletonSample_Atlas();
        data_->pages.push_back({16, 16, 0, nullptr, 0});
        ASSERT_TRUE(SkeletonSprite_Build(data_, nullptr)) << Skeleton_LastError();
        skel::g_YDown = true;
    }
    void TearDown() override {
        SkeletonSprite_Free(data_);
        skel::g_YDown = false;
    }
    float ArmX(const CSkeletonInstance& k) const { return k.skeleton->FindBone("arm")->x; }
    SkeletonSpriteData* data_ = nullptr;
};

TEST_F(SkeletonInstanceTest, FramesAdvanceByTheirDifferenceAndWrapForward) {
    CSkeletonInstance k(data_);
    ASSERT_NE(k.skeleton, nullptr);
    EXPECT_EQ(k.GetAnimationName(0), "move") << "the first animation plays looping";
    EXPECT_STREQ(Skeleton_SkinName(&k), "default");
    EXPECT_FLOAT_EQ(k.AnimationFrames(nullptr), 30) << "1 second at 30 frames a second";
    EXPECT_TRUE(k.Update(0, 0, 0, 1, 1, 0, nullptr, nullptr));
    EXPECT_FALSE(k.Update(0, 0, 0, 1, 1, 0, nullptr, nullptr)) << "nothing changed";
    for (float f = 1; f <= 29; ++f)
        k.Update(f, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(ArmX(k), 29, 1e-3);
    EXPECT_EQ(k.direction, 1);
    // 29 -> 1 after forward steps: 2 frames on, not 28 back.
    k.Update(1, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(ArmX(k), 1, 1e-3);
    EXPECT_NEAR(k.state->GetCurrent(0)->trackTime, 31.0f / 30, 1e-4);
    // A jump of half the length or more records no direction.
    k.Update(20, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(k.direction, 0);
    // Going back rewinds the track.
    k.Update(19, 0, 0, 1, 1, 0, nullptr, nullptr);
    k.Update(10, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(ArmX(k), 10, 1e-3);
    // A frame outside the animation is recorded wrapped.
    k.Update(45, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(k.frame, 15);
}

TEST_F(SkeletonInstanceTest, SettingAnimationsRestartsWithoutAMixAndKeepsTheFrameWithOne) {
    CSkeletonInstance k(data_);
    k.Update(12, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_FALSE(k.SetAnimation("move", 0, true, nullptr)) << "no mix: restarted";
    EXPECT_EQ(k.frame, 0);
    EXPECT_TRUE(k.dirty);
    EXPECT_FALSE(k.SetAnimation("nothing", 0, true, nullptr));
    EXPECT_EQ(k.GetAnimationName(0), "move");
    k.SetMix("move", "wave", 0.5f);
    k.Update(6, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_TRUE(k.SetAnimation("wave", 0, true, nullptr)) << "a mix runs";
    EXPECT_FLOAT_EQ(k.frame, 6);
    EXPECT_EQ(k.GetAnimationName(0), "wave");
    EXPECT_EQ(k.GetAnimationName(-1), "");
    EXPECT_EQ(k.GetAnimationName(3), "");
    EXPECT_EQ(k.GetTrackFrame(2), 0) << "an empty track";
    k.SetTrackFrame(0, 75); // wave lasts 60 frames at 30: 75 wraps to 15
    EXPECT_NEAR(k.GetTrackFrame(0), 15, 1e-3);
    EXPECT_TRUE(k.dirty);
    EXPECT_FALSE(k.SetAnimation("wave", 1, false, nullptr)) << "other tracks give false";
    EXPECT_EQ(k.GetAnimationName(1), "wave");
}

TEST_F(SkeletonInstanceTest, AnAnimationSetEveryFrameKeepsNoGrowingMixChain) {
    // Each set leaves the shown entry mixing into the empty animation and that into the new entry; the entries
    // left go once their mixes have been shown, however deep in the chain, with or without a mix time.
    for (const float mix : {0.0f, 0.1f}) {
        CSkeletonInstance k(data_);
        k.SetMix("move", "wave", mix);
        k.SetMix("wave", "move", mix);
        auto depth = [&k] {
            int n = 0;
            for (const skel::TrackEntry* e = k.state->GetCurrent(0); e; e = e->mixingFrom.get())
                ++n;
            return n;
        };
        int deepest = 0;
        for (int i = 0; i < 200; ++i) {
            k.SetAnimation(i % 3 == 0 ? "wave" : "move", 0, true, nullptr);
            k.Update(float(i % 30), 0, 0, 1, 1, 0, nullptr, nullptr);
            deepest = std::max(deepest, depth());
        }
        EXPECT_LE(deepest, 4) << "mix " << mix;
        EXPECT_EQ(k.GetAnimationName(0), "move");
    }
}

TEST_F(SkeletonInstanceTest, SkinsAndAttachmentsByName) {
    CSkeletonInstance k(data_);
    skel::Slot* body = k.skeleton->FindSlot("body");
    ASSERT_NE(body->attachment, nullptr);
    k.SetAttachment("body", "other", false);
    ASSERT_NE(body->attachment, nullptr);
    EXPECT_EQ(body->attachment->name, "other") << "found in another skin";
    k.SetSkin("default");
    EXPECT_EQ(body->attachment->name, "other") << "setting the skin that is set resets nothing";
    k.SetSkin("missing");
    EXPECT_EQ(body->attachment->name, "square") << "an unknown skin still resets the slots";
    k.SetAttachment("body", nullptr, false);
    EXPECT_EQ(body->attachment, nullptr);
    EXPECT_EQ(k.FindAttachment("body", "other", false), std::string("other"));
    EXPECT_EQ(k.FindAttachment("body", "other", true), nullptr) << "custom attachments only";
    SkeletonSkin* combined = k.CreateSkin("mix", {"default", "alt", "nope"});
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->skin->attachments.size(), 3u);
    k.SetSkinObject(combined);
    EXPECT_EQ(combined->uses, 1);
    EXPECT_STREQ(Skeleton_SkinName(&k), "mix");
    k.SetSkin(nullptr);
    EXPECT_EQ(combined->uses, 0);
    EXPECT_STREQ(Skeleton_SkinName(&k), "default");
}

// Small blocks in use and heap bytes held by the memory manager.
int64_t MemoryHeld() {
    int64_t held = MemoryManager::HeapBytesHeld();
    SmallBlockStats stats;
    for (int i = 0; MemoryManager_GetClassStats(i, &stats); i++)
        held += int64_t(stats.inUse);
    return held;
}

TEST_F(SkeletonInstanceTest, CustomAttachmentsGoWithTheirInstanceAndItsCopies) {
    // An instance that made a custom attachment and the copy that skeleton instance drawing makes of it every
    // frame give back everything when they go, the attachment's page record included.
    auto makeAndDrop = [this] {
        CSkeletonInstance k(data_);
        k.CreateCustomAttachment("patch", "spr_patch", -1, 4, 4, 0, 0, 1, 1, 2, 3, 1, 1, 0, {1, 1, 1, 1}, false);
        k.SetAttachment("body", "patch", true);
        ASSERT_EQ(k.customAttachments.size(), 1u);
        CSkeletonInstance copy;
        copy.CopyFrom(k);
        ASSERT_EQ(copy.customAttachments.size(), 1u);
        EXPECT_EQ(copy.skeleton->FindSlot("body")->attachment, copy.customAttachments[0].get());
    };
    makeAndDrop();
    const int64_t before = MemoryHeld();
    for (int i = 0; i < 50; ++i)
        makeAndDrop();
    EXPECT_EQ(MemoryHeld(), before);
}

TEST_F(SkeletonInstanceTest, BoundsFollowThePoseAndTheInstanceAngle) {
    CSkeletonInstance k(data_);
    float box[4] = {0, 0, 0, 0};
    ASSERT_TRUE(k.GetBoundingBox(box, 0, 100, 50, 1, 1, 0));
    EXPECT_FLOAT_EQ(box[0], 90);
    EXPECT_FLOAT_EQ(box[1], 40);
    EXPECT_FLOAT_EQ(box[2], 110);
    EXPECT_FLOAT_EQ(box[3], 60);
    ASSERT_TRUE(k.GetBoundingBox(box, 0, 100, 50, 2, 1, 90));
    // 40 wide and 20 high turned a quarter about the position: 20 wide and 40 high.
    EXPECT_NEAR(box[0], 90, 1e-3);
    EXPECT_NEAR(box[2], 110, 1e-3);
    EXPECT_NEAR(box[1], 30, 1e-3);
    EXPECT_NEAR(box[3], 70, 1e-3);
    const float ellipse[4] = {105, 45, 115, 55};
    EXPECT_TRUE(k.CollideEllipse(0, 100, 50, 1, 1, 0, ellipse));
    const float far[4] = {200, 45, 215, 55};
    EXPECT_FALSE(k.CollideEllipse(0, 100, 50, 1, 1, 0, far));
}

TEST_F(SkeletonInstanceTest, BoneDataAndStateThroughMaps) {
    CSkeletonInstance k(data_);
    k.Update(0, 10, 20, 1, 1, 0, nullptr, nullptr);
    const int32_t map = DSMap_CreateFromValues(0);
    ASSERT_TRUE(k.GetBoneData("root", map));
    DSMap* m = DSMap_Get(map);
    ASSERT_NE(m->Find("parent"), nullptr);
    EXPECT_STREQ(m->Find("parent")->value.str->text, "") << "a root bone's parent is empty";
    ASSERT_TRUE(k.GetBoneState(nullptr, "arm", map));
    EXPECT_NE(m->Find("parent"), nullptr);
    float v = 0;
    ASSERT_TRUE(Skeleton_MapFindValue(map, "worldX", &v));
    EXPECT_FLOAT_EQ(v, 10);
    ASSERT_TRUE(k.GetBoneState(nullptr, "root", map));
    EXPECT_EQ(m->Find("parent"), nullptr) << "a root bone's state has no parent";
    // Writing the world position just read keeps the local position as x and y give it.
    m->Clear();
    m->AddKeyValue("worldX", 10, nullptr);
    m->AddKeyValue("x", 3, nullptr);
    ASSERT_TRUE(k.SetBoneState(nullptr, "arm", map));
    EXPECT_FLOAT_EQ(ArmX(k), 3);
    // A new world position moves the bone there through its parent.
    m->Clear();
    m->AddKeyValue("worldX", 25, nullptr);
    m->AddKeyValue("worldY", 20, nullptr);
    ASSERT_TRUE(k.SetBoneState(nullptr, "arm", map));
    k.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(k.skeleton->FindBone("arm")->worldX, 25, 1e-3);
    EXPECT_FALSE(k.GetBoneData("nope", map));
    EXPECT_FALSE(k.GetBoneData("root", 99999));
    DSMap_Destroy(map);
}

// Skeleton files read at run time: the base name and directory come from the path, the atlas and the skeleton
// beside it; a page image that is missing leaves its page without a texture.
TEST(SkeletonSpriteFiles, LoadsTheAtlasAndSkeletonBesideThePath) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavell_skeleton_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("hero.atlas", SkeletonSample_Atlas());
    write("hero.json", SkeletonSample_Json());
    write("bad.atlas", SkeletonSample_Atlas());
    write("bad.json", "{\"bones\": [{\"name\": \"b\", \"parent\": \"nobody\"}]}");
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {(dir / "hero.json").string(), true},
        {(dir / "hero.png").string(), true},  // the base name counts, not the extension
        {(dir / "hero").string(), true},      // no extension at all
        {"hero.json", false},                 // no directory: no files are looked for
        {(dir / "missing.json").string(), false},
        {(dir / "bad.json").string(), false}, // the reader's error
    };
    for (const auto& c : cases) {
        auto* data = new SkeletonSpriteData;
        EXPECT_EQ(SkeletonSprite_Load(data, c.path.c_str()), c.loads) << c.path;
        EXPECT_EQ(data->data != nullptr, c.loads) << c.path;
        if (c.loads) {
            ASSERT_NE(data->atlas, nullptr);
            ASSERT_EQ(data->atlas->pages.size(), 1u);
            EXPECT_EQ(data->atlas->pages[0].rendererObject, nullptr) << "square.png is not there";
            EXPECT_EQ(data->data->animations.size(), 1u);
        }
        SkeletonSprite_Free(data);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
