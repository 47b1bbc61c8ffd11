// Fused runs of instructions give what the instructions give one by one: with numbers (the fused path),
// with other kinds (the instructions run singly), and when a branch lands inside a run.
#include "VM_Harness.h"

using VMFusionTest = VMTest;

TEST_F(VMFusionTest, FusedRunsMatchSingleInstructions)
{
    ASSERT_TRUE(Load(R"(
.code stringleft locals=2
    push.s "a"
    conv.s.v
    pop.v.v local.x
    push.l.v local.x
    push.i.e 1
    add.i.v
    pop.v.v local.y
    exit
.code stringconcat locals=2
    push.s "a"
    conv.s.v
    pop.v.v local.x
    push.l.v local.x
    push.l.v local.x
    add.v.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code intomiddle locals=2
    push.i.e 5
    conv.i.v
    pop.v.v local.x
    push.l.v local.x
    b mid
    push.l.v local.x
mid:
    push.i.e 3
    add.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code negzero locals=2
    push.i.e -7
    conv.i.v
    pop.v.v local.x
    push.l.v local.x
    push.i.e 7
    mod.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code modzero locals=2
    push.i.e 7
    conv.i.v
    pop.v.v local.x
    push.l.v local.x
    push.i.e 0
    mod.i.v
    pop.v.v local.y
    exit
.code epsilon locals=1
    push.d 1.000001
    conv.d.v
    pop.v.v local.x
    push.l.v local.x
    push.d 1.0
    set.d.v eq
    bf no
    push.s "equal"
    conv.s.v
    ret.v
no:
    push.s "different"
    conv.s.v
    ret.v
.code accumulate locals=3
    push.d 0.5
    conv.d.v
    pop.v.v local.s
    push.d 10.0
    conv.d.v
    pop.v.v local.i
    push.l.v local.s
    push.l.v local.i
    push.i.e 4
    mod.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    ret.v
.code elements locals=3
    call.i vmtest_array 0
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.i
    push.s "x"
    conv.s.v
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    ret.v
)"));
    EXPECT_EQ(RunError("stringleft"), "DoAdd :: Execution Error");
    RValue r = Run("stringconcat");
    EXPECT_EQ(VMTest_Describe(r), "string \"aa\"");
    RValue_Free(&r);
    EXPECT_EQ(VMTest_Describe(Run("intomiddle")), "number 8");
    EXPECT_EQ(VMTest_Describe(Run("negzero")), "number -0");
    EXPECT_EQ(RunError("modzero"), "DoMod :: Divide by zero");
    r = Run("epsilon");
    EXPECT_EQ(VMTest_Describe(r), "string \"equal\"");
    RValue_Free(&r);
    EXPECT_EQ(VMTest_Describe(Run("accumulate")), "number 2.5");
    // A string element is stored and read by the full instructions.
    r = Run("elements");
    EXPECT_EQ(VMTest_Describe(r), "string \"x\"");
    RValue_Free(&r);
}
