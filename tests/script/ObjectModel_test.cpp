// The object model: internal methods with attributes, accessor properties read and written by scripts,
// arguments and array objects, function calls from native code, primitive conversion and instanceof.
#include "VM_Harness.h"

#include <gmock/gmock.h>

#include "script/Arguments.h"
#include "script/Conversions.h"
#include "script/NumberFormat.h"
#include "script/ObjectModel.h"
#include "script/ObjectModelServices.h"
#include "script/Property.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMFrame.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"

using ::testing::HasSubstr;

namespace {

// Scripts 100000 (getter: self.secret * 2), 100001 (setter: self.secret = argument 0 + 1), 100002 (reports
// its argument count and Locals), 100003 (returns the arguments object its Locals hold in slot 0).
const char* kProgram = R"(
.code bvl_Script_get_x
.script bvl_Script_get_x
    push.v self.secret
    push.i 2
    mul.i.v
    ret.v
.code bvl_Script_set_x args=1
.script bvl_Script_set_x
    push.v argscope.#0
    push.i 1
    add.i.v
    pop.v.v self.secret
    exit.i
.code bvl_Script_probe
.script bvl_Script_probe
    call.i omtest_probe 0
    ret.v
.code bvl_Script_argsobj flags=1
.script bvl_Script_argsobj
    push.v local.#0
    ret.v
.code make
    push.i 100000
    conv.i.v
    call.i omtest_method 1
    push.i 100001
    conv.i.v
    call.i omtest_method 1
    call.i @@NewProperty@@ 2
    push.s "x"
    conv.s.v
    push.i 10
    conv.i.v
    push.s "secret"
    conv.s.v
    call.i @@NewObject@@ 4
    ret.v
.code make_readonly
    push.i 100000
    conv.i.v
    call.i omtest_method 1
    call.i vmtest_undefined 0
    call.i @@NewProperty@@ 2
    push.s "x"
    conv.s.v
    push.i 10
    conv.i.v
    push.s "secret"
    conv.s.v
    call.i @@NewObject@@ 4
    ret.v
.code use_field locals=1
    push.v argscope.#0
    pop.v.v local.o
    push.l.v local.o
    push.v stacktop.x
    push.i 4
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.secret
    push.l.v local.o
    push.v stacktop.x
    call.i vmtest_record 3
    ret.v
.code use_key locals=1
    push.v argscope.#0
    pop.v.v local.o
    push.s "x"
    conv.s.v
    push.l.v local.o
    pushv.v arrayaccess
    push.i 7
    conv.i.v
    push.s "x"
    conv.s.v
    push.l.v local.o
    popv.v.v arrayaccess
    push.s "secret"
    conv.s.v
    push.l.v local.o
    pushv.v arrayaccess
    call.i vmtest_record 2
    ret.v
.code use_elements locals=1
    push.v argscope.#0
    pop.v.v local.o
    push.s "1"
    conv.s.v
    push.l.v local.o
    pushv.v arrayaccess
    push.i 7
    conv.i.v
    push.s "2"
    conv.s.v
    push.l.v local.o
    popv.v.v arrayaccess
    push.s "2"
    conv.s.v
    push.l.v local.o
    pushv.v arrayaccess
    call.i vmtest_record 2
    ret.v
)";

// A method value of the script number in argument 0.
void MakeMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    double number = RValue_ToReal(&args[0]);
    // The method object is made first; the script number stored in its function field, as a real,
    // is what ties it to a script. The bytecode reaches this as omtest_method, and ScriptMethodOf
    // calls it directly.
    RValue_NewMethod(&result);
    static_cast<ScriptMethod*>(result.obj)->function = RValue_Real(number);
}

// What the running code of bvl_Script_probe saw.
struct Probe {
    // -1 means that the probe has not run, which a call with no arguments could not be told from
    // if this began at 0.
    int32_t argCount = -1;
    ScriptObject* locals = nullptr;
    ScriptObject* outer = nullptr;
} g_Probe;

// Called from the bytecode of bvl_Script_probe, so the current frame is that script's. The
// argument count is recorded and also returned, which makes it the script's own result.
void ProbeFrame(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_Probe.argCount = VM_ArgCount();
    g_Probe.locals = g_VMCurrentFrame ? g_VMCurrentFrame->locals : nullptr;
    // The outer link is read while the call is running, because the Locals object is released once
    // the script returns.
    g_Probe.outer = Locals_Outer(g_Probe.locals);
    result = RValue_Real(VM_ArgCount());
}

// Native functions that report the self and other they ran with.
ScriptObject* g_SeenSelf = nullptr;
// Like g_SeenSelf, holds the raw pointer of the latest SeeSelf call; a test that loops over calls
// clears both before each one.
ScriptObject* g_SeenOther = nullptr;
// Structs travel through the CInstance parameters of built-in functions, so the pointers are cast
// back to ScriptObject before they are compared. The result is the argument count, which lets a
// test check that too.
void SeeSelf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue*) {
    g_SeenSelf = reinterpret_cast<ScriptObject*>(self);
    g_SeenOther = reinterpret_cast<ScriptObject*>(other);
    result = RValue_Real(argc);
}
// A getter that gives a copy of one text, whose count shows who still holds it.
RValue g_GetterText = RValue_Undefined();
// Each call takes one more reference on the text, so a caller that drops the result without
// releasing it leaves the count too high.
void GiveText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_Copy(&result, &g_GetterText); }
// Returns an ordinary value along with the pending flag, so a caller has to look at the flag to
// notice the exception.
void RaisePending(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_ExceptionPending = true;
    result = RValue_Real(1);
}
// Ignores self and arguments; it serves where a test needs some callable object or an easily
// recognised result.
void ReturnSeven(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(7); }
// The text looks like a number on purpose: a string conversion must give it back as the string
// "12", not as 12.
void ReturnText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "12"); }
// A getter whose value is a function object returning "12".
ScriptObject* g_TextFunction = nullptr;
void GetTextFunction(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // What the result held is released before its fields are overwritten by hand.
    RValue_Free(&result);
    result.obj = g_TextFunction;
    result.flags = 0;
    result.kind = RVK_Struct;
}

