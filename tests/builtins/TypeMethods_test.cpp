// Type tests, typeof and instanceof; method values (the cache of unbound ones, binding, their index and self,
// method_call's ranges); weak references.
#include <gtest/gtest.h>

#include <cmath>

#include "builtins/MethodFunctions.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/WeakRef.h"
#include "tests/builtins/CoreLibraryFixture.h"
#include "tests/script/ValuesFixture.h"

namespace {

// Two scripts: Foo (a constructor by its code-index bit) returns 7, Bar returns its first argument.
class TypeMethods : public CoreLibraryTest {
  protected:
    // The order of the two scripts matters: kFoo, kBar and the g_Scripts[0] used further down all
    // count on Foo coming first. Foo converts its 7 from an integer to a variant before ret.v,
    // which returns a variant.
    void Customise(std::vector<ObjectSpec>&) override {
        code_ = R"(
.code bvl_Script_Foo
.script bvl_Script_Foo
    push.i 7
    conv.i.v
    ret.v
.code bvl_Script_Bar args=1
.script bvl_Script_Bar
    push.v argscope.#0
    ret.v
)";
    }
    void SetUp() override {
        CoreLibraryTest::SetUp();
        Script_PrepareAll(); // the scripts' code blocks, as the game's preparation makes them
    }
    // Script numbers begin at 100000, so a script's place in g_Scripts is its number less 100000:
    // kFoo is entry 0 and kBar entry 1. kBar + 1 and kBar + 5 serve below as numbers that name no
    // script.
    static constexpr int32_t kFoo = 100000, kBar = 100001;

