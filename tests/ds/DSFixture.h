#pragma once
// The data-structure built-ins called as the interpreter calls them: by name, with the current built-in set (so
// error texts carry the name), the result preset to undefined and the arguments owned by the call. Errors are
// captured, not thrown, so each test also sees that a built-in does nothing more after one. Console lines are
// collected.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "core/Random.h"
#include "ds/DS.h"
#include "ds/DSFunctions.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "tests/script/ErrorCapture.h"
#include "tests/script/ValuesFixture.h"

inline std::string g_DSConsole;

class DSTest : public ValuesTest {
  protected:
    void SetUp() override {
        ValuesTest::SetUp();
        int32_t id;
        if (!Function_Find("ds_map_create", &id)) InitDSFunctions();
        DS_DestroyAll();
        g_DSPrecision = 1e-08;
        g_DSGridMixWarnings = true;
        Random_Seed(0);
        g_DSConsole.clear();
        Console_SetOutputHook([](const char* line) { g_DSConsole += line; });
    }
    void TearDown() override {
        Console_SetOutputHook(nullptr);
        CurrentBuiltin = nullptr;
        DS_DestroyAll();
        ValuesTest::TearDown();
    }

    static RValue Num(double d) { return RValue_Real(d); }
    static RValue Str(const char* text) {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }
    static RValue Undef() { return RValue_Undefined(); }
    // A copy with a reference of its own (handles and other values kept by a test are passed through it).
    static RValue Dup(const RValue& v) {
        RValue c = RValue_Undefined();
        RValue_Copy(&c, &v);
        return c;
    }

    // Calls the built-in of that name; the result belongs to the caller.
    RValue Call(const char* name, std::initializer_list<RValue> arguments) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> args(arguments);
        struct Release {  // also when the built-in throws
            std::vector<RValue>& v;
            ~Release() {
                for (RValue& a : v) RValue_Free(&a);
            }
        } release{args};
        RValue result = RValue_Undefined();
        if (id >= 0 && id < BuiltinFunctionCount) {
            CurrentBuiltin = &BuiltinFunctionTable[id];
            BuiltinFunctionTable[id].function(result, nullptr, nullptr, int32_t(args.size()), args.data());
            CurrentBuiltin = nullptr;
        }
        return result;
    }
    // Calls and drops the result.
    void Do(const char* name, std::initializer_list<RValue> arguments) {
        RValue r = Call(name, arguments);
        RValue_Free(&r);
    }
    double Real(const char* name, std::initializer_list<RValue> arguments) {
        RValue r = Call(name, arguments);
        const double d = RValue_GetKind(&r) == RVK_Undefined ? -999999 : RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    // The text form of a call's result: strings as they are, numbers in %g, undefined as "undefined".
    std::string Text(const char* name, std::initializer_list<RValue> arguments) {
        RValue r = Call(name, arguments);
        std::string s = Describe(r);
        RValue_Free(&r);
        return s;
    }
    static std::string Describe(const RValue& r) {
        char buffer[64];
        switch (RValue_GetKind(&r)) {
        case RVK_String: return ScriptString_Text(r.str);
        case RVK_Undefined: return "undefined";
        case RVK_Bool: return r.real != 0 ? "true" : "false";
        case RVK_Ref:
            std::snprintf(buffer, sizeof buffer, "ref %s %d", RefType_GetName(RefHandle_Type(r.bits)),
                          RefHandle_Index(r.bits));
            return buffer;
        case RVK_Number:
        case RVK_Int32:
        case RVK_Int64:
            std::snprintf(buffer, sizeof buffer, "%.15g", RValue_GetReal(&r));
            return buffer;
        default: return std::string("<") + RValue_KindName(&r) + ">";
        }
    }
    static int32_t IdOf(const RValue& handle) { return RefHandle_Index(handle.bits); }

    // The message of the first error the call raises, as a running game sees it (thrown); "" when none.
    std::string Raised(const char* name, std::initializer_list<RValue> arguments) {
        g_ErrorThrows = true;
        std::string message;
        try {
            Do(name, arguments);
        } catch (const ZQBVLException& e) {
            const RValue& v = e.Value();
            RValue* m = RValue_GetKind(&v) == RVK_Struct && v.obj ? v.obj->FindProperty("message") : nullptr;
            message = m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
            CurrentBuiltin = nullptr;
        }
        g_ErrorThrows = false;
        return message;
    }

    ErrorCapture errors;
};
