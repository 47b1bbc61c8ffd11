// Sprite drawing on the rasterizer: the frame an image index picks in each routine, frustum culling and its switch,
// the routines that draw nothing for some kinds or sizes, the not-loaded line, the nine-slice refusal, sphere tests
// against the view, and the pixels of a frame drawn scaled and turned.
#include <cmath>

#include "core/Matrix.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "instances/CInstance.h"
#include "script/Error.h"
#include "script/ProfileHooks.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/NineSlice.h"
#include "sprites/SpriteStructHolder.h"
#include "sprites/SpriteTable.h"
#include "sprites/SpriteTable.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/ImageEncode.h"

namespace {

using Vertex = GR_BatchVertex24;

struct Capture {
    static inline std::vector<std::vector<Vertex>> calls;
    static void* Sink(int32_t, D3DTexture*, uint32_t, int32_t count) {
        calls.emplace_back(size_t(count));
        return calls.back().data();
    }
};

// Four 8 x 8 frames side by side on a 32 x 8 page: red, green, blue, white.
constexpr uint32_t kFrameColours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

class SpriteDraw : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        TextureLoadManager::Create();
        std::vector<uint32_t> px(32 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                px[y * 32 + x] = kFrameColours[x / 8];
        png = PNG_EncodeRGBA(px.data(), 32, 8);
        page = GR_Texture_CreateFromChunk(png.data(), png.size(), 0);
        for (int16_t f = 0; f < 4; ++f)
            entries[f] = TPE{int16_t(8 * f), 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
        sprite.width = sprite.height = 8;
        sprite.originX = sprite.originY = 4;
        sprite.frameCount = 4;
        sprite.name = "spr_test";
        for (TPE& e : entries)
            sprite.tpes.push_back(&e);
        sprite.UpdateBounds();
        GR_SetView(0, 0, float(kW), float(kH), 0);
        Capture::calls.clear();
        g_DrawState.spriteCullingOff = 0;
    }
    void TearDown() override {
        sprite.tpes.clear();
        g_QuadSink = GR_Batch_Alloc;
        g_DrawState.spriteCullingOff = 0;
        TextureLoadManager::Destroy();
        GraphicsTest::TearDown();
    }
    void CaptureOn() { g_QuadSink = Capture::Sink; }
    // The frame the last captured quad shows (from its first texture coordinate), or -1 when none was drawn.
    static int32_t LastFrame() {
        if (Capture::calls.empty())
            return -1;
        return int32_t(std::lround(Capture::calls.back()[0].u * 4));
    }
    std::vector<uint8_t> png;
    int32_t page = -1;
    TPE entries[4];
    CSprite sprite;
};

TEST_F(SpriteDraw, EachRoutinePicksItsFrame) {
    CaptureOn();
    sprite.DrawExt(-1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(LastFrame(), 3) << "DrawExt: -1 is the last frame";
    sprite.Draw(5.7f, 20, 20);
    EXPECT_EQ(LastFrame(), 1) << "floor, modulo the count";
    for (const float index : {INFINITY, -INFINITY, NAN}) {
        const size_t calls = Capture::calls.size();
        sprite.DrawExt(index, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Capture::calls.size(), calls + 1) << index;
        EXPECT_EQ(LastFrame(), 0) << index << ": no remainder, the first frame";
        sprite.Draw(5.7f, 20, 20);
    }
    CInstance& inst = *new CInstance(20, 20, 100001, -1, false);
    inst.image_index = -0.5f;
    sprite.DrawInstanceSimple(&inst);
    EXPECT_EQ(LastFrame(), 0) << "DrawInstanceSimple truncates";
    sprite.DrawInstance(&inst);
    EXPECT_EQ(LastFrame(), 3) << "DrawInstance floors";
    inst.image_index = 6.5f;
    sprite.DrawInstanceSimple(&inst);
    EXPECT_EQ(LastFrame(), 2);

    // A sprite with a sequence draws nothing for a negative index, except through an instance.
    const uint8_t block[4] = {};
    sprite.sequenceBlock = block;
    const size_t before = Capture::calls.size();
    sprite.DrawExt(-1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Capture::calls.size(), before);
    inst.image_index = -1;
    sprite.DrawInstance(&inst);
    EXPECT_EQ(Capture::calls.size(), before + 1);
    sprite.sequenceBlock = nullptr;
    inst.Delete(1);
}

TEST_F(SpriteDraw, CullingSkipsSpritesOutsideTheViewUnlessSwitchedOff) {
    CaptureOn();
    sprite.DrawExt(0, 500, 20, 1, 1, 0, 0xFFFFFF, 1);
    sprite.Draw(0, -300, 20);
    EXPECT_TRUE(Capture::calls.empty());
    // The radius grows with the larger scale: 60 pixels past the right edge is inside a radius of 6 x 12.
    sprite.DrawExt(0, 64 + 60, 20, 1, 12, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Capture::calls.size(), 1u);
    g_DrawState.spriteCullingOff = 1;
    sprite.Draw(0, -300, 20);
    EXPECT_EQ(Capture::calls.size(), 2u);
    g_DrawState.spriteCullingOff = 0;
    // The sphere test itself: outside one plane by less than the radius is visible.
    const float c[3] = {-5, 20, 0};
    EXPECT_TRUE(GR_SphereInFrustum(c, 6, false));
    EXPECT_FALSE(GR_SphereInFrustum(c, 4, false));
    EXPECT_TRUE(GR_SphereInFrustum(nullptr, 0, false));
}

// The instance routines cull with the view's planes in line; what they draw must be what the general sphere test
// says, for views turned, moved and zoomed, a perspective camera and a moved world, with each change of the view
// taking effect at the next draw, for centres on and around every edge and for centres that are no numbers.
TEST_F(SpriteDraw, InstanceCullingAgreesWithTheSphereTestForEveryView) {
    CaptureOn();
    CInstance& inst = *new CInstance(0, 0, 100001, -1, false);
    Matrix identity, moved, view, projection;
    Matrix_Identity(&identity);
    Matrix_Build(&moved, 30, -10, 0, 0, 0, 15, 1.5f, 1.5f, 1);
    const Vector3 eye{32, 24, -60}, at{32, 24, 0}, up{0, -1, 0};
    Matrix_LookAt(&view, &eye, &at, &up);
    Matrix_PerspectiveFov(&projection, 60, 64.0f / 48.0f, 1, 1000);
    struct Case {
        const char* name;
        float x, y, width, height, angle;  // the view, unless perspective
        bool perspective, worldMoved;
    };
    const Case cases[] = {
        {"the whole frame", 0, 0, float(kW), float(kH), 0, false, false},
        {"moved and zoomed", 17.5f, -9.25f, 33.3f, 21.7f, 0, false, false},
        {"turned", 0, 0, float(kW), float(kH), 33, false, false},
        {"turned the other way, zoomed out", -40, -30, 150, 110, -71.5f, false, false},
        {"a perspective camera", 0, 0, 0, 0, 0, true, false},
        {"a moved and turned world", 0, 0, float(kW), float(kH), 0, false, true},
    };
    const float odd[] = {NAN, INFINITY, -INFINITY};
    for (const Case& c : cases) {
        if (c.perspective) {
            GR_D3D_SetMatrix(kMatrix_View, &view);
            GR_D3D_SetMatrix(kMatrix_Projection, &projection);
        } else {
            GR_SetView(c.x, c.y, c.width, c.height, c.angle);
        }
        GR_D3D_SetMatrix(kMatrix_World, c.worldMoved ? &moved : &identity);
        int drawn = 0, culled = 0;
        for (int i = -4; i < 50; ++i)
            for (int j = -4; j < 12; ++j) {
                // Steps of a quarter pixel over the frame's edges and a third of the way past them.
                const float x = c.x + float(i) * (c.width + 200) / 45.0f - 100 + float(j) * 0.25f;
                const float y = c.y + float(j) * (c.height + 200) / 7.0f - 100 + float(i) * 0.25f;
                for (const bool isOdd : {false, true}) {
                    inst.x = isOdd && i % 3 == 0 ? odd[(i + j + 12) % 3] : x;
                    inst.y = isOdd && i % 3 != 0 ? odd[(i + j + 12) % 3] : y;
                    const float centre[3] = {inst.x, inst.y, g_DrawState.depth};
                    const bool visible = GR_SphereInFrustum(centre, float(sprite.cullRadius), true);
                    const size_t before = Capture::calls.size();
                    sprite.DrawInstanceSimple(&inst);
                    sprite.DrawInstance(&inst);
                    const size_t expected = visible ? 2 : 0;
                    EXPECT_EQ(Capture::calls.size() - before, expected)
                        << c.name << " at " << inst.x << ", " << inst.y;
                    (visible ? drawn : culled) += 1;
                }
            }
        EXPECT_GT(drawn, 20) << c.name;
        EXPECT_GT(culled, 20) << c.name;
    }
    GR_D3D_SetMatrix(kMatrix_World, &identity);
    inst.Delete(1);
}

// The frame of DrawInstanceSimple: the index truncated, then wrapped by the count; no number draws the first.
TEST_F(SpriteDraw, TheSimpleInstanceDrawTruncatesTheIndexThenWrapsIt) {
    CaptureOn();
    CInstance& inst = *new CInstance(20, 20, 100001, -1, false);
    const struct {
        float index;
        int32_t frame;
    } cases[] = {{0, 0},         {-0.0f, 0},     {0.999f, 0},      {-0.5f, 0},  {-0.999f, 0}, {-1, 3},
                 {-1.5f, 3},     {-4.5f, 0},     {3.999f, 3},      {4, 0},      {4.5f, 0},    {7.25f, 3},
                 {1e9f, 0},      {-1e9f, 0},     {2147483520.0f, 0}, {NAN, 0},  {INFINITY, 0}, {-INFINITY, 0},
                 {1.0f, 1},      {2.75f, 2}};
    for (const auto& c : cases) {
        inst.image_index = c.index;
        const size_t before = Capture::calls.size();
        sprite.DrawInstanceSimple(&inst);
        ASSERT_EQ(Capture::calls.size(), before + 1) << c.index;
        EXPECT_EQ(LastFrame(), c.frame) << c.index;
    }
    // Entries fewer than the frames: a frame without its entry reports the page as not loaded and draws nothing.
    sprite.tpes.resize(2);
    inst.image_index = 3;
    const size_t before = Capture::calls.size();
    sprite.DrawInstanceSimple(&inst);
    EXPECT_EQ(Capture::calls.size(), before);
    inst.Delete(1);
}

// With the profiler on, both instance routines open and close their marker around the draw and draw the quads they
// draw with it off, for every index and for frames beyond the entries.
TEST_F(SpriteDraw, TheInstanceRoutinesMarkTheProfilerAndDrawAlike) {
    CaptureOn();
    static std::vector<std::string> marks;
    const ProfileHooks saved = g_ProfileHooks;
    g_ProfileHooks.begin = [](int32_t kind, int32_t id) {
        marks.push_back("begin " + std::to_string(kind) + " " + std::to_string(id));
    };
    g_ProfileHooks.end = [] { marks.push_back("end"); };
    CInstance& inst = *new CInstance(20, 20, 100001, -1, false);
    inst.image_xscale = 1.5f;
    inst.image_angle = 30;
    auto draws = [&](bool simple, bool profiled) {
        marks.clear();
        Capture::calls.clear();
        g_ProfileActive = profiled;
        simple ? sprite.DrawInstanceSimple(&inst) : sprite.DrawInstance(&inst);
        g_ProfileActive = false;
        std::vector<Vertex> out;
        for (const std::vector<Vertex>& c : Capture::calls) out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    for (const size_t count : {size_t(4), size_t(2)}) {
        sprite.tpes.resize(count);
        for (const float index : {0.0f, 2.5f, -0.5f, 5.0f, NAN}) {
            inst.image_index = index;
            for (const bool simple : {true, false}) {
                const std::string what = (simple ? "simple, index " : "general, index ") + std::to_string(index) +
                                         ", " + std::to_string(count) + " entries";
                testing::internal::CaptureStdout();
                const std::vector<Vertex> plain = draws(simple, false);
                EXPECT_TRUE(marks.empty()) << what;
                const std::vector<Vertex> profiled = draws(simple, true);
                const std::string out = testing::internal::GetCapturedStdout();
                const int32_t id = simple ? kProfile_SpriteDrawSimple : kProfile_SpriteDraw;
                const std::vector<std::string> expected = {
                    "begin " + std::to_string(kProfileKind_Engine) + " " + std::to_string(id), "end"};
                EXPECT_EQ(marks, expected) << what;
                ASSERT_EQ(plain.size(), profiled.size()) << what;
                const size_t bytes = plain.size() * sizeof(Vertex);
                EXPECT_TRUE(bytes == 0 || std::memcmp(plain.data(), profiled.data(), bytes) == 0) << what;
                // Each pair of draws either drew a quad twice or reported the missing entry twice.
                EXPECT_TRUE(plain.size() == 4 || out.find("is not loaded") != std::string::npos) << what;
            }
        }
    }
    sprite.tpes = {&entries[0], &entries[1], &entries[2], &entries[3]};
    g_ProfileHooks = saved;
    inst.Delete(1);
}

TEST_F(SpriteDraw, NothingIsDrawnForEmptySizesKindsAndMissingPages) {
    CaptureOn();
    sprite.DrawStretched(0, 10, 10, 0, 8, 0xFFFFFF, 1);
    sprite.DrawStretched(0, 10, 10, 8, -1, 0xFFFFFF, 1);
    CSprite none;
    none.DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Capture::calls.empty());
    sprite.kind = kSpriteKind_Vector;
    sprite.DrawPart(0, 0, 0, 4, 4, 10, 10, 1, 1, 0xFFFFFF, 1);
    sprite.DrawGeneral(0, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    sprite.kind = kSpriteKind_Skeleton;
    sprite.DrawPart(0, 0, 0, 4, 4, 10, 10, 1, 1, 0xFFFFFF, 1);
    sprite.kind = kSpriteKind_Bitmap;
    EXPECT_TRUE(Capture::calls.empty());
    sprite.DrawStretched(0, 10, 10, 16, 4, 0xFFFFFF, 1);
    ASSERT_EQ(Capture::calls.size(), 1u);
    EXPECT_FLOAT_EQ(Capture::calls[0][2].x - Capture::calls[0][0].x, 16) << "stretched to the width, origin 0";

    // A frame without entry prints the not-loaded line once per call.
    sprite.tpes[1] = nullptr;
    testing::internal::CaptureStdout();
    sprite.DrawExt(1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    sprite.DrawTiled(1, 0, 0, 1, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error: Texture page for spr_test is not loaded\nError: Texture page for spr_test is not loaded\n");
    EXPECT_EQ(Capture::calls.size(), 1u);
}

TEST_F(SpriteDraw, NineSliceSpritesAreRefusedWhereTheyCannotBeDrawn) {
    CaptureOn();
    NineSlice* n = NineSlice_Create();
    n->enabled = true;
    Sprite_SetNineSliceStruct(&sprite, n);
    for (int routine = 0; routine < 4; ++routine) {
        ErrorSuppressScope scope;
        switch (routine) {
        case 0:
            sprite.DrawPos(0, 0, 0, 8, 0, 8, 8, 0, 8, 1);
            break;
        case 1:
            sprite.DrawPart(0, 0, 0, 4, 4, 10, 10, 1, 1, 0xFFFFFF, 1);
            break;
        case 2:
            sprite.DrawGeneral(0, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
            break;
        case 3:
            sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
            break;
        }
        EXPECT_TRUE(scope.Raised()) << "routine " << routine;
    }
    EXPECT_TRUE(Capture::calls.empty());
    n->enabled = false;
    sprite.DrawPos(2, 0, 0, 8, 0, 8, 8, 0, 8, 1);
    ASSERT_EQ(Capture::calls.size(), 1u);
    ASSERT_EQ(Capture::calls[0].size(), 4u) << "one quad";
    EXPECT_FLOAT_EQ(Capture::calls[0][0].u, 0.5f) << "corner 1 takes the source's top-left";
    EXPECT_FLOAT_EQ(Capture::calls[0][2].x, 8);
    EXPECT_FLOAT_EQ(Capture::calls[0][3].y, 8) << "corner 4";
    Sprite_SetNineSliceStruct(&sprite, nullptr);
}

// An index that is not a number draws the first frame in the routines that hand the frame on as a whole number too:
// the nine-slice drawing of the simple instance routine.
TEST_F(SpriteDraw, AnIndexThatIsNoNumberHandsTheFirstFrameToTheNineSlice) {
    CaptureOn();
    NineSlice* n = NineSlice_Create();
    n->enabled = true;
    n->left = n->right = n->top = n->bottom = 3;
    n->tileModes[4] = kNineSlice_Repeat;  // a cached geometry, which records its frame
    Sprite_SetNineSliceStruct(&sprite, n);
    sprite.frameCount = 3;
    CInstance& inst = *new CInstance(20, 20, 100001, -1, false);
    for (const float index : {2.0f, NAN, INFINITY, -INFINITY}) {
        inst.image_index = 2;
        sprite.DrawInstanceSimple(&inst);
        ASSERT_EQ(n->cacheFrame, 2);
        inst.image_index = index;
        sprite.DrawInstanceSimple(&inst);
        EXPECT_EQ(n->cacheFrame, index == 2.0f ? 2 : 0) << index;
    }
    inst.Delete(1);
    Sprite_SetNineSliceStruct(&sprite, nullptr);
}

// A repeated centre is drawn in as many copies as fit; one that would take more copies than memory holds (a tiny
// source at a huge size) is stretched instead.
TEST_F(SpriteDraw, ARepeatedNineSliceCentreIsStretchedWhenItWouldTakeTooManyCopies) {
    NineSlice* n = NineSlice_Create();
    n->left = n->right = n->top = n->bottom = 3;  // a 2 x 2 centre
    n->tileModes[4] = kNineSlice_Repeat;
    struct Case {
        float size;
        size_t quads;
    };
    const Case cases[] = {
        {64, 8 + 29 * 29},            // 58 pixels of centre: 29 copies each way
        {2200, 9},                    // 1,097 copies each way, over a million in all
        {1e30f, 4},                   // the far corners and edges, 3 pixels past 1e30, have no width left
    };
    for (const Case& c : cases) {
        NineSlice_BuildGeometry(n, c.size, c.size, 0, &sprite);
        EXPECT_EQ(n->vertices.size(), c.quads * 6 * 4) << c.size;
    }
}

TEST_F(SpriteDraw, AFrameIsDrawnAtItsPositionScaledAndTurned) {
    // Frame 2 (blue) doubled about its centre at (20, 20): it covers 12..28 on both axes.
    sprite.DrawExt(2, 20, 20, 2, 2, 0, 0xFFFFFF, 1);
    // Frame 0 (red) turned by 90 degrees about origin (0, 0) at (50, 10): the quarter turn takes (x, y) to (y, -x),
    // so it covers 50..58 by 2..10.
    sprite.originX = sprite.originY = 0;
    sprite.DrawExt(0, 50, 10, 1, 1, 90, 0xFFFFFF, 1);
    GR_Batch_Flush();
    const std::vector<uint32_t> f = Frame();
    auto at = [&](int x, int y) { return f[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(13, 13), 0xFF0000u);
    EXPECT_EQ(at(27, 27), 0xFF0000u);
    EXPECT_NE(at(11, 20), 0xFF0000u);
    EXPECT_NE(at(29, 20), 0xFF0000u);
    EXPECT_EQ(at(54, 6), 0x0000FFu);
    EXPECT_NE(at(54, 12), 0x0000FFu);
    EXPECT_NE(at(46, 6), 0x0000FFu);
}

TEST_F(SpriteDraw, FramesAreReadBackFromTheirPagesForTheBox) {
    // A 16 x 8 page: at (0, 0) an 8 x 8 frame with two opaque pixels; at (8, 0) a 4 x 4 image of a frame stored at
    // half size (its left column opaque).
    std::vector<uint32_t> px(16 * 8, 0);
    px[3 * 16 + 2] = px[6 * 16 + 5] = 0xFF0000FFu;
    for (int y = 0; y < 4; ++y)
        px[y * 16 + 8] = 0xFF00FF00u;
    const std::vector<uint8_t> image = PNG_EncodeRGBA(px.data(), 16, 8);
    const int32_t id = GR_Texture_CreateFromChunk(image.data(), image.size(), 0);
    TPE full{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(id)};
    // Frame sizes are scaled like the crop: 4 x 4 of the page's scale is 8 x 8 of the frame's.
    TPE half{8, 0, 4, 4, 0, 0, 8, 8, 4, 4, int16_t(id)};
    CSprite s;
    s.width = s.height = 8;
    s.frameCount = 1;
    s.tpes = {&full};
    s.ComputeBoundingBox();
    EXPECT_EQ(s.bboxLeft, 2);
    EXPECT_EQ(s.bboxTop, 3);
    EXPECT_EQ(s.bboxRight, 5);
    EXPECT_EQ(s.bboxBottom, 6);
    EXPECT_TRUE(s.frameImages.empty()) << "the frame images made for the box are freed again";

    s.tpes = {&half};
    CSpriteBitmap* b = GenerateBitmapDataForFrame(&s, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 8u);
    EXPECT_EQ(b->pixels[0] >> 24, 0xFFu);
    EXPECT_EQ(b->pixels[7 * 8 + 1] >> 24, 0xFFu) << "the opaque column is scaled up to two";
    EXPECT_EQ(b->pixels[7 * 8 + 2] >> 24, 0u);
    delete b;
    EXPECT_EQ(GenerateBitmapDataForFrame(&s, 1), nullptr) << "no such frame";
    s.tpes.clear();
}

TEST_F(SpriteDraw, ADuplicateOfADataSpriteGetsTexturesOfItsOwnThatDrawTheSame) {
    sprite.collisionKind = kSpriteCollision_Mask;
    sprite.bboxRight = sprite.bboxBottom = 7;
    g_SpriteTable.items = {&sprite};
    g_SpriteTable.names = {nullptr};
    const int32_t id = Sprite_Duplicate(0);
    ASSERT_EQ(id, 1);
    CSprite* copy = Sprite_Data(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ownsTPEs);
    ASSERT_EQ(copy->frameImages.size(), 4u) << "every frame read back";
    ASSERT_EQ(copy->textures.size(), 4u);
    for (int32_t f = 0; f < 4; ++f) {
        EXPECT_GE(copy->textures[size_t(f)], 0);
        EXPECT_NE(copy->FrameTPE(f), sprite.FrameTPE(f)) << "entries of its own";
        EXPECT_EQ(copy->frameImages[size_t(f)]->pixels[0], kFrameColours[f]);
    }
    EXPECT_TRUE(copy->masksBuilt) << "masks from the frames it now holds";
    EXPECT_EQ(copy->originX, 4);
    copy->DrawExt(2, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    GR_Batch_Flush();
    EXPECT_EQ(Frame()[size_t(20) * kW + 20] & 0xFFFFFFu, 0xFF0000u) << "frame 2 is blue";

    // Only bitmap sprites are copied.
    CSprite vector;
    vector.kind = kSpriteKind_Vector;
    vector.width = 99;
    copy->Assign(&vector);
    EXPECT_EQ(copy->width, 8);
    EXPECT_EQ(copy->frameCount, 4);
    g_SpriteTable.items[0] = nullptr;  // the fixture's own
    Sprite_FreeAll();
}

} // namespace
