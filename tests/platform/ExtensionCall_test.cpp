// The calls of kinds 0 and 1 into functions of this program standing in for exports: every argument shape reaches
// a function of exactly that signature with each value converted as its declared type says, and the result is
// boxed by the declared return type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/ExtensionDLL.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

// What the probes were given, one entry per argument in order: "n<number>" or "t<text>" ("t-" for null).
std::string g_Seen;
const char* g_SeenPointer = nullptr;  // the last text pointer a probe was given

void Note(double d) {
    char text[40];
    std::snprintf(text, sizeof text, "n%.17g ", d);
    g_Seen += text;
}
void Note(const char* p) {
    g_SeenPointer = p;
    g_Seen += p ? "t" + std::string(p) + " " : std::string("t- ");
}

template <bool Text>
using Param = std::conditional_t<Text, const char*, double>;

// A function of N parameters, parameter i a text when bit i of Mask is set, else a double; returns Mask + 0.25.
template <uint32_t Mask, size_t... I>
void* NumberProbe(std::index_sequence<I...>) {
    double (*probe)(Param<((Mask >> I) & 1) != 0>...) = [](Param<((Mask >> I) & 1) != 0>... a) {
        (Note(a), ...);
        return Mask + 0.25;
    };
    return reinterpret_cast<void*>(probe);
}

// The same shape returning a text: what it was given.
template <uint32_t Mask, size_t... I>
void* TextProbe(std::index_sequence<I...>) {
    const char* (*probe)(Param<((Mask >> I) & 1) != 0>...) = [](Param<((Mask >> I) & 1) != 0>... a) {
        (Note(a), ...);
        return g_Seen.c_str();
    };
    return reinterpret_cast<void*>(probe);
}

// A record of the table for that function, made by hand: its shape is chosen at its first call.
int32_t Record(void* function, int32_t argc, uint32_t mask, uint32_t returnType) {
    auto f = std::make_unique<DLLFunction>();
    f->path = "probe";
    f->module = reinterpret_cast<void*>(1);
    f->name = "probe";
    f->function = function;
    f->callKind = kDLLCall_Plain;
    f->argumentCount = argc;
    for (int32_t i = 0; i < argc; ++i) f->argumentTypes[i] = (mask >> i) & 1;
    f->returnType = returnType;
    g_DLLFunctions.push_back(std::move(f));
    return int32_t(g_DLLFunctions.size() - 1);
}

class ExtensionCall : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& f : g_DLLFunctions) f->module = nullptr;  // nothing was loaded
        DLL_Reset();
    }
};

// Calls a probe of N arguments and Mask with values of the declared kinds, then with every kind swapped (a
// number where a text is declared passes null, a text where a number is declared passes 0).
template <size_t N, uint32_t Mask>
void CheckShape(int32_t numberIndex, int32_t textIndex) {
    SCOPED_TRACE("arguments " + std::to_string(N) + ", text mask " + std::to_string(Mask));
    RValue declared[16], swapped[16];
    std::string expectDeclared, expectSwapped;
    for (size_t i = 0; i < N; ++i) {
        const std::string text = "s" + std::to_string(i);
        const double number = double(i) + 0.5;
        char n[40];
        std::snprintf(n, sizeof n, "n%.17g ", number);
        declared[i] = RValue_Undefined();
        swapped[i] = RValue_Undefined();
        if ((Mask >> i) & 1) {
            RValue_SetString(&declared[i], text.c_str());
            swapped[i] = RValue_Real(number);
            expectDeclared += "t" + text + " ";
            expectSwapped += "t- ";
        } else {
            declared[i] = RValue_Real(number);
            RValue_SetString(&swapped[i], text.c_str());
            expectDeclared += n;
            expectSwapped += "n0 ";
        }
    }
    RValue r = RValue_Undefined();
    g_Seen.clear();
    DLL_Call(nullptr, nullptr, numberIndex, int32_t(N), declared, &r);
    EXPECT_EQ(g_Seen, expectDeclared);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Number);
    EXPECT_EQ(r.real, Mask + 0.25);
    g_Seen.clear();
    DLL_Call(nullptr, nullptr, numberIndex, int32_t(N), swapped, &r);
    EXPECT_EQ(g_Seen, expectSwapped);
    g_Seen.clear();
    DLL_Call(nullptr, nullptr, textIndex, int32_t(N), declared, &r);
    ASSERT_EQ(RValue_GetKind(&r), RVK_String);
    EXPECT_STREQ(ScriptString_Text(r.str), expectDeclared.c_str());
    EXPECT_NE(ScriptString_Text(r.str), g_Seen.c_str());  // a copy: the library keeps its text
    RValue_Free(&r);
    for (size_t i = 0; i < N; ++i) {
        RValue_Free(&declared[i]);
        RValue_Free(&swapped[i]);
    }
}

