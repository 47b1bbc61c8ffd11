// The skeleton runtime: atlas and skeleton JSON text read into pages, regions, bones, slots, skins, attachments
// and animations; world transforms; animation state tracks with events, completion and mixing; bounds; the
// triangulation and clipping of triangles against convex and concave polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "skeleton/SkeletonRuntime.h"

namespace {

using namespace skel;

// Two pages, each opened by its image name after a blank line. "head" and "arm" spell out their
// place with xy and size, "leg" with a single bounds line of x, y, width and height. "arm" and
// "leg" leave out orig and offset so that the defaults are read too.
const char* kAtlas = "\n"
                     "hero.png\n"
                     "size: 64,32\n"
                     "format: RGBA8888\n"
                     "filter: Linear,Linear\n"
                     "repeat: none\n"
                     "head\n"
                     "  rotate: false\n"
                     "  xy: 0, 0\n"
                     "  size: 16, 16\n"
                     "  orig: 20, 16\n"
                     "  offset: 2, 0\n"
                     "  index: -1\n"
                     "arm\n"
                     "  rotate: true\n"
                     "  xy: 16, 0\n"
                     "  size: 8, 32\n"
                     "\n"
                     "second.png\n"
                     "size: 32,32\n"
                     "leg\n"
                     "bounds: 4, 8, 16, 16\n";

// The rotate keys of "walk" give their turn as "angle" and those of "idle" as "value", so both
// spellings pass through the reader. The texts are checked by number further down: changing a key
// time, a size or a colour here changes the expected values in several tests.
const char* kSkeleton = R"({
  "skeleton": {"width": 40, "height": 60},
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "length": 10, "x": 10, "rotation": 90}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "head", "color": "ff000080"},
    {"name": "hand", "bone": "arm", "attachment": "arm", "blend": "additive", "dark": "102030"},
    {"name": "hit", "bone": "root", "attachment": "box"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"head": {"width": 20, "height": 16}},
      "hand": {"arm": {"width": 32, "height": 8}},
      "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}
    }},
    {"name": "red", "attachments": {"body": {"head": {"path": "leg", "width": 16, "height": 16}}}}
  ],
  "events": {"step": {"int": 3, "string": "stomp"}},
  "animations": {
    "walk": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
                        "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 10, "y": 0}]}},
      "slots": {"body": {"attachment": [{"time": 0.5, "name": null}]}},
      "events": [{"time": 0.25, "name": "step"}, {"time": 0.75, "name": "step", "int": 7}]
    },
    "idle": {"bones": {"arm": {"rotate": [{"time": 0, "value": 45}]}}}
  }
})";

// Members are destroyed in reverse order, so the skeleton data goes before the atlas it was read
// with. Keep atlas declared first.
struct Loaded {
    // A function pointer as the deleter has no usable default, so the initialiser has to name
    // Atlas_Release even while the pointer is null.
    std::unique_ptr<Atlas, void (*)(Atlas*)> atlas{nullptr, Atlas_Release};
    std::unique_ptr<SkeletonData> data;
};

// A failed read is recorded with EXPECT, because ASSERT can't be used in a function that returns a
// value. The test then goes on with a null data pointer.
Loaded Load() {
    Loaded l;
    l.atlas.reset(Atlas_Create(kAtlas, std::strlen(kAtlas), "dir/", nullptr));
    std::string error;
    l.data.reset(SkeletonData_ReadJson(kSkeleton, std::strlen(kSkeleton), l.atlas.get(), 1.0f, &error));
    EXPECT_NE(l.data, nullptr) << error;
    return l;
}

