// Drawing vector shapes and sprites: the colour transform, the batch reservations of fringes and triangles, the
// vertex limits, which fills draw how, the frame picked, colour factors of both layouts, the stencil states of
// nested clips, the fringe width, tiling, the nine-slice vertex list, fill textures (ramps and the embedded image
// formats), and on the rasterizer a frame whose clip shape lets only the placements under it through.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "graphics/backend/Textures.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/Shader.h"
#include "graphics/TexturePage.h"
#include "sprites/CSprite.h"
#include "sprites/VectorSprite.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace {

// One vertex reservation as the drawing code asked for it, with the render states in force at that
// moment. The format number is also the vertex size in bytes. The 16-byte layout starts with the
// position and has its colour at byte 12. The 24-byte layout holds u, v, colour and then the
// position, so its colour is at byte 8 and x at byte 12.
struct Reservation {
    int32_t type;
    D3DTexture* texture;
    uint32_t format;
    int32_t count;
    uint32_t stencilEnable, stencilRef, stencilFunc, colourWrite;
    std::vector<uint8_t> bytes;
    // Colour of vertex i (either layout).
    uint32_t Colour(int32_t i) const {
        // Vertices are raw bytes, so values are copied out with memcpy rather than read through a
        // cast pointer. The index is not checked against count, so a test has to establish the
        // number of vertices first.
        uint32_t c;
        std::memcpy(&c, bytes.data() + size_t(i) * format + (format == 16 ? 12 : 8), 4);
        return c;
    }
    float X(int32_t i) const {
        float x;
        std::memcpy(&x, bytes.data() + size_t(i) * format + (format == 16 ? 0 : 12), 4);
        return x;
    }
};

// Stands in for the batch allocator: installed as g_QuadSink, it records each request and hands
// back memory to be filled. The list is static because the sink is a plain function pointer, so it
// outlives a test and the fixture clears it in SetUp.
struct Capture {
    static inline std::vector<Reservation> calls;
    static void* Sink(int32_t type, D3DTexture* texture, uint32_t format, int32_t count) {
        // The states are sampled when the memory is requested, so each reservation keeps its own
        // stencil and colour-write values even though later placements change them. The bytes
        // start at zero and are filled by the caller after Sink has returned.
        Reservation r{type,
                      texture,
                      format,
                      count,
                      RenderStateManager::GetRenderState(kRS_StencilEnable),
                      RenderStateManager::GetRenderState(kRS_StencilRef),
                      RenderStateManager::GetRenderState(kRS_StencilFunc),
                      RenderStateManager::GetRenderState(kRS_ColourWriteMask),
                      std::vector<uint8_t>(size_t(count) * format)};
        // Growing the list moves the reservations, but a moved vector keeps its heap buffer, so
        // pointers handed out earlier still lead to the right bytes.
        calls.push_back(std::move(r));
        return calls.back().bytes.data();
    }
};

// Factors are 8-bit fixed point: a byte is multiplied and shifted right by 8, so 256 leaves it
// unchanged while 255 turns 255 into 254.
const int32_t kOne[4] = {256, 256, 256, 256};
const int32_t kZero[4] = {0, 0, 0, 0};

// Builds a transform from the fill factors k and the factors ka of the outer fringe vertices. The
// second multiplier stays at 256 and the offsets at 0, so the factors passed in are the only thing
// that changes a colour.
VectorDrawColours Colours(const int32_t k[4], const int32_t ka[4]) {
    VectorDrawColours c;
    for (int b = 0; b < 4; ++b) {
        c.k[b] = k[b];
        c.ka[b] = ka[b];
        c.m[b] = 256;
        c.o[b] = c.oa[b] = 0;
    }
    return c;
}

Matrix Identity() {
    Matrix m;
    Matrix_Identity(&m);
    return m;
}

// A shape item of one style group.
VectorItem ShapeOf(VectorStyleGroup group) {
    VectorItem item;
    item.kind = kVectorItem_Shape;
    item.shape.styleGroups.push_back(std::move(group));
    return item;
}

std::unique_ptr<VectorFillStyle> Solid(uint32_t colour) {
    auto f = std::make_unique<VectorFillStyle>();
    f->type = kVectorFill_Solid;
    f->colour = colour;
    return f;
}

// A subshape of n separate triangles (3n vertices), fringe edges e (each with its offsets), the fill index.
VectorSubshape Triangles(size_t n, size_t edges, int32_t fill) {
    VectorSubshape s;
    s.fillIndex = fill;
    // Two floats per vertex, three vertices per triangle. At least one triangle's worth is always
    // there, so fringe edges, which refer to vertex 0, have a vertex to read even when n is 0.
    s.vertices.assign(6 * std::max<size_t>(n, 1), 1.0f);
    s.triangles.resize(3 * n);
    for (size_t i = 0; i < s.triangles.size(); ++i)
        s.triangles[i] = uint16_t(i % 65536);
    // An edge is a pair of vertex indices. All of them are 0, which is enough for tests that count
    // vertices and do not look at positions.
    s.fringeEdges.assign(2 * edges, 0);
    s.fringeOffsets.assign(s.vertices.size(), 0.5f);
    return s;
}

// Fixture for both ways of testing: with CaptureOn the drawing code writes into recorded
// reservations, and without it the vertices go through the real batch to the rasterizer.
class VectorDraw : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // The view matches the display pixel for pixel, which the fringe widths and the pixel
        // positions in the tests below depend on.
        GR_SetView(0, 0, float(kW), float(kH), 0);
        Capture::calls.clear();
        g_VectorAA = VectorAAState{};
    }
    void TearDown() override {
        // The sink and the antialiasing switches are globals, so they are put back here. Otherwise
        // a later test would keep drawing into the capture list and nothing would reach the
        // screen.
        g_QuadSink = GR_Batch_Alloc;
        g_VectorAA = VectorAAState{};
        GraphicsTest::TearDown();
    }
    void CaptureOn() { g_QuadSink = Capture::Sink; }
    std::vector<int32_t> Counts() const {
        std::vector<int32_t> out;
        for (const Reservation& r : Capture::calls)
            out.push_back(r.count);
        return out;
    }
    void Draw(const VectorItem& item, bool fringe, const VectorDrawColours& c) {
        // Uses the fixture's own sprite, because fills look up their texture page entries and
        // bitmap items there. A test that needs them sets sprite.tpes or sprite.vector before
        // calling this.
        VectorShape_Draw(&sprite, &item, Identity(), 1.0f, fringe, false, Identity(), c, nullptr, 0, 0);
    }
    CSprite sprite;
};

