// The order of the frame's step: the 22 phases traced in order through a game whose events log themselves, the
// events of each phase where they belong, and a room change that ends the step at once.
#include "tests/frame/FrameFixture.h"

#include "input/IO.h"
#include "input/InputState.h"
#include "game/Window.h"

using namespace frametest;

namespace {

void RecordPhase(int32_t phase) { g_log.push_back({-1, -100, phase}); }

Entry P(int32_t phase) { return {-1, -100, phase}; }

// Every event the step's phases can send to an instance without sprites, views or physics.
ObjectDef Tracer(const std::string& stepExtra = "") {
    return {"tracer",
            {{EVENT_STEP, 1, ""},
             {EVENT_ALARM, 0, ""},
             {EVENT_KEYBOARD, 65, ""},
             {EVENT_KEYPRESS, 65, ""},
             {EVENT_KEYBOARD, 1, ""},
             {EVENT_KEYPRESS, 1, ""},
             {EVENT_KEYRELEASE, 0, ""},
             {EVENT_MOUSE, 50, ""},
             {EVENT_MOUSE, 53, ""},
             {EVENT_STEP, 0, stepExtra},
             {EVENT_OTHER, 0, ""},
             {EVENT_OTHER, 72, ""},
             {EVENT_STEP, 2, ""}}};
}

}  // namespace

class StepOrderTest : public FrameTest {};

TEST_F(StepOrderTest, EveryPhaseRunsInOrderWithItsEvents) {
    Build({Tracer()}, {{{0, -10, 0}}});
    CInstance* a = First();
    ASSERT_NE(a, nullptr);
    const int32_t id = a->id;
    a->alarm[0] = 1;
    IO_Update();  // the run's first latch takes the frame copy over; input from here on reaches the frame
    Input_KeyDown(65, false);
    IO_MouseButtonDown(1, 5, 5);
    const int32_t map = DSMap_CreateFromValues(1, "status", 5.0, nullptr);
    Async_PostEventMap(map, 72);
    const int32_t drawn = g_DrawnFrames;

    g_StepPhaseObserver = RecordPhase;
    Frame_Run();

    std::vector<Entry> expected = {
        P(1), P(2), P(3), E(id, 3, 1), P(4), P(5), P(6), P(7), E(id, 2, 0), P(8),
        E(id, 5, 65), E(id, 9, 65), E(id, 5, 1), E(id, 9, 1), E(id, 10, 0), P(9), P(10),
        E(id, 6, 53), E(id, 6, 50), P(11), P(12), P(13), E(id, 3, 0), P(14), P(15), P(16),
        E(id, 7, 0), P(17), E(id, 7, 72), P(18), P(19), E(id, 3, 2), P(20), P(21), P(22),
    };
    EXPECT_EQ(g_log, expected);
    // The async event saw its map, which is gone afterwards.
    for (const Entry& e : g_log)
        if (e.type == 7 && e.number == 72) {
            EXPECT_EQ(e.asyncLoad, map);
            EXPECT_EQ(e.status, 5.0);
        }
    EXPECT_EQ(DSMap_Get(map), nullptr);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(g_DrawnFrames, drawn + 1);

    // Next frame: the key is held (no press), the alarm is idle, the instance is still outside (no new event).
    g_log.clear();
    Frame_Run();
    std::vector<Entry> events;
    for (const Entry& e : g_log)
        if (e.type != -100) events.push_back(e);
    std::vector<Entry> second = {E(id, 3, 1), E(id, 5, 65), E(id, 5, 1), E(id, 9, 0), E(id, 10, 0),
                                 E(id, 6, 50), E(id, 3, 0), E(id, 3, 2)};
    // (9, 0) has no handler: it is not logged.
    second.erase(second.begin() + 3);
    EXPECT_EQ(events, second);
}

