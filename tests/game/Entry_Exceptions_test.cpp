// try, catch and finally in games run by the player: a finally block entered by an exception hands it on to
// the next handler out, at every depth and across script calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/FrameScript.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using Exceptions = GameRun;

// A try statement in the shape compiled code gives it: "@@try_hook@@"(catch position, finally position); the
// catch block starts with the thrown value on the stack (kept in local.e); the finally block entered by an
// exception starts with it too and drops it (the exception stays pending), the one reached normally starts
// with nothing; "@@finish_finally@@" ends both.
std::string Try(const std::string& l, const std::string& body, bool hasCatch, const std::string& catchBody,
                bool hasFinally, const std::string& finallyBody) {
    std::string s;
    s += hasFinally ? "    push.i @" + l + "_fin\n" : "    push.i -1\n";
    s += "    conv.i.v\n";
    s += hasCatch ? "    push.i @" + l + "_catch\n" : "    push.i -1\n";
    s += "    conv.i.v\n    call.i @@try_hook@@ 2\n    popz.v\n";
    s += body;
    s += "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + l + "_norm\n";
    if (hasCatch) {
        s += l + "_catch:\n    pop.v.v local.e\n" + catchBody;
        s += "    call.i @@try_unhook@@ 0\n    popz.v\n    call.i @@finish_catch@@ 0\n    popz.v\n";
        s += "    b " + l + "_norm\n";
    }
    if (hasFinally) s += l + "_fin:\n    popz.v\n    call.i @@try_unhook@@ 0\n    popz.v\n";
    s += l + "_norm:\n";
    if (hasFinally) s += finallyBody + "    call.i @@finish_finally@@ 0\n    popz.v\n";
    return s;
}

std::string Throw(const std::string& text) {
    return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i @@throw@@ 1\n    popz.v\n";
}

std::string PrintCaught() { return "    push.l.v local.e\n    push.s \"> caught {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n"; }

std::string Global(const std::string& name, const std::string& body) {
    return ".code bvl_GlobalScript_" + name + " locals=1\n.global\n" + body + "    exit.i\n";
}

TEST_F(Exceptions, FinallyBlocksHandThePendingExceptionOutward) {
    std::string src;
    // A try with only a finally block inside a try with a catch block.
    src += Global("finally_only", Try("o1", Try("i1", Throw("x") + Say("not reached"), false, "", true, Say("finally 1")) +
                                                  Say("after the inner try: not reached"),
                                      true, PrintCaught(), false, ""));
    // A throw in a catch block goes to the same try's finally block, then outward.
    src += Global("in_catch", Try("o2", Try("i2", Throw("a"), true, PrintCaught() + Throw("b"), true, Say("finally 2")) +
                                            Say("not reached"),
                                  true, PrintCaught(), false, ""));
    // A throw in a finally block replaces the pending one.
    src += Global("in_finally", Try("o3", Try("i3", Throw("c"), false, "", true, Say("finally 3") + Throw("d")),
                                    true, PrintCaught(), false, ""));
    // Three finally blocks deep, each in turn, with no handler at all: the unhandled report ends the game.
    src += Global("three_deep",
                  Try("o4", Try("m4", Try("i4", Throw("e"), false, "", true, Say("finally 4a")), false, "", true,
                                Say("finally 4b")),
                      false, "", true, Say("finally 4c")));
    EntryRunResult r = Play(Game("finally.win", src), {"-headless"});
    EXPECT_EQ(r.status, 1) << r.output;  // the three-deep throw of the global script has no handler
    std::vector<std::string> expected = {
        "finally 1", "caught x",
        "caught a", "finally 2", "caught b",
        "finally 3", "caught d",
        "finally 4a", "finally 4b", "finally 4c",
    };
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    // The global script three deep ends the game with the unhandled report.
    ExpectInOrder(r.output, {"finally 4c", "ERROR!!! :: ", "Unable to find a handler for exception e"});
}