// Each byte is multiplied by f and by m, shifted right by 8 each time, then offset and clamped to
// 0..255. In the last case 0x10 + 10 gives 0x1A, 0x20 - 300 stops at 0, 0x40 stays, and 0x80 + 300
// stops at 0xFF.
TEST(VectorColour, TransformByteByByte) {
    const int32_t k255[4] = {255, 255, 255, 255};
    struct Case {
        uint32_t colour;
        const int32_t *f, *m, *o;
        uint32_t expected;
    };
    const int32_t half[4] = {128, 128, 128, 128}, plus[4] = {10, -300, 0, 300};
    for (const Case& c :
         {Case{0xFF0000FFu, k255, kOne, kZero, 0xFE0000FEu}, Case{0xFF0000FFu, kOne, kOne, kZero, 0xFF0000FFu},
          Case{0x80402010u, kOne, half, kZero, 0x40201008u}, Case{0x80402010u, kOne, kOne, plus, 0xFF40001Au}})
        EXPECT_EQ(Vector_TransformColour(c.colour, c.f, c.m, c.o), c.expected) << std::hex << c.colour;
    EXPECT_EQ(Vector_TransformWhite(k255, kOne, kZero), 0xFFFFFFFFu) << "the factor is the white base";
    // Traced with a second factor of 128: 256 gives 128 (0x80), 100 gives 50 (0x32), 0 stays 0,
    // and 1 * 128 >> 8 is 0. The lowest byte comes from the first factor.
    const int32_t k2[4] = {256, 100, 0, 1};
    EXPECT_EQ(Vector_TransformWhite(k2, half, kZero), 0x00003280u);
}

TEST_F(VectorDraw, FringeEdgesAndTrianglesAreSplitIntoWholeReservations) {
    CaptureOn();
    VectorStyleGroup g;
    g.fills.push_back(Solid(0xFF0000FF));
    // A fringe edge is two triangles, so 3000 edges need 18000 vertices. The first reservation
    // takes 2730 whole edges (16380 vertices), the largest multiple of 6 not above 16384, and the
    // other 270 edges take 1620. The final 3 are the fill triangle. Cutting inside an edge would
    // leave a triangle split across two lists.
    g.subshapes.push_back(Triangles(1, 3000, 0));
    Draw(ShapeOf(std::move(g)), true, Colours(kOne, kOne));
    EXPECT_EQ(Counts(), (std::vector<int32_t>{16380, 1620, 3}));

    Capture::calls.clear();
    VectorStyleGroup t;
    t.fills.push_back(Solid(0xFF0000FF));
    // 6000 triangles are also 18000 vertices, but here the unit is 3: 5461 triangles fill 16383
    // vertices and 539 remain for 1617. Fringes are on, yet no fringe reservation appears because
    // the subshape has no edges.
    t.subshapes.push_back(Triangles(6000, 0, 0));
    Draw(ShapeOf(std::move(t)), true, Colours(kOne, kOne));
    EXPECT_EQ(Counts(), (std::vector<int32_t>{16383, 1617}));
    for (const Reservation& r : Capture::calls) {
        EXPECT_EQ(r.type, kPrimitive_TriangleList);
        EXPECT_EQ(r.format, 16u);
        EXPECT_EQ(r.texture, nullptr);
    }
}

TEST_F(VectorDraw, SubshapesOverTheVertexLimitAreSkippedWithTheirLines) {
    CaptureOn();
    // Triangle indices are 16 bits wide, so 65536 vertices (indices 0 to 65535) are the most that
    // can be addressed. The two sizes lie on either side of that limit.
    for (size_t n : {size_t(65536), size_t(65537)}) {
        Capture::calls.clear();
        VectorStyleGroup g;
        g.fills.push_back(Solid(0xFF0000FF));
        g.lineColours = {0xFF00FF00};
        VectorSubshape s = Triangles(1, 0, 0);
        s.vertices.assign(2 * n, 0.0f);
        s.lineIndex = 0;
        // The line has only three vertices of its own, so when it goes missing in the larger case
        // the cause is the subshape's vertex count and not the line's.
        s.lineVertices = {0, 0, 1, 0, 0, 1};
        s.lineTriangles = {0, 1, 2};
        g.subshapes.push_back(std::move(s));
        // The warning goes to stdout. The capture is closed again within each pass, because
        // googletest allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        Draw(ShapeOf(std::move(g)), false, Colours(kOne, kOne));
        const std::string out = testing::internal::GetCapturedStdout();
        if (n == 65536) {
            EXPECT_EQ(Counts(), (std::vector<int32_t>{3, 3})) << "fill and lines";
            EXPECT_EQ(out.find("too many"), std::string::npos);
        } else {
            EXPECT_TRUE(Capture::calls.empty()) << "neither fill nor lines";
            EXPECT_NE(out.find("SWF/Vector subshape has too many verts!!"), std::string::npos) << out;
        }
    }
}

