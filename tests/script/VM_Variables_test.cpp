// Variable access of every scope, with the messages of failed reads and writes; dup and set forms.
#include <gmock/gmock.h>

#include "VM_Harness.h"
#include "script/Variable.h"

using ::testing::HasSubstr;

namespace {

// Each test hands Load one text holding several .code entries, then runs them by name: Run gives
// the returned value and RunError the message of an entry that must fail. Self stays null unless a
// test passes the struct from NewSelf. Call NewSelf at most once per test, because self_ remembers
// a single struct and TearDown unroots only that one.
class VMScopeTest : public VMTest {
protected:
    // A struct to run code for (self and other); kept alive by the collector's roots while the test runs.
    CInstance* NewSelf()
    {
        RValue v;
        VMTest_Struct(v, nullptr, nullptr, 0, nullptr);
        GCRoots_Add(v.obj);
        self_ = v.obj;
        // Run takes its self as a CInstance pointer, so the struct's address is passed under that
        // type; it is still a plain struct, not a room instance.
        return reinterpret_cast<CInstance*>(v.obj);
    }
    void TearDown() override
    {
        // Tests that never asked for a self have nothing to unroot. The root is taken back before
        // the base class's teardown runs.
        if (self_) GCRoots_Remove(self_);
        VMTest::TearDown();
    }
    ScriptObject* self_ = nullptr;
};

// Ids are looked up by name when the expected message is built, so the tests don't depend on the
// order in which names were registered. Use it after Load, once the code naming the variable has
// been read.
std::string Id(const char* name) { return std::to_string(Variable_FindId(name)); }

} // namespace

