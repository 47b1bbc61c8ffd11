/*
 * Checks the JSON text that script values turn into when JSON_ValueToObject builds a json-c tree
 * from them. Most tests build a value by hand, pass it through Write, which converts and prints
 * it, and compare the plain text with an exact expected string. The later tests put a method in
 * the global g_JSONWriteFilter, which the writer consults for the values it meets, so that pointer
 * has to be cleared before the method it names is freed. Several tests also look at what a write
 * leaves behind: the visited set must no longer hold the written objects, and the data-structure
 * lock must be free again, even after a getter throws.
 */
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builtins/JSON.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/ObjectModelServices.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "tests/script/ClassInstance.h"
#include "tests/script/ValuesFixture.h"

namespace {

// The tests point g_JSONWriteFilter at local variables, and a failed ASSERT leaves a test before
// its own reset. Clearing the pointer here keeps a dangling filter out of the next test. Maps are
// destroyed here too, which is why the tests that create them do not do it.
class JSONWriteTest : public ValuesTest {
  protected:
    void TearDown() override {
        g_JSONWriteFilter = nullptr;
        DSMap_DestroyAll();
        ValuesTest::TearDown();
    }
};

// The plain printed form of a new tree ("null" for JSON null); the tree is released.
std::string Print(json_object* tree) {
    // json-c keeps the printed text inside the tree, so the tree has to live until the text is
    // copied into the returned string. The local owner is destroyed only after that copy.
    JsonObjectPtr owned(tree);
    return tree ? json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN) : "null";
}

std::string Write(RValue v) { return Print(JSON_ValueToObject(nullptr, &v)); }

// Whether another thread can take the data-structure lock now (nobody holds it).
bool LockIsFree() {
    bool free = false;
    // The question is put from a second thread because the calling thread may be the one that
    // still holds the lock: a recursive mutex would then let it in again, and try_lock on a plain
    // std::mutex is undefined for its owner. The join orders the write to free before the read.
    std::thread t([&] {
        free = DS_Lock().try_lock();
        if (free) DS_Lock().unlock();
    });
    t.join();
    return free;
}

TEST_F(JSONWriteTest, ScalarsAndMarkers) {
    // The table below copies str, but the string is released once, through str itself, after the
    // loop.
    RValue str = RValue_Undefined();
    RValue_SetString(&str, "a/b");
    RValue noText = RValue_Undefined();
    noText.kind = RVK_String;  // a string without a record
    noText.str = nullptr;
    struct {
        RValue v;
        const char* json;
    } cases[] = {
        {RValue_Real(5), "5.0"},
        {RValue_Real(0.1), "0.10000000000000001"},
        {RValue_Real(-0.0), "-0.0"},
        {RValue_Real(NAN), "\"@@nan$$\""},
        {RValue_Real(INFINITY), "\"@@infinity$$\""},
        {RValue_Real(-INFINITY), "\"@@-infinity$$\""},
        {RValue_Bool(true), "true"},
        {RValue_Bool(false), "false"},
        {RValue_Int32(-7), "-7"},
        // int64: integers inside -2147483647 .. 2147483646, doubles where the double holds the value, else
        // the marker with the two's-complement hex digits.
        {RValue_Int64(2147483646), "2147483646"},
        {RValue_Int64(-2147483647), "-2147483647"},
        {RValue_Int64(2147483647), "2147483647.0"},
        {RValue_Int64(-2147483648ll), "-2147483648.0"},
        {RValue_Int64((1ll << 53) + 1), "\"@i64@20000000000001$i64$\""},
        {RValue_Int64(-((1ll << 53) + 1)), "\"@i64@ffdfffffffffffff$i64$\""},
        {RValue_Int64(INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""},
        {str, "\"a\\/b\""},
        {noText, "\"\""},
        {RValue_Ptr(nullptr), "null"},
        {RValue_Ptr(reinterpret_cast<void*>(0xABC123)), "\"0000000000ABC123\""},
        {RValue_Ref(RefHandle_Make(REF_DsMap, 3)), "\"@ref ds_map(3)\""},
        {RValue_Ref(RefHandle_Make(REF_Instance, 100004)), "\"@ref instance(100004)\""},
        {RValue_Ref(RefHandle_Make(REF_Buffer, 2)), "\"@ref buffer(2)\""},
        {RValue_Ref(RefHandle_Make(REF_Sprite, 5)), "\"@ref sprite(-1)\""},  // no asset of that index
        {RValue_Ref(RefHandle_Make(0x3000001, 1)), "\"@ref unknown\""},
        {RValue_Undefined(), "null"},
        {RValue_NullValue(), "null"},
        {RValue_Unset(), "null"},
    };
    // As an example of the int64 rule, (1 << 53) + 1 is 9007199254740993, which a double would
    // round to 9007199254740992, so the marker is written. 2147483647 fits a double exactly but
    // lies just past the integer span, hence its ".0".
    for (auto& c : cases) EXPECT_EQ(Write(c.v), c.json) << c.json;
    RValue_Free(&str);
}

// The "%.17g" text printf gives, with ".0" after a text of digits only: what every double is written as.
std::string Printf17g(double d) {
    // The longest text "%.17g" gives for a finite double has 24 characters (sign, point, 17 digits
    // and an exponent such as e-308), so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    std::string out = text;
    // "5" becomes "5.0" and "-0" becomes "-0.0", while "0.5" and "1e+17" hold a point or a letter
    // and stay as they are.
    if (out.find_first_not_of("-0123456789") == std::string::npos) out += ".0";
    return out;
}

TEST_F(JSONWriteTest, DoublesPrintAsPrintfDoesOnBothSidesOfTheShortExactForms) {
    // The list straddles the places where the text changes form: 1/1024 against 1/2048, both sides
    // of 1e6 and 1e15, and 1e16 against 1e17, where "%.17g" goes from plain digits to "1e+17".
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, -0.25, 1.0 / 1024, -1.0 / 1024, 1.0 / 2048, 3.0 / 2048,
                                  999999.0, 1e6, -1e6, 1e6 - 1.0 / 1024, 1e6 + 0.5, 1e15 - 1, 1e15, -1e15, 1e15 + 2,
                                  1e16, 1e17, 0.1, 0.731, 1e-5, 123456.7890625, 2147483648.0, 9007199254740993.0};
    // Around every 1024th of a few spans: the values on the short path and their neighbours either side.
    for (double base : {0.0, 1.0, 512.0, 999990.0, -77.0})
        for (int k = 0; k <= 2048; k += 7) {
            // Each sum is exact in a double, so v is a true multiple of 1/1024 and its two
            // neighbours miss it by the least possible step. For v = 1 the upper neighbour needs
            // all its digits: 1.0000000000000002.
            const double v = base + k / 1024.0;
            values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300)});
        }
    for (double v : values) EXPECT_EQ(Write(RValue_Real(v)), Printf17g(v)) << Printf17g(v);
}

