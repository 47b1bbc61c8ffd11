// The time_source_* built-ins, call_later and call_cancel: argument counts, configuration errors, console lines,
// getters and their undefined results, destruction rules.
#include "tests/timesources/TimeSourceFixture.h"

#include <limits>

namespace {
// Used by tests that create no source first: the first created source gets id 3, so until then
// that index names nothing.
constexpr const char* kMissing3 = "Error: Index 3 does not correspond to an existing time source\n";
}

// Two kinds of failure are told apart here. A wrong argument count is raised and read from
// `error`, while an unknown parent is only printed, so it is read from `console` and the call
// still returns a value.
TEST_F(TimeSourceTest, CreateChecksItsArgumentCountAndParent) {
    CallOutcome three = Call("time_source_create", {Ref(0), RValue_Real(1), RValue_Real(0)});
    EXPECT_PRED2(Contains, three.error, "time_source_create: 4-7 arguments are required");
    CallOutcome eight = Call("time_source_create", {Ref(0), RValue_Real(1), RValue_Real(0), Callback(), Array({}),
                                                    RValue_Real(1), RValue_Real(1), RValue_Real(0)});
    EXPECT_PRED2(Contains, eight.error, "time_source_create: 4-7 arguments are required");
    CallOutcome none = Call("time_source_reconfigure", {});
    EXPECT_PRED2(Contains, none.error, "time_source_reconfigure: 4-7 arguments are required");

    // The call-later root is not registered, so it cannot be a parent.
    CallOutcome underCallLater = Call("time_source_create", {Ref(2), RValue_Real(1), RValue_Real(0), Callback()});
    EXPECT_EQ(underCallLater.console, "Error: Index 2 does not correspond to an existing time source\n");
    // The refused create still returns a time source reference, with index 0xFFFFFFFF, which is -1
    // as an unsigned 32-bit number.
    EXPECT_EQ(underCallLater.result.bits, RefHandle_Make(REF_TimeSource, 0xFFFFFFFFu));

    // The first created source gets id 3; a plain number names a source too.
    CallOutcome first = Call("time_source_create", {RValue_Real(1), RValue_Real(1), RValue_Real(0), Callback()});
    // The refused create above used up no id, so this one still gets 3.
    EXPECT_EQ(first.result.bits, RefHandle_Make(REF_TimeSource, 3));
    EXPECT_EQ(Call("time_source_get_parent", {RValue_Real(3)}).result.real, 1);
    // Only the four required arguments were passed, so these two fields show the defaults: one
    // repetition, and expiry after the period.
    EXPECT_EQ(Source(3)->repetitions, 1);
    EXPECT_EQ(Source(3)->expiryType, kTimeSourceExpiry_After);
}

