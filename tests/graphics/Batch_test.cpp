// The batch as its capture sink sees it: which requests share a draw, fans and quads turned into lists, a layout
// word naming no format, and the ring of vertex buffers across frames; quads on the rasterizer.
#include <functional>

#include "tests/graphics/DrawFixture.h"

namespace {

class BatchTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        texture = GR_Texture_CreateFromPixels(pixels, sizeof pixels, 2, 2, kTexFormat_RGBA8);
        other = GR_Texture_CreateFromPixels(pixels, sizeof pixels, 2, 2, kTexFormat_RGBA8);
        // The staging store grows only when a batch overflows it: one large batch first, so that the requests of
        // a test fit whatever ran before.
        Request(kPrimitive_TriangleList, texture, 36, 16383);
        GR_Batch_Flush();
        g_CapturedDraws.clear();
    }
    void TearDown() override {
        GR_Batch_Flush();
        GR_Texture_Free(texture);
        GR_Texture_Free(other);
        DrawTest::TearDown();
    }

    // count vertices of a layout whose first float is the vertex's number.
    static void Request(int32_t type, D3DTexture* t, uint32_t stride, int32_t count, float first = 0) {
        auto* v = static_cast<uint8_t*>(GR_Batch_Alloc(type, t, stride, count));
        std::memset(v, 0, size_t(count) * stride);
        for (int32_t i = 0; i < count; ++i) {
            const float n = first + float(i);
            std::memcpy(v + size_t(i) * stride, &n, 4);
        }
    }

    D3DTexture* texture = nullptr;
    D3DTexture* other = nullptr;
};

TEST_F(BatchTest, RequestsAlikeShareADrawAndAnythingElseStartsAnother) {
    struct Case {
        const char* name;
        int32_t secondType;
        bool otherTexture;
        uint32_t secondStride;
        std::function<void()> between;
        size_t draws;
    } cases[] = {
        {"the same texture, type and layout", kPrimitive_TriangleList, false, 24, [] {}, 1},
        {"a render state changed between",
         kPrimitive_TriangleList,
         false,
         24,
         [] { RenderStateManager::SetRenderState(kRS_BlendEnable, 0); },
         2},
        {"a render state set to its value", kPrimitive_TriangleList, false, 24,
         [] { RenderStateManager::SetRenderState(kRS_BlendEnable, 1); }, 1},
        {"another texture", kPrimitive_TriangleList, true, 24, [] {}, 2},
        {"another layout", kPrimitive_TriangleList, false, 16, [] {}, 2},
        {"another type", kPrimitive_LineList, false, 24, [] {}, 2},
        {"two strips", kPrimitive_TriangleStrip, false, 24, [] {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
        GR_Batch_Flush();
        g_CapturedDraws.clear();
        const int32_t firstType = c.secondType == kPrimitive_TriangleStrip ? kPrimitive_TriangleStrip
                                                                             : kPrimitive_TriangleList;
        Request(firstType, texture, 24, 6);
        c.between();
        Request(c.secondType, c.otherTexture ? other : texture, c.secondStride, 6, 6);
        ASSERT_EQ(Draws().size(), c.draws);
        if (c.draws == 1) {
            EXPECT_EQ(g_CapturedDraws[0].count, 12);
            EXPECT_EQ(g_CapturedDraws[0].texture, texture);
            for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(g_CapturedDraws[0].F(i, 0), float(i));
        }
    }
}

TEST_F(BatchTest, AFanIsDrawnAsTheListOfItsTriangles) {
    Request(kPrimitive_TriangleFan, texture, 16, 5);
    ASSERT_EQ(Draws().size(), 1u);
    const CapturedDraw& d = g_CapturedDraws[0];
    EXPECT_EQ(d.type, kPrimitive_TriangleList);
    ASSERT_EQ(d.count, 9);
    const float expected[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(d.F(i, 0), expected[i]) << i;
    // A fan takes no second request, and fans of two vertices or fewer draw nothing.
    g_CapturedDraws.clear();
    Request(kPrimitive_TriangleFan, texture, 16, 3);
    Request(kPrimitive_TriangleFan, texture, 16, 3);
    Request(kPrimitive_TriangleFan, texture, 16, 2);
    Request(kPrimitive_TriangleFan, texture, 16, 1);
    Request(kPrimitive_TriangleFan, texture, 16, 0);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(g_CapturedDraws[0].count, 3);
    EXPECT_EQ(g_CapturedDraws[1].count, 3);
}

TEST_F(BatchTest, QuadsShareADrawAsTheTwoTrianglesOfEach) {
    // Two requests of quads: one draw of the triangles (0, 1, 2) and (2, 3, 0) of each; the vertices of an
    // unfinished quad are left out. Triangles after them start a draw of their own.
    Request(kPrimitive_QuadList, texture, 24, 4);
    Request(kPrimitive_QuadList, texture, 24, 7, 4);
    Request(kPrimitive_TriangleList, texture, 24, 3, 100);
    ASSERT_EQ(Draws().size(), 2u);
    const CapturedDraw& d = g_CapturedDraws[0];
    EXPECT_EQ(d.type, kPrimitive_TriangleList);
    ASSERT_EQ(d.count, 12);
    const float expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(d.F(i, 0), expected[i]) << i;
    EXPECT_EQ(g_CapturedDraws[1].count, 3);
    EXPECT_EQ(g_CapturedDraws[1].F(0, 0), 100.0f);
}

TEST_F(BatchTest, QuadsPastOneIndexedDrawLandWhereTheyWereAsked) {
    // More quads in one batch than one draw of 16-bit indices takes: the draws after the first count on from
    // where it ended. All quads but two lie outside the target; one of the two is in the first draw, the other
    // in the second.
    g_BatchCaptureSink = nullptr;
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    const int32_t quads = kBatchQuadsPerDraw + 600, green = 100, red = kBatchQuadsPerDraw + 500;
    auto* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_QuadList, nullptr, 16, quads * 4));
    ASSERT_NE(v, nullptr);
    for (int32_t q = 0; q < quads; ++q) {
        const float x0 = q == green ? 30.0f : q == red ? 10.0f : -100.0f, y0 = q == green || q == red ? 10.0f : -100;
        const uint32_t colour = q == green ? 0xFF00FF00u : 0xFF0000FFu;
        const float corners[4][2] = {{x0, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 10}, {x0, y0 + 10}};
        for (int k = 0; k < 4; ++k) {
            float* c = v + (size_t(q) * 4 + size_t(k)) * 4;
            c[0] = corners[k][0];
            c[1] = corners[k][1];
            c[2] = 0;
            std::memcpy(&c[3], &colour, 4);
        }
    }
    const std::vector<uint32_t> f = Frame();
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool inRow = y >= 10 && y < 20;
            const uint32_t want = inRow && x >= 30 && x < 40   ? 0xFF00FF00u
                                  : inRow && x >= 10 && x < 20 ? 0xFF0000FFu
                                                               : 0xFF000000u;
            ASSERT_EQ(f[size_t(y) * kW + size_t(x)], want) << x << ", " << y;
        }
}