TEST(SkeletonAtlas, ReadsPagesAndRegionsAndTheirTextureCoordinates) {
    // Static storage lets the lambda below fill the list without capturing anything. The list
    // outlives one run of the test, hence the clear when tests are repeated in the same process.
    static std::vector<std::string> paths;
    paths.clear();
    // The callbacks are global, so this one would run for the atlases of other tests as well if it
    // stayed set.
    g_AtlasCallbacks.createPage = [](AtlasPage* page, const std::string& path, void*) {
        paths.push_back(path);
        if (page->name == "second.png")
            page->width = page->height = 64; // the callback's size wins
    };
    g_AtlasCallbacks.releasePage = nullptr;
    Atlas* a = Atlas_Create(kAtlas, std::strlen(kAtlas), "dir/", nullptr);
    // Reset straight after the atlas is made and before the first ASSERT, which could leave the
    // test early with the callback still in place.
    g_AtlasCallbacks.createPage = nullptr;
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->pages.size(), 2u);
    // The directory is put in front of the page name as it stands, so the caller passes it with
    // its closing slash.
    EXPECT_EQ(paths, (std::vector<std::string>{"dir/hero.png", "dir/second.png"}));
    EXPECT_EQ(a->pages[0].width, 64);
    ASSERT_EQ(a->regions.size(), 3u);
    const AtlasRegion* head = a->FindRegion("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->originalWidth, 20);
    EXPECT_FLOAT_EQ(head->offsetX, 2);
    // The far edge comes from the packed size, not from orig: (0 + 16) / 64 is 0.25, where the
    // original width of 20 would give 0.3125.
    EXPECT_FLOAT_EQ(head->u2, 16.0f / 64);
    EXPECT_FLOAT_EQ(head->v2, 16.0f / 32);
    const AtlasRegion* arm = a->FindRegion("arm");
    EXPECT_TRUE(arm->rotate);
    // "arm" is 8 by 32 but lies turned on the page, taking 32 across from x = 16. That gives 48 /
    // 64 = 0.75; without the turn it would be 24 / 64.
    EXPECT_FLOAT_EQ(arm->u2, (16.0f + 32) / 64) << "a rotated region's width runs down the page";
    const AtlasRegion* leg = a->FindRegion("leg");
    // The page is an index into pages. A region belongs to the page whose header came last before
    // it.
    EXPECT_EQ(leg->page, 1);
    EXPECT_EQ(leg->x, 4);
    EXPECT_EQ(leg->originalHeight, 16) << "orig defaults to the size";
    // The page is 64 wide by the callback and 32 by the text. Getting 4 / 64 shows that the
    // coordinates are worked out after the callback has run.
    EXPECT_FLOAT_EQ(leg->u, 4.0f / 64);
    Atlas_Release(a);
    EXPECT_EQ(Atlas_Create("", 0, "", nullptr), nullptr) << "no page";
}

TEST(SkeletonJson, ReadsBonesSlotsSkinsEventsAndAnimations) {
    Loaded l = Load();
    ASSERT_NE(l.data, nullptr);
    const SkeletonData& d = *l.data;
    ASSERT_EQ(d.bones.size(), 2u);
    // Parents are plain pointers into the bones that the data owns, so they hold only as long as
    // the data does.
    EXPECT_EQ(d.bones[1]->parent, d.bones[0].get());
    EXPECT_FLOAT_EQ(d.bones[1]->rotation, 90);
    ASSERT_EQ(d.slots.size(), 3u);
    // Colours are two hex digits a channel in the order red, green, blue, alpha: "ff000080" ends
    // in 80, which is 128 of 255.
    EXPECT_FLOAT_EQ(d.slots[0]->colour.a, 128.0f / 255);
    EXPECT_EQ(d.slots[1]->blendMode, kBlend_Additive);
    EXPECT_TRUE(d.slots[1]->hasDark);
    EXPECT_FLOAT_EQ(d.slots[1]->dark.g, 0x20 / 255.0f);
    ASSERT_NE(d.defaultSkin, nullptr);
    EXPECT_EQ(d.skins.size(), 2u);
    // The cast checks the type as well as the presence: an attachment with no "type" in the text
    // has to come out as a region.
    auto* head = dynamic_cast<RegionAttachment*>(d.defaultSkin->GetAttachment(0, "head"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->region->name, "head");
    auto* box = dynamic_cast<BoundingBoxAttachment*>(d.defaultSkin->GetAttachment(2, "box"));
    ASSERT_NE(box, nullptr);
    // The length counts floats, not vertices: 4 corners of x and y make 8.
    EXPECT_EQ(box->worldVerticesLength, 8);
    // The attachment is looked up by its key "head" in the skin, while its path names the atlas
    // region to draw. That split lets two skins show different images under one name.
    EXPECT_EQ(d.FindSkin("red")->GetAttachment(0, "head")->path, "leg");
    const Animation* walk = d.FindAnimation("walk");
    ASSERT_NE(walk, nullptr);
    // The duration is the time of the latest key over the timelines, here 1 from the bone keys,
    // though the last event lies at 0.75.
    EXPECT_FLOAT_EQ(walk->duration, 1);
    const Timeline* ev = walk->EventTimeline();
    ASSERT_NE(ev, nullptr);
    ASSERT_EQ(ev->events.size(), 2u);
    EXPECT_EQ(ev->events[0].intValue, 3) << "the event's own values by default";
    EXPECT_EQ(ev->events[1].intValue, 7);
    EXPECT_EQ(ev->events[0].stringValue, "stomp");
    // A single key at time 0 makes an animation of no length, which still poses the bone. The
    // mixing test relies on that.
    EXPECT_FLOAT_EQ(d.FindAnimation("idle")->duration, 0);
}

// Each text breaks one rule, and the reader has to give back null together with a message that
// names the cause.
TEST(SkeletonJson, ReportsWhatItCannotRead) {
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "Invalid JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"bones": [{"name": "a", "parent": "b"}]})", "Parent bone not found: b"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "Slot bone not found: x"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"r": {"path": "missing"}}}}})",
         "Region not found in atlas: missing"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"zz": {}}}}})", "Bone not found: zz"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"name": "nope"}]}}})",
         "Event not found: nope"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"m": {"type": "mesh", "path": "head", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 9],
            "vertices": [0, 0, 1, 0, 1, 1]}}}}})",
         "bad triangle index"},
    };
    // One atlas serves all the cases. The mesh case needs its "head" region to be found so that
    // reading gets as far as the triangles, where index 9 is beyond the three vertices that the
    // uvs describe.
    Atlas* atlas = Atlas_Create(kAtlas, std::strlen(kAtlas), "", nullptr);
    for (const auto& c : cases) {
        std::string error;
        SkeletonData* d = SkeletonData_ReadJson(c.json, std::strlen(c.json), atlas, 1, &error);
        EXPECT_EQ(d, nullptr) << c.json;
        // The expected words may stand anywhere in the message, so the reader can put more text
        // around them.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave " << error;
        // Frees the data when a text was read against expectation; deleting the usual null does
        // nothing.
        delete d;
    }
    Atlas_Release(atlas);
}

