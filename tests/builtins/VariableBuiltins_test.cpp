// The variable, struct and static built-ins: name and target resolution, what exists and what is listed, the
// set forms and their refusals, removal, ids, struct_foreach, statics and their loops, variable_clone's sharing,
// cycles and rebinding, and the alarms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "game/GlobalVariables.h"
#include "builtins/Variable_BuiltIn.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

using A = std::vector<Arg>;
Arg Arr(A items) {
    return Arg::Array(std::move(items));
}

// The built-in variables are registered in tables shared by the whole process, so the fixture
// empties them on both sides of a test.
class VariableBuiltins : public LibraryTest {
  protected:
    // The built-in variables, as start-up registers them: per-instance ones first, then the global ones.
    void SetUp() override {
        // Clearing first keeps names from being registered twice. BeginGlobals has to stand
        // between the two registrations, as it divides them: "speed" comes before it, and so the
        // global functions don't find it.
        LibraryTest::SetUp();
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_InitInstance();
        Variable_BuiltIn_BeginGlobals();
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        LibraryTest::TearDown();
        Variable_BuiltIn_Clear();
    }
    // A new struct with the members, kept for the test.
    RValue& Struct(A members) { return Keep(Arg(CallNamed("@@NewObject@@", members))); }
    // Gives the shown text of a member: "#7" for a number, the bare text for a string, "undefined"
    // for a missing member.
    std::string Get(const RValue& target, const char* name) {
        return Show(CallNamed("struct_get", {Arg(target), name}));
    }
    // Wraps an instance the way scripts see one, as a struct-kind value. The clone test compares
    // the pointer after the same cast, so both sides have to go through it.
    RValue InstanceValue(CInstance* i) {
        RValue v = RValue_Undefined();
        v.obj = reinterpret_cast<ScriptObject*>(i);
        v.kind = RVK_Struct;
        return v;
    }
};