TEST_F(VMScopeTest, LocalsGlobalsSelfAndOther)
{
    ASSERT_TRUE(Load(R"(
.code locals locals=2
    push.d 2.5
    conv.d.v
    pop.v.v local.x
    push.v local.x
    ret.v
.code unsetlocal locals=1
    push.v local.never
    ret.v
.code unsetlocal2 locals=1
    push.l.v local.never
    ret.v
.code globals
    push.s "g"
    conv.s.v
    pop.v.v global.gv
    push.g.v global.gv
    push.v global.gv
    add.v.v
    ret.v
.code unsetglobal
    push.g.v global.nothing
    ret.v
.code selfother
    push.i.e 4
    conv.i.v
    pop.v.v self.a
    push.v other.a
    push.v localself.a
    add.v.v
    ret.v
.code selfmissing
    push.v self.missing
    ret.v
.code nolocals
    push.v local.q
    ret.v
)"));
    EXPECT_EQ(VMTest_Describe(Run("locals")), "number 2.5");
    // push.v and push.l.v report the same kind of unset local in different words, so each form has
    // its own entry and its own expected text.
    EXPECT_EQ(RunError("unsetlocal"),
              "Variable local.never(" + Id("never") + ", -2147483648) not set before reading it.");
    EXPECT_EQ(RunError("unsetlocal2"), "local variable never(" + Id("never") + ") not set before reading it.");
    RValue g = Run("globals");
    // One operand comes through push.g.v and the other through push.v, so "gg" shows that both
    // forms read the same global.
    EXPECT_EQ(VMTest_Describe(g), "string \"gg\"");
    // The returned string belongs to the caller, which must release it.
    RValue_Free(&g);
    EXPECT_EQ(RunError("unsetglobal"),
              "global variable name 'nothing' index (" + Id("nothing") + ") not set before reading it.");
    CInstance* self = NewSelf();
    std::string err;
    // Only self is passed, yet other.a and localself.a both read the 4 stored through self.a: 4 +
    // 4 = 8.
    EXPECT_EQ(VMTest_Describe(Run("selfother", &err, {}, self)), "number 8") << err;
    Run("selfmissing", &err, {}, self);
    EXPECT_EQ(err, "Push :: Execution Error - Variable Get -1.missing(" + Id("missing") + ", -2147483648)");
    // A code block without locals has no Locals object: the read fails.
    EXPECT_EQ(RunError("nolocals"), "Push :: Execution Error - Variable Get -7.q(" + Id("q") + ", -2147483648)");
    // Self is null here: the write fails instead of touching memory.
    EXPECT_THAT(RunError("selfother"), HasSubstr("Variable set failed a"));
}

TEST_F(VMScopeTest, InstanceScopesWithoutInstances)
{
    ASSERT_TRUE(Load(R"(
.code readall
    push.v all.x
    ret.v
.code writeall
    push.d 1.0
    conv.d.v
    pop.v.v all.x
    exit
.code readnoone
    push.v noone.x
    ret.v
.code readobject
    push.v 3.x
    ret.v
.code writeobject
    push.d 1.0
    conv.d.v
    pop.v.v 3.x
    exit
.code readinstance
    push.i 5
    push.v stackinst.x
    ret.v
)"));
    EXPECT_EQ(RunError("readall"), "Unable to find any instance for object index '-3' name '(null)'");
    // Writing to all has a message of its own from the pop, while writing to object 3 below fails
    // with the same words as reading it.
    EXPECT_EQ(RunError("writeall"), "Pop :: Execution Error - Variable references invalid object (-3).x");
    EXPECT_EQ(RunError("readnoone"), "Unable to find any instance for object index '-4' name '(null)'");
    EXPECT_EQ(RunError("readobject"), "Unable to find any instance for object index '3' name '(null)'");
    EXPECT_EQ(RunError("writeobject"), "Unable to find any instance for object index '3' name '(null)'");
    // The code pushes 5 and the message names 100005: a small number taken from the stack as an
    // instance is raised by 100000 before the lookup.
    EXPECT_EQ(RunError("readinstance"), "Unable to find any instance for object index '100005' name '(null)'");
}

TEST_F(VMScopeTest, StackTopAndArrayStyle)
{
    // Operand order matters in these entries. The target or container is on top of the stack, the
    // index or key lies below it, and for a store the value lies below both. In arrayread, 0 is
    // pushed first as the index, then 7 is consumed by vmtest_array 1 to make the one-element
    // array.
    ASSERT_TRUE(Load(R"(
.code stacktop locals=1
    call.i vmtest_struct 0
    pop.v.v local.s
    push.d 5.0
    conv.d.v
    push.l.v local.s
    pop.v.v stacktop.x
    push.l.v local.s
    push.v stacktop.x
    ret.v
.code undefinedtarget
    call.i vmtest_undefined 0
    push.v stacktop.x
    ret.v
.code deadptr
    call.i vmtest_ptr 0
    push.v stacktop.x
    ret.v
.code deadptrwrite
    push.d 1.0
    conv.d.v
    call.i vmtest_ptr 0
    pop.v.v stacktop.x
    exit
.code numbertarget
    push.d 3.0
    conv.d.v
    push.v stacktop.x
    ret.v
.code arrayread
    push.d 0.0
    conv.d.v
    push.d 7.0
    conv.d.v
    call.i vmtest_array 1
    pushv.v arrayaccess
    ret.v
.code structkey locals=1
    call.i vmtest_struct 0
    pop.v.v local.s
    push.d 9.0
    conv.d.v
    push.s "k"
    conv.s.v
    push.l.v local.s
    popv.v.v arrayaccess
    push.s "k"
    conv.s.v
    push.l.v local.s
    pushv.v arrayaccess
    ret.v
.code arraystore locals=1
    push.d 1.0
    conv.d.v
    call.i vmtest_array 1
    pop.v.v local.a
    push.d 4.0
    conv.d.v
    push.d 2.0
    conv.d.v
    push.l.v local.a
    popv.v.v arrayaccess
    push.d 2.0
    conv.d.v
    push.l.v local.a
    pushv.v arrayaccess
    ret.v
.code undefinedcontainer
    push.d 0.0
    conv.d.v
    call.i vmtest_undefined 0
    pushv.v arrayaccess
    ret.v
)"));
    EXPECT_EQ(VMTest_Describe(Run("stacktop")), "number 5");
    EXPECT_THAT(RunError("undefinedtarget"), HasSubstr("cannot be resolved."));
    EXPECT_THAT(RunError("deadptr"), HasSubstr("cannot be resolved."));
    EXPECT_THAT(RunError("deadptrwrite"), HasSubstr("cannot be resolved."));
    // A value naming no instance: the read through a value words it without the object's name.
    EXPECT_EQ(RunError("numbertarget"), "Unable to find instance for object index 3");
    EXPECT_EQ(VMTest_Describe(Run("arrayread")), "number 7");
    EXPECT_EQ(VMTest_Describe(Run("structkey")), "number 9");
    // The array starts with one element and the store goes to index 2, so this also covers a write
    // past the end that has to lengthen the array.
    EXPECT_EQ(VMTest_Describe(Run("arraystore")), "number 4");
    EXPECT_THAT(RunError("undefinedcontainer"), HasSubstr("cannot be resolved."));
}

TEST_F(VMScopeTest, ArgumentsStaticsAndBuiltins)
{
    int32_t base = g_BuiltinInstanceVariableCount;
    // Argument n is addressed as variable number base + 2 + n, so base + 3 is argument 1. The
    // numbers are spliced into the code as decimal text because base is known only at run time.
    std::string a0 = std::to_string(base + 2), a1 = std::to_string(base + 3), a3 = std::to_string(base + 5);
    ASSERT_TRUE(Load(R"(
.code args args=4
    push.v argument.#)" + a1 + R"(
    push.v argscope.#0
    add.v.v
    ret.v
.code missingarg args=4
    push.v argument.#)" + a3 + R"(
    ret.v
.code writearg args=2
    push.d 1.0
    conv.d.v
    pop.v.v argument.#)" + a3 + R"(
    exit
.code statics
    isstaticok.e
    bt done
    push.d 3.0
    conv.d.v
    pop.v.v static.st
    setstatic.e
done:
    push.v static.st
    isstaticok.e
    conv.b.v
    add.v.v
    ret.v
.code builtinrange
    push.b.v builtin.#499
    ret.v
)"));
    std::string err;
    RValue r = Run("args", &err, {RValue_Real(10), RValue_Real(32)});
    // Argument 1 gives 32 and argscope.#0 gives 10, which add up to 42.
    EXPECT_EQ(VMTest_Describe(r), "number 42") << err;
    // Argument 3 is read with only two passed: the result is undefined, not an error. The write to
    // the same argument below does fail.
    EXPECT_EQ(VMTest_Describe(Run("missingarg", &err, {RValue_Real(1), RValue_Real(2)})), "undefined") << err;
    Run("writearg", &err, {RValue_Real(1), RValue_Real(2)});
    EXPECT_THAT(err, HasSubstr("Pop :: Execution Error - Variable set failed"));
    EXPECT_THAT(err, HasSubstr("read only variable?"));
    // On the first run isstaticok is false, so the code stores 3 and sets the flag; the second
    // isstaticok then gives true, which adds 1: 3 + 1 = 4. Both runs must follow the same Load,
    // since the second depends on the statics left by the first.
    EXPECT_EQ(VMTest_Describe(Run("statics", &err)), "number 4") << err;
    // The second run finds the statics made: the bool is still added, the store is skipped.
    EXPECT_EQ(VMTest_Describe(Run("statics", &err)), "number 4") << err;
    // The index 499 must stay beyond the built-in table for this entry to fail. The maximum in the
    // message is read from the table's count, so adding variables below that limit doesn't break
    // the test.
    EXPECT_EQ(RunError("builtinrange"), "DoPushBuiltin :: variable index is out of range 499 max is " +
                                            std::to_string(g_BuiltinVariableCount));
}

TEST_F(VMScopeTest, DupSwapAndPopz)
{
    // The operand of dup.v is one less than the number of values copied: dup.v 1 turns a b into a
    // b a b. In dupmany each dup therefore doubles the stack, 1, 2, 4 and so on, until dup.v 2047
    // makes 2048 values into 4096.
    ASSERT_TRUE(Load(R"(
.code dupvalues
    push.s "a"
    conv.s.v
    push.s "b"
    conv.s.v
    dup.v 1
    call.i vmtest_record 4
    ret.v
.code swap
    push.i 2
    push.i 1
    dup.i 0x8801
    sub.i.i
    conv.i.v
    ret.v
.code dupmany
    push.d 1.0
    conv.d.v
    dup.v 0
    dup.v 1
    dup.v 3
    dup.v 7
    dup.v 15
    dup.v 31
    dup.v 63
    dup.v 127
    dup.v 255
    dup.v 511
    dup.v 1023
    dup.v 2047
    call.i vmtest_record 4096
    ret.v
.code popz
    push.s "dropped"
    popz.s
    push.d 1.0
    popz.d
    push.i.e 3
    popz.i
    push.s "kept"
    conv.s.v
    ret.v
)"));
    EXPECT_EQ(VMTest_Describe(Run("dupvalues")), "number 4");
    // An assertion that stops the test, because the loop and the checks below index four recorded
    // values.
    ASSERT_EQ(VMTest_Recorded().size(), 4u);
    // The call takes its first argument from the top of the stack, so the last value pushed, b, is
    // recorded first.
    const char* expect[] = {"b", "a", "b", "a"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[i]), std::string("string \"") + expect[i] + "\"");
    // The copies share each string with a reference of their own: after the call released the stack's two,
    // the two recorded copies hold it.
    EXPECT_EQ(VMTest_Recorded()[0].str, VMTest_Recorded()[2].str);
    // Checked before dupmany runs, since that entry calls vmtest_record too.
    EXPECT_EQ(VMTest_Recorded()[0].str->refCount.load(), 2u);
    // The swap puts 2 on top: 1 - 2.
    EXPECT_EQ(VMTest_Describe(Run("swap")), "number -1");
    // 4,096 values of 16 bytes do not fit the 32,768-byte stack: dup grows it before writing.
    EXPECT_EQ(VMTest_Describe(Run("dupmany")), "number 4096");
    RValue k = Run("popz");
    EXPECT_EQ(VMTest_Describe(k), "string \"kept\"");
    RValue_Free(&k);
}
