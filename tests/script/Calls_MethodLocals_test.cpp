// Locals objects of callv'd scripts: each call starts with a Locals object of its own, empty, however many calls
// ran before it; what a call kept in its locals is released when it returns; the caller's locals are its own
// again afterwards.
#include "VM_Harness.h"

#include "script/Script.h"
#include "script/ScriptString.h"

namespace {

// 100000 keep_arg: stores its argument in a local and returns it. 100001 read_first: reads its local before
// setting it. both: keeps its argument in its own local around a call of keep_arg. then_read: keep_arg with
// the argument, then read_first.
const char* kProgram = R"(
.code bvl_Script_keep_arg args=1 locals=1
.script bvl_Script_keep_arg
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_read_first locals=1
.script bvl_Script_read_first
    push.l.v local.y
    ret.v
.code bvl_Script_both args=1 locals=1
.script bvl_Script_both
    push.v argscope.#0
    pop.v.v local.y
    push.i.e 7
    conv.i.v
    push.i.e -1
    conv.i.v
    push.i 100000
    conv.i.v
    callv.v 1
    popz.v
    push.l.v local.y
    ret.v
.code bvl_Script_then_read args=1
.script bvl_Script_then_read
    push.v argscope.#0
    push.i.e -1
    conv.i.v
    push.i 100000
    conv.i.v
    callv.v 1
    popz.v
    push.i.e -1
    conv.i.v
    push.i 100001
    conv.i.v
    callv.v 0
    ret.v
.code bvl_Script_via_local args=1 locals=2
.script bvl_Script_via_local
    push.i 100000
    conv.i.v
    pop.v.v local.f
    push.v argscope.#0
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    ret.v
)";

}  // namespace

class CallsMethodLocalsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(VMTest::Load(kProgram));
        Script_PrepareAll();
    }
    std::string Call(const char* name, std::vector<RValue> args) {
        std::string err;
        RValue r = Run(name, &err, args);
        std::string text = err.empty() ? VMTest_Describe(r) : "error: " + err;
        RValue_Free(&r);
        return text;
    }
};

TEST_F(CallsMethodLocalsTest, EachCallStartsWithEmptyLocalsAndReleasesWhatTheyHeld) {
    ScriptString* s = ScriptString_Create("kept", 4);
    RValue text;
    text.str = s;
    text.flags = 0;
    text.kind = RVK_String;
    const std::string unset = Call("bvl_Script_read_first", {});
    EXPECT_NE(unset.find("not set before reading it"), std::string::npos) << unset;
    for (int round = 0; round < 3; round++) {
        // The callee stores its argument in its local: the caller's local of the same name keeps its value,
        // the callee's reference to the string goes with its Locals object, and the next callee finds no
        // local set.
        EXPECT_EQ(Call("bvl_Script_both", {text}), "string \"kept\"") << round;
        EXPECT_EQ(Call("bvl_Script_via_local", {text}), "string \"kept\"") << round;
        EXPECT_EQ(Call("bvl_Script_then_read", {text}), unset) << round;
        EXPECT_EQ(s->refCount, 1) << round;
    }
    ScriptString_Release(s);
}