TEST_F(VariableBuiltins, MembersExistListAndReadThroughTheirPrototypes) {
    RValue& proto = Struct({"m", 1});
    RValue& s = Struct({"a", 1, "b", "two"});
    // The prototype is linked by hand. Reads and struct_exists follow the link, so "m" is found
    // through s, but the name list and the count cover only the struct's own a and b.
    s.obj->prototype = proto.obj;
    ExpectAll({
        {"struct_exists", {Arg(s), "a"}, "?1"},
        {"struct_exists", {Arg(s), "m"}, "?1"}, // only on the prototype
        {"struct_exists", {Arg(s), "never_named_anywhere"}, "?0"},
        {"struct_get", {Arg(s), "m"}, "#1"},
        {"struct_get", {Arg(s), "never_named_anywhere"}, "undefined"},
        {"struct_get_names", {Arg(s)}, "['a','b']"},
        {"struct_names_count", {Arg(s)}, "#2"},
        {"struct_names_count", {123456}, "#-1"}, // no such instance
        {"variable_struct_get_names", {123456}, "[]"},
        {"variable_get_hash", {"@@Dispose@@"}, "#-1"},
    });
    // An object without a property map has no names.
    RValue bare = RValue_Undefined();
    RValue_SetObject(&bare, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    EXPECT_EQ(ShowNamed("struct_names_count", {Arg(bare)}), "#0");
    // Asking for the number of a new name makes one, and asking again has to give the same one.
    // The checks after it use this number to set, find and remove a member that is then read by
    // its name.
    const double id = CallNamed("variable_get_hash", {"a_name_made_here"}).real;
    EXPECT_EQ(CallNamed("variable_get_hash", {"a_name_made_here"}).real, id);
    EXPECT_GE(id, 100000);
    EXPECT_EQ(Show(CallNamed("struct_get_from_hash", {Arg(s), CallNamed("variable_get_hash", {"b"}).real})), "two");
    CallNamed("struct_set_from_hash", {Arg(s), id, 7});
    EXPECT_EQ(Get(s, "a_name_made_here"), "#7");
    EXPECT_EQ(ShowNamed("struct_exists_from_hash", {Arg(s), id}), "?1");
    // -1 is also what variable_get_hash gave for "@@Dispose@@" above; as a member number it finds
    // nothing.
    EXPECT_EQ(ShowNamed("struct_exists_from_hash", {Arg(s), -1}), "?0");
    CallNamed("struct_remove_from_hash", {Arg(s), id});
    EXPECT_EQ(ShowNamed("struct_exists_from_hash", {Arg(s), id}), "?0");
    // Removal takes own members only: the prototype's stays.
    CallNamed("struct_remove", {Arg(s), "m"});
    CallNamed("struct_remove", {Arg(s), "a"});
    EXPECT_EQ(Get(s, "m"), "#1");
    EXPECT_EQ(ShowNamed("struct_get_names", {Arg(s)}), "['b']");
}

TEST_F(VariableBuiltins, SettingChecksNamesAndGivesThePreviousOrTheStoredValue) {
    RValue& s = Struct({"a", 1});
    // The post form returns the value from before the write, here 1, and the pre form the value
    // just stored, here 3. Reading the member after each call shows that both forms did write.
    EXPECT_EQ(Show(CallNamed("variable_struct_set_post", {Arg(s), "a", 2})), "#1");
    EXPECT_EQ(Get(s, "a"), "#2");
    EXPECT_EQ(Show(CallNamed("variable_struct_set_pre", {Arg(s), "a", 3})), "#3");
    EXPECT_EQ(Get(s, "a"), "#3");
    // A member that did not exist has no earlier value, so the post form returns undefined and
    // still creates it.
    EXPECT_EQ(Show(CallNamed("variable_struct_set_post", {Arg(s), "fresh", 4})), "undefined");
    EXPECT_EQ(Get(s, "fresh"), "#4");
    // These four share one message, which names variable_struct_set whichever of them was called;
    // the pre form below has a shorter one.
    for (const char* name : {"struct_set", "variable_struct_set", "variable_instance_set", "variable_struct_set_post"})
        EXPECT_EQ(ErrorNamed(name, {Arg(s), "", 1}), "variable_struct_set: illegal to use empty names") << name;
    EXPECT_EQ(ErrorNamed("variable_struct_set_pre", {Arg(s), "", 1}), "illegal to use empty names");
    EXPECT_EQ(ErrorNamed("struct_set", {Arg(s), "@@x", 1}), "illegal to use internal names (names that start with @@)");
    CallNamed("struct_set", {Arg(s), "c", "see"});
    EXPECT_EQ(Get(s, "c"), "see");
}

TEST_F(VariableBuiltins, GlobalsAndInstanceTargets) {
    CInstance* inst = At(kChild, 0, 0);
    // A value that stands out from the 9 written through the global functions further down, so
    // that a write reaching the instance would show.
    inst->speed = 3;
    ExpectAll({
        {"variable_global_get", {"speed"}, "undefined"}, // a per-instance built-in variable
        {"variable_global_exists", {"speed"}, "?0"},
        {"variable_global_exists", {"never_named_anywhere"}, "?0"},
    });
    // Having a calling instance makes no difference: its own speed is still not given out as a
    // global.
    EXPECT_EQ(Show(CallNamed("variable_global_get", {"speed"}, inst)), "undefined");
    CallNamed("variable_global_set", {"gscore", 42});
    EXPECT_EQ(ShowNamed("variable_global_get", {"gscore"}), "#42");
    EXPECT_EQ(ShowNamed("variable_global_exists", {"gscore"}), "?1");
    CallNamed("variable_global_set", {"speed", 9}); // ignored
    EXPECT_EQ(inst->speed, 3);

    // An object index names its instances and its descendants'; destroyed and deactivated ones do not count.
    CallNamed("variable_instance_set", {inst->id, "hp", 5});
    EXPECT_EQ(ShowNamed("variable_instance_get", {inst->id, "hp"}), "#5");
    EXPECT_EQ(ShowNamed("variable_instance_get", {inst->id, "speed"}), "#3");
    // The instance is of kChild, so kBase finds it only as a descendant, and kOther doesn't find
    // it at all.
    EXPECT_EQ(ShowNamed("variable_instance_exists", {kBase, "hp"}), "?1");
    EXPECT_EQ(ShowNamed("variable_instance_exists", {kOther, "hp"}), "?0");
    inst->instanceFlags |= kInstanceFlag_Deactivated;
    EXPECT_EQ(ShowNamed("variable_instance_exists", {kBase, "hp"}), "?0");
    // The flag is taken off again because the checks that follow need the instance to be active.
    inst->instanceFlags &= ~kInstanceFlag_Deactivated;
    // -1 stands for the calling instance, so this call has to be given one.
    EXPECT_EQ(Show(CallNamed("variable_instance_exists", {-1, "hp"}, inst)), "?1");
    // Built-in variables are left out of the list: speed could be read above, yet only hp is
    // named.
    EXPECT_EQ(ShowNamed("variable_instance_get_names", {inst->id}), "['hp']");
    CallNamed("struct_set", {-5, "via_global_target", 1});
    EXPECT_EQ(ShowNamed("variable_global_get", {"via_global_target"}), "#1");
}

TEST_F(VariableBuiltins, ForeachWalksOwnMembers) {
    RValue& s = Struct({"a", 1, "b", 2});
    // The array has to be in place before the walk, since the callback collects the member names
    // in this global.
    SetGlobal("keys", Keep(Arr({})));
    CallNamed("struct_foreach", {Arg(s), Arg(CallNamed("method", {Arg(RValue_Undefined()), kRecord}))});
    const RValue keys = Global("keys");
    EXPECT_EQ(keys.arr->length, 2);
    // The order of the walk is left open. Two entries that contain both "a" and "b" mean that each
    // name was passed exactly once.
    EXPECT_EQ(Show(CallNamed("array_contains_ext", {Arg(keys), Arr({"a", "b"}), 1})), "?1");
    EXPECT_EQ(ErrorNamed("struct_foreach", {Arr({}), kRecord}),
              "struct_foreach :: argument 0 should be of type struct");
}

TEST_F(VariableBuiltins, StaticsAndTheirLoops) {
    RValue& a = Struct({});
    RValue& b = Struct({});
    CallNamed("static_set", {Arg(a), Arg(b)});
    EXPECT_EQ(CallNamed("static_get", {Arg(a)}).obj, b.obj);
    EXPECT_EQ(ErrorNamed("static_set", {Arg(a), Arg(a)}), "static_set :: infinite loop detected, unable to set");
    // a already leads to b, so letting b lead to a would close the loop a, b, a, and a look-up
    // along the chain would not end.
    EXPECT_EQ(ErrorNamed("static_set", {Arg(b), Arg(a)}), "static_set :: infinite loop detected, unable to set");
    // The refused call must leave b as it was, with the static it had from its creation.
    EXPECT_EQ(CallNamed("static_get", {Arg(b)}).obj, b.obj->prototype); // unchanged
    // A script's statics, by number and through a method of it.
    const RValue& statics = CallNamed("static_get", {kAdd});
    ASSERT_EQ(RValue_GetKind(&statics), uint32_t(RVK_Struct));
    EXPECT_EQ(CallNamed("static_get", {Arg(CallNamed("method", {Arg(RValue_Undefined()), kAdd}))}).obj, statics.obj);
    EXPECT_EQ(ShowNamed("static_get", {5}), "undefined");
}

TEST_F(VariableBuiltins, CloneSharesBelowItsDepthClosesCyclesAndRebindsMethods) {
    // The same inner array is placed in the outer one twice, so the test can tell one shared copy
    // from two separate ones.
    RValue& inner = Keep(Arr({1}));
    RValue& outer = Keep(Arr({Arg(inner), Arg(inner)}));
    // At depth 0 only the outer array is new, and its items still point to the original inner
    // array.
    const RValue& shallow = CallNamed("variable_clone", {Arg(outer), 0});
    EXPECT_NE(shallow.arr, outer.arr);
    EXPECT_EQ(shallow.arr->items[0].arr, inner.arr); // shared below depth 0
    const RValue& deep = CallNamed("variable_clone", {Arg(outer)});
    EXPECT_NE(deep.arr->items[0].arr, inner.arr);
    EXPECT_EQ(deep.arr->items[0].arr, deep.arr->items[1].arr); // one copy, held twice

    // A struct holding itself and a method bound to itself.
    RValue& s = Struct({"n", 1});
    // The struct now holds itself. The clone has to remember what it has already copied, or it
    // would follow this member without end; the copy's own "self" must lead to the copy.
    s.obj->SetValue("self", &s, kRValueFlagsDefault);
    const RValue& bound = CallNamed("method", {Arg(s), kAdd});
    s.obj->SetValue("m", &bound, kRValueFlagsDefault);
    const RValue& copy = CallNamed("variable_clone", {Arg(s)});
    ASSERT_NE(copy.obj, s.obj);
    EXPECT_EQ(CallNamed("struct_get", {Arg(copy), "self"}).obj, copy.obj);
    const RValue& copiedMethod = CallNamed("struct_get", {Arg(copy), "m"});
    ASSERT_NE(copiedMethod.obj, bound.obj);
    // The method's self was copied in the same call, so the copied method is bound to the copy and
    // no longer to s.
    EXPECT_EQ(static_cast<ScriptMethod*>(copiedMethod.obj)->boundSelf.obj, copy.obj);
    // A method alone: a new one, bound as before.
    const RValue& lone = CallNamed("variable_clone", {Arg(bound)});
    EXPECT_NE(lone.obj, bound.obj);
    EXPECT_EQ(static_cast<ScriptMethod*>(lone.obj)->boundSelf.obj, s.obj);
    // An instance is shared.
    CInstance* inst = At(kBase, 0, 0);
    EXPECT_EQ(CallNamed("variable_clone", {Arg(InstanceValue(inst))}).obj, reinterpret_cast<ScriptObject*>(inst));
    // Nor is what it holds: a method of the instance bound to a struct copied beside it stays bound to
    // the original.
    CallNamed("struct_set", {Arg(InstanceValue(inst)), "held", Arg(CallNamed("method", {Arg(s), kAdd}))});
    // s is copied in this call but the instance is not, so the clone must not reach into the
    // instance and bind its method to the new struct.
    CallNamed("variable_clone", {Arr({Arg(s), Arg(InstanceValue(inst))})});
    const RValue& held = CallNamed("struct_get", {Arg(InstanceValue(inst)), "held"});
    // The kind is checked before the cast, as static_cast would take any object for a method.
    ASSERT_EQ(held.obj->objectKind, kObjectKind_Method);
    EXPECT_EQ(static_cast<ScriptMethod*>(held.obj)->boundSelf.obj, s.obj);
    // These compare contents only: a negative depth gives the nested values whole, and a plain
    // number comes back as it is.
    ExpectAll({
        {"variable_clone", {Arr({1, "x", Arr({2})})}, "[#1,'x',[#2]]"},
        {"variable_clone", {5}, "#5"},
        {"variable_clone", {Arr({Arr({Arr({3})})}), -4}, "[[[#3]]]"},
    });
    EXPECT_EQ(ErrorNamed("variable_clone", {Arg(RValue_Unset())}), "variable_clone :: argument is unset");
    RValue noObject = RValue_Undefined();
    noObject.kind = RVK_Struct;
    EXPECT_EQ(ErrorNamed("variable_clone", {Arg(noObject)}),
              "variable_clone(): Trying to clone variable of object type but object pointer is null");
}

TEST_F(VariableBuiltins, AlarmsOfTheCallingInstance) {
    CInstance* inst = At(kBase, 0, 0);
    CallNamed("alarm_set", {0, 30}, inst);
    EXPECT_EQ(Show(CallNamed("alarm_get", {0}, inst)), "#30");
    CallNamed("alarm_set", {0, -1}, inst);
    EXPECT_EQ(inst->alarm[0], -1);
    // Index 12 lies outside the alarms: setting it raises no error, and reading it back gives -1
    // instead of the 5.
    CallNamed("alarm_set", {12, 5}, inst);
    EXPECT_EQ(Show(CallNamed("alarm_get", {12}, inst)), "#-1");
    EXPECT_EQ(Show(CallNamed("alarm_get", {-1}, inst)), "#-1");
    EXPECT_EQ(ShowNamed("alarm_get", {0}), "#-1"); // no calling instance
}

} // namespace
