// The time-source tree on a simulated clock: periods, repetitions, units, expiry, state changes down the tree,
// and deletion deferred while a callback runs.
#include "tests/timesources/TimeSourceFixture.h"

class TimeSourceTreeTest : public TimeSourceTest {
  protected:
    // Steps the clock `steps` times by `tick` and returns the times (µs) at which the source fired.
    std::vector<uint64_t> Run(int32_t id, int steps, uint64_t tick, int64_t delta = -1) {
        std::vector<uint64_t> times;
        for (int i = 0; i < steps; ++i) {
            TimeSource* s = Source(id);
            const int64_t before = s ? s->repetitionsCompleted : 0;
            Advance(tick, delta);
            s = Source(id);
            if (s && s->repetitionsCompleted > before) times.push_back(now_);
        }
        return times;
    }
};

TEST_F(TimeSourceTreeTest, HalfSecondSourceWithThreeRepetitionsFiresThreeTimesThenStops) {
    const int32_t id = Create(kTimeSourceId_Global, 0.5, 0, 3);
    ASSERT_GE(id, 3);
    Call("time_source_start", {Ref(id)});
    EXPECT_EQ(Run(id, 25, 100000), (std::vector<uint64_t>{500000, 1000000, 1500000}));

    EXPECT_EQ(Call("time_source_get_state", {Ref(id)}).result.real, kTimeSourceState_Stopped);
    EXPECT_EQ(Call("time_source_get_reps_remaining", {Ref(id)}).result.real, 0);
    EXPECT_EQ(Call("time_source_get_reps_completed", {Ref(id)}).result.real, 3);
    EXPECT_EQ(Call("time_source_get_time_remaining", {Ref(id)}).result.real, 0);

    // Starting again restores the three repetitions.
    Call("time_source_start", {Ref(id)});
    EXPECT_EQ(Call("time_source_get_reps_remaining", {Ref(id)}).result.real, 3);
    EXPECT_EQ(Run(id, 5, 100000).size(), 1u);
}

TEST_F(TimeSourceTreeTest, TicksWithoutAStepAccumulateOnTheTickFedRoots) {
    const int32_t id = Create(kTimeSourceId_Global, 0.5, 0, -1);
    Call("time_source_start", {Ref(id)});
    TimeSource_AddTickTime(300000);
    TimeSource_AddTickTime(300000);  // two ticks, no step: nothing is lost
    TimeSource_Step(0);
    EXPECT_EQ(Source(id)->repetitionsCompleted, 1);
    EXPECT_EQ(Source(id)->progress, 100000);  // the remainder carries over
}

TEST_F(TimeSourceTreeTest, GameRootCountsOnlyTheStepsDeltaTime) {
    const int32_t game = Create(kTimeSourceId_Game, 0.5, 0, -1);
    const int32_t global = Create(kTimeSourceId_Global, 0.5, 0, -1);
    Call("time_source_start", {Ref(game)});
    Call("time_source_start", {Ref(global)});
    // Real time passes while the step reports no game time: only the global source fires.
    EXPECT_EQ(Run(game, 10, 100000, 0).size(), 0u);
    EXPECT_EQ(Source(global)->repetitionsCompleted, 2);
    EXPECT_EQ(Run(game, 10, 100000, 100000).size(), 2u);
}