TEST(SkeletonPose, WorldTransformsFollowTheParentAndTheYAxisSwitch) {
    Loaded l = Load();
    Skeleton sk(l.data.get());
    sk.x = 100;
    sk.y = 50;
    g_YDown = false;
    sk.UpdateWorldTransform();
    const Bone& arm = *sk.bones[1];
    // The arm's own x of 10 is added to the root at (100, 50). The arm's quarter turn affects its
    // axes and children, not its own place.
    EXPECT_NEAR(arm.worldX, 110, 1e-4);
    EXPECT_NEAR(arm.worldY, 50, 1e-4);
    // The arm is turned a quarter: its x axis points up (y-up).
    EXPECT_NEAR(arm.a, 0, 1e-5);
    // a and c are the x and y of the bone's x axis in the world: the cosine and sine of 90
    // degrees.
    EXPECT_NEAR(arm.c, 1, 1e-5);
    // The switch is read when the transforms are computed, so the pose has to be updated again
    // before the change shows. It is global too, and is put back below for the tests that follow.
    g_YDown = true;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->c, -1, 1e-5) << "y down: up is negative";
    g_YDown = false;
    // The setup attachments of the default skin are shown.
    EXPECT_EQ(sk.slots[0]->attachment->name, "head");
    EXPECT_EQ(sk.slots[2]->attachment->name, "box");
    sk.SetSkin(l.data->FindSkin("red"));
    EXPECT_EQ(sk.slots[0]->attachment->path, "leg") << "the new skin's attachment of the same name";
}

TEST(SkeletonPose, RegionVerticesCoverTheAttachmentAboutItsBone) {
    Loaded l = Load();
    Skeleton sk(l.data.get());
    g_YDown = false;
    sk.UpdateWorldTransform();
    auto* head = static_cast<RegionAttachment*>(sk.slots[0]->attachment);
    // Four corners as x, y pairs, from the bottom left by the top left to the top right and the
    // bottom right.
    float v[8];
    head->ComputeWorldVertices(*sk.slots[0]->bone, v);
    // 20 x 16 about the root, the 16-wide region placed 2 in from the left of its 20-wide original.
    EXPECT_NEAR(v[0], -8, 1e-4);
    // Across, the 20-wide original spans -10 to 10; starting 2 in and 16 wide, the region covers
    // -8 to 8. Its height is the full 16, so it spans -8 to 8 as well.
    EXPECT_NEAR(v[1], -8, 1e-4);
    EXPECT_NEAR(v[4], 8, 1e-4);
    EXPECT_NEAR(v[5], 8, 1e-4);
    EXPECT_FLOAT_EQ(head->uvs[2], 0);
    EXPECT_FLOAT_EQ(head->uvs[3], 0) << "top left is the region's top left";
}

