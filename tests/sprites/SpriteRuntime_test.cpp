// Sprites made at run time and what scripts learn about them: frames cut from an image strip, "data:" URIs,
// trimmed entries of asynchronously decoded frames, the nine-slice settings object and its geometry (boundaries,
// repeat and mirror tiles, the cache), the convex hull against scipy's on random blobs, texture coordinates and
// the frames behind texture handles.
#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "core/Base64.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/ImageDecode.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/NineSlice.h"
#include "sprites/SpriteAsync.h"
#include "sprites/SpriteInfo.h"
#include "sprites/SpriteStructHolder.h"
#include "sprites/SpriteTable.h"
#include "script/Function.h"
#include "sprites/GraphicFunctions.h"
#include "builtins/ResourceFunctions.h"
#include "sprites/TextureBuiltins.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tests/script/ErrorCapture.h"
#include "tools/lib/ImageEncode.h"

namespace fs = std::filesystem;

namespace {

using Vertex = GR_BatchVertex24;

// Stands in for the batch allocator while g_QuadSink points at Sink: drawing code asks for room,
// writes its vertices there, and the tests read them back through Quads and Winding. The members
// are static because the sink is a plain function pointer, so SpriteRuntime::SetUp has to clear
// them or one test would see another's vertices.
struct Capture {
    static inline std::vector<Vertex> vertices;
    static inline int32_t reservations = 0;
    // The pointer handed out is good only until the next reservation, since the resize may move
    // the storage. The caller has to fill its vertices before it asks for more.
    static void* Sink(int32_t, D3DTexture*, uint32_t, int32_t count) {
        ++reservations;
        const size_t at = vertices.size();
        vertices.resize(at + size_t(count));
        return vertices.data() + at;
    }
};

// A quad's extent on screen and in texture coordinates, and its first corner's texture coordinate.
struct QuadBox {
    float x0, y0, x1, y1, u0, u1, firstU;
};
// Groups the captured vertices in sixes, two triangles to a quad, in the order they were drawn.
// This holds only while the drawing code reserves whole quads, and a tail of fewer than six
// vertices is ignored.
std::vector<QuadBox> Quads() {
    std::vector<QuadBox> out;
    for (size_t q = 0; q + 6 <= Capture::vertices.size(); q += 6) {
        // The extremes start inverted so that the first vertex replaces them all. u0 and u1 end up
        // as a minimum and a maximum, so they say nothing of direction; firstU keeps the
        // coordinate of the vertex drawn first.
        QuadBox b{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, -1e9f, Capture::vertices[q].u};
        for (size_t i = q; i < q + 6; ++i) {
            const Vertex& v = Capture::vertices[i];
            b.x0 = std::min(b.x0, v.x);
            b.x1 = std::max(b.x1, v.x);
            b.y0 = std::min(b.y0, v.y);
            b.y1 = std::max(b.y1, v.y);
            b.u0 = std::min(b.u0, v.u);
            b.u1 = std::max(b.u1, v.u);
        }
        out.push_back(b);
    }
    return out;
}

// The signed area of a captured triangle (its winding).
float Winding(size_t first) {
    const Vertex &a = Capture::vertices[first], &b = Capture::vertices[first + 1], &c = Capture::vertices[first + 2];
    // The cross product is twice the triangle's area. The tests compare signs alone, so the factor
    // does not matter, but a triangle without area gives 0 and matches neither winding.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t colour) {
    return std::vector<uint32_t>(size_t(w) * size_t(h), colour);
}

// Common fixture of the sprite tests. The texture load manager is created after the base fixture
// is up and destroyed before the base goes down, so its lifetime lies inside that of the graphics
// set-up.
class SpriteRuntime : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        TextureLoadManager::Create();
        Capture::vertices.clear();
        Capture::reservations = 0;
        GR_SetView(0, 0, float(kW), float(kH), 0);
    }
    void TearDown() override {
        // Puts the real allocator back for fixtures that installed Capture::Sink. g_QuadSink is
        // global, so otherwise later tests would go on drawing into the capture.
        g_QuadSink = GR_Batch_Alloc;
        TextureLoadManager::Destroy();
        GraphicsTest::TearDown();
    }
    // Makes a sprite with its origin at 0, 0 and the optional processing switched off. The last
    // argument keeps the alpha of the given pixels; with false the bottom-left colour would be
    // keyed out, which would empty the single-coloured images most tests use.
    static bool Make(CSprite& s, const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t frames) {
        return s.CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), w, h, frames, false, false, false, 0, 0,
                                  true);
    }
};

