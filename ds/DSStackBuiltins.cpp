// The ds_stack_* built-ins (main thread; no lock).
#include "core/MemoryManager.h"
#include "ds/DSStack.h"
#include "script/Function.h"

namespace {

// Looks up the stack behind args[index]; on null the calling handler stops without writing result.
// The optional id reports the slot in g_DSStackPool.
DSStack* StackArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSStackPool, args, index, REF_DsStack, id);
}

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t id = g_DSStackPool.AllocIndex();
    // With no index to use, no stack is made and result stays as it was.
    if (id < 0) return;
    g_DSStackPool.slots[id] = new DSStack();
    result = DS_MakeHandle(REF_DsStack, id);
}

void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    DSStack* s = StackArg(args, 0, &id);
    if (s == nullptr) return;
    delete s;
    g_DSStackPool.slots[id] = nullptr;
}

void F_DsStackClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSStack* s = StackArg(args)) s->Clear();
}

// Both handles are resolved before anything changes, so a source that does not resolve leaves the
// destination as it was. Copying a stack onto itself returns early in Assign.
void F_DsStackCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSStack* destination = StackArg(args, 0);
    if (destination == nullptr) return;
    DSStack* source = StackArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSStack* s = StackArg(args)) result = RValue_Real(s->count);
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSStack* s = StackArg(args)) result = RValue_Real(s->count == 0 ? 1 : 0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    DSStack* s = StackArg(args);
    if (s == nullptr) return;
    // Each value lands on top of the one before: pushing 5, 6, 7 in one call leaves 7 at the top,
    // and it pops first.
    for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Pop moves the element into result after releasing what result held, while ds_stack_top
    // copies it and keeps it on the stack. On an empty stack neither touches result.
    if (DSStack* s = StackArg(args)) s->Pop(&result);
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSStack* s = StackArg(args);
    if (s == nullptr) return;
    if (const RValue* top = s->Top()) DS_CopyOut(&result, top);
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSStack* s = StackArg(args);
    if (s == nullptr) return;
    char* text = s->Write();
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSStack* s = StackArg(args);
    if (s == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    // The script run for an argument may have destroyed the stack, which would leave s dangling,
    // so it is looked up afresh.
    if (DS_ArgsRunScript(args, 1, argc == 3 ? 3 : 2) && (s = StackArg(args)) == nullptr) return;
    s->Read(text, legacy);
}

}  // namespace

void DSStack_RegisterBuiltins() {
    Function_Add("ds_stack_create", F_DsStackCreate, 0);
    Function_Add("ds_stack_destroy", F_DsStackDestroy, 1);
    Function_Add("ds_stack_clear", F_DsStackClear, 1);
    Function_Add("ds_stack_copy", F_DsStackCopy, 2);
    Function_Add("ds_stack_size", F_DsStackSize, 1);
    Function_Add("ds_stack_empty", F_DsStackEmpty, 1);
    // Push takes a varying number of values and checks argc itself. Copy reads args 0 and 1
    // without such a check, so its count has to stay at 2.
    Function_Add("ds_stack_push", F_DsStackPush, -1);
    Function_Add("ds_stack_pop", F_DsStackPop, 1);
    Function_Add("ds_stack_top", F_DsStackTop, 1);
    Function_Add("ds_stack_write", F_DsStackWrite, 1);
    Function_Add("ds_stack_read", F_DsStackRead, 2);
}