TEST_F(TimeSourceTreeTest, FrameSourceTruncatesItsPeriodAndFiresOnFrameCounts) {
    CallOutcome made = Call("time_source_create", {Ref(0), RValue_Real(2.7), RValue_Real(1), Callback(), Array({}),
                                                   RValue_Real(-1)});
    EXPECT_EQ(made.console, "Warning: Non-integral period for a frame-based time source will be converted to an "
                            "integer.\n");
    const int32_t id = IdOf(made.result);
    EXPECT_EQ(Call("time_source_get_period", {Ref(id)}).result.real, 2);
    Call("time_source_start", {Ref(id)});
    // Frames count steps whatever the elapsed time.
    std::vector<uint64_t> times = Run(id, 7, 1);
    EXPECT_EQ(times, (std::vector<uint64_t>{2, 4, 6}));

    CallOutcome low = Call("time_source_create", {Ref(0), RValue_Real(0.2), RValue_Real(1), Callback()});
    EXPECT_EQ(low.console, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    EXPECT_EQ(Call("time_source_get_period", {low.result}).result.real, 1);
    CallOutcome tiny = Call("time_source_create", {Ref(0), RValue_Real(0), RValue_Real(0), Callback()});
    EXPECT_EQ(tiny.console, "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    EXPECT_EQ(Source(IdOf(tiny.result))->period, 1);
    CallOutcome huge = Call("time_source_create", {Ref(0), RValue_Real(1e300), RValue_Real(0), Callback()});
    EXPECT_EQ(Source(IdOf(huge.result))->period, kTimeSourceMaxPeriod);
}

TEST_F(TimeSourceTreeTest, NearestExpiryFiresEarlyAndCarriesTheDebt) {
    const int32_t id = Create(kTimeSourceId_Global, 1.0, 0, -1, kTimeSourceExpiry_Nearest);
    Call("time_source_start", {Ref(id)});
    for (int i = 0; i < 19; ++i) Advance(50000);  // 0.95 s: 0.05 s left is not nearer than 0.05 s late
    EXPECT_EQ(Source(id)->repetitionsCompleted, 0);
    Advance(40000);  // 0.99 s: 0.01 s left is nearer than 0.03 s late
    EXPECT_EQ(Source(id)->repetitionsCompleted, 1);
    EXPECT_EQ(Source(id)->progress, -10000);

    // The same timing with expiry "after" waits for the next step.
    const int32_t after = Create(kTimeSourceId_Global, 1.0, 0, -1, kTimeSourceExpiry_After);
    Call("time_source_start", {Ref(after)});
    Advance(990000);
    EXPECT_EQ(Source(after)->repetitionsCompleted, 0);
    Advance(40000);
    EXPECT_EQ(Source(after)->repetitionsCompleted, 1);
    EXPECT_EQ(Source(after)->progress, 30000);
}

TEST_F(TimeSourceTreeTest, StateChangesReachTheDescendants) {
    const int32_t parent = Create(kTimeSourceId_Game, 1.0, 0, -1);
    const int32_t child = Create(parent, 1.0, 0, -1);
    const int32_t grandchild = Create(child, 1.0, 0, -1);
    auto state = [&](int32_t id) { return Source(id)->state; };

    Call("time_source_start", {Ref(parent)});  // every descendant, though never started
    EXPECT_EQ(state(child), kTimeSourceState_Active);
    EXPECT_EQ(state(grandchild), kTimeSourceState_Active);

    Call("time_source_pause", {Ref(parent)});
    EXPECT_EQ(state(parent), kTimeSourceState_Paused);
    EXPECT_EQ(state(grandchild), kTimeSourceState_Paused);
    EXPECT_TRUE(Run(grandchild, 30, 100000).empty());  // paused sources count nothing

    Call("time_source_resume", {Ref(parent)});
    EXPECT_EQ(state(grandchild), kTimeSourceState_Active);
    EXPECT_EQ(Run(grandchild, 10, 100000).size(), 1u);

    // Pausing the game root pauses everything under it; get_state reads the root's own state.
    Call("time_source_pause", {Ref(kTimeSourceId_Game)});
    EXPECT_EQ(Call("time_source_get_state", {Ref(kTimeSourceId_Game)}).result.real, kTimeSourceState_Paused);
    EXPECT_EQ(state(child), kTimeSourceState_Paused);
    Call("time_source_start", {Ref(kTimeSourceId_Game)});
    EXPECT_EQ(state(grandchild), kTimeSourceState_Active);

    Call("time_source_stop", {Ref(parent)});
    EXPECT_EQ(state(child), kTimeSourceState_Stopped);
    EXPECT_EQ(Source(child)->progress, 0);
    Call("time_source_reset", {Ref(parent)});
    EXPECT_EQ(state(parent), kTimeSourceState_Initial);
    EXPECT_EQ(state(grandchild), kTimeSourceState_Initial);
}

TEST_F(TimeSourceTreeTest, DestroyingASourceInItsCallbackWaitsForTheUpdate) {
    const int32_t parent = Create(kTimeSourceId_Global, 1.0, 0, -1);
    const int32_t child = Create(parent, 1.0, 0, -1);
    TimeSource* running = Source(child);
    running->inCallback = 1;  // as while its callback runs

    CallOutcome o = Call("time_source_destroy", {Ref(parent), RValue_Bool(true)});
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(TimeSource_Find(parent), nullptr);  // out of the registry at once
    EXPECT_EQ(TimeSource_Find(child), nullptr);
    ASSERT_EQ(g_TimeSourceGlobalRoot->children.size(), 1u);  // but still in the tree, marked
    EXPECT_TRUE(static_cast<TimeSource*>(g_TimeSourceGlobalRoot->children[0])->destroyPending);

    running->inCallback = 0;
    Advance(1000);
    EXPECT_TRUE(g_TimeSourceGlobalRoot->children.empty());
}

TEST_F(TimeSourceTreeTest, CallbacksRunWithTheirArguments) {
    if (!CallsRun()) GTEST_SKIP() << "the call layer does not run callable values";
    CallOutcome made = Call("time_source_create", {Ref(0), RValue_Real(0.1), RValue_Real(0), Callback(),
                                                   Array({7, 8}), RValue_Real(2)});
    Call("time_source_start", {made.result});
    Run(IdOf(made.result), 5, 100000);
    EXPECT_EQ(TSTest_Calls(), (std::vector<std::vector<double>>{{7, 8}, {7, 8}}));
}

// With copy-on-write arrays, the source keeps a copy of its argument array: the game's array keeps the count of
// the values that hold it, so that it is neither written in place by another writer nor freed while held.
TEST_F(TimeSourceTreeTest, TheArgumentArrayKeepsItsCountWhenArraysCopyOnWrite) {
    struct CopyOnWrite {
        CopyOnWrite() { g_ArrayCopyOnWrite = true; }
        ~CopyOnWrite() { g_ArrayCopyOnWrite = false; }
    } mode;
    RValue args = Array({7, 8});
    ASSERT_EQ(args.arr->refCount, 1);
    CallOutcome made = Call("time_source_create", {Ref(0), RValue_Real(0.1), RValue_Real(0), Callback(), args,
                                                   RValue_Real(2)});
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(args.arr->refCount, 1);
    Call("time_source_reconfigure", {made.result, RValue_Real(0.2), RValue_Real(0), Callback(), args});
    EXPECT_EQ(args.arr->refCount, 1);
}