TEST_F(JSONWriteTest, OwnPropertiesShadowThePrototypes) {
    RValue base = NewStruct();
    base.obj->SetReal("json_x", 1);
    base.obj->SetReal("json_y", 2);
    RValue s = NewStruct();
    // The link is set directly on the object, so base is kept until s has been freed.
    s.obj->prototype = base.obj;
    s.obj->SetReal("json_x", 5);
    EXPECT_EQ(Write(s), "{\"json_x\":5.0,\"json_y\":2.0}");
    RValue_Free(&s);
    RValue_Free(&base);
}

TEST_F(JSONWriteTest, MethodsUnsetValuesAndTheStaticsMarkAreLeftOut) {
    RValue s = NewStruct();
    RValue m = RValue_Undefined();
    RValue_NewMethod(&m);
    s.obj->SetValue("json_method", &m, kRValueFlagsDefault);
    // The property is added without a value, so it stays unset. An unset member is dropped,
    // whereas json_undef, which holds undefined, is written as null; as a root value, unset prints
    // null as well.
    s.obj->GetOrAddProperty(Variable_GetId("json_unset"));
    s.obj->SetRealById(99999, 1);
    RValue undef = RValue_Undefined();
    s.obj->SetValue("json_undef", &undef, kRValueFlagsDefault);
    // The struct prototype's "toString" is a function object: left out as well.
    EXPECT_EQ(Write(s), "{\"json_undef\":null}");
    RValue_Free(&m);
    RValue_Free(&s);
}

TEST_F(JSONWriteTest, CyclesEndInNullWhileSharedValuesAreWrittenTwice) {
    // The struct is met again while it is still being written, and that inner meeting gives null
    // instead of endless recursion.
    RValue s = NewStruct();
    s.obj->SetValue("json_self", &s, kRValueFlagsDefault);
    EXPECT_EQ(Write(s), "{\"json_self\":null}");

    // The same struct twice side by side is no cycle. The second copy comes out whole only if the
    // writer takes a value out of the visited set once it is done with it.
    RValue inner = NewStruct();
    inner.obj->SetReal("json_a", 1);
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_Create());
    Array_PushValue(arr.arr, &inner);
    Array_PushValue(arr.arr, &inner);
    EXPECT_EQ(Write(arr), "[{\"json_a\":1.0},{\"json_a\":1.0}]");

    // An array inside itself.
    Array_PushValue(arr.arr, &arr);
    EXPECT_EQ(Write(arr), "[{\"json_a\":1.0},{\"json_a\":1.0},null]");
    // An entry left in the set would make a later write of the same object look like a cycle.
    EXPECT_FALSE(VisitedSet_Contains(s.obj));
    EXPECT_FALSE(VisitedSet_Contains(arr.arr));
    for (RValue* v : {&s, &inner, &arr}) RValue_Free(v);
}

