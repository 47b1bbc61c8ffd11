// The call stack as texts, from inside a script called by other code: the innermost position first, then the
// caller; a maximum keeps the innermost ones; outside any script the text form says so.
#include "tests/script/VM_Harness.h"

#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "debug/DebugCallStack.h"
#include "script/Script.h"

namespace {

std::vector<std::string> g_Texts;
std::string g_Text;

// dbgtest_callstack(maximum): keeps debug_get_callstack's array as texts (numbers as "#0") and the text form.
void CallStackBuiltin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue a = RValue_Undefined();
    Debug_GetCallStack(&a, argc > 0 ? int32_t(args[0].real) : -1);
    g_Texts.clear();
    for (int32_t i = 0; a.arr && i < a.arr->length; ++i) {
        const RValue& v = a.arr->items[i];
        g_Texts.push_back((v.kind & kRValueKindMask) == RVK_String ? std::string(v.str->text) : "#" + std::to_string(int(v.real)));
    }
    RValue_Free(&a);
    char* text = Script_GetCallStackText();
    g_Text = text;
    MemoryManager::Free(text);
    result = RValue_Real(0);
}

const char* kCode = R"(
.code bvl_Script_inner
.script bvl_Script_inner
    push.i -1
    conv.i.v
    call.i dbgtest_callstack 1
    ret.v
.code bvl_Script_inner_one
.script bvl_Script_inner_one
    push.i 1
    conv.i.v
    call.i dbgtest_callstack 1
    ret.v
.code outer
    call.i bvl_Script_inner 0
    popz.v
.code outer_one
    call.i bvl_Script_inner_one 0
    popz.v
)";

class DebugCallStack : public VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        if (!Function_Find("dbgtest_callstack", &id)) Function_Add("dbgtest_callstack", CallStackBuiltin, 1);
    }
};

}  // namespace

TEST_F(DebugCallStack, ListsTheScriptThenItsCallerAndStopsAtTheMaximum) {
    ASSERT_TRUE(Load(kCode));
    Script_PrepareAll();
    RValue r = Run("outer");
    RValue_Free(&r);
    EXPECT_EQ(g_Texts, (std::vector<std::string>{"bvl_Script_inner", "outer", "#0"}));
    EXPECT_EQ(g_Text, "bvl_Script_inner:-1\nouter:-1\n");
    r = Run("outer_one");
    RValue_Free(&r);
    EXPECT_EQ(g_Texts, (std::vector<std::string>{"bvl_Script_inner_one", "#0"}));
}

TEST_F(DebugCallStack, OutsideAnyScriptTheTextSaysSo) {
    char* text = Script_GetCallStackText();
    EXPECT_STREQ(text, "allocated_outside_vm:-1");
    MemoryManager::Free(text);
    RValue a = RValue_Undefined();
    Debug_GetCallStack(&a, -1);
    ASSERT_NE(a.arr, nullptr);
    EXPECT_EQ(a.arr->length, 1) << "no positions, then the 0";
    RValue_Free(&a);
}