TEST_F(VectorDraw, WhichFillsDrawAndHow) {
    CaptureOn();
    // Fill index -1: only the lines; the line fringe's outer vertices take the fringe factors.
    VectorStyleGroup g;
    g.fills.push_back(Solid(0xFF0000FF));
    g.lineColours = {0xFF00FF00};
    // The subshape still carries one fill triangle, so a count without it shows that the index -1
    // suppressed the fill, not a lack of geometry.
    VectorSubshape lines = Triangles(1, 0, -1);
    lines.lineIndex = 0;
    lines.lineVertices = {0, 0, 1, 0, 0, 1};
    lines.lineTriangles = {0, 1, 2};
    lines.lineFringeEdges = {0, 1};
    lines.lineFringeOffsets = {0, 1, 0, 1, 0, 1};
    g.subshapes.push_back(lines);
    // Only the alpha factor of the outer fringe vertices is 0. An outer vertex of the green line
    // therefore keeps its colour bytes and loses its alpha: 0xFF00FF00 becomes 0x0000FF00.
    const int32_t noAlpha[4] = {256, 256, 256, 0};
    Draw(ShapeOf(std::move(g)), true, Colours(kOne, noAlpha));
    // One fringe edge gives 6 vertices and the line's triangle gives 3, with the fringe reserved
    // first.
    ASSERT_EQ(Counts(), (std::vector<int32_t>{6, 3}));
    EXPECT_EQ(Capture::calls[0].Colour(0), 0xFF00FF00u);
    EXPECT_EQ(Capture::calls[0].Colour(2), 0x0000FF00u) << "outer fringe vertices fade out";
    EXPECT_EQ(Capture::calls[1].Colour(0), 0xFF00FF00u);

    // An item of kind 2 draws nothing.
    Capture::calls.clear();
    VectorItem bitmap;
    bitmap.kind = kVectorItem_Bitmap;
    Draw(bitmap, true, Colours(kOne, kOne));
    EXPECT_TRUE(Capture::calls.empty());

    // A gradient with vertex colours draws untextured even though it has a ramp; each vertex its own colour.
    Capture::calls.clear();
    VectorStyleGroup grad;
    auto gf = std::make_unique<VectorFillStyle>();
    gf->type = kVectorFill_Gradient;
    gf->stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    VectorGradient_BuildTexture(gf.get());
    // Checked before the fill is moved into the group, since gf is null afterwards. The ramp has
    // to exist for the null texture below to prove that vertex colours take precedence over it.
    ASSERT_NE(gf->rampTexture, nullptr);
    grad.fills.push_back(std::move(gf));
    VectorSubshape baked = Triangles(1, 0, 0);
    baked.colours = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    grad.subshapes.push_back(baked);
    Draw(ShapeOf(std::move(grad)), false, Colours(kOne, kOne));
    ASSERT_EQ(Counts(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Capture::calls[0].texture, nullptr);
    EXPECT_EQ(Capture::calls[0].Colour(1), 0xFF00FF00u);
    EXPECT_EQ(Capture::calls[0].Colour(2), 0xFFFF0000u);

    // Missing fill styles, unknown indices and bitmaps without items skip the fill only.
    Capture::calls.clear();
    VectorStyleGroup odd;
    odd.fills.push_back(nullptr);
    auto orphan = std::make_unique<VectorFillStyle>();
    orphan->type = kVectorFill_Bitmap;
    orphan->itemIndex = -1;
    odd.fills.push_back(std::move(orphan));
    // Fill 0 is a null style, fill 1 a bitmap whose item index is -1, and index 7 is past the end
    // of the two fills. In each case the draw must skip the fill without reading through the bad
    // reference.
    odd.subshapes = {Triangles(1, 0, 0), Triangles(1, 0, 1), Triangles(1, 0, 7)};
    Draw(ShapeOf(std::move(odd)), false, Colours(kOne, kOne));
    EXPECT_TRUE(Capture::calls.empty());
}

TEST_F(VectorDraw, BitmapFillsRepeatOrClampByKind) {
    CaptureOn();
    sprite.vector = new VectorSpriteData;
    VectorItem bitmap;
    bitmap.kind = kVectorItem_Bitmap;
    const uint32_t px[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    bitmap.bitmap.textureId = GR_Texture_CreateFromData(2, 2, px, 16, kTexFormat_RGBA8);
    bitmap.bitmap.texture = GR_Texture_GetD3D(bitmap.bitmap.textureId);
    sprite.vector->items.push_back(std::move(bitmap));
    for (uint32_t kind : {0u, 1u, 2u, 3u}) {
        Capture::calls.clear();
        // The value 7 is neither of the expected results, so a draw that left the U address mode
        // untouched would be noticed instead of passing on what the previous kind had set.
        RenderStateManager::SetSamplerState(0, kSS_AddressU, 7);
        VectorStyleGroup g;
        auto f = std::make_unique<VectorFillStyle>();
        f->type = kVectorFill_Bitmap;
        f->bitmapKind = kind;
        f->itemIndex = 0;
        Matrix_Identity(&f->matrix);
        g.fills.push_back(std::move(f));
        g.subshapes.push_back(Triangles(1, 0, 0));
        Draw(ShapeOf(std::move(g)), false, Colours(kOne, kOne));
        ASSERT_EQ(Counts(), (std::vector<int32_t>{3})) << kind;
        EXPECT_EQ(Capture::calls[0].format, 24u);
        EXPECT_EQ(Capture::calls[0].texture, sprite.vector->items[0].bitmap.texture);
        // The lowest bit of the kind decides the address mode: 0 and 2 set 0, 1 and 3 set 1, on
        // both axes.
        EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_AddressU), kind == 0 || kind == 2 ? 0u : 1u) << kind;
        EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_AddressV), kind == 0 || kind == 2 ? 0u : 1u) << kind;
    }
}