TEST_F(SpriteRuntime, AStripIsCutIntoFramesOfTheWidthOverTheCount) {
    // 100 x 20 in 3 frames: 33 pixels each, the last column dropped.
    std::vector<uint32_t> px(100 * 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            px[size_t(y) * 100 + size_t(x)] = x < 33 ? 0xFF0000FFu : x < 66 ? 0xFF00FF00u : 0xFFFF0000u;
    CSprite s;
    ASSERT_TRUE(Make(s, px, 100, 20, 3));
    // 100 / 3 is 33 in whole numbers, so the frames start at columns 0, 33 and 66 and column 99
    // belongs to none.
    EXPECT_EQ(s.width, 33);
    EXPECT_EQ(s.height, 20);
    ASSERT_EQ(s.frameCount, 3);
    ASSERT_EQ(s.frameImages.size(), 3u);
    EXPECT_EQ(s.frameImages[1]->pixels[0], 0xFF00FF00u);
    // Pixel 32 is the last of the frame's first row, column 66 + 32 = 98 of the strip.
    EXPECT_EQ(s.frameImages[2]->pixels[32], 0xFFFF0000u);
    ASSERT_EQ(s.textures.size(), 3u);
    EXPECT_TRUE(s.ownsTPEs);
    EXPECT_EQ(s.FrameTPE(2)->cropWidth, 33);
    // Both handles are cut to 16 bits, so the comparison does not depend on how either field
    // extends its sign.
    EXPECT_EQ(uint16_t(s.FrameTPE(2)->texture), uint16_t(s.textures[2]));
    // Frame count 0 is 1.
    CSprite one;
    ASSERT_TRUE(Make(one, px, 100, 20, 0));
    EXPECT_EQ(one.frameCount, 1);
    EXPECT_EQ(one.width, 100);
    // Keying: without keep alpha the bottom-left colour becomes transparent.
    CSprite keyed;
    ASSERT_TRUE(keyed.CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 100, 20, 3, true, true, false, 0, 0,
                                       false));
    // The key colour comes from the strip as a whole: its bottom-left pixel has the colour that
    // fills frame 0, so frame 0 vanishes. Frame 1 stays opaque, which it would not if the key were
    // taken from each frame's own corner.
    EXPECT_EQ(keyed.frameImages[0]->pixels[0] >> 24, 0u);
    EXPECT_EQ(keyed.frameImages[1]->pixels[0] >> 24, 255u);
    EXPECT_EQ(keyed.collisionKind, kSpriteCollision_Mask) << "precise";
}

TEST_F(SpriteRuntime, DataUrisDecodeTheBase64AfterTheirFirstComma) {
    const std::vector<uint32_t> px = Solid(4, 2, 0xFF123456u);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(px.data(), 4, 2);
    // Base64 turns each started group of 3 bytes into 4 characters, and one more is reserved for
    // the terminator. The terminator is cut off again below, because a zero byte inside the string
    // would end the URI at c_str().
    std::string b64(4 * ((png.size() + 2) / 3) + 1, '\0');
    base64_encode(png.data(), int32_t(png.size()), b64.data(), int32_t(b64.size()));
    b64.resize(b64.size() - 1);
    CSprite s;
    ASSERT_TRUE(s.AddFromFile(("data:image/png;base64," + b64).c_str(), 2, false, false, false, 1, 1, true));
    EXPECT_EQ(s.frameCount, 2);
    // The image is 4 pixels wide and asked for as 2 frames, so a frame is 2 wide.
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.originX, 1);
    EXPECT_EQ(s.frameImages[0]->pixels[0], 0xFF123456u);
    struct Case {
        std::string uri;
        const char* why;
    };
    // Each entry breaks a different stage: finding the comma, decoding the text, or decoding the
    // image from the bytes. A fresh sprite is used for each, so one failure cannot influence the
    // next.
    const Case bad[] = {
        {"data:image/png;base64", "no comma"},
        {"data:," + b64.substr(0, b64.size() / 2), "truncated image"},
        {"data:,!!!!", "not base64"},
        {"data:,", "nothing"},
        {"data:,R0lGODlh", "a GIF header alone"},
    };
    for (const Case& c : bad) {
        CSprite t;
        EXPECT_FALSE(t.AddFromFile(c.uri.c_str(), 1, false, false, false, 0, 0, true)) << c.why;
    }
    CSprite missing;
    EXPECT_FALSE(missing.AddFromFile("/nonexistent/dir/none.png", 1, false, false, false, 0, 0, true));
    // A texture block of the engine's own format whose header gives no size.
    const uint8_t qoif[16] = {'f', 'i', 'o', 'q'};
    EXPECT_FALSE(missing.AddFromData(qoif, sizeof qoif, 1, false, false, false, 0, 0, true));
}

TEST_F(SpriteRuntime, DecodedFramesAreTrimmedToTheirOpaquePixels) {
    // 100 x 20 in 3 frames of 33: frame 0 opaque in x 2..4, y 5..6; frame 1 at x 40..45 (7..12 inside), y 3..17;
    // frame 2 transparent.
    std::vector<uint32_t> px(100 * 20, 0);
    for (int y = 5; y <= 6; ++y)
        for (int x = 2; x <= 4; ++x)
            px[size_t(y) * 100 + size_t(x)] = 0xFF0000FFu;
    // Alpha is the top byte and is 1 here, so a pixel counts as opaque as soon as its alpha is not
    // zero.
    for (int y = 3; y <= 17; ++y)
        for (int x = 40; x <= 45; ++x)
            px[size_t(y) * 100 + size_t(x)] = 0x01FFFFFFu;
    // If this pixel were counted, frame 2 would no longer be empty and the union box would reach
    // up to row 0.
    px[99] = 0xFFFFFFFFu; // the dropped column
    TPE e[3];
    float box[4];
    Sprite_TrimFrames(reinterpret_cast<const uint8_t*>(px.data()), 100, 20, 3, e, box);
    EXPECT_EQ(e[0].x, 2);
    EXPECT_EQ(e[0].y, 5);
    EXPECT_EQ(e[0].width, 3);
    EXPECT_EQ(e[0].height, 2);
    // x and y locate the trimmed area in the whole strip, xOffset and yOffset inside the frame.
    // They agree for frame 0 as it starts at column 0; for frame 1, x is 40 and xOffset is 40 - 33
    // = 7.
    EXPECT_EQ(e[0].xOffset, 2);
    EXPECT_EQ(e[0].yOffset, 5);
    EXPECT_EQ(e[0].frameWidth, 33);
    EXPECT_EQ(e[0].frameHeight, 20);
    EXPECT_EQ(e[1].x, 40);
    EXPECT_EQ(e[1].xOffset, 7);
    // Both ends belong to the area: 45 - 40 + 1 = 6 columns and 17 - 3 + 1 = 15 rows.
    EXPECT_EQ(e[1].cropWidth, 6);
    EXPECT_EQ(e[1].cropHeight, 15);
    EXPECT_EQ(e[2].width, 0) << "a transparent frame draws nothing";
    // The untrimmed size is kept even for an empty frame, so the frame's nominal size does not
    // depend on its content.
    EXPECT_EQ(e[2].frameWidth, 33);
    // The union relative to each frame: left, right, top, bottom.
    EXPECT_FLOAT_EQ(box[0], 2);
    // The edges are inclusive pixel positions: the right one is the larger of 4 and 45 - 33 = 12,
    // and the bottom one the larger of 6 and 17. The empty frame 2 adds nothing.
    EXPECT_FLOAT_EQ(box[1], 12);
    EXPECT_FLOAT_EQ(box[2], 3);
    EXPECT_FLOAT_EQ(box[3], 17);
}

