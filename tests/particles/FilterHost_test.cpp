// A filter host without a shader: its methods as own properties, its clock counted from its first step (a clock
// of the test's own), and the parameters of an FX object stored on it as passed and read back only by name; a
// single-layer pass gives back its pooled surface, its state push and its target whatever the layer did meanwhile.
#include <cstdlib>
#include <string>

#include "core/Timing.h"
#include "graphics/Surface.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "particles/EffectsManager.h"
#include "particles/FilterHost.h"
#include "script/RValue.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/particles/ParticleFixture.h"

namespace {

int64_t s_now = 0;
int64_t FakeClock() { return s_now; }

class FilterHostTest : public ParticleTest {
  protected:
    void SetUp() override {
        ParticleTest::SetUp();
        saved_ = g_TimingHooks;
        g_TimingHooks.microseconds = FakeClock;
        info_.name = "_filter_test";
        info_.type = kFXKind_Filter;
        EffectParamInfo p;
        p.name = "g_level";
        p.hasName = true;
        p.type = kEffectParam_Float;
        p.elements = 1;
        info_.params = {p};
    }
    void TearDown() override {
        g_TimingHooks = saved_;
        ParticleTest::TearDown();
    }
    TimingHooks saved_{};
    EffectInfo info_;
};

TEST_F(FilterHostTest, TheClockRunsFromTheFirstStep) {
    auto* host = new FilterHost(-1, &info_);
    for (const char* m : {"cleanup", "step", "layer_begin", "layer_end", "room_start", "room_end", "@@Dispose@@"})
        EXPECT_TRUE(host->FindProperty(m) && RValue_GetKind(host->FindProperty(m)) == RVK_Struct) << m;
    EXPECT_EQ(host->className, std::string("FilterHost"));
    s_now = 5000000;
    ASSERT_TRUE(FX_CallHostMethod(host, "step", 0, nullptr));
    EXPECT_EQ(host->startTime, 5000000);
    EXPECT_EQ(host->elapsed, 0) << "0 on the frame of the first step";
    s_now = 5750000;
    FX_CallHostMethod(host, "step", 0, nullptr);
    EXPECT_EQ(host->elapsed, 750000);
    EXPECT_FALSE(FX_CallHostMethod(host, "no_such_method", 0, nullptr));
}

TEST_F(FilterHostTest, ParametersAreStoredAsPassedUnderTheirNames) {
    auto* fx = new FXStruct();
    fx->info = &info_;
    fx->SetHost(new FilterHost(-1, &info_));
    EXPECT_EQ(FXStruct_GetParameter(fx, "g_other"), nullptr) << "not a parameter of the definition";
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "not a number");
    EXPECT_TRUE(FXStruct_SetParameter(fx, "g_level", &text)) << "no type check";
    RValue_Free(&text);
    RValue* v = FXStruct_GetParameter(fx, "g_level");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(RValue_GetKind(v), RVK_String);
    RValue n = RValue_Real(2);
    EXPECT_FALSE(FXStruct_SetParameter(fx, "g_other", &n));
    EXPECT_FALSE(FXStruct_SetParameter(fx, "g_level", nullptr));
    fx->SetHost(nullptr);
    EXPECT_EQ(FXStruct_GetParameter(fx, "g_level"), nullptr) << "no host";
}

// A single-layer pass run by hand inside a draw event, around what the layer's own drawing does to the target.
class FilterPassTest : public FilterHostTest {
  protected:
    void SetUp() override {
        FilterHostTest::SetUp();
        setenv("TAVELL_GL_DEBUG", "1", 1);
        errorsBefore_ = OS_D3D11_GLErrorCount();
        Graphics_ResetForTest();
        ASSERT_TRUE(GR_D3D_Init());
        ASSERT_TRUE(Start_Frame());
        g_EffectsManager.frameCounter = 0;
        savedType_ = g_EventType;
        savedNumber_ = g_EventNumber;
        g_EventType = EVENT_DRAW;
        g_EventNumber = 0;
    }
    void TearDown() override {
        g_EventType = savedType_;
        g_EventNumber = savedNumber_;
        TempSurfacePool_FreeAll();
        GR_Surface_FreeAll();
        GR_D3D_EndScene();
        GR_D3D_Shutdown();
        Graphics_ResetForTest();
        EXPECT_EQ(OS_D3D11_GLErrorCount(), errorsBefore_) << "the debug output reported errors";
        FilterHostTest::TearDown();
    }
    static int32_t InUse() {
        int32_t n = 0;
        for (TempSurfaceEntry* e : g_EffectsManager.pool) n += e && e->inUse ? 1 : 0;
        return n;
    }
    uint32_t errorsBefore_ = 0;
    int32_t savedType_ = 0, savedNumber_ = 0;
};