// Writes each event of an animation state as one line of text, such as "start:walk" or
// "event:walk:3", so that a test can compare a whole sequence, order included.
struct Recorder {
    std::vector<std::string> log;
    void Attach(AnimationState& st) {
        // The listener holds a pointer to this recorder, which therefore has to stay at its
        // address while the state fires events.
        st.listener = [this](AnimationState*, EventKind k, TrackEntry* e, const Event* ev) {
            // Indexed by the event kind, so the names have to stand in the order of the EventKind
            // values.
            static const char* names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
            std::string s = std::string(names[k]) + ":" + (e->animation ? e->animation->name : "");
            // The integer is added only when an event comes with the call, which gives keyed
            // events a third part.
            if (ev)
                s += ":" + std::to_string(ev->intValue);
            log.push_back(s);
        };
    }
};

TEST(SkeletonState, TracksFireEventsCompleteLoopsAndPose) {
    Loaded l = Load();
    Skeleton sk(l.data.get());
    AnimationStateData sd(l.data.get());
    AnimationState st(&sd);
    Recorder r;
    r.Attach(st);
    st.SetAnimation(0, l.data->FindAnimation("walk"), true);
    st.Update(0);
    st.Apply(&sk);
    // The step from 0 to 0.5 passes the event key at 0.25. Applying is part of each step, since an
    // update alone moves the time without posing the skeleton.
    st.Update(0.5f);
    st.Apply(&sk);
    EXPECT_NEAR(sk.bones[1]->rotation, 90 + 45, 1e-3) << "halfway between the keys, on the setup rotation";
    EXPECT_NEAR(sk.bones[1]->x, 10 + 5, 1e-3);
    EXPECT_EQ(sk.slots[0]->attachment, nullptr) << "the attachment key at 0.5";
    st.Update(0.6f); // past the end: wraps to 0.1
    st.Apply(&sk);
    // The second step runs from 0.5 to 1.1: it passes the key at 0.75, then the end, and stops at
    // 0.1 of the next loop, short of the event at 0.25. So "step" with 3 is logged once.
    EXPECT_EQ(r.log, (std::vector<std::string>{"start:walk", "event:walk:3", "event:walk:7", "complete:walk"}));
    EXPECT_NEAR(sk.bones[1]->rotation, 90 + 9, 1e-2);
    // Emptied so that the comparison below sees nothing but what clearing the track fires: an end
    // and then a dispose, with no interrupt.
    r.log.clear();
    st.ClearTrack(0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"end:walk", "dispose:walk"}));
    EXPECT_EQ(st.GetCurrent(0), nullptr);
}

TEST(SkeletonState, MixesFromTheOldAnimationOverTheMixDuration) {
    Loaded l = Load();
    Skeleton sk(l.data.get());
    AnimationStateData sd(l.data.get());
    const Animation* walk = l.data->FindAnimation("walk");
    const Animation* idle = l.data->FindAnimation("idle");
    // A mix time belongs to one direction of a pair: walk to idle mixes for half a second, idle to
    // walk keeps the default.
    sd.SetMix(walk, idle, 0.5f);
    EXPECT_FLOAT_EQ(sd.GetMix(idle, walk), 0) << "the default for other pairs";
    AnimationState st(&sd);
    Recorder r;
    r.Attach(st);
    st.SetAnimation(0, walk, false);
    st.Apply(&sk); // walk at 0: rotation 90 + 0
    TrackEntry* e = st.SetAnimation(0, idle, true);
    // The new entry takes its mix time from the state data when it is set, and holds the old entry
    // in mixingFrom while the two blend.
    EXPECT_FLOAT_EQ(e->mixDuration, 0.5f);
    ASSERT_NE(e->mixingFrom, nullptr);
    st.Update(0.25f);
    st.Apply(&sk);
    // walk at 0.25 gives 90 + 22.5, idle 90 + 45: half way.
    EXPECT_NEAR(sk.bones[1]->rotation, 90 + (22.5 + 45) / 2, 1e-2);
    // The mix stands at 0.55 of its 0.5 seconds after this. The old entry is checked only after
    // one more apply and update, because the finished mix is shown before its entry is let go.
    st.Update(0.3f);
    st.Apply(&sk);
    st.Update(0);
    EXPECT_EQ(e->mixingFrom, nullptr) << "the mix ended";
    EXPECT_EQ(r.log.back(), "dispose:walk");
    // An empty animation with a track end clears the track once it is over.
    st.SetEmptyAnimation(0, 0.2f);
    st.Apply(&sk);
    st.Update(0.3f);
    // The step before has gone past the 0.2 seconds of the empty animation; the track is expected
    // to be empty after this further update.
    st.Update(0.01f);
    EXPECT_EQ(st.GetCurrent(0), nullptr);
}