// Checks the four cut positions along one axis, on the target and in a source of 32 pixels. When
// the size is short the near slice is served first and the far one gets what is left.
TEST_F(SpriteRuntime, NineSliceBoundariesCutTheSlicesWhenTheSizeIsSmall) {
    struct Case {
        float size;
        float target[4], source[4];
        int32_t nearSlice = 8, farSlice = 8;
    };
    // Slices as large as a script may set them leave a middle of negative width, not one wrapped round.
    const float hugeMiddle = 32.0f - 2e9f - 2e9f;
    // Source positions are running sums of the cut near slice, the uncut middle and the cut far
    // slice. For size 12 the near slice keeps 8 and the far one gets 12 - 8 = 4, giving 0, 8, 8 +
    // 16 = 24 and 24 + 4 = 28. For size 6 the near slice is cut to 6 and the far one to 0, giving
    // 0, 6, 22 and 22.
    const Case cases[] = {
        {100, {0, 8, 92, 100}, {0, 8, 24, 32}}, {50, {0, 8, 42, 50}, {0, 8, 24, 32}},
        {12, {0, 8, 8, 12}, {0, 8, 24, 28}}, // the right slice cut to 4, no middle
        {6, {0, 6, 6, 6}, {0, 6, 22, 22}},   // only the first 6 pixels of the left slice
        {16, {0, 8, 8, 16}, {0, 8, 24, 32}}, // slices meet, the middle is gone
        {100, {0, 100, 100, 100}, {0, 100, 100 + hugeMiddle, 100 + hugeMiddle}, 2000000000, 2000000000},
    };
    for (const Case& c : cases) {
        float t[4], s[4];
        NineSlice_Boundaries(c.size, c.nearSlice, c.farSlice, 32, t, s);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(t[i], c.target[i]) << c.size << " target " << i;
            EXPECT_FLOAT_EQ(s[i], c.source[i]) << c.size << " source " << i;
        }
    }
}

// Draws a white 32 x 32 sprite with slices of 8 on all sides, which leaves a 16-pixel middle, and
// captures the quads. The positions expected in the tests follow from these numbers.
class NineSliceDraw : public SpriteRuntime {
  protected:
    void SetUp() override {
        SpriteRuntime::SetUp();
        ASSERT_TRUE(Make(sprite, Solid(32, 32, 0xFFFFFFFFu), 32, 32, 1));
        slice = NineSlice_Create();
        slice->left = slice->top = slice->right = slice->bottom = 8;
        slice->enabled = true;
        Sprite_SetNineSliceStruct(&sprite, slice);
        // Installed last, so nothing drawn while the sprite is being made can end up in the
        // capture.
        g_QuadSink = Capture::Sink;
    }
    void TearDown() override {
        // Detaches the settings while the graphics side still exists; the sprite member itself is
        // destroyed only after TearDown has finished.
        Sprite_SetNineSliceStruct(&sprite, nullptr);
        SpriteRuntime::TearDown();
    }
    void Draw(float w, float h) {
        // Cleared before each draw, so Quads and Winding see the latest one alone.
        Capture::vertices.clear();
        NineSlice_Draw(slice, 0, 0, w, h, 0, 0xFFFFFF, 1, 0, &sprite, false);
    }
    // Quads of the top edge's cell (between the corners, in the top row).
    static std::vector<QuadBox> TopEdge() {
        // The limits 8 and 92 fit a draw 100 wide, whose right slice starts at 100 - 8. The copies
        // are sorted from left to right so that tests can index them whatever order they were
        // drawn in.
        std::vector<QuadBox> out;
        for (const QuadBox& q : Quads())
            if (q.y1 <= 8 && q.x0 >= 8 && q.x1 <= 92)
                out.push_back(q);
        std::sort(out.begin(), out.end(), [](const QuadBox& a, const QuadBox& b) { return a.x0 < b.x0; });
        return out;
    }
    CSprite sprite;
    NineSlice* slice = nullptr;
};