TEST_F(BatchTest, ALayoutWordNamingNoFormatIsReportedAndNotDrawn) {
    void* v = GR_Batch_Alloc(kPrimitive_TriangleList, texture, 0x1000005, 3);
    std::memset(v, 0, 3);  // stride 1: three bytes
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(g_DrawConsole, "Invalid vertex format: 0x1000005\n");
}

TEST_F(BatchTest, ARingBufferDrawnFromThisFrameIsNeverRewoundInIt) {
    // Three batches of 16,383 vertices of 24 bytes: a 589,824-byte ring buffer holds one, so each needs a buffer
    // of its own within a frame; the next frame takes the same buffers again, from their start.
    auto frame = [this] {
        g_CapturedDraws.clear();
        for (int k = 0; k < 3; ++k) {
            Request(kPrimitive_TriangleList, k % 2 ? other : texture, 24, 16383);
            GR_Batch_Flush();
        }
    };
    auto usedThisFrame = [] {
        int32_t n = 0;
        for (GR_VertexBufferRecord* r = GR_Batch_RingFirst(); r; r = r->next)
            n += r->lastUsedFrame == g_BatchStats.frame;
        return n;
    };
    GR_D3D_EndScene();
    ASSERT_TRUE(Start_Frame());
    frame();
    EXPECT_EQ(usedThisFrame(), 3);
    const int32_t buffers = GR_Batch_RingCount();
    EXPECT_GE(buffers, 3);
    GR_D3D_EndScene();
    ASSERT_TRUE(Start_Frame());
    frame();
    EXPECT_EQ(usedThisFrame(), 3);
    EXPECT_EQ(GR_Batch_RingCount(), buffers) << "the buffers of the last frame serve this one";
    for (const CapturedDraw& d : Draws()) EXPECT_EQ(d.offset, 0);
}

