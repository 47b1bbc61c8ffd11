// Frame pacing against a fake clock and a fake vertical blank: the pre-blank sleep, the drift correction, the
// history of waits and its fall-back to sleeping, late frames, the sync interval given to the present and the
// refresh rate chosen after it.
#include <string>
#include <vector>

#include "tests/graphics/GraphicsFixture.h"

namespace {

// The fake clock (microseconds) and what the pacing did with it.
struct FakeTime {
    int64_t now = 1000000;
    int64_t blankWait = 0;  // what the next vertical-blank wait takes
    bool hasOutput = true;
    std::vector<int64_t> sleeps;
    int blanks = 0;
};
FakeTime g_fake;

int64_t FakeNow() { return g_fake.now; }
void FakeSleep(int64_t us) {
    g_fake.sleeps.push_back(us);
    g_fake.now += us;
}
bool FakeBlank() {
    if (!g_fake.hasOutput) return false;
    ++g_fake.blanks;
    g_fake.now += g_fake.blankWait;
    return true;
}

class PacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics_ResetForTest();
        g_fake = FakeTime{};
        g_GraphicsHooks.now = FakeNow;
        g_GraphicsHooks.sleep = FakeSleep;
        g_GraphicsHooks.waitForVBlank = FakeBlank;
        g_DisplayTiming.frameRate = 60;   // frame period 16666 us
        g_DisplayTiming.refreshRate = 60;  // refresh period 16666.7 us
        g_DisplayTiming.swapInterval = 1;
    }
    void TearDown() override { Graphics_ResetForTest(); }
    // One frame that waits for a blank lasting w: a frame that comes too late to wait is followed by the next.
    static void Blank(int64_t w) {
        g_fake.blankWait = w;
        for (int tries = 0; tries < 3 && GR_D3D_WaitVSync(); ++tries) {
        }
    }
    template <class F>
    static std::string Printed(F f) {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(PacingTest, SleepsToAMarginBeforeTheDeadlineThenWaitsForTheBlank) {
    DisplayTiming& t = g_DisplayTiming;
    // The first wait starts the stamps: nothing has elapsed, so it sleeps the period less the margin.
    g_fake.blankWait = 1500;
    EXPECT_FALSE(GR_D3D_WaitVSync());
    ASSERT_EQ(g_fake.sleeps.size(), 1u);
    EXPECT_EQ(g_fake.sleeps[0], 16666 - 1500);
    EXPECT_EQ(g_fake.blanks, 1);
    EXPECT_EQ(t.correction, 0) << "no previous stamp";
    // A frame of 4 ms: the sleep takes the rest; the blank ends exactly on the period, so no drift.
    g_fake.now += 4000;
    g_fake.sleeps.clear();
    EXPECT_FALSE(GR_D3D_WaitVSync());
    EXPECT_EQ(g_fake.sleeps[0], 16666 - 1500 - 4000);
    EXPECT_EQ(t.correction, 0);
    // A blank that comes 2 ms late: the next frame's sleep is 2 ms shorter.
    g_fake.now += 4000;
    g_fake.blankWait = 3500;
    g_fake.sleeps.clear();
    GR_D3D_WaitVSync();
    EXPECT_EQ(t.correction, -2000);
    g_fake.now += 4000;
    g_fake.blankWait = 1500;
    g_fake.sleeps.clear();
    GR_D3D_WaitVSync();
    EXPECT_EQ(g_fake.sleeps[0], 16666 - 1500 - 4000 - 2000);
    // The correction never passes one refresh period.
    g_fake.now += 4000;
    g_fake.blankWait = 100000;
    GR_D3D_WaitVSync();
    EXPECT_EQ(t.correction, -16666);
}

TEST_F(PacingTest, LateFramesAndZeroIntervalsDoNotWait) {
    GR_D3D_WaitVSync();
    g_fake.blanks = 0;
    g_fake.now += 20000;  // later than the frame period
    EXPECT_TRUE(GR_D3D_WaitVSync());
    EXPECT_EQ(g_fake.blanks, 0);
    g_DisplayTiming.swapInterval = 0;
    EXPECT_TRUE(GR_D3D_WaitVSync());
    g_DisplayTiming.swapInterval = 1;
    g_TestRecord.countdown = 1;  // a display reset is due
    EXPECT_TRUE(GR_D3D_WaitVSync());
    g_TestRecord.countdown = 0;
    g_DisplayTiming.timingMethod = 2;
    EXPECT_TRUE(GR_D3D_WaitVSync());
    EXPECT_EQ(g_fake.blanks, 0);
}

TEST_F(PacingTest, TenLongWaitsFallBackToSleeping) {
    GR_D3D_WaitVSync();
    // 1.1 x the refresh period is 18333 us: nine long waits among short ones keep the blanks.
    std::string out = Printed([] {
        for (int i = 0; i < 9; ++i) {
            Blank(19000);
            Blank(1000);
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingUnsupported);
    EXPECT_EQ(g_DisplayTiming.longWaits, 9);
    out = Printed([] { Blank(19000); });
    EXPECT_EQ(out, "Vsync wait times out of bounds - reverting to sleep based timing\n");
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingUnsupported);
    EXPECT_EQ(g_DisplayTiming.longWaits, 0) << "the history starts over";
}

TEST_F(PacingTest, LongWaitsOlderThanTheHistoryAreForgotten) {
    GR_D3D_WaitVSync();
    for (int i = 0; i < 9; ++i) Blank(19000);
    for (int i = 0; i < 58; ++i) Blank(1000);
    EXPECT_EQ(g_DisplayTiming.longWaits, 1) << "the history holds the last 59 waits";
    Blank(1000);
    EXPECT_EQ(g_DisplayTiming.longWaits, 0);
    std::string out = Printed([] {
        for (int i = 0; i < 9; ++i) Blank(19000);
    });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingUnsupported);
}

TEST_F(PacingTest, WithoutAnOutputTheTimingRevertsToSleeping) {
    g_fake.hasOutput = false;
    std::string out = Printed([] { EXPECT_FALSE(GR_D3D_WaitVSync()); });
    EXPECT_EQ(out, "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingUnsupported);
}

TEST(RefreshRate, TheCompositionsRateBoundsTheDisplayMode) {
    struct Case {
        float composition;
        uint32_t mode;
        float expected;
    } cases[] = {{60.0f, 144, 60.0f}, {60.0f, 60, 60.0f}, {59.94f, 60, 59.94f}, {60.0f, 59, 59.0f}, {75.0f, 0, 75.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GR_ChooseRefreshRate(c.composition, c.composition, c.mode), c.expected)
            << c.composition << " / " << c.mode;
}

// A swap chain that records the sync intervals of its presents (not of the tests whether one would show) and
// passes everything on.
class RecordingSwapChain final : public IDXGISwapChain {
public:
    explicit RecordingSwapChain(IDXGISwapChain* real) : m_real(real) {}
    HRESULT QueryInterface(REFIID riid, void** o) override { return m_real->QueryInterface(riid, o); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetParent(REFIID riid, void** p) override { return m_real->GetParent(riid, p); }
    HRESULT Present(UINT interval, UINT flags) override {
        if (!(flags & DXGI_PRESENT_TEST)) intervals.push_back(interval);
        return m_real->Present(interval, flags);
    }
    HRESULT GetBuffer(UINT b, REFIID riid, void** s) override { return m_real->GetBuffer(b, riid, s); }
    HRESULT SetFullscreenState(BOOL f, IDXGIOutput* o) override { return m_real->SetFullscreenState(f, o); }
    HRESULT GetFullscreenState(BOOL* f, IDXGIOutput** o) override { return m_real->GetFullscreenState(f, o); }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* d) override { return m_real->GetDesc(d); }
    HRESULT ResizeBuffers(UINT c, UINT w, UINT h, DXGI_FORMAT f, UINT fl) override {
        return m_real->ResizeBuffers(c, w, h, f, fl);
    }
    HRESULT GetContainingOutput(IDXGIOutput** o) override { return m_real->GetContainingOutput(o); }
    std::vector<UINT> intervals;

private:
    IDXGISwapChain* m_real;
};

class PresentTest : public GraphicsTest {};

TEST_F(PresentTest, TheSyncIntervalFollowsTheWaitAndTheSettings) {
    g_fake = FakeTime{};
    g_GraphicsHooks.now = FakeNow;
    g_GraphicsHooks.sleep = FakeSleep;
    g_GraphicsHooks.waitForVBlank = FakeBlank;
    g_DisplayTiming.frameRate = 60;
    g_DisplayTiming.vsync = true;
    IDXGISwapChain* real = g_SwapChain;
    RecordingSwapChain recording(real);
    g_SwapChain = &recording;
    auto frame = [] {
        End_Frame(true);
        Start_Frame();
    };
    frame();  // waited for the blank: 1
    g_fake.now += 30000;
    frame();  // late, swap interval 1: 1
    g_fake.now += 30000;
    g_DisplayTiming.swapInterval = 0;
    frame();  // no wait wanted: 0
    g_DisplayTiming.swapInterval = 1;
    g_DisplayTiming.timingMethod = 0;
    frame();  // sleep timing with vertical sync: 1
    g_DisplayTiming.vsync = false;
    frame();  // without: 0
    g_DisplayTiming.vsync = true;
    g_TestRecord.noVsync = 1;
    frame();  // the window record says no vertical sync: 0
    g_TestRecord.noVsync = 0;
    g_TestRecord.countdown = 1;
    frame();  // a display reset is due: no present
    g_TestRecord.countdown = 0;
    EXPECT_EQ(recording.intervals, (std::vector<UINT>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(g_DisplayTiming.presentCount, 6u);
    // A frame that is not shown is still paced.
    g_DisplayTiming.timingMethod = 1;
    g_DisplayTiming.correction = 0;  // the late frames above carried a full period of drift
    const int blanks = g_fake.blanks;
    End_Frame(false);
    EXPECT_EQ(g_fake.blanks, blanks + 1);
    EXPECT_EQ(g_DisplayTiming.lastPresentTime, 0);
    EXPECT_EQ(recording.intervals.size(), 6u);
    Start_Frame();
    g_SwapChain = real;
}

}  // namespace