// Each row has one bad argument and valid ones before it, so the message shows which check stopped
// the call. The second half covers reconfigure, where a failure must leave an existing source
// unchanged.
TEST_F(TimeSourceTest, ConfigurationErrorsAreRaisedAndAbandonTheSource) {
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "not callable");
    struct Case {
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {{Ref(0), RValue_Real(1), RValue_Real(2), Callback()}, "Illegal time source unit type: 2"},
        {{Ref(0), RValue_Real(1), RValue_Real(0), text}, "Time source callback must be a method or function"},
        {{Ref(0), RValue_Real(1), RValue_Real(0), Callback(), RValue_Real(4)},
         "Time source callback arguments must be an array"},
        {{Ref(0), RValue_Real(1), RValue_Real(0), Callback(), Array({}), RValue_Real(0)},
         "Illegal time source repetition value: 0"},
        {{Ref(0), RValue_Real(1), RValue_Real(0), Callback(), Array({}), RValue_Real(-2)},
         "Illegal time source repetition value: -2"},
        {{Ref(0), RValue_Real(1), RValue_Real(0), Callback(), Array({}), RValue_Real(1), RValue_Real(2)},
         "Illegal time source expiry type: 2"},
    };
    for (const Case& c : cases) {
        CallOutcome o = Call("time_source_create", c.args);
        EXPECT_PRED2(Contains, o.error, c.message);
    }
    // Six creates under the global root have failed by now. A source that was linked to its parent
    // before its configuration was checked, and not removed again, would show up here.
    EXPECT_TRUE(g_TimeSourceGlobalRoot->children.empty());

    // Reconfigure with a bad value leaves the source as it was; with four arguments it resets the optional ones.
    CallOutcome made = Call("time_source_create", {Ref(0), RValue_Real(2), RValue_Real(1), Callback(), Array({5}),
                                                   RValue_Real(4), RValue_Real(0)});
    const int32_t id = IdOf(made.result);
    CallOutcome bad = Call("time_source_reconfigure", {made.result, RValue_Real(9), RValue_Real(0), Callback(),
                                                       Array({}), RValue_Real(-7)});
    EXPECT_PRED2(Contains, bad.error, "Illegal time source repetition value: -7");
    // The rejected call also carried a valid period of 9, which comes before the bad repetition
    // value in the argument list. Reading 2 here shows that a late failure leaves no earlier
    // argument applied.
    EXPECT_EQ(Source(id)->period, 2);
    EXPECT_EQ(Source(id)->repetitions, 4);
    // Starting the source first gives the state check below its meaning: the source has left its
    // initial state, so finding it there again is the work of reconfigure.
    Call("time_source_start", {made.result});
    Call("time_source_reconfigure", {made.result, RValue_Real(0.25), RValue_Real(0), Callback()});
    // With unit 0 the period is stored multiplied by 1,000,000, so 0.25 becomes 250000. With unit
    // 1 it is stored as given, which is why the period of 2 read back as 2 above.
    EXPECT_EQ(Source(id)->period, 250000);
    EXPECT_EQ(Source(id)->repetitions, 1);
    EXPECT_EQ(Source(id)->expiryType, kTimeSourceExpiry_After);
    EXPECT_EQ(Source(id)->argumentCount, 0);
    EXPECT_EQ(Source(id)->state, kTimeSourceState_Initial);
    RValue_Free(&text);
}

TEST_F(TimeSourceTest, GettersReadUndefinedWhereTheResultWouldBeMinusOne) {
    // A repetition count of -1 means endless. The remaining count would then be -1 as well, and
    // the getter turns that into undefined.
    const int32_t forever = Create(kTimeSourceId_Global, 1.5, 0, -1);
    EXPECT_EQ(KindOf(Call("time_source_get_reps_remaining", {Ref(forever)})), RVK_Undefined);
    // The getter undoes the scaling used for storage, so the script reads back the 1.5 it passed
    // in.
    EXPECT_EQ(Call("time_source_get_period", {Ref(forever)}).result.real, 1.5);
    EXPECT_EQ(Call("time_source_get_units", {Ref(forever)}).result.real, 0);
    // The source was never started, so the whole period is still left.
    EXPECT_EQ(Call("time_source_get_time_remaining", {Ref(forever)}).result.real, 1.5);

    // A missing source gives undefined just as an endless one does; only the console line tells
    // the two apart.
    CallOutcome missing = Call("time_source_get_reps_remaining", {Ref(99)});
    EXPECT_EQ(missing.console, "Error: Index 99 does not correspond to an existing time source\n");
    EXPECT_EQ(RValue_GetKind(&missing.result), RVK_Undefined);

    // The global root has no state; the game root is active until paused.
    EXPECT_EQ(KindOf(Call("time_source_get_state", {Ref(0)})), RVK_Undefined);
    EXPECT_EQ(Call("time_source_get_state", {Ref(1)}).result.real, kTimeSourceState_Active);
    EXPECT_EQ(KindOf(Call("time_source_get_period", {Ref(0)})), RVK_Undefined);

    const int32_t second = Create(kTimeSourceId_Global, 1, 0);
    CallOutcome children = Call("time_source_get_children", {Ref(0)});
    ASSERT_EQ(RValue_GetKind(&children.result), RVK_Array);
    ASSERT_EQ(children.result.arr->length, 2);
    // The children come back as plain numbers in the order they were created, not as references.
    EXPECT_EQ(children.result.arr->items[0].real, forever);
    EXPECT_EQ(children.result.arr->items[1].real, second);
    CallOutcome noChildren = Call("time_source_get_children", {Ref(98)});
    EXPECT_EQ(noChildren.console, "Error: Index 98 does not correspond to an existing time source\n");
    EXPECT_EQ(RValue_GetKind(&noChildren.result), RVK_Undefined);
}