TEST_F(VectorDraw, FillsOnTexturePagesMapThroughTheirRegion) {
    CaptureOn();
    // A 32 x 8 page; the TPE is its 8 x 8 square at (8, 0).
    std::vector<uint32_t> px(32 * 8, 0xFFFFFFFFu);
    const int32_t page = GR_Texture_CreateFromData(32, 8, px.data(), px.size() * 4, kTexFormat_RGBA8);
    TPE tpe{8, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    // The sprite now points at a local variable, so the list is emptied again before the test ends
    // and the fixture's sprite outlives it.
    sprite.tpes = {&tpe};
    sprite.vector = new VectorSpriteData;
    VectorItem onPage;
    onPage.kind = kVectorItem_Bitmap;
    onPage.bitmap.tpeIndex = 0;
    sprite.vector->items.push_back(std::move(onPage));
    Matrix gradientSpace;
    Vector_SpriteTransform(&gradientSpace, false, 0, 0, 0, 0, 1.0f / 32768, 1.0f / 32768, 0);
    // Together with the scale of 1/32768 this maps the gradient square -16384..16384 onto 0..1:
    // 16384 / 32768 + 0.5 is 1 and -16384 / 32768 + 0.5 is 0. The first vertex of subshape a is
    // therefore the corner (1, 0).
    gradientSpace(3, 0) = gradientSpace(3, 1) = 0.5f;

    VectorStyleGroup g;
    auto gradient = std::make_unique<VectorFillStyle>();
    gradient->type = kVectorFill_Gradient;
    gradient->tpeIndex = 0;
    Matrix_Identity(&gradient->matrix);
    g.fills.push_back(std::move(gradient));
    auto bitmap = std::make_unique<VectorFillStyle>();
    bitmap->type = kVectorFill_Bitmap;
    bitmap->itemIndex = 0;
    Matrix_Identity(&bitmap->matrix);
    g.fills.push_back(std::move(bitmap));
    VectorSubshape a = Triangles(1, 0, 0);
    a.vertices = {16384, -16384, 0, 0, 2, 3};
    VectorSubshape b = Triangles(1, 0, 1);
    b.vertices = {2, 3, 0, 0, 0, 0};
    g.subshapes = {a, b};
    VectorItem item = ShapeOf(std::move(g));
    VectorShape_Draw(&sprite, &item, Identity(), 1, false, false, gradientSpace, Colours(kOne, kOne), nullptr, 0, 0);
    ASSERT_EQ(Counts(), (std::vector<int32_t>{3, 3}));
    auto uv = [](const Reservation& r, int i, float* u, float* v) {
        std::memcpy(u, r.bytes.data() + size_t(i) * 24, 4);
        std::memcpy(v, r.bytes.data() + size_t(i) * 24 + 4, 4);
    };
    float u, v;
    // The gradient square's corner (1, 0) lands at the region's (source width - 1) / page width past its left.
    uv(Capture::calls[0], 0, &u, &v);
    // The span is 7 and not 8: at 1 the coordinate is (8 + 7) / 32, the left edge of the region's
    // last column, which keeps the sample off the neighbouring part of the page.
    EXPECT_FLOAT_EQ(u, (8.0f + 7.0f) / 32.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
    // Bitmap pixels (2, 3) of the region.
    uv(Capture::calls[1], 0, &u, &v);
    // A bitmap fill adds its pixel position to the region's origin without that shortening: (8 +
    // 2) / 32 across and (0 + 3) / 8 down.
    EXPECT_FLOAT_EQ(u, 10.0f / 32.0f);
    EXPECT_FLOAT_EQ(v, 3.0f / 8.0f);
    EXPECT_EQ(Capture::calls[1].texture, GR_Texture_GetD3D(page));

    // A TPE that is not there abandons the rest of its style group; the next group still draws.
    Capture::calls.clear();
    // Subshape a meets the missing entry first, so b is not tried either. The only reservation
    // left is the solid triangle of the added group, which the 16-byte untextured format confirms.
    sprite.tpes = {nullptr};
    VectorStyleGroup solid;
    solid.fills.push_back(Solid(0xFF0000FF));
    solid.subshapes.push_back(Triangles(1, 0, 0));
    item.shape.styleGroups.push_back(std::move(solid));
    VectorShape_Draw(&sprite, &item, Identity(), 1, false, false, gradientSpace, Colours(kOne, kOne), nullptr, 0, 0);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Capture::calls[0].format, 16u);
    sprite.tpes.clear();
    GR_Texture_Release(page);
}

// A first-layout sprite of n frames, frame i placing item i (a solid rectangle of colour 0xFF000000 | i).
void FramesSprite(CSprite& s, int32_t n) {
    // The colour identifies the frame: its lowest byte is the frame number. Each item is a square
    // of 200 data units, which are twentieths of a pixel, so it appears 10 pixels wide at scale 1.
    VectorSpriteSpec spec;
    for (int32_t i = 0; i < n; ++i) {
        spec.items.push_back(VectorItemSpec::Shape(
            uint32_t(i + 1), {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF000000u | uint32_t(i)),
                                                        VectorSubshape_Rect(0, 0, 200, 200, 0))}));
        spec.frames.push_back(VectorFrameSpec::Of({VectorPlacementSpec::Of(i, 1)}));
    }
    spec.bounds = {0, 200, 0, 200};
    const std::vector<uint8_t> bytes = VectorSprite_Write(spec);
    s.fromData = 0;
    // A fatal assertion returns only from this helper, which is why it is void. The calling test
    // carries on after a failed load, though the failure is still recorded.
    ASSERT_TRUE(s.LoadVectorShapes(bytes.data(), bytes.size(), 0, 0, nullptr));
    s.kind = kSpriteKind_Vector;
}

TEST_F(VectorDraw, FramesWrapAndColourFactorsDifferByLayout) {
    CSprite s;
    FramesSprite(s, 5);
    CaptureOn();
    // With 5 frames, 7 wraps to 2 and -1 wraps to the last, 4. After the factor of 255 their
    // colour bytes read 2 * 255 >> 8 = 1 and 4 * 255 >> 8 = 3.
    for (const auto& c : {std::pair<int32_t, uint32_t>{7, 2}, {-1, 4}, {0, 0}}) {
        Capture::calls.clear();
        VectorSprite_Draw(&s, c.first, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        ASSERT_FALSE(Capture::calls.empty());
        // White and opaque multiply by 255 / 256: the alpha 255 becomes 254, the frame's byte stays below 255.
        EXPECT_EQ(Capture::calls.back().Colour(0), 0xFE000000u | (c.second * 255 >> 8)) << c.first;
    }
    // Stretched, the frame is the index truncated; one that is not a number is the first frame.
    s.width = s.height = 200;
    // 7.9 is cut to 7 and then wraps to 2. NaN and infinity have no integer value, and converting
    // them to an integer is undefined in C++, so they have to be caught before the conversion.
    for (const auto& c : {std::pair<float, uint32_t>{7.9f, 2}, {NAN, 0}, {INFINITY, 0}}) {
        Capture::calls.clear();
        s.DrawStretched(c.first, 0, 0, 20, 20, 0xFFFFFF, 1);
        ASSERT_FALSE(Capture::calls.empty()) << c.first;
        EXPECT_EQ(Capture::calls.back().Colour(0), 0xFE000000u | (c.second * 255 >> 8)) << c.first;
    }
    // The second layout keeps the colour bytes.
    VectorMeshSpec mesh;
    mesh.bounds = {0, 10, 0, 10};
    mesh.groups = {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF8040FFu), VectorSubshape_Rect(0, 0, 10, 10, 0))};
    const std::vector<uint8_t> bytes = VectorMesh_Write(mesh);
    CSprite m;
    m.fromData = 0;
    ASSERT_TRUE(m.LoadVectorMesh(bytes.data(), bytes.size(), 0, 0, nullptr));
    m.kind = kSpriteKind_Vector2;
    Capture::calls.clear();
    VectorMesh_Draw(&m, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ASSERT_EQ(Counts(), (std::vector<int32_t>{3 * 2}));
    EXPECT_EQ(Capture::calls[0].Colour(0), 0xFF8040FFu);
    // The second layout is in pixels.
    EXPECT_FLOAT_EQ(Capture::calls[0].X(1), 10.0f);
}

