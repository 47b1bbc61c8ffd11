// Run-time errors raised inside running code: the built-in that raised is named, and the exception carries the
// running code as its script and call stack.
#include "VM_Harness.h"

namespace {

// Arg_GetInt32 raises for an argument that is not a number, so result is not assigned in that
// case. Its index starts at 0 while the message counts from 1, so index 0 is reported as "argument
// 1".
void NeedsInt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Arg_GetInt32(args, 0));
}

void Throws(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_Throw(result, self, other, argc, args);
}

// The first script passes the result of vmtest_undefined straight to the built-in that needs a
// number. The second turns the integer 5 into a variable and throws it with no try around it.
const char* kCalls = R"(
.code bvl_Script_scr_wrong
    call.i vmtest_undefined 0
    call.i errtest_needs_int 1
    ret.v
.code bvl_Script_scr_throw
    push.i.e 5
    conv.i.v
    call.i errtest_throw 1
    ret.v
)";

std::string PropertyText(const RValue& v, const char* name) {
    RValue* p = v.obj ? v.obj->FindProperty(name) : nullptr;
    return p && RValue_GetKind(p) == RVK_String ? ScriptString_Text(p->str) : "<none>";
}

}  // namespace

class ErrorVMTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        // The function table can outlive a single test, so the built-ins are added only if the
        // name is not found yet.
        if (!Function_Find("errtest_needs_int", &id)) {
            Function_Add("errtest_needs_int", NeedsInt, 1);
            Function_Add("errtest_throw", Throws, 1);
        }
    }
};

TEST_F(ErrorVMTest, AccessorErrorNamesTheBuiltinAndTheCode) {
    ASSERT_TRUE(Load(kCalls));
    CodeBlock* code = Code("bvl_Script_scr_wrong");
    ASSERT_NE(code, nullptr);
    RValue result = RValue_Unset();
    bool thrown = false;
    try {
        VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    } catch (const ZQBVLException& e) {
        thrown = true;
        const RValue& v = e.Value();
        EXPECT_EQ(PropertyText(v, "message"),
                  "errtest_needs_int argument 1 incorrect type (undefined) expecting a Number (ZQGI32)");
        EXPECT_EQ(PropertyText(v, "script"), "bvl_Script_scr_wrong");
        EXPECT_NE(PropertyText(v, "longMessage").find("\nat bvl_Script_scr_wrong\n"), std::string::npos)
            << PropertyText(v, "longMessage");
        RValue* stack = v.obj->FindProperty("stacktrace");
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(RValue_GetKind(stack), (uint32_t)RVK_Array);
        ASSERT_GE(stack->arr->length, 1);
        // The assembled code has no line information, which is reported as line -1.
        EXPECT_STREQ(ScriptString_Text(stack->arr->items[0].str), "bvl_Script_scr_wrong (line -1)");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(CurrentBuiltin, nullptr);  // restored after the call
    RValue_Free(&result);
}

TEST_F(ErrorVMTest, ThrowWithoutTryRaisesTheHandlerMessage) {
    ASSERT_TRUE(Load(kCalls));
    std::string error = RunError("bvl_Script_scr_throw");
    EXPECT_EQ(error, "Unable to find a handler for exception 5\n");
    // The failed throw leaves its value pending in globals; clearing them keeps it from leaking
    // into the next test.
    g_ExceptionPending = false;
    RValue_Clear(&g_PendingException);
}