TEST(SkeletonBounds, PolygonsBoxAndPointTests) {
    Loaded l = Load();
    Skeleton sk(l.data.get());
    sk.x = 20;
    sk.y = 30;
    sk.UpdateWorldTransform();
    SkeletonBounds b;
    // Reads the bones' world transforms, so it has to come after UpdateWorldTransform.
    b.Update(sk, true);
    // Three slots show attachments, but only the bounding box in "hit" gives a polygon.
    ASSERT_EQ(b.polygons.size(), 1u);
    // The box reaches 5 to each side of the root at (20, 30): x from 15 to 25, y from 25 to 35.
    // The point at x = 26 below is therefore just outside.
    EXPECT_FLOAT_EQ(b.minX, 15);
    EXPECT_FLOAT_EQ(b.maxY, 35);
    EXPECT_NE(b.ContainsPoint(20, 30), nullptr);
    EXPECT_EQ(b.ContainsPoint(26, 30), nullptr);
    // A corner of the outer box counts as inside.
    EXPECT_TRUE(b.AabbContainsPoint(15, 35));
}

// Sums the areas of the triangles, each taken as positive, so their winding makes no difference.
// Overlapping triangles count twice and gaps count nothing, which is why the sum is compared with
// the known area of the shape.
double Area(const std::vector<float>& v, const std::vector<uint16_t>& t) {
    double a = 0;
    // The indices name vertices, so each is doubled to reach its x in the flat list. Adding 2 on
    // the left keeps an empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* p = &v[2 * t[i]];
        const float* q = &v[2 * t[i + 1]];
        const float* r = &v[2 * t[i + 2]];
        a += std::fabs(double(q[0] - p[0]) * (r[1] - p[1]) - double(q[1] - p[1]) * (r[0] - p[0])) / 2;
    }
    return a;
}