TEST_F(BatchTest, ABatchThatOutgrowsItsRingBufferKeepsEveryVertex) {
    // A batch of 9,000 vertices of 24 bytes, asked for three at a time after a batch of 16,383 that left room for
    // 8,193 in its buffer: it is drawn whole and in order from another buffer, or (with a ring of one buffer that
    // was drawn from in an earlier frame only) from the start of its own.
    for (const bool ownBuffer : {false, true}) {
        SCOPED_TRACE(ownBuffer ? "its own buffer rewound" : "another buffer");
        if (ownBuffer) GR_D3D_CreateBuiltinShaders();  // an empty ring
        Request(kPrimitive_TriangleList, texture, 24, 16383);
        GR_Batch_Flush();
        if (ownBuffer) {
            ASSERT_EQ(GR_Batch_RingCount(), 1);
            GR_D3D_EndScene();
            ASSERT_TRUE(Start_Frame());
        }
        g_CapturedDraws.clear();
        constexpr int32_t kVertices = 9000;
        for (int32_t k = 0; k < kVertices; k += 3) Request(kPrimitive_TriangleList, texture, 24, 3, float(k));
        ASSERT_EQ(Draws().size(), 1u);
        const CapturedDraw& d = g_CapturedDraws[0];
        ASSERT_EQ(d.count, kVertices);
        int32_t wrong = 0;
        for (int32_t i = 0; i < kVertices; ++i) wrong += d.F(i, 0) != float(i);
        EXPECT_EQ(wrong, 0);
        if (ownBuffer) {
            EXPECT_EQ(d.offset, 0);
            EXPECT_EQ(GR_Batch_RingCount(), 1);
        }
    }
}

TEST_F(BatchTest, FramesOfFullBatchesKeepTheRingAsItIs) {
    // Frames of 40,000 quads, one request each: full batches one after another. After the first frame the ring has
    // all the buffers a frame needs, and every vertex is drawn.
    auto frame = [this] {
        g_CapturedDraws.clear();
        for (int32_t q = 0; q < 40000; ++q) Request(kPrimitive_QuadList, texture, 24, 4, float(q * 4));
        int64_t quads = 0;
        bool ordered = true;
        for (const CapturedDraw& d : Draws()) {
            ordered &= d.F(0, 0) == float(quads * 4);
            quads += d.count / 6;
        }
        EXPECT_TRUE(ordered);
        return quads;
    };
    GR_D3D_EndScene();
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(frame(), 40000);
    const int32_t buffers = GR_Batch_RingCount();
    for (int k = 0; k < 3; ++k) {
        GR_D3D_EndScene();
        ASSERT_TRUE(Start_Frame());
        EXPECT_EQ(frame(), 40000);
        EXPECT_EQ(GR_Batch_RingCount(), buffers) << "frame " << k;
    }
}

TEST_F(BatchTest, LaterBatchesAppendAtTheNextMultipleOfTheirStride) {
    Request(kPrimitive_TriangleList, texture, 16, 3);  // 48 bytes
    GR_Batch_Flush();
    Request(kPrimitive_TriangleList, texture, 36, 3);  // at the multiple of 36 after them
    GR_Batch_Flush();
    Request(kPrimitive_TriangleList, texture, 16, 3);  // after those 108 bytes, at the next multiple of 16
    ASSERT_EQ(Draws().size(), 3u);
    auto up = [](int32_t v, int32_t m) { return (v + m - 1) / m * m; };
    const int32_t first = g_CapturedDraws[0].offset;
    EXPECT_EQ(g_CapturedDraws[1].offset, up(first + 48, 36));
    EXPECT_EQ(g_CapturedDraws[2].offset, up(g_CapturedDraws[1].offset + 108, 16));
}

TEST_F(BatchTest, AStrideChangeKeepsRequestsInsideTheStore) {
    // The store sized for small vertices, then a larger stride: requests appended under the new stride are
    // counted against its own capacity.
    Request(kPrimitive_TriangleList, texture, 16, 1024);
    GR_Batch_Flush();
    Request(kPrimitive_TriangleList, texture, 36, 3);
    for (int k = 0; k < 400; ++k) Request(kPrimitive_TriangleList, texture, 36, 3, float(3 + 3 * k));
    const std::vector<CapturedDraw>& d = Draws();
    int32_t total = 0;
    for (size_t i = 1; i < d.size(); ++i) total += d[i].count;
    EXPECT_EQ(total, 1203);
    EXPECT_EQ(d.back().F(d.back().count - 1, 0), 1202.0f);
}

}  // namespace