// The global root (0) has no state to change, so start, pause and resume are refused. The game
// root (1) has a state but may not be stopped or reset. Id 3 names nothing, because this test
// creates no source.
TEST_F(TimeSourceTest, StateBuiltinsRefuseTheWrongKinds) {
    struct Case {
        const char* name;
        int32_t id;
        const char* console;
    } cases[] = {
        {"time_source_start", 0, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_pause", 0, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_resume", 0, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_stop", 1, "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", 1, "Error: Cannot reset a built-in time source\n"},
        {"time_source_start", 3, kMissing3},
        {"time_source_stop", 3, kMissing3},
    };
    // The whole console text is compared, so a second message from the same call would fail the
    // row too.
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {Ref(c.id)}).console, c.console) << c.name << " " << c.id;
    // A call without its argument names no source.
    EXPECT_EQ(Call("time_source_start", {}).console,
              "Error: Index -1 does not correspond to an existing time source\n");
}

// The order matters: the refusal message below names index 3, which holds only because the parent
// is the first source this test creates. The child must exist before the first destroy, or that
// call would succeed.
TEST_F(TimeSourceTest, DestroyKeepsRootsAndRefusesSourcesWithChildren) {
    const int32_t parent = Create(kTimeSourceId_Global, 1);
    const int32_t child = Create(parent, 1);
    EXPECT_EQ(Call("time_source_destroy", {Ref(parent)}).console,
              "Error: Cannot destroy the time source (index 3) until its children have been destroyed\n");
    EXPECT_EQ(Call("time_source_destroy", {Ref(0)}).console, "Error: Cannot destroy a built-in time source\n");
    EXPECT_EQ(Call("time_source_destroy", {Ref(2)}).console,
              "Error: Index 2 does not correspond to an existing time source\n");

    // Destroying the child must also take it out of its parent's list, since a stale entry there
    // would keep the parent from being destroyed.
    Call("time_source_destroy", {Ref(child)});
    EXPECT_FALSE(Call("time_source_exists", {Ref(child)}).result.real);
    EXPECT_TRUE(Source(parent)->children.empty());

    // This builds a tree for the next call: the old parent with a new child, and a second source
    // beside it, all below the global root.
    Create(parent, 1);
    Create(kTimeSourceId_Global, 1);
    // With true as the second argument, destroy removes everything below the source instead of
    // refusing. On a root it empties the children but keeps the root itself, so the call prints
    // nothing, unlike the plain destroy of the same root above.
    CallOutcome all = Call("time_source_destroy", {Ref(0), RValue_Bool(true)});
    EXPECT_EQ(all.console, "");
    EXPECT_TRUE(g_TimeSourceGlobalRoot->children.empty());
    EXPECT_TRUE(Call("time_source_exists", {Ref(0)}).result.real);
    EXPECT_FALSE(Call("time_source_exists", {Ref(parent)}).result.real);
}

TEST_F(TimeSourceTest, ExistsReadsReferencesNumbersAndNothingElse) {
    const int32_t id = Create(kTimeSourceId_Game, 1);
    // This reference has the same index as the real source but another kind, so a lookup that
    // compared only the index would wrongly find it.
    RValue otherRef = RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(id)));
    struct Case {
        RValue value;
        bool exists;
    } cases[] = {
        {Ref(id), true},          {RValue_Real(id), true}, {RValue_Int64(id), true}, {RValue_Real(1), true},
        {otherRef, false},        {RValue_Undefined(), false}, {RValue_Real(-1), false}, {RValue_Real(2), false},
    };
    // In the table, 1 is the game root, which exists, and 2 is the call-later root, which is not
    // registered and so answers false.
    for (const Case& c : cases)
        EXPECT_EQ(Call("time_source_exists", {c.value}).result.real != 0, c.exists) << RValue_KindName(&c.value);
}