TEST_F(NineSliceDraw, StretchedSlicesKeepTheCornersAndStretchTheMiddle) {
    Draw(100, 50);
    const std::vector<QuadBox> q = Quads();
    ASSERT_EQ(q.size(), 9u);
    // Row by row from the top-left: columns 0..8, 8..92, 92..100 and rows 0..8, 8..42, 42..50.
    const float xs[4] = {0, 8, 92, 100}, ys[4] = {0, 8, 42, 50};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // With one quad to a cell the index is row times 3 plus column, so q[4] below is the
            // centre.
            const QuadBox& b = q[size_t(r * 3 + c)];
            EXPECT_FLOAT_EQ(b.x0, xs[c]) << r << c;
            EXPECT_FLOAT_EQ(b.x1, xs[c + 1]) << r << c;
            EXPECT_FLOAT_EQ(b.y0, ys[r]) << r << c;
            EXPECT_FLOAT_EQ(b.y1, ys[r + 1]) << r << c;
        }
    // The centre shows source pixels 8..24 of 32.
    const TexturePage* page = GR_Texture_Entry(sprite.textures[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(q[4].u0, 8 * page->texelWidth);
    EXPECT_FLOAT_EQ(q[4].u1, 24 * page->texelWidth);
    EXPECT_EQ(slice->builds, 0) << "all-stretch slicing needs no cache";
}

TEST_F(NineSliceDraw, RepeatTilesTheSourceAndCutsTheLastCopy) {
    // Entry 1 of tileModes governs the top edge, and entry 4, used further down, the centre.
    slice->tileModes[1] = kNineSlice_Repeat;
    Draw(100, 50);
    const std::vector<QuadBox> top = TopEdge();
    // The top edge runs from 8 to 92. 84 / 16 is 5.25, so five whole copies are followed by one of
    // 84 - 80 = 4 pixels.
    ASSERT_EQ(top.size(), 6u) << "84 pixels of 16-pixel copies";
    const TexturePage* page = GR_Texture_Entry(sprite.textures[0]);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(top[i].x0, 8 + 16 * float(i));
        EXPECT_FLOAT_EQ(top[i].x1 - top[i].x0, 16);
    }
    EXPECT_FLOAT_EQ(top[5].x1 - top[5].x0, 4) << "the last copy is 4 wide";
    // The last copy is cut, not squeezed: its texture span shrinks with its width, to source
    // pixels 8..12 of 8..24.
    EXPECT_FLOAT_EQ(top[5].u0, 8 * page->texelWidth);
    EXPECT_FLOAT_EQ(top[5].u1, 12 * page->texelWidth) << "showing the first quarter of the source";
}