TEST(SkeletonClipping, TriangulatesAndClipsAgainstConcavePolygons) {
    // An L of area 3 (three unit squares), clockwise.
    const std::vector<float> l = {0, 0, 0, 2, 1, 2, 1, 1, 2, 1, 2, 0};
    const std::vector<uint16_t> tris = Triangulate(l);
    // A simple polygon of n corners splits into n - 2 triangles: 6 corners give 4 triangles, or 12
    // indices.
    EXPECT_EQ(tris.size(), 12u);
    EXPECT_NEAR(Area(l, tris), 3, 1e-6);
    // A 2 x 2 square (two triangles) with texture coordinates equal to its positions / 2, clipped by the L.
    SkeletonData data;
    // The smallest skeleton that can clip, built by hand: one bone and one slot on it. The slot
    // points at the bone, and both have to be in the data before the Skeleton is made from it.
    auto bone = std::make_unique<BoneData>();
    bone->name = "root";
    data.bones.push_back(std::move(bone));
    auto slotData = std::make_unique<SlotData>();
    slotData->bone = data.bones[0].get();
    data.slots.push_back(std::move(slotData));
    Skeleton sk(&data);
    sk.UpdateWorldTransform();
    ClippingAttachment clip;
    clip.kind = kAttachment_Clipping;
    clip.vertices = l;
    clip.worldVerticesLength = int(l.size());
    // Clipping lasts until ClipEnd is called with the slot of this data, here the same slot that
    // starts it.
    clip.endSlot = data.slots[0].get();
    SkeletonClipping c;
    c.ClipStart(*sk.slots[0], &clip);
    ASSERT_TRUE(c.IsClipping());
    const float quad[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    // The 2 counts triangles, not indices. The results are left in the clipper's own lists.
    c.ClipTriangles(quad, idx, 2, uvs);
    EXPECT_NEAR(Area(c.clippedVertices, c.clippedTriangles), 3, 1e-5);
    // The coordinates are half the positions at the corners, and clipping interpolates in a
    // straight line, so the same must hold at each new vertex. The two lists run in step.
    for (size_t i = 0; i < c.clippedVertices.size(); ++i)
        EXPECT_NEAR(c.clippedUVs[i], c.clippedVertices[i] / 2, 1e-5) << "texture coordinates follow";
    // The L lacks the square where x and y are both above 1. The small margin allows for rounding
    // of vertices on its inner edges.
    for (size_t i = 0; i + 1 < c.clippedVertices.size(); i += 2)
        EXPECT_FALSE(c.clippedVertices[i] > 1.0001f && c.clippedVertices[i + 1] > 1.0001f) << "outside the L";
    c.ClipEnd(*sk.slots[0]);
    EXPECT_FALSE(c.IsClipping()) << "ends at its end slot";
}

// A skeleton text with one bone "b" and the given animations (and skins, when given).
std::unique_ptr<SkeletonData> ReadText(const std::string& text, std::string* error = nullptr) {
    // The reader writes into a local string, so callers that don't want the message can leave
    // error null.
    std::string e;
    std::unique_ptr<SkeletonData> d(SkeletonData_ReadJson(text.data(), text.size(), nullptr, 1.0f, &e));
    if (error)
        *error = e;
    return d;
}

// The bone "b" posed by the first animation at time.
Bone Posed(const SkeletonData& d, float time) {
    // The skeleton ends with this function, so the bone is returned as a copy. No world transform
    // is computed: its own x, y and rotation are what callers can use.
    Skeleton sk(&d);
    d.animations[0]->Apply(&sk, -1, time, false, nullptr, 1, true, true);
    return *sk.bones.back();
}

// Runs one translate timeline through the ways a text can write a curve, and compares the bone's
// place at a single time.
TEST(SkeletonCurves, KeysMoveAlongTheirBezierCurves) {
    // The curve with both inner points at (0, 1) runs x = s^3, y = 1 - (1 - s)^3: at an eighth of the time it
    // has covered seven eighths of the way.
    const std::string bones = R"("bones": [{"name": "b"}], )";
    // Without a version 4 mark, one curve of fractions from 0 to 1 serves both x and y: 0.875 of
    // (100, 40) is (87.5, 35). With keys 2 seconds apart the same eighth falls at 0.25.
    const struct {
        const char* name;
        std::string text;
        // In the version 4 texts each value has four numbers of its own, as times and values
        // rather than fractions. In the bulge, y has both inner points at 10 and the ends at 0, so
        // halfway it is (3 + 3) / 8 of 10, or 7.5.
        float time, x, y;
    } cases[] = {
        {"relative array", "{" + bones + R"("animations": {"a": {"bones": {"b": {"translate": [
            {"time": 0, "x": 0, "y": 0, "curve": [0, 1, 0, 1]}, {"time": 1, "x": 100, "y": 40}]}}}}})",
         0.125f, 87.5f, 35},
        {"relative numbers", "{" + bones + R"("animations": {"a": {"bones": {"b": {"translate": [
            {"time": 0, "curve": 0, "c2": 1, "c3": 0, "c4": 1}, {"time": 2, "x": 100}]}}}}})",
         0.25f, 87.5f, 0},
        {"straight-line curve", "{" + bones + R"("animations": {"a": {"bones": {"b": {"translate": [
            {"time": 0, "curve": [0.3333333, 0.3333333, 0.6666667, 0.6666667]}, {"time": 1, "x": 100}]}}}}})",
         0.3f, 30, 0},
        // Absolute points per value: x eases out, y bulges to 7.5 between two keys of 0.
        {"absolute", R"({"skeleton": {"spine": "4.1.24"}, )" + bones + R"("animations": {"a": {"bones": {"b": {
            "translate": [{"time": 0, "curve": [0, 100, 0, 100, 0.25, 0, 0.75, 0]}, {"time": 1, "x": 100}]}}}}})",
         0.125f, 87.5f, 0},
        {"absolute bulge", R"({"skeleton": {"spine": "4.1.24"}, )" + bones + R"("animations": {"a": {"bones": {"b": {
            "translate": [{"time": 0, "curve": [0.25, 25, 0.75, 75, 0.25, 10, 0.75, 10]}, {"time": 1, "x": 100}]}}}}})",
         0.5f, 50, 7.5f},
        {"stepped", "{" + bones + R"("animations": {"a": {"bones": {"b": {"translate": [
            {"time": 0, "x": 5, "curve": "stepped"}, {"time": 1, "x": 100}]}}}}})",
         0.99f, 5, 0},
        {"no curve", "{" + bones + R"("animations": {"a": {"bones": {"b": {"translate": [
            {"time": 0}, {"time": 1, "x": 100, "y": -10}]}}}}})",
         0.25f, 25, -2.5f},
    };
    g_YDown = false;
    for (const auto& c : cases) {
        std::string error;
        auto d = ReadText(c.text, &error);
        ASSERT_NE(d, nullptr) << c.name << ": " << error;
        const Bone b = Posed(*d, c.time);
        EXPECT_NEAR(b.x, c.x, 1e-3) << c.name;
        EXPECT_NEAR(b.y, c.y, 1e-3) << c.name;
    }
}

