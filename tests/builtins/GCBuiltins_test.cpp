// The collector built-ins: the switches and the target frame time they set, a requested collection that runs
// while the collector is disabled, and the statistics struct.
#include <gtest/gtest.h>

#include "script/GC.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

class GCBuiltins : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        saved_ = g_GC;
    }
    void TearDown() override {
        g_GC.enabled = saved_.enabled;
        g_GC.timeTarget = saved_.timeTarget;
        LibraryTest::TearDown();
    }
    std::string Stat(const char* member) {
        return Show(CallNamed("struct_get", {Arg(CallNamed("gc_get_stats", {})), member}));
    }
    GCStatus saved_{};
};

TEST_F(GCBuiltins, SwitchesAndTheTargetFrameTime) {
    EXPECT_EQ(ShowNamed("gc_get_target_frame_time", {}), "i64:100");
    CallNamed("gc_target_frame_time", {-5});
    EXPECT_EQ(ShowNamed("gc_get_target_frame_time", {}), "i64:0");
    CallNamed("gc_target_frame_time", {Arg(RValue_Int64(2500))});
    EXPECT_EQ(g_GC.timeTarget, 2500);
    EXPECT_EQ(ShowNamed("gc_is_enabled", {}), "#1"); // a number, not a bool
    CallNamed("gc_enable", {0});
    EXPECT_EQ(ShowNamed("gc_is_enabled", {}), "#0");
}

TEST_F(GCBuiltins, ARequestedCollectionRunsWhileDisabledAndFillsTheStatistics) {
    g_GC.timeTarget = 1000000; // a whole collection in one step
    CallNamed("gc_enable", {0});
    GC_Step(-1); // disabled and nothing requested: no collection
    EXPECT_EQ(Stat("objects_touched"), "#0");
    EXPECT_EQ(Stat("objects_collected"), "#0");
    EXPECT_EQ(Stat("traversal_time"), "#0");
    EXPECT_EQ(Stat("num_generations"), "#5");
    for (int i = 0; i < 200; ++i)
        CallNamed("@@NewObject@@", {}); // garbage once the results are released
    const int32_t frames = g_GCFrameCounter;
    CallNamed("gc_collect", {});
    GC_Step(-1);
    EXPECT_EQ(Stat("generation_collected"), "#3");
    EXPECT_NE(Stat("objects_touched"), "#0");
    EXPECT_EQ(g_GCFrameCounter, frames + 1);
    // Read after the collections: values the test holds are no roots of the collector.
    const RValue& counts = CallNamed("struct_get", {Arg(CallNamed("gc_get_stats", {})), "num_objects_in_generation"});
    ASSERT_EQ(RValue_GetKind(&counts), uint32_t(RVK_Array));
    EXPECT_EQ(counts.arr->length, 5);
}

} // namespace
