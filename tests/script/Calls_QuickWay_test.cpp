// The quick ways into and out of a script call against the instructions one by one: what the caller does after
// the return (a dropped result, a result taken by the next instruction, a callee without arguments whose result
// takes the last slot of its call record), held locals left unset for the next call, the return that follows a
// store, the last argument pushed right before a call, the caller's locals after a caught throw, a with and a
// recursion, callv through a local taking the quick way or the full one, and a callee entered while a debugger
// server exists.
#include "VM_Harness.h"
#include "VM_Snippets.h"

#include <regex>
#include <string>

#include "script/LocalsPool.h"
#include "script/Script.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/vm/VMFrame.h"

namespace {

// '@' ends every name: the program is loaded once as it is and once unfused with "_unfused" in its place.
const std::string kProgram = R"(
.code bvl_Script_five@
.script bvl_Script_five@
    push.i.e 5
    conv.i.v
    ret.v
.code bvl_Script_ident@ args=1
.script bvl_Script_ident@
    push.v argscope.#0
    ret.v
.code bvl_Script_five_six@
.script bvl_Script_five_six@
    push.i.e 5
    conv.i.v
    ret.v
    push.i.e 6
    conv.i.v
    ret.v
.code bvl_Script_one_held@ args=1 locals=1
.script bvl_Script_one_held@
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_two_held@ args=2 locals=2
.script bvl_Script_two_held@
    push.v argscope.#0
    pop.v.v local.a
    push.v argscope.#1
    pop.v.v local.b
    push.l.v local.a
    push.l.v local.b
    add.v.v
    ret.v
.code bvl_Script_unset@ locals=1
.script bvl_Script_unset@
    push.l.v local.never
    ret.v
.code bvl_Script_store_exit@ args=1 locals=1
.script bvl_Script_store_exit@
    push.v argscope.#0
    pop.v.v local.y
    exit.i
.code bvl_Script_store_ret_arg@ args=1 locals=1
.script bvl_Script_store_ret_arg@
    push.v argscope.#0
    pop.v.v local.y
    push.v argscope.#0
    ret.v
.code bvl_Script_wants_two@ args=2
.script bvl_Script_wants_two@
    push.v argscope.#1
    call.i vmtest_record 1
    popz.v
    push.i.e 7
    conv.i.v
    ret.v
.code bvl_Script_three@ args=3
.script bvl_Script_three@
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    sub.v.v
    ret.v
.code bvl_Script_pair@ args=2
.script bvl_Script_pair@
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    ret.v
.code pair_call@ args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_pair@ 2
    ret.v
.code pair_strings@
    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    call.i bvl_Script_pair@ 2
    ret.v
.code pair_mixed@
    push.s "b"
    conv.s.v
    push.i.e 1
    conv.i.v
    call.i bvl_Script_pair@ 2
    ret.v
.code run_consts@ args=1
    push.i 30
    conv.i.v
    push.i.e 3
    conv.i.v
    push.v argscope.#0
    call.i bvl_Script_three@ 3
    ret.v
.code run_named@ args=2
    push.i.e 1
    conv.i.v
    push.v argument.#ARGUMENT1
    push.v argument.#ARGUMENT0
    call.i bvl_Script_three@ 3
    ret.v
.code run_unset_mid@ locals=1
    push.i.e 1
    conv.i.v
    push.l.v local.never
    call.i bvl_Script_pair@ 2
    ret.v
.code run_strings@ locals=1
    push.s "b"
    conv.s.v
    pop.v.v local.x
    push.l.v local.x
    push.v local.x
    call.i bvl_Script_pair@ 2
    ret.v
.code run_resumed@ locals=2
    push.s "a"
    conv.s.v
    pop.v.v local.x
    push.s "b"
    conv.s.v
    pop.v.v local.y
    push.i.e 9
    conv.i.v
    push.l.v local.x
    push.v local.y
    call.i bvl_Script_pair@ 3
    ret.v
.code run_missing_arg@ args=1
    push.v argscope.#1
    push.i.e 2
    conv.i.v
    call.i bvl_Script_pair@ 2
    ret.v
.code run_callv@ args=2 locals=1
    push.v argscope.#0
    pop.v.v local.f
    push.i.e 5
    conv.i.v
    push.v argscope.#1
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 2
    ret.v
.code three_local_last@ args=1 locals=1
    push.v argscope.#0
    pop.v.v local.i
    push.i.e 1
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.i
    call.i bvl_Script_three@ 3
    ret.v
.code three_arg_last@ args=1
    push.i.e 1
    conv.i.v
    push.i.e 3
    conv.i.v
    push.v argscope.#0
    call.i bvl_Script_three@ 3
    ret.v
.code local_string_call@ locals=1
    push.s "ab"
    conv.s.v
    pop.v.v local.x
    push.l.v local.x
    call.i bvl_Script_ident@ 1
    push.v local.x
    call.i bvl_Script_ident@ 1
    add.v.v
    ret.v
.code local_struct_call@ locals=1
    call.i vmtest_struct 0
    pop.v.v local.x
    push.v local.x
    call.i bvl_Script_ident@ 1
    pop.v.v local.x
    push.l.v local.x
    call.i bvl_Script_ident@ 1
    ret.v
.code local_unset_call@ locals=1
    push.l.v local.never
    call.i bvl_Script_ident@ 1
    ret.v
.code local_short_call@ args=1 locals=1
    push.v argscope.#0
    pop.v.v local.x
    push.v local.x
    call.i bvl_Script_wants_two@ 1
    ret.v
.code drops@ args=1
    push.v argscope.#0
    call.i bvl_Script_ident@ 1
    popz.v
    push.i.e 3
    conv.i.v
    ret.v
.code five_plus_one@
    call.i bvl_Script_five@ 0
    push.i.e 1
    add.i.v
    ret.v
.code held_then_unset@ args=1
    push.v argscope.#0
    call.i bvl_Script_one_held@ 1
    popz.v
    call.i bvl_Script_unset@ 0
    ret.v
.code two_held_then_unset@ args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_two_held@ 2
    popz.v
    call.i bvl_Script_unset@ 0
    ret.v
.code held_sum@ args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_two_held@ 2
    push.v argscope.#0
    call.i bvl_Script_one_held@ 1
    add.v.v
    ret.v
.code store_exit@ args=1
    push.v argscope.#0
    call.i bvl_Script_store_exit@ 1
    ret.v
.code store_ret_arg@ args=1
    push.v argscope.#0
    call.i bvl_Script_store_ret_arg@ 1
    push.i.e 1
    add.i.v
    ret.v
.code callv_value@ args=2 locals=1
    push.v argscope.#0
    pop.v.v local.f
    push.v argscope.#1
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    push.i.e 1
    add.i.v
    ret.v
.code ident_plus_one@ args=1
    push.v argscope.#0
    call.i bvl_Script_ident@ 1
    push.i.e 1
    add.i.v
    ret.v
.code bvl_Script_first_of_two@ args=2
.script bvl_Script_first_of_two@
    push.v argscope.#0
    ret.v
.code bvl_Script_second_of_two@ args=2
.script bvl_Script_second_of_two@
    push.v argscope.#1
    ret.v
.code first_of_two@ args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_first_of_two@ 2
    ret.v
.code second_of_two@ args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_second_of_two@ 2
    ret.v
.code five_six_plus_one@
    call.i bvl_Script_five_six@ 0
    push.i.e 1
    add.i.v
    ret.v
.code callv_callable@ args=3 locals=1
    push.v argscope.#0
    pop.v.v local.f
    push.v argscope.#1
    push.v argscope.#2
    push.l.v local.f
    callv.v 1
    push.i.e 1
    add.i.v
    ret.v
)";

