/*
 * Exercises the error path from raising to reporting: the text built from the current event, the
 * frame and its call stack, the native exception that replaces the display when g_ErrorThrows is
 * set, and the script-level throw, try and catch functions. Most of the state is global, so the
 * fixture saves or resets it, and tests add their own cleanup for what the fixture leaves alone.
 * Interpreter frames are built by hand and published through g_VMCurrentFrame, so no bytecode has
 * to run. Once an error has marked the game as ending, that flag must be cleared before another
 * error can be shown. Reports that end the process run in death tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/CommandLine.h"
#include "game/ErrorDialog.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "instances/Event.h"
#include "instances/Object.h"
#include "script/Error.h"
#include "script/CodeBlock.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/vm/VMFrame.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "tests/script/EmptyFunctionTable.h"

namespace {

// Errors shown, not thrown; no dialog; the hooks restored afterwards.
struct ErrorFixture : ::testing::Test {
    // These initializers run when the fixture is constructed, before SetUp changes anything, so
    // TearDown can put the program's own settings back.
    ErrorHooks savedHooks = g_ErrorHooks;
    bool savedThrows = g_ErrorThrows, savedDisplay = g_ErrorDisplay;
    void SetUp() override {
        Variable_InitNames(0, 16);  // binding names makes errors throw; these tests show them
        g_ErrorThrows = false;
        g_ErrorDisplay = false;
        g_ErrorGameEnding = false;
        g_ErrorOccurred = false;
        g_ErrorSuppress = false;
        g_ErrorWhileSuppressed = false;
    }
    void TearDown() override {
        g_ErrorHooks = savedHooks;
        g_ErrorThrows = savedThrows;
        g_ErrorDisplay = savedDisplay;
        g_ErrorGameEnding = false;
        g_ErrorSuppress = false;
        g_VMCurrentFrame = nullptr;
        // An aborting error also requests a room change and a quit; both are undone here so that
        // they do not carry over to later tests.
        g_PendingRoom = -1;
        g_QuitSeen = false;
    }
    // Does not look at g_ErrorOccurred: if nothing new was shown, this is still the text of an
    // earlier error.
    std::string Last() { return g_ErrorLast ? ScriptString_Text(g_ErrorLast) : ""; }
};

// A frame of the interpreter running code `name` at source position `sourcePos` of `source`, optionally with
// one script-to-script call whose caller is `callerName` (line information at the same position).
struct FakeFrame {
    // Serves as the stack of the frame, with its call record in the last bytes. The frame and its
    // facts point into this same object, so it must stay where it was constructed and not be
    // copied.
    alignas(16) uint8_t block[2048] = {};
    VMFrame frame = {};
    uint32_t lines[2] = {0, 0};
    LineTableRecord table = {8, lines};
    uint32_t callerLines[2] = {0, 0};
    LineTableRecord callerTable = {8, callerLines};
    BytecodeRecord bytecode{0, 0, 0, nullptr};
    VMCodeFacts facts = {};
    VMCodeFacts callerFacts = {};
    FakeFrame(const char* name, const char* source, uint32_t sourcePos, const char* callerName = nullptr) {
        lines[1] = sourcePos;
        VMFrame_SetStack(&frame, block, sizeof block);
        facts.name = name;
        facts.source = source;
        // Without source there is no line table either, and the trace then reports line -1.
        facts.lineTable = source ? &table : nullptr;
        frame.facts = &facts;
        VMCallRecord* record = (VMCallRecord*)(block + sizeof block - sizeof(VMCallRecord));
        // Ends the chain of call records, so callerName is the last caller listed for this frame.
        record->callerRecord = -1;
        if (callerName) {
            callerFacts.bytecode = &bytecode;
            callerFacts.name = callerName;
            callerFacts.source = "scr_a();";
            callerFacts.lineTable = &callerTable;
            record->callerFacts = &callerFacts;
        }
        frame.callRecord = record;
        g_VMCurrentFrame = &frame;
    }
    // Clears the current frame instead of restoring an earlier one. With two of these alive, the
    // outer frame is no longer current once the inner one is gone.
    ~FakeFrame() { g_VMCurrentFrame = nullptr; }
};

// The first two lines of an object-event error text for the current event (names from event dispatch and the
// object types).
std::string Head(int action) {
    // Reads the current event and object at the time of the call, so the event globals must
    // already have the values that the error saw.
    return "ERROR in action number " + std::to_string(action) + "\nof " + Event_GetName() + " for object " +
           Object_GetName(g_EventObject) + ":\n";
}

std::string PropertyText(ScriptObject* obj, const char* name) {
    RValue* v = obj->FindProperty(name);
    return v && RValue_GetKind(v) == RVK_String ? ScriptString_Text(v->str) : "<none>";
}

TEST_F(ErrorFixture, SuppressedErrorsOnlySetTheFlag) {
    // While this scope lives, an error is only recorded for Raised(): no text is shown and
    // g_ErrorOccurred stays false.
    ErrorSuppressScope quiet;
    Error_Raise("nothing %d", 1);
    EXPECT_TRUE(quiet.Raised());
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(ErrorFixture, ShownBeforeCodeIsBound) {
    testing::internal::CaptureStdout();
    Error_Raise("bad %s", "thing");
    std::string out = testing::internal::GetCapturedStdout();
    // No frame is running, so there is no code name to take an action number from and the text
    // uses 1.
    const std::string expected = Head(1) + "bad thing\n";
    EXPECT_EQ(Last(), expected);
    EXPECT_NE(out.find("ERROR!!! :: " + expected), std::string::npos);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_TRUE(g_ErrorGameEnding);  // the report asks for abort: the game stops after the error
    EXPECT_EQ(g_PendingRoom, -400);
    EXPECT_TRUE(g_QuitSeen);
    g_ErrorOccurred = false;
    Error_Raise("second");  // the game is ending: nothing more is shown
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(ErrorFixture, ShowWithoutAbortLetsTheGameContinue) {
    // Without a display the dialog layer answers "Ignore" where the game may continue.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    g_ErrorDisplay = true;
    g_CommandLine.headless = false;
    testing::internal::CaptureStderr();
    // The second argument says whether to abort. With false, the error is reported but the
    // game-ending flag stays clear, which is also what lets the second error below be shown.
    Error_Show("a recoverable problem", false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Code Error: \r\n___"), std::string::npos) << err;
    EXPECT_NE(err.find("a recoverable problem"), std::string::npos);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorGameEnding);
    g_ErrorAbortOnAny = true;  // the option makes every error end the game
    g_CommandLine.headless = true;
    Error_Show("again", false);
    EXPECT_TRUE(g_ErrorGameEnding);
    g_ErrorAbortOnAny = false;
    g_CommandLine.headless = false;
}

TEST_F(ErrorFixture, MessageIsCutAt1024Bytes) {
    std::string big(3000, 'x');
    Error_Raise("%s", big.c_str());
    // The limit of 1024 bytes includes the terminator, so 1023 characters of the message remain,
    // followed by the line break that the report adds.
    EXPECT_NE(Last().find(std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(Last().find(std::string(1024, 'x')), std::string::npos);
}

struct EventCase {
    int32_t type, number, object;
    // Null stands for the object-event form, whose text can only be built once the event globals
    // are set.
    const char* expectedStart;
};

TEST_F(ErrorFixture, EventContextForms) {
    g_ErrorHooks.currentRoomName = []() -> const char* { return "rm_start"; };
    // A hook that returns null gives "<undefined>" in the text, and so does a hook that is itself
    // null, as the room name shows further down.
    g_ErrorHooks.timelineName = [](int32_t) -> const char* { return nullptr; };
    g_ErrorShaderName = "sh_glow";
    const EventCase cases[] = {
        // Event and object names come from event dispatch and the object types.
        {3, 0, 4, nullptr},  // the object-event form: Head(1)
        {-2, 0, 0, "FATAL ERROR in Room Creation Code for room rm_start\n\n\nmsg\n"},
        {-1, 0, 0, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n"},
        {100000, 25, 1, "ERROR in action number 1\nat time step25 of time line <undefined>:\nmsg\n"},
    };
    for (const auto& c : cases) {
        // Set before Head(1) is evaluated in the check below, because both the error and the
        // expected text read these globals.
        g_EventType = c.type, g_EventNumber = c.number, g_EventObject = c.object;
        g_ErrorGameEnding = false;
        Error_Raise("msg");
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test and the rest of the text is free.
        EXPECT_EQ(Last().rfind(c.expectedStart ? c.expectedStart : Head(1) + "msg\n", 0), 0u) << Last();
    }
    g_ErrorShaderPixelStage = true;
    g_EventType = -1;
    g_ErrorGameEnding = false;
    Error_Raise("msg");
    EXPECT_EQ(Last().rfind("FATAL ERROR in Fragment Shader compilation", 0), 0u);
    g_ErrorShaderPixelStage = false;
    g_ErrorShaderName = nullptr;
    g_ErrorHooks.currentRoomName = nullptr;
    g_EventType = -2;
    g_ErrorGameEnding = false;
    Error_Raise("msg");
    EXPECT_EQ(Last().rfind("FATAL ERROR in Room Creation Code for room <undefined>", 0), 0u);
    // TearDown does not touch the event globals, so they are put back here for the tests that
    // follow.
    g_EventType = 0, g_EventNumber = 0, g_EventObject = -1;
}

// The number is the run of digits at the end of an object code name: Alarm_11 gives 11, and a name
// without such digits gives 0. Code that does not belong to an object gives -1, and a number too
// large for int32 stops at INT32_MAX.
TEST_F(ErrorFixture, ActionNumberFromObjectCode) {
    EXPECT_EQ(Error_ActionNumberOf("bvl_Object_obj_player_Step_0"), 0);
    EXPECT_EQ(Error_ActionNumberOf("bvl_Object_obj_player_Alarm_11"), 11);
    EXPECT_EQ(Error_ActionNumberOf("bvl_Object_obj_player_Create"), 0);
    EXPECT_EQ(Error_ActionNumberOf("bvl_Script_scr_move"), -1);
    EXPECT_EQ(Error_ActionNumberOf("bvl_Object_o_99999999999999999999"), INT32_MAX);
    FakeFrame running("bvl_Object_obj_a_Alarm_3", "a = 1;\nx = y;", 7);
    Error_Raise("boom");
    EXPECT_EQ(Last(), Head(3) + "boom\n"
                      " at bvl_Object_obj_a_Alarm_3 (line 2) - x = y;\n");
}

TEST_F(ErrorFixture, ThrownOnceCodeIsBound) {
    g_ErrorThrows = true;
    FakeFrame running("bvl_Script_scr_a", "var b = 2;\n\t#line scr_a 6\nreturn b;", 26, "bvl_Object_obj_b_Step_0");
    try {
        Error_Raise("oops %d", 42);
        FAIL() << "expected a throw";
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        ASSERT_EQ(RValue_GetKind(&v), (uint32_t)RVK_Struct);
        ScriptObject* obj = v.obj;
        EXPECT_STREQ(obj->className, "ZQBVLException");
        EXPECT_EQ(PropertyText(obj, "message"), "oops 42");
        // The caller is object code: its trailing digits give the action number.
        EXPECT_EQ(PropertyText(obj, "longMessage"),
                  Head(0) + "oops 42\n"
                  " at scr_a (line 7) - return b;\n");
        EXPECT_EQ(PropertyText(obj, "script"), "scr_a");
        RValue* line = obj->FindProperty("line");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->real, 7);
        RValue* stack = obj->FindProperty("stacktrace");
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(RValue_GetKind(stack), (uint32_t)RVK_Array);
        ASSERT_EQ(stack->arr->length, 2);
        EXPECT_STREQ(ScriptString_Text(stack->arr->items[0].str), "scr_a (line 7)");
        // The entry of a caller adds the source text of its line, while the entry of the running
        // code above has only name and line.
        EXPECT_STREQ(ScriptString_Text(stack->arr->items[1].str), "bvl_Object_obj_b_Step_0 (line 1) - scr_a();");
        ASSERT_NE(obj->prototype, nullptr);
        EXPECT_STREQ(obj->prototype->className, "[[ZQBVLException]]");
    }
    EXPECT_FALSE(g_ErrorOccurred);  // thrown, not shown
}

TEST_F(ErrorFixture, CallStackWalksFramesOutward) {
    FakeFrame outer("bvl_Object_obj_c_Create", "make();", 0);
    VMFrame* outerFrame = g_VMCurrentFrame;
    FakeFrame inner("bvl_Script_scr_inner", nullptr, 0, "bvl_Script_scr_mid");
    // The constructor does not link frames, so the outer one is attached by hand. The trace then
    // lists the inner code, its caller from the call record, and after that the previous frame.
    inner.frame.previous = outerFrame;
    ErrorTrace trace;
    Error_GetTrace(&trace);
    ASSERT_TRUE(trace.hasFrame);
    // Follows the innermost frame alone, which has no source here, even though the outer entries
    // do have line numbers.
    EXPECT_FALSE(trace.hasLines);
    ASSERT_EQ(trace.callStack.size(), 3u);
    EXPECT_EQ(trace.callStack[0], "bvl_Script_scr_inner (line -1)");
    EXPECT_EQ(trace.callStack[1], "bvl_Script_scr_mid (line 1) - scr_a();");
    EXPECT_EQ(trace.callStack[2], "bvl_Object_obj_c_Create (line 1)");
    // The outermost object code names the action: its name ends in no digit, so 0.
    Error_Raise("deep");
    EXPECT_EQ(Last().rfind(Head(0), 0), 0u) << Last();
    EXPECT_NE(Last().find("at bvl_Script_scr_inner\n"), std::string::npos);
}

TEST_F(ErrorFixture, ErrorObjects) {
    RValue message = RValue_Undefined();
    RValue_SetString(&message, "no such thing");
    RValue error = RValue_Undefined();
    Error_CreateObject("ReferenceError", &error, &message);
    ASSERT_EQ(RValue_GetKind(&error), (uint32_t)RVK_Struct);
    ScriptObject* obj = error.obj;
    EXPECT_STREQ(obj->className, "Error");
    EXPECT_EQ(obj->prototype, nullptr);
    EXPECT_EQ(PropertyText(obj, "message"), "no such thing");
    EXPECT_EQ(PropertyText(obj, "name"), "ReferenceError");
    EXPECT_EQ(PropertyText(obj, "callstack"), "");  // no script is running
    // The error object keeps a holder struct under variable id 0. The holder's "constructor" leads
    // back to the error object itself, so the two refer to each other.
    RValue* holder = obj->FindOwnById(0);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(RValue_GetKind(holder), (uint32_t)RVK_Struct);
    EXPECT_EQ(holder->flags, kRValueFlagsReadOnlyName);
    RValue* constructor = holder->obj->FindProperty("constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->obj, obj);
    RValue_Free(&message);
    RValue_Free(&error);
}

// The string's reference count shows who owns what: s holds one, each copy adds one and a move
// adds none. After the block only the reference of s may remain.
TEST_F(ErrorFixture, ExceptionCopiesHoldTheirOwnReferences) {
    RValue s = RValue_Undefined();
    RValue_SetString(&s, "thrown");
    ScriptString* str = s.str;
    {
        ZQBVLException a(s);
        EXPECT_EQ(str->refCount.load(), 2u);
        ZQBVLException b(a);
        EXPECT_EQ(str->refCount.load(), 3u);
        ZQBVLException c(std::move(b));
        EXPECT_EQ(str->refCount.load(), 3u);  // a move takes over, it does not add
        EXPECT_EQ(RValue_GetKind(&b.Value()), (uint32_t)RVK_Undefined);
        ZQBVLException d(s);
        // Both sides hold the same string: d gives up its old reference and takes a new one, so
        // the count stays at 4.
        d = a;
        EXPECT_EQ(str->refCount.load(), 4u);
        // d drops its own reference and takes over the one from c, which leaves s, a and d: 3.
        d = std::move(c);
        EXPECT_EQ(str->refCount.load(), 3u);
        RValue out;
        d.Copy(&out);
        EXPECT_EQ(str->refCount.load(), 4u);
        RValue_Free(&out);
        try {
            throw a;  // the thrown object is a copy with its own reference
        } catch (const ZQBVLException& caught) {
            EXPECT_EQ(str->refCount.load(), 4u);
            EXPECT_STREQ(ScriptString_Text(caught.Value().str), "thrown");
        }
    }
    EXPECT_EQ(str->refCount.load(), 1u);
    RValue_Free(&s);
}

TEST_F(ErrorFixture, DialogTextBreaksAndTabs) {
    const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
    // Two break characters in a row count as one line break, whether "\n\n" or "\r\n"; a third
    // starts another, and a lone "\r" is a break too.
    EXPECT_EQ(ErrorDialog_BuildText("a\n\nb"), head + "a\r\nb");  // two, not three lines
    EXPECT_EQ(ErrorDialog_BuildText("a\r\nb\rc"), head + "a\r\nb\r\nc");
    EXPECT_EQ(ErrorDialog_BuildText("a\n\n\nb"), head + "a\r\n\r\nb");
    EXPECT_EQ(ErrorDialog_BuildText("\tx"), head + "       x");
    std::string tabs(5000, '\t');  // 7 x length: more than 2 x length + 256
    // Each tab becomes 7 spaces, so 5000 tabs need 35000 characters, far more than 2 x 5000 + 256
    // = 10256. The output has to grow with the tabs and not with the plain input length.
    EXPECT_EQ(ErrorDialog_BuildText(tabs.c_str()).size(), head.size() + 35000);
    EXPECT_EQ(ErrorDialog_BuildText(nullptr), head);
}

TEST_F(ErrorFixture, ThrowWithoutHandlerRaises) {
    RValue five = RValue_Real(5);
    RValue result = RValue_Undefined();
    F_Throw(result, nullptr, nullptr, 1, &five);
    EXPECT_EQ(Last().find("Unable to find a handler for exception 5\n") != std::string::npos, true) << Last();
}

TEST_F(ErrorFixture, RethrownExceptionStructBecomesNative) {
    g_ErrorThrows = true;
    RValue value = RValue_Undefined();
    try {
        Error_Raise("inner");
    } catch (const ZQBVLException& e) {
        // Takes a reference of its own, so the struct is still valid after the caught exception is
        // destroyed.
        e.Copy(&value);
    }
    // With throwing switched off, a run-time error would only be shown. An exception that still
    // arrives below must come from F_Throw itself.
    g_ErrorThrows = false;
    RValue result = RValue_Undefined();
    // No try is active: the struct travels on as a native exception instead of becoming a run-time error.
    EXPECT_THROW(F_Throw(result, nullptr, nullptr, 1, &value), ZQBVLException);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_FALSE(g_ExceptionResume.resume);
    g_ExceptionPending = false;
    RValue_Clear(&g_PendingException);
    RValue_Free(&value);
}

TEST_F(ErrorFixture, ThrowFindsTheCatchOfTheCurrentFrame) {
    alignas(16) static uint8_t block[4096];
    VMFrame frame = {};
    VMFrame_SetStack(&frame, block, sizeof block);
    VMCallRecord* record = (VMCallRecord*)(block + sizeof block - sizeof(VMCallRecord));
    // The record starts zeroed, so tryRecord is null and no handler is active until F_TryHook
    // runs.
    memset(record, 0, sizeof *record);
    record->callerRecord = -1;
    frame.callRecord = record;
    RValue* args = (RValue*)((uint8_t*)record - 64);
    args[0] = RValue_Real(40);  // catch position
    args[1] = RValue_Real(-1);  // no finally
    int32_t offsetMap[32] = {};
    // The map has one entry per 4 bytes of code: catch position 40 is entry 10, which gives
    // handler index 9 for the resumed frame.
    offsetMap[10] = 9;
    VMCodeFacts facts = {};
    facts.offsetMap = offsetMap;
    facts.length = sizeof offsetMap;
    frame.facts = &facts;
    g_VMCurrentFrame = &frame;
    RValue result = RValue_Undefined();
    EXPECT_FALSE(Exception_HasActiveHandler());
    F_TryHook(result, nullptr, nullptr, 2, args);
    ASSERT_NE(record->tryRecord, nullptr);
    EXPECT_EQ(record->tryRecord->stackOffset, VMFrame_Distance(&frame, args) - 32);
    EXPECT_TRUE(Exception_HasActiveHandler());
    RValue thrown = RValue_Real(3);
    // With an active try, F_Throw returns normally. It stores the value as pending, moves the
    // frame to the catch position and sets the resume flag for the interpreter.
    F_Throw(result, nullptr, nullptr, 1, &thrown);
    EXPECT_TRUE(g_ExceptionResume.resume);
    EXPECT_EQ(g_ExceptionResume.catchingFrame, &frame);
    EXPECT_EQ(frame.position, 40u);
    EXPECT_EQ(frame.handlerIndex, 9u);
    EXPECT_TRUE(g_ExceptionPending);
    EXPECT_EQ(g_PendingException.real, 3);
    // Ending the catch drops the pending value and the catching frame; the try record is a
    // separate matter and is taken off by F_TryUnhook.
    F_FinishCatch(result, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(g_ExceptionPending);
    EXPECT_EQ(g_ExceptionResume.catchingFrame, nullptr);
    F_TryUnhook(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(record->tryRecord, nullptr);
    EXPECT_FALSE(Exception_HasActiveHandler());
    g_ExceptionResume = {};
}

TEST_F(ErrorFixture, UnhandledHandlerRegistration) {
    // With no built-ins registered, index 12345 cannot match a function, whatever the program's
    // own table holds.
    EmptyFunctionTable empty;
    RValue result = RValue_Undefined();
    RValue bad = RValue_Real(12345);
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &bad);
    EXPECT_NE(Last().find("attempting to call invalid function with script index 12345"), std::string::npos);
    // The first error marked the game as ending; without this reset the second one would not be
    // shown and Last() would still return the first text.
    g_ErrorGameEnding = false;
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "nope");
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &text);
    EXPECT_NE(Last().find("argument needs to be callable"), std::string::npos);
    RValue_Free(&text);
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &method);
    EXPECT_EQ(RValue_GetKind(&result), (uint32_t)RVK_Undefined);  // no handler before
    RValue undefined = RValue_Undefined();
    // Registering undefined removes the handler. The call hands back the one it replaces, which is
    // how a script can restore it later.
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &undefined);
    EXPECT_EQ(RValue_GetKind(&result), (uint32_t)RVK_Struct);  // the previous handler comes back
    EXPECT_EQ(result.obj, method.obj);
    EXPECT_EQ(RValue_GetKind(&g_UnhandledExceptionHandler), (uint32_t)RVK_Undefined);
    RValue_Free(&result);
    RValue_Free(&method);
}

// The unhandled report goes to the debug console (standard output) and the dialog layer (standard error
// without a display); both are sent to standard error here so that the death test can read them.
void ReportToStderr(const RValue& value) {
    // Runs in the child process of a death test, so the redirected output and the changed globals
    // do not reach the other tests.
    dup2(2, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    g_ErrorDisplay = true;
    g_CommandLine.headless = false;
    g_ErrorGameEnding = false;
    Exception_ReportUnhandled(value);
}

TEST_F(ErrorFixture, UnhandledExceptionReportAndExitStatus) {
    // In this style the child starts the program anew and runs the test again up to its own death
    // check, so the exception value is built afresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_ErrorThrows = true;
    RValue value = RValue_Undefined();
    {
        // The frame is gone before the report is made: name, message and call stack must come from
        // the exception value, not from the current frame.
        FakeFrame running("bvl_Script_scr_fail", nullptr, 0);
        try {
            Error_Raise("it failed");
        } catch (const ZQBVLException& e) {
            e.Copy(&value);
        }
    }
    const std::string row(92, '#');
    EXPECT_EXIT(ReportToStderr(value), ::testing::ExitedWithCode(1),
                "ERROR!!! :: " + row + "\n" + Head(1) + "it failed\nat bvl_Script_scr_fail\n" + row + "\nbvl_Script_scr_fail \\(line -1\\)\n");
    RValue number = RValue_Real(2.5);
    // A thrown value that is no exception struct is reported by its text alone, without the
    // framing rows or a call stack.
    EXPECT_EXIT(ReportToStderr(number), ::testing::ExitedWithCode(1), "ERROR!!! :: 2.5\n");
    RValue_Free(&value);
}

TEST_F(ErrorFixture, GuardReportsAnEscapingException) {
    // The guard catches what escapes the function passed to it, reports it as unhandled and ends
    // the process with status 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Exception_Guard([] { throw ZQBVLException(RValue_Real(9)); });
        },
        ::testing::ExitedWithCode(1), "ERROR!!! :: 9\n");
}

}  // namespace
