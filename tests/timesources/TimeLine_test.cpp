// Timelines: the TMLN reader and writer, the moment arrays, and the timeline pass that runs moments for the
// instances whose timeline runs.
#include <cstring>

#include "core/MemoryManager.h"
#include "instances/CTimeLine.h"
#include "tests/instances/InstancesFixture.h"
#include "tools/lib/TimelineChunkWriter.h"

class TimeLineTest : public InstancesTest {
  protected:
    void SetUp() override {
        InstancesTest::SetUp();
        TimeLine_RegisterChunk();
    }
    void TearDown() override {
        TimeLine_FreeAll();
        InstancesTest::TearDown();
    }

    // Loads the code, one object type without events, and the timelines; the timelines' moment specs name code
    // by its name in `codeOf` order: moments[i].code is an index into `codes` (-1 none).
    bool LoadTimelines(const std::string& code, std::vector<TimelineSpec> timelines,
                       const std::vector<std::string>& codes = {}) {
        GameDataWriter w;
        std::string err;
        index_.clear();
        if (!code.empty() && !Assembler_Assemble(code, w, &err, &index_)) {
            ADD_FAILURE() << "assembler: " << err;
            return false;
        }
        for (TimelineSpec& t : timelines)
            for (TimelineMomentSpec& m : t.moments)
                if (m.code >= 0) m.code = Code(codes[static_cast<size_t>(m.code)]);
        ObjectSpec o;
        o.name = "obj_runner";
        ObjectChunk_Add(w, {o});
        TimelineChunk_Add(w, timelines);
        file_ = w.Build();
        if (!GameData_LoadBuffer(file_.data(), file_.size())) {
            ADD_FAILURE() << "load: " << GameData_FailText();
            return false;
        }
        return true;
    }

    // An instance in the current room running timeline `index` from position 0.
    CInstance* Runner(int32_t index, float speed, bool loop) {
        CInstance* inst = Create(0);
        Instance_SetTimelineIndex(inst, index);
        Instance_SetTimelinePosition(inst, 0);
        Instance_SetTimelineSpeed(inst, speed);
        inst->instanceFlags |= kInstanceFlag_TimelineRunning;
        if (loop) inst->instanceFlags |= kInstanceFlag_TimelineLoops;
        return inst;
    }

    // Runs `steps` timeline passes; the moments that ran, as (pass number from 1, moment time).
    std::vector<std::pair<int, int>> Steps(int steps) {
        std::vector<std::pair<int, int>> ran;
        for (int s = 1; s <= steps; ++s) {
            EventLog().clear();
            Timeline_StepAll();
            for (const EventLogEntry& e : EventLog()) {
                EXPECT_EQ(e.type, kEventType_TimeLine);
                EXPECT_EQ(e.number, static_cast<int32_t>(e.arg));
                ran.emplace_back(s, e.number);
            }
        }
        return ran;
    }

    // Code that logs each moment's time as its argument.
    static std::string MomentCode(const std::vector<int>& times) {
        std::string text;
        for (int t : times) text += LogHandler("bvl_Timeline_tl_" + std::to_string(t), t);
        return text;
    }
    static std::vector<std::string> MomentNames(const std::vector<int>& times) {
        std::vector<std::string> names;
        for (int t : times) names.push_back("bvl_Timeline_tl_" + std::to_string(t));
        return names;
    }
};

