#pragma once
// Calls of the core library's built-ins by their registered names, as the interpreter makes them, over the
// built-ins fixture's game, with arguments written as plain C++ values and results shown as short texts:
//
//   EXPECT_EQ(Show(CallNamed("string_copy", {"hello", 0, 2})), "he");    // strings as they are
//   EXPECT_EQ(Show(CallNamed("string_pos", {"b", "abcb"})), "#2");        // numbers after '#'
//   EXPECT_EQ(ErrorNamed("string_ext", {1, 2}), "string_ext :: argument 0 is not a string");
#include <clocale>
#include <cmath>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/Conversions.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "tests/builtins/BuiltinsFixture.h"

// A test argument: a number, a text, an array of arguments, or a value given as it is.
struct Arg {
    enum Kind { kNumber, kText, kArray, kValue } kind;
    double number = 0;
    std::string text;
    std::vector<Arg> items;
    RValue value = RValue_Undefined(); // kValue: copied (with a reference) into each call

    Arg(double d) : kind(kNumber), number(d) {}
    Arg(int d) : kind(kNumber), number(d) {}
    Arg(const char* s) : kind(kText), text(s) {}
    Arg(std::string s) : kind(kText), text(std::move(s)) {}
    explicit Arg(const RValue& v) : kind(kValue), value(v) {}
    static Arg Array(std::vector<Arg> items) {
        Arg a(0);
        a.kind = kArray;
        a.items = std::move(items);
        return a;
    }

    RValue Make() const {
        RValue v = RValue_Undefined();
        switch (kind) {
        case kNumber:
            return RValue_Real(number);
        case kText:
            RValue_SetStringN(&v, text.data(), uint32_t(text.size()));
            return v;
        case kValue:
            RValue_Copy(&v, &value);
            return v;
        case kArray: {
            ScriptArray* a = ScriptArray_Create();
            RValue_SetArray(&v, a);
            for (const Arg& item : items) {
                RValue e = item.Make();
                Array_PushValue(a, &e);
                RValue_Free(&e);
            }
            return v;
        }
        }
        return v;
    }
};

// A result as a short text: a string as it is, "#n" for a number (%.17g, "#nan" for any NaN), "?0"/"?1" for a bool,
// "[...]" for an array (strings quoted with '), the kind name for anything else.
inline std::string Show(const RValue& v, bool inside = false) {
    char buf[64];
    switch (RValue_GetKind(&v)) {
    case RVK_String: {
        std::string t = ScriptString_Text(v.str);
        return inside ? "'" + t + "'" : t;
    }
    case RVK_Number:
        if (std::isnan(v.real))
            return "#nan";
        std::snprintf(buf, sizeof buf, "#%.17g", v.real);
        return buf;
    case RVK_Bool:
        return v.real != 0 ? "?1" : "?0";
    case RVK_Int64:
        std::snprintf(buf, sizeof buf, "i64:%lld", (long long)v.i64);
        return buf;
    case RVK_Array: {
        std::string s = "[";
        for (int32_t i = 0; v.arr && i < v.arr->length; ++i)
            s += (i ? "," : "") + Show(v.arr->items[i], true);
        return s + "]";
    }
    default:
        return RValue_KindName(&v);
    }
}

class CoreLibraryTest : public BuiltinsTest {
  protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    void TearDown() override {
        for (RValue& r : results_)
            RValue_Free(&r);
        results_.clear();
        BuiltinsTest::TearDown();
    }

    static BuiltinFunctionEntry* Entry(const char* name) {
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (BuiltinFunctionTable[i].name && std::string(BuiltinFunctionTable[i].name) == name)
                return &BuiltinFunctionTable[i];
        ADD_FAILURE() << "no built-in " << name;
        return nullptr;
    }
    static int32_t IndexOf(const char* name) { return int32_t(Entry(name) - BuiltinFunctionTable); }

    // Calls the built-in as the interpreter does (the entry current, the result preset to undefined); the result
    // lives until the test ends.
    const RValue& CallNamed(const char* name, std::vector<Arg> arguments, CInstance* self = nullptr) {
        std::vector<RValue> args;
        for (const Arg& a : arguments)
            args.push_back(a.Make());
        return CallValues(name, args, self);
    }
    const RValue& CallValues(const char* name, std::vector<RValue>& args, CInstance* self = nullptr) {
        struct Release { // also when the built-in raises
            std::vector<RValue>& v;
            BuiltinFunctionEntry* saved = CurrentBuiltin;
            ~Release() {
                for (RValue& a : v)
                    RValue_Free(&a);
                CurrentBuiltin = saved;
            }
        } release{args};
        BuiltinFunctionEntry* e = Entry(name);
        results_.push_back(RValue_Undefined());
        if (!e)
            return results_.back();
        CurrentBuiltin = e;
        e->function(results_.back(), self, self, int32_t(args.size()), args.empty() ? nullptr : args.data());
        return results_.back();
    }
    // The message of the error the call raises ("" when it raises none).
    std::string ErrorNamed(const char* name, std::vector<Arg> arguments, CInstance* self = nullptr) {
        try {
            CallNamed(name, std::move(arguments), self);
        } catch (const ZQBVLException& e) {
            return Message(e);
        }
        return "";
    }
    std::string ShowNamed(const char* name, std::vector<Arg> arguments) { return Show(CallNamed(name, arguments)); }

    // Each case's result shows as it says.
    void ExpectAll(const std::vector<struct NamedCase>& cases);

    std::deque<RValue> results_; // references stay valid as calls are added
};

// One call and the text its result shows as.
struct NamedCase {
    const char* name;
    std::vector<Arg> args;
    std::string shown;
};

inline void CoreLibraryTest::ExpectAll(const std::vector<NamedCase>& cases) {
    for (const NamedCase& c : cases) {
        std::string args;
        for (const Arg& a : c.args)
            args += (args.empty() ? "" : ", ") + (a.kind == Arg::kText ? "'" + a.text + "'" : "...");
        EXPECT_EQ(ShowNamed(c.name, c.args), c.shown) << c.name << "(" << args << ")";
    }
}