// A "[[Call_Cpp_Builtin]]" routine: a getter that doubles self.secret, a setter that stores into it.
int32_t g_RoutineCalls = 0;
// One routine plays both parts of an accessor and tells them apart by the incoming value:
// undefined asks for a read, anything else is stored. With secret = 4 a read gives 8. Without a
// secret a read gives -1 and a write does nothing.
void CppRoutine(ScriptObject* self, void*, RValue* value) {
    ++g_RoutineCalls;
    RValue* secret = self->FindProperty("secret");
    if (RValue_GetKind(value) == RVK_Undefined) {
        *value = RValue_Real(secret ? RValue_ToReal(secret) * 2 : -1);
    } else if (secret) {
        RValue_SetReal(secret, RValue_ToReal(value));
    }
}

// Wraps the bare pointer by setting the three fields; no reference is counted and the attributes
// start at 0.
RValue StructValue(ScriptObject* o) {
    RValue v;
    v.obj = o;
    v.flags = 0;
    v.kind = RVK_Struct;
    return v;
}

// Works on its own copy, so one value can be given different attributes in several table rows.
RValue WithFlags(RValue v, uint32_t flags) {
    v.flags = flags;
    return v;
}

}  // namespace

// Each test starts with kProgram loaded and its scripts prepared, no probe result and no pending
// exception. The helpers build objects and properties below the level of the functions under test:
// Define writes a slot directly, Own reads one without the prototype chain, and NewPair makes
// accessors through the same built-in function that the bytecode calls.
class ObjectModelTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        // The function table outlasts a single test, so the two helpers are added just the first
        // time.
        if (!Function_Find("omtest_method", &id)) {
            Function_Add("omtest_method", MakeMethod, 1);
            Function_Add("omtest_probe", ProbeFrame, 0);
        }
        ASSERT_TRUE(Load(kProgram));
        // Needs the program that was loaded a line above, since its scripts are what gets
        // prepared.
        Script_PrepareAll();
        g_Probe = Probe();
        g_ExceptionPending = false;
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave the flag set; it is cleared before the
        // base class takes the machine down.
        g_ExceptionPending = false;
        VMTest::TearDown();
    }

    // A plain struct (class "Object", the Object prototype).
    static ScriptObject* NewObject() {
        RValue v = RValue_Undefined();
        return Object_InitStruct(&v);
    }
    static int32_t Id(const char* name) { return Variable_GetId(name); }
    // A property slot written directly with attributes.
    static void Define(ScriptObject* o, const char* name, RValue value, uint32_t flags) {
        // Writes past the attribute checks of Object_Put and Object_DefineOwnProperty, which is
        // how the tests get read-only and fixed properties. The attributes are set after the
        // assignment so that the caller's flags are the ones that stay.
        RValue* slot = o->GetOrAddProperty(Id(name));
        RValue_Assign(slot, &value);
        slot->flags = flags;
    }
    // Null means that the object itself has no such slot, even if its prototype does. A deleted
    // property can still return a slot, holding the unset value, so a test for deletion has to
    // look at the value too.
    static RValue* Own(ScriptObject* o, const char* name) {
        return o->properties ? o->properties->Find((uint32_t)Id(name)) : nullptr;
    }
    // An accessor pair over two function objects (null: that slot undefined).
    static RValue NewPair(ScriptObject* getter, ScriptObject* setter) {
        // The setter comes first. In the bytecode the getter is pushed first and the setter last,
        // and the value pushed last becomes argument 0.
        RValue args[2] = {setter ? StructValue(setter) : RValue_Undefined(),
                          getter ? StructValue(getter) : RValue_Undefined()};
        int32_t id = -1;
        EXPECT_TRUE(Function_Find("@@NewProperty@@", &id));
        RValue pair = RValue_Undefined();
        // Called straight from the function table with no self or other, as the pair depends on
        // its two arguments alone.
        BuiltinFunctionTable[id].function(pair, nullptr, nullptr, 2, args);
        return pair;
    }
    // Gives the method object for a script of kProgram, 100000 to 100003, without running any
    // bytecode.
    static ScriptMethod* ScriptMethodOf(int32_t number) {
        RValue m = RValue_Undefined();
        RValue n = RValue_Real(number);
        MakeMethod(m, nullptr, nullptr, 1, &n);
        return static_cast<ScriptMethod*>(m.obj);
    }
    // Joins the recorded values in argument order, which for the scripts here means that the value
    // pushed last comes first.
    std::string Recorded() {
        std::string text;
        for (const RValue& v : VMTest_Recorded()) text += (text.empty() ? "" : ", ") + VMTest_Describe(v);
        return text;
    }
};