TEST_F(TimeLineTest, ReaderBuildsTimelinesNamesAndEmptyMoments) {
    TimelineSpec a;
    a.name = "tl_a";
    a.moments = {{0, 0}, {5, -1}, {9, 0, true}};
    TimelineSpec hole;
    hole.present = false;
    TimelineSpec empty;
    empty.name = "tl_empty";
    ASSERT_TRUE(LoadTimelines(MomentCode({0}), {a, hole, empty}, MomentNames({0})));

    ASSERT_EQ(g_TimeLines.count, 3u);
    ASSERT_EQ(g_TimeLineNames.count, 3);
    CTimeLine* t = TimeLine_Find(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->self, t);
    ASSERT_EQ(t->MomentCount(), 3);
    EXPECT_EQ(t->MomentTime(1), 5);
    const CEvent* withCode = reinterpret_cast<const CEvent*>(t->MomentAction(0));
    const CEvent* noCode = reinterpret_cast<const CEvent*>(t->MomentAction(1));
    const CEvent* noList = reinterpret_cast<const CEvent*>(t->MomentAction(2));
    ASSERT_TRUE(withCode && noCode && noList);
    EXPECT_NE(withCode->code, nullptr);
    EXPECT_EQ(noCode->code, nullptr);
    EXPECT_EQ(noList->code, nullptr);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_a");
    EXPECT_EQ(TimeLine_Find(1), nullptr);
    EXPECT_EQ(TimeLine_GetName(1), nullptr);
    EXPECT_EQ(TimeLine_Find(2)->MomentCount(), 0);
    EXPECT_EQ(TimeLine_Find(3), nullptr);
    EXPECT_EQ(TimeLine_Find(-1), nullptr);

    // A loaded name is left in the file; the slot is cleared.
    const char* name = TimeLine_GetName(0);
    TimeLine_FreeName(&g_TimeLineNames, 0);
    EXPECT_EQ(TimeLine_GetName(0), nullptr);
    EXPECT_STREQ(name, "tl_a");
    // A name copied at run time is freed.
    g_TimeLineNames.items[1] = MemoryManager::StrDup("tl_runtime");
    TimeLine_FreeName(&g_TimeLineNames, 1);
    EXPECT_EQ(TimeLine_GetName(1), nullptr);
}

TEST_F(TimeLineTest, ClearDropsScriptMomentsAndFreesLoadedOnes) {
    TimelineSpec a;
    a.moments = {{0, 0}, {10, 0}};
    ASSERT_TRUE(LoadTimelines(MomentCode({0}), {a}, MomentNames({0})));
    CTimeLine* t = TimeLine_Find(0);
    // A moment added by script between the two: script 5 coded as 11.
    ASSERT_TRUE(CTimeLine::InsertMomentTime(&t->times, 1, 4));
    ASSERT_TRUE(t->actions.SetLength(3));
    t->actions.Set(2, t->actions.At(1));
    t->actions.Set(1, 5 * 2 + 1);
    EXPECT_EQ(t->MomentTime(0), 0);
    EXPECT_EQ(t->MomentTime(1), 4);
    EXPECT_EQ(t->MomentTime(2), 10);
    EXPECT_FALSE(CTimeLine::InsertMomentTime(&t->times, 5, 1));  // past the end

    t->Clear();
    EXPECT_EQ(t->MomentCount(), 0);
    EXPECT_EQ(t->actions.count, 0u);
    EXPECT_EQ(t->actions.items, nullptr);
}

TEST_F(TimeLineTest, MalformedChunksFailTheLoadWithAMessage) {
    struct Case {
        const char* what;
        void (*build)(ChunkBuilder& c);
        const char* message;
    } cases[] = {
        {"moment count past the file",
         [](ChunkBuilder& c) {
             c.U32(1);
             c.Offset(8);
             c.U32(0);
             c.U32(0x10000000u);
         },
         "TMLN: the 268435456 moments of timeline 0 lie outside the file"},
        {"entry outside the file",
         [](ChunkBuilder& c) {
             c.U32(1);
             c.U32(0x7FFFFFF0u);
         },
         "TMLN: timeline 0 at offset 2147483632 lies outside the file"},
        {"count past the chunk",
         [](ChunkBuilder& c) { c.U32(50); },
         "TMLN"},
    };
    for (const Case& k : cases) {
        GameDataWriter w;
        k.build(w.AddChunk("TMLN"));
        std::vector<uint8_t> file = w.Build();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(GameData_LoadBuffer(file.data(), file.size())) << k.what;
        ::testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string(GameData_FailText()).find(k.message), std::string::npos)
            << k.what << ": " << GameData_FailText();
        TimeLine_FreeAll();
    }
}