void SpeedGetter(ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**) { RValue_SetReal(result, 3.0); }

void NativeGetter(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "got"); }

void FailingGetter(ScriptObject*, ScriptObject*, RValue*, int32_t, RValue**) {
    throw std::runtime_error("getter failed");
}

TEST_F(JSONWriteTest, ClassPropertiesAndAccessorsGiveTheirGettersValues) {
    RValue s = NewStruct();
    MakeClassInstance(&s, "JSONTestClass", "json_speed", SpeedGetter);

    // An accessor property: a struct holding an accessor pair whose getter is a function object.
    RValue getter = RValue_Undefined();
    RValue_NewMethod(&getter);
    static_cast<ScriptMethod*>(getter.obj)->nativeFunction = NativeGetter;
    ScriptObject* pair = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_AccessorPair);
    pair->AllocSlots(2);
    // The getter goes in slot 0 as a bare pointer with the accessor kind set by hand; the test's
    // own handle keeps the method until after the write.
    pair->slots[0].obj = getter.obj;
    pair->slots[0].kind = RVK_Accessor;
    s.obj->SetObject("json_accessor", pair, kRValueFlagsDefault);
    EXPECT_EQ(Write(s), "{\"json_accessor\":\"got\",\"json_speed\":3.0}");
    RValue_Free(&getter);
    RValue_Free(&s);
}

TEST_F(JSONWriteTest, AFailingGetterReleasesTheLockAndTheVisitedSet) {
    RValue s = NewStruct();
    MakeClassInstance(&s, "JSONTestBroken", "json_broken", FailingGetter);
    // The failing struct sits inside another one, so the exception has to unwind through two
    // levels, and both objects must leave the visited set.
    RValue outer = NewStruct();
    outer.obj->SetValue("json_inner", &s, kRValueFlagsDefault);
    EXPECT_THROW(JSON_ValueToObject(nullptr, &outer), std::runtime_error);
    EXPECT_FALSE(VisitedSet_Contains(outer.obj));
    EXPECT_FALSE(VisitedSet_Contains(s.obj));
    EXPECT_TRUE(LockIsFree());
    RValue_Free(&outer);
    RValue_Free(&s);
}

// The write filter records its keys and doubles numbers.
std::vector<std::string> g_FilterKeys;

void DoublingFilter(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A failed ASSERT only returns from this filter, not from the test, and it compiles only
    // because the function returns void.
    ASSERT_EQ(argc, 2);
    g_FilterKeys.push_back(Value_GetStringOrEmpty(&args[0]));
    if (RValue_GetKind(&args[1]) == RVK_Number)
        RValue_SetReal(&result, args[1].real * 2);
    else
        RValue_Assign(&result, &args[1]);
}

TEST_F(JSONWriteTest, WriteFilterSeesEveryValueParentFirstAndReplacesIt) {
    RValue filter = RValue_Undefined();
    RValue_NewMethod(&filter);
    static_cast<ScriptMethod*>(filter.obj)->nativeFunction = DoublingFilter;
    RValue s = NewStruct();
    s.obj->SetReal("json_n", 4);
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_Create());
    RValue one = RValue_Real(1);
    Array_PushValue(arr.arr, &one);
    s.obj->SetValue("json_list", &arr, kRValueFlagsDefault);

    g_FilterKeys.clear();
    g_JSONWriteFilter = &filter;
    std::string text = Write(s);
    g_JSONWriteFilter = nullptr;
    // Four calls are the root, json_list, its element "0" and json_n.
    ASSERT_EQ(g_FilterKeys.size(), 4u);
    EXPECT_EQ(g_FilterKeys[0], "");  // the root first, under the empty key
    // Members in map order, each before its children: the array's element comes right after the array.
    auto at = [&](const char* key) { return std::find(g_FilterKeys.begin(), g_FilterKeys.end(), key); };
    ASSERT_NE(at("json_list"), g_FilterKeys.end());
    EXPECT_EQ(*(at("json_list") + 1), "0");
    EXPECT_NE(at("json_n"), g_FilterKeys.end());
    // Substrings are compared because the order of the two members is not fixed. 4 doubles to 8.0
    // and the element 1 to 2.0; the array came back unchanged, yet its element was still filtered.
    EXPECT_NE(text.find("\"json_n\":8.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"json_list\":[2.0]"), std::string::npos) << text;

    // A filter that is not a method (a bare number) is not called.
    RValue notMethod = RValue_Real(1);
    g_FilterKeys.clear();
    g_JSONWriteFilter = &notMethod;
    EXPECT_EQ(Write(RValue_Real(2)), "2.0");
    g_JSONWriteFilter = nullptr;
    EXPECT_TRUE(g_FilterKeys.empty());
    for (RValue* v : {&filter, &s, &arr}) RValue_Free(v);
}

