// Loops and struct fields through the fused handlers give what the same instructions give one by one. Each
// program runs as written (fused) and with a jump to the next instruction put after every instruction, which
// leaves every run of instructions unfused; results and error texts must agree. The same programs in their
// general form (push.v local.X, typed pops) run fused, unfused and through the generic handlers alone, and
// agree with each other and, where they give a value, with the short form. An empty loop and two loops
// whose bodies are each other's steps are among them: neither may nest native calls without end.
#include <map>
#include <sstream>
#include <vector>

#include "VM_Harness.h"
#include "VM_Snippets.h"
#include "script/Property.h"
#include "script/Script.h"
#include "script/Variable.h"
#include "tools/lib/GeneralForm.h"

namespace {

// A struct whose field "x" is a property object: reads give 40 plus the writes seen so far, writes are counted.
int g_PropertyWrites = 0;
// The value read depends on how many writes came before, so a handler that treats x as a plain
// field is caught. In selfproperty the method reads 40, writes 42 and reads again: the property
// gives 41, where a plain field would give 42.
void PropertyGet(ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**) { *result = RValue_Real(40 + g_PropertyWrites); }
// The written value is dropped and only the write itself is counted. A write that is skipped or
// done twice therefore shows in the next read.
void PropertySet(ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**)
{
    g_PropertyWrites++;
    *result = RValue_Undefined();
}
// Builds the struct with VMTest_Struct first, since the property is put into the object that call
// leaves in result.
void VMTest_PropertyStruct(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    VMTest_Struct(result, self, other, argc, args);
    ScriptObject* property = Property_Create(nullptr, PropertyGet, PropertySet);
    // The property object itself is stored as the field's value, under the id that the name x
    // resolves to. Reads and writes of x in the programs go through the two functions above
    // because of it.
    result.obj->SetObjectById(Variable_GetId("x"), property, kRValueFlagsDefault);
}

// A struct whose field "x" (5) is not writable.
void VMTest_ReadOnlyStruct(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    VMTest_Struct(result, self, other, argc, args);
    // The value goes in while the slot still has the flags SetRealById gave it, and the flags are
    // narrowed afterwards. The order matters, because the field is to hold 5 and refuse the writes
    // that the programs make later.
    RValue* slot = result.obj->SetRealById(Variable_GetId("x"), 5);
    // The flags are replaced as a whole, not added to: what is left is enumerable and
    // configurable, without the writable flag.
    slot->flags = kRValueFlagEnumerable | kRValueFlagConfigurable;
}

// One program and what it must give. Null and the empty string mean different things, so a test
// has to check for null before it looks at the first character.
struct LoopCase {
    // The name of the .code entry in kPrograms, also used as the key of the result maps and as the
    // text printed on a failure.
    const char* name;
    const char* expected;  // the result; null: an error; "": what the variable layer gives, unfused
};

// local.arr[k] = k for k from 0 below limit going up by step, then between, then returns the sum of the elements
// below limit (local.s).
std::string FillThenSum(int limit, int step, const std::string& between = "")
{
    // The value is pushed before the index, and only the index is converted to an integer. The
    // step applies to the filling loop alone; the summing loop always goes up by one and so also
    // reads the elements that a larger step left out. With limit 5001 and step 2 the elements 0,
    // 2, up to 5000 are set and the 2,500 holes add nothing, which gives 2500 * 2501 = 6252500.
    // The text in between runs after the fill and before k is set back to 0, so it can change
    // elements but not the counter.
    return SetLocal("s", 0) + SetLocal("k", 0) + "fill:\n" + WhileBelow("k", limit, "filled") +
           "    push.l.v local.k\n    push.l.v local.k\n    conv.v.i\n    pop.v.v local.arr[]\n" + Inc("k", step) +
           "    b fill\nfilled:\n" + between + SetLocal("k", 0) + "again:\n" + WhileBelow("k", limit, "done") +
           "    push.l.v local.s\n    push.l.v local.k\n    conv.v.i\n    push.v local.arr[]\n    add.v.v\n"
           "    pop.v.v local.s\n" + Inc("k") + "    b again\ndone:\n    push.l.v local.s\n    ret.v\n";
}

// The entries are glued together from raw text and snippets, so each piece must end with a line
// break before the next one starts. Labels such as top and done are used again in many entries.
// crossedloops jumps from each loop into the other: i and j rise in turn, j reaches 100000 while i
// is still 99999, and the test at topb ends it there. movinglimit lowers n as i rises, so 0 and
// 100 meet at 50; a handler that kept the limit from the first pass would run to 100.
const std::string kPrograms = R"(
.code sumloop locals=2
)" + SumLoop(100, R"(    push.l.v local.i
    push.i.e 7
    mod.i.v
)") + R"(.code emptyloop locals=1
)" + SetLocal("i", 0) + R"(top:
)" + WhileBelow("i", 1000000, "done") + Inc("i") + R"(    b top
done:
    push.l.v local.i
    ret.v
.code crossedloops locals=2
)" + SetLocal("i", 0) + SetLocal("j", 0) + R"(topa:
)" + WhileBelow("i", 100000, "done") + Inc("j") + R"(    b topb
topb:
)" + WhileBelow("j", 100000, "done") + Inc("i") + R"(    b topa
done:
    push.l.v local.i
    ret.v
.code halfsteps locals=2
)" + SetLocal("s", 0) + SetLocal("x", 0) + R"(top:
    push.l.v local.x
    push.i.e 10
    set.i.v ne
    bf done
    push.l.v local.s
    push.l.v local.x
    push.i.e 3
    mod.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.x
    push.d 0.5
    add.d.v
    pop.v.v local.x
    b top
done:
    push.l.v local.s
    ret.v
.code tolocal locals=3
)" + SetLocal("s", 0) + SetLocal("i", 0) + SetLocal("n", 50) + R"(top:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 4
    mul.i.v
    add.v.v
    pop.v.v local.s
)" + Inc("i") + R"(    b top
done:
    push.l.v local.s
    ret.v
.code movinglimit locals=2
)" + SetLocal("i", 0) + SetLocal("n", 100) + R"(top:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf done
    push.l.v local.n
    push.i.e 1
    sub.i.v
    pop.v.v local.n
)" + Inc("i") + R"(    b top
done:
    push.l.v local.i
    ret.v
.code stringlimit locals=2
)" + SetLocal("i", 0) + R"(    push.s "7"
    conv.s.v
    pop.v.v local.n
top:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf done
)" + Inc("i") + R"(    b top
done:
    push.l.v local.i
    ret.v
.code countdown locals=2
)" + SetLocal("s", 0) + SetLocal("i", 10) + R"(top:
    push.l.v local.i
    push.i.e 0
    set.i.v le
    bt done
    push.l.v local.s
    push.l.v local.i
    push.i.e 3
    mul.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    sub.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
.code nested locals=3
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(outer:
    push.l.v local.i
    push.i.e 5
    set.i.v lt
    bf done
)" + SetLocal("j", 0) + R"(inner:
    push.l.v local.j
    push.i.e 7
    set.i.v lt
    bf step
    push.l.v local.s
    push.l.v local.j
    push.i.e 3
    mod.i.v
    add.v.v
    pop.v.v local.s
)" + Inc("j") + R"(    b inner
step:
)" + Inc("i") + R"(    b outer
done:
    push.l.v local.s
    ret.v
.code counterkind locals=2
)" + SetLocal("i", 0) + R"(top:
    push.l.v local.i
    push.i.e 10
    set.i.v lt
    bf done
    push.l.v local.i
    push.i.e 5
    set.i.v eq
    bf skip
    push.s "five"
    conv.s.v
    pop.v.v local.i
skip:
)" + Inc("i") + R"(    b top
done:
    push.l.v local.i
    ret.v
.code fieldloop locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
)" + SetLocal("i", 0) + R"(top:
)" + WhileBelow("i", 50, "done") + R"(    push.l.v local.o
    push.v stacktop.x
    push.i.e 2
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
)" + Inc("i") + R"(    b top
done:
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code fieldother locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
    call.i vmtest_struct 0
    pop.v.v local.p
    push.d 1.5
    conv.d.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.i.e 0
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.y
    push.l.v local.o
    push.v stacktop.x
    push.d 0.25
    mul.d.v
    push.l.v local.p
    pop.v.v stacktop.y
    push.l.v local.p
    push.v stacktop.y
    push.l.v local.o
    push.v stacktop.x
    add.v.v
    ret.v
.code fieldstring locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.s "ab"
    conv.s.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    add.v.v
    ret.v
.code fieldstringop locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.s "ab"
    conv.s.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    exit
.code fieldmissing locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.l.v local.o
    push.v stacktop.y
    ret.v
.code fieldint64 locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.l 5000000000
    conv.l.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code fieldstruct locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 3
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    call.i vmtest_struct 0
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    pop.v.v local.p
    push.i.e 9
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    push.v stacktop.x
    ret.v
.code fieldproperty locals=1
    call.i vmtest_propstruct 0
    pop.v.v local.o
    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    push.i.e 100
    mul.i.v
    ret.v
.code chain locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    call.i vmtest_struct 0
    push.l.v local.o
    pop.v.v stacktop.b
    push.i.e 7
    conv.i.v
    push.l.v local.o
    push.v stacktop.b
    pop.v.v stacktop.c
    push.s "q"
    conv.s.v
    push.l.v local.o
    push.v stacktop.b
    pop.v.v stacktop.d
    push.l.v local.o
    push.v stacktop.b
    push.v stacktop.d
    push.l.v local.o
    push.v stacktop.b
    push.v stacktop.c
    conv.v.s
    conv.s.v
    add.v.v
    ret.v
.code readonly locals=1
    call.i vmtest_readonlystruct 0
    pop.v.v local.o
    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.i.e 9
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code pairloop locals=2
)" + SumLoop(5000, R"(    push.l.v local.i
    push.i.e 3
    conv.i.v
    mul.v.v
)") + R"(.code pairstrings locals=3
    push.s "ab"
    conv.s.v
    pop.v.v local.a
    push.s "cd"
    conv.s.v
    pop.v.v local.b
    push.l.v local.a
    push.l.v local.b
    add.v.v
    pop.v.v local.a
    push.l.v local.b
    push.l.v local.a
    add.v.v
    ret.v
.code pairfirstunset locals=2
)" + SetLocal("b", 1) + R"(    push.l.v local.a
    push.l.v local.b
    add.v.v
    ret.v
.code pairsecondunset locals=2
)" + SetLocal("a", 1) + R"(    push.l.v local.a
    push.l.v local.b
    add.v.v
    ret.v
.code pairstruct locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
)" + SetLocal("n", 6) + R"(    push.l.v local.n
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    push.l.v local.o
    pop.v.v stacktop.y
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code fracmod locals=2
    push.d -3.5
    conv.d.v
    pop.v.v local.i
)" + SetLocal("s", 0) + R"(top:
    push.l.v local.i
    push.i.e 6
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 3
    mod.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.d 0.5
    add.d.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
.code farsum locals=3
)" + SetLocal("s", 0) + SetLocal("farcounter", 0) + R"(    call.i vmtest_array 0
    pop.v.v local.fararray
top:
)" + WhileBelow("farcounter", 50, "sum") + R"(    push.l.v local.farcounter
    push.l.v local.farcounter
    conv.v.i
    pop.v.v local.fararray[]
    push.l.v local.s
    push.l.v local.farcounter
    push.i.e 3
    mod.i.v
    add.v.v
    pop.v.v local.s
)" + Inc("farcounter") + R"(    b top
sum:
)" + SetLocal("farcounter", 0) + R"(again:
)" + WhileBelow("farcounter", 50, "done") + R"(    push.l.v local.s
    push.l.v local.farcounter
    conv.v.i
    push.v local.fararray[]
    add.v.v
    pop.v.v local.s
)" + Inc("farcounter") + R"(    b again
done:
    push.l.v local.s
    ret.v
.code fillsum locals=3
)" + FillThenSum(5000, 1) + R"(.code fillskip locals=3
)" + FillThenSum(5001, 2) + R"(.code sumstring locals=3
)" + FillThenSum(100, 1, R"(    push.s "x"
    conv.s.v
    push.i.e 40
    pop.v.v local.arr[]
)") + R"(.code notastruct locals=1
)" + SetLocal("o", 4) + R"(    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    ret.v
)";

// The specialised forms of variable access with the values their fast paths leave to the generic handlers.
const std::string kAccesses = R"(
.code bvl_Script_selfwork
.script bvl_Script_selfwork
    push.v self.x
    push.i.e 2
    add.i.v
    pop.v.v self.x
    push.v self.x
    ret.v
.code bvl_Script_selfmissing
.script bvl_Script_selfmissing
    push.v self.nope
    ret.v
.code bvl_Script_selfstring
.script bvl_Script_selfstring
    push.s "t"
    conv.s.v
    pop.v.v self.x
    push.v self.x
    push.v self.x
    add.v.v
    ret.v
.code bvl_Script_plusone args=1
.script bvl_Script_plusone
    push.v argscope.#0
    push.i.e 1
    add.i.v
    ret.v
.code bvl_Script_selfmix args=1 locals=1
.script bvl_Script_selfmix
)" + SetLocal("k", 0) + R"(    push.i.e 0
    conv.i.v
    pop.v.v self.y
mtop:
    push.v self.y
    push.i 4
    set.i.v lt
    bf mdone
    push.v self.x
    push.v argscope.#0
    sub.v.v
    pop.v.v self.x
    push.v self.y
    push.l.v local.k
    add.v.v
    pop.v.v self.z
    push.v self.x
    push.d 1.5
    mul.d.v
    pop.v.v self.x
)" + Inc("k") + R"(    push.v self.y
    push.i.e 1
    add.i.v
    pop.v.v self.y
    b mtop
mdone:
    push.v self.y
    push.i.e 2
    set.i.v eq
    bt mlast
    push.v self.x
    push.v self.z
    add.v.v
    ret.v
mlast:
    push.i.e -1
    conv.i.v
    ret.v
.code bvl_Script_echo args=1
.script bvl_Script_echo
    push.v argscope.#0
    ret.v
.code bvl_Script_nothing
.script bvl_Script_nothing
    exit.i
.code discards locals=2
    push.i.e 4
    conv.i.v
    call.i bvl_Script_plusone 1
    popz.v
    push.s "ab"
    conv.s.v
    pop.v.v local.s
    push.l.v local.s
    call.i bvl_Script_echo 1
    popz.v
    call.i bvl_Script_nothing 0
    popz.v
)" + CallMethod("vmtest_struct", "0x050186a6") + R"(    popz.v
    push.l.v local.s
    push.l.v local.o
    pushref.i 0x050186a5
    callv.v 1
    popz.v
    push.l.v local.s
    push.l.v local.s
    add.v.v
    ret.v
.code selfmix locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 5
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.i.e 3
    conv.i.v
    push.l.v local.o
    pushref.i 0x050186a4
    callv.v 1
    ret.v
.code selfmixstring locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 5
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.s "s"
    conv.s.v
    push.l.v local.o
    pushref.i 0x050186a4
    callv.v 1
    ret.v
.code selfmixnox locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 3
    conv.i.v
    push.l.v local.o
    pushref.i 0x050186a4
    callv.v 1
    ret.v
.code selfmixreadonly locals=1
    call.i vmtest_readonlystruct 0
    pop.v.v local.o
    push.i.e 3
    conv.i.v
    push.l.v local.o
    pushref.i 0x050186a4
    callv.v 1
    ret.v
.code localcallv locals=2
    push.i 100003
    conv.i.v
    pop.v.v local.f
    pushref.i 0x050186a3
    pop.v.v local.g
    push.i.e 4
    conv.i.v
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    push.i.e -1
    conv.i.v
    push.l.v local.g
    callv.v 1
    ret.v
.code typedpops locals=2
    push.d 2.5
    pop.v.d local.d
)" + SetLocal("i", 7) + R"(    push.l.v local.d
    push.l.v local.i
    add.v.v
    ret.v
.code typedbool locals=1
    push.i.e 1
    conv.i.b
    pop.v.b local.b
    push.l.v local.b
    ret.v
.code typedoverarray locals=1
    push.i.e 5
    conv.i.v
    push.i.e 0
    pop.v.v local.a[]
)" + SetLocal("a", 3) + R"(    push.l.v local.a
    ret.v
.code localstrings locals=1
    push.s "ab"
    conv.s.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.s
    add.v.v
    ret.v
.code localstruct locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
    push.l.v local.o
    pop.v.v local.p
    push.i.e 4
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.x
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code localarray locals=2
    push.i.e 9
    conv.i.v
    push.i.e 2
    pop.v.v local.a[]
    push.l.v local.a
    pop.v.v local.b
    push.i.e 2
    push.v local.b[]
    ret.v
.code elementrange locals=1
    push.i.e 1
    conv.i.v
    push.i.e 0
    pop.v.v local.a[]
    push.i.e 5
    push.v local.a[]
    ret.v
.code elementnegative locals=1
    push.i.e 1
    conv.i.v
    push.i.e 0
    pop.v.v local.a[]
    push.i.e -1
    push.v local.a[]
    ret.v
.code elementstring locals=1
    push.s "q"
    conv.s.v
    push.i.e 0
    pop.v.v local.a[]
    push.i.e 0
    push.v local.a[]
    ret.v
.code notanarray locals=1
)" + SetLocal("x", 3) + R"(    push.i.e 0
    push.v local.x[]
    ret.v
.code unsetlocal locals=2
)" + SetLocal("x", 3) + R"(    push.l.v local.z
    ret.v
.code localref locals=2
    pushref.i 0x050186a0
    pop.v.v local.f
)" + SetLocal("n", 1) + R"(    push.l.v local.n
    push.l.v local.f
    popz.v
    popz.v
    push.l.v local.f
    ret.v
.code selffield locals=1
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 5
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.o
    pushref.i 0x050186a0
    callv.v 0
    ret.v
.code selfmissing locals=1
)" + CallMethod("vmtest_struct", "0x050186a1") + R"(    ret.v
.code selfstring locals=1
)" + CallMethod("vmtest_struct", "0x050186a2") + R"(    ret.v
.code selfreadonly locals=1
)" + CallMethod("vmtest_readonlystruct", "0x050186a0") + R"(    ret.v
.code selfproperty locals=1
)" + CallMethod("vmtest_propstruct", "0x050186a0") + R"(    ret.v
.code bvl_Script_belowsix args=1
.script bvl_Script_belowsix
    push.v argscope.#0
    push.i 600
    set.i.v lt
    bt keep
    push.s "x"
    conv.s.v
    ret.v
keep:
    push.v argscope.#0
    ret.v
.code callloop locals=2
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(cltop:
)" + WhileBelow("i", 1000, "cldone") + R"(    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_plusone 1
    add.v.v
    pop.v.v local.s
)" + Inc("i") + R"(    b cltop
cldone:
    push.l.v local.s
    ret.v
.code callmoving locals=3
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(    push.i 1000
    conv.i.v
    pop.v.v local.n
cmtop:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf cmdone
    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_plusone 1
    add.v.v
    pop.v.v local.s
    push.l.v local.n
    push.i.e 1
    sub.i.v
    pop.v.v local.n
)" + Inc("i") + R"(    b cmtop
cmdone:
    push.l.v local.s
    ret.v
.code callkind locals=1
)" + SetLocal("i", 0) + R"(cktop:
)" + WhileBelow("i", 1000, "ckdone") + R"(    push.l.v local.i
    call.i bvl_Script_belowsix 1
    pop.v.v local.i
)" + Inc("i") + R"(    b cktop
ckdone:
    push.l.v local.i
    ret.v
)";

// Adds the two struct makers that the programs call by name, and a way to run one entry with the
// property's write count starting from zero.
class VMFusionLoopsTest : public VMTest {
protected:
    // Runs before each test of the fixture, so the functions may already be registered from an
    // earlier one. They are looked up first and added only when they are not found.
    void SetUp() override
    {
        VMTest::SetUp();
        // Only receives what Function_Find writes out; the number itself is not used.
        int32_t id;
        if (!Function_Find("vmtest_propstruct", &id)) Function_Add("vmtest_propstruct", VMTest_PropertyStruct, 0);
        if (!Function_Find("vmtest_readonlystruct", &id))
            Function_Add("vmtest_readonlystruct", VMTest_ReadOnlyStruct, 0);
    }

    // The result's text, or "error: " and the message.
    std::string Outcome(const std::string& name)
    {
        // Without this the second run of fieldproperty would start from the writes of the first,
        // read 41 in place of 40, and the fused and unfused results would differ for a reason that
        // has nothing to do with fusion.
        g_PropertyWrites = 0;
        return Call(name);
    }
};

// Pairs of local pushes, fused, take the stack past its first block: it grows under them and every value
// pushed before the growth is still there for the sum.
TEST_F(VMFusionLoopsTest, PairedPushesGrowTheStack)
{
    const int pairs = 1500;  // 3,000 values of 16 bytes: more than one stack block holds
    // The locals a and b hold 1 and 2, so each pair adds 3 to the sum and 1,500 pairs give 4500. A
    // pushed value that is lost or damaged when the stack grows changes that number.
    std::string program = ".code deep locals=2\n    push.i.e 1\n    conv.i.v\n    pop.v.v local.a\n"
                          "    push.i.e 2\n    conv.i.v\n    pop.v.v local.b\n";
    // The two pushes of a pair stand side by side, with nothing between one pair and the next, so
    // the whole run is pushes and the depth only rises.
    for (int i = 0; i < pairs; i++) program += "    push.l.v local.a\n    push.l.v local.b\n";
    // Adding up 3,000 values takes 2,999 additions, which leaves exactly one value for ret.v.
    for (int i = 0; i < 2 * pairs - 1; i++) program += "    add.v.v\n";
    program += "    ret.v\n";
    ASSERT_TRUE(Load(program));
    EXPECT_EQ(Outcome("deep"), "number 4500");
    // The same text with its runs broken up must grow the stack in the same way and reach the same
    // sum.
    ASSERT_TRUE(Load(Unfused(program)));
    EXPECT_EQ(Outcome("deep"), "number 4500");
}

TEST_F(VMFusionLoopsTest, LoopsAndFieldsMatchSingleInstructions)
{
    // Each number can be worked out by hand. sumloop adds i mod 7 for 0 to 99: 14 full rounds of
    // 21, then 0 and 1, give 295. halfsteps adds x mod 3 in steps of 0.5 up to 9.5: three rounds
    // of 7.5, then 0 and 0.5, give 23. fracmod starts at -3.5, and the remainder keeps the sign of
    // the dividend: the negative part gives -8 and the rest 15, so 7. farsum adds 49 from the
    // remainders and 1225 from the array, so 1274.
    const LoopCase cases[] = {
        {"sumloop", "number 295"},
        {"emptyloop", "number 1000000"},
        {"crossedloops", "number 99999"},
        {"halfsteps", "number 23"},
        {"tolocal", "number 4900"},
        {"movinglimit", "number 50"},
        {"stringlimit", "number 7"},
        {"countdown", "number 165"},
        {"nested", "number 30"},
        {"counterkind", "error: DoAdd :: Execution Error"},
        {"fieldloop", "number 100"},
        {"fieldother", "number 1.875"},
        {"fieldstring", "string \"abab\""},
        {"fieldstringop", "error: DoAdd :: Execution Error"},
        {"fieldmissing", nullptr},
        {"fieldint64", "int64 5000000001"},
        {"fieldstruct", "number 9"},
        {"fieldproperty", "number 4100"},
        {"chain", "string \"q7\""},
        {"readonly", ""},
        {"notastruct", nullptr},
        {"pairloop", "number 37492500"},
        {"pairstrings", "string \"cdabcd\""},
        {"pairfirstunset", nullptr},
        {"pairsecondunset", nullptr},
        {"pairstruct", "number 6"},
        {"farsum", "number 1274"},
        {"fracmod", "number 7"},  // fractions and negatives: the remainder leaves the fused form's quick path
        // An array filled one element past its end at a time from nothing, then summed; filled every other
        // element (the holes read as 0); and summed with a string among the elements.
        {"fillsum", "number 12497500"},
        {"fillskip", "number 6252500"},
        {"sumstring", nullptr},
    };
    // Both maps are keyed by the entry's name, which is the same in the fused and the unfused
    // text.
    std::map<std::string, std::string> fused, single;
    ASSERT_TRUE(Load(kPrograms));
    // All fused results are collected before the second load, because that load brings in entries
    // with the same names.
    for (const LoopCase& c : cases) fused[c.name] = Outcome(c.name);
    ASSERT_TRUE(Load(Unfused(kPrograms)));
    for (const LoopCase& c : cases) single[c.name] = Outcome(c.name);
    for (const LoopCase& c : cases) {
        // This comparison covers every case, also those with no fixed result. Error texts are
        // compared in full here, so a fused handler must fail with the same message as the single
        // instructions.
        EXPECT_EQ(fused[c.name], single[c.name]) << c.name;
        if (!c.expected) {
            // Searching backwards from position 0 can only match at the very start, so this asks
            // whether the text begins with the error prefix. The wording after it is left open.
            EXPECT_EQ(fused[c.name].rfind("error: ", 0), 0u) << c.name << ": " << fused[c.name];
        } else if (*c.expected) {
            // Reached only for a non-empty text. The readonly case stops at the comparison above,
            // which is all that is asked of it.
            EXPECT_EQ(fused[c.name], c.expected) << c.name;
        }
    }
}

// Every program in its general form gives the same outcome fused, unfused and through the generic handlers
// alone, and the short form's value where it gives one (the two spellings of a local read word an unset local
// differently).
TEST_F(VMFusionLoopsTest, GeneralFormsMatchGenericHandlers)
{
    // Each program text comes with the names of the entries to run from it, separated by spaces.
    // An entry added to a text is not run by this test until its name is put in the list. Scripts
    // that are only called by others, such as bvl_Script_plusone, are left out.
    const std::vector<std::pair<std::string, const char*>> programs = {
        {kPrograms, "sumloop emptyloop crossedloops halfsteps tolocal movinglimit stringlimit countdown nested "
                    "counterkind fieldloop fieldother fieldstring fieldstringop fieldmissing fieldint64 fieldstruct "
                    "fieldproperty chain readonly notastruct pairloop pairstrings pairfirstunset pairsecondunset "
                    "pairstruct farsum fracmod fillsum fillskip sumstring"},
        {kAccesses, "typedpops typedbool typedoverarray localstrings localstruct localarray elementrange "
                    "elementnegative elementstring notanarray unsetlocal localref localcallv selffield selfmissing selfstring "
                    "selfreadonly selfproperty selfmix selfmixstring selfmixnox selfmixreadonly discards callloop callmoving "
                    "callkind"},
    };
    // An empty string here stands for an error, unlike in LoopCase, where it asks only that the
    // runs agree. In selfmix x starts at 5 and the argument is 3. Each of four passes subtracts 3
    // and multiplies by 1.5, so x goes 3, 0, -4.5, -11.25, while z ends as 3 + 3 = 6, and the sum
    // is -5.25. localcallv calls the same script through a plain number and through a reference: 4
    // becomes 5, then 6. callmoving ends after 500 passes, where i and n meet, and 1 to 500 add up
    // to 125250.
    const std::map<std::string, std::string> expected = {
        {"typedpops", "number 9.5"},       {"typedbool", "bool 1"},          {"typedoverarray", "number 3"},
        {"localstrings", "string \"abab\""}, {"localstruct", "number 4"},    {"localarray", "number 9"},
        {"elementrange", ""},              {"elementnegative", ""},          {"elementstring", "string \"q\""},
        {"notanarray", ""},                {"unsetlocal", ""},               {"selffield", "number 7"},
        {"selfmissing", ""},               {"selfstring", "string \"tt\""},
        {"selfproperty", "number 41"},   {"localref", "ref 1000005000186a0"},
        {"localcallv", "number 6"},        {"selfmix", "number -5.25"},      {"selfmixstring", ""},
        {"selfmixnox", ""},                {"discards", "string \"abab\""},
        // Loops whose bodies call, run past the passes after which the step is relearnt: the sum of i + 1 over
        // the passes; with a limit that the body moves; with the counter turned into a string by the call.
        {"callloop", "number 500500"},     {"callmoving", "number 125250"},  {"callkind", ""},
    };
    // Each text goes through four rounds: short form, general form fused, general form unfused,
    // and general form with the generic handlers alone. A round's results are all taken before the
    // next load.
    for (const auto& [text, list] : programs) {
        std::vector<std::string> names;
        std::istringstream in(list);
        for (std::string n; in >> n;) names.push_back(n);
        std::map<std::string, std::string> shortForm, fused, single, generic;
        // The scripts of the programs are bound after each load (callv finds them by number).
        auto Load = [this](const std::string& t) {
            bool ok = VMTest::Load(t);
            // The programs hold script numbers as constants: 0x050186a0 carries 0x186a0, which is
            // 100000, for the first .script entry, and the following entries count up from there.
            // Moving a .script entry or putting one in between shifts the numbers, and the pushref
            // lines and the 100003 in localcallv must follow.
            Script_PrepareAll();
            return ok;
        };
        ASSERT_TRUE(Load(text));
        for (const std::string& n : names) shortForm[n] = Outcome(n);
        // The converted entries are run under their old names with _general added.
        std::string general = GeneralForm(text);
        ASSERT_TRUE(Load(general));
        for (const std::string& n : names) fused[n] = Outcome(n + "_general");
        ASSERT_TRUE(Load(Unfused(general)));
        for (const std::string& n : names) single[n] = Outcome(n + "_general");
        // Set before the load and kept on through the runs, so that both the loading and the
        // running of the program see it.
        g_VMGenericHandlersOnly = true;
        bool loaded = Load(general);
        // After a failed load nothing is run and the results stay empty; the failure itself is
        // reported once the flag is off again.
        for (const std::string& n : names) generic[n] = loaded ? Outcome(n + "_general") : "";
        // The flag is global and has to be cleared before the assertion below. A failing
        // ASSERT_TRUE returns from the test at once, and the flag would then stay on for every
        // test that follows.
        g_VMGenericHandlersOnly = false;
        ASSERT_TRUE(loaded);
        for (const std::string& n : names) {
            // The generic run is the yardstick for both other runs of the general form, with error
            // texts included.
            EXPECT_EQ(fused[n], generic[n]) << n;
            EXPECT_EQ(single[n], generic[n]) << n;
            // Between the short and the general form only the fact of an error is compared, since
            // the message may be worded differently. When both give a value, the values must be
            // equal.
            bool shortError = shortForm[n].rfind("error: ", 0) == 0, error = fused[n].rfind("error: ", 0) == 0;
            EXPECT_EQ(shortError, error) << n << ": " << shortForm[n] << " / " << fused[n];
            if (!error) {
                EXPECT_EQ(shortForm[n], fused[n]) << n;
            }
            // Entries without a line in the table, such as selfreadonly and all those of
            // kPrograms, are checked by the comparisons above only.
            auto e = expected.find(n);
            if (e == expected.end()) continue;
            if (e->second.empty()) {
                // Looking at the fused run is enough here, because it has already been compared
                // with the unfused and the generic run.
                EXPECT_TRUE(error) << n << ": " << fused[n];
            } else {
                EXPECT_EQ(fused[n], e->second) << n;
            }
        }
    }
}

// Every comparison kind, each with bt and with bf and each constant form, of an argument and of a struct
// method's self field against a constant: the fused compare-and-branch runs give what the instructions give
// one by one, for values below, at, within the epsilon of and above the constant, and for a string (which the
// generic comparison reads as a number).
TEST_F(VMFusionLoopsTest, ComparisonBranchesMatchSingleInstructions)
{
    // The three ways to push the constant 2. The types array runs in step with this one, so that
    // an integer constant is compared with set.i.v and a double with set.d.v; a new form needs an
    // entry in both, and the loop bound of 3 must grow with them.
    const char* consts[] = {"push.i.e 2", "push.i 2", "push.d 2"};
    const char* types[] = {"i", "i", "d"};
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    // Makes one chain of 3 * 6 * 2 = 36 compare-and-branch steps on the value that the given
    // instruction reads. Each step leaves its mark in local.m, so one number at the end stands for
    // the whole chain.
    auto body = [&](const std::string& read) {
        std::string b;
        int n = 0;
        for (int c = 0; c < 3; c++)
            for (const char* kind : kinds)
                for (const char* branch : {"bt", "bf"}) {
                    // A branch that is taken turns m into m + 1; one that is not taken goes
                    // through the extra steps first and gives (m + 1) * 2 + 1. For the value 1 and
                    // the kind lt, bt is taken and makes 0 into 1, then bf falls through and makes
                    // 1 into 5. Both rules give a larger result for a larger m, so a single wrong
                    // branch can't be evened out by the steps after it.
                    std::string label = "c" + std::to_string(n++);
                    b += "    " + read + "\n    " + consts[c] + "\n    set." + types[c] + ".v " + kind + "\n    " + branch +
                         " " + label + "\n    push.l.v local.m\n    push.i.e 1\n    add.i.v\n    push.i.e 2\n    mul.i.v\n"
                         "    pop.v.v local.m\n" + label + ":\n    push.l.v local.m\n    push.i.e 1\n    add.i.v\n"
                         "    pop.v.v local.m\n";
                }
        // The final m is returned as a number, which the checks below rely on.
        return b + "    push.l.v local.m\n    ret.v\n";
    };
    std::string start = "    push.i.e 0\n    conv.i.v\n    pop.v.v local.m\n";
    // The order of the two scripts matters: the second one, bvl_Script_selfcmp, gets number
    // 100001, and that is the 0x186a1 in the pushref.i 0x050186a1 further down. The labels start
    // again from c0 in each body.
    std::string program = ".code bvl_Script_argcmp args=1 locals=1\n.script bvl_Script_argcmp\n" + start +
                          body("push.v argscope.#0") + ".code bvl_Script_selfcmp locals=1\n.script bvl_Script_selfcmp\n" +
                          start + body("push.v self.x");
    // Each value comes with the instructions that push it, ending with a conversion to a variable,
    // because the same text serves once as a call argument and once as the value stored in a
    // field.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"one", "push.i.e 1\n    conv.i.v"},        {"two", "push.i.e 2\n    conv.i.v"},
        {"near", "push.d 2.0000000001\n    conv.d.v"}, {"three", "push.d 3.5\n    conv.d.v"},
        {"text", "push.s \"2\"\n    conv.s.v"},
    };
    for (const auto& [name, push] : values) {
        program += ".code arg" + name + "\n    " + push + "\n    call.i bvl_Script_argcmp 1\n    ret.v\n";
        // The value is stored in field x of a new struct, and the script is then called on that
        // struct with no arguments, so self.x is the only way it can see the value.
        program += ".code self" + name + " locals=1\n    call.i vmtest_struct 0\n    pop.v.v local.o\n    " + push +
                   "\n    push.l.v local.o\n    pop.v.v stacktop.x\n    push.l.v local.o\n    pushref.i 0x050186a1\n"
                   "    callv.v 0\n    ret.v\n";
    }
    std::map<std::string, std::string> fused, single;
    auto Load = [this](const std::string& t) {
        bool ok = VMTest::Load(t);
        // Needed after every load, since the self entries find their script by number through
        // callv.
        Script_PrepareAll();
        return ok;
    };
    ASSERT_TRUE(Load(program));
    for (const auto& [name, push] : values) {
        fused["arg" + name] = Outcome("arg" + name);
        fused["self" + name] = Outcome("self" + name);
    }
    ASSERT_TRUE(Load(Unfused(program)));
    for (const auto& [name, push] : values) {
        single["arg" + name] = Outcome("arg" + name);
        single["self" + name] = Outcome("self" + name);
    }
    for (const auto& [name, text] : fused) {
        EXPECT_EQ(text, single[name]) << name;
        // Two runs that fail with the same message would pass the comparison above, so the result
        // must also be a number.
        EXPECT_EQ(text.rfind("number ", 0), 0u) << name << ": " << text;
    }
    // The argument and the field give the same answers, and values on either side of the constant differ.
    for (const auto& [name, push] : values) EXPECT_EQ(fused["arg" + name], fused["self" + name]) << name;
    // Guards against a chain that gives the same number whatever it is fed. With 1 and 2, for
    // example, lt, le and eq do not all answer alike, so different branches are taken.
    EXPECT_NE(fused["argone"], fused["argtwo"]);
    EXPECT_NE(fused["argtwo"], fused["argthree"]);
    EXPECT_EQ(fused["argtwo"], fused["argnear"]);  // within the epsilon
    EXPECT_EQ(fused["argtwo"], fused["argtext"]);  // the string is read as a number
}

// The loop's step, its test and its body going round in one handler count every branch: the window's
// messages are pumped once per 4,096 branches, as the instructions one by one would.
int g_Pumps = 0;
// Stands in for the pumping of window messages, so that the test can count how often the VM asks
// for it.
void CountPump() { g_Pumps++; }

// Depends on the branches that sumloop takes in one run; changing that program changes the 201
// used throughout this test.
TEST_F(VMFusionLoopsTest, FusedLoopCountsEveryBranch)
{
    ASSERT_TRUE(Load(kPrograms));
    // This first run is left out of the count, because the counter is set to zero only after it.
    // It also shows that results from Run belong to the caller, who frees each one.
    RValue r = Run("sumloop");
    RValue_Free(&r);
    // sumloop: 100 steps (b), 101 tests (bf): 201 branches per run.
    g_VMBranchCount = 0;
    g_Pumps = 0;
    // Installed after both counters are at zero, so that it sees exactly the branches of the loop
    // below.
    g_VMPumpHook = CountPump;
    // With 4,096 runs of 201 branches the total is 823296, an exact multiple of 4,096. The number
    // of pumps is then exactly 201, with no remainder to allow for, and even one branch too few
    // would leave the last pump out.
    for (int i = 0; i < 4096; i++) {
        r = Run("sumloop");
        RValue_Free(&r);
    }
    // The hook is a global pointer, so it is taken out before the checks and later tests run
    // without it.
    g_VMPumpHook = nullptr;
    // The total shows that no branch is missed inside a fused handler; the number of pumps then
    // shows that crossing each multiple of 4,096 is noticed there as well, and not just added up.
    EXPECT_EQ(g_VMBranchCount, 201u * 4096u);
    EXPECT_EQ(g_Pumps, 201);
}

} // namespace
