// Values on the value stack under a throw: released once when a catch (in the same script, a calling script or an
// outer activation) abandons them, or when an error ends the activation; the memory manager's live blocks stay
// flat however many throws a program catches.
#include "VM_Harness.h"
#include "VM_Snippets.h"

#include "script/Script.h"
#include "script/vm/VMCall.h"

namespace {

// Raises an error from native code (the exception travels as a native exception to the loop).
void Raise(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Error_Raise("vmtest_raise: refused"); }

// Runs the script its argument names in an activation of its own (a native caller between two frames).
void Callback(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (argc < 1 || (args[0].kind & kRValueKindMask) != RVK_String) return;
    RValue id = RValue_Real(kScriptNumberBase + Script_Find(ScriptString_Text(args[0].str)));
    Method_CallValue(self, other, &result, 0, &id, nullptr);
}

// try { body } finally { finallyBody }: the finally block, entered by an exception, hands it on at its end.
std::string TryFinally(const std::string& label, const std::string& body, const std::string& finallyBody)
{
    return "    push.i @" + label + "_fin\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i @@try_hook@@ 2\n"
           "    popz.v\n" + body + "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + label + "_norm\n" + label +
           "_fin:\n    popz.v\n    call.i @@try_unhook@@ 0\n    popz.v\n" + label + "_norm:\n" + finallyBody +
           "    call.i @@finish_finally@@ 0\n    popz.v\n";
}

// A script that runs its body (tries whose bodies throw) as many times as its argument says, then records the
// value the last pass caught.
std::string Passes(const std::string& name, const std::string& body)
{
    return ".code " + name + " args=1 locals=2\n.script " + name + "\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "loop:\n    push.l.v local.i\n    push.v argscope.#0\n    set.v.v lt\n    bf done\n" + body +
           "    push.l.v local.i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b loop\n"
           "done:\n    push.l.v local.e\n    call.i vmtest_record 1\n    ret.v\n";
}

// string(local.i), a value.
const char* kPassText = "    push.l.v local.i\n    call.i string 1\n";

const std::string kProgram =
    // Strings, a string slot, an array, structs, raw slots and a with frame under the throw of string(i).
    Passes("bvl_Script_leaves", TryCatch("t", std::string("    push.s \"ab\"\n    push.s \"cd\"\n    add.s.s\n") +
                                             kPassText + R"(    push.s "x"
    conv.s.v
    push.l.v local.i
    call.i vmtest_array 2
    call.i vmtest_struct 0
    push.d 2.5
    push.i.e 7
    call.i vmtest_struct 0
    pushenv struct wend
wbody:
    push.s "in with"
    conv.s.v
    push.l.v local.i
    call.i string 1
    add.v.v
    push.l.v local.i
    call.i string 1
    call.i @@throw@@ 1
    popz.v
    popz.v
wend:
    popenv wbody
    popz.i
    popz.d
    popz.v
    popz.v
    popz.v
    popz.s
)")) +
    R"(
.code bvl_Script_inner
.script bvl_Script_inner
    push.s "inner "
    push.s "string"
    add.s.s
    push.s "x"
    conv.s.v
    call.i vmtest_array 1
    push.i.e 3
    push.s "from inner"
    conv.s.v
    call.i @@throw@@ 1
    ret.v
.code bvl_Script_middle
.script bvl_Script_middle
    push.s "middle"
    conv.s.v
    push.s "mid"
    push.s "dle"
    add.s.s
    call.i bvl_Script_inner 0
    ret.v
.code bvl_Script_raiser
.script bvl_Script_raiser
    push.s "raised "
    push.s "over"
    add.s.s
    push.s "y"
    conv.s.v
    call.i vmtest_array 1
    call.i vmtest_raise 0
    ret.v
.code bvl_Script_bad_call
.script bvl_Script_bad_call
    push.s "bad "
    push.s "call"
    add.s.s
    push.s "z"
    conv.s.v
    call.i vmtest_array 1
    call.i #99999 0
    ret.v
.code bvl_Script_calls_bad
.script bvl_Script_calls_bad
    push.s "calls"
    conv.s.v
    call.i bvl_Script_bad_call 0
    ret.v
)" +
    // A value above the try under calls of two scripts that leave values of their own under the throw.
    Passes("bvl_Script_nested",
           TryCatch("t",
                    std::string(kPassText) + kPassText + "    call.i bvl_Script_middle 1\n    popz.v\n    popz.v\n")) +
    // Errors raised by a built-in, in the catching script and in a called one.
    Passes("bvl_Script_native",
           TryCatch("a", std::string(kPassText) + "    call.i vmtest_raise 0\n    popz.v\n    popz.v\n") +
               TryCatch("b", std::string(kPassText) + "    call.i bvl_Script_raiser 0\n    popz.v\n    popz.v\n")) +
    // A finally block between the throw and the catch, with values under the throw and under its own end.
    Passes("bvl_Script_finally",
           TryCatch("t",
                    TryFinally("f", std::string(kPassText) + kPassText + "    call.i @@throw@@ 1\n    popz.v\n    popz.v\n",
                               std::string(kPassText) + "    call.i vmtest_struct 0\n" +
                                   "    call.i @@finish_finally@@ 0\n    popz.v\n    popz.v\n    popz.v\n"))) +
    // The throw in an activation that a built-in started: it ends, and the catch is in the frame outside.
    Passes("bvl_Script_outer", TryCatch("t", std::string(kPassText) +
                                            "    push.s \"bvl_Script_middle\"\n    conv.s.v\n"
                                            "    call.i vmtest_callback 1\n    popz.v\n    popz.v\n"));

class VMUnwindTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        int32_t id;
        if (!Function_Find("vmtest_raise", &id)) {
            Function_Add("vmtest_raise", Raise, 0);
            Function_Add("vmtest_callback", Callback, 1);
        }
        ASSERT_TRUE(Load(kProgram));
        Script_PrepareAll();
    }
    void TearDown() override
    {
        g_ExceptionResume = {};
        VMTest::TearDown();
    }

    // Runs the script over n passes (its argument), then describes what its catch recorded.
    std::string Caught(const std::string& name, int n)
    {
        for (RValue& v : VMTest_Recorded()) RValue_Free(&v);
        VMTest_Recorded().clear();
        std::string err;
        RValue r = VMTest::Run(name, &err, {RValue_Real(n)});
        RValue_Free(&r);
        if (!err.empty()) return "error: " + err;
        if (VMTest_Recorded().size() != 1) return "recorded " + std::to_string(VMTest_Recorded().size());
        const RValue& v = VMTest_Recorded()[0];
        if ((v.kind & kRValueKindMask) == RVK_Struct && v.obj) {
            RValue* m = v.obj->FindProperty("message");
            if (m && (m->kind & kRValueKindMask) == RVK_String) return ScriptString_Text(m->str);
        }
        return VMTest_Describe(v);
    }
};