// Destroys the list with id 0 when called for its first element; gives the value back.
void DestroyingFilter(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Keys reach the filter as strings, so the first element arrives as "0" and the list itself
    // under the empty key. Clearing the slot after the delete makes DSList_Get give null and keeps
    // DSList_DestroyAll from meeting a freed list.
    if (RValue_GetKind(&args[0]) == RVK_String && std::string(ScriptString_Text(args[0].str)) == "0") {
        delete g_DSListPool.slots[0];
        g_DSListPool.slots[0] = nullptr;
    }
    RValue_Assign(&result, &args[1]);
}

TEST_F(JSONWriteTest, AFilterThatDestroysTheListBeingWrittenLeavesItsElementsWritten) {
    // Emptying the pool first is what makes the next index 0, the only slot DestroyingFilter
    // touches.
    DSList_DestroyAll();
    const int32_t id = DSList_AllocIndex();
    ASSERT_EQ(id, 0);
    g_DSListPool.slots[id] = new DSList();
    for (double d : {1.0, 2.0, 3.0}) {
        RValue v = RValue_Real(d);
        g_DSListPool.slots[id]->Add(&v);
    }
    RValue filter = RValue_Undefined();
    RValue_NewMethod(&filter);
    static_cast<ScriptMethod*>(filter.obj)->nativeFunction = DestroyingFilter;
    RValue marked = RValue_Real(id);
    marked.kind |= kDSMarkList;
    g_JSONWriteFilter = &filter;
    // The list is gone once the filter has run for its first element, so 2.0 and 3.0 can appear
    // only if the writer does not go back to the list for them.
    EXPECT_EQ(Write(marked), "[1.0,2.0,3.0]");
    g_JSONWriteFilter = nullptr;
    EXPECT_EQ(DSList_Get(id), nullptr);
    RValue_Free(&filter);
    DSList_DestroyAll();
}

TEST_F(JSONWriteTest, MarkedNumbersWriteTheirMaps) {
    // Each entry is a key, a number and a text; the number counts when the text is null, so json_a
    // holds 1.0 and json_b holds "x".
    int32_t id = DSMap_CreateFromValues(2, "json_a", 1.0, nullptr, "json_b", 0.0, "x");
    RValue marked = RValue_Real(id);
    marked.kind |= 0x80000000u;
    std::string text = Write(marked);
    // The text is parsed back so that the check does not depend on the map's order. The object
    // found for json_a is borrowed from the parsed tree, so only the tree is released.
    json_object* back = json_tokener_parse(text.c_str());
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(json_object_object_length(back), 2);
    json_object* a = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(back, "json_a", &a));
    EXPECT_EQ(json_object_get_double(a), 1.0);
    json_object_put(back);

    // A map that holds itself ends in null; ids that name no map, and lists (no list table yet), are null.
    DSMap* map = DSMap_Get(id);
    RValue key = RValue_Undefined();
    RValue_SetString(&key, "json_me");
    map->Add(&key, &marked);
    RValue_Free(&key);
    EXPECT_NE(Write(marked).find("\"json_me\":null"), std::string::npos);
    RValue missing = RValue_Real(id + 50);
    missing.kind |= 0x80000000u;
    RValue negative = RValue_Real(-1);
    negative.kind |= 0x80000000u;
    RValue list = RValue_Real(0);
    list.kind |= 0x40000000u;
    for (RValue v : {missing, negative, list}) EXPECT_EQ(Write(v), "null");
    // The writes that ended early in null must have given up the lock as well.
    EXPECT_TRUE(LockIsFree());

    // The keys 1 and "1" are two entries of the map but one member, holding the later entry's value.
    int32_t keys = DSMap_CreateFromValues(1, "1", 0.0, "text");
    RValue numberKey = RValue_Real(1), numberValue = RValue_Real(7);
    DSMap_Get(keys)->Add(&numberKey, &numberValue);
    ASSERT_EQ(DSMap_Get(keys)->Count(), 2);
    RValue keysMarked = RValue_Real(keys);
    keysMarked.kind |= 0x80000000u;
    bool numberLast = false;
    // The visit order of the map is not assumed: the flag ends up describing the last entry
    // visited, and that entry's value is the one expected under "1".
    DSMap_Get(keys)->ForEach([&](const DSMapPair& p) { numberLast = RValue_GetKind(&p.key) == RVK_Number; });
    EXPECT_EQ(Write(keysMarked), numberLast ? "{\"1\":7.0}" : "{\"1\":\"text\"}");
}

}  // namespace