TEST(SkeletonCurves, RotationsTurnTheShortWayOnlyInOlderTexts) {
    // Ends inside the open list of rotate keys; each text below adds its keys and then the closing
    // brackets.
    const std::string keys = R"("bones": [{"name": "b"}], "animations": {"a": {"bones": {"b": {"rotate": [)";
    auto older = ReadText("{" + keys + R"({"time": 0, "angle": 0}, {"time": 1, "angle": 270}]}}}}})");
    auto newer = ReadText(R"({"skeleton": {"spine": "4.0.64"}, )" + keys +
                          R"({"time": 0, "value": 0}, {"time": 1, "value": 270}]}}}}})");
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    // The older text takes 270 as a turn of -90, half of which is -45. The newer one keeps the
    // full 270 and is at 135.
    EXPECT_NEAR(Posed(*older, 0.5f).rotation, -45, 1e-3);
    EXPECT_NEAR(Posed(*newer, 0.5f).rotation, 135, 1e-3);
    // Keys far beyond one turn apart turn the short way all the same: 1e10 degrees lie 80 short of a whole turn.
    auto far = ReadText("{" + keys + R"({"time": 0, "angle": 0}, {"time": 1, "angle": 1e10}]}}}}})");
    ASSERT_NE(far, nullptr);
    // 1e10 is 9765625 times 1024, which a float holds exactly, so the remainder of 80 degrees
    // isn't lost to rounding.
    EXPECT_NEAR(Posed(*far, 0.5f).rotation, -40, 1e-3);
    // A colour key eases like the values of a bone.
    auto colour = ReadText(R"({"bones": [{"name": "b"}], "slots": [{"name": "s", "bone": "b"}],
        "animations": {"a": {"slots": {"s": {"color": [{"time": 0, "color": "00000000", "curve": [0, 1, 0, 1]},
                                                       {"time": 1, "color": "ffffffff"}]}}}}})");
    ASSERT_NE(colour, nullptr);
    Skeleton sk(colour.get());
    // An eighth of the time is seven eighths of the way from 0 to 1 in each channel, alpha
    // included.
    colour->animations[0]->Apply(&sk, -1, 0.125f, false, nullptr, 1, true, true);
    EXPECT_NEAR(sk.slots[0]->colour.r, 0.875f, 1e-3);
    EXPECT_NEAR(sk.slots[0]->colour.a, 0.875f, 1e-3);
}

// "plain" lists an x and y for each vertex. "heavy" is weighted: each vertex gives its number of
// bones, then for each a bone index, x, y and weight, so three vertices take 15 numbers. A deform
// offset counts floats of x and y alone: 2 is the x of vertex 1, and 3 is its y.
const char* kMeshes = R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 100}],
  "slots": [{"name": "m", "bone": "root", "attachment": "plain"}, {"name": "w", "bone": "root", "attachment": "heavy"},
            {"name": "p", "bone": "root", "attachment": "route"}],
  "skins": [
    {"name": "default", "attachments": {
      "m": {"plain": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 10, 10]},
            "same": {"type": "linkedmesh", "parent": "plain"},
            "own": {"type": "linkedmesh", "parent": "plain", "deform": false}},
      "w": {"heavy": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                      "vertices": [1, 1, 0, 0, 1, 1, 1, 5, 0, 1, 1, 1, 0, 5, 1]}},
      "p": {"route": {"type": "path", "closed": true, "lengths": [10, 20], "vertexCount": 2, "vertices": [0, 0, 3, 4]}}
    }},
    {"name": "alt", "attachments": {"m": {"late": {"type": "linkedmesh", "parent": "plain", "skin": "default"}}}}
  ],
  "animations": {"bend": {"deform": {"default": {
      "m": {"plain": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [10, 20]}]},
      "w": {"heavy": [{"time": 0, "curve": [0, 1, 0, 1]}, {"time": 1, "offset": 3, "vertices": [8]}]}}}}}
})";

// Whether two lists of coordinates agree to within rounding.
::testing::AssertionResult Near(const std::vector<float>& got, const std::vector<float>& want) {
    // Lists of different lengths fail here, before an index could run past the shorter one.
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i)
        same = std::fabs(got[i] - want[i]) < 1e-4f;
    if (same)
        return ::testing::AssertionSuccess();
    std::string text;
    for (float f : got)
        text += std::to_string(f) + " ";
    return ::testing::AssertionFailure() << "got " << text;
}

// World vertices of a slot's attachment.
std::vector<float> WorldVertices(const Slot& s) {
    // The cast is unchecked, so the slot has to show a mesh, a path or another attachment with
    // vertices, not a region.
    const auto* va = static_cast<const VertexAttachment*>(s.attachment);
    std::vector<float> out(size_t(va->worldVerticesLength));
    // Takes the slot rather than the bone because the slot holds the deform that is added to the
    // vertices.
    va->ComputeWorldVertices(s, out.data());
    return out;
}

