// Fused runs of instructions give what the instructions give one by one: with numbers (the fused path),
// with other kinds (the instructions run singly), and when a branch lands inside a run.
#include "VM_Harness.h"
#include "VM_Snippets.h"

#include "script/Script.h"

using VMFusionTest = VMTest;

TEST_F(VMFusionTest, FusedRunsMatchSingleInstructions)
{
    const std::string program = R"(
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
)" + SetLocal("x", 5) + R"(    push.l.v local.x
    b mid
    push.l.v local.x
mid:
    push.i.e 3
    add.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code negzero locals=2
)" + SetLocal("x", -7) + R"(    push.l.v local.x
    push.i.e 7
    mod.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code modzero locals=2
)" + SetLocal("x", 7) + R"(    push.l.v local.x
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
)" + SetLocal("i", 0) + R"(    push.s "x"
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
)";
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"stringleft", "error: DoAdd :: Execution Error"},
        {"stringconcat", "string \"aa\""},
        {"intomiddle", "number 8"},
        {"negzero", "number -0"},
        {"modzero", "error: DoMod :: Divide by zero"},
        {"epsilon", "string \"equal\""},
        {"accumulate", "number 2.5"},
        {"elements", "string \"x\""},  // a string element is stored and read by the full instructions
    };
    for (const std::string& text : {program, Unfused(program)}) {
        SCOPED_TRACE(text == program ? "fused" : "unfused");
        ASSERT_TRUE(Load(text));
        for (const auto& c : cases) EXPECT_EQ(Call(c.name), c.expected) << c.name;
    }
}

// A pair of local pushes copies a number and a struct at once; the struct's copy still takes the write barrier of
// the container it is copied in (push.l.v: the current one; push.v: none).
TEST_F(VMFusionTest, PairOfPushesKeepsTheBarrierOfAStructCopy)
{
    ASSERT_TRUE(Load(R"(
.code pairlocal locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
)" + SetLocal("i", 7) + R"(    push.l.v local.i
    push.l.v local.o
    call.i vmtest_record 2
    popz.v
    exit
.code pairgeneral locals=2
    call.i vmtest_struct 0
    pop.v.v local.o
)" + SetLocal("i", 7) + R"(    push.v local.o
    push.v local.i
    call.i vmtest_record 2
    popz.v
    exit
)"));
    int32_t saved = g_GC.allocationGeneration;
    g_GC.allocationGeneration = 4;
    ScriptObject* old = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    g_GC.allocationGeneration = saved;

    // {container, code, whether the pushed struct ends up remembered by the old container}
    struct Case {
        ScriptObject* container;
        const char* code;
        bool remembered;
    };
    const Case cases[] = {
        {nullptr, "pairlocal", false},
        {nullptr, "pairgeneral", false},
        {old, "pairlocal", true},
        {old, "pairgeneral", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.container ? " in an old container" : ""));
        for (RValue& v : VMTest_Recorded()) RValue_Free(&v);
        VMTest_Recorded().clear();
        if (c.container) GC_PushContainer(c.container);
        Run(c.code);
        if (c.container) GC_PopContainer();
        ASSERT_EQ(VMTest_Recorded().size(), 2u);
        // The call's first argument is the last one pushed.
        const bool structLast = std::string(c.code) == "pairlocal";
        const RValue& n = VMTest_Recorded()[structLast ? 1 : 0];
        const RValue& s = VMTest_Recorded()[structLast ? 0 : 1];
        EXPECT_EQ(VMTest_Describe(n), "number 7");
        ASSERT_EQ(s.kind, (uint32_t)RVK_Struct);
        EXPECT_EQ((s.obj->flags & kObjectFlag_Remembered) != 0, c.remembered);
    }
    GC_FreeObject(old, true);
}

