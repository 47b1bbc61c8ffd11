// A filter host without a shader: its methods as own properties, its clock counted from its first step (a clock
// of the test's own), and the parameters of an FX object stored on it as passed and read back only by name.
#include <string>

#include "core/Timing.h"
#include "particles/EffectsManager.h"
#include "particles/FilterHost.h"
#include "script/RValue.h"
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

}  // namespace