TEST_F(VectorDraw, WithAUserShaderFlatFillsAreTexturedAtOnePoint) {
    CSprite s;
    FramesSprite(s, 1);
    CaptureOn();
    // The flat fill is textured with the shared white texture, so that texture has to exist before
    // the draw.
    GR_Texture_CreateWhite();
    ASSERT_GE(g_WhiteTexture.id, 0);
    Shader* const before = g_ShaderState.pending;
    alignas(Shader) static unsigned char storage[sizeof(Shader)];
    g_ShaderState.pending = reinterpret_cast<Shader*>(storage); // only its presence is read
    VectorSprite_Draw(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // Restored before any assertion can return from the test, because the storage never held a
    // constructed Shader and nothing may use it as one.
    g_ShaderState.pending = before;
    ASSERT_EQ(Counts(), (std::vector<int32_t>{6}));
    const Reservation& r = Capture::calls[0];
    EXPECT_EQ(r.format, 24u);
    EXPECT_EQ(r.texture, GR_Texture_GetD3D(g_WhiteTexture.id));
    float u, v;
    std::memcpy(&u, r.bytes.data(), 4);
    std::memcpy(&v, r.bytes.data() + 4, 4);
    // Both coordinates are 0, so the fill samples one white texel and its colour comes from the
    // vertex alone.
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(r.Colour(0), 0xFE000000u);
}

TEST_F(VectorDraw, NestedClipsUseTheStencilAndPutItBack) {
    // Depth 1 clips to 4, depth 2 clips to 3, then placements at 3, 4 and 5.
    VectorSpriteSpec spec;
    // One rectangle serves as both clip and content; the roles come from the placements, whose
    // third value is the last depth a clip covers.
    spec.items.push_back(VectorItemSpec::Shape(
        1, {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFFFFFFFF), VectorSubshape_Rect(0, 0, 20, 20, 0))}));
    spec.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1, 4), VectorPlacementSpec::Of(0, 2, 3),
                                        VectorPlacementSpec::Of(0, 3), VectorPlacementSpec::Of(0, 4),
                                        VectorPlacementSpec::Of(0, 5)})};
    const std::vector<uint8_t> bytes = VectorSprite_Write(spec);
    CSprite s;
    s.fromData = 0;
    ASSERT_TRUE(s.LoadVectorShapes(bytes.data(), bytes.size(), 0, 0, nullptr));
    // Values the clip drawing does not end on, set so that the checks at the end can tell a real
    // restore from states that merely happen to match.
    RenderStateManager::SetRenderState(kRS_StencilRef, 9);
    RenderStateManager::SetRenderState(kRS_StencilFunc, 5);
    const uint32_t colourWrite = RenderStateManager::GetRenderState(kRS_ColourWriteMask);
    CaptureOn();
    VectorSprite_Draw(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // Each placement is one rectangle: two triangles in one reservation.
    struct Seen {
        uint32_t enable, ref, func, colourWrite;
    };
    std::vector<Seen> seen;
    for (const Reservation& r : Capture::calls)
        seen.push_back({r.stencilEnable, r.stencilRef, r.stencilFunc, r.colourWrite});
    // Five placements plus two extra draws that close the clips: clip 1, clip 2, depth 3, clip 2
    // undrawn, depth 4, clip 1 undrawn, depth 5. The reference value is the number of clips open
    // at that point, so it rises to 2 and falls back to 1.
    ASSERT_EQ(seen.size(), 7u);
    // Clip 1 and clip 2 write only the stencil (always, incrementing).
    EXPECT_EQ(seen[0].colourWrite, 0u);
    EXPECT_EQ(seen[0].func, 8u);
    EXPECT_EQ(seen[1].colourWrite, 0u);
    EXPECT_EQ(seen[1].ref, 1u);
    // Depth 3 draws where both clips drew.
    EXPECT_EQ(seen[2].enable, 1u);
    EXPECT_EQ(seen[2].ref, 2u);
    EXPECT_EQ(seen[2].func, 3u);
    EXPECT_EQ(seen[2].colourWrite, colourWrite);
    // Before depth 4 the inner clip is undrawn; depth 4 is inside the outer one only.
    EXPECT_EQ(seen[3].colourWrite, 0u);
    EXPECT_EQ(seen[4].ref, 1u);
    EXPECT_EQ(seen[4].func, 3u);
    // Before depth 5 the outer clip is undrawn; then the stencil test is off.
    EXPECT_EQ(seen[5].colourWrite, 0u);
    EXPECT_EQ(seen[6].enable, 0u);
    EXPECT_EQ(seen[6].colourWrite, colourWrite);
    // The states in force before are back.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilRef), 9u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilFunc), 5u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilEnable), 0u);
}

