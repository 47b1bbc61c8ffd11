// A run of pushes before a call (locals, arguments, whole constants) pushes what its instructions push one by one,
// whatever else ran before it: another run in the same place of other code, another run whose operands fall on the
// same entry of what the runs keep, the same run over locals laid out otherwise, and a value the run leaves to its
// instructions after a wide constant.
#include "VM_Harness.h"

#include "script/CodeBlock.h"
#include "script/Script.h"
#include "script/ScriptString.h"

namespace {

// pair2(a, b) = 10 * a + b; first and third give the first and third of three arguments. The last value pushed
// before a call is its first argument.
const std::string kCallees = R"(
.code bvl_Script_pair2 args=2
.script bvl_Script_pair2
    push.v argscope.#0
    push.i.e 10
    mul.i.v
    push.v argscope.#1
    add.v.v
    ret.v
.code bvl_Script_first args=3
.script bvl_Script_first
    push.v argscope.#0
    ret.v
.code bvl_Script_third args=3
.script bvl_Script_third
    push.v argscope.#2
    ret.v
)";

const std::string kRuns = R"(
.code caller_cb locals=2
    push.i.e 99
    conv.i.v
    pop.v.v local.c
    push.i.e 3
    conv.i.v
    pop.v.v local.b
    call.i bvl_Script_push_b 0
    ret.v
.code consts_12
    push.i.e 1
    conv.i.v
    push.i.e 2
    conv.i.v
    call.i bvl_Script_pair2 2
    ret.v
.code consts_34
    push.i.e 3
    conv.i.v
    push.i.e 4
    conv.i.v
    call.i bvl_Script_pair2 2
    ret.v
.code bvl_Script_push_b flags=4
.script bvl_Script_push_b
    push.i.e 7
    conv.i.v
    push.l.v local.b
    call.i bvl_Script_pair2 2
    ret.v
.code caller_ab locals=2
    push.i.e 1
    conv.i.v
    pop.v.v local.a
    push.i.e 2
    conv.i.v
    pop.v.v local.b
    call.i bvl_Script_push_b 0
    ret.v
.code wide_first args=1 locals=1
    push.v argscope.#0
    pop.v.v local.s
    push.i 30
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.s
    call.i bvl_Script_first 3
    ret.v
.code wide_third args=1 locals=1
    push.v argscope.#0
    pop.v.v local.s
    push.i 30
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.s
    call.i bvl_Script_third 3
    ret.v
)";

// Two runs of constants whose first operands lie 256 bytes apart, and their results added.
std::string TwoRunsApart()
{
    std::string text = ".code two_runs\n"
                       "    push.i.e 1\n    conv.i.v\n    push.i.e 2\n    conv.i.v\n    call.i bvl_Script_pair2 2\n";
    // The first run is 24 bytes long; branches to the next instruction, 4 bytes each, fill the rest.
    for (int k = 0; k < (256 - 24) / 4; k++) text += "    b pad" + std::to_string(k) + "\npad" + std::to_string(k) + ":\n";
    text += "    push.i.e 3\n    conv.i.v\n    push.i.e 4\n    conv.i.v\n    call.i bvl_Script_pair2 2\n"
            "    add.v.v\n    ret.v\n";
    return text;
}

}  // namespace

class CallsArgumentRunTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(VMTest::Load(kCallees + kRuns + TwoRunsApart()));
        Script_PrepareAll();
    }
};

// New code at the place of freed code runs its own run, not what the freed code's run pushed.
TEST_F(CallsArgumentRunTest, NewCodeInTheBytesOfFreedCodeRunsItsOwnRun) {
    CodeBlock* block = Code("consts_12");
    const BytecodeRecord* first = Code("consts_12")->bytecode;
    const BytecodeRecord* second = Code("consts_34")->bytecode;
    ASSERT_EQ(first->length, second->length);
    std::vector<uint8_t> bytes(first->code, first->code + first->length);
    BytecodeRecord* saved = block->bytecode;
    for (const BytecodeRecord* from : {first, second, first}) {
        std::copy(from->code, from->code + from->length, bytes.begin());
        block->SetBytecode(new BytecodeRecord(from->length, 0, 0, bytes.data()));
        EXPECT_EQ(Call("consts_12"), from == first ? "number 21" : "number 43");
        EXPECT_EQ(Call("consts_12"), from == first ? "number 21" : "number 43");
        delete block->bytecode;
    }
    block->SetBytecode(saved);
    EXPECT_EQ(Call("consts_34"), "number 43");
}

// Runs that share an entry of what the runs keep, one after the other, each push their own values.
TEST_F(CallsArgumentRunTest, RunsSharingAPlaceInTheTableEachPushTheirOwn) {
    // pair2(2, 1) + pair2(4, 3)
    for (int pass = 0; pass < 3; pass++) EXPECT_EQ(Call("two_runs"), "number 64") << pass;
}

// A script working on its caller's locals finds the local its run pushes in each caller's own layout, called from
// one and the other in turn: locals are numbered as the text first names them (c, b, a), and a layout's slots
// follow the numbers, so b is the second slot of caller_cb's and the first of caller_ab's.
TEST_F(CallsArgumentRunTest, ARunOnItsCallersLocalsFindsThemInEachCallersLayout) {
    for (int pass = 0; pass < 3; pass++) {
        EXPECT_EQ(Call("caller_ab"), "number 27") << pass;
        EXPECT_EQ(Call("caller_cb"), "number 37") << pass;
    }
}

// An item the run leaves to its instructions, after a constant of the wide push (push.i, 12 bytes) and one of the
// short (push.i.e): the values before it stay pushed in order and the item is pushed as its instruction pushes it.
TEST_F(CallsArgumentRunTest, AValueLeftToItsInstructionAfterConstantsOfBothWidths) {
    ScriptString* s = ScriptString_Create("ab", 2);
    RValue text;
    text.str = s;
    text.flags = 0;
    text.kind = RVK_String;
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_EQ(Call("wide_first", {RValue_Real(5)}), "number 5");
        EXPECT_EQ(Call("wide_first", {text}), "string \"ab\"");
        EXPECT_EQ(Call("wide_third", {text}), "number 30");
        EXPECT_EQ(Call("wide_third", {RValue_Real(5)}), "number 30");
    }
    EXPECT_EQ(s->refCount, 1);
    ScriptString_Release(s);
}