TEST_F(NineSliceDraw, MirrorReversesEveryOtherCopy) {
    slice->tileModes[1] = kNineSlice_Mirror;
    Draw(100, 50);
    const std::vector<QuadBox> top = TopEdge();
    ASSERT_GE(top.size(), 2u);
    // Same source span, the first corner's coordinate at the source's left in the first copy, its right in the
    // second.
    EXPECT_FLOAT_EQ(top[0].u0, top[1].u0);
    EXPECT_FLOAT_EQ(top[0].u1, top[1].u1);
    const auto firstCornerU = [](const QuadBox& q) {
        for (size_t i = 0; i < Capture::vertices.size(); ++i)
            if (Capture::vertices[i].x == q.x0 && Capture::vertices[i].y == q.y0)
                return Capture::vertices[i].u;
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(firstCornerU(top[0]), top[0].u0);
    EXPECT_FLOAT_EQ(firstCornerU(top[1]), top[1].u1) << "the second copy is reversed";
}

TEST_F(NineSliceDraw, NegativeSizesMirrorWithTheSameWinding) {
    // A repeated centre puts tiled copies among the triangles checked, not just the nine stretched
    // cells.
    slice->tileModes[4] = kNineSlice_Repeat;
    Draw(100, 50);
    // The unmirrored draw sets the reference sign; a product above 0 then means the same winding.
    // The assertion comes first because a reference of 0 would make the later comparisons
    // meaningless.
    const float normal = Winding(0);
    ASSERT_NE(normal, 0);
    Draw(-100, 50);
    ASSERT_FALSE(Capture::vertices.empty());
    float minX = 0;
    for (const Vertex& v : Capture::vertices)
        minX = std::min(minX, v.x);
    EXPECT_FLOAT_EQ(minX, -100) << "drawn to the left of the position";
    // Mirroring one axis turns a triangle's winding round, so the vertex order has to be reversed
    // as well for the sign to stay.
    for (size_t t = 0; t + 3 <= Capture::vertices.size(); t += 3)
        EXPECT_GT(Winding(t) * normal, 0) << "triangle " << t / 3;
    // Mirroring both axes amounts to a half turn, which keeps the winding by itself. A reversal
    // made whenever either size is negative would fail here, while the draw above would still
    // pass.
    Draw(-100, -50);
    for (size_t t = 0; t + 3 <= Capture::vertices.size(); t += 3)
        EXPECT_GT(Winding(t) * normal, 0) << "both mirrored, triangle " << t / 3;
}

// Counts rebuilds through slice->builds. A mode other than stretch has to be set first, because
// all-stretch slicing bypasses the cache and would leave the count at 0.
TEST_F(NineSliceDraw, TheGeometryIsCachedUntilASettingOrTheSpriteChanges) {
    slice->tileModes[4] = kNineSlice_Hide;
    Draw(100, 50);
    EXPECT_EQ(slice->builds, 1);
    for (const QuadBox& q : Quads())
        EXPECT_FALSE(q.x0 >= 8 && q.x1 <= 92 && q.y0 >= 8 && q.y1 <= 42) << "the centre is hidden";
    Draw(100, 50);
    EXPECT_EQ(slice->builds, 1) << "the same size draws from the cache";
    Draw(90, 50);
    EXPECT_EQ(slice->builds, 2) << "another size";
    // Script writes: enabled does not dirty the cache, left (even to its value) does.
    const int32_t enabledId = Variable_GetId("enabled"), leftId = Variable_GetId("left");
    RValue one = RValue_Real(1), eight = RValue_Real(8);
    // The write goes through the script variable path, since assigning the field directly would
    // not tell the cache of a change.
    Variable_SetValue(slice, enabledId, kArrayNoIndex, &one);
    Draw(90, 50);
    EXPECT_EQ(slice->builds, 2);
    Variable_SetValue(slice, leftId, kArrayNoIndex, &eight);
    Draw(90, 50);
    EXPECT_EQ(slice->builds, 3);
    sprite.CreateTextures(false); // new textures: a new revision
    // The owned entries carry texture handles, so they have to be rebuilt after the textures or
    // the next draw would look up the old ones.
    sprite.RebuildOwnedTPEs();
    Draw(90, 50);
    EXPECT_EQ(slice->builds, 4);
}

TEST_F(SpriteRuntime, NineSlicePropertiesReadAndWriteTheSettings) {
    NineSlice* n = NineSlice_Create();
    // No sprite holds this object, so it has to be a collector root for the length of the test. It
    // is removed at the end so that the root list does not keep it.
    GCRoots_Add(n);
    auto get = [&](const char* name, int32_t index = kArrayNoIndex) {
        RValue out = RValue_Undefined();
        Variable_GetValue(n, Variable_GetId(name), index, &out, false, false);
        return out;
    };
    auto set = [&](const char* name, RValue v, int32_t index = kArrayNoIndex) {
        Variable_SetValue(n, Variable_GetId(name), index, &v);
    };
    EXPECT_STREQ(n->className, "NineSlice");
    EXPECT_EQ(n->objectKind, kObjectKind_NineSlice);
    for (const char* side : {"left", "top", "right", "bottom", "enabled"})
        EXPECT_EQ(get(side).real, 0) << side;
    RValue modes = get("tilemode");
    ASSERT_EQ(modes.kind & kRValueKindMask, uint32_t(RVK_Array));
    ASSERT_EQ(modes.arr->length, 5);
    // Reading the property yields an array value that the reader has to release.
    RValue_Free(&modes);
    set("top", RValue_Real(6.7));
    // The fraction is cut off, not rounded: 6.7 becomes 6.
    EXPECT_EQ(n->top, 6);
    // [1, 2, 7, 0, 4]: the 7 is reported and stored as stretch.
    const double given[5] = {1, 2, 7, 0, 4};
    RValue array = RValue_Undefined();
    Array_CreateReals(&array, 5, given);
    // Standard output is captured around this one write, so the comparison below also shows that
    // the message appears exactly once and that the valid modes print nothing.
    testing::internal::CaptureStdout();
    set("tilemode", array);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    const int32_t expected[5] = {1, 2, 0, 0, 4};
    EXPECT_TRUE(std::equal(expected, expected + 5, n->tileModes));
    RValue_Free(&array);
    ErrorCapture errors;
    const double two[2] = {1, 1};
    RValue small = RValue_Undefined();
    Array_CreateReals(&small, 2, two);
    set("tilemode", small);
    EXPECT_NE(errors.Take().find("Array passed to tilemode property is too small - should have 5 elements"),
              std::string::npos);
    // The length is checked before anything is stored; otherwise the first two modes would already
    // have become 1.
    EXPECT_TRUE(std::equal(expected, expected + 5, n->tileModes)) << "unchanged";
    RValue_Free(&small);
    set("tilemode", RValue_Real(9), 2);
    // Unlike a whole-array write, an indexed one does not check the mode, so code reading
    // tileModes may meet values outside the known modes.
    EXPECT_EQ(n->tileModes[2], 9) << "an indexed write stores what it is given";
    EXPECT_EQ(get("tilemode", 2).real, 9);
    get("tilemode", 5);
    EXPECT_NE(errors.Take().find("trying to access index 5 from an array with 5 elements"), std::string::npos);
    get("left", 0);
    EXPECT_NE(errors.Take().find("trying to index a property which is not an array"), std::string::npos);
    set("enabled", RValue_Real(1), 1);
    EXPECT_NE(errors.Take().find("trying to index a property which is not an array"), std::string::npos);
    // The refused write leaves the value alone. Index 0 is refused on a plain property too, as
    // kArrayNoIndex is the way to say that there is no index.
    EXPECT_FALSE(n->enabled);
    GCRoots_Remove(n);
}

// The hull's corners as a sorted set of (x, y).
std::set<std::pair<int, int>> Corners(const std::vector<HullPoint>& hull) {
    std::set<std::pair<int, int>> out;
    for (const HullPoint& p : hull)
        out.insert({int(p.x), int(p.y)});
    return out;
}

TEST_F(SpriteRuntime, TheConvexHullMatchesScipyOnRandomBlobs) {
    const char* program = R"(
import sys
import numpy as np
from scipy.spatial import ConvexHull
for line in sys.stdin.read().strip().split('\n'):
    v = list(map(int, line.split()))
    p = np.array(v).reshape(-1, 2)
    h = ConvexHull(p)
    print(' '.join('%d %d' % (p[i][0], p[i][1]) for i in sorted(h.vertices)))
)";
    // The seed is fixed and the C++ standard defines the generator's sequence. With plain
    // remainders in place of library distributions, the blobs are the same on every platform.
    std::mt19937 random(33);
    std::string input;
    std::vector<std::set<std::pair<int, int>>> ours;
    for (int blob = 0; blob < 12; ++blob) {
        // A union of random discs on a 40 x 30 frame.
        std::vector<uint32_t> px(40 * 30, 0);
        const int discs = 1 + int(random() % 4);
        for (int d = 0; d < discs; ++d) {
            // Centres lie at x 5..34 and y 5..24 with radii 2..7, so a disc can be cut by the
            // frame's edge but covers at least the 13 pixels of a radius-2 disc. The points are
            // therefore never all on one line, which scipy would reject.
            const int cx = 5 + int(random() % 30), cy = 5 + int(random() % 20), r = 2 + int(random() % 6);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        px[size_t(y) * 40 + size_t(x)] = 0xFF808080u;
        }
        std::ostringstream line;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (px[size_t(y) * 40 + size_t(x)])
                    line << x << ' ' << y << ' ';
        input += line.str() + "\n";
        // The hull routine takes a table id, not a sprite, so each blob is entered in the sprite
        // table for the moment and deleted again.
        const int32_t id = Sprite_CreateNew();
        ASSERT_TRUE(Make(*Sprite_Data(id), px, 40, 30, 1));
        // The comparison asks for true corners: scipy's vertices leave out points lying along an
        // edge, so ours has to drop them as well. The -1 asks for no reduction.
        ours.push_back(Corners(Sprite_ConvexHull(id, -1, 0)));
        Sprite_Delete(id);
    }
    const fs::path in = ImageTools_TempDir("tavell_hull") / "points.txt";
    ImageTools_Write(in, std::vector<uint8_t>(input.begin(), input.end()));
    std::vector<uint8_t> out;
    // One Python process answers all blobs, line n for blob n. A non-zero exit, for instance when
    // scipy cannot be imported, fails the test instead of skipping it.
    ASSERT_EQ(ImageTools_Run({"/usr/bin/python3", "-c", program}, &out, in.string()), 0);
    std::istringstream lines(std::string(out.begin(), out.end()));
    std::string text;
    for (size_t blob = 0; blob < ours.size(); ++blob) {
        ASSERT_TRUE(std::getline(lines, text)) << blob;
        std::istringstream v(text);
        std::set<std::pair<int, int>> theirs;
        for (int x, y; v >> x >> y;)
            theirs.insert({x, y});
        EXPECT_EQ(ours[blob], theirs) << "blob " << blob;
    }
    fs::remove_all(in.parent_path());
}