// Calls whose callers read and store locals after the callee left: by a return, or by a throw that a try of the
// caller catches (the unwinding puts the caller's locals back), from a with inside the callee, and in recursion.
// '~' ends every name.
const std::string kLocalsAfterCalls = R"(
.code bvl_Script_relay_throw~ args=1 locals=1
.script bvl_Script_relay_throw~
    push.v argscope.#0
    pop.v.v local.r
    push.l.v local.r
    call.i bvl_Script_throw_kept~ 1
    push.l.v local.r
    add.v.v
    ret.v
.code bvl_Script_catches~ args=1 locals=2
.script bvl_Script_catches~
    push.v argscope.#0
    pop.v.v local.k
)" + TryCatch("t", "    push.l.v local.k\n    call.i bvl_Script_relay_throw~ 1\n    popz.v\n") + R"(
    push.l.v local.e
    push.l.v local.k
    add.v.v
    pop.v.v local.k
    push.l.v local.k
    ret.v
.code catches_here~ args=1 locals=2
    push.v argscope.#0
    pop.v.v local.k
)" + TryCatch("t", "    push.l.v local.k\n    call.i bvl_Script_relay_throw~ 1\n    popz.v\n") + R"(
    push.v local.e
    push.v local.k
    mul.v.v
    ret.v
.code run_catches~ args=1 locals=1
    push.v argscope.#0
    pop.v.v local.s
    push.l.v local.s
    call.i bvl_Script_catches~ 1
    push.l.v local.s
    add.v.v
    ret.v
.code run_with_kept~ args=1 locals=1
    push.v argscope.#0
    pop.v.v local.s
    push.l.v local.s
    call.i bvl_Script_with_kept~ 1
    push.l.v local.s
    add.v.v
    ret.v
.code run_sum_down~ args=1
    push.v argscope.#0
    call.i bvl_Script_sum_down~ 1
    ret.v
)" + LocalsAfterCallScripts("~");