    RValue Undefined() { return RValue_Undefined(); }
    // A new plain struct value whose prototype has the given class name (null: the shared struct prototype).
    RValue NewStruct(const char* prototypeClass = nullptr) {
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
        Struct_Init(&v);
        // The class name sits on the prototype, not on the struct itself, and instanceof finds it
        // there: "bvl_Script_Foo" is reported as "Foo", without its prefix. Only the pointer is
        // stored, so the name has to outlive the struct; the callers pass string literals.
        if (prototypeClass) {
            RValue p = RValue_Undefined();
            RValue_SetObject(&p, ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
            Struct_Init(&p);
            p.obj->className = prototypeClass;
            v.obj->prototype = p.obj;
        }
        return v;
    }
    // An undefined self asks for an unbound method, any struct or instance id for a bound one. The
    // tests keep several of the returned references at a time, so they rely on a later call
    // leaving the earlier results in place.
    const RValue& Method(const RValue& self, int32_t function) { return CallNamed("method", {Arg(self), function}); }
};

// The rows show two ways of reading a kind. is_numeric ignores flag bits and also takes bools and
// references, while is_real wants the exact word of a plain real and so refuses the flagged 1.
TEST_F(TypeMethods, TypeTestsCompareTheKindWord) {
    const RValue method = Method(Undefined(), IndexOf("abs"));
    const RValue weak = CallNamed("weak_ref_create", {Arg(NewStruct())});
    CInstance* inst = At(kBase, 0, 0);
    // Built by hand: an instance pointer under the struct kind. The kind alone can't tell it from
    // a struct, so is_struct has to look at the object to answer false, and instanceof gives
    // "instance".
    RValue instance = RValue_Undefined();
    instance.obj = inst;
    instance.kind = RVK_Struct;
    // The struct kind with a null object. typeof goes by the kind and still says "struct", whereas
    // is_struct and is_method need an object and answer false.
    RValue noObject = RValue_Undefined();
    noObject.kind = RVK_Struct;
    RValue flagged = RValue_Real(1);
    flagged.kind |= 0x1000000; // flag bits above the kind
    const RValue ref = RValue_Ref(RefHandle_Make(REF_Sprite, 0));
    const RValue yes = RValue_Bool(true);
    // Strings are converted before the number tests: "abc" gives NaN and "5" gives 5. "1e999" is
    // beyond the largest double, about 1.8e308, and becomes infinity, but the word "inf" is not
    // read as a number. For is_callable, 0 is a built-in and 100001 is Bar, while 100002 is
    // nothing.
    ExpectAll({
        {"is_numeric", {Arg(yes)}, "?1"},
        {"is_numeric", {Arg(ref)}, "?1"},
        {"is_numeric", {Arg(flagged)}, "?1"},
        {"is_real", {Arg(yes)}, "?0"},
        {"is_real", {Arg(ref)}, "?0"},
        {"is_real", {Arg(flagged)}, "?0"},
        {"is_real", {1.5}, "?1"},
        {"is_bool", {Arg(yes)}, "?1"},
        {"is_string", {"x"}, "?1"},
        {"is_array", {Arg::Array({})}, "?1"},
        {"is_undefined", {Arg(Undefined())}, "?1"},
        {"is_int64", {Arg(RValue_Int64(1))}, "?1"},
        {"is_int32", {Arg(RValue_Int32(1))}, "?1"},
        {"is_ptr", {Arg(RValue_Ptr(nullptr))}, "?1"},
        {"is_handle", {Arg(ref)}, "?1"},
        {"is_struct", {Arg(method)}, "?1"},
        {"is_struct", {Arg(weak)}, "?1"},
        {"is_struct", {Arg(instance)}, "?0"},
        {"is_struct", {Arg(noObject)}, "?0"},
        {"is_method", {Arg(method)}, "?1"},
        {"is_method", {Arg(noObject)}, "?0"},
        {"is_callable", {0}, "?1"},
        {"is_callable", {BuiltinFunctionCount + 5}, "?0"},
        {"is_callable", {kBar}, "?1"},
        {"is_callable", {kBar + 1}, "?0"},
        {"is_callable", {Arg(method)}, "?1"},
        {"is_nan", {"abc"}, "?1"},
        {"is_nan", {"5"}, "?0"},
        {"is_nan", {Arg::Array({})}, "?1"},
        {"is_nan", {Arg(Undefined())}, "?1"},
        {"is_nan", {Arg(NewStruct())}, "?1"},
        {"is_nan", {std::nan("")}, "?1"},
        {"is_nan", {5}, "?0"},
        {"is_nan", {Arg(RValue_Ptr(nullptr))}, "?0"}, // cannot convert: 0, silently
        {"is_infinity", {"inf"}, "?0"},
        {"is_infinity", {"1e999"}, "?1"},
        {"is_infinity", {-INFINITY}, "?1"},
        {"typeof", {Arg(yes)}, "bool"},
        {"typeof", {Arg(RValue_Int64(1))}, "int64"},
        {"typeof", {Arg(method)}, "method"},
        {"typeof", {Arg(noObject)}, "struct"},
        {"typeof", {Arg(ref)}, "ref"},
        {"instanceof", {Arg(NewStruct("bvl_Script_Foo"))}, "Foo"},
        {"instanceof", {Arg(NewStruct())}, "struct"},
        {"instanceof", {Arg(instance)}, "instance"},
        {"instanceof", {Arg(method)}, "function"},
        {"instanceof", {Arg(weak)}, "weakref"},
        {"instanceof", {5}, "undefined"},
        {"is_instanceof", {Arg(NewStruct("bvl_Script_Foo")), kFoo}, "?1"},
        {"is_instanceof", {Arg(NewStruct("bvl_Script_Foo")), Arg(Method(Undefined(), kFoo))}, "?1"},
        {"is_instanceof", {Arg(NewStruct("bvl_Script_Foo")), kBar}, "?0"},
        {"is_instanceof", {Arg(NewStruct("bvl_Script_Foo")), -1}, "?0"},
        {"is_instanceof", {Arg(method), IndexOf("abs")}, "?0"},
        {"is_instanceof", {5, kFoo}, "?0"},
    });
    // These calls raise an error instead of giving a value, so they can't be rows of the table
    // above.
    RValue unset = RValue_Unset();
    EXPECT_EQ(ErrorNamed("typeof", {Arg(unset)}), "typeof : argument is unset");
    EXPECT_EQ(ErrorNamed("instanceof", {1, 2}), "too many arguments to instanceof");
}

TEST_F(TypeMethods, UnboundMethodsAreCachedPerFunctionNumberAndBoundOnesAreNew) {
    const RValue s = NewStruct();
    // One built-in and one script, as the two kinds of function are numbered in separate ranges
    // and both have to follow the caching rule.
    for (int32_t n : {IndexOf("abs"), kFoo}) {
        EXPECT_EQ(Method(Undefined(), n).obj, Method(Undefined(), n).obj) << n;
        // Two bound methods must be different objects even for the same self and function. Both
        // have to be alive when compared, since a freed object's address could be used again.
        EXPECT_NE(Method(s, n).obj, Method(s, n).obj) << n;
    }
    // A self of -16 is accepted and reads back as undefined, but 123456789, which names no
    // instance, is an error.
    EXPECT_EQ(Show(CallNamed("method_get_self", {Arg(Method(RValue_Real(-16), kFoo))})), "undefined");
    EXPECT_EQ(ErrorNamed("method", {123456789, kFoo}), "Unable to find instance for id 123456789");
    EXPECT_EQ(Show(Method(Undefined(), -1)), "undefined");
    // With bit 24 set, the number is 16777216 + 60000. Its low 24 bits, 60000, name no function,
    // so the result is undefined just as for -1.
    EXPECT_EQ(Show(Method(Undefined(), (1 << 24) | 60000)), "undefined");
    // The low 24 bits name the built-in even with bit 24 set.
    EXPECT_EQ(Show(CallNamed("string", {Arg(Method(Undefined(), (1 << 24) | IndexOf("abs")))})), "function abs");
    // A number that names no script: a struct value without an object.
    const RValue& none = Method(Undefined(), kBar + 5);
    // typeof reads only the kind and so reports a struct; the method built-ins look for the
    // object, find none and answer false or undefined.
    EXPECT_EQ(Show(CallNamed("typeof", {Arg(none)})), "struct");
    EXPECT_EQ(Show(CallNamed("is_method", {Arg(none)})), "?0");
    EXPECT_EQ(Show(CallNamed("method_get_index", {Arg(none)})), "undefined");

    // Methods of one script share its static struct; a built-in method is a "Function" with a length.
    const RValue& foo = Method(Undefined(), kFoo);
    // Read once after the first method of Foo exists and again after a second, bound one is made,
    // so a static struct created anew for a later method would show as a changed pointer.
    ScriptObject* statics = g_Scripts[0]->functionObject;
    ASSERT_NE(statics, nullptr);
    Method(s, kFoo);
    EXPECT_EQ(g_Scripts[0]->functionObject, statics);
    EXPECT_STREQ(statics->className, "bvl_Script_Foo");
    EXPECT_STREQ(foo.obj->className, "method");
    EXPECT_EQ(Show(CallNamed("string", {Arg(foo)})), "function Foo");
    const RValue& abs = Method(Undefined(), IndexOf("abs"));
    EXPECT_STREQ(abs.obj->className, "Function");
    ASSERT_NE(abs.obj->FindProperty("length"), nullptr);
    EXPECT_EQ(RValue_GetReal(abs.obj->FindProperty("length")), 1);
    // Rebinding a method value keeps its function.
    EXPECT_EQ(RefHandle_Index(CallNamed("method_get_index", {Arg(CallNamed("method", {Arg(s), Arg(foo)}))}).bits),
              kFoo);
}

TEST_F(TypeMethods, IndexAndSelfOfMethods) {
    CInstance* inst = At(kBase, 0, 0);
    const RValue s = NewStruct();
    // The index comes back as a typed reference and not as a bare number: the kind is RVK_Ref, the
    // type part says script and the index part holds 100001.
    const RValue& index = CallNamed("method_get_index", {Arg(Method(Undefined(), kBar))});
    EXPECT_EQ(RValue_GetKind(&index), RVK_Ref);
    EXPECT_EQ(RefHandle_Type(index.bits), uint32_t(REF_Script));
    EXPECT_EQ(RefHandle_Index(index.bits), kBar);
    EXPECT_EQ(RefHandle_Index(CallNamed("method_get_index", {Arg(Method(s, IndexOf("abs")))}).bits), IndexOf("abs"));

    // An instance given by id comes back as an instance reference that carries the id, while a
    // struct self, checked below, comes back as the very same object.
    const RValue& ofInstance = CallNamed("method_get_self", {Arg(Method(RValue_Real(inst->id), kFoo))});
    EXPECT_EQ(RValue_GetKind(&ofInstance), RVK_Ref);
    EXPECT_EQ(RefHandle_Type(ofInstance.bits), uint32_t(REF_Instance));
    EXPECT_EQ(RefHandle_Index(ofInstance.bits), inst->id);
    EXPECT_EQ(CallNamed("method_get_self", {Arg(Method(s, kFoo))}).obj, s.obj);
    EXPECT_EQ(Show(CallNamed("method_get_self", {Arg(Method(Undefined(), kFoo))})), "undefined");
    EXPECT_EQ(Show(CallNamed("method_get_self", {5})), "undefined");
    EXPECT_EQ(ErrorNamed("method_get_index", {Arg::Array({1})}), "unhandled type for JS_IsCallable 2");
}

// RecordCall is a plain function with no test object to write to, so its log is a static shared by
// the whole process. It must be cleared before a call whose record is to be compared.
std::vector<std::string>& Calls() {
    static std::vector<std::string> v;
    return v;
}
// Adds one string per call, with the arguments joined by commas. A call without arguments adds an
// empty string, which keeps "called with nothing" apart from "not called".
void RecordCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string s;
    for (int32_t i = 0; i < argc; ++i)
        s += (i ? "," : "") + Show(args[i]);
    Calls().push_back(s);
    result = RValue_Real(argc);
}