TEST_F(ObjectModelTest, ScriptReadsAndWritesGoThroughTheAccessor) {
    // o = {secret: 10, x: accessor(get_x, set_x)}; the script reads o.x (20), sets o.x = 4 (secret 5), reads
    // o.secret and o.x again.
    RValue o = Run("make");
    // The next steps use o.obj, so a result of another kind has to stop the test.
    ASSERT_EQ(RValue_GetKind(&o), (uint32_t)RVK_Struct);
    RValue r = Run("use_field", nullptr, {o});
    RValue_Free(&r);
    EXPECT_EQ(Recorded(), "number 10, number 5, number 20");  // arguments in order: the last read first
    // The accessor pair itself is still the value of x.
    RValue* x = Own(o.obj, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(Value_IsAccessorPair(x));

    // The array-style form o["x"] reads and writes the same way.
    VMTest_Recorded().clear();
    r = Run("use_key", nullptr, {o});
    RValue_Free(&r);
    // secret is 5 from the first script, so o["x"] reads 10; writing 7 stores 7 + 1 = 8, which is
    // the second read and is therefore recorded first.
    EXPECT_EQ(Recorded(), "number 8, number 10");
    RValue_Free(&o);
}

// The pair is made with undefined as its setter. A script's write is dropped without an error, and
// the native side agrees: Object_CanPut says no and Object_Put leaves the object as it was.
TEST_F(ObjectModelTest, AssigningToAnAccessorWithoutSetterDoesNothing) {
    RValue o = Run("make_readonly");
    ASSERT_EQ(RValue_GetKind(&o), (uint32_t)RVK_Struct);
    std::string err;
    RValue r = Run("use_field", &err, {o});
    RValue_Free(&r);
    EXPECT_EQ(err, "");
    // x reads 10 * 2 = 20, the write of 4 is lost, and so secret is still 10 and x still 20.
    EXPECT_EQ(Recorded(), "number 20, number 10, number 20");
    EXPECT_TRUE(Value_IsAccessorPair(Own(o.obj, "x")));
    EXPECT_FALSE(Object_CanPut(o.obj, Id("x")));
    RValue v = RValue_Real(99);
    // If this went through, either the pair in x would be replaced or secret would change.
    Object_Put(o.obj, &v, Id("x"));
    EXPECT_EQ(RValue_ToReal(Own(o.obj, "secret")), 10);
    RValue_Free(&o);
}

TEST_F(ObjectModelTest, InheritedAccessorsRunForTheReadingObject) {
    // A child whose prototype holds the accessor: reads and writes run with the child as self.
    RValue made = Run("make");
    ScriptObject* proto = made.obj;
    ScriptObject* child = NewObject();
    // Replaces the Object prototype that NewObject gives, so that x is found one step up the
    // chain.
    child->prototype = proto;
    // The child gets a secret of its own that differs from the prototype's 10, so the results show
    // whose was used.
    Define(child, "secret", RValue_Real(1), kRValueFlagsDefault);

    RValue got = RValue_Unset();
    ASSERT_TRUE(Variable_GetValue(child, Id("x"), kArrayNoIndex, &got, false, false));
    // The child's 1 * 2; the prototype's secret would have given 20.
    EXPECT_EQ(VMTest_Describe(got), "number 2");
    RValue v = RValue_Real(30);
    ASSERT_TRUE(Variable_SetValue(child, Id("x"), kArrayNoIndex, &v));
    // The setter stores 30 + 1 in the child, and the prototype keeps its 10.
    EXPECT_EQ(RValue_ToReal(Own(child, "secret")), 31);
    EXPECT_EQ(RValue_ToReal(Own(proto, "secret")), 10);
    EXPECT_EQ(Own(child, "x"), nullptr);  // no own property was made

    // The default internal methods agree: [[Get]] through the getter, [[Put]] through the setter.
    RValue_Free(&got);
    got = RValue_Unset();
    Object_Get(child, &got, Id("x"));
    // 31 * 2, from the secret that the setter just stored.
    EXPECT_EQ(VMTest_Describe(got), "number 62");
    EXPECT_TRUE(Object_CanPut(child, Id("x")));
    v = RValue_Real(2);
    Object_Put(child, &v, Id("x"));
    // 2 + 1 through the inherited setter; a plain data write would have made an own x instead,
    // which the next check rules out.
    EXPECT_EQ(RValue_ToReal(Own(child, "secret")), 3);
    EXPECT_EQ(Own(child, "x"), nullptr);
    RValue_Free(&made);
}

// Accessors can also be backed by native code, in two forms: a built-in function, and a pointer
// stored on the function object under a special name. Both have to run for the object that is read
// or written.
TEST_F(ObjectModelTest, NativeAccessorsAndTheCppRoutine) {
    ScriptObject* o = NewObject();
    Define(o, "secret", RValue_Real(4), kRValueFlagsDefault);
    // A getter of the built-in kind gets (result, self, self, 0, none).
    ScriptObject* seeing = Function_CreateObject(SeeSelf, 0);
    RValue pair = NewPair(seeing, nullptr);
    RValue got = RValue_Undefined();
    Property_CallGetter(o, &got, &pair);
    // SeeSelf returns its argument count, so 0 shows that a getter is called without arguments.
    EXPECT_EQ(VMTest_Describe(got), "number 0");
    EXPECT_EQ(g_SeenSelf, o);
    EXPECT_EQ(g_SeenOther, o);

    // A function object with neither code nor routine runs its "[[Call_Cpp_Builtin]]" ptr.
    RValue plain = RValue_Undefined();
    RValue_NewMethod(&plain);
    RValue routine = RValue_Ptr(reinterpret_cast<void*>(&CppRoutine));
    plain.obj->SetValue("[[Call_Cpp_Builtin]]", &routine, 0);
    // The same function object fills both slots, since CppRoutine decides by the value whether it
    // is read or written.
    RValue cpp = NewPair(plain.obj, plain.obj);
    got = RValue_Undefined();
    Property_CallGetter(o, &got, &cpp);
    // Twice the secret of 4.
    EXPECT_EQ(VMTest_Describe(got), "number 8");
    RValue v = RValue_Real(6);
    Property_CallSetter(o, &v, &cpp);
    // The routine stores 6 as it is, unlike the script setter, which would add 1.
    EXPECT_EQ(RValue_ToReal(Own(o, "secret")), 6);
    // One call for the read and one for the write.
    EXPECT_EQ(g_RoutineCalls, 2);

    // An unset getter reads undefined; anything that is not an accessor pair does nothing.
    RValue none = NewPair(nullptr, nullptr);
    // Starting from 5 shows that undefined was written and not merely left over.
    got = RValue_Real(5);
    Property_CallGetter(o, &got, &none);
    EXPECT_EQ(VMTest_Describe(got), "undefined");
    got = RValue_Real(5);
    RValue number = RValue_Real(1);
    Property_CallGetter(o, &got, &number);
    Property_CallSetter(o, &v, &number);
    // Given a plain number in place of a pair, neither call touches its output, so the 5 stays.
    EXPECT_EQ(VMTest_Describe(got), "number 5");
    RValue_Free(&plain);
}

// An accessor whose getter gives a text, read and written with an index: the text is no array, the access raises,
// and the copy the getter gave is released all the same.
TEST_F(ObjectModelTest, AnIndexedAccessOfAnAccessorThatRaisesReleasesTheGettersValue) {
    RValue_SetString(&g_GetterText, "not an array");
    ScriptObject* o = NewObject();
    // GiveText stands in both slots; the index in the accesses below makes the text it gives the
    // thing that is indexed.
    RValue pair = NewPair(Function_CreateObject(GiveText, 0), Function_CreateObject(GiveText, 1));
    Define(o, "x", pair, kRValueFlagsDefault);
    for (bool write : {false, true}) {
        // Taken before each access, so a reference lost by the read cannot hide behind the one
        // made by the write.
        const uint32_t held = g_GetterText.str->refCount.load();
        std::string err;
        try {
            RValue result = RValue_Undefined();
            RValue value = RValue_Real(1);
            if (write)
                Variable_SetValue(o, Id("x"), 0, &value);
            else
                Variable_GetValue(o, Id("x"), 0, &result, false, false);
            RValue_Free(&result);
        } catch (const ZQBVLException& e) {
            err = Message(e);
        }
        // Just the message of the read is fixed here; for the write, the reference count is what
        // matters.
        if (!write) EXPECT_EQ(err, "trying to index a variable which is not an array");
        EXPECT_EQ(g_GetterText.str->refCount.load(), held) << (write ? "write" : "read") << ": " << err;
    }
    RValue_Free(&g_GetterText);
}

// An own property decides by its own writable attribute, whether or not the object is extensible.
// An inherited read-only property blocks the write, while an inherited writable one and an absent
// one both need an extensible object, because the write has to make a new own property.
TEST_F(ObjectModelTest, CanPutAndPutFollowAttributesAndTheChain) {
    ScriptObject* proto = NewObject();
    Define(proto, "fixed", RValue_Real(1), kRValueFlagEnumerable);  // not writable
    Define(proto, "open", RValue_Real(2), kRValueFlagsDefault);
    ScriptObject* o = NewObject();
    o->prototype = proto;
    Define(o, "mine", RValue_Real(3), kRValueFlagEnumerable | kRValueFlagConfigurable);  // not writable
    // Despite its name this set of attributes allows writing: the table expects kept to accept a
    // put, and further down 50 is stored in it.
    Define(o, "kept", RValue_Real(4), kRValueFlagsReadOnlyName);
    struct Case {
        const char* name;
        bool extensible;
        bool canPut;
    } cases[] = {
        {"mine", true, false},  {"kept", true, true},   {"fixed", true, false}, {"open", true, true},
        {"fresh", true, true},  {"open", false, false}, {"fresh", false, false}, {"kept", false, true},
    };
    for (const Case& c : cases) {
        // The cases share one object, so the flag is set or cleared anew for each of them.
        if (c.extensible) o->flags |= kObjectFlag_Extensible;
        else o->flags &= ~kObjectFlag_Extensible;
        EXPECT_EQ(Object_CanPut(o, Id(c.name)), c.canPut) << c.name << " extensible " << c.extensible;
    }
    // The last case left the object non-extensible; the puts below need it extensible again.
    o->flags |= kObjectFlag_Extensible;
    ScriptObject* lone = NewObject();
    // With no prototype to ask, the extensible flag alone decides.
    lone->prototype = nullptr;
    lone->flags &= ~kObjectFlag_Extensible;
    EXPECT_FALSE(Object_CanPut(lone, Id("fresh")));

    // Refused puts change nothing; an own data property keeps its attributes; a new or shadowing one gets 7.
    RValue v = RValue_Real(50);
    Object_Put(o, &v, Id("mine"));
    Object_Put(o, &v, Id("fixed"));
    EXPECT_EQ(RValue_ToReal(Own(o, "mine")), 3);
    // A refused put must not leave a shadowing property behind either.
    EXPECT_EQ(Own(o, "fixed"), nullptr);
    Object_Put(o, &v, Id("kept"));
    EXPECT_EQ(RValue_ToReal(Own(o, "kept")), 50);
    EXPECT_EQ(Own(o, "kept")->flags, kRValueFlagsReadOnlyName);
    Object_Put(o, &v, Id("open"));
    ASSERT_NE(Own(o, "open"), nullptr);
    EXPECT_EQ(Own(o, "open")->flags, kRValueFlagsDefault);
    // The write made a new property on o and left the prototype's value alone.
    EXPECT_EQ(RValue_ToReal(Own(proto, "open")), 2);
    // Object_HasProperty follows the chain: fixed exists just on the prototype.
    EXPECT_TRUE(Object_HasProperty(o, Id("fixed")));
    EXPECT_FALSE(Object_HasProperty(o, Id("nowhere")));
}

// Defines property p over different current states and checks the status, the value and the
// attributes left behind. A fixed property is one that is not configurable, and a frozen one is
// not writable either. Status 1 means accepted and 0 refused; with the throw flag set, a refusal
// gives 2.
TEST_F(ObjectModelTest, DefineOwnPropertyRefusals) {
    RValue getterPair = NewPair(Function_CreateObject(ReturnSeven, 0), nullptr);
    // The same native function, but a separate function object, so this pair differs from the
    // first one by identity.
    RValue otherPair = NewPair(Function_CreateObject(ReturnSeven, 0), nullptr);
    const uint32_t E = kRValueFlagEnumerable, C = kRValueFlagConfigurable, W = kRValueFlagWritable;
    struct Case {
        const char* what;
        RValue current;  // unset: no current property
        RValue descriptor;
        bool extensible;
        int expected;       // with the throw flag clear
        double valueAfter;  // NaN: not a number afterwards
    } cases[] = {
        {"new on extensible", RValue_Unset(), WithFlags(RValue_Real(1), 7), true, 1, 1},
        {"new on non-extensible", RValue_Unset(), WithFlags(RValue_Real(1), 7), false, 0, NAN},
        {"no value", WithFlags(RValue_Real(2), E), RValue_Unset(), true, 1, 2},
        {"same value and attributes", WithFlags(RValue_Real(2), E), WithFlags(RValue_Real(2), E), true, 1, 2},
        {"making a fixed one configurable", WithFlags(RValue_Real(2), E | W), WithFlags(RValue_Real(2), 7), true, 0,
         2},
        {"flipping enumerable of a fixed one", WithFlags(RValue_Real(2), E | W), WithFlags(RValue_Real(3), W), true,
         0, 2},
        {"writing a fixed writable one", WithFlags(RValue_Real(2), E | W), WithFlags(RValue_Real(3), E | W), true, 1,
         3},
        {"making a frozen one writable", WithFlags(RValue_Real(2), E), WithFlags(RValue_Real(2), E | W), true, 0, 2},
        {"changing a frozen value", WithFlags(RValue_Real(2), E), WithFlags(RValue_Real(3), E), true, 0, 2},
        {"frozen data to accessor", WithFlags(RValue_Real(2), E), WithFlags(getterPair, E), true, 0, 2},
        {"configurable data to accessor", WithFlags(RValue_Real(2), 7), WithFlags(getterPair, E | C), true, 1, NAN},
        {"configurable read-only data changed", WithFlags(RValue_Real(2), E | C), WithFlags(RValue_Real(5), E | C),
         true, 1, 5},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so no attributes carry over from the row before.
        ScriptObject* o = NewObject();
        if (!RValue_IsUnset(&c.current)) Define(o, "p", c.current, c.current.flags);
        // Cleared after Define, although Define would not be stopped by it, and before the call
        // under test, which is.
        if (!c.extensible) o->flags &= ~kObjectFlag_Extensible;
        RValue d = c.descriptor;
        EXPECT_EQ(Object_DefineOwnProperty(o, Id("p"), &d, false), c.expected) << c.what;
        if (c.expected == 0) {
            // The first refusal changed nothing, so the second call meets the same state and
            // differs just in how it reports.
            EXPECT_EQ(Object_DefineOwnProperty(o, Id("p"), &d, true), 2) << c.what;
        }
        RValue* p = Own(o, "p");
        // NaN in the table stands for two outcomes: no property at all, or one that now holds an
        // accessor pair.
        if (std::isnan(c.valueAfter)) {
            EXPECT_TRUE(!p || RValue_GetKind(p) != RVK_Number) << c.what;
        } else {
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_EQ(RValue_ToReal(p), c.valueAfter) << c.what;
        }
        // An accepted descriptor also sets the attributes; a descriptor without a value carries
        // none to compare.
        if (c.expected == 1 && !RValue_IsUnset(&c.descriptor)) {
            EXPECT_EQ(p->flags, c.descriptor.flags) << c.what;
        }
    }
    // Two different accessors for one property raise.
    ScriptObject* o = NewObject();
    // Even a configurable property with attributes 7 cannot have its accessor pair exchanged for
    // another one.
    Define(o, "p", getterPair, 7);
    RValue d = WithFlags(otherPair, 7);
    std::string err;
    try {
        Object_DefineOwnProperty(o, Id("p"), &d, false);
    } catch (const ZQBVLException& e) {
        err = Message(e);
    }
    EXPECT_EQ(err, "these are both accessors i guess??");
}

// Deleting checks the configurable attribute, and the throw flag decides whether a refusal returns
// false or raises. In both cases the value has to survive.
TEST_F(ObjectModelTest, DeleteHonoursConfigurable) {
    ScriptObject* o = NewObject();
    Define(o, "loose", RValue_Real(1), kRValueFlagsDefault);
    Define(o, "fixed", RValue_Real(2), kRValueFlagEnumerable | kRValueFlagWritable);
    // Deleting what does not exist succeeds, even with the throw flag set.
    EXPECT_TRUE(Object_DeleteProperty(o, Id("absent"), true));
    EXPECT_TRUE(Object_DeleteProperty(o, Id("loose"), false));
    // The slot stays in the property table and holds the unset value, which the lookups treat as
    // absent.
    ASSERT_NE(Own(o, "loose"), nullptr);
    EXPECT_TRUE(RValue_IsUnset(Own(o, "loose")));
    EXPECT_FALSE(Object_HasProperty(o, Id("loose")));
    EXPECT_FALSE(Object_DeleteProperty(o, Id("fixed"), false));
    EXPECT_EQ(RValue_ToReal(Own(o, "fixed")), 2);
    std::string err;
    try {
        Object_DeleteProperty(o, Id("fixed"), true);
    } catch (const ZQBVLException& e) {
        err = Message(e);
    }
    EXPECT_EQ(err, "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(RValue_ToReal(Own(o, "fixed")), 2);

    // Variables that scripts assign are ordinary (attributes 7): deleting them by name works.
    RValue v = RValue_Real(3);
    ASSERT_TRUE(Variable_SetValue(o, Id("assigned"), kArrayNoIndex, &v));
    EXPECT_EQ(Own(o, "assigned")->flags, kRValueFlagsDefault);
    Define(o, "kept", RValue_Real(0), kRValueFlagsReadOnlyName);
    ASSERT_TRUE(Variable_SetValue(o, Id("kept"), kArrayNoIndex, &v));
    // Assigning to an existing property changes its value and keeps its attributes; just a new one
    // gets the default set.
    EXPECT_EQ(Own(o, "kept")->flags, kRValueFlagsReadOnlyName);
    EXPECT_TRUE(Variable_DeleteByName(o, "assigned", false));
    EXPECT_TRUE(RValue_IsUnset(Own(o, "assigned")));
}

// An arguments object keeps the call's values in an element store, with length and callee as
// ordinary properties beside it. Numeric names go to the store while they are inside it, and other
// names become own properties.
TEST_F(ObjectModelTest, ArgumentsObjects) {
    // Declares two parameters while three values are passed, so the length check below can tell
    // the two numbers apart.
    ScriptObject* fn = Function_CreateObject(ReturnSeven, 2);
    RValue args[3] = {RValue_Real(10), RValue_Undefined(), RValue_Real(30)};
    RValue_SetString(&args[1], "twenty");
    RValue a = RValue_Undefined();
    Arguments_Create(&a, fn, 3, args);
    ASSERT_EQ(RValue_GetKind(&a), (uint32_t)RVK_Struct);
    ScriptObject* o = a.obj;
    EXPECT_STREQ(o->className, "Arguments");
    RValue* length = Own(o, "length");
    ASSERT_NE(length, nullptr);
    // The number of values passed, not the 2 that the function declares.
    EXPECT_EQ(RValue_ToReal(length), 3);
    EXPECT_EQ(length->flags, kRValueFlagsReadOnlyName);
    ASSERT_NE(Own(o, "callee"), nullptr);
    EXPECT_EQ(Own(o, "callee")->obj, fn);
    EXPECT_EQ(Own(o, "callee")->flags, kRValueFlagsReadOnlyName);

    // Elements read through the object's own get-own-property method (also along a child's chain).
    RValue e = RValue_Unset();
    Object_GetOwnPropertyChain(o, &e, Id("1"));
    EXPECT_EQ(VMTest_Describe(e), "string \"twenty\"");
    EXPECT_EQ(e.flags, kRValueFlagsDefault);
    RValue_Free(&e);
    e = RValue_Unset();
    // Index 3 is one past the last of three elements, so nothing is found and the result stays
    // unset.
    Object_Get(o, &e, Id("3"));
    EXPECT_TRUE(RValue_IsUnset(&e));

    // Deleting element 5 of 3 gives false; element 1 becomes undefined.
    EXPECT_FALSE(Object_DeleteProperty(o, Id("5"), false));
    EXPECT_TRUE(Object_DeleteProperty(o, Id("1"), false));
    e = RValue_Unset();
    Object_Get(o, &e, Id("1"));
    EXPECT_EQ(VMTest_Describe(e), "undefined");
    EXPECT_TRUE(Variable_DeleteByName(o, "0", false));
    EXPECT_FALSE(Variable_DeleteByName(o, "3", false));
    // Elements 0 and 1 were deleted above; the store is not closed up, so 30 is still at index 2.
    EXPECT_EQ(VMTest_Describe(*Elements_Slot(o, 2)), "number 30");

    // Put: an index below the count writes the element; others become own properties.
    RValue v = RValue_Real(99);
    Object_Put(o, &v, Id("2"));
    EXPECT_EQ(VMTest_Describe(*Elements_Slot(o, 2)), "number 99");
    Object_Put(o, &v, Id("7"));
    // The put of 7 did not grow the store, unlike a put on an array object.
    EXPECT_EQ(Elements_Slot(o, 7), nullptr);
    ASSERT_NE(Own(o, "7"), nullptr);
    EXPECT_EQ(RValue_ToReal(Own(o, "7")), 99);
    RValue got = RValue_Unset();
    ASSERT_TRUE(Variable_GetByName(o, "2", &got));
    EXPECT_EQ(VMTest_Describe(got), "number 99");

    // The store has room for the function's "length" when it declares more than were passed.
    RValue b = RValue_Undefined();
    ScriptObject* wide = Function_CreateObject(ReturnSeven, 5);
    // One value for a function that declares five: length is 1, yet the store has slots 0 to 4,
    // the last four undefined.
    Arguments_Create(&b, wide, 1, args);
    EXPECT_EQ(RValue_ToReal(Own(b.obj, "length")), 1);
    EXPECT_EQ(VMTest_Describe(*Elements_Slot(b.obj, 4)), "undefined");
    EXPECT_EQ(Elements_Slot(b.obj, 5), nullptr);

    // Scripts reach the elements through the array-style form: o["1"] reads one, o["2"] = 7 writes one (the
    // store of b has room up to the function's "length"); recorded last read first.
    VMTest_Recorded().clear();
    RValue r = Run("use_elements", nullptr, {b});
    RValue_Free(&r);
    // o["1"] is one of the undefined spare slots of b; the 7 is read back from o["2"] and, being
    // read last, is recorded first.
    EXPECT_EQ(Recorded(), "number 7, undefined");
    EXPECT_EQ(VMTest_Describe(*Elements_Slot(b.obj, 2)), "number 7");
    r = Run("use_elements", nullptr, {a});
    RValue_Free(&r);
    // The script replaced the 99 that Object_Put had stored in the element.
    EXPECT_EQ(VMTest_Describe(*Elements_Slot(o, 2)), "number 7");
    for (RValue& arg : args) RValue_Free(&arg);
}

TEST_F(ObjectModelTest, ArrayObjectsGrowTheirStore) {
    ScriptObject* o = NewObject();
    // The class name turns a plain struct into an array object for the element functions.
    o->className = "Array";
    // Two slots are needed, as the element store is found in slot 1 below.
    o->AllocSlots(2);
    RValue v = RValue_Real(1);
    ASSERT_TRUE(Variable_SetByName(o, "0", &v));
    v = RValue_Real(4);
    ASSERT_TRUE(Variable_SetByName(o, "3", &v));
    RValue* holder = &o->slots[1];
    // The test never fills slot 1 itself, so the two writes by name must have put the store there.
    ASSERT_EQ(RValue_GetKind(holder), (uint32_t)RVK_Struct);
    ScriptObject* store = holder->obj;
    // The highest index written is 3, which makes the count 4 although just two elements were set.
    EXPECT_EQ(store->slotCount, 4u);
    EXPECT_GE(store->slotCapacity, 4u);
    EXPECT_TRUE(RValue_IsUnset(&store->slots[1]));  // the elements grown over are unset
    EXPECT_EQ(RValue_ToReal(&store->slots[3]), 4);
    // Array_Put of an index, and of a name that is not one.
    v = RValue_Real(9);
    Array_Put(o, &v, Id("10"));
    // Index 10 raises the count to 11 in the same store; the pointer taken earlier still refers to
    // it.
    EXPECT_EQ(store->slotCount, 11u);
    EXPECT_EQ(RValue_ToReal(Elements_Slot(o, 10)), 9);
    Array_Put(o, &v, Id("name"));
    EXPECT_EQ(RValue_ToReal(Own(o, "name")), 9);
    // Deleting an element inside the count: undefined, true; outside: false.
    EXPECT_TRUE(Object_DeleteProperty(o, Id("3"), false));
    EXPECT_EQ(VMTest_Describe(store->slots[3]), "undefined");
    // 11 equals the count and is the first index outside.
    EXPECT_FALSE(Object_DeleteProperty(o, Id("11"), false));
    // Index names: digits only.
    struct {
        const char* name;
        int64_t index;
    } names[] = {{"0", 0}, {"42", 42}, {"007", 7}, {"", -1}, {"-1", -1}, {"1e3", -1}, {"x1", -1},
                 {"99999999999", INT64_MAX}};
    // -1 marks a name that is no index; leading zeros are accepted. The long digit string gives
    // INT64_MAX, so it still counts as an index, but one beyond any real store.
    for (const auto& n : names) EXPECT_EQ(Elements_IndexOfName(n.name), n.index) << n.name;
}

TEST_F(ObjectModelTest, ScriptFunctionCallBuildsItsLocals) {
    // A probe script called with one argument by a function whose "length" is 3: the arguments are padded to
    // 3, the Locals object links to the bound struct and is freed after the call.
    ScriptMethod* m = ScriptMethodOf(100002);
    // The length property, not the script's own code, sets how far the arguments are padded.
    m->SetInt("length", 3, kRValueFlagsReadOnlyName);
    ScriptObject* bound = NewObject();
    // The bound struct is what the Locals object should link to as its outer object.
    m->boundSelf = StructValue(bound);
    RValue arg = RValue_Real(1);
    RValue result = RValue_Undefined();
    EXPECT_EQ(ScriptFunction_Call(nullptr, nullptr, &result, m, 1, &arg), 0);
    // One argument was passed, and the probe counted 3 after the padding.
    EXPECT_EQ(VMTest_Describe(result), "number 3");
    ASSERT_NE(g_Probe.locals, nullptr);
    EXPECT_EQ(g_Probe.outer, bound);
    EXPECT_EQ(g_Probe.locals->tableIndex, -1);  // released

    // Code flagged for an arguments object gets one in its Locals' slot 0, and its Locals are kept.
    ScriptMethod* withArgs = ScriptMethodOf(100003);
    RValue three[3] = {RValue_Real(5), RValue_Real(6), RValue_Real(7)};
    RValue_Free(&result);
    result = RValue_Undefined();
    EXPECT_EQ(ScriptFunction_Call(nullptr, nullptr, &result, withArgs, 3, three), 0);
    ASSERT_EQ(RValue_GetKind(&result), (uint32_t)RVK_Struct);
    EXPECT_STREQ(result.obj->className, "Arguments");
    EXPECT_EQ(RValue_ToReal(Own(result.obj, "length")), 3);
    EXPECT_EQ(RValue_ToReal(Elements_Slot(result.obj, 2)), 7);
    // callee leads back to the very function object that was called.
    EXPECT_EQ(Own(result.obj, "callee")->obj, withArgs);
    RValue_Free(&result);

    // Native routines: status 2 when they leave an exception pending.
    RValue pending = RValue_Undefined();
    EXPECT_EQ(ScriptFunction_Call(nullptr, nullptr, &pending,
                                  static_cast<ScriptMethod*>(Function_CreateObject(RaisePending, 0)), 0, nullptr),
              2);
    // Cleared at once, so that the calls below do not report the old exception.
    g_ExceptionPending = false;
    // A null function is accepted: the call does nothing and reports 0.
    EXPECT_EQ(ScriptFunction_Call(nullptr, nullptr, &pending, nullptr, 0, nullptr), 0);

    // An object-model routine gets self, other and pointers to the arguments in their order.
    ScriptMethod* routine = static_cast<ScriptMethod*>(Function_CreateObject(nullptr, 0));
    routine->objectModelFunction = [](ScriptObject* self, ScriptObject* other, RValue* out, int32_t argc,
                                      RValue** argv) {
        // Packs what the routine received into one number: 100 for a self, 1000 for an other, and
        // each argument times its position. Swapped arguments would give 100 + 3*1 + 2*2 = 107
        // instead of 108.
        double sum = (self ? 100 : 0) + (other ? 1000 : 0);
        for (int32_t i = 0; i < argc; i++) sum += RValue_ToReal(argv[i]) * (i + 1);
        // The old content is released first, because the assignment below simply overwrites it.
        RValue_Free(out);
        *out = RValue_Real(sum);
    };
    ScriptObject* someSelf = NewObject();
    RValue pair[2] = {RValue_Real(2), RValue_Real(3)};
    EXPECT_EQ(ScriptFunction_Call(someSelf, nullptr, &pending, routine, 2, pair), 0);
    EXPECT_EQ(RValue_ToReal(&pending), 108);  // 100 + 2*1 + 3*2
    RValue_Free(&pending);
}

// A bound function runs with the bound struct as self and the caller as other, whichever way it is
// called. Without a binding the two forms differ: Method_Call gives the caller for both, while
// Function_CallValue passes on the caller's self and other.
TEST_F(ObjectModelTest, MethodCallAndFunctionCallValueChooseSelfAndOther) {
    ScriptObject* caller = NewObject();
    ScriptObject* callerOther = NewObject();
    ScriptObject* bound = NewObject();
    RValue unboundValue = StructValue(Function_CreateObject(SeeSelf, 0));
    RValue boundValue = StructValue(Function_CreateObject(SeeSelf, 0));
    static_cast<ScriptMethod*>(boundValue.obj)->boundSelf = StructValue(bound);
    struct Case {
        const char* what;
        bool functionForm;
        RValue* callable;
        ScriptObject* self;
        ScriptObject* other;
    } cases[] = {
        {"Method_Call unbound", false, &unboundValue, caller, caller},
        {"Method_Call bound", false, &boundValue, bound, caller},
        {"Function_CallValue unbound", true, &unboundValue, caller, callerOther},
        {"Function_CallValue bound", true, &boundValue, bound, caller},
    };
    for (const Case& c : cases) {
        // Without the reset, a call that never reached SeeSelf could pass on the pointers of the
        // case before.
        g_SeenSelf = g_SeenOther = nullptr;
        RValue result = RValue_Undefined();
        RValue arg = RValue_Real(1);
        // The two forms take the callable at different places: before the argument count, or as
        // the last parameter.
        int status = c.functionForm ? Function_CallValue(caller, callerOther, &result, c.callable, 1, &arg)
                                    : Method_Call(caller, callerOther, &result, 1, &arg, c.callable);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(g_SeenSelf, c.self) << c.what;
        EXPECT_EQ(g_SeenOther, c.other) << c.what;
        EXPECT_EQ(VMTest_Describe(result), "number 1") << c.what;
    }
    RValue notMethod = StructValue(caller);
    RValue number = RValue_Real(3);
    RValue result = RValue_Undefined();
    // A struct that is no function gives status 1, and so does a number in the other form.
    EXPECT_EQ(Method_Call(caller, caller, &result, 0, nullptr, &notMethod), 1);
    EXPECT_EQ(Function_CallValue(caller, caller, &result, &number, 0, nullptr), 1);

    // Value_GetInstance: a struct's object; numbers and refs name instance ids (none here); others nothing.
    RValue array = RValue_Undefined();
    // Just the kind matters here, so the array pointer can stay null.
    array.kind = RVK_Array;
    array.arr = nullptr;
    // A ref holds its type in the high 32 bits and the id in the low ones. This one has the same
    // id as the next, so they differ in type alone.
    RValue sprite = RValue_Ref((uint64_t(REF_Sprite) << 32) | 100001);
    RValue instance = RValue_Ref((uint64_t(REF_Instance) << 32) | 100001);
    EXPECT_EQ(Value_GetInstance(&notMethod), caller);
    EXPECT_EQ(Value_GetInstance(&number), nullptr);
    EXPECT_EQ(Value_GetInstance(&instance), nullptr);
    EXPECT_EQ(Value_GetInstance(&sprite), nullptr);
    EXPECT_EQ(Value_GetInstance(&array), nullptr);
    EXPECT_EQ(Value_GetInstance(nullptr), nullptr);
}

// Kinds must match before values are compared: a real 1 and an int32 1 are different. Strings are
// equal by content, structs by identity. NaN is not the same as itself, and neither is the unset
// value, while undefined and null each are.
TEST_F(ObjectModelTest, SameValue) {
    RValue a = RValue_Undefined(), b = RValue_Undefined(), c = RValue_Undefined();
    RValue_SetString(&a, "text");
    RValue_SetString(&b, "text");
    RValue_SetString(&c, "other");
    ScriptObject* o = NewObject();
    struct {
        RValue x, y;
        bool same;
    } cases[] = {
        {RValue_Real(1), RValue_Real(1), true},        {RValue_Real(NAN), RValue_Real(NAN), false},
        {RValue_Real(1), RValue_Int32(1), false},      {RValue_Int64(5), RValue_Int64(5), true},
        {RValue_Int32(2), RValue_Int32(3), false},     {a, b, true},
        {a, c, false},                                 {RValue_Undefined(), RValue_Undefined(), true},
        {RValue_NullValue(), RValue_NullValue(), true}, {RValue_Undefined(), RValue_NullValue(), false},
        {StructValue(o), StructValue(o), true},        {StructValue(o), StructValue(NewObject()), false},
        {RValue_Bool(true), RValue_Bool(true), true},  {RValue_Bool(true), RValue_Bool(false), false},
        {RValue_Ref(7), RValue_Ref(7), true},          {RValue_Unset(), RValue_Unset(), false},
    };
    // The row number is printed on failure, as the values have no names.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(JS_SameValue(&cases[i].x, &cases[i].y), cases[i].same) << i;
    RValue_Free(&a);
    RValue_Free(&b);
    RValue_Free(&c);
}

TEST_F(ObjectModelTest, PrimitiveConversionOfStructs) {
    // Neither a callable "valueOf" nor "toString" (no prototype, a non-callable member): the number stays 0.
    ScriptObject* bare = NewObject();
    bare->prototype = nullptr;
    // A member with the right name that cannot be called must be passed over, not used as the
    // value.
    Define(bare, "valueOf", RValue_Real(5), kRValueFlagsDefault);
    RValue s = StructValue(bare);
    RValue number = RValue_Real(0);
    // With no prototype there is no inherited toString to fall back on, so the conversion reports
    // failure and leaves the prepared 0.
    EXPECT_EQ(JS_ToNumber(&number, &s, false), JS_PrimitiveFailed);
    EXPECT_EQ(VMTest_Describe(number), "number 0");
    EXPECT_EQ(RValue_ToReal(&s), 0);

    // A callable "valueOf" answers the number hint, "toString" the string hint; an accessor is read first.
    ScriptObject* o = NewObject();
    Define(o, "valueOf", StructValue(Function_CreateObject(ReturnSeven, 0)), kRValueFlagsReadOnlyName);
    RValue v = StructValue(o);
    RValue out = RValue_Unset();
    // The function's result, 7, becomes the primitive value.
    EXPECT_EQ(F_JS_ToPrimitive(&out, &v, kPrimitiveHint_Number), 0);
    EXPECT_EQ(VMTest_Describe(out), "number 7");
    ScriptObject* textual = NewObject();
    // Set before the conversion, since GetTextFunction hands this object out when toString is
    // read.
    g_TextFunction = Function_CreateObject(ReturnText, 0);
    RValue pair = NewPair(Function_CreateObject(GetTextFunction, 0), nullptr);
    Define(textual, "toString", pair, kRValueFlagsDefault);
    RValue t = StructValue(textual);
    RValue text = RValue_Unset();
    // Takes two calls: the getter of toString gives the function object, and calling that gives
    // the text.
    EXPECT_EQ(F_JS_ToPrimitive(&text, &t, kPrimitiveHint_String), 0);
    EXPECT_EQ(VMTest_Describe(text), "string \"12\"");
    RValue_Free(&text);
}

// instanceof looks for the function's prototype object in the chain of the value. An unrelated
// struct and a plain number both give false without an error.
TEST_F(ObjectModelTest, InstanceofWithFunctionObjects) {
    ScriptObject* fn = Function_CreateObject(ReturnSeven, 0);
    ScriptObject* proto = NewObject();
    RValue protoValue = StructValue(proto);
    // The function's prototype is kept under variable id 0, so this slot is the one that
    // instanceof reads.
    RValue* slot0 = fn->GetOrAddProperty(0);
    RValue_Assign(slot0, &protoValue);
    ScriptObject* instance = NewObject();
    // Puts proto directly above the instance, which makes the first case true.
    instance->prototype = proto;
    ScriptObject* unrelated = NewObject();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("@@instanceof@@", &id));
    struct {
        RValue value;
        const char* expected;
    } cases[] = {
        {StructValue(instance), "bool 1"},
        {StructValue(unrelated), "bool 0"},
        {RValue_Real(4), "bool 0"},
    };
    for (auto& c : cases) {
        // The function is argument 0 and the value to test argument 1.
        RValue args[2] = {StructValue(fn), c.value};
        RValue result = RValue_Undefined();
        BuiltinFunctionTable[id].function(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(VMTest_Describe(result), c.expected);
    }
    // A function whose "prototype" is not a struct cannot answer.
    ScriptObject* noProto = Function_CreateObject(ReturnSeven, 0);
    RValue args[2] = {StructValue(noProto), StructValue(instance)};
    RValue result = RValue_Undefined();
    std::string err;
    try {
        // The value is the same kind of struct that answered before, so the error comes from the
        // function side.
        BuiltinFunctionTable[id].function(result, nullptr, nullptr, 2, args);
    } catch (const ZQBVLException& e) {
        err = Message(e);
    }
    EXPECT_THAT(err, HasSubstr("Left-hand side of instanceof is not an object"));
}
