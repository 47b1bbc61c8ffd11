// The execution loop: locals, branches, the value stack and its growth, predecoding, discards, the pump hook.
#include "VM_Harness.h"

namespace {

const char* kSum = R"(
.code sum locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.total
    push.i.e 1
    conv.i.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i.e 100
    set.i.v le
    bf done
    push.l.v local.total
    push.l.v local.i
    add.v.v
    pop.v.v local.total
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.total
    ret.v
)";

} // namespace

using VMLoopTest = VMTest;

TEST_F(VMLoopTest, SumOneToHundredWithLocals)
{
    ASSERT_TRUE(Load(kSum));
    RValue r = Run("sum");
    EXPECT_EQ(VMTest_Describe(r), "number 5050");
}