template <size_t N, uint32_t... Mask>
void CheckShapes(std::integer_sequence<uint32_t, Mask...>) {
    auto one = []<uint32_t M>(std::integral_constant<uint32_t, M>) {
        const int32_t number = Record(NumberProbe<M>(std::make_index_sequence<N>{}), N, M, 0);
        const int32_t text = Record(TextProbe<M>(std::make_index_sequence<N>{}), N, M, 1);
        CheckShape<N, M>(number, text);
    };
    (one(std::integral_constant<uint32_t, Mask>{}), ...);
}

// Up to four arguments, every mix of numbers and texts; from five to sixteen, numbers only.
TEST_F(ExtensionCall, EveryShapeReachesItsSignature) {
    CheckShapes<0>(std::make_integer_sequence<uint32_t, 1>{});
    CheckShapes<1>(std::make_integer_sequence<uint32_t, 2>{});
    CheckShapes<2>(std::make_integer_sequence<uint32_t, 4>{});
    CheckShapes<3>(std::make_integer_sequence<uint32_t, 8>{});
    CheckShapes<4>(std::make_integer_sequence<uint32_t, 16>{});
    CheckShapes<5>(std::integer_sequence<uint32_t, 0>{});
    CheckShapes<8>(std::integer_sequence<uint32_t, 0>{});
    CheckShapes<15>(std::integer_sequence<uint32_t, 0>{});
    CheckShapes<16>(std::integer_sequence<uint32_t, 0>{});
}

// Each kind of value as a number argument and as a text argument; a string passes its own text, not a copy.
TEST_F(ExtensionCall, ValuesConvertByTheirKind) {
    const int32_t number = Record(NumberProbe<0>(std::make_index_sequence<1>{}), 1, 0, 0);
    const int32_t text = Record(NumberProbe<1>(std::make_index_sequence<1>{}), 1, 1, 0);
    char buffer[] = "raw bytes";
    RValue str = RValue_Undefined();
    RValue_SetString(&str, "12");
    const struct {
        const char* label;
        RValue value;
        const char* asNumber;
        const char* asText;
    } kCases[] = {
        {"number", RValue_Real(2.5), "n2.5 ", "t- "},
        {"int32", RValue_Int32(-7), "n-7 ", "t- "},
        {"int64", RValue_Int64(int64_t(1) << 40), "n1099511627776 ", "t- "},
        {"bool", RValue_Bool(true), "n1 ", "t- "},
        {"ref", RValue_Ref(uint64_t(3) << 32 | 9), "n9 ", "t- "},
        {"undefined", RValue_Undefined(), "n0 ", "t- "},
        {"null", RValue_NullValue(), "n0 ", "t- "},
        {"string", str, "n0 ", "t12 "},
        {"pointer", RValue_Ptr(buffer), "n0 ", "traw bytes "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        RValue r = RValue_Undefined();
        g_Seen.clear();
        DLL_Call(nullptr, nullptr, number, 1, const_cast<RValue*>(&c.value), &r);
        EXPECT_EQ(g_Seen, c.asNumber);
        g_Seen.clear();
        g_SeenPointer = nullptr;
        DLL_Call(nullptr, nullptr, text, 1, const_cast<RValue*>(&c.value), &r);
        EXPECT_EQ(g_Seen, c.asText);
        if (RValue_GetKind(&c.value) == RVK_String) {
            EXPECT_EQ(g_SeenPointer, c.value.str->text);
        }
        if (c.value.kind == RVK_Ptr) {
            EXPECT_EQ(g_SeenPointer, buffer);
        }
    }
    RValue_Free(&str);
}

// A text function that returns null gives a string without text; a call with another argument count, or of a
// record whose library was freed, calls nothing and gives the number 0 even over a string result.
TEST_F(ExtensionCall, NullTextsAndRefusedCalls) {
    const char* (*none)() = [] { return static_cast<const char*>(nullptr); };
    const int32_t nullText = Record(reinterpret_cast<void*>(none), 0, 0, 1);
    const int32_t two = Record(NumberProbe<0>(std::make_index_sequence<2>{}), 2, 0, 0);
    RValue r = RValue_Undefined();
    DLL_Call(nullptr, nullptr, nullText, 0, nullptr, &r);
    ASSERT_EQ(RValue_GetKind(&r), RVK_String);
    EXPECT_STREQ(Value_GetStringOrEmpty(&r), "");
    RValue args[2] = {RValue_Real(1), RValue_Real(2)};
    g_Seen.clear();
    DLL_Call(nullptr, nullptr, two, 1, args, &r);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Number);
    EXPECT_EQ(r.real, 0.0);
    g_DLLFunctions[size_t(two)]->module = nullptr;
    DLL_Call(nullptr, nullptr, two, 2, args, &r);
    EXPECT_EQ(r.real, 0.0);
    EXPECT_EQ(g_Seen, "");
}

}  // namespace
