#pragma once
// Fresh time-source roots and collector for each test, built-in calls by name with their console lines and
// raised errors captured, and a simulated clock: Advance(step) feeds one main tick and runs one step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/InitBVLFunctions.h"
#include "instances/TimeSource.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "script/vm/VMCall.h"
#include "script/ZQBVLException.h"

// The callback built-in: records its arguments per call.
inline std::vector<std::vector<double>>& TSTest_Calls() {
    static std::vector<std::vector<double>> calls;
    return calls;
}
inline void TSTest_Callback(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::vector<double> values;
    for (int32_t i = 0; i < argc; ++i) values.push_back(RValue_GetReal(&args[i]));
    TSTest_Calls().push_back(values);
    result = RValue_Real(0);
}

struct CallOutcome {
    RValue result;
    std::string console;  // what the call printed
    std::string error;    // the raised error's message ("" when none)
};

// Whether the text holds the part (errors carry the message inside the completed report).
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline uint32_t KindOf(const CallOutcome& o) { return RValue_GetKind(&o.result); }

class TimeSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("time_source_create", &id)) {
            if (BuiltinFunctionCount == 0)
                InitBVLFunctions();
            else
                InitTimeFunctions();
        }
        if (!Function_Find("tstest_callback", &id)) Function_Add("tstest_callback", TSTest_Callback, -1);
        Function_Find("tstest_callback", &callbackIndex_);
        TimeSource_FreeAll();  // before the collector: sources release what they rooted
        GC_Shutdown();
        GCRoots_Init();
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        g_ErrorOccurred = false;
        TimeSource_InitSystem();
        TSTest_Calls().clear();
    }
    void TearDown() override {
        TimeSource_FreeAll();
        GC_Shutdown();
        TempString_Reset();
        TSTest_Calls().clear();
    }

    RValue Callback() const { return RValue_Real(callbackIndex_); }
    static RValue Ref(int32_t id) { return RValue_Ref(RefHandle_Make(REF_TimeSource, static_cast<uint32_t>(id))); }
    // The id a returned reference names (-1 when the value is no time_source reference).
    static int32_t IdOf(const RValue& v) {
        if (RValue_GetKind(&v) != RVK_Ref || RefHandle_Type(v.bits) != REF_TimeSource) return -1;
        return RefHandle_Index(v.bits);
    }
    static RValue Array(std::vector<double> values) {
        RValue v = RValue_Undefined();
        Array_CreateReals(&v, static_cast<int32_t>(values.size()), values.data());
        return v;
    }

    // Calls the built-in through its table entry.
    static CallOutcome Call(const char* name, std::vector<RValue> args) {
        CallOutcome out{RValue_Undefined(), "", ""};
        int32_t index = -1;
        if (!Function_Find(name, &index)) {
            ADD_FAILURE() << "no built-in " << name;
            return out;
        }
        BuiltinFunctionEntry* saved = CurrentBuiltin;
        CurrentBuiltin = &BuiltinFunctionTable[index];
        ::testing::internal::CaptureStdout();
        try {
            CurrentBuiltin->function(out.result, nullptr, nullptr, static_cast<int32_t>(args.size()),
                                     args.empty() ? nullptr : args.data());
        } catch (const ZQBVLException& e) {
            out.error = Message(e);
        }
        out.console = ::testing::internal::GetCapturedStdout();
        CurrentBuiltin = saved;
        return out;
    }
    // A created source (period in seconds unless units is 1) under the parent; its id.
    int32_t Create(int32_t parent, double period, int32_t units = 0, int64_t reps = 1, int32_t expiry = 1) {
        CallOutcome o = Call("time_source_create", {Ref(parent), RValue_Real(period), RValue_Real(units), Callback(),
                                                    Array({}), RValue_Real(static_cast<double>(reps)),
                                                    RValue_Real(expiry)});
        EXPECT_EQ(o.error, "");
        return IdOf(o.result);
    }
    static TimeSource* Source(int32_t id) {
        TimeSourceBase* n = TimeSource_Find(id);
        return n && n->IsSource() ? static_cast<TimeSource*>(n) : nullptr;
    }

    // One main tick of `tick` microseconds and one step whose delta time is `delta` (default: the same).
    void Advance(uint64_t tick, int64_t delta = -1) {
        ::testing::internal::CaptureStdout();
        TimeSource_AddTickTime(tick);
        TimeSource_Step(delta < 0 ? static_cast<int64_t>(tick) : delta);
        ::testing::internal::GetCapturedStdout();
        now_ += tick;
    }

    // Whether the call layer runs callable values (callback tests need it).
    bool CallsRun() const {
        const size_t before = TSTest_Calls().size();
        RValue callable = Callback();
        RValue result = RValue_Undefined();
        Method_CallValue(nullptr, nullptr, &result, 0, &callable, nullptr);
        const bool ran = TSTest_Calls().size() > before;
        TSTest_Calls().clear();
        return ran;
    }

    static std::string Message(const ZQBVLException& e) {
        const RValue& v = e.Value();
        if (RValue_GetKind(&v) != RVK_Struct || !v.obj) return "<not a struct>";
        RValue* m = v.obj->FindProperty("message");
        if (!m || RValue_GetKind(m) != RVK_String) return "<no message>";
        return ScriptString_Text(m->str);
    }

    int32_t callbackIndex_ = -1;
    uint64_t now_ = 0;  // simulated microseconds since the test began
};
