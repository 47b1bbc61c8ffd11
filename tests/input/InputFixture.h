#pragma once
// Input built-ins called as the interpreter calls them (result preset to undefined), a clean input state for
// every test, the System Events input posts (caught instead of queued) and the console lines it prints.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "ds/DSMap.h"
#include "input/DebugInputFunctions.h"
#include "input/DebugInputRecorder.h"
#include "input/Gamepad.h"
#include "input/Gesture.h"
#include "input/InputHooks.h"
#include "input/InputRecording.h"
#include "input/InputState.h"
#include "input/InteractionFunctions.h"
#include "input/MouseFunctions.h"
#include "input/VirtualKeys.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptString.h"
#include "tests/script/ErrorCapture.h"

namespace inputtest {

// One posted System Event: its "event_type" and "pad_index" (-1 when it has none).
struct Posted {
    std::string type;
    int32_t pad = -1;
    bool operator==(const Posted& o) const { return type == o.type && pad == o.pad; }
};
inline void PrintTo(const Posted& p, std::ostream* os) { *os << "{" << p.type << ", " << p.pad << "}"; }

inline std::vector<Posted> g_posted;
inline std::string g_console;
inline uint64_t g_clock = 0;

inline void CatchEvent(int32_t map, int32_t kind) {
    Posted p;
    if (DSMap* m = DSMap_Get(map)) {
        if (DSMapPair* e = m->Find("event_type")) p.type = ScriptString_Text(e->value.str);
        if (DSMapPair* i = m->Find("pad_index")) p.pad = static_cast<int32_t>(RValue_GetReal(&i->value));
    }
    EXPECT_EQ(kind, kAsyncKind_System);
    g_posted.push_back(p);
    DSMap_Destroy(map);
}
inline void CatchLine(const char* line) { g_console += line; }
inline uint64_t FakeClock() { return g_clock; }

inline void RegisterOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    InitInteractionFunctions();
    InitDeviceMouseFunctions();
    InitDeviceMouseGuiFunctions();
    InitVirtualKeyFunctions();
    InitDebugInputFunctions();
    InitGamepadFunctions();
}

// Results of calls, released when the test ends (tests read them, never release them).
inline std::vector<RValue> g_results;
inline void ReleaseResults() {
    for (RValue& r : g_results) RValue_Free(&r);
    g_results.clear();
}

// Calls a registered built-in by name; the arguments are released after the call.
inline RValue Call(const char* name, std::initializer_list<RValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result = RValue_Undefined();
    std::vector<RValue> argv(args);
    if (id >= 0) {
        BuiltinFunctionEntry* saved = CurrentBuiltin;
        CurrentBuiltin = &BuiltinFunctionTable[id];
        BuiltinFunctionTable[id].function(result, nullptr, nullptr, static_cast<int32_t>(argv.size()), argv.data());
        CurrentBuiltin = saved;
    }
    for (RValue& a : argv) RValue_Free(&a);
    g_results.push_back(result);
    return result;
}
inline RValue N(double d) { return RValue_Real(d); }
inline RValue S(const char* text) {
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text);
    return v;
}
inline double Real(const RValue& v) { return RValue_GetReal(&v); }
inline std::string Text(const RValue& v) {
    return RValue_GetKind(&v) == RVK_String && v.str ? ScriptString_Text(v.str) : "<not a string>";
}

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterOnce();
        InputState_Reset();
        g_InputState.firstLatch = false;
        g_InputHooks = InputHooks{};
        g_InputHooks.postEventMap = CatchEvent;
        g_InputHooks.microseconds = FakeClock;
        g_posted.clear();
        g_console.clear();
        g_clock = 0;
        Console_SetOutputHook(CatchLine);
        VirtualKeys_Init();
        DebugInput_Reset();
        Gesture_Reset();
    }
    void TearDown() override {
        ReleaseResults();
        Console_SetOutputHook(nullptr);
        Gamepad_Shutdown();
        InputRecording_Close();
        VirtualKeys_Free();
        DebugInput_Reset();
        Gesture_Reset();
        g_InputHooks = InputHooks{};
    }
    ErrorCapture errors;
};

}  // namespace inputtest