TEST_F(VectorDraw, FringeWidthFollowsTheLevelOnScreen) {
    // The view maps display pixels one to one: a unit offset becomes one pixel at level 1.
    EXPECT_NEAR(Vector_FringeFactor(Identity(), 1.0f), 1.0f, 1e-4);
    EXPECT_NEAR(Vector_FringeFactor(Identity(), 0.5f), 0.5f, 1e-4);
    Matrix doubled;
    Vector_SpriteTransform(&doubled, false, 0, 0, 5, 5, 2, 2, 0);
    EXPECT_NEAR(Vector_FringeFactor(doubled, 1.0f), 0.5f, 1e-4) << "a shape drawn twice as large";
    Matrix twips;
    Vector_SpriteTransform(&twips, true, 0, 0, 0, 0, 1, 1, 0);
    EXPECT_NEAR(Vector_FringeFactor(twips, 1.0f), 20.0f, 1e-3);

    // With the switch off no fringe is drawn; with it on the fringe edges come first.
    CSprite s;
    FramesSprite(s, 1);
    CaptureOn();
    VectorSprite_Draw(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{6}));
    Capture::calls.clear();
    g_VectorAA.swfOn = true;
    VectorSprite_Draw(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // The rectangle has 4 outer edges of 6 vertices each, then 2 fill triangles. The diagonal
    // shared by those triangles gets no fringe, as it lies inside the shape.
    ASSERT_EQ(Counts(), (std::vector<int32_t>{24, 6}));
    // Edge 0 runs from (0, 0); its outer vertex lies one pixel out along (-1, -1) / sqrt 2 at level 1.
    EXPECT_NEAR(Capture::calls[0].X(2), -std::sqrt(0.5f), 1e-4);
    EXPECT_EQ(Capture::calls[0].Colour(2) >> 24, 0u) << "the first layout's fringe fades to alpha 0";
}

TEST_F(VectorDraw, TilingAndTheNineSliceList) {
    VectorMeshSpec mesh;
    mesh.bounds = {0, 30, 0, 10};
    mesh.groups = {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFFFFFFFF), VectorSubshape_Rect(0, 0, 30, 10, 0))};
    const std::vector<uint8_t> bytes = VectorMesh_Write(mesh);
    CSprite m;
    m.fromData = 0;
    ASSERT_TRUE(m.LoadVectorMesh(bytes.data(), bytes.size(), 0, 0, nullptr));
    ASSERT_EQ(m.width, 30);
    CaptureOn();
    VectorMesh_DrawTiled(&m, 0, 5, 0, 1, 1, true, false, 0, 0, 100, 50, 0xFFFFFF, 1);
    // ceil(100 / 30) is 4, and the extra column covers the part left of the start. The columns
    // begin at 5 - 30 = -25 and continue at 5, 35, 65 and 95, so 0 to 100 is covered without a
    // gap.
    ASSERT_EQ(Capture::calls.size(), 5u) << "trunc(ceil(100 / 30)) + 1 columns, one row";
    EXPECT_FLOAT_EQ(Capture::calls[0].X(0), -25.0f);
    EXPECT_FLOAT_EQ(Capture::calls[1].X(0), 5.0f);
    Capture::calls.clear();
    // At scale 0 a tile has no width, so no finite number of columns could fill the area; the draw
    // has to give up before working one out.
    VectorMesh_DrawTiled(&m, 0, 5, 0, 0, 1, true, true, 0, 0, 100, 50, 0xFFFFFF, 1);
    EXPECT_TRUE(Capture::calls.empty()) << "x scale 0";

    NineSliceVertexList list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        NineSliceVertexList_Add(&list, float(i), 0, 0, float(i));
        capacities.push_back(list.capacity);
    }
    // The capacity doubles when the list is full: the fifth vertex finds 4 places taken and raises
    // it to 8. Positions and texture coordinates each use two floats per vertex, so the fifth
    // vertex has its x at positions[8] and its v at uvs[9].
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.positions[8], 4.0f);
    EXPECT_EQ(list.uvs[9], 4.0f);
    NineSliceVertexList_Free(&list);
    EXPECT_EQ(list.positions, nullptr);
}

// ---- fill textures ----

uint32_t Texel(D3DTexture* t, int32_t x, int32_t y) {
    // Reads the texture's CPU-side pixels, four bytes each with rows packed tightly. A missing
    // texture also gives 0, which is a possible colour too, so tests assert that the texture
    // exists first.
    uint32_t c = 0;
    if (t && t->pixels)
        std::memcpy(&c, t->pixels + (size_t(y) * size_t(t->width) + size_t(x)) * 4, 4);
    return c;
}

TEST_F(VectorDraw, GradientRamps) {
    VectorFillStyle g;
    g.type = kVectorFill_Gradient;
    g.stops = {{0, 0x00000000}, {255, 0xFFFFFFFF}};
    EXPECT_EQ(VectorGradient_ColourAt(&g, 128), 0x7F7F7F7Fu) << "((0 * 128) >> 8) + ((255 * 128) >> 8) in each byte";
    EXPECT_EQ(VectorGradient_ColourAt(&g, -5), 0x00000000u);
    EXPECT_EQ(VectorGradient_ColourAt(&g, 999), 0xFFFFFFFFu);
    VectorFillStyle same = g;
    // Two stops at the same ratio leave an interval of length 0, over which there is nothing to
    // interpolate.
    same.stops = {{0, 0x11}, {0, 0x22}, {200, 0x33}};
    EXPECT_EQ(VectorGradient_ColourAt(&same, 0), 0x11u) << "equal ratios take the earlier stop";
    VectorFillStyle none;
    EXPECT_EQ(VectorGradient_ColourAt(&none, 10), 0u);

    VectorGradient_BuildTexture(&g);
    ASSERT_NE(g.rampTexture, nullptr);
    EXPECT_EQ(g.rampTexture->width, 256);
    EXPECT_EQ(g.rampTexture->height, 1);
    EXPECT_EQ(Texel(g.rampTexture, 128, 0), 0x7F7F7F7Fu);
    GR_Texture_Release(g.rampTextureId);

    VectorFillStyle radial;
    radial.gradientKind = kVectorGradient_Radial;
    // The stops at 254 and 255 differ sharply, so a ratio that came out one too low at the rim
    // would show green instead of blue.
    radial.stops = {{0, 0xFF0000FF}, {254, 0xFF00FF00}, {255, 0xFFFF0000}};
    VectorGradient_BuildTexture(&radial);
    ASSERT_NE(radial.rampTexture, nullptr);
    EXPECT_EQ(radial.rampTexture->width, 64);
    EXPECT_EQ(Texel(radial.rampTexture, 31, 31), 0xFF0000FFu) << "the centre";
    EXPECT_EQ(Texel(radial.rampTexture, 0, 0), 0xFFFF0000u) << "the corner is beyond 255";
    EXPECT_EQ(Texel(radial.rampTexture, 31, 0), 0xFFFF0000u) << "ratio 255";
    GR_Texture_Release(radial.rampTextureId);

    VectorFillStyle other;
    other.gradientKind = 2;
    // The stops are valid ones, so the missing texture is due to the gradient kind and not to an
    // empty list.
    other.stops = g.stops;
    VectorGradient_BuildTexture(&other);
    EXPECT_EQ(other.rampTextureId, -1);
    EXPECT_EQ(other.rampTexture, nullptr);
}