TEST_F(TimeSourceTest, CallLaterRunsOnceAndIsDeleted) {
    CallOutcome later = Call("call_later", {RValue_Real(2), RValue_Real(1), Callback()});
    const int32_t id = IdOf(later.result);
    ASSERT_GE(id, 3);
    EXPECT_FALSE(Call("time_source_exists", {later.result}).result.real);  // never registered
    ASSERT_EQ(g_TimeSourceCallLaterRoot->children.size(), 1u);
    const TimeSource* s = static_cast<TimeSource*>(g_TimeSourceCallLaterRoot->children[0]);
    // call_later starts the source itself; no time_source_start is needed.
    EXPECT_EQ(s->state, kTimeSourceState_Active);
    EXPECT_EQ(s->repetitions, 1);
    Advance(10);
    EXPECT_EQ(g_TimeSourceCallLaterRoot->children.size(), 1u);
    Advance(10);  // fires on the second frame and marks itself
    Advance(10);  // the next update deletes it
    EXPECT_TRUE(g_TimeSourceCallLaterRoot->children.empty());

    // A repeating call stays until it is cancelled; a created source is not found by call_cancel.
    CallOutcome repeat = Call("call_later", {RValue_Real(1), RValue_Real(1), Callback(), RValue_Bool(true)});
    // The period is one frame, so five frames give five completed repetitions, and the source must
    // still be there after them.
    for (int i = 0; i < 5; ++i) Advance(10);
    ASSERT_EQ(g_TimeSourceCallLaterRoot->children.size(), 1u);
    EXPECT_EQ(static_cast<TimeSource*>(g_TimeSourceCallLaterRoot->children[0])->repetitionsCompleted, 5);
    // call_cancel looks only among the scheduled calls, so an ordinary source that does exist is
    // reported as missing.
    const int32_t created = Create(kTimeSourceId_Global, 1);
    char line[96];
    std::snprintf(line, sizeof line, "Error: Index %d does not correspond to an existing time source\n", created);
    EXPECT_EQ(Call("call_cancel", {Ref(created)}).console, line);
    // Here index 2 is recognised as a built-in and refused, whereas time_source_destroy reports
    // the same index as not existing.
    EXPECT_EQ(Call("call_cancel", {Ref(2)}).console, "Error: Cannot destroy a built-in time source\n");
    EXPECT_EQ(Call("call_cancel", {repeat.result}).console, "");
    EXPECT_TRUE(g_TimeSourceCallLaterRoot->children.empty());

    // Game end drops every scheduled call.
    Call("call_later", {RValue_Real(1), RValue_Real(0), Callback()});
    TimeSource_ClearCallLater();
    EXPECT_TRUE(g_TimeSourceCallLaterRoot->children.empty());
}

TEST_F(TimeSourceTest, CallLaterChecksItsArgumentsAndConfiguration) {
    for (size_t n : {0u, 1u, 2u}) {
        std::vector<RValue> args(n, RValue_Real(1));
        CallOutcome o = Call("call_later", args);
        EXPECT_PRED2(Contains, o.error, "call_later: 3-4 arguments are required") << n;
    }
    // Arguments past the fourth are not read.
    CallOutcome five =
        Call("call_later", {RValue_Real(1), RValue_Real(1), Callback(), RValue_Bool(true), RValue_Real(1)});
    EXPECT_EQ(five.error, "");
    ASSERT_EQ(g_TimeSourceCallLaterRoot->children.size(), 1u);
    // True as the fourth argument makes the call repeat endlessly, stored as -1.
    EXPECT_EQ(static_cast<TimeSource*>(g_TimeSourceCallLaterRoot->children[0])->repetitions, -1);
    // Clearing the accepted call first lets the empty list further down prove that the call with
    // the bad unit added nothing.
    TimeSource_ClearCallLater();
    EXPECT_PRED2(Contains, Call("call_later", {RValue_Real(1), RValue_Real(3), Callback()}).error,
                 "Illegal time source unit type: 3");
    EXPECT_TRUE(g_TimeSourceCallLaterRoot->children.empty());

    // This has to come last, because the checks above read the root's children.
    TimeSource_FreeAll();  // no call-later root
    CallOutcome o = Call("call_later", {RValue_Real(1), RValue_Real(0), Callback()});
    EXPECT_EQ(o.console, "Error: Failed to find the self-destructing time source parent\n");
    EXPECT_EQ(o.result.bits, RefHandle_Make(REF_TimeSource, 0xFFFFFFFFu));
}

