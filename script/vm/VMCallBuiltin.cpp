// Calls of built-in functions by number.
#include "script/Function.h"
#include "script/GC.h"
#include "script/ProfileHooks.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMHandlers.h"
#include "script/ZQBVLException.h"

namespace {

// Restores the current built-in when the call ends, also by an exception.
struct CurrentBuiltinScope {
    BuiltinFunctionEntry* saved;
    // The initialiser reads the outer entry before the body overwrites it, so nested calls unwind
    // in reverse order.
    explicit CurrentBuiltinScope(BuiltinFunctionEntry* e) : saved(CurrentBuiltin) { CurrentBuiltin = e; }
    ~CurrentBuiltinScope() { CurrentBuiltin = saved; }
};

} // namespace

VM_HANDLER(VM_CallBuiltin)
{
    int32_t number = VM_Read<int32_t>(operand);
    // Only the low 16 bits are the count, so it lies between 0 and 65535 and is never negative.
    int32_t argc = (int32_t)(word & 0xffff);
    // The range tests must come first, as the last test indexes the table; an entry with a null
    // function is refused like a number out of range.
    if (number < 0 || number >= BuiltinFunctionCount || !BuiltinFunctionTable[number].function) {
        VM_Error(frame, "call to non-existent function %d (the function table has %d entries)", number,
                 BuiltinFunctionCount);
        return sp;
    }
    // Tested before the scopes below exist, so a refused call leaves CurrentBuiltin untouched.
    if (!VM_StackHolds(sp, frame, argc)) {
        VM_Error(frame, "%s called with %d arguments but the stack holds fewer", BuiltinFunctionTable[number].name,
                 argc);
        return sp;
    }
    BuiltinFunctionEntry* entry = &BuiltinFunctionTable[number];
    ProfileMarkerScope profile(kProfileKind_Builtin, number);
    CurrentBuiltinScope scope(entry);
    return VM_CallNative(entry, frame->self, frame->other, argc, sp, frame);
}