TEST_F(SpriteRuntime, TheConvexHullOfSmallShapesAndItsReduction) {
    // Returns the hull of single opaque pixels on a 16 x 16 frame. A maxPoints of 0 or -1 leaves
    // the hull whole, and a positive one merges edges until no more than that many corners are
    // left.
    auto hullOf = [&](const std::vector<std::pair<int, int>>& opaque, int32_t maxPoints) {
        std::vector<uint32_t> px(16 * 16, 0);
        for (auto [x, y] : opaque)
            px[size_t(y) * 16 + size_t(x)] = 0xFFFFFFFFu;
        const int32_t id = Sprite_CreateNew();
        Make(*Sprite_Data(id), px, 16, 16, 1);
        std::vector<HullPoint> h = Sprite_ConvexHull(id, maxPoints, 0);
        Sprite_Delete(id);
        return h;
    };
    std::vector<HullPoint> row = hullOf({{3, 5}, {4, 5}, {9, 5}}, -1);
    ASSERT_EQ(row.size(), 2u) << "one row: its rightmost and leftmost pixels";
    // P0 is the rightmost pixel of the lowest row, y growing downwards. The pixel at 4, 5 lies
    // between the ends and is dropped.
    EXPECT_EQ(row[0].x, 9);
    EXPECT_EQ(row[1].x, 3);
    EXPECT_EQ(hullOf({{7, 7}}, -1).size(), 1u);
    // A square: P0 the bottom-right corner first, then by decreasing angle.
    const std::vector<std::pair<int, int>> square = {{2, 2}, {10, 2}, {2, 6}, {10, 6}};
    std::vector<HullPoint> sq = hullOf(square, 0);
    ASSERT_EQ(sq.size(), 4u) << "0 does not reduce";
    EXPECT_EQ(sq[0].x, 10);
    EXPECT_EQ(sq[0].y, 6);
    EXPECT_EQ(hullOf(square, -1).size(), 4u);
    // Three corners: the shortest edge (a 4-pixel side) merges into its midpoint.
    std::vector<HullPoint> three = hullOf(square, 3);
    ASSERT_EQ(three.size(), 3u);
    int midpoints = 0;
    for (const HullPoint& p : three)
        midpoints += p.y == 4;
    // The square is 8 wide and 4 high, so a vertical side from y 2 to 6 merges at y = 4. A single
    // such point shows that one merge took place.
    EXPECT_EQ(midpoints, 1);
    // A narrow bottom row makes the closing edge (last point to P0) the shortest twice running: after the first
    // merge drops P0, the edge from the midpoint to the new first point is the shortest, not the edge P0 began.
    std::vector<HullPoint> closing = hullOf({{8, 10}, {7, 10}, {9, 9}, {12, 2}, {2, 2}}, 3);
    ASSERT_EQ(closing.size(), 3u);
    // Halves and quarters are exact in binary, so the results can be compared without a tolerance.
    const float want[3][2] = {{12, 2}, {2, 2}, {8.25f, 9.5f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(closing[i].x, want[i][0]) << i;
        EXPECT_EQ(closing[i].y, want[i][1]) << i;
    }
    // Ids below zero and beyond the end of the table give an empty hull.
    EXPECT_TRUE(Sprite_ConvexHull(-1, -1, 0).empty());
    EXPECT_TRUE(Sprite_ConvexHull(int32_t(g_SpriteTable.items.size()) + 5, -1, 0).empty());
}

TEST_F(SpriteRuntime, TextureCoordinatesOfEntriesAndFrameHandles) {
    double uvs[8];
    Texture_GetUVs(nullptr, uvs);
    const double defaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_TRUE(std::equal(uvs, uvs + 8, defaults));
    CSprite s;
    ASSERT_TRUE(Make(s, Solid(16, 8, 0xFFFFFFFFu), 16, 8, 2));
    // A copy, so the changes below do not touch the sprite's own entry.
    TPE e = *s.FrameTPE(1);
    e.cropWidth = 4;
    e.frameWidth = 8;
    e.xOffset = 2;
    Texture_GetUVs(&e, uvs);
    const TexturePage* page = GR_Texture_Entry(uint16_t(e.texture));
    ASSERT_NE(page, nullptr);
    // The right edge follows from width, not from the cropWidth set above. The product is formed
    // in float and then widened, because one computed in double would differ by more than the
    // comparison allows.
    EXPECT_DOUBLE_EQ(uvs[2], double(float(e.width) * page->texelWidth));
    EXPECT_DOUBLE_EQ(uvs[4], 2);
    // The cropped share of the frame: cropWidth 4 of frameWidth 8. The height was not trimmed, so
    // its share is 1.
    EXPECT_DOUBLE_EQ(uvs[6], 0.5);
    EXPECT_DOUBLE_EQ(uvs[7], 1);
    // Handles: frame 5 of 2 frames is frame 1, and -1 is frame 1 too.
    EXPECT_EQ(s.GetTexture(5), reinterpret_cast<intptr_t>(s.FrameTPE(1)));
    // A handle is the address of the frame's entry. In C++ -1 % 2 is -1, so the wrap needs more
    // than a plain remainder to land on frame 1.
    EXPECT_EQ(s.GetTexture(-1), reinterpret_cast<intptr_t>(s.FrameTPE(1)));
}

// Calls a registered built-in by name (registering the sprite built-ins once).
RValue CallBuiltin(const char* name, std::vector<RValue> args) {
    // The initialiser of a static local runs once per process, so the registration is shared by
    // all tests that come through here.
    static bool registered = [] {
        InitGraphicFunctions();
        InitResourceFunctions();
        return true;
    }();
    (void)registered;
    int32_t id = -1;
    RValue result = RValue_Undefined();
    if (!Function_Find(name, &id) || id < 0 || id >= BuiltinFunctionCount) {
        ADD_FAILURE() << name << " is not registered";
        return result;
    }
    BuiltinFunctionEntry* saved = CurrentBuiltin;
    // CurrentBuiltin names the function being run. It is a global, so the previous value is put
    // back after the call.
    CurrentBuiltin = &BuiltinFunctionTable[id];
    BuiltinFunctionTable[id].function(result, nullptr, nullptr, int32_t(args.size()), args.data());
    CurrentBuiltin = saved;
    return result;
}

TEST_F(SpriteRuntime, BuiltinsRefuseIdsThatNameNoSpriteAndBadArguments) {
    ErrorCapture errors;
    const int32_t count = int32_t(g_SpriteTable.items.size());
    // Take empties the captured text, so each check sees the messages raised since the one before
    // and an error cannot satisfy two checks.
    auto raised = [&](const std::string& text) {
        const std::string got = errors.Take();
        return got.find(text) != std::string::npos ? ::testing::AssertionSuccess()
                                                   : ::testing::AssertionFailure() << "raised: " << got;
    };
    RValue r = CallBuiltin("sprite_get_info", {RValue_Real(count + 7)});
    EXPECT_TRUE(raised("sprite_get_info argument 1 invalid reference to (sprite) - requested " +
                       std::to_string(count + 7) + " max is " + std::to_string(count)));
    EXPECT_EQ(r.kind & kRValueKindMask, uint32_t(RVK_Undefined));
    CallBuiltin("sprite_get_texture", {RValue_Real(-3), RValue_Real(0)});
    EXPECT_TRUE(raised("sprite_get_texture argument 1 invalid reference to (sprite) - requested -3"));
    CallBuiltin("sprite_merge", {RValue_Real(count + 1), RValue_Real(0)});
    EXPECT_TRUE(raised("invalid reference to (sprite)"));
    CallBuiltin("sprite_get_convex_hull", {});
    EXPECT_TRUE(raised("sprite_get_convex_hull takes 1,2 or 3 parameters, called with 0"));
    CallBuiltin("sprite_get_convex_hull", {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)});
    EXPECT_TRUE(raised("called with 4"));
    // 3 is not a power of two, and 0 and -2 are not positive. Each must also leave the scale at
    // its old value.
    for (double bad : {3.0, 0.0, -2.0}) {
        CallBuiltin("texture_global_scale", {RValue_Real(bad)});
        EXPECT_TRUE(raised("texture global scale needs to be a positive power of 2 integer")) << bad;
        EXPECT_EQ(g_TextureGlobalScale, 1);
    }
    CallBuiltin("texture_global_scale", {RValue_Real(4)});
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(g_TextureGlobalScale, 4);
    // The scale is global and would change the textures of later tests.
    g_TextureGlobalScale = 1;
    EXPECT_EQ(CallBuiltin("texture_get_width", {RValue_Real(-1)}).real, 1);
    // A sprite of the game data (entries it does not own) refuses a merge into it and alpha from another.
    const int32_t data = Sprite_CreateNew();
    CSprite* d = Sprite_Data(data);
    // The entry lives on the stack and the sprite merely points at it, as with entries that belong
    // to the game data. The destination therefore has frames but no ownership.
    TPE shared{};
    d->frameCount = 1;
    d->tpes = {&shared};
    d->fromData = 1;
    const int32_t source = Sprite_CreateNew();
    ASSERT_TRUE(Make(*Sprite_Data(source), Solid(4, 4, 0xFFFFFFFFu), 4, 4, 1));
    CallBuiltin("sprite_merge", {RValue_Real(data), RValue_Real(source)});
    EXPECT_TRUE(raised("sprite_merge() requires the destination sprite to have been either duplicated or loaded "
                       "dynamically"));
    EXPECT_EQ(d->frameCount, 1);
    CallBuiltin("sprite_set_alpha_from_sprite", {RValue_Real(data), RValue_Real(source)});
    EXPECT_TRUE(raised("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"));
    std::vector<RValue> area = {RValue_Real(data), RValue_Real(77), RValue_Real(0), RValue_Real(0),
                                RValue_Real(4),    RValue_Real(4),  RValue_Real(0), RValue_Real(0)};
    CallBuiltin("sprite_add_from_surface", area);
    EXPECT_TRUE(raised("sprite_add_from_surface() requires the destination sprite to have been duplicated"));
    EXPECT_EQ(d->frameCount, 1);
    // The borrowed entry is taken out before the deletion, so the sprite goes away without a
    // pointer to this local.
    d->tpes.clear();
    Sprite_Delete(data);
    Sprite_Delete(source);
}

