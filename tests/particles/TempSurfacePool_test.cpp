// The temporary surfaces of filter passes: reused by exact size while free, one per pass that overlaps another,
// freed after two idle frames or when their surface is gone, and a release of a free surface only warns.
#include <string>

#include "graphics/Surface.h"
#include "particles/EffectsManager.h"
#include "tests/graphics/GraphicsFixture.h"

namespace {

class TempSurfacePoolTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        g_EffectsManager.frameCounter = 0;
    }
    void TearDown() override {
        TempSurfacePool_FreeAll();
        GR_Surface_FreeAll();
        GraphicsTest::TearDown();
    }
    // One frame of the manager's step without a room: the pool is maintained, then the counter moves on.
    static void Frame() {
        TempSurfacePool_Maintain();
        g_EffectsManager.frameCounter++;
    }
};

TEST_F(TempSurfacePoolTest, SurfacesAreReusedBySizeAndFreedWhenIdle) {
    const int32_t a = TempSurfacePool_Acquire(32, 16);
    ASSERT_TRUE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_GetWidth(a), 32);
    const int32_t b = TempSurfacePool_Acquire(32, 16);
    EXPECT_NE(a, b) << "a surface in use is not handed out again";
    TempSurfacePool_Release(a);
    EXPECT_EQ(TempSurfacePool_Acquire(32, 16), a) << "a free surface of the size is reused";
    EXPECT_NE(TempSurfacePool_Acquire(16, 16), a) << "sizes must match exactly";
    EXPECT_EQ(g_EffectsManager.pool.size(), 3u);
    TempSurfacePool_Release(a);
    TempSurfacePool_Release(b);
    Frame();  // released this frame: kept
    Frame();  // one frame idle: kept
    EXPECT_TRUE(GR_Surface_Exists(a));
    Frame();  // two frames idle: freed
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    ASSERT_EQ(g_EffectsManager.pool.size(), 1u) << "the 16 x 16 surface is still in use";
    EXPECT_EQ(g_EffectsManager.pool[0]->width, 16);
}

TEST_F(TempSurfacePoolTest, EntriesWhoseSurfaceIsGoneAreDroppedAndFreeReleasesWarn) {
    const int32_t a = TempSurfacePool_Acquire(8, 8);
    GR_Surface_Free(a);
    GR_Surface_Remove(a);
    Frame();
    EXPECT_TRUE(g_EffectsManager.pool.empty()) << "an entry in use whose surface was freed elsewhere";
    const int32_t b = TempSurfacePool_Acquire(8, 8);
    TempSurfacePool_Release(b);
    testing::internal::CaptureStdout();
    TempSurfacePool_Release(b);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::to_string(b)), std::string::npos) << out;
    EXPECT_EQ(g_EffectsManager.pool.size(), 1u);
    EXPECT_EQ(TempSurfacePool_Acquire(8, 8), b);
}

}  // namespace
