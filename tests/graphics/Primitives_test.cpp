// The primitive cores: the vertices they reserve (through the capture sink), where they land on the frame (pixel
// probes), the circle precision, colours of quads and health bars, and reading a pixel back.
#include <cmath>

#include "script/ScriptArray.h"
#include "tests/graphics/DrawFixture.h"

namespace {

// These tests call the drawing functions and check the result in one of two ways. Most read back
// the vertices that the capture sink recorded in g_CapturedDraws, calling Draws() before they
// index it and clearing the list between draws where one test makes several. The others render for
// real and read pixels, either from the whole frame or through GR_GetPixel. The settings live in
// the shared g_DrawState, so a test that depends on precision, alpha, colour or depth sets it
// before it draws.
class PrimitivesTest : public DrawTest {
protected:
    // The (x, y) of each vertex of a draw, for either built-in layout.
    static std::vector<std::pair<float, float>> Points(const CapturedDraw& d) {
        std::vector<std::pair<float, float>> p;
        // A 24-byte vertex has its position at byte 12, a 16-byte one at byte 0, and y follows x
        // by 4 bytes. For stride 24, vertex i is therefore read at bytes 12 and 16.
        const int32_t at = d.stride == 24 ? 12 : 0;
        for (int32_t i = 0; i < d.count; ++i) p.push_back({d.F(i, at), d.F(i, at + 4)});
        return p;
    }
    // The colour word sits before the position in the 24-byte layout (byte 8) and after x, y and
    // depth in the 16-byte one (byte 12).
    static uint32_t Colour(const CapturedDraw& d, int32_t i) { return d.U(i, d.stride == 24 ? 8 : 12); }
};

TEST_F(PrimitivesTest, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
    // Requests are rounded down to a multiple of four, then held between 4 and 64: 7 gives 4, 63
    // gives 60, 65 gives 64, and zero or a negative number gives 4.
    const int32_t cases[][2] = {{0, 4},  {1, 4},   {-7, 4}, {5, 4},  {6, 4},    {7, 4},
                                {8, 8},  {63, 60}, {64, 64}, {65, 64}, {1000, 64}, {24, 24}};
    for (const auto& c : cases) {
        GR_SetCirclePrecision(c[0]);
        EXPECT_EQ(g_DrawState.circlePrecision, c[1]) << c[0];
        const int32_t p = c[1];
        EXPECT_FLOAT_EQ(g_DrawState.cosine[0], 1.0f);
        // Entry p repeats the angle of entry 0, so the tables need p + 1 entries, 65 at the
        // highest precision. The quarter and half turns fall exactly on entries because p divides
        // by four.
        EXPECT_NEAR(g_DrawState.cosine[p], 1.0f, 1e-6);
        EXPECT_NEAR(g_DrawState.sine[p / 4], 1.0f, 1e-6);
        EXPECT_NEAR(g_DrawState.cosine[p / 2], -1.0f, 1e-6);
    }
}

TEST_F(PrimitivesTest, ShapesReserveTheirVertexCounts) {
    // The counts below follow from this precision. A filled circle is 24 triangles (72 vertices)
    // and its outline 24 points plus the closing one. A rounded rectangle has four corners of 24 /
    // 4 + 1 = 7 points, so 28 triangles (84 vertices) when filled and 28 + 1 = 29 points as an
    // outline.
    GR_SetCirclePrecision(24);
    struct Case {
        const char* name;
        void (*draw)();
        int32_t type, count, stride;
    } cases[] = {
        {"filled circle", [] { GR_DrawEllipse(0, 0, 20, 20, 0xFF0000FF, 0xFF0000FF, false); },
         kPrimitive_TriangleList, 72, 16},
        {"circle outline", [] { GR_DrawEllipse(0, 0, 20, 20, 0xFF0000FF, 0xFF0000FF, true); },
         kPrimitive_LineStrip, 25, 16},
        {"filled round rectangle", [] { GR_DrawRoundRect(0, 0, 30, 20, 10, 10, false); }, kPrimitive_TriangleList,
         84, 24},
        {"round rectangle outline", [] { GR_DrawRoundRect(0, 0, 30, 20, 10, 10, true); }, kPrimitive_LineStrip, 29,
         24},
        {"line", [] { GR_DrawLine(1, 2, 3, 4); }, kPrimitive_LineList, 2, 16},
        {"filled triangle", [] { GR_DrawTriangle(0, 0, 10, 0, 0, 10, false); }, kPrimitive_TriangleList, 3, 24},
        {"triangle outline", [] { GR_DrawTriangle(0, 0, 10, 0, 0, 10, true); }, kPrimitive_LineStrip, 4, 24},
        {"filled rectangle", [] { GR_DrawRectangle(0, 0, 10, 10, 1, 2, 3, 4, false); }, kPrimitive_TriangleList, 6,
         24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the draws of earlier cases would still be in the list, and both the size
        // check and index 0 would refer to the wrong shape.
        g_CapturedDraws.clear();
        c.draw();
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(g_CapturedDraws[0].type, c.type);
        EXPECT_EQ(g_CapturedDraws[0].count, c.count);
        EXPECT_EQ(g_CapturedDraws[0].stride, c.stride);
    }
}

TEST_F(PrimitivesTest, ARectangleMovesItsSecondCornerAndEdgesOnWholeNumbers) {
    // The second corner gets +1, and an edge that is then a whole number gets another 0.01: 20
    // becomes 21, then 21.01. The first corner stays at 10.
    GR_DrawRectangle(10, 10, 20, 20, 0, 0, 0, 0, true);
    ASSERT_EQ(Draws().size(), 2u);
    const std::vector<std::pair<float, float>> strip = {
        {10, 10}, {21.01f, 10}, {21.01f, 21.01f}, {10, 21.01f}, {10, 10}};
    EXPECT_EQ(g_CapturedDraws[0].type, kPrimitive_LineStrip);
    EXPECT_EQ(Points(g_CapturedDraws[0]), strip);
    EXPECT_EQ(g_CapturedDraws[1].type, kPrimitive_PointList);
    // The strip's last point only closes the loop, so the point list has the four corners without
    // it.
    const std::vector<std::pair<float, float>> corners(strip.begin(), strip.end() - 1);
    EXPECT_EQ(Points(g_CapturedDraws[1]), corners);

    // Corners given the other way round: the +1 still goes to the value given as x2, before ordering.
    g_CapturedDraws.clear();
    // Here x2 = 10 becomes 11, which is less than x1 = 20, so the two swap: the left edge is 11
    // and the right edge 20, moved to 20.01 because it is whole. The bottom edge, 20.5 + 1 = 21.5,
    // is not whole and gets no 0.01.
    GR_DrawRectangle(20, 10, 10, 20.5f, 0, 0, 0, 0, false);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<std::pair<float, float>> filled = {{11, 10},      {20.01f, 10},  {20.01f, 21.5f},
                                                         {20.01f, 21.5f}, {11, 21.5f}, {11, 10}};
    EXPECT_EQ(Points(g_CapturedDraws[0]), filled);
}

TEST_F(PrimitivesTest, CornerColoursTakeTheDrawAlpha) {
    g_DrawState.alpha = 0x80;
    GR_DrawRectangle(0, 0, 4, 4, 0xFF000011, 0x22, 0x33, 0x44, false);
    ASSERT_EQ(Draws().size(), 1u);
    // The draw alpha replaces the top byte of each corner colour, so 0xFF000011 becomes
    // 0x80000011. The colours run clockwise from the top left, and the two triangles share corners
    // 1 and 3, which is why those two colours appear twice.
    const uint32_t expected[6] = {0x80000011, 0x80000022, 0x80000033, 0x80000033, 0x80000044, 0x80000011};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Colour(g_CapturedDraws[0], i), expected[i]) << i;
}

TEST_F(PrimitivesTest, HealthBars) {
    struct Case {
        const char* name;
        float amount;
        int32_t direction;
        bool back, border;
        std::vector<int32_t> types;  // the draws, in order
    } cases[] = {
        {"amount 0: the back and its border only", 0, 0, true, true,
         {kPrimitive_TriangleList, kPrimitive_LineStrip, kPrimitive_PointList}},
        {"a border without a back: the bar and its border", 50, 0, false, true,
         {kPrimitive_TriangleList, kPrimitive_LineStrip, kPrimitive_PointList}},
        {"a bar alone", 50, 0, false, false, {kPrimitive_TriangleList}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_CapturedDraws.clear();
        // The border belongs to the back when there is one and to the bar otherwise. With amount 0
        // no bar is drawn, so the three draws of the first case are all the back's.
        GR_DrawHealthbar(0, 0, 100, 10, c.amount, 0x111111, 0xFF, 0x00FF00, 0xFF0000, c.direction, c.back, c.border);
        std::vector<int32_t> types;
        for (const CapturedDraw& d : Draws()) types.push_back(d.type);
        EXPECT_EQ(types, c.types);
    }
    // Amount 150 is a full bar in the maximum colour; direction 7 runs as 0 (left to right).
    g_CapturedDraws.clear();
    GR_DrawHealthbar(0, 0, 100, 10, 150, 0, 0xFF, 0x00FF00, 0xFF0000, 7, false, false);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Colour(g_CapturedDraws[0], 0) & 0xFFFFFF, 0xFF0000u);
    // Vertex 1 is the top right corner, and the bar's right edge moves as any rectangle's does:
    // 100 + 1 + 0.01.
    EXPECT_FLOAT_EQ(Points(g_CapturedDraws[0])[1].first, 101.01f);
    g_CapturedDraws.clear();
    GR_DrawHealthbar(0, 0, 100, 10, 25, 0, 0xFF, 0x00FF00, 0xFF0000, 7, false, false);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_FLOAT_EQ(Points(g_CapturedDraws[0])[1].first, 26.01f) << "a quarter of the width from the left";
    // Amounts below 50 blend from the minimum colour to the middle one, so 25 is halfway, 25 / 50
    // = 0.5. The mask drops the alpha byte, which the mixed colour does not have.
    EXPECT_EQ(Colour(g_CapturedDraws[0], 0) & 0xFFFFFF, GR_MixColour(0xFF, 0x00FF00, 0.5f));
}

TEST_F(PrimitivesTest, MixedAndQuadColours) {
    // Mixing rounds to nearest: half of 255 is 127.5 and gives 0x80. The quad colours below cut
    // the fraction off instead, so an alpha of 0.5 gives 0x7F.
    EXPECT_EQ(GR_MixColour(0x000000, 0x0000FF, 0.5f), 0x000080u);
    EXPECT_EQ(GR_MixColour(0xFF102030, 0xFF102030, 0.3f), 0x102030u) << "no alpha byte";
    struct Case {
        uint32_t colour;
        float alpha;
        uint32_t word;
    } cases[] = {
        {0xFFFFFF, 1.0f, 0xFFFFFFFF}, {0xFFFFFF, -0.5f, 0x00FFFFFF}, {0x123456, 2.0f, 0xFF123456},
        {0xFFFFFF, 0.5f, 0x7FFFFFFF}, {0xFF123456, 0.5f, 0x7F123456},
    };
    for (const Case& c : cases) {
        // Alpha is held between 0 and 1 before it is scaled to a byte, and it replaces the top
        // byte of the colour given, so 0xFF123456 at 0.5 becomes 0x7F123456.
        const uint32_t* q = GR_SetQuadColours(c.colour, c.alpha);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(q[k], c.word) << std::hex << c.colour << " " << c.alpha;
    }
    g_DrawState.cornerIds = true;
    for (uint32_t colour : {0x332211u, 0xFFFFFFu}) {
        const uint32_t* q = GR_SetQuadColours(colour, 1.0f);
        // With corner ids on, bits 0 and 16 of the colour carry the corner number, so the colour's
        // own values there are cleared first. 0x332211 has both set: the base is 0xFF322210, and
        // the last corner gets 0xFF332211.
        const uint32_t base = (colour & ~0x10001u) | 0xFF000000u;
        EXPECT_EQ(q[0], base);
        EXPECT_EQ(q[1], base | 1);
        EXPECT_EQ(q[2], base | 0x10000);
        EXPECT_EQ(q[3], base | 0x10001);
    }
}

TEST_F(PrimitivesTest, DepthIsKeptInRange) {
    for (auto [in, out] : {std::pair{20000.0f, 16000.0f}, {-20000.0f, -16000.0f}, {12.5f, 12.5f}}) {
        GR_SetDepth(in);
        EXPECT_EQ(g_DrawState.depth, out);
    }
    GR_SetDepth(7);
    GR_DrawLine(0, 0, 1, 1);
    ASSERT_EQ(Draws().size(), 1u);
    // A line uses the 16-byte layout, where the depth follows x and y at byte 8.
    EXPECT_EQ(g_CapturedDraws[0].F(0, 8), 7.0f);
}

TEST_F(PrimitivesTest, PrimitivesLandWhereTheirVerticesSay) {
    // Starting from black makes a probe of 0 mean that no shape touched the pixel.
    GR_ClearColour(0xFF000000);
    g_DrawState.colour = 0xFF0000FF;  // red
    GR_DrawRectangle(10, 10, 20, 20, 0xFF, 0xFF, 0xFF, 0xFF, false);
    g_DrawState.colour = 0xFF00FF00;  // green
    GR_DrawRectangle(30, 4, 40, 14, 0xFF00, 0xFF00, 0xFF00, 0xFF00, true);
    // The triangle takes no colour argument and is drawn in g_DrawState.colour, so the green set
    // above must come first. The rectangles carry their own corner colours.
    GR_DrawTriangle(2, 30, 20, 30, 2, 46, false);
    GR_DrawEllipse(40, 26, 60, 46, 0xFFFF0000, 0xFFFF0000, false);
    const std::vector<uint32_t> f = Frame();
    auto at = [&](int x, int y) { return f[size_t(y) * kW + size_t(x)] & 0xFFFFFF; };
    struct Probe {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        // The filled rectangle covers pixels 10 to 20 on both axes.
        {9, 15, 0}, {10, 15, 0xFF}, {20, 15, 0xFF}, {21, 15, 0}, {15, 9, 0}, {15, 10, 0xFF}, {15, 20, 0xFF},
        {15, 21, 0},
        // The outline's right and bottom edges lie on 41.01 and 15.01: columns 41 and row 15 are lit, the inside
        // and what lies past them are not. (Its left and top edges lie on pixel boundaries.)
        {41, 9, 0xFF00}, {35, 15, 0xFF00}, {41, 15, 0xFF00}, {35, 9, 0}, {42, 9, 0}, {35, 16, 0},
        // The triangle's corner region and what lies past its long edge.
        {4, 32, 0xFF00}, {18, 44, 0},
        // The ellipse's centre and a box corner outside it.
        {51, 37, 0xFF0000}, {42, 28, 0},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST_F(PrimitivesTest, AUserPrimitiveTakesATextureOrNone) {
    // -1 asks for no texture and is no error; there is then no page entry to map coordinates
    // through.
    GR_PrimitiveBeginTexture(kPrimitive_TriangleFan, -1);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(g_DrawState.primitiveKind, kPrimitive_TriangleFan);
    EXPECT_EQ(g_DrawState.primitiveTexture, -1);
    float u, v;
    GR_MapTexCoord(&u, &v, 0.25f, 0.75f);
    EXPECT_EQ(u, 0.25f) << "without a page entry coordinates stay as they are";
    EXPECT_EQ(v, 0.75f);
    // An id that names no ready texture, and a number that is no page entry the texture table knows.
    for (int64_t value : {int64_t(5000), int64_t(0x12345678)}) {
        // With this set, the error arrives as an exception that can be caught here. If none is
        // thrown, the message stays empty and the comparison below fails.
        g_ErrorThrows = true;
        std::string message;
        try {
            GR_PrimitiveBeginTexture(kPrimitive_TriangleList, value);
        } catch (const ZQBVLException& e) {
            const RValue& m = e.Value();
            RValue* text = RValue_GetKind(&m) == RVK_Struct ? m.obj->FindProperty("message") : nullptr;
            message = text ? ScriptString_Text(text->str) : "";
        }
        g_ErrorThrows = false;
        EXPECT_EQ(message, "Illegal texture supplied.") << value;
        EXPECT_EQ(g_DrawState.primitiveTexture, int32_t(value)) << "the id is kept";
        EXPECT_EQ(g_DrawState.primitiveEntry, nullptr);
    }
}

TEST_F(PrimitivesTest, APixelIsReadAsItsTargetsFormatGivesIt) {
    GR_ClearColour(0x80402010);
    RValue r = RValue_Undefined();
    ASSERT_TRUE(GR_GetPixel(3, 3, &r));
    // The packed word comes back as an unsigned number, so the set top bit does not make it
    // negative.
    EXPECT_EQ(RValue_GetReal(&r), double(0x80402010u));
    ASSERT_FALSE(GR_GetPixel(kW + 5, 0, &r)) << "outside the target nothing comes back";
    EXPECT_EQ(RValue_GetReal(&r), 0.0);

    D3DTexture* target = GR_Texture_CreateD3D(4, 4, 0, kTexCreate_RenderTarget, kTexFormat_R32F);
    ASSERT_TRUE(GR_Target_Push());
    ASSERT_TRUE(GR_Target_Set(0, target, nullptr));
    GR_Texture_MakeResident(target);
    ASSERT_TRUE(target->d3d && target->d3d->renderTargetView);
    // The target has a single channel, so only the 0.25 is stored. The alpha of 1 is lost, and the
    // last three values read back are 0.
    const float quarter[4] = {0.25f, 0, 0, 1};
    GR_D3D_Context->ClearRenderTargetView(target->d3d->renderTargetView, quarter);
    ASSERT_TRUE(GR_GetPixel(1, 1, &r));
    ASSERT_EQ(RValue_GetKind(&r), uint32_t(RVK_Array));
    ASSERT_EQ(r.arr->length, 4);
    const double expected[4] = {0.25, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_GetReal(&r.arr->items[i]), expected[i]);
    RValue_Free(&r);
    // The pop takes the texture off the target stack before it is freed, and it pairs with the
    // push above.
    GR_Target_Pop();
    GR_Texture_Free(target);
}

}  // namespace
