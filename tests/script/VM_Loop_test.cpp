// The execution loop: locals, branches, the value stack and its growth, predecoding, discards, the pump hook.
#include <sstream>
#include <vector>

#include "VM_Harness.h"
#include "VM_Snippets.h"
#include "script/Script.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMOpcodes.h"
#include "script/Variable.h"

namespace {

const std::string kSum = R"(
.code sum locals=2
)" + SetLocal("total", 0) + SetLocal("i", 1) + R"(loop:
    push.l.v local.i
    push.i.e 100
    set.i.v le
    bf done
    push.l.v local.total
    push.l.v local.i
    add.v.v
    pop.v.v local.total
)" + Inc("i") + R"(    b loop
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

TEST_F(VMLoopTest, DeepStackMovesToLargerBlocks)
{
    // 5,000 values of 16 bytes on the stack, then summed: the stack moves to larger blocks twice or more, and
    // the top call record and the arguments, kept as distances from the top, stay valid.
    std::string text = ".code deep args=1\n";
    for (int i = 0; i < 5000; i++) text += "    push.d " + std::to_string(i) + ".0\n    conv.d.v\n";
    for (int i = 1; i < 5000; i++) text += "    add.v.v\n";
    text += "    push.v argument.#" + std::to_string(g_BuiltinInstanceVariableCount + 2) + "\n    add.v.v\n    ret.v\n";
    ASSERT_TRUE(Load(text));
    int64_t inUse0, free0, inUse1, free1;
    VMStack_Counts(&inUse0, &free0);
    std::string err;
    RValue r = Run("deep", &err, {RValue_Real(0.5)});
    EXPECT_EQ(VMTest_Describe(r), "number 12497500.5") << err;
    VMStack_Counts(&inUse1, &free1);
    EXPECT_EQ(inUse1, inUse0);  // the pool block went back when the stack first moved
    EXPECT_GE(VMStack_Verify(), 0);
}

TEST_F(VMLoopTest, AStackHoldKeepsOnePoolBlockForTheRunsInsideItAndGivesItBackAtItsEnd)
{
    // Runs inside nested holds share one kept block; a run whose stack grew leaves its large block, which is
    // freed, and the next run takes a fresh pool block; the outermost hold's end gives the kept block back.
    std::string deep = ".code deep\n";
    for (int i = 0; i < 3000; i++) deep += "    push.d 1.0\n    conv.d.v\n";
    for (int i = 1; i < 3000; i++) deep += "    add.v.v\n";
    deep += "    ret.v\n";
    ASSERT_TRUE(Load(kSum + deep));
    int64_t inUse0, free0, inUse, freeCount;
    VMStack_Counts(&inUse0, &free0);
    {
        VMStackHold outer;
        for (int pass = 0; pass < 3; pass++) {
            VMStackHold inner;
            EXPECT_EQ(VMTest_Describe(Run("sum")), "number 5050");
            VMStack_Counts(&inUse, &freeCount);
            EXPECT_EQ(inUse, inUse0 + 1) << "pass " << pass << ": the kept block";
        }
        VMStack_Counts(&inUse, &freeCount);
        EXPECT_EQ(inUse, inUse0 + 1) << "an inner hold's end leaves the block to the outer one";
        EXPECT_EQ(VMTest_Describe(Run("deep")), "number 3000");
        VMStack_Counts(&inUse, &freeCount);
        EXPECT_EQ(inUse, inUse0) << "the grown stack is not kept";
        EXPECT_EQ(VMTest_Describe(Run("sum")), "number 5050");
        VMStack_Counts(&inUse, &freeCount);
        EXPECT_EQ(inUse, inUse0 + 1);
    }
    VMStack_Counts(&inUse, &freeCount);
    EXPECT_EQ(inUse, inUse0);
    EXPECT_GE(VMStack_Verify(), 0);
}

TEST_F(VMLoopTest, SharedBytecodeIsPredecodedOnce)
{
    ASSERT_TRUE(Load(kSum));
    int idx = index_["sum"];
    CodeBlock a((uint32_t)idx), b((uint32_t)idx);
    ASSERT_EQ(a.bytecode->code, b.bytecode->code);
    int64_t before = g_VMPredecodeCount;
    RValue ra = RValue_Undefined(), rb = RValue_Undefined();
    VM_Execute(&a, nullptr, nullptr, &ra, nullptr, 0, nullptr);
    VM_Execute(&b, nullptr, nullptr, &rb, nullptr, 0, nullptr);
    EXPECT_EQ(g_VMPredecodeCount - before, 1);
    EXPECT_NE(a.bytecode->handlers, b.bytecode->handlers);  // each record owns its copy of the arrays
    EXPECT_EQ(VMTest_Describe(ra), "number 5050");
    EXPECT_EQ(VMTest_Describe(rb), "number 5050");
}

namespace {
int g_pumps = 0;
void CountPump() { g_pumps++; }
} // namespace

TEST_F(VMLoopTest, MessagePumpEvery4096Branches)
{
    // 2,048 iterations of a loop with two branches each, and one more for the exit: 4,097 branches.
    ASSERT_TRUE(Load(R"(
.code pump locals=1
)" + SetLocal("i", 0) + R"(top:
)" + WhileBelow("i", 2048, "done") + Inc("i") + R"(    b top
done:
    exit
)"));
    g_pumps = 0;
    g_VMBranchCount = 0;
    g_VMPumpHook = CountPump;
    Run("pump");
    g_VMPumpHook = nullptr;
    EXPECT_EQ(g_pumps, 1);
    EXPECT_EQ(g_VMBranchCount, 4097u);
}

namespace {
// The frame as the pump hook finds it: the loop leaves it at the instruction being run, its position just past
// it and its handler index the next one, whichever handler (or fused loop) is running.
int g_framePumps = 0, g_frameMisplaced = 0;
void FramePump()
{
    g_framePumps++;
    const VMFrame* f = g_VMCurrentFrame;
    const uint32_t word = VM_Read<uint32_t>(VMFrame_CodeBytes(f) + f->currentInstruction);
    const int32_t index = VMFrame_OffsetMap(f)[f->currentInstruction / 4];
    if (index < 0 || f->position != f->currentInstruction + VMWord_Length(word) || f->handlerIndex != (uint32_t)index + 1)
        g_frameMisplaced++;
}
} // namespace

TEST_F(VMLoopTest, PumpFindsTheFrameAtTheRunningInstruction)
{
    // A loop whose body goes round inside its fused step: 3,000 iterations of two branches each.
    ASSERT_TRUE(Load(R"(
.code pumpbody locals=2
)" + SumLoop(3000, R"(    push.l.v local.i
    push.i.e 7
    mod.i.v
)")));
    for (uint32_t start : {0u, 4000u, 4095u}) {
        g_framePumps = g_frameMisplaced = 0;
        g_VMBranchCount = start;
        g_VMPumpHook = FramePump;
        RValue r = Run("pumpbody");
        g_VMPumpHook = nullptr;
        EXPECT_EQ(VMTest_Describe(r), "number 8994") << start;
        EXPECT_EQ(g_framePumps, (int)((start + 6001) / 4096 - start / 4096)) << start;
        EXPECT_EQ(g_frameMisplaced, 0) << start;
    }
    g_VMBranchCount = 0;
}

// A fused loop step keeps what it found of its test and body by its place in the code: code loaded in place of
// other code (the same shapes, likely at the same addresses) with other limits, tests and bodies must not run
// with what the step found before.
TEST_F(VMLoopTest, LoopStepsOfReloadedCodeFindTheirOwnTests)
{
    struct Shape {
        int limit;
        const char* kind;
        const char* body;  // the body's operator with i
        double expected;
    };
    const Shape shapes[] = {
        {10, "lt", "add.v.v", 45},  {20, "lt", "add.v.v", 190}, {7, "le", "add.v.v", 28},
        {15, "lt", "sub.v.v", -105}, {12, "ne", "add.v.v", 66}, {10, "lt", "mul.v.v", 0},
    };
    for (const Shape& sh : shapes) {
        const std::string text = std::string(R"(
.code reloaded locals=2
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(top:
    push.l.v local.i
    push.i.e )") + std::to_string(sh.limit) + "\n    set.i.v " + sh.kind + R"(
    bf done
    push.l.v local.s
    push.l.v local.i
    )" + sh.body + R"(
    pop.v.v local.s
)" + Inc("i") + R"(    b top
done:
    push.l.v local.s
    ret.v
)";
        ASSERT_TRUE(Load(text));
        std::ostringstream want;
        want << "number " << sh.expected;
        EXPECT_EQ(VMTest_Describe(Run("reloaded")), want.str()) << sh.limit << " " << sh.kind << " " << sh.body;
    }
}

TEST_F(VMLoopTest, ResultsArgumentsAndEmptyStacks)
{
    ASSERT_TRUE(Load(R"(
.code empty
    push.i.e 1
    popz.i
    exit
.code retundefined
    ret.e
.code failsquietly
    push.d 5.0
    conv.d.v
    call.i #99999 0
    ret.v
.code argcount args=3
    push.v argument.#2
    ret.v
)"));
    RValue r = RValue_Real(123);
    VM_Execute(Code("empty"), nullptr, nullptr, &r, nullptr, 0, nullptr);
    EXPECT_EQ(VMTest_Describe(r), "number 123");  // an empty stack leaves the result as it was
    EXPECT_EQ(VMTest_Describe(Run("retundefined")), "undefined");
    // An error while errors are suppressed ends the code; the result stays as the caller set it.
    g_ErrorSuppress = true;
    r = RValue_Real(7);
    VM_Execute(Code("failsquietly"), nullptr, nullptr, &r, nullptr, 0, nullptr);
    g_ErrorSuppress = false;
    EXPECT_EQ(VMTest_Describe(r), "number 7");
    EXPECT_TRUE(g_ErrorWhileSuppressed);
}

TEST_F(VMLoopTest, MalformedCodeIsReportedNotRun)
{
    ASSERT_TRUE(Load(R"(
.code badopcode
    .word 0x01000000
.code badbranch
    .word 0xb6000100
.code truncated
    .word 0xc0000000
.code underflow
    add.i.i
    exit
.code nofunction
    call.i #99999 0
    ret.v
.code fewargs
    call.i vmtest_record 5
    ret.v
.code forged locals=1
    push.s "x"
    push.d 1.0
    pop.v.v local.x
    exit
.code paths
    push.i.e 1
    bt there
    push.d 1.0
there:
    popz.d
    exit
.code rawend
    push.i.e 1
    exit
.code callvar
    push.i 2
    conv.i.v
    push.i 1
    .word 0xd9050000
    .word 0
    exit
.code deadafter
    .word 0x01000000
    popz.v
    exit
)"));
    EXPECT_EQ(RunError("badopcode"), "Illegal instruction 01000000 at offset 0");
    EXPECT_EQ(RunError("badbranch"), "Branch to offset 1024 is not an instruction");
    EXPECT_EQ(RunError("truncated"), "Illegal instruction c0000000 at offset 0");
    // Code that reads slots it never wrote, or reads them as another kind, is refused before it runs.
    EXPECT_EQ(RunError("underflow"), "The bytecode of underflow is malformed at offset 0: the stack is empty");
    EXPECT_EQ(RunError("nofunction"),
              "call to non-existent function 99999 (the function table has " + std::to_string(BuiltinFunctionCount) +
                  " entries)");
    EXPECT_EQ(RunError("fewargs"), "The bytecode of fewargs is malformed at offset 0: the stack is empty");
    EXPECT_EQ(RunError("forged"),
              "The bytecode of forged is malformed at offset 20: a slot is read as another kind than it holds");
    // A call of a variable runs as callv: its callable and self value are full values too.
    EXPECT_EQ(RunError("callvar"),
              "The bytecode of callvar is malformed at offset 20: a slot is read as another kind than it holds");
    EXPECT_EQ(RunError("paths"),
              "The bytecode of paths is malformed at offset 20: the stack differs between the paths that meet here");
    // What is left on top when the code ends becomes the result: it must be a full value.
    EXPECT_EQ(RunError("rawend"), "The bytecode of rawend is malformed at offset 4: the code ends with a raw slot on the stack");
    // A path that fails for sure ends there: what follows it is not reached.
    EXPECT_EQ(RunError("deadafter"), "Illegal instruction 01000000 at offset 0");
}

namespace {
int g_pauses = 0;
double g_condition = 0;
bool ServerExists() { return true; }
void PauseLoop() { g_pauses++; }
bool Evaluate(const uint8_t*, uint32_t, RValue* result)
{
    *result = RValue_Real(g_condition);
    return true;
}
} // namespace

// Handler slots 30 and 31 both discard: every opcode of either slot but 0xff runs as popz, with an operand where
// its flag says so, in both loops. The older layout's popz is 0x9f.
TEST_F(VMLoopTest, EveryOpcodeOfTheDiscardSlotsRunsAsPopz)
{
    const uint32_t opcodes[] = {0x1e, 0x3e, 0x5e, 0x7e, 0x9e, 0xbe, 0xde, 0xfe,
                                0x1f, 0x3f, 0x5f, 0x7f, 0x9f, 0xbf, 0xdf};
    auto discard = [](uint32_t op, uint32_t type) {
        char b[64];
        snprintf(b, sizeof b, "    .word 0x%08x\n", VMWord_Make(op, type, 0, 0));
        std::string text = b;
        if (op & 0x40) text += type == VT_DOUBLE ? "    .word 0 0\n" : "    .word 0\n";
        return text;
    };
    std::string text;
    for (uint32_t op : opcodes) {
        text += ".code d" + std::to_string(op) + "\n    push.s \"kept\"\n    push.d 2.5\n" + discard(op, VT_DOUBLE) +
                discard(op, VT_STRING) + "    push.d 1.0\n    conv.d.v\n    call.i vmtest_record 1\n" +
                discard(op, VT_VAR) + "    push.i -7\n" + discard(op, VT_INT32) +
                "    push.d 7.0\n    conv.d.v\n    ret.v\n";
    }
    ASSERT_TRUE(Load(text));
    for (bool debugLoop : {false, true}) {
        g_VMDebug = {};
        if (debugLoop) g_VMDebug.serverExists = ServerExists;
        for (uint32_t op : opcodes) {
            SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << (debugLoop ? " debugger loop" : ""));
            EXPECT_EQ(VMTest_Describe(Run("d" + std::to_string(op))), "number 7");
        }
    }
    g_VMDebug = {};
    ASSERT_EQ(VMTest_Recorded().size(), 2u * std::size(opcodes));
}

// The checks before code runs and the predecoded forms know the second discard slot: 0x9f discards by its type
// like popz, and popz.v under it is the form the leaving handlers drop a script's result for.
TEST_F(VMLoopTest, TheSecondDiscardSlotIsCheckedAndPredecodedAsPopz)
{
    ASSERT_TRUE(Load(R"(
.code bvl_Script_give
.script bvl_Script_give
    push.s "given"
    conv.s.v
    ret.v
.code drops
    call.i bvl_Script_give 0
    .word 0x9f050000
    call.i bvl_Script_give 0
    popz.v
    push.d 3.0
    conv.d.v
    ret.v
.code wrongkind
    push.i 1
    .word 0x9f050000
    exit
)"));
    EXPECT_EQ(VMTest_Describe(Run("drops")), "number 3");
    const VMHandler* handlers = static_cast<const VMHandler*>(Code("drops")->bytecode->handlers);
    EXPECT_EQ(handlers[1], handlers[3]);
    EXPECT_EQ(handlers[1], VM_PopDiscard);
    EXPECT_EQ(RunError("wrongkind"),
              "The bytecode of wrongkind is malformed at offset 8: a slot is read as another kind than it holds");
}

TEST_F(VMLoopTest, DebugLoopBreakpointsRunTheCoveredInstruction)
{
    ASSERT_TRUE(Load(kSum));
    CodeBlock* code = Code("sum");
    // The breakpoint covers the first "push.l.v" in the loop, an instruction with an operand.
    uint32_t* words = reinterpret_cast<uint32_t*>(code->bytecode->code);
    uint32_t at = 0;
    for (uint32_t pos = 0; pos < code->bytecode->length; pos += VMWord_Length(words[pos / 4]))
        if (VMWord_Opcode(words[pos / 4]) == OP_PUSHLOC) {
            at = pos;
            break;
        }
    ASSERT_NE(at, 0u);
    g_VMDebug = {};
    g_VMDebug.serverExists = ServerExists;
    g_VMDebug.pauseLoop = PauseLoop;
    g_VMDebug.evaluate = Evaluate;
    g_VMBreakpoints[0] = {words[at / 4], &words[at / 4], 0, nullptr};
    Debug_InsertBreakpoints();
    EXPECT_EQ(words[at / 4], VM_BREAKPOINT_WORD);
    g_pauses = 0;
    RValue r = Run("sum");
    EXPECT_EQ(VMTest_Describe(r), "number 5050");
    EXPECT_EQ(g_pauses, 101);  // the loop test runs 101 times

    static const uint8_t condition[] = {1};
    g_VMBreakpoints[0].condition = condition;
    g_VMBreakpoints[0].conditionLength = 1;
    g_pauses = 0;
    g_condition = 0.5;
    EXPECT_EQ(VMTest_Describe(Run("sum")), "number 5050");
    EXPECT_EQ(g_pauses, 0);
    g_condition = 0.6;
    EXPECT_EQ(VMTest_Describe(Run("sum")), "number 5050");
    EXPECT_EQ(g_pauses, 101);

    Debug_RemoveBreakpoints();
    EXPECT_EQ(VMWord_Opcode(words[at / 4]), (uint32_t)OP_PUSHLOC);
    g_VMBreakpoints[0] = {};
    g_VMDebug = {};
}

// A breakpoint over the first instruction of a script that callv enters stops there under the debugger's loop,
// and the covered instruction then runs as itself: the call handler leaves the callee's start to the loop.
TEST_F(VMLoopTest, DebugLoopStopsAtTheFirstInstructionOfACallvCallee)
{
    ASSERT_TRUE(Load(R"(
.code bvl_Script_bump args=1
.script bvl_Script_bump
    push.v argscope.#0
    push.i.e 1
    add.i.v
    ret.v
.code callbump locals=1
    pushref.i 0x050186a0
    pop.v.v local.f
    push.i.e 4
    conv.i.v
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    ret.v
)"));
    Script_PrepareAll();
    uint32_t* words = reinterpret_cast<uint32_t*>(Code("bvl_Script_bump")->bytecode->code);
    g_VMDebug = {};
    g_VMDebug.serverExists = ServerExists;
    g_VMDebug.pauseLoop = PauseLoop;
    g_VMBreakpoints[0] = {words[0], &words[0], 0, nullptr};
    Debug_InsertBreakpoints();
    g_pauses = 0;
    EXPECT_EQ(VMTest_Describe(Run("callbump")), "number 6");
    EXPECT_EQ(g_pauses, 2);
    Debug_RemoveBreakpoints();
    g_VMBreakpoints[0] = {};
    g_VMDebug = {};
    // Without the debugger the same calls give the same result.
    EXPECT_EQ(VMTest_Describe(Run("callbump")), "number 6");
}

// Breakpoints over the instructions that follow returns (after ret, after exit, and the popz.v that drops a
// result with the instruction after it) stop there under the debugger's loop: the return handlers leave the
// caller's next instruction to the loop, which runs each covered instruction as itself.
TEST_F(VMLoopTest, DebugLoopStopsAtTheInstructionsAfterAReturn)
{
    ASSERT_TRUE(Load(R"(
.code bvl_Script_bump args=1
.script bvl_Script_bump
    push.v argscope.#0
    push.i.e 1
    add.i.v
    ret.v
.code bvl_Script_quiet args=1
.script bvl_Script_quiet
    exit.i
.code afterret locals=1
    push.i.e 4
    conv.i.v
    call.i bvl_Script_bump 1
    pop.v.v local.f
    push.i.e 0
    conv.i.v
    call.i bvl_Script_quiet 1
    popz.v
    push.l.v local.f
    push.i.e 2
    conv.i.v
    push.i.e -1
    conv.i.v
    pushref.i 0x050186a0
    callv.v 1
    add.v.v
    ret.v
)"));
    Script_PrepareAll();
    BytecodeRecord* bc = Code("afterret")->bytecode;
    uint32_t* words = reinterpret_cast<uint32_t*>(bc->code);
    // Every instruction after a call, and the one after the popz.v.
    std::vector<uint32_t> at;
    for (uint32_t pos = 0, before = ~0u; pos < bc->length; before = pos, pos += VMWord_Length(words[pos / 4])) {
        uint32_t prev = before == ~0u ? 0 : VMWord_Opcode(words[before / 4]);
        if (before != ~0u && (prev == OP_CALL || prev == OP_CALLV || prev == OP_POPZ)) at.push_back(pos);
    }
    ASSERT_EQ(at.size(), 4u);
    g_VMDebug = {};
    g_VMDebug.serverExists = ServerExists;
    g_VMDebug.pauseLoop = PauseLoop;
    for (size_t i = 0; i < at.size(); i++) g_VMBreakpoints[i] = {words[at[i] / 4], &words[at[i] / 4], 0, nullptr};
    Debug_InsertBreakpoints();
    g_pauses = 0;
    EXPECT_EQ(VMTest_Describe(Run("afterret")), "number 8");
    EXPECT_EQ(g_pauses, 4);
    Debug_RemoveBreakpoints();
    for (size_t i = 0; i < at.size(); i++) g_VMBreakpoints[i] = {};
    g_VMDebug = {};
    // Without the debugger the return handlers run those instructions themselves, with the same result.
    EXPECT_EQ(VMTest_Describe(Run("afterret")), "number 8");
}

// A fused loop test compares by the mask of its kind, taken once: it must agree with the full comparison rule
// for every kind, at and around the epsilon, for infinities and NaN, and for any epsilon (0, the default, a
// large one, and one below zero or not a number that no builtin sets but the rule still defines).
TEST(VMLoopCompare, MaskAgreesWithTheFullRule)
{
    const double inf = INFINITY, nan = NAN;
    const double values[] = {0, 1, -1, 1e-6, -1e-6, 1e-5, 2e-5, 0.5, 0.25, 3, 1e300, -1e300, inf, -inf, nan};
    const double epsilons[] = {0.00001, 0, 0.5, -0.5, nan};
    const double saved = g_VMEpsilon;
    for (double e : epsilons) {
        g_VMEpsilon = e;
        for (uint32_t kind = 0; kind <= 7; kind++)
            for (double a : values)
                for (double b : values) {
                    EXPECT_EQ(VM_CompareByMask(VM_CompareMask(kind), kind, a, b), VM_CompareNumbers(kind, a, b))
                        << "kind " << kind << " a " << a << " b " << b << " epsilon " << e;
                    // The place found without testing the difference and the epsilon: any but 3 answers as the
                    // full rule does, for either branch; NaN and an epsilon below zero between its bounds give 3.
                    const double d = a - b;
                    const uint32_t place = VM_ComparePlace(d, e);
                    if (d != d || e != e || (e < 0 && d > e && d < -e)) {
                        EXPECT_EQ(place, 3u) << "a " << a << " b " << b << " epsilon " << e;
                    }
                    if (place == 3) continue;
                    for (bool onTrue : {false, true})
                        EXPECT_EQ((VM_BranchPlaces(VM_CompareMask(kind), onTrue) >> place) & 1,
                                  (uint32_t)(VM_CompareNumbers(kind, a, b) == onTrue))
                            << "kind " << kind << " a " << a << " b " << b << " epsilon " << e << " bt " << onTrue;
                }
    }
    g_VMEpsilon = saved;
}

// A loop test's branch decided from its places (VM_LoopBranch) goes on or leaves as the full comparison rule does with
// that branch, for every kind taken either way, at and around the epsilon, for infinities and NaN, and for every
// epsilon; it leaves the decision to the full rule exactly where the place of the two bounds cannot decide.
TEST(VMLoopCompare, LoopBranchAgreesWithTheFullRule)
{
    const double inf = INFINITY, nan = NAN;
    const double values[] = {0, 1, -1, 1e-6, -1e-6, 1e-5, 2e-5, 0.5, 0.25, 3, 1e300, -1e300, inf, -inf, nan};
    const double epsilons[] = {0.00001, 0, 0.5, -0.5, nan};
    for (double e : epsilons)
        for (uint32_t kind = 0; kind <= 7; kind++)
            for (bool onTrue : {false, true}) {
                const uint32_t exits = VM_BranchPlaces(VM_CompareMask(kind), onTrue);
                for (double a : values)
                    for (double b : values) {
                        const double d = a - b;
                        const VMBranchOutcome way = VM_LoopBranch(exits, d, e);
                        const bool byPlace = VM_ComparePlace(d, e) != 3;
                        EXPECT_EQ(way != VM_LoopByFullRule, byPlace)
                            << "kind " << kind << " a " << a << " b " << b << " epsilon " << e << " bt " << onTrue;
                        if (way == VM_LoopByFullRule) continue;
                        const double saved = g_VMEpsilon;
                        g_VMEpsilon = e;
                        const bool leaves = VM_CompareNumbers(kind, a, b) == onTrue;
                        g_VMEpsilon = saved;
                        EXPECT_EQ(way == VM_LoopLeaves, leaves)
                            << "kind " << kind << " a " << a << " b " << b << " epsilon " << e << " bt " << onTrue;
                    }
            }
}

// Counting loops whose body calls a script (the step, the test and the body go round inside the step's handler)
// stop where the instructions one by one stop, for each one-sided comparison by either branch, counting up and
// down by a fraction, with epsilons that move the last pass and none.
TEST_F(VMLoopTest, CallingLoopsStopWhereTheInstructionsStop)
{
    struct Loop {
        const char* kind;
        const char* branch;
        const char* start;
        const char* step;
    };
    const Loop loops[] = {
        {"lt", "bf", "0.0", "0.25"}, {"le", "bf", "0.0", "0.25"}, {"ge", "bt", "0.0", "0.25"},
        {"gt", "bt", "0.0", "0.25"}, {"gt", "bf", "6.0", "-0.25"}, {"ge", "bf", "6.0", "-0.25"},
        {"le", "bt", "6.0", "-0.25"}, {"lt", "bt", "6.0", "-0.25"},
    };
    std::string program = R"(
.code bvl_Script_loopkeep args=1
.script bvl_Script_loopkeep
    push.v argscope.#0
    ret.v
)";
    for (size_t k = 0; k < std::size(loops); k++) {
        const Loop& l = loops[k];
        const std::string n = std::to_string(k);
        program += ".code loop" + n + " locals=3\n    push.i 100000\n    conv.i.v\n    pop.v.v local.f\n" +
                   SetLocal("s", 0) + "    push.d " + l.start + "\n    conv.d.v\n    pop.v.v local.i\ntop" + n +
                   ":\n    push.l.v local.i\n    push.i 3\n    set.i.v " + l.kind + "\n    " + l.branch + " done" + n +
                   "\n    push.l.v local.s\n    push.l.v local.i\n    push.i.e -1\n    conv.i.v\n    push.l.v local.f\n"
                   "    callv.v 1\n    add.v.v\n    pop.v.v local.s\n    push.l.v local.i\n    push.d " + l.step +
                   "\n    add.d.v\n    pop.v.v local.i\n    b top" + n + "\ndone" + n +
                   ":\n    push.l.v local.s\n    ret.v\n";
    }
    const double saved = g_VMEpsilon;
    for (double e : {0.00001, 0.3, 0.0}) {
        g_VMEpsilon = e;
        std::vector<std::string> fused;
        for (const std::string& text : {program, Unfused(program)}) {
            SCOPED_TRACE((text == program ? "fused, epsilon " : "unfused, epsilon ") + std::to_string(e));
            ASSERT_TRUE(Load(text));
            Script_PrepareAll();
            ASSERT_EQ(Script_Find("bvl_Script_loopkeep"), 0);
            for (size_t k = 0; k < std::size(loops); k++) {
                const std::string got = Call("loop" + std::to_string(k));
                if (text == program)
                    fused.push_back(got);
                else
                    EXPECT_EQ(got, fused[k]) << loops[k].kind << " " << loops[k].branch;
            }
        }
        // The epsilon moves the last pass of a loop that stops below the limit: within 0.3 of 3, 2.75 is not below it.
        EXPECT_EQ(fused[0], e == 0.3 ? "number 13.75" : "number 16.5");
    }
    g_VMEpsilon = saved;
}

// A calling loop whose step stores into another local than it reads (i = s + 1, tested on i) goes round with both:
// s doubles and i follows it, as the instructions one by one give.
TEST_F(VMLoopTest, ACallingLoopsStepIntoAnotherLocal)
{
    const std::string program = R"(
.code bvl_Script_stepkeep args=1
.script bvl_Script_stepkeep
    push.v argscope.#0
    ret.v
.code stepother locals=3
    push.i 100000
    conv.i.v
    pop.v.v local.f
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(top:
    push.l.v local.i
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";
    for (const std::string& text : {program, Unfused(program)}) {
        SCOPED_TRACE(text == program ? "fused" : "unfused");
        ASSERT_TRUE(Load(text));
        Script_PrepareAll();
        ASSERT_EQ(Script_Find("bvl_Script_stepkeep"), 0);
        EXPECT_EQ(Call("stepother"), "number 1023");
    }
}

// Two branches counted at once run the pump hook as often as two counted one by one, across the wrap of the
// count too, and put the frame in place (before) only when the hook runs.
int g_twoPumps = 0;
void CountTwoPump() { g_twoPumps++; }
TEST(VMLoopCompare, TwoBranchesPumpAsTwoSingleOnes)
{
    const uint32_t starts[] = {0, 4093, 4094, 4095, 4096, 8190, 0xfffffffeu, 0xffffffffu};
    for (uint32_t start : starts) {
        g_VMPumpHook = CountTwoPump;
        g_twoPumps = 0;
        g_VMBranchCount = start;
        VM_CountBranch();
        VM_CountBranch();
        const int single = g_twoPumps;
        const uint32_t singleCount = g_VMBranchCount;
        g_twoPumps = 0;
        g_VMBranchCount = start;
        int befores = 0;
        VM_CountTwoBranches([&] { befores++; });
        EXPECT_EQ(g_twoPumps, single) << start;
        EXPECT_EQ(befores, single) << start;
        EXPECT_EQ(g_VMBranchCount, singleCount) << start;
    }
    g_VMPumpHook = nullptr;
    g_VMBranchCount = 0;
}