std::string Marked(std::string text, const std::string& suffix) {
    for (size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, suffix);
    return text;
}

std::string Named(std::string text, const std::string& suffix) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, suffix);
    // "argument0" and "argument1" are the built-in variables two and three after the first global one.
    for (int k = 0; k < 2; k++) {
        const std::string name = "ARGUMENT" + std::to_string(k);
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), std::to_string(g_BuiltinInstanceVariableCount + 2 + k));
    }
    return text;
}

bool ServerExists() { return true; }

// A result with the variable id in an unset local's error left out.
std::string WithoutId(const std::string& result) {
    return std::regex_replace(result, std::regex("never\\([0-9]+\\)"), "never");
}
const char* const kNeverSet = "error: local variable never not set before reading it.";

}  // namespace

class CallsQuickWayTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(VMTest::Load(Named(kProgram, "") + Unfused(Named(kProgram, "_unfused")) +
                                 Marked(kLocalsAfterCalls, "") + Unfused(Marked(kLocalsAfterCalls, "_unfused"))));
        Script_PrepareAll();
        Locals_MakeHeldStack();
        top_ = g_HeldLocalsTop;
    }
    void TearDown() override {
        // Every call gave its held slots back.
        EXPECT_EQ(g_HeldLocalsTop, top_);
        g_VMDebug = {};
        VMTest::TearDown();
    }
    // The result of a code block, checked against its unfused copy's.
    std::string Both(const std::string& name, const std::vector<RValue>& args) {
        const std::string unfused = Call(name + "_unfused", args);
        EXPECT_EQ(Call(name, args), unfused) << name;
        return WithoutId(unfused);
    }
    RValue Script(const char* name) { return RValue_Real(100000 + Script_Find(name)); }
    RValue* top_ = nullptr;
};