TEST_F(StepOrderTest, RoomChangeInStepEndsTheStepAtOnce) {
    Build({Tracer(GotoCode(1))}, {{{0, -10, 0}}, {}});
    const int32_t id = First()->id;
    const int32_t drawn = g_DrawnFrames;
    g_StepPhaseObserver = RecordPhase;
    Frame_Run();
    // No key is down: only the no-key release form has a handler.
    std::vector<Entry> expected = {P(1), P(2), P(3), E(id, 3, 1), P(4), P(5), P(6), P(7), P(8),
                                   E(id, 10, 0), P(9), P(10), P(11), P(12), P(13), E(id, 3, 0)};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(g_PendingRoom, 1);
    EXPECT_EQ(g_DrawnFrames, drawn);  // no draw while the room change is pending

    // The change happens at the end of the tick.
    EXPECT_FALSE(Frame_ProcessPendingRoom());
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(StepOrderTest, RoomChangeInBeginStepSkipsEverythingAfterIt) {
    ObjectDef o{"o", {{EVENT_STEP, 1, GotoCode(1)}, {EVENT_STEP, 0, ""}, {EVENT_STEP, 2, ""}}};
    Build({o}, {{{0, 10, 10}}, {}});
    const int32_t id = First()->id;
    g_StepPhaseObserver = RecordPhase;
    Frame_Run();
    EXPECT_EQ(g_log, (std::vector<Entry>{P(1), P(2), P(3), E(id, 3, 1)}));
}

TEST_F(StepOrderTest, AlarmsCountDownAndFireAtZero) {
    ObjectDef o{"o", {{EVENT_ALARM, 0, ""}, {EVENT_ALARM, 11, ""}}};
    Build({o}, {{{0, 10, 10}, {0, 20, 20}}});
    CInstance* a = First();
    CInstance* b = a->roomNext;
    a->alarm[0] = 2;
    b->alarm[0] = 0;  // decreased to -1, never fires
    b->alarm[11] = 1;
    Frame_Update();
    EXPECT_EQ(g_log, (std::vector<Entry>{E(b->id, 2, 11)}));
    EXPECT_EQ(a->alarm[0], 1);
    EXPECT_EQ(b->alarm[0], -1);
    g_log.clear();
    Frame_Update();
    EXPECT_EQ(g_log, (std::vector<Entry>{E(a->id, 2, 0)}));
    g_log.clear();
    Frame_Update();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(a->alarm[0], -1);
}

TEST_F(StepOrderTest, InstanceCreatedInStepWaitsForTheNextPass) {
    ObjectDef o{"o", {{EVENT_STEP, 0, kHookCode}}};
    Build({o}, {{{0, 10, 10}}});
    g_hook = [](CInstance*) {
        if (Room_Current()->activeInstances.count < 2) Instance_CreateDepth(0, 5, 5, 0, nullptr, nullptr);
    };
    const int32_t id = First()->id;
    HandleStep(0);
    EXPECT_EQ(g_log, (std::vector<Entry>{E(id, 3, 0)}));
    g_log.clear();
    HandleStep(0);
    ASSERT_EQ(g_log.size(), 2u);
}

TEST_F(StepOrderTest, OutsideRoomFiresOncePerExcursionAndBoundaryEveryStep) {
    ObjectDef o{"o", {{EVENT_OTHER, 0, ""}, {EVENT_OTHER, 1, ""}}};
    Build({o}, {{{0, 10, 10}}});
    CInstance* a = First();
    const int32_t id = a->id;
    auto other = [&] {
        g_log.clear();
        HandleOther();
        return g_log;
    };
    EXPECT_TRUE(other().empty());
    a->x = -1;  // without a box, outside is also crossing the boundary
    EXPECT_EQ(other(), (std::vector<Entry>{E(id, 7, 0), E(id, 7, 1)}));
    EXPECT_EQ(other(), (std::vector<Entry>{E(id, 7, 1)}));
    a->x = 10;
    EXPECT_TRUE(other().empty());
    a->y = 481;
    EXPECT_EQ(other(), (std::vector<Entry>{E(id, 7, 0), E(id, 7, 1)}));
}

TEST_F(StepOrderTest, MotionAppliesFrictionGravityAndSpeed) {
    Build({{"o", {}}}, {{{0, 100, 100}}});
    CInstance* a = First();
    a->hspeed = 3;
    a->speed = 3;
    a->direction = 0;
    a->friction = 1;
    EXPECT_FALSE(HandleInstanceMovement(false));
    EXPECT_FLOAT_EQ(a->x, 102);  // speed 3 - friction 1
    EXPECT_FLOAT_EQ(a->y, 100);
    a->friction = 5;  // would cross zero: stops
    HandleInstanceMovement(false);
    EXPECT_FLOAT_EQ(a->speed, 0);
    EXPECT_FLOAT_EQ(a->x, 102);
    a->friction = 0;
    a->gravity = 1;
    a->gravity_direction = 270;  // down
    HandleInstanceMovement(false);
    EXPECT_FLOAT_EQ(a->vspeed, 1);
    EXPECT_FLOAT_EQ(a->y, 101);
}

TEST_F(StepOrderTest, PausedStateLastsOneFrame) {
    Build({{"o", {}}}, {{}});
    testing::internal::CaptureStdout();
    g_PauseRequested = true;
    Frame_IO();
    EXPECT_TRUE(g_Paused);
    EXPECT_FALSE(g_PauseRequested);
    Frame_IO();
    EXPECT_FALSE(g_Paused);
    Frame_IO();
    EXPECT_FALSE(g_Paused);
    testing::internal::GetCapturedStdout();
}
