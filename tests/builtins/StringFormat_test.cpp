// string(), @@string@@, string_ext and string_format: the text form of every kind, numbered placeholders with
// brace escapes, number fields, and a toString that raises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "tests/builtins/CoreLibraryFixture.h"

namespace {

using StringFormat = CoreLibraryTest;

// A new plain struct with the given properties, as a value (its reference is the collector's).
RValue MakeStruct(std::vector<std::pair<const char*, RValue>> properties) {
    RValue v = RValue_Undefined();
    RValue_SetObject(&v, ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&v);
    GCContainerScope container(v.obj);
    for (auto& [name, value] : properties) {
        v.obj->SetValue(name, &value, kRValueFlagsDefault);
        RValue_Free(&value);
    }
    return v;
}

void ReturnP(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(&result, "P");
}
void ReturnFive(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(5);
}
void RaiseInToString(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    Error_Raise("toString failed");
}

TEST_F(StringFormat, TextFormOfEachKind) {
    ExpectAll({
        {"string", {5}, "5"},
        {"string", {2.5}, "2.50"},
        {"string", {1.0 / 3}, "0.33"},
        {"string", {-0.0}, "0"},
        {"string", {1e20}, "100000000000000000000.00"},
        {"string", {-std::ldexp(1.0, 63)}, "-9223372036854775808"},
        {"string", {std::ldexp(1.0, 63)}, "9223372036854775808.00"},
        {"string", {std::nan("")}, "NaN"},
        {"string", {-INFINITY}, "-inf"},
        {"string", {Arg(RValue_Bool(true))}, "1"},
        {"string", {Arg(RValue_Bool(false))}, "0"},
        {"string", {Arg(RValue_Undefined())}, "undefined"},
        {"string", {Arg(RValue_Int64(-5))}, "-5"},
        {"string", {Arg(RValue_Ptr(nullptr))}, "null"},
        {"string", {Arg(RValue_Ptr(reinterpret_cast<void*>(uintptr_t(0xAB12))))}, "000000000000AB12"},
        {"string", {Arg(RValue_Ref(RefHandle_Make(REF_DsList, 3)))}, "ref ds_list 3"},
        {"string", {Arg::Array({1, "a", Arg::Array({})})}, "[ 1,\"a\",[  ] ]"},
        {"string", {}, ""},
        {"string", {5, 6}, "5"}, // a first argument that is no string formats nothing
    });
}

TEST_F(StringFormat, StructsThroughTheirToString) {
    RValue plain = MakeStruct({{"x", RValue_Real(1)}, {"s", RValue_Undefined()}});
    RValue_SetString(plain.obj->FindProperty("s"), "hi");
    EXPECT_EQ(ShowNamed("string", {Arg(plain)}), "{ x : 1, s : \"hi\" }");
    EXPECT_EQ(ShowNamed("string", {Arg(MakeStruct({}))}), "{  }");

    int32_t id;
    if (!Function_Find("coretest_p", &id)) {
        Function_Add("coretest_p", ReturnP, 0);
        Function_Add("coretest_five", ReturnFive, 0);
        Function_Add("coretest_raise", RaiseInToString, 0);
    }
    auto withToString = [&](const char* builtin) {
        RValue method = CallNamed("method", {Arg(RValue_Undefined()), IndexOf(builtin)});
        RValue copy;
        RValue_Copy(&copy, &method);
        return MakeStruct({{"toString", copy}});
    };
    EXPECT_EQ(ShowNamed("string", {Arg(withToString("coretest_p"))}), "P");
    EXPECT_EQ(ShowNamed("string", {Arg(withToString("coretest_five"))}), "");
    EXPECT_EQ(ShowNamed("string", {Arg::Array({Arg(withToString("coretest_p")), "q"})}), "[ P,\"q\" ]");

    // A toString property of another kind than a callable or a plain value.
    RValue arrayValue = Arg::Array({1}).Make();
    EXPECT_EQ(ErrorNamed("string", {Arg(MakeStruct({{"toString", arrayValue}}))}),
              "unhandled type for JS_IsCallable 2");

    // A method's own text comes from the method prototype.
    EXPECT_EQ(ShowNamed("string", {Arg(CallNamed("method", {Arg(RValue_Undefined()), IndexOf("coretest_p")}))}),
              "function coretest_p");
}

TEST_F(StringFormat, ARaisingToStringLeavesNestingAndVisitedSetAsTheyWere) {
    int32_t id;
    if (!Function_Find("coretest_raise", &id))
        Function_Add("coretest_raise", RaiseInToString, 0);
    RValue method = CallNamed("method", {Arg(RValue_Undefined()), IndexOf("coretest_raise")});
    RValue copy;
    RValue_Copy(&copy, &method);
    RValue failing = MakeStruct({{"toString", copy}});
    RValue array = Arg::Array({1, Arg(failing)}).Make();
    EXPECT_EQ(ErrorNamed("string", {Arg(array)}), "toString failed");
    EXPECT_EQ(g_TextNestingLevel, 0);
    EXPECT_FALSE(VisitedSet_Contains(failing.obj));
    EXPECT_FALSE(VisitedSet_Contains(array.arr));
    // Converting the same containers again is no cycle.
    EXPECT_EQ(ErrorNamed("string", {Arg(array)}), "toString failed");
    RValue_Free(&array);
}

// Small blocks in use and heap bytes held by the memory manager once the collector has freed what nothing
// reaches (the exceptions' objects among them).
int64_t BlocksHeld() {
    GC_CollectAll();
    GC_SettleBackground();
    int64_t held = MemoryManager::HeapBytesHeld();
    SmallBlockStats stats;
    for (int i = 0; MemoryManager_GetClassStats(i, &stats); i++)
        held += int64_t(stats.inUse);
    return held;
}

TEST_F(StringFormat, AnArgumentWhoseTextRaisesKeepsNoMemory) {
    // A toString of the wrong kind raises out of the conversion that a text argument is read with; a game that
    // catches it every frame must not grow.
    RValue arrayValue = Arg::Array({1}).Make();
    RValue s = MakeStruct({{"toString", arrayValue}});
    GCRoots_Add(s.obj); // kept through the collections of the measures
    EXPECT_EQ(ErrorNamed("string_length", {Arg(s)}), "unhandled type for JS_IsCallable 2");
    auto raiseMany = [&](auto convert) {
        for (int i = 0; i < 1000; ++i) {
            try {
                convert();
                ADD_FAILURE() << "no error";
                return;
            } catch (const ZQBVLException&) {
            }
        }
    };
    raiseMany([&] { Arg_GetString(&s, 0); }); // tables and pools reach their size first
    int64_t before = BlocksHeld();
    raiseMany([&] { Arg_GetString(&s, 0); });
    EXPECT_LE(BlocksHeld(), before) << "Arg_GetString";
    before = BlocksHeld();
    raiseMany([&] { RValue_ToTextString(&s); });
    EXPECT_LE(BlocksHeld(), before) << "RValue_ToTextString";
    GCRoots_Remove(s.obj);
    RValue_Free(&s);
}

TEST_F(StringFormat, RecursiveContainersShowTheirWarningInTheirOwnPlace) {
    RValue array = Arg::Array({1}).Make();
    ScriptArray_SetGrow(&array, &array, nullptr, 1);
    EXPECT_EQ(ShowNamed("string", {Arg(array)}), "[ 1,\"Warning: recursive array found\" ]");
    RValue s = MakeStruct({});
    {
        GCContainerScope container(s.obj);
        s.obj->SetValue("me", &s, kRValueFlagsDefault);
    }
    EXPECT_EQ(ShowNamed("string", {Arg(s)}), "{ me : \"Warning: recursive struct found\" }");
    // The same array twice side by side is no cycle.
    RValue inner = Arg::Array({2}).Make();
    RValue pair = Arg::Array({Arg(inner), Arg(inner)}).Make();
    EXPECT_EQ(ShowNamed("string", {Arg(pair)}), "[ [ 2 ],[ 2 ] ]");
    RValue_Free(&pair);
    RValue_Free(&inner);
    RValue_Free(&array);
}

TEST_F(StringFormat, PlaceholdersAndBraceEscapes) {
    ExpectAll({
        {"string", {"{0} and {1}", 1, "b"}, "1 and b"},
        {"string", {"{1}{0}", 1, "b"}, "b1"},
        {"string", {"{2}", 1, "b"}, "{2}"},
        {"string", {"{0}{0}{ 0}{+0}{00}{0", "x"}, "xx{ 0}{+0}{00}{0"},
        {"string", {"{0}{1}", "{1}", "x"}, "{1}x"}, // values are never searched again
        {"string", {"{10}{1}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"}, "ten1"},
        {"string", {"{{0}}", "v"}, "{0}"},
        {"@@string@@", {"{{0}}", "v"}, "{v}"},
        {"string", {"{{x}}"}, "{{x}}"}, // one argument: no formatting
        {"string", {"}}{{", 1}, "}{"},
        // A brace that a first byte takes with it (0xC3 and "{" make one character) begins no placeholder.
        {"string", {"\xC3{0}{0}", "x"}, "\xC3{0}x"},
        {"string", {"\xE2{{0}", "x"}, "\xE2{{0}"},
        {"string",
         {"\xC3\xA9{0}\xE2\x82\xAC", 1.5},
         "\xC3\xA9"
         "1.50\xE2\x82\xAC"},
        {"string_ext", {"{{x}}", Arg::Array({})}, "{{x}}"},
        {"string_ext", {"{{x}}", Arg::Array({1})}, "{x}"},
        {"string_ext", {"{1}-{0}", Arg::Array({"a", Arg::Array({1, "b"})})}, "[ 1,\"b\" ]-a"},
    });
    EXPECT_EQ(ErrorNamed("string_ext", {1, Arg::Array({})}), "string_ext :: argument 0 is not a string");
    EXPECT_EQ(ErrorNamed("string_ext", {"{0}", 1}), "string_ext :: argument 1 is not an array");
    RValue vec = RValue_Undefined();
    vec.kind = RVK_Vec4;
    EXPECT_EQ(ErrorNamed("string", {"{0}", Arg(vec)}),
              "string argument 2 incorrect type (vec4) expecting a String (ZQGS)");
}

TEST_F(StringFormat, NumberFields) {
    ExpectAll({
        {"string_format", {3.14159, 5, 2}, "    3.14"},
        {"string_format", {12, 3, 0}, " 12"},
        {"string_format", {1234.5, 2, 1}, "1234.5"},
        {"string_format", {-1, -3, -2}, "-1"},
        {"string_format", {"text", 10, 2}, "text"},
        {"string_format", {0.5, 1, 0}, "0"},
        {"string_format", {9.99, 0, 0}, "10"},
    });
    // Longer than any fixed working buffer.
    const std::string big = Show(CallNamed("string_format", {1e300, 2, 2}));
    EXPECT_EQ(big.size(), 304u);
    EXPECT_EQ(big.substr(big.size() - 3), ".00");
    EXPECT_EQ(Show(CallNamed("string_format", {1, 300, 0})).size(), 300u);
    // Decimals past the end of a double's exact expansion (1074 places for the smallest subnormal) are zeros,
    // as the library prints them; a NaN or an infinity takes no decimals whatever their count.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const struct {
        double value;
        int32_t digits, decimals;
    } wide[] = {{5e-324, 0, 1074}, {5e-324, 0, 1100}, {-5e-324, 3, 2000}, {0.1, 0, 1500}, {1.0 / 3, 1600, 1200},
                {1e300, 0, 1300}, {-2.5, 4000, 0},  {nan, 0, 5000},        {-inf, 2, 3000}, {inf, 9000, 0}};
    for (const auto& w : wide) {
        const int width = w.decimals > 0 ? w.digits + w.decimals + 1 : w.digits;
        std::vector<char> expected(size_t(width) + size_t(w.decimals) + 400);
        std::snprintf(expected.data(), expected.size(), "%*.*f", width, int(w.decimals), w.value);
        EXPECT_EQ(Show(CallNamed("string_format", {w.value, w.digits, w.decimals})), std::string(expected.data()))
            << w.value << " " << w.digits << " " << w.decimals;
    }
}

} // namespace
