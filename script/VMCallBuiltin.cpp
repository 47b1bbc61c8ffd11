// Calls of built-in functions by number.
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
    // The low 16 bits of the instruction word carry the argument count.
    int32_t argc = (int32_t)(word & 0xffff);
    if (number < 0 || number >= BuiltinFunctionCount || !BuiltinFunctionTable[number].function) {
        VM_Error(frame, "call to non-existent function %d (the function table has %d entries)", number,
                 BuiltinFunctionCount);
        return sp;
    }
    // Each stack value takes 16 bytes, and the arguments must fit between sp and the call record.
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
        // Popped on both ways out, so the container stack stays balanced when the function throws.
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
    // With a resume pending, the result is dropped and the arguments stay on the stack with sp
    // unchanged.
    if (g_ExceptionResume.resume) {
        RValue_Free(&result);
        return sp;
    }
    for (int32_t i = 0; i < argc; i++) RValue_Clear(&args[i]);
    // The result takes one slot: with no arguments sp moves down 16, with three it moves up 32,
    // onto the last argument's slot.
    if (argc == 0) sp -= 16;
    else sp += 16 * (argc - 1);
    // The bytes move to the stack together with ownership, so result is not freed here.
    memcpy(sp, &result, 16);
    return sp;
}
