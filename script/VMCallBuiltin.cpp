// Calls of built-in functions by number, and returns from the top of a frame.
#include "script/Function.h"
#include "script/GC.h"
#include "script/VMHandlers.h"
#include "script/ZQBVLException.h"

namespace {

// Restores the current built-in when the call ends, also by an exception.
struct CurrentBuiltinScope {
    BuiltinFunctionEntry* saved;
    explicit CurrentBuiltinScope(BuiltinFunctionEntry* e) : saved(CurrentBuiltin) { CurrentBuiltin = e; }
    ~CurrentBuiltinScope() { CurrentBuiltin = saved; }
};

} // namespace

VM_HANDLER(VM_CallBuiltin)
{
    int32_t number = VM_Read<int32_t>(operand);
    int32_t argc = (int32_t)(word & 0xffff);
    if (number < 0 || number >= BuiltinFunctionCount || !BuiltinFunctionTable[number].function) {
        VM_Error(frame, "call to non-existent function %d (the function table has %d entries)", number,
                 BuiltinFunctionCount);
        return sp;
    }
    if ((uint64_t)argc * 16 > (uint64_t)((uint8_t*)frame->callRecord - sp)) {
        VM_Error(frame, "%s called with %d arguments but the stack holds fewer", BuiltinFunctionTable[number].name,
                 argc);
        return sp;
    }
    BuiltinFunctionEntry* entry = &BuiltinFunctionTable[number];
    RValue result = RValue_Undefined();
    RValue* args = reinterpret_cast<RValue*>(sp);
    {
        CurrentBuiltinScope scope(entry);
        GC_PushContainer(nullptr);
        try {
            entry->function(result, frame->self, frame->other, argc, args);
        } catch (...) {
            GC_PopContainer();
            g_VMCurrentFrame = frame;
            throw;
        }
        GC_PopContainer();
    }
    g_VMCurrentFrame = frame;
    if (g_ExceptionResume.resume) {
        RValue_Free(&result);
        return sp;
    }
    for (int32_t i = 0; i < argc; i++) RValue_Clear(&args[i]);
    if (argc == 0) sp -= 16;
    else sp += 16 * (argc - 1);
    memcpy(sp, &result, 16);
    return sp;
}

VM_HANDLER(DoCall)
{
    uint32_t t1 = VMWord_Type1(word);
    if (t1 == VT_INT32) {
        int32_t number = VM_Read<int32_t>(operand);
        if (number >= 0 && number < 100000) return VM_CallBuiltin(word, sp, operand, frame);
        VM_Error(frame, "DoCall :: calls of function %d are not available", number);
        return sp;
    }
    if (t1 == VT_VAR) {
        VM_Error(frame, "DoCall :: calls of function values are not available");
        return sp;
    }
    VM_Error(frame, "DoCall :: Execution Engine type error");
    return sp;
}

VM_HANDLER(DoRet)
{
    (void)operand;
    uint32_t t1 = VMWord_Type1(word);
    if (t1 == VT_EMPTY) {
        sp -= 16;
        *VM_Slot(sp) = RValue_Undefined();
    } else if (t1 != VT_VAR) {
        // A raw 4- or 8-byte slot is no value to hand back.
        frame->noResult = true;
    }
    frame->position = frame->length;
    return sp;
}

VM_HANDLER(DoExit)
{
    (void)word, (void)operand;
    frame->position = frame->length;
    frame->handlerIndex = frame->offsetMap ? (uint32_t)frame->offsetMap[frame->length / 4] : 0;
    return sp;
}

VM_HANDLER(DoPushEnv)
{
    (void)word, (void)operand;
    VM_Error(frame, "with statements are not available");
    return sp;
}

VM_HANDLER(DoPopEnv)
{
    (void)word, (void)operand;
    VM_Error(frame, "with statements are not available");
    return sp;
}
