// event_inherited climbing one level per call, event_perform/user/perform_object and event_perform_async.
#include "BuiltinsFixture.h"
#include "ds/DSMap.h"
#include "game/Async.h"
#include "game/MiscBuiltins.h"
#include "instances/EventBuiltins.h"

namespace {

std::string Logs(const char* name, int marker, bool inherited) {
    std::string s = LogHandler(name, marker);
    if (inherited) s += "    call.i event_inherited 0\n    popz.v\n";
    return s;
}

}  // namespace

class EventBuiltinsTest : public BuiltinsTest {
  protected:
    // Create: base logs 1 and calls event_inherited (it has no parent), child 2 and grand 3 call it too.
    // Step: base logs 10, child has none, grand logs 30 and calls event_inherited. Other 13 (user 3): base logs 13.
    void Customise(std::vector<ObjectSpec>& objects) override {
        code_ = Logs("base_create", 1, true) + Logs("child_create", 2, true) + Logs("grand_create", 3, true) +
                Logs("base_step", 10, false) + Logs("grand_step", 30, true) + Logs("base_user3", 13, false);
        objects[kBase].events = {{EVENT_CREATE, 0, Named("base_create")},
                                 {EVENT_STEP, 0, Named("base_step")},
                                 {EVENT_OTHER, 13, Named("base_user3")}};
        objects[kChild].events = {{EVENT_CREATE, 0, Named("child_create")}};
        objects[kGrand].events = {{EVENT_CREATE, 0, Named("grand_create")}, {EVENT_STEP, 0, Named("grand_step")}};
    }
    // (marker, event object) of each log line.
    static std::vector<std::pair<int, int>> Runs() {
        std::vector<std::pair<int, int>> r;
        for (const EventLogEntry& e : EventLog()) r.emplace_back(static_cast<int>(e.arg), e.object);
        return r;
    }
    using Runs_t = std::vector<std::pair<int, int>>;
};

TEST_F(EventBuiltinsTest, InheritedClimbsOneLevelPerCall) {
    CInstance* g = At(kGrand, 0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Runs(), (Runs_t{{3, kGrand}, {2, kChild}, {1, kBase}}));
    // The parent has no Step handler: the grandparent's runs, with its own object as the event object.
    EventLog().clear();
    EXPECT_TRUE(Event_Perform(g, g, EVENT_STEP, 0));
    EXPECT_EQ(Runs(), (Runs_t{{30, kGrand}, {10, kBase}}));
}

TEST_F(EventBuiltinsTest, InheritedWithoutParentDoesNothingAndUnknownObjectsRaise) {
    CInstance* b = At(kBase, 0, 0);
    EXPECT_EQ(Runs(), (Runs_t{{1, kBase}}));  // base's own event_inherited ran nothing and raised nothing
    const int32_t saved = g_EventObject;
    g_EventObject = 99;
    EXPECT_EQ(CallError(F_EventInherited, {}, b), "Attempt to dispatch event on non-instance object");
    g_EventObject = saved;
}

TEST_F(EventBuiltinsTest, PerformUserAndPerformObject) {
    CInstance* b = At(kBase, 0, 0);
    CInstance* o = At(kOther, 0, 0);
    EventLog().clear();
    RValue r = Call(F_EventPerform, {Num(EVENT_STEP), Num(0)}, b);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Bool);
    EXPECT_EQ(Real(r), 1);
    // An object type without the handler still succeeds; no self fails.
    EXPECT_EQ(Real(Call(F_EventPerform, {Num(EVENT_STEP), Num(0)}, o)), 1);
    EXPECT_EQ(Real(Call(F_EventPerform, {Num(EVENT_STEP), Num(0)}, nullptr)), 0);
    RValue u = Call(F_EventUser, {Num(3)}, b);
    EXPECT_EQ(RValue_GetKind(&u), RVK_Undefined);
    // Base's Step run on obj_other's instance.
    EXPECT_EQ(Real(Call(F_EventPerformObject, {Num(kBase), Num(EVENT_STEP), Num(0)}, o)), 1);
    ASSERT_EQ(EventLog().size(), 3u);
    EXPECT_EQ(EventLog()[0].arg, 10);
    EXPECT_EQ(EventLog()[1].arg, 13);
    EXPECT_EQ(EventLog()[1].type, EVENT_OTHER);
    EXPECT_EQ(EventLog()[1].number, 13);
    EXPECT_EQ(EventLog()[2].self, o->id);
    EXPECT_EQ(EventLog()[2].arg, 10);
}

TEST_F(EventBuiltinsTest, PerformAsyncPostsTheMapForALaterStep) {
    const int32_t map = DSMap_CreateFromValues(1, "k", 5.0, nullptr);
    ASSERT_GE(map, 0);
    RValue r = Call(F_EventPerformAsync, {Num(70), Num(map)});
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
    {
        std::lock_guard<std::recursive_mutex> lock(AsyncResults_Lock());
        EXPECT_NE(Async_RequestListHead(), nullptr);
    }
    EXPECT_NE(DSMap_Get(map), nullptr);  // still there until it is delivered
    Async_ProcessResults();
    EXPECT_EQ(DSMap_Get(map), nullptr);  // freed after the delivery
    Async_FreeAll();
}