// Each program over many passes, twice: the live blocks do not grow from the first run to the second, and the
// last caught value is the one thrown.
TEST_F(VMUnwindTest, CaughtThrowsLeaveNothingBehind)
{
    struct Case {
        const char* script;
        const char* once;  // what the catch of one pass records
        const char* last;  // and of the last of many
    } cases[] = {
        // strings, a string slot, an array, structs, raw slots and a with frame under the throw, in the same script
        {"bvl_Script_leaves", "string \"0\"", "string \"199\""},
        // values in two called scripts and in the catching script above its try
        {"bvl_Script_nested", "string \"from inner\"", "string \"from inner\""},
        // errors raised by a built-in, in the catching script and in a called one
        {"bvl_Script_native", "vmtest_raise: refused", "vmtest_raise: refused"},
        // a finally block on the way, which hands the exception on with values of its own on the stack
        {"bvl_Script_finally", "string \"0\"", "string \"199\""},
        // the throw in an activation that a built-in started: it ends, and the catch is in the frame outside
        {"bvl_Script_outer", "string \"from inner\"", "string \"from inner\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Caught(c.script, 1), c.once);
        // The first passes grow the tables the collector and the pools keep (and keep their size).
        EXPECT_EQ(Caught(c.script, 200), c.last);
        Live before = LiveNow();
        EXPECT_EQ(Caught(c.script, 200), c.last);
        EXPECT_LE(LiveNow(), before);
    }
}

// An error nobody catches ends the activation: what its levels hold goes with it.
TEST_F(VMUnwindTest, AnUncaughtErrorReleasesTheStacksItEnds)
{
    for (const char* script : {"bvl_Script_middle", "bvl_Script_raiser"}) {
        SCOPED_TRACE(script);
        for (int i = 0; i < 100; i++) RunError(script);
        Live before = LiveNow();
        for (int i = 0; i < 100; i++) RunError(script);
        EXPECT_LE(LiveNow(), before);
    }
}

// An error while errors are suppressed ends the activation after its instruction: what its levels hold goes too.
TEST_F(VMUnwindTest, AnActivationEndedByASuppressedErrorReleasesItsStacks)
{
    bool saved = g_ErrorSuppress;
    g_ErrorSuppress = true;
    for (const char* script : {"bvl_Script_bad_call", "bvl_Script_calls_bad"}) {
        SCOPED_TRACE(script);
        for (int i = 0; i < 100; i++) EXPECT_EQ(Call(script), "unset");
        Live before = LiveNow();
        for (int i = 0; i < 100; i++) Call(script);
        EXPECT_LE(LiveNow(), before);
    }
    g_ErrorSuppress = saved;
}

}  // namespace