// Splits a baseline JPEG into a tables-only stream (its quantisation and Huffman tables) and the abbreviated image.
void SplitJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* tables, std::vector<uint8_t>* image) {
    *tables = {0xFF, 0xD8};
    *image = {0xFF, 0xD8};
    // Starts after the two-byte start marker, which both outputs have already been given.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        // A JPEG segment length is big-endian and counts its own two bytes but not the marker's,
        // hence the step of 2 + length. The loop condition keeps all four header bytes inside the
        // buffer.
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // 0xDB marks quantisation tables and 0xC4 Huffman tables. Other segments, the frame header
        // among them, stay with the image.
        std::vector<uint8_t>* to = marker == 0xDB || marker == 0xC4 ? tables : image;
        if (marker == 0xDA) { // the scan runs to the end
            // Compressed scan data follows the scan header without a length of its own, so the
            // segment walk cannot continue past it. Copying the rest also gives the image its end
            // marker; the tables have theirs appended below.
            image->insert(image->end(), jpeg.begin() + long(at), jpeg.end());
            break;
        }
        to->insert(to->end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    tables->push_back(0xFF);
    tables->push_back(0xD9);
}

TEST_F(VectorDraw, EmbeddedBitmapFormats) {
    // Empty vectors are passed as null pointers with size 0, so a test can leave out any block.
    // The second block carries the alpha plane, the third the palette.
    auto decode = [](uint32_t format, int32_t w, int32_t h, const std::vector<uint8_t>& b1,
                     const std::vector<uint8_t>& b2 = {}, const std::vector<uint8_t>& b3 = {},
                     const std::vector<uint8_t>& tables = {}) {
        VectorBitmap bm;
        VectorBitmap_Decode(&bm, format, w, h, b1.empty() ? nullptr : b1.data(), int32_t(b1.size()),
                            b2.empty() ? nullptr : b2.data(), int32_t(b2.size()), b3.empty() ? nullptr : b3.data(),
                            int32_t(b3.size()), tables.empty() ? nullptr : tables.data(), int32_t(tables.size()));
        return bm;
    };
    // 32-bit: blue, green, red, alpha in, red, green, blue, alpha out.
    VectorBitmap bgra = decode(6, 1, 1, {0x10, 0x20, 0x30, 0x40});
    ASSERT_NE(bgra.texture, nullptr);
    EXPECT_EQ(Texel(bgra.texture, 0, 0), 0x40102030u);
    EXPECT_EQ(bgra.width, 1);
    // Format 5, 3 pixels wide: index rows 4 bytes apart.
    const std::vector<uint8_t> palette = {0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF};
    // Row 0 is 0, 1, 2 and a padding byte; the 9 there lies outside the three-entry palette and
    // must not be looked up. The last row comes without padding, so 7 bytes are enough for the 3 x
    // 2 image.
    VectorBitmap pal = decode(5, 3, 2, {0, 1, 2, 9, 2, 1, 0}, {}, palette);
    ASSERT_NE(pal.texture, nullptr);
    EXPECT_EQ(Texel(pal.texture, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Texel(pal.texture, 2, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(pal.texture, 0, 1), 0xFFFF0000u) << "row 1 starts at byte 4";
    // JPEG alone, with shared tables, and with a zlib alpha plane.
    std::vector<uint8_t> grey(8 * 8, 200);
    const std::vector<uint8_t> jpeg = JPEG_Encode(grey.data(), 8, 8, 1, 90);
    VectorBitmap plain = decode(0, 0, 0, jpeg);
    ASSERT_NE(plain.texture, nullptr) << "format 0 without tables decodes block 1 alone";
    EXPECT_EQ(plain.width, 8);
    // JPEG is lossy, so the grey value is compared with a tolerance. The width of 8 comes from the
    // stream, as the call passes 0.
    EXPECT_NEAR(int(Texel(plain.texture, 4, 4) & 0xFF), 200, 3);
    std::vector<uint8_t> tables, image;
    SplitJpeg(jpeg, &tables, &image);
    EXPECT_EQ(decode(1, 0, 0, image).texture, nullptr) << "the image alone lacks its tables";
    VectorBitmap shared = decode(0, 0, 0, image, {}, {}, tables);
    ASSERT_NE(shared.texture, nullptr);
    EXPECT_NEAR(int(Texel(shared.texture, 4, 4) & 0xFF), 200, 3);
    std::vector<uint8_t> alpha(64);
    // The values run from 0 to 252 and differ for each pixel, so a wrong row or column shows:
    // pixel (3, 0) has 3 * 4 = 12 and pixel (7, 7) has 63 * 4 = 252.
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(i * 4);
    uLongf packedSize = compressBound(uLong(alpha.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size())), Z_OK);
    packed.resize(packedSize);
    testing::internal::CaptureStdout();
    VectorBitmap withAlpha = decode(2, 0, 0, jpeg, packed);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(withAlpha.texture, nullptr);
    EXPECT_EQ(Texel(withAlpha.texture, 3, 0) >> 24, 12u);
    EXPECT_EQ(Texel(withAlpha.texture, 7, 7) >> 24, 252u);
    // PNG and GIF through their decoders.
    const uint32_t two[2] = {0xFF0000FF, 0x8000FF00};
    VectorBitmap png = decode(3, 0, 0, PNG_EncodeRGBA(two, 2, 1));
    ASSERT_NE(png.texture, nullptr);
    EXPECT_EQ(Texel(png.texture, 1, 0), 0x8000FF00u) << "not premultiplied";
    const uint8_t indices[2] = {0, 1};
    VectorBitmap gif = decode(4, 0, 0, GIF_Encode(indices, 2, 1, {255, 0, 0, 0, 0, 255}, -1));
    ASSERT_NE(gif.texture, nullptr);
    EXPECT_EQ(Texel(gif.texture, 1, 0), 0xFFFF0000u);
    // Malformed or short images are refused: no texture, id -1.
    testing::internal::CaptureStdout();
    // These cover too few pixel bytes, too few index bytes, a missing palette, cut-off PNG and
    // JPEG streams, and format 10, refused although four bytes would fill one 32-bit pixel. The
    // last asks for 100000 x 100000 pixels: at four bytes each that is 40,000,000,000, more than a
    // 32-bit size can hold.
    for (const VectorBitmap& bad :
         {decode(6, 2, 2, {1, 2, 3, 4}), decode(5, 3, 2, {0, 1, 2}, {}, palette), decode(5, 1, 1, {0}),
          decode(3, 0, 0, {0x89, 'P', 'N', 'G', 1, 2}), decode(1, 0, 0, {0xFF, 0xD8, 0xFF, 0xE0}),
          decode(10, 1, 1, {1, 2, 3, 4}), decode(7, 100000, 100000, {1, 2, 3, 4})}) {
        EXPECT_EQ(bad.textureId, -1);
        EXPECT_EQ(bad.texture, nullptr);
    }
    testing::internal::GetCapturedStdout();
}

// ---- on the rasterizer ----

TEST_F(VectorDraw, ClipShapesLetOnlyTheirPlacementsThroughAndLeaveTheStencil) {
    D3DTexture* depth = GR_Texture_CreateD3D(kW, kH, 0, kTexCreate_DepthStencil, kTexFormat_Depth);
    GR_Target_Set(0, g_GRDisplay.frameTarget, depth);
    // The stencil starts at 7 instead of 0. Clips are counted up from 0, so the draw has to clear
    // it itself for the placements to pass their test.
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    // In pixels (twentieths in the data): the clip is the left half (0..32 x 0..48); placements at depths 2 and 3
    // cover the top and bottom halves in red and green, the one at depth 4 a middle band in blue.
    VectorSpriteSpec spec;
    auto rect = [&](float x0, float y0, float x1, float y1, uint32_t colour) {
        spec.items.push_back(VectorItemSpec::Shape(
            uint32_t(spec.items.size() + 1),
            {VectorStyleGroupSpec::One(VectorFillSpec::Solid(colour),
                                       VectorSubshape_Rect(x0 * 20, y0 * 20, x1 * 20, y1 * 20, 0))}));
    };
    rect(0, 0, 32, 48, 0xFFFFFFFF);
    rect(0, 0, 64, 24, 0xFF0000FF);
    rect(0, 24, 64, 48, 0xFF00FF00);
    rect(0, 20, 64, 28, 0xFFFF0000);
    spec.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1, 3), VectorPlacementSpec::Of(1, 2),
                                        VectorPlacementSpec::Of(2, 3), VectorPlacementSpec::Of(3, 4)})};
    // Frame 1 ends with its clip still open.
    spec.frames.push_back(VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1, 9), VectorPlacementSpec::Of(3, 2)}));
    spec.bounds = {0, 1280, 0, 960};
    const std::vector<uint8_t> bytes = VectorSprite_Write(spec);
    CSprite s;
    s.fromData = 0;
    ASSERT_TRUE(s.LoadVectorShapes(bytes.data(), bytes.size(), 0, 0, nullptr));
    // White and opaque: every byte times 255 / 256 (255 becomes 254).
    VectorSprite_Draw(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Batch_Flush();
    // The picture is read between the two draws, so the colour checks see frame 0 alone, while the
    // stencil checks further down see what both frames left. Each flush sends the batched vertices
    // to the target before anything is read.
    const std::vector<uint32_t> f = Frame();
    VectorSprite_Draw(&s, 1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Batch_Flush();
    // Opaque white makes the colour bytes and alpha 254; blended over black a full byte shows as 253.
    constexpr uint32_t kFull = 0xFD;
    auto at = [&](int x, int y) { return f[size_t(y) * kW + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 5), kFull) << "depth 2 inside the clip";
    EXPECT_EQ(at(10, 40), kFull << 8) << "depth 3 inside the clip";
    EXPECT_EQ(at(50, 5), 0u) << "depth 2 outside the clip";
    EXPECT_EQ(at(50, 40), 0u) << "depth 3 outside the clip";
    EXPECT_EQ(at(50, 24), kFull << 16) << "depth 4 everywhere";
    // Only the blue byte is compared here: the band's alpha is 254, so a trace of the green
    // beneath may remain in the other bytes.
    EXPECT_EQ(at(10, 24) >> 16, kFull) << "depth 4 over depth 3 inside the clip";
    // The columns lie on both sides of the clip's edge at x = 32, and the rows fall in the top,
    // the middle band and the bottom.
    for (int y : {2, 24, 45})
        for (int x : {2, 30, 34, 60}) {
            uint8_t* p = GR_Texture_ReadPixels(depth, x, y, 1, 1);
            uint32_t texel = 0;
            if (p)
                std::memcpy(&texel, p, 4);
            delete[] p;
            // The stencil is the top byte of a depth texel.
            EXPECT_EQ(texel >> 24, 0u) << "stencil at (" << x << ", " << y << ")";
        }
    // The depth texture is taken off the target before it is freed, so the target does not keep
    // pointing at it.
    GR_Target_Set(0, g_GRDisplay.frameTarget, nullptr);
    GR_Texture_Free(depth);
}

} // namespace