TEST_F(TypeMethods, MethodCallPassesARangeOfTheArrayInsideIt) {
    int32_t id;
    // The table of built-ins outlives a single test, so the function is added only if it isn't
    // there yet; a repeated run would otherwise add it twice. This has to come before IndexOf
    // looks the name up.
    if (!Function_Find("coretest_calls", &id))
        Function_Add("coretest_calls", RecordCall, -1);
    const RValue m = Method(Undefined(), IndexOf("coretest_calls"));
    const Arg array = Arg::Array({1, 2, 3});
    // After the array come an offset and a count. A negative offset counts from the end and a
    // negative count walks backwards: 2, -2 takes indexes 2 and 1, giving "#3,#2". Steps outside
    // the array pass nothing but use up the count: 3, -1 covers only index 3, while 3, -2 covers 3
    // and 2 and gives "#3".
    const std::vector<std::pair<std::vector<Arg>, std::string>> cases = {
        {{Arg(m), array, 1}, "#2,#3"},
        {{Arg(m), array, 2, -2}, "#3,#2"},
        {{Arg(m), array, -1, 5}, "#3"},
        {{Arg(m), array}, "#1,#2,#3"},
        {{Arg(m)}, ""},
        {{Arg(m), array, -10}, ""},   // an offset still before the array
        {{Arg(m), array, 3, -1}, ""}, // a backward walk from the end
        {{Arg(m), array, 3, -2}, "#3"},
    };
    for (const auto& [args, passed] : cases) {
        Calls().clear();
        CallNamed("method_call", args);
        // The expected log has exactly one entry, so the function must be called once even where
        // the range is empty.
        EXPECT_EQ(Calls(), std::vector<std::string>{passed});
    }
    EXPECT_EQ(Show(CallNamed("method_call", {kBar, Arg::Array({"r"})})), "r"); // a script by number
    EXPECT_EQ(ErrorNamed("method_call", {}), "method_call : wrong number of arguments");
    EXPECT_EQ(ErrorNamed("method_call", {Arg(m), 5}), "method_call : argument 1 must be an array");
}