TEST_F(TimeSourceTest, CallLaterWithAMethodRunsItOnceAndKeepsItAlive) {
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    // The method wraps the same callback the other tests pass directly, so its runs are logged in
    // the same way.
    static_cast<ScriptMethod*>(method.obj)->function = Callback();
    CallOutcome later = Call("call_later", {RValue_Real(0.5), RValue_Real(0), method});
    ASSERT_GE(IdOf(later.result), 3);
    const TimeSource* s = static_cast<TimeSource*>(g_TimeSourceCallLaterRoot->children[0]);
    ASSERT_NE(s->callbackHolder, nullptr);
    EXPECT_EQ(s->callbackHolder->objectKind, kObjectKind_Proxy);
    EXPECT_EQ(s->callbackHolder->method.obj, method.obj);

    // Nothing else refers to the method: the holder keeps it through a full collection.
    ScriptObject* held = method.obj;
    // Overwriting the variable drops the test's own reference. From here `held` is only compared
    // as an address and must not be dereferenced, since the object would be gone if the holder
    // failed to keep it.
    method = RValue_Undefined();
    GC_CollectAll();
    bool alive = false;
    for (int32_t i = 0; i < g_GCObjectCapacity; ++i) alive |= g_GCObjects[i] == held;
    EXPECT_TRUE(alive);

    const bool calls = CallsRun();
    // The period of 0.5 is stored as 500000. Eight steps of 100000 add up to 800000, which passes
    // it and leaves further updates to delete the source after it fires.
    for (int i = 0; i < 8; ++i) Advance(100000);
    EXPECT_TRUE(g_TimeSourceCallLaterRoot->children.empty());
    if (calls) {
        EXPECT_EQ(TSTest_Calls().size(), 1u);
    }
}

// Both conversions are 60 divided by the input, so one table serves them: 60 / 120 is 0.5 and 60 /
// 0.5 is 120. Zero, negative and NaN inputs give infinity.
TEST_F(TimeSourceTest, TempoConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    } cases[] = {{120, 0.5}, {0.5, 120}, {60, 1}, {0, inf}, {-3, inf}, {std::nan(""), inf}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call("time_bpm_to_seconds", {RValue_Real(c.in)}).result.real, c.out) << c.in;
        EXPECT_EQ(Call("time_seconds_to_bpm", {RValue_Real(c.in)}).result.real, c.out) << c.in;
    }
}

TEST_F(TimeSourceTest, ArgumentsAreAPrivateCopyTheCollectorKeeps) {
    RValue args = Array({7, 8});
    CallOutcome made = Call("time_source_create", {Ref(0), RValue_Real(1), RValue_Real(0), Callback(), args});
    const TimeSource* s = Source(IdOf(made.result));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->argumentCount, 2);
    // A different array object shows that the source copied the arguments instead of sharing the
    // caller's array.
    ASSERT_NE(s->argumentArray, args.arr);
    args.arr->items[0] = RValue_Real(99);  // the caller's array changes later
    // The collector tracks the array's owner object, so that is what the search of its table looks
    // for after the collection.
    ScriptObject* owner = s->argumentArray->owner;
    GC_CollectAll();
    bool alive = false;
    for (int32_t i = 0; i < g_GCObjectCapacity; ++i) alive |= g_GCObjects[i] == owner;
    EXPECT_TRUE(alive);
    // The value is still 7, not the 99 written to the caller's array, and the pointers still reach
    // the copy after a full collection.
    EXPECT_EQ(s->argumentPointers[0]->real, 7);
    EXPECT_EQ(s->argumentPointers[1]->real, 8);
}

TEST_F(TimeSourceTest, ShownErrorsStillAbandonTheSource) {
    // Before the game's code is bound errors are shown, not thrown: the units check then reports twice.
    const bool savedThrows = g_ErrorThrows, savedDisplay = g_ErrorDisplay;
    // These switches are global, so they are changed for one call only and restored before the
    // checks.
    g_ErrorThrows = false;
    g_ErrorDisplay = false;
    CallOutcome o = Call("time_source_create", {Ref(0), RValue_Real(1), RValue_Real(5), Callback()});
    g_ErrorThrows = savedThrows;
    g_ErrorDisplay = savedDisplay;
    g_ErrorGameEnding = false;
    // With nothing thrown, create runs on past the bad unit to the period check, which prints this
    // second message. The call must still return index -1 and leave no child behind.
    EXPECT_PRED2(Contains, o.console,
                 "Error: Time source units were invalid and so the period could not be validated.\n");
    EXPECT_EQ(o.result.bits, RefHandle_Make(REF_TimeSource, 0xFFFFFFFFu));
    EXPECT_TRUE(g_TimeSourceGlobalRoot->children.empty());
    EXPECT_TRUE(g_ErrorOccurred);
    // The flag is cleared only after it has been checked, so that it does not carry over into
    // later tests.
    g_ErrorOccurred = false;
}