TEST_F(TimeLineTest, MomentsRunAtTheirStepsAndLoopWhenTold) {
    TimelineSpec t;
    t.name = "tl_steps";
    t.moments = {{0, 0}, {5, 1}, {10, 2}};
    ASSERT_TRUE(LoadTimelines(MomentCode({0, 5, 10}), {t}, MomentNames({0, 5, 10})));
    EnterRoom();
    CInstance* once = Runner(0, 1, false);
    ASSERT_NE(once, nullptr);
    // Pass n covers positions [n-1, n): moment 0 in pass 1, 5 in pass 6, 10 in pass 11, then nothing.
    EXPECT_EQ(Steps(14), (std::vector<std::pair<int, int>>{{1, 0}, {6, 5}, {11, 10}}));
    EXPECT_EQ(once->pathRecord->timelinePosition, 14);
    EXPECT_EQ(EventLog().size(), 0u);

    // With loop on, the position returns to 0 once it passes the last moment.
    Instance_SetTimelinePosition(once, 0);
    once->instanceFlags |= kInstanceFlag_TimelineLoops;
    EXPECT_EQ(Steps(13), (std::vector<std::pair<int, int>>{{1, 0}, {6, 5}, {11, 10}, {12, 0}}));

    // A stopped timeline runs nothing.
    once->instanceFlags &= ~kInstanceFlag_TimelineRunning;
    EXPECT_TRUE(Steps(3).empty());
}

TEST_F(TimeLineTest, SpeedTwoAndNegativeSpeeds) {
    TimelineSpec t;
    t.moments = {{0, 0}, {1, 1}, {2, 2}};
    ASSERT_TRUE(LoadTimelines(MomentCode({0, 1, 2}), {t}, MomentNames({0, 1, 2})));
    EnterRoom();
    CInstance* inst = Runner(0, 2, true);
    EXPECT_EQ(Steps(2), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(inst->pathRecord->timelinePosition, 0);  // 4 passed 2: back to 0

    // Descending from 2: moments 2 and 1 in the first pass (the window (0, 2]: the moment at 0 is the next pass's).
    Instance_SetTimelinePosition(inst, 2);
    Instance_SetTimelineSpeed(inst, -2);
    std::vector<std::pair<int, int>> ran = Steps(1);
    EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));
    EXPECT_EQ(inst->pathRecord->timelinePosition, 0);
    // The window (-0.5, 1.5] holds moments 1 and 0; below 0 with loop on, the position becomes the last moment's
    // time.
    Instance_SetTimelinePosition(inst, 1.5f);
    EXPECT_EQ(Steps(1), (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));
    EXPECT_EQ(inst->pathRecord->timelinePosition, 2);

    // Speed 0 runs the moments between the previous position and the position a script set.
    Instance_SetTimelineSpeed(inst, 0);
    Instance_SetTimelinePositionPrevious(inst, 0);
    Instance_SetTimelinePosition(inst, 2);
    EXPECT_EQ(Steps(1), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));
    EXPECT_EQ(inst->pathRecord->timelinePositionPrevious, 2);
}

TEST_F(TimeLineTest, PassSkipsInstancesWithoutARunningTimeline) {
    TimelineSpec t;
    t.moments = {{0, 0}};
    ASSERT_TRUE(LoadTimelines(MomentCode({0}), {t}, MomentNames({0})));
    EnterRoom();
    CInstance* noRecord = Create(0);
    noRecord->instanceFlags |= kInstanceFlag_TimelineRunning;
    CInstance* missing = Runner(7, 1, false);  // names no timeline
    CInstance* deactivated = Runner(0, 1, false);
    deactivated->instanceFlags |= kInstanceFlag_Deactivated;
    CInstance* runs = Runner(0, 1, false);
    Steps(1);
    EXPECT_EQ(noRecord->pathRecord, nullptr);
    EXPECT_EQ(missing->pathRecord->timelinePosition, 0);
    EXPECT_EQ(deactivated->pathRecord->timelinePosition, 0);
    EXPECT_EQ(runs->pathRecord->timelinePosition, 1);
}