TEST_F(TypeMethods, WeakReferencesFollowTheirTargets) {
    CInstance* inst = At(kBase, 0, 0);
    const RValue target = NewStruct();
    const RValue& live = CallNamed("weak_ref_create", {Arg(target)});
    const RValue& ofInstance = CallNamed("weak_ref_create", {inst->id});
    EXPECT_EQ(static_cast<WeakRef*>(ofInstance.obj)->target, inst);
    // The struct is handed over as a temporary, and its address is then read back from the weak
    // reference, which is the only handle on it that the test has.
    const RValue& dead = CallNamed("weak_ref_create", {Arg(NewStruct())});
    WeakRef_DetachAll(static_cast<WeakRef*>(dead.obj)->target); // as the collector does when it frees a target
    EXPECT_EQ(Show(CallNamed("weak_ref_alive", {Arg(live)})), "?1");
    EXPECT_EQ(Show(CallNamed("weak_ref_alive", {Arg(dead)})), "?0");
    EXPECT_EQ(Show(CallNamed("weak_ref_alive", {5})), "undefined");
    // The answer is undefined, not false, when the range is empty or holds something that is no
    // weak reference, even beside a living one. An offset of -1 doesn't mean the last element
    // here, or the living one would be found. A count of 9 from index 1 stops at the end of the
    // array.
    ExpectAll({
        {"weak_ref_any_alive", {Arg::Array({Arg(dead), Arg(dead)})}, "?0"},
        {"weak_ref_any_alive", {Arg::Array({Arg(dead), Arg(live)})}, "?1"},
        {"weak_ref_any_alive", {Arg::Array({Arg(live), 5})}, "undefined"},
        {"weak_ref_any_alive", {Arg::Array({Arg(dead), Arg(live)}), 0, 1}, "?0"},
        {"weak_ref_any_alive", {Arg::Array({Arg(dead), Arg(live)}), -1}, "?0"},
        {"weak_ref_any_alive", {Arg::Array({Arg(dead), Arg(live)}), 1, 9}, "?1"},
        {"weak_ref_any_alive", {Arg::Array({Arg(live)}), 5}, "undefined"},
        {"weak_ref_any_alive", {Arg::Array({Arg(live)}), 0, 0}, "undefined"},
    });
    EXPECT_EQ(ErrorNamed("weak_ref_create", {}), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(ErrorNamed("weak_ref_create", {123456789}), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(ErrorNamed("weak_ref_alive", {1, 2}), "incorrect number of arguments to weak_ref_alive");
    EXPECT_EQ(ErrorNamed("weak_ref_any_alive", {}), "incorrect number of arguments to weak_ref_any_alive");
    EXPECT_EQ(ErrorNamed("weak_ref_any_alive", {5}), "first argument to weak_ref_any_alive is not an array");
    EXPECT_EQ(ErrorNamed("weak_ref_any_alive", {Arg::Array({})}), "array passed to weak_ref_any_alive is invalid");
}

// A real collection, over a collector of this test's own: the weak reference (kept as a root) stays and its
// unreachable target goes.
class WeakRefCollection : public ValuesTest {};

TEST_F(WeakRefCollection, ACollectedTargetLeavesItsWeakReferenceDead) {
    if (BuiltinFunctionCount == 0)
        InitBVLFunctions();
    // Calls the built-in straight from the table, with no self or other. An unknown name leaves
    // the result undefined, which the kind checks below would catch.
    auto call = [](const char* name, RValue arg) {
        RValue result = RValue_Undefined();
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (std::string(BuiltinFunctionTable[i].name) == name)
                BuiltinFunctionTable[i].function(result, nullptr, nullptr, 1, &arg);
        return result;
    };
    RValue weak = call("weak_ref_create", NewStruct());
    ASSERT_EQ(RValue_GetKind(&weak), RVK_Struct);
    // Without this root the collection would free the weak reference along with its target, and
    // the next call would read a freed object.
    GCRoots_Add(weak.obj);
    // Alive before the collection, so the 0 afterwards can only come from the target having been
    // collected.
    EXPECT_EQ(call("weak_ref_alive", weak).real, 1.0);
    GC_CollectAll();
    const RValue alive = call("weak_ref_alive", weak);
    // The kind is checked as well as the number, because weak_ref_alive answers undefined for a
    // value that is no weak reference, and that must not pass for false.
    EXPECT_EQ(RValue_GetKind(&alive), RVK_Bool);
    EXPECT_EQ(alive.real, 0.0);
    GCRoots_Remove(weak.obj);
}

} // namespace