// What the caller does after each kind of return, the caller's next instruction run by the return or by the loop.
TEST_F(CallsQuickWayTest, TheCallerGoesOnAfterTheReturnAsTheInstructionsDo) {
    struct Case {
        const char* code;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        // The result dropped by popz.v, then the code after it.
        {"drops", {RValue_Real(9)}, "number 3"},
        // A callee without arguments: its result takes the last 16 bytes of its call record.
        {"five_plus_one", {}, "number 6"},
        // Held locals left unset when a call returns: the next call's local is never set.
        {"held_then_unset", {RValue_Real(4)}, kNeverSet},
        {"two_held_then_unset", {RValue_Real(4), RValue_Real(5)}, kNeverSet},
        {"held_sum", {RValue_Real(4), RValue_Real(5)}, "number 13"},
        // A store into a local followed by exit, or by an argument returned.
        {"store_exit", {RValue_Real(4)}, "undefined"},
        {"store_ret_arg", {RValue_Real(4)}, "number 5"},
        // The last argument a local or an argument pushed right before the call, in either spelling: a number, a
        // string, a struct, an unset local (its error), a callee given fewer arguments than it takes.
        {"three_local_last", {RValue_Real(10)}, "number 22"},
        {"three_arg_last", {RValue_Real(10)}, "number 22"},
        {"local_string_call", {}, "string \"abab\""},
        {"local_struct_call", {}, "struct"},
        {"local_unset_call", {}, kNeverSet},
        {"local_short_call", {RValue_Real(4)}, "number 7"},
        // An argument added to the value on top and returned: numbers, strings, a number and a string.
        {"pair_call", {RValue_Real(4), RValue_Real(5)}, "number 9"},
        {"pair_strings", {}, "string \"ab\""},
        {"pair_mixed", {}, "error: unable to convert string \"b\" to float"},
        // Runs of pushes before a call: whole constants of both forms, arguments in both spellings, a missing
        // argument, a local unset in the middle (its own error, after the values before it), strings in locals of
        // both spellings, strings after a number (the run goes on past the numbers), a run ending in callv.
        {"run_consts", {RValue_Real(10)}, "number -7"},
        {"run_named", {RValue_Real(10), RValue_Real(4)}, "number 23"},
        {"run_unset_mid", {}, kNeverSet},
        {"run_strings", {}, "string \"bb\""},
        {"run_resumed", {}, "string \"ba\""},
        {"run_missing_arg", {RValue_Real(1)}, "error: DoAdd :1: undefined value"},
        // Locals read and stored after a throw two held calls deep that a try catches: in a called script (held
        // locals, its caller's read after it returns) and in code entered from native code (a Locals object).
        {"run_catches", {RValue_Real(10)}, "number 31"},
        {"catches_here", {RValue_Real(10)}, "number 110"},
        // A with inside the called script stores into its local; the caller reads its own after the return.
        {"run_with_kept", {RValue_Real(4)}, "number 9"},
        // Each level of a recursion stores the callee's result into its own local.
        {"run_sum_down", {RValue_Real(10)}, "number 55"},
    };
    for (const Case& c : cases) EXPECT_EQ(Both(c.code, c.args), c.expected) << c.code;
}