TEST(SkeletonDeform, KeysMoveMeshVerticesAndLinkedMeshesShareThem) {
    g_YDown = false;
    std::string error;
    auto d = ReadText(kMeshes, &error);
    ASSERT_NE(d, nullptr) << error;
    Skeleton sk(d.get());
    const Animation& bend = *d->animations[0];
    // Halfway between no offset and (10, 20), vertex 1 moves by (5, 10) from (10, 0) to (15, 10).
    bend.Apply(&sk, -1, 0.5f, false, nullptr, 1, true, true);
    sk.UpdateWorldTransform();
    Slot& m = *sk.slots[0];
    EXPECT_TRUE(Near(WorldVertices(m), {0, 0, 15, 10, 10, 10})) << "vertex 1 moved half way";
    // The weighted vertex 1 (one entry on bone b at (5, 0)) moves 8 in y along the curve: 7.5 of 8 at 0.5.
    Slot& w = *sk.slots[1];
    const std::vector<float> wv = WorldVertices(w);
    EXPECT_NEAR(wv[2], 105, 1e-4);
    // At half the time s is the cube root of 0.5, about 0.794, which puts y at about 7.93.
    EXPECT_NEAR(wv[3], 8 * (1 - std::pow(1 - std::cbrt(0.5f), 3.0f)), 1e-3) << "time s^3, way 1 - (1 - s)^3";
    // A linked mesh has its parent's vertices; one that inherits the deform keeps the slot's deform.
    const Skin& skin = *d->defaultSkin;
    Attachment* same = skin.GetAttachment(0, "same");
    Attachment* own = skin.GetAttachment(0, "own");
    ASSERT_TRUE(same && own);
    ASSERT_EQ(same->kind, kAttachment_Mesh);
    const auto* linked = static_cast<const MeshAttachment*>(same);
    EXPECT_EQ(linked->parentMesh, skin.GetAttachment(0, "plain"));
    EXPECT_EQ(linked->triangles, (std::vector<uint16_t>{0, 1, 2}));
    m.SetAttachment(same, sk.time);
    EXPECT_TRUE(Near(WorldVertices(m), {0, 0, 15, 10, 10, 10})) << "same deform source: kept";
    // The key's full offset now moves vertex 1 from (10, 0) to (20, 20), although the slot shows
    // the linked mesh and the timeline names "plain".
    bend.Apply(&sk, -1, 1, false, nullptr, 1, true, true);
    EXPECT_TRUE(Near(WorldVertices(m), {0, 0, 20, 20, 10, 10})) << "the parent's keys play";
    m.SetAttachment(own, sk.time);
    EXPECT_TRUE(m.deform.empty()) << "its own deform source";
    // Applied again after the switch, since an empty deform alone wouldn't show that the timeline
    // passes this mesh by.
    bend.Apply(&sk, -1, 1, false, nullptr, 1, true, true);
    EXPECT_TRUE(Near(WorldVertices(m), {0, 0, 10, 0, 10, 10})) << "the parent's keys do not play";
    // A linked mesh of a later skin finds its parent in the skin it names.
    const Skin* alt = d->FindSkin("alt");
    ASSERT_NE(alt, nullptr);
    ASSERT_NE(alt->GetAttachment(0, "late"), nullptr);
    // Both linked meshes lead to the same "plain" object, not to copies of it.
    EXPECT_EQ(static_cast<const MeshAttachment*>(alt->GetAttachment(0, "late"))->parentMesh, linked->parentMesh);
    // A path is a vertex attachment: posed, not drawn.
    Attachment* route = skin.GetAttachment(2, "route");
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->kind, kAttachment_Path);
    const auto* path = static_cast<const PathAttachment*>(route);
    EXPECT_TRUE(path->closed);
    EXPECT_TRUE(Near(WorldVertices(*sk.slots[2]), {0, 0, 3, 4}));
}

// The second case links two meshes to each other, so neither ever gets a parent with vertices. The
// reader has to stop with an error, and the name it gives is left open.
TEST(SkeletonDeform, ReportsMissingParentsAndAttachments) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": {"default": {"s": {"l": {"type": "linkedmesh", "parent": "gone"}}}}})",
         "Parent mesh not found: gone"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": {"default": {"s": {"l": {"type": "linkedmesh", "parent": "k"},
                                        "k": {"type": "linkedmesh", "parent": "l"}}}}})",
         "Parent mesh not found: "},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": {"default": {"s": {"l": {"type": "linkedmesh", "parent": "x", "skin": "none"}}}}})",
         "Skin not found: none"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "animations": {"a": {"deform": {"default": {"s": {"x": [{"time": 0}]}}}}}})",
         "Deform attachment not found: x"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ReadText(c.text, &error), nullptr) << c.text;
        // Finding the text at position 0 means that the message begins with it, while what follows
        // is free.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

} // namespace