// What the layer does between layer_begin and layer_end; every frame must leave the pool, the render-state stack
// and the target stack as they were, also when the layer resets the target the pass set (or frees its surface).
TEST_F(FilterPassTest, ThePassEndsCleanlyWhateverTheLayerDidToTheTarget) {
    enum Layer { kBalanced, kResetsTarget, kResetsAndSetsItsOwn, kFreesTheSurface };
    const struct {
        const char* name;
        Layer layer;
        bool outerTarget;  // the room draws into a surface of its own (otherwise with no target set)
    } kCases[] = {
        {"balanced, into a surface", kBalanced, true},
        {"balanced, with no target", kBalanced, false},
        {"layer resets the target, into a surface", kResetsTarget, true},
        {"layer resets the target, with no target", kResetsTarget, false},
        {"layer resets and sets a surface of its own", kResetsAndSetsItsOwn, true},
        {"layer frees the pass's surface", kFreesTheSurface, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* host = new FilterHost(-1, &info_);
        host->SetInt("bvAffectsSingleLayerOnly", 1, 0);
        const int32_t outer = c.outerTarget ? GR_Surface_Create(64, 48, -1, kTexFormat_RGBA8) : -1;
        const int32_t own = GR_Surface_Create(16, 16, -1, kTexFormat_RGBA8);
        if (outer != -1) ASSERT_TRUE(GR_Surface_SetTarget(0, outer, -1));
        const int32_t depthBefore = RenderStateManager::s_data.count;
        const int32_t targetsBefore = g_Surfaces.stackCount;
        for (int frame = 0; frame < 40; ++frame) {
            ASSERT_TRUE(FX_CallHostMethod(host, "layer_begin", 0, nullptr));
            const int32_t pass = host->temporarySurface;
            ASSERT_NE(pass, -1);
            ASSERT_EQ(g_Surfaces.stageTargets[0], pass);
            if (c.layer == kResetsTarget || c.layer == kResetsAndSetsItsOwn) GR_Surface_ResetTarget();
            if (c.layer == kResetsAndSetsItsOwn) GR_Surface_SetTarget(0, own, -1);
            if (c.layer == kFreesTheSurface) {
                GR_Surface_ResetTarget();
                GR_Surface_Free(pass);
                GR_Surface_Remove(pass);
            }
            ASSERT_TRUE(FX_CallHostMethod(host, "layer_end", 0, nullptr));
            if (c.layer == kResetsAndSetsItsOwn) {
                EXPECT_EQ(g_Surfaces.stageTargets[0], own) << "the layer's own target is left to the layer";
                GR_Surface_ResetTarget();
            }
            EXPECT_EQ(host->temporarySurface, -1);
            EXPECT_EQ(InUse(), 0) << "frame " << frame;
            EXPECT_EQ(RenderStateManager::s_data.count, depthBefore) << "frame " << frame;
            EXPECT_EQ(g_Surfaces.stackCount, targetsBefore) << "frame " << frame;
            EXPECT_EQ(g_Surfaces.stageTargets[0], outer) << "frame " << frame;
            TempSurfacePool_Maintain();
            g_EffectsManager.frameCounter++;
            if (HasFailure()) break;
        }
        EXPECT_LE(g_EffectsManager.pool.size(), 1u) << "one pooled surface serves every frame";
        if (outer != -1) GR_Surface_ResetTarget();
        TempSurfacePool_FreeAll();
        GR_Surface_FreeAll();
        if (HasFailure()) break;
    }
}

}  // namespace
