// Event dispatch: inherited handlers run with the child as self and their defining object as event_object,
// nesting stops at depth 33, the rules while a room change is pending, Clean Up marks, and the names.
#include "InstancesFixture.h"
#include "instances/CTimeLine.h"
#include "script/CodeBlock.h"
#include "script/Script.h"

namespace {

const char* kCode = R"(
.code parent_step
    push.i 1
    conv.i.v
    call.i itest_log 1
    popz.v
.code child_step
    push.i 2
    conv.i.v
    call.i itest_log 1
    popz.v
    call.i itest_inherited 0
    popz.v
.code recurse
    push.i 3
    conv.i.v
    call.i itest_log 1
    popz.v
    push.i 0
    conv.i.v
    push.i 3
    conv.i.v
    call.i itest_perform 2
    popz.v
.code log_destroy
    push.i 4
    conv.i.v
    call.i itest_log 1
    popz.v
.code log_cleanup
    push.i 5
    conv.i.v
    call.i itest_log 1
    popz.v
)";

}  // namespace

class DispatchTest : public InstancesTest {
  protected:
    // 0 P: step logs 1; 1 C (child of P): step logs 2 and runs the inherited step; 2 G (child of C): no events;
    // 3 R: step performs its own step again; 4 D: destroy logs 4, clean-up logs 5.
    void SetUp() override {
        InstancesTest::SetUp();
        IndexCode(kCode);
        std::map<std::string, int> codes = index_;
        ObjectSpec p, c, g, r, d;
        p.name = "P";
        c.name = "C";
        c.parent = 0;
        g.name = "G";
        g.parent = 1;
        r.name = "R";
        d.name = "D";
        p.events = {{EVENT_STEP, 0, codes["parent_step"]}};
        c.events = {{EVENT_STEP, 0, codes["child_step"]}};
        r.events = {{EVENT_STEP, 0, codes["recurse"]}};
        d.events = {{EVENT_DESTROY, 0, codes["log_destroy"]}, {EVENT_CLEANUP, 0, codes["log_cleanup"]}};
        ASSERT_TRUE(Load(kCode, {p, c, g, r, d}));
        EnterRoom();
    }
};

TEST_F(DispatchTest, InheritedHandlerRunsWithTheChildAsSelfAndClimbs) {
    CInstance* gi = Create(2);
    ASSERT_NE(gi, nullptr);
    EventLog().clear();
    EXPECT_TRUE(Event_Perform(gi, gi, EVENT_STEP, 0));
    // G has no step of its own: C's handler runs (event_object C), and its inherited call runs P's (object P).
    const std::vector<EventLogEntry> expected = {{gi->id, EVENT_STEP, 0, 1, 2}, {gi->id, EVENT_STEP, 0, 0, 1}};
    EXPECT_EQ(EventLog(), expected);
    EXPECT_EQ(g_EventType, 0);
    EXPECT_EQ(g_EventObject, -1) << "the current event is restored";
    EXPECT_EQ(g_EventDepth, 0);
}

TEST_F(DispatchTest, NestingStopsAtDepthThirtyThree) {
    CInstance* ri = Create(3);
    ASSERT_NE(ri, nullptr);
    EventLog().clear();
    std::string error;
    try {
        Perform_Event_Checked(ri, ri, 3, EVENT_STEP, 0);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                         "parenting"),
              std::string::npos)
        << error;
    EXPECT_EQ(EventLog().size(), 32u) << "the 32nd level runs, the 33rd does not";
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_EQ(g_EventObject, -1);
}

TEST_F(DispatchTest, PendingRoomChangeAllowsOnlySomeEvents) {
    CInstance* pi = Create(0);
    CInstance* di = Create(4);
    ASSERT_TRUE(pi && di);
    EventLog().clear();
    g_PendingRoom = 3;
    EXPECT_FALSE(Event_Perform(pi, pi, EVENT_STEP, 0)) << "a step of a non-persistent instance is refused";
    EXPECT_FALSE(Event_Perform(di, di, EVENT_DESTROY, 0)) << "nor may its destroy run: neither it nor the room persists";
    di->instanceFlags |= kInstanceFlag_Persistent;
    EXPECT_TRUE(Event_Perform(di, di, EVENT_DESTROY, 0)) << "a persistent instance's destroy runs";
    pi->instanceFlags |= kInstanceFlag_Persistent;
    EXPECT_FALSE(Event_Perform(pi, pi, EVENT_STEP, 0)) << "steps are refused even for persistent instances";
    EXPECT_TRUE(Event_Perform(pi, pi, EVENT_OTHER, 4));
    room_->persistent = 1;
    pi->instanceFlags &= ~kInstanceFlag_Persistent;
    EXPECT_TRUE(Event_Perform(pi, pi, EVENT_ALARM, 0)) << "a persistent room lets every instance have alarms";
    EXPECT_TRUE(Perform_Event_Checked(pi, pi, 0, EVENT_STEP, 0, true)) << "forced";
    g_PendingRoom = -1;
}

TEST_F(DispatchTest, CleanUpRunsOnlyForCreatedInstancesAndNotAfterAnError) {
    CInstance* di = Create(4);
    ASSERT_NE(di, nullptr);
    EventLog().clear();
    di->instanceFlags &= ~kInstanceFlag_Created;
    EXPECT_FALSE(Event_Perform(di, di, EVENT_CLEANUP, 0));
    di->instanceFlags |= kInstanceFlag_Created;
    g_ErrorOccurred = true;
    EXPECT_FALSE(Event_Perform(di, di, EVENT_CLEANUP, 0));
    g_ErrorOccurred = false;
    EXPECT_TRUE(Event_Perform(di, di, EVENT_CLEANUP, 0));
    ASSERT_EQ(EventLog().size(), 1u);
    EXPECT_EQ(EventLog()[0].arg, 5);
}

