#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ClassInstance.h"
#include "ValuesFixture.h"
#include "script/TextBuilder.h"
#include "script/Conversions.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "script/StringBuilder.h"
#include "script/Variable.h"

namespace {

using StructTextTest = ValuesTest;

std::string TextOf(ScriptObject* obj) {
    RValue result = RValue_Undefined();
    Struct_ToText(result, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
    std::string text = Value_GetStringOrEmpty(&result);
    RValue_Free(&result);
    return text;
}

TEST(StringBuilder, ReserveGrowsByHalfOrToHalfAgainTheNeed) {
    // Each step reserves n and then appends `append` bytes; the capacity after the reserve is checked.
    struct Step {
        uint32_t n, append, capacity;
    } steps[] = {
        {10, 10, 15},    // empty: 3/2 of n
        {4, 0, 15},      // 5 free bytes hold 4 and the NUL: no growth
        {5, 5, 22},      // 3/2 of 15 is 22, 3/2 of 10 + 5 is 22
        {1, 1, 22},      // 7 free
        {100, 0, 174},   // 3/2 of 16 + 100 beats 3/2 of 22
        {160, 0, 264},   // 158 free < 161: 3/2 of 174 = 261 < 3/2 of 176 = 264
    };
    StringBuilder b;
    for (const Step& s : steps) {
        ASSERT_TRUE(b.Reserve(s.n));
        EXPECT_EQ(b.capacity, s.capacity) << "reserve " << s.n << " at length " << b.length;
        b.Append(std::string(s.append, 'x').c_str());
    }
    EXPECT_EQ(b.length, 16u);
    EXPECT_EQ(std::string(b.Text()), std::string(16, 'x'));

    // The smallest requests into an empty buffer still leave room for the text and its NUL.
    for (uint32_t n : {0u, 1u}) {
        StringBuilder small;
        ASSERT_TRUE(small.Reserve(n));
        EXPECT_GE(small.capacity, n + 1);
        small.Append("y", n);
        EXPECT_EQ(std::string(small.Text()), std::string(n, 'y'));
    }
    StringBuilder empty;
    EXPECT_STREQ(empty.Text(), "");
}

TEST(StringBuilder, AppendIntWritesSignAndDigits) {
    struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {-42, "-42"}, {1000000, "1000000"}, {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        StringBuilder b;
        b.Append("n=");
        EXPECT_EQ(TextBuilder::AppendInt(&b, c.value), &b);
        EXPECT_EQ(std::string(b.Text()), std::string("n=") + c.text);
        EXPECT_EQ(b.length, 2 + std::strlen(c.text));
    }
    // Appends chain onto what is there, growing as needed.
    StringBuilder b;
    for (int i = 0; i < 200; ++i) TextBuilder::AppendInt(&b, INT_MIN);
    EXPECT_EQ(b.length, 200u * 11u);
    EXPECT_EQ(std::string(b.Text()).substr(b.length - 11), "-2147483648");
}

TEST_F(StructTextTest, AppendValueWritesTheTextForm) {
    RValue s = RValue_Undefined();
    RValue_SetString(&s, "abc");
    RValue values[] = {RValue_Real(2.5), RValue_Undefined(), s, RValue_Int64(-9000000000ll)};
    StringBuilder b;
    for (const RValue& v : values) b.AppendValue(&v).Append("|");
    EXPECT_STREQ(b.Text(), "2.50|undefined|abc|-9000000000|");
    RValue_Free(&s);
}

TEST_F(StructTextTest, MembersInTextFormWithHiddenOnesLeftOut) {
    RValue s = NewStruct();
    s.obj->SetString("struct_text_name", "bob");
    EXPECT_EQ(TextOf(s.obj), "{ struct_text_name : \"bob\" }");  // strings are quoted inside a struct

    RValue t = NewStruct();
    RValue undef = RValue_Undefined();
    t.obj->SetValue("struct_text_u", &undef, kRValueFlagsDefault);
    t.obj->SetReal("@@struct_text_hidden", 1);
    t.obj->SetRealById(99999, 1);                            // the statics mark
    t.obj->GetOrAddProperty(Variable_GetId("struct_text_unset"));  // unset slot
    EXPECT_EQ(TextOf(t.obj), "{ struct_text_u : undefined }");
    EXPECT_EQ(TextOf(nullptr), "{  }");
    EXPECT_EQ(g_TextNestingLevel, 0);
    RValue_Free(&s);
    RValue_Free(&t);
}

// Values nested far deeper than any text could show are written down to a bound, then as a warning, as a cycle
// is: a chain of 100,000 arrays or structs converts without running out of native stack.
TEST_F(StructTextTest, DeepNestingEndsInAWarningInsteadOfOverflowingTheStack) {
    constexpr int kLevels = 100000;
    RValue arrays = RValue_Real(0);
    for (int i = 0; i < kLevels; ++i) {
        RValue outer = RValue_Undefined();
        RValue_SetArray(&outer, ScriptArray_Create());
        Array_PushValue(outer.arr, &arrays);
        RValue_Free(&arrays);
        arrays = outer;
    }
    const std::string arrayText = RValue_ToTextString(&arrays);
    size_t opened = 0;
    for (size_t p = arrayText.find("[ "); p != std::string::npos; p = arrayText.find("[ ", p + 1)) ++opened;
    EXPECT_EQ(opened, 512u);
    EXPECT_NE(arrayText.find("[ \"Warning: array nested too deeply\" ]"), std::string::npos);
    EXPECT_EQ(g_TextNestingLevel, 0);

    RValue structs = RValue_Real(0);
    for (int i = 0; i < kLevels; ++i) {
        RValue outer = NewStruct();
        outer.obj->SetValue("struct_text_in", &structs, kRValueFlagsDefault);
        RValue_Free(&structs);
        structs = outer;
    }
    const std::string structText = RValue_ToTextString(&structs);
    EXPECT_NE(structText.find("{ struct_text_in : \"Warning: struct nested too deeply\" }"), std::string::npos);
    // A second conversion starts from the top again: nothing of the first is left counted.
    EXPECT_EQ(RValue_ToTextString(&structs), structText);
    EXPECT_EQ(g_TextNestingLevel, 0);
    RValue_Free(&arrays);
    RValue_Free(&structs);
}

TEST_F(StructTextTest, StructInsideItselfWritesTheRecursionWarning) {
    const std::string warning = "\"Warning: recursive struct found\"";
    // Called directly and through the text form of the value: the inner occurrence is the warning, once.
    RValue a = NewStruct();
    a.obj->SetValue("struct_text_me", &a, kRValueFlagsDefault);
    EXPECT_EQ(TextOf(a.obj), "{ struct_text_me : " + warning + " }");
    EXPECT_EQ(RValue_ToTextString(&a), "{ struct_text_me : " + warning + " }");

    // A cycle through a second struct ends at the first struct met again.
    RValue b = NewStruct();
    RValue c = NewStruct();
    b.obj->SetValue("struct_text_c", &c, kRValueFlagsDefault);
    c.obj->SetValue("struct_text_b", &b, kRValueFlagsDefault);
    EXPECT_EQ(TextOf(b.obj), "{ struct_text_c : { struct_text_b : " + warning + " } }");

    // A struct shared by two members is not a cycle: it is written twice.
    RValue d = NewStruct();
    RValue e = NewStruct();
    e.obj->SetReal("struct_text_v", 1);
    d.obj->SetValue("struct_text_p", &e, kRValueFlagsDefault);
    d.obj->SetValue("struct_text_q", &e, kRValueFlagsDefault);
    std::string text = TextOf(d.obj);
    EXPECT_NE(text.find("struct_text_p : { struct_text_v : 1 }"), std::string::npos) << text;
    EXPECT_NE(text.find("struct_text_q : { struct_text_v : 1 }"), std::string::npos) << text;
    EXPECT_FALSE(VisitedSet_Contains(a.obj));
    EXPECT_FALSE(VisitedSet_Contains(b.obj));
    EXPECT_FALSE(VisitedSet_Contains(d.obj));
    for (RValue* v : {&a, &b, &c, &d, &e}) RValue_Free(v);
}

int g_SpeedReads = 0;

void SpeedGetter(ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**) {
    ++g_SpeedReads;
    RValue_SetReal(result, 3.0);
}

void LabelGetter(ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**) {
    RValue_SetString(result, "fast");
}

void FailingGetter(ScriptObject*, ScriptObject*, RValue*, int32_t, RValue**) {
    throw std::runtime_error("getter failed");
}

TEST_F(StructTextTest, ClassPropertiesOnThePrototypeAreReadThroughTheirGetters) {
    g_SpeedReads = 0;
    RValue s = NewStruct();
    MakeClassInstance(&s, "StructTextClass", "struct_text_speed", SpeedGetter);
    s.obj->SetReal("struct_text_own", 1);
    EXPECT_EQ(TextOf(s.obj), "{ struct_text_own : 1, struct_text_speed : 3 }");
    EXPECT_EQ(g_SpeedReads, 1);
    // The same through the value's text form (the Object prototype's "toString").
    EXPECT_EQ(RValue_ToTextString(&s), "{ struct_text_own : 1, struct_text_speed : 3 }");
    RValue_Free(&s);

    // A getter's value is written at the struct's own level, an own value one deeper: only the own string is
    // quoted.
    RValue labelled = NewStruct();
    MakeClassInstance(&labelled, "StructTextLabelled", "struct_text_label", LabelGetter);
    labelled.obj->SetString("struct_text_own", "slow");
    const std::string expected = "{ struct_text_own : \"slow\", struct_text_label : fast }";
    EXPECT_EQ(TextOf(labelled.obj), expected);
    EXPECT_EQ(RValue_ToTextString(&labelled), expected);
    RValue_Free(&labelled);
}

TEST_F(StructTextTest, AFailingGetterLeavesNoStructInProgress) {
    RValue s = NewStruct();
    MakeClassInstance(&s, "StructTextBroken", "struct_text_broken", FailingGetter);
    RValue result = RValue_Undefined();
    EXPECT_THROW(Struct_ToText(result, reinterpret_cast<CInstance*>(s.obj), nullptr, 0, nullptr),
                 std::runtime_error);
    EXPECT_FALSE(VisitedSet_Contains(s.obj));
    EXPECT_EQ(g_TextNestingLevel, 0);
    RValue_Free(&result);
    RValue_Free(&s);
}

}  // namespace