// An argument returned as it stands: the arguments beside it are released whichever way the call leaves (a number
// returned beside a string takes the full way, which releases the string), and a returned string keeps its reference.
TEST_F(CallsQuickWayTest, AReturnedArgumentLeavesTheOthersReleased) {
    RValue text = RValue_Undefined();
    text.str = ScriptString_Create("ab", 2);
    text.kind = RVK_String;
    struct Case {
        const char* code;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        {"ident_plus_one", {RValue_Real(41)}, "number 42"},
        {"first_of_two", {RValue_Real(3), RValue_Real(4)}, "number 3"},
        {"first_of_two", {RValue_Real(3), text}, "number 3"},
        {"first_of_two", {text, RValue_Real(4)}, "string \"ab\""},
        {"second_of_two", {RValue_Real(3), RValue_Real(4)}, "number 4"},
        {"second_of_two", {text, RValue_Real(4)}, "number 4"},
        {"second_of_two", {RValue_Real(3), text}, "string \"ab\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Both(c.code, c.args), c.expected) << c.code;
        // Only the test's own reference is left.
        EXPECT_EQ(text.str->refCount, 1) << c.code;
    }
    RValue_Free(&text);
}

// callv of the script a local names: the quick way, and the full way for a callee given fewer arguments than it
// takes (padded with undefined), for a number and a struct as the self value; the caller goes on after the callv.
TEST_F(CallsQuickWayTest, CallvThroughALocalGoesOnAfterTheCallvEitherWay) {
    RValue target = RValue_Undefined();
    VMTest_Struct(target, nullptr, nullptr, 0, nullptr);
    struct Case {
        const char* code;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        {"callv_value", {Script("bvl_Script_ident"), RValue_Real(41)}, "number 42"},
        {"callv_value", {Script("bvl_Script_one_held"), RValue_Real(41)}, "number 42"},
        {"callv_value", {Script("bvl_Script_wants_two"), RValue_Real(41)}, "number 8"},
        {"callv_callable", {Script("bvl_Script_ident"), RValue_Real(41), RValue_Real(-1)}, "number 42"},
        {"callv_callable", {Script("bvl_Script_wants_two"), RValue_Real(41), RValue_Real(-1)}, "number 8"},
        {"run_callv", {Script("bvl_Script_pair"), RValue_Real(4)}, "number 9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Both(c.code, c.args), c.expected) << c.code;
    // The callee given one argument of two saw the second undefined, each time.
    ASSERT_EQ(VMTest_Recorded().size(), 4u);
    for (const RValue& v : VMTest_Recorded()) EXPECT_EQ(VMTest_Describe(v), "undefined");
    RValue_Free(&target);
}

// While a debugger server exists the loop runs each instruction's generic handler: callv enters a script whose
// locals would be held with a Locals object instead (the server's views read those), and the results are the same.
TEST_F(CallsQuickWayTest, UnderADebuggerServerHeldCodeTakesALocalsObject) {
    g_VMDebug.serverExists = ServerExists;
    for (const char* script : {"bvl_Script_one_held", "bvl_Script_ident"}) {
        EXPECT_EQ(Call("callv_value", {Script(script), RValue_Real(1)}), "number 2") << script;
        EXPECT_EQ(g_HeldLocalsTop, top_) << script;
    }
    EXPECT_EQ(Call("held_sum", {RValue_Real(4), RValue_Real(5)}), "number 13");
    EXPECT_EQ(WithoutId(Call("held_then_unset", {RValue_Real(4)})), kNeverSet);
}

// A callee given another bytecode record or another start after quick calls: the next call, by call.i and by callv,
// runs the new code (checked again by the full way), and runs the old again once the record or start is put back.
// A start at the code's end runs off it at once, which gives 0.
TEST_F(CallsQuickWayTest, ACalleeGivenAnotherRecordOrStartRunsIt) {
    CodeBlock* ident = g_Scripts[Script_Find("bvl_Script_ident")]->code;
    CodeBlock* fiveSix = g_Scripts[Script_Find("bvl_Script_five_six")]->code;
    ASSERT_TRUE(ident && fiveSix);
    // The bytes of the block that returns 5, in a record of their own.
    const BytecodeRecord* from = fiveSix->bytecode;
    std::vector<uint8_t> bytes(from->code, from->code + from->length);
    struct Case {
        const char* code;
        std::vector<RValue> args;
        CodeBlock* callee;
        int32_t start;  // -1: the callee takes the record, else this start (12: the return of 6; 24: the end)
        const char* before;
        const char* after;
    } cases[] = {
        {"ident_plus_one", {RValue_Real(41)}, ident, -1, "number 42", "number 6"},
        {"callv_value", {Script("bvl_Script_ident"), RValue_Real(41)}, ident, -1, "number 42", "number 6"},
        {"five_six_plus_one", {}, fiveSix, 12, "number 6", "number 7"},
        {"callv_value", {Script("bvl_Script_five_six"), RValue_Real(1)}, fiveSix, 12, "number 6", "number 7"},
        {"five_six_plus_one", {}, fiveSix, 24, "number 6", "number 1"},
        {"callv_value", {Script("bvl_Script_five_six"), RValue_Real(1)}, fiveSix, 24, "number 6", "number 1"},
    };
    ASSERT_EQ(from->length, 24u);
    for (const Case& c : cases) {
        // Twice, so that the second takes the quick way.
        EXPECT_EQ(Call(c.code, c.args), c.before) << c.code;
        EXPECT_EQ(Call(c.code, c.args), c.before) << c.code;
        BytecodeRecord* saved = c.callee->bytecode;
        BytecodeRecord* other = nullptr;
        if (c.start < 0) {
            other = new BytecodeRecord(from->length, 0, 0, bytes.data());
            c.callee->SetBytecode(other);
        } else {
            c.callee->SetStart(c.start);
        }
        EXPECT_EQ(Call(c.code, c.args), c.after) << c.code;
        EXPECT_EQ(Call(c.code, c.args), c.after) << c.code;
        if (c.start < 0) c.callee->SetBytecode(saved);
        else c.callee->SetStart(0);
        EXPECT_EQ(Call(c.code, c.args), c.before) << c.code;
        EXPECT_EQ(Call(c.code, c.args), c.before) << c.code;
        delete other;
    }
}