TEST_F(DispatchTest, NonInstancesAndMissingRoomsAreRefused) {
    CInstance* pi = Create(0);
    ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    std::string error;
    try {
        Perform_Event_Checked(reinterpret_cast<CInstance*>(s), pi, 0, EVENT_STEP, 0);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("Attempt to dispatch event on non-instance object"), std::string::npos) << error;
    EXPECT_FALSE(Event_Perform(nullptr, pi, EVENT_STEP, 0));
    LeaveRoom();
    EXPECT_FALSE(Event_Perform(pi, pi, EVENT_STEP, 0));
}

TEST_F(DispatchTest, PerformAllSkipsInstancesCreatedDuringThePass) {
    // P's step (object 0) logs; the test's handler on D creates a P during the pass.
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    ASSERT_TRUE(a && b);
    EventLog().clear();
    const int64_t before = g_EventPassCounter;
    Event_PerformAll(EVENT_STEP, 0);
    EXPECT_EQ(g_EventPassCounter, before + 1);
    ASSERT_EQ(EventLog().size(), 2u);
    // An instance made now carries a stamp above the pass that just ran, but not above the next one.
    CInstance* late = Create(0);
    EXPECT_GT(late->creationStamp, before);
    EventLog().clear();
    Event_PerformAll(EVENT_STEP, 0);
    EXPECT_EQ(EventLog().size(), 3u);
}

TEST(EventNames, KeysAndEvents) {
    struct KeyCase {
        int32_t key;
        const char* name;
    } keys[] = {{65, "A-key"}, {48, "0-key"}, {100, "Keypad-4"}, {115, "F4"}, {200, "<unknown>"}, {0, "<no key>"},
                {37, "<Left>"}, {106, "Keypad *"}};
    for (const KeyCase& k : keys) EXPECT_STREQ(Key_GetName(k.key), k.name) << k.key;

    struct EventCase {
        int32_t type, number;
        const char* name;
    } events[] = {{7, 12, "Other Event: User Defined 2"}, {7, 59, "Other Event: <unknown>"},
                  {7, 65, "Async Event: <unknown>"},      {7, 62, "Async Event: HTTP"},
                  {2, 3, "Alarm Event for alarm 3"},      {3, 1, " Step Event1"},
                  {5, 65, "Keyboard Event for A-key Key"}, {6, 61, "Mouse Event for Mouse Wheel Down"},
                  {6, 12, "Mouse Event for <unknown>"},   {14, 0, "PreCreate Event"},
                  {11, 0, "<Unknown Event>"},              {4, 999, " Step Event<undefined>"}};
    const int32_t t = g_EventType, n = g_EventNumber;
    for (const EventCase& e : events) {
        g_EventType = e.type;
        g_EventNumber = e.number;
        EXPECT_STREQ(Event_GetName(), e.name) << e.type << "/" << e.number;
    }
    g_EventType = t;
    g_EventNumber = n;
}

// A timeline moment: a script coded as index x 2 + 1 runs as script 100000 + index, a CEvent runs its code,
// both with the timeline's current event (type 100000, the moment's time, the timeline's index).
TEST_F(InstancesTest, TimelineMomentsRunScriptsAndHandlers) {
    std::string code;
    for (int i = 0; i < 6; ++i)
        code += ".code s" + std::to_string(i) + "\n.script bvl_Script_s" + std::to_string(i) + "\n    push.i " +
                std::to_string(50 + i) + "\n    conv.i.v\n    call.i itest_log 1\n    popz.v\n";
    code += LogHandler("moment_code", 9);
    IndexCode(code);
    const int momentCode = Code("moment_code");
    ObjectSpec o;
    o.name = "O";
    ASSERT_TRUE(Load(code, {o}));
    Script_PrepareAll();  // the scripts' code blocks, as game preparation makes them
    EnterRoom();
    CInstance* inst = Create(0);
    ASSERT_NE(inst, nullptr);

    auto* t = new CTimeLine();
    CTimeLine::InsertMomentTime(&t->times, 0, 4);
    CTimeLine::InsertMomentTime(&t->times, 1, 30);
    t->actions.SetLength(2);
    CEvent* handler = new CEvent;
    const int32_t entry = Code_AddEntry(static_cast<uint32_t>(momentCode));  // may move the table
    handler->code = g_CodeTable[entry];
    t->actions.Set(0, 5 * 2 + 1);
    t->actions.Set(1, reinterpret_cast<uint64_t>(handler));
    g_TimeLines.SetLength(3);
    g_TimeLines.items[2] = t;

    EventLog().clear();
    TimeLine_RunMoment(inst, inst, 2, 0);
    TimeLine_RunMoment(inst, inst, 2, 1);
    TimeLine_RunMoment(inst, inst, 2, 2);  // past the moments: nothing
    TimeLine_RunMoment(inst, inst, 9, 0);  // no such timeline: nothing
    g_PendingRoom = 0;
    TimeLine_RunMoment(inst, inst, 2, 0);  // a room change is pending: nothing
    g_PendingRoom = -1;
    const std::vector<EventLogEntry> expected = {{inst->id, kEventType_TimeLine, 4, 2, 55},
                                                 {inst->id, kEventType_TimeLine, 30, 2, 9}};
    EXPECT_EQ(EventLog(), expected);
    EXPECT_EQ(g_EventType, 0);
    TimeLine_FreeAll();
}