TEST_F(SpriteRuntime, MergeAndAlphaFromAnotherSprite) {
    CSprite dest, white, black;
    std::vector<uint32_t> px = Solid(8, 8, 0xFF3366CCu);
    ASSERT_TRUE(Make(dest, px, 8, 8, 1));
    ASSERT_TRUE(Make(white, Solid(8, 8, 0xFFFFFFFFu), 8, 8, 1));
    ASSERT_TRUE(Make(black, Solid(4, 4, 0xFF000000u), 4, 4, 1));
    ASSERT_TRUE(dest.SetAlphaFromSprite(&white));
    // Both sources have full alpha and differ in colour alone, so it is the source's colour that
    // scales the destination's alpha.
    EXPECT_EQ(dest.frameImages[0]->pixels[0], 0xFF3366CCu) << "a white source leaves the alpha";
    ASSERT_TRUE(dest.SetAlphaFromSprite(&black));
    EXPECT_EQ(dest.frameImages[0]->pixels[0], 0x003366CCu) << "a black one clears it, colours kept";
    // Index 45 is column 5, row 5, beyond the 4 x 4 source; pixels it does not cover keep their
    // alpha.
    EXPECT_EQ(dest.frameImages[0]->pixels[8 * 5 + 5] >> 24, 0xFFu) << "outside the source's rows and columns";
    // A pixel merge: the source's frames appended, resized to the destination's size.
    ASSERT_TRUE(dest.AddFromSprite(&black));
    ASSERT_EQ(dest.frameCount, 2);
    EXPECT_EQ(dest.frameImages[1]->width, 8u);
    EXPECT_EQ(dest.FrameTPE(1)->cropWidth, 8);
    EXPECT_NE(dest.textures[1], -1);
    // A texture merge (a destination without frame images): a 32 x 32 source into a 64 x 64 destination doubles
    // the merged entries' crop sizes.
    CSprite big, small;
    ASSERT_TRUE(Make(big, Solid(64, 64, 0xFFFFFFFFu), 64, 64, 1));
    ASSERT_TRUE(Make(small, Solid(32, 32, 0xFF0000FFu), 32, 32, 1));
    // Without frame images there are no pixels to append, which sends AddFromSprite down the
    // texture route.
    big.FreeFrameImages();
    ASSERT_TRUE(big.AddFromSprite(&small));
    ASSERT_EQ(big.frameCount, 2);
    ASSERT_EQ(big.ownedTPEs.size(), 2u);
    // The crop size is scaled by the ratio of the sprite sizes, 32 * 64 / 32 = 64, while width
    // stays 32. The frame is thus drawn stretched to the destination's size.
    EXPECT_EQ(big.FrameTPE(1)->cropWidth, 64);
    EXPECT_EQ(big.FrameTPE(1)->cropHeight, 64);
    EXPECT_EQ(big.FrameTPE(1)->width, 32) << "the copied texture's own pixels";
    ASSERT_EQ(big.textures.size(), 2u);
    EXPECT_NE(big.textures[1], small.textures[0]) << "a copy of the source's texture";
    EXPECT_EQ(uint16_t(big.FrameTPE(1)->texture), uint16_t(big.textures[1]));
}

} // namespace
