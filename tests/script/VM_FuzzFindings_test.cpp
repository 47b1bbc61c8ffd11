// Malformed code that once crashed the interpreter: each program must end with an error or a result.
#include "VM_Harness.h"
#include "script/Script.h"

namespace {

class VMFuzzFindingsTest : public VMTest {
protected:
    bool Load(const std::string& text) {
        if (!VMTest::Load(text)) return false;
        Script_PrepareAll();
        return true;
    }
};

// A try whose catch offset lies inside an instruction (the operand of push.i at 48): the throw finds the try
// but no instruction to resume at, so the activation ends instead of running a handler from outside the table.
TEST_F(VMFuzzFindingsTest, CatchOffsetInsideAnInstructionEndsTheActivation) {
    ASSERT_TRUE(Load(R"(
.code bvl_Script_thrower
.script bvl_Script_thrower
    push.i 5
    conv.i.v
    call.i @@throw@@ 1
    ret.v
.code inside
    push.i -1
    conv.i.v
    push.i 52
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    call.i bvl_Script_thrower 0
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    call.i @@finish_catch@@ 0
    ret.v
)"));
    std::string error;
    RValue r = Run("inside", &error);
    EXPECT_EQ(VMTest_Describe(r), "unset");
}

}  // namespace