TEST_F(Exceptions, AcrossScriptCallsAndAfterAHandledException) {
    std::string src;
    src += ".code bvl_Script_thrower locals=1\n" +
           Try("t5", Try("u5", Throw("f"), false, "", true, Say("finally 5 in the callee")), false, "", true,
               Say("finally 5 outer in the callee")) +
           "    push.i 0\n    conv.i.v\n    ret.v\n.script bvl_Script_thrower\n";
    src += Global("across_calls", Try("c5", "    call.i bvl_Script_thrower 0\n    popz.v\n" +
                                                Say("after the call: not reached"),
                                      true, PrintCaught(), false, ""));
    src += Global("finally_in_catch",
                  Try("h6", Throw("g"), true,
                      PrintCaught() + Try("k6", Say("inner body"), false, "", true, Say("finally 6")) + Say("catch goes on"),
                      false, "") +
                      Say("after the handled try"));
    src += Global("no_throw", Try("n7", Say("body 7"), true, Say("not reached"), true, Say("finally 7")) + Say("after 7"));
    EntryRunResult r = Play(Game("calls.win", src), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected = {
        "finally 5 in the callee", "finally 5 outer in the callee", "caught f",
        "caught g", "inner body", "finally 6", "catch goes on", "after the handled try",
        "body 7", "finally 7", "after 7",
    };
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

TEST_F(Exceptions, AFinallyWithoutAnOuterHandlerEndsWithTheUnhandledReport) {
    std::string src = Global("alone", Try("a", Throw("lost"), false, "", true, Say("finally alone")) + Say("not reached"));
    EntryRunResult r = Play(Game("alone.win", src), {"-headless"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"finally alone"})) << r.output;
    ExpectInOrder(r.output, {"ERROR!!! :: ", "Unable to find a handler for exception lost"});
    EXPECT_EQ(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

// A caught run-time error converts to text as a struct does: printed, it shows its members.
TEST_F(Exceptions, ACaughtErrorPrintsItsMembers) {
    std::string src =
        Global("caught", Try("a", "    push.v self.nosuchvar\n    popz.v\n", true, PrintCaught(), false, ""));
    EntryRunResult r = Play(Game("caught.win", src), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("> caught { ");
    ASSERT_NE(at, std::string::npos) << r.output;
    // The members' order is the property map's; the long message spans lines.
    for (const char* member :
         {"message : \"Push :: Execution Error - Variable Get", "longMessage : \"ERROR in action number 1",
          "script : \"bvl_GlobalScript_caught\"", "stacktrace : [ \"bvl_GlobalScript_caught"})
        EXPECT_NE(r.output.find(member, at), std::string::npos) << member << "\n" << r.output;
}

// A struct thrown where no try takes it ends the game with its text form (and its "callstack" text after it), also
// when a finally block hands it on; the code after the throw does not run.
TEST_F(Exceptions, AnUncaughtStructEndsTheGameWithItsText) {
    const std::string throwStruct = "    push.s \"{\\\"a\\\":1}\"\n    conv.s.v\n    call.i json_parse 1\n"
                                    "    call.i @@throw@@ 1\n    popz.v\n";
    const std::string throwWithStack = "    push.s \"{\\\"callstack\\\":\\\"where it was\\\"}\"\n    conv.s.v\n"
                                       "    call.i json_parse 1\n    call.i @@throw@@ 1\n    popz.v\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> report;
    } cases[] = {
        {"plain", throwStruct, {"Unable to find a handler for exception { a : 1 }\n"}},
        {"callstack", throwWithStack,
         {"Unable to find a handler for exception { callstack : \"where it was\" }\nwhere it was\n"}},
        {"finally", Try("f", throwStruct, false, "", true, Say("finally")),
         {"Unable to find a handler for exception { a : 1 }\n"}},
        // A run-time error object has no text form of its own: its message stands for it.
        {"reference", "    call.i @@instanceof@@ 0\n    popz.v\n",
         {"Unable to find a handler for exception lhs of instanceof does not exist\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRunResult r = Play(Game(std::string(c.name) + ".win", Global(c.name, c.body + Say("after the throw"))),
                                {"-headless"});
        EXPECT_EQ(r.status, 1) << r.output;
        std::vector<std::string> needles = {"ERROR!!! :: "};
        needles.insert(needles.end(), c.report.begin(), c.report.end());
        ExpectInOrder(r.output, needles);
        EXPECT_EQ(r.output.find("after the throw"), std::string::npos) << r.output;
    }
}

// Malformed code whose catch lies past the end of its code, with a string on the stack when an instruction fails:
// the failure ends that script's run (nothing can take it), and the game goes on to its next script.
TEST_F(Exceptions, ACatchPastTheEndOfTheCodeEndsTheRunAndTheGameGoesOn) {
    std::string src;
    src += ".code bvl_GlobalScript_pastend locals=1\n.global\n" + Say("before") +
           "    push.i -1\n    conv.i.v\n    push.i 4000\n    conv.i.v\n    call.i @@try_hook@@ 2\n    popz.v\n"
           "    push.s \"kept\"\n    conv.s.v\n    conv.v.s\n"
           "    .word 0xc0060000\n    .word 0x05020005\n    popz.s\n    popz.s\n" +
           Say("not reached") + "    exit.i\n";
    src += Global("next", Say("after"));
    EntryRunResult r = Play(Game("pastend.win", src), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"before", "after"})) << r.output;
}

// Many throws caught with values on the stack, in the catching script and in the script it called: each pass
// catches its own value, and the memory the player holds after a second run of as many passes has not grown by a
// block per pass (what the stack held under each throw is released; the figure moves by the few blocks that the
// report and the collector make between the two).
TEST_F(Exceptions, ValuesUnderCaughtThrowsAreReleased) {
    std::string src;
    // thrower(i): a string slot, a value and the text of i under the throw of that text.
    src += ".code bvl_Script_thrower args=1 locals=1\n"
           "    push.s \"ab\"\n    push.s \"cd\"\n    add.s.s\n"
           "    push.s \"abcdefghijklmnopqrstuvwxyz0123456789\"\n    conv.s.v\n    push.v argscope.#0\n    add.v.v\n"
           "    push.v argscope.#0\n    call.i @@throw@@ 1\n    ret.v\n.script bvl_Script_thrower\n";
    // churn(n): n passes of try { string(i); "x" + string(i); thrower(string(i)) } catch (e) {}, then prints e.
    std::string body = "    push.l.v local.i\n    call.i string 1\n"
                       "    push.s \"x\"\n    conv.s.v\n    push.l.v local.i\n    call.i string 1\n    add.v.v\n"
                       "    push.l.v local.i\n    call.i string 1\n    call.i bvl_Script_thrower 1\n"
                       "    popz.v\n    popz.v\n    popz.v\n";
    src += ".code bvl_Script_churn args=1 locals=2\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "loop:\n    push.l.v local.i\n    push.v argscope.#0\n    set.v.v lt\n    bf done\n" +
           Try("c", body, true, "", false, "") +
           "    push.l.v local.i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b loop\n"
           "done:\n" + PrintCaught() + "    push.i 0\n    conv.i.v\n    ret.v\n.script bvl_Script_churn\n";
    std::string pass = "    push.i 20000\n    conv.i.v\n    call.i bvl_Script_churn 1\n    popz.v\n"
                       "    push.s \"DumpMemory\"\n    conv.s.v\n    call.i debug_event 1\n    popz.v\n";
    src += Global("many", pass + pass);
    EntryRunResult r = Play(Game("many.win", src), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"caught 19999", "caught 19999"})) << r.output;
    const std::vector<long long> used = framescript::TotalMemoryUsed(r.output);
    ASSERT_EQ(used.size(), 2u) << r.output;
    EXPECT_LT(used[1] - used[0], 16 * 1024) << r.output;
}

}  // namespace