// A pair of local pushes before the call of a local's callable runs the call's first instruction itself, in the
// form the predecoder found after it: the self value pushed and the callable a local (by number), or the pair's
// second push the self value and the callable a local (by reference, on a struct or a number). A pair before
// anything else, one whose second local is unset, and a call whose local holds no script (none, or a built-in's
// number, which the call's first instruction then pushes as itself and the loop goes on from there) run as the
// instructions do one by one.
TEST_F(VMFusionTest, APairOfPushesRunsTheCallAfterItAsTheInstructionsDo)
{
    const std::string call = "    push.i.e -1\n    conv.i.v\n    push.l.v local.f\n    callv.v 1\n";
    const std::string byNumber = "    push.i 100000\n    conv.i.v\n    pop.v.v local.f\n";
    const std::string byReference = "    pushref.i 0x050186a0\n    pop.v.v local.f\n";
    int32_t builtin = -1;
    ASSERT_TRUE(Function_Find("vmtest_i32", &builtin));
    const std::string byBuiltin = "    push.i " + std::to_string(builtin) + "\n    conv.i.v\n    pop.v.v local.f\n";
    const std::string program = R"(
.code bvl_Script_pairkeep args=1
.script bvl_Script_pairkeep
    push.v argscope.#0
    ret.v
.code pairvalue locals=3
)" + SetLocal("s", 2) + SetLocal("i", 3) + byNumber + "    push.l.v local.s\n    push.l.v local.i\n" + call +
                                R"(    add.v.v
    ret.v
.code pairnoscript locals=3
)" + SetLocal("s", 2) + SetLocal("i", 3) + SetLocal("f", 7) + "    push.l.v local.s\n    push.l.v local.i\n" + call +
                                R"(    add.v.v
    ret.v
.code pairunset locals=4
)" + SetLocal("s", 2) + byNumber + "    push.l.v local.s\n    push.l.v local.u\n" + call + R"(    add.v.v
    ret.v
.code pairnotcall locals=3
)" + SetLocal("s", 2) + SetLocal("i", 3) + SetLocal("f", 10) + R"(    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    add.v.v
    add.v.v
    add.v.v
    ret.v
.code paironstruct locals=3
    call.i vmtest_struct 0
    pop.v.v local.o
)" + SetLocal("i", 4) + byReference + R"(    push.l.v local.i
    push.l.v local.o
    push.l.v local.f
    callv.v 1
    ret.v
.code paironnumber locals=3
)" + SetLocal("o", -1) + SetLocal("i", 4) + byReference + R"(    push.l.v local.i
    push.l.v local.o
    push.l.v local.f
    callv.v 1
    ret.v
.code pairbuiltin locals=3
)" + SetLocal("s", 2) + SetLocal("i", 3) + byBuiltin + "    push.l.v local.s\n    push.l.v local.i\n" + call +
                                R"(    add.v.v
    ret.v
.code paironnumberbuiltin locals=3
)" + SetLocal("o", -1) + SetLocal("i", 4) + byBuiltin + R"(    push.l.v local.i
    push.l.v local.o
    push.l.v local.f
    callv.v 1
    ret.v
.code pairloop locals=3
)" + byNumber + SumLoop(100, "    push.l.v local.i\n" + call) + R"(
.code pairbuiltinloop locals=3
)" + byBuiltin + SumLoop(100, "    push.l.v local.i\n" + call);
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"pairvalue", "number 5"},
        {"pairnoscript", nullptr},  // the call's own error, whichever way it runs
        {"pairunset", nullptr},
        {"pairnotcall", "number 14"},
        {"paironstruct", "number 4"},
        {"paironnumber", "number 4"},
        {"pairbuiltin", "number 5"},
        {"paironnumberbuiltin", "int32 4"},
        {"pairloop", "number 4950"},
        {"pairbuiltinloop", "number 4950"},
    };
    std::vector<std::string> fused;
    for (const std::string& text : {program, Unfused(program)}) {
        SCOPED_TRACE(text == program ? "fused" : "unfused");
        ASSERT_TRUE(Load(text));
        Script_PrepareAll();
        ASSERT_EQ(Script_Find("bvl_Script_pairkeep"), 0);
        for (size_t k = 0; k < std::size(cases); k++) {
            const std::string got = Call(cases[k].name);
            if (cases[k].expected)
                EXPECT_EQ(got, cases[k].expected) << cases[k].name;
            else
                EXPECT_EQ(got.rfind("error: ", 0), 0u) << cases[k].name << ": " << got;
            if (text == program)
                fused.push_back(got);
            else
                EXPECT_EQ(got, fused[k]) << cases[k].name;
        }
    }
}
