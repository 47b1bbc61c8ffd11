// The extended instructions (opcode 0xff): the breakpoint word and the helpers of multi-dimensional arrays,
// the copy-on-write owner, statics, nullish tests and asset references.
#include "script/Error.h"
#include "script/GC.h"
#include "script/ProfileHooks.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VMHandlers.h"

#include <optional>

// Runs the extended instructions: DoBreak picks the case by sub code, and each case works on the
// downward-growing value stack and returns the new stack pointer. Nested array writes go through
// shared state: pushac leaves a pointer to a row and records that row here, and popaf stores
// through the pointer only while it matches the record. The savearef and restorearef cases set
// that record aside and bring it back. A breakpoint word instead runs the instruction it covers
// through the ordinary handler table.
ScriptObject* g_VMSetupArray = nullptr;
RValue* g_VMSetupElement = nullptr;

// Gives the slot at index, made to hold an array: with length 2 and index 5 the array grows to 6
// and items[5] becomes a fresh array. Any other value in the slot is lost. Null for a negative
// index or when the array could not grow.
RValue* VM_ArrayRow(ScriptArray* a, int32_t index)
{
    // Stamp 0 means unclaimed: the array takes the current owner before it is changed.
    if (a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
    if (index < 0) return nullptr;
    if (index >= a->length) {
        // For INT32_MAX, index + 1 would overflow, so no resize is tried and the check below gives
        // null.
        if (index < INT32_MAX) ScriptArray_Resize(a, index + 1);
        if (index >= a->length) return nullptr;  // the memory could not be had
    }
    RValue* e = &a->items[index];
    if ((e->kind & kRValueKindMask) != RVK_Array) {
        RValue_Free(e);
        ScriptArray* inner = ScriptArray_Create();
        e->arr = inner;
        e->flags = 0;
        e->kind = RVK_Array;
        GC_WriteBarrier(a->owner, inner->owner);
    }
    return e;
}

namespace {

// Saved copies of the pushac set-up (savearef, restorearef).
ScriptObject* s_savedArray = nullptr;
// One level only: a second savearef before the restore overwrites the first pair.
RValue* s_savedElement = nullptr;

// Property id that marks a static object as initialised; isstaticok tests only that it is present,
// not its value.
constexpr int32_t kStaticsDoneId = 99999;

// The value a stack slot stands for: itself, or the element a pushac ptr points to; null for a foreign ptr.
RValue* Target(RValue* slot)
{
    if ((slot->kind & kRValueKindMask) != RVK_Ptr) return slot;
    // The comparison comes before any use of the pointer, so one left over from an earlier set-up
    // gives null.
    return slot->ptr && slot->ptr == g_VMSetupElement ? static_cast<RValue*>(slot->ptr) : nullptr;
}

// Takes the 4-byte index off and turns the 16-byte slot under it into a pointer to the row, so the
// stack shrinks by 4. The next pushac can follow that pointer one dimension deeper.
uint8_t* PushAC(uint8_t* sp, VMFrame* f)
{
    int32_t index = VM_Read<int32_t>(sp);
    sp += 4;
    RValue* slot = VM_Slot(sp);
    RValue* v = Target(slot);
    if (!v || (v->kind & kRValueKindMask) != RVK_Array || !v->arr) {
        Error_Raise("variable is not an array");
        return sp;
    }
    ScriptArray* a = v->arr;
    RValue* e = VM_ArrayRow(a, index);
    if (!e) {
        Error_Raise("Variable Index [%d] out of range [%d]", index, a->length);
        return sp;
    }
    RValue_Free(slot);
    *slot = RValue_Ptr(e);
    // Each pushac overwrites the pair, so after a chain of them popaf accepts only the innermost
    // row.
    g_VMSetupArray = a->owner;
    g_VMSetupElement = e;
    (void)f;
    return sp;
}

// Stack from sp up: index (4 bytes), row pointer (16), value (16). Both ways out give back all 36
// bytes and release the value.
uint8_t* PopAF(uint8_t* sp, VMFrame* f)
{
    int32_t index = VM_Read<int32_t>(sp);
    RValue* ptr = VM_Slot(sp + 4);
    RValue* value = VM_Slot(sp + 20);
    if ((ptr->kind & kRValueKindMask) != RVK_Ptr || !ptr->ptr || ptr->ptr != g_VMSetupElement) {
        RValue_Clear(value);
        Error_Raise("Array setup incorrect");
        return sp + 36;
    }
    RValue* target = static_cast<RValue*>(ptr->ptr);
    // A flag still set by an earlier failed access, such as the one PushAF records, would be
    // reported below as this store's error.
    ScriptArray_IndexError.flag = false;
    {
        // The store may raise (an immutable array, memory): the container must come off the stack either way.
        std::optional<GCContainerScope> container;
        if (g_VMSetupArray) container.emplace(g_VMSetupArray);
        RValue_SetIndexed(target, value, nullptr, index);
    }
    // The set-up is spent: another popaf through the same pointer is refused until pushac or
    // restorearef supplies the pair again.
    g_VMSetupArray = nullptr;
    g_VMSetupElement = nullptr;
    RValue_Clear(value);
    if (ScriptArray_IndexError.flag)
        Error_Raise("Variable Index [%d] out of range [%d]", ScriptArray_IndexError.index, ScriptArray_IndexError.length);
    (void)f;
    return sp + 36;
}

// Replaces the container slot under the index with what is read from it. For an array of length 3,
// index 1 reads the element, while index 3 leaves real 0 and raises.
uint8_t* PushAF(uint8_t* sp, VMFrame* f)
{
    int32_t index = VM_Read<int32_t>(sp);
    sp += 4;
    RValue* slot = VM_Slot(sp);
    RValue* src = Target(slot);
    if (!src) {
        Error_Raise("trying to index a variable which is not an array");
        return sp;
    }
    RValue aside;
    // The result goes into the slot that may itself hold the container, so the container is copied
    // aside before the slot is freed.
    RValue_Copy(&aside, src);
    RValue_Free(slot);
    ScriptObject* self = VM_SelfObject(f);
    if (index == kArrayNoIndex) {
        if (Property_IsObject(&aside)) {
            *slot = RValue_Undefined();
            Property_Get(slot, &aside, self, kArrayNoIndex);
            RValue_Free(&aside);
        } else {
            // Only an unclaimed array is stamped. The value then moves back into the slot, which
            // now owns it, so aside is not freed here.
            if (g_ArrayCopyOnWrite && (aside.kind & kRValueKindMask) == RVK_Array && aside.arr &&
                aside.arr->ownerStamp == 0)
                aside.arr->ownerStamp = ArrayOwner_Current;
            *slot = aside;
        }
        return sp;
    }
    if ((aside.kind & kRValueKindMask) == RVK_Array) {
        ScriptArray* a = aside.arr;
        if (a && a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
        // A null array counts as length 0, so every index fails the range check before
        // ScriptArray_Index is reached.
        int32_t length = a ? a->length : 0;
        if (index < 0 || index >= length) {
            ScriptArray_IndexError = {true, index, length};
            RValue_Free(&aside);
            *slot = RValue_Real(0);
            Error_Raise("Variable Index [%d] out of range [%d]", index, length);
            return sp;
        }
        *slot = RValue_Unset();
        ScriptArray_Index(slot, &aside, self, index, false, false);
        RValue_Free(&aside);
        return sp;
    }
    if (Property_IsObject(&aside)) {
        *slot = RValue_Undefined();
        Property_Get(slot, &aside, self, index);
        RValue_Free(&aside);
        return sp;
    }
    *slot = aside;
    Error_Raise("trying to index a variable which is not an array");
    return sp;
}

// The breakpoint word: pause for the debugger, then run the instruction it covers.
uint8_t* Break(uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    (void)operand;
    uint32_t* address = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(VMFrame_CodeBytes(f)) + f->currentInstruction);
    VMBreakpoint* entry = nullptr;
    for (int i = 0; i < kVMBreakpointCount; i++)
        if (g_VMBreakpoints[i].address == address) {
            entry = &g_VMBreakpoints[i];
            break;
        }
    // A break with no table entry, or with no condition, pauses.
    bool pause = true;
    if (entry && entry->condition && entry->conditionLength) {
        RValue r = RValue_Undefined();
        bool ok = g_VMDebug.evaluate && g_VMDebug.evaluate(entry->condition, entry->conditionLength, &r);
        double d = 0;
        uint32_t k = r.kind & kRValueKindMask;
        if (k == RVK_Number || k == RVK_Bool) d = r.real;
        else if (k == RVK_Int32) d = r.i32;
        else if (k == RVK_Int64) d = (double)r.i64;
        // A condition that cannot be evaluated pauses too. Otherwise 1 pauses and 0.4 does not; a
        // result of a non-numeric kind leaves d at 0 and runs on.
        pause = !ok || d > 0.5;
        RValue_Free(&r);
    }
    if (pause) {
        g_VMStep.stopped = true;
        g_ProfileActive = false;  // the frame's profile stops with the game
    }
    // Back to the break's own offset: once the breakpoint words are out, the word read there is
    // the covered instruction.
    f->position = f->currentInstruction;
    Debug_RemoveBreakpoints();
    if (pause && g_VMDebug.serverExists && g_VMDebug.serverExists() && g_VMDebug.pauseLoop) g_VMDebug.pauseLoop();
    g_VMCurrentFrame = f;
    uint32_t pos = f->position;
    if (pos + 4 > VMFrame_Length(f)) return sp;
    uint32_t word = VM_Read<uint32_t>(VMFrame_CodeBytes(f) + pos);
    uint32_t len = VMWord_Length(word);
    if (pos + len > VMFrame_Length(f)) {
        VM_Error(f, "Illegal instruction %08x at offset %u", word, pos);
        return sp;
    }
    // Set before the handler runs, so that a handler which branches can replace it.
    f->position = pos + len;
    if (VMWord_Opcode(word) == OP_EXTENDED && (word & 0xffff) == EXT_BREAK) {
        // The covered word is itself a break with no instruction behind it: nothing more to run.
        Debug_InsertBreakpoints();
        return sp;
    }
    sp = g_VMHandlerTable[VMWord_Opcode(word) & 31](word, sp, VMFrame_CodeBytes(f) + pos + 4, f);
    g_VMCurrentFrame = f;
    // Put back only after the covered instruction has run; earlier, the same break would be met
    // again.
    Debug_InsertBreakpoints();
    return sp;
}

} // namespace

uint8_t* DoBreak(uint32_t sub, uint32_t typeByte, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    switch (sub) {
    // Only looks at the index, which stays on the stack; 0 to 31999 pass.
    case EXT_CHKINDEX: {
        int32_t i = VM_Read<int32_t>(sp);
        if (i < 0)
            VM_Error(f, "Array index must be positive");
        else if (i >= 32000)
            VM_Error(f, "Array index must be < %d", 32000);
        return sp;
    }
    case EXT_PUSHAF: return PushAF(sp, f);
    case EXT_POPAF: return PopAF(sp, f);
    case EXT_PUSHAC: return PushAC(sp, f);
    case EXT_SETOWNER:
        // Sign-extended before it becomes unsigned: -1 gives a stamp with all 64 bits set.
        ArrayOwner_Current = (uint64_t)(int64_t)VM_Read<int32_t>(sp);
        return sp + 4;
    case EXT_ISSTATICOK: {
        // A frame without code, or without a static object, answers 0.
        ScriptObject* fo = VMFrame_Code(f) ? VM_StaticObject(f) : nullptr;
        bool ok = fo && fo->properties && fo->FindOwnById(kStaticsDoneId) != nullptr;
        sp -= 4;
        VM_Write<int32_t>(sp, ok ? 1 : 0);
        return sp;
    }
    case EXT_SETSTATIC: {
        ScriptObject* fo = VM_StaticObject(f);
        if (fo) fo->SetRealById(kStaticsDoneId, 1);
        return sp;
    }
    case EXT_SAVEAREF:
        s_savedArray = g_VMSetupArray;
        s_savedElement = g_VMSetupElement;
        return sp;
    case EXT_RESTOREAREF:
        g_VMSetupArray = s_savedArray;
        g_VMSetupElement = s_savedElement;
        // The saved pair is emptied, so a second restorearef leaves no set-up and a popaf after it
        // raises.
        s_savedArray = nullptr;
        s_savedElement = nullptr;
        return sp;
    // The tested value stays on the stack with the int32 answer pushed below it. A null pointer or
    // undefined gives 1; the number 0 does not.
    case EXT_ISNULLISH: {
        const RValue* v = VM_Slot(sp);
        uint32_t k = v->kind & kRValueKindMask;
        bool r = (k == RVK_Ptr && v->ptr == nullptr) || k == RVK_Undefined;
        sp -= 4;
        VM_Write<int32_t>(sp, r ? 1 : 0);
        return sp;
    }
    case EXT_PUSHREF: {
        if (g_VMOperandSize[typeByte & 15] != 4) {
            VM_Error(f, "Unhandled break instruction %08x", sub);
            return sp;
        }
        uint32_t op = VM_Read<uint32_t>(operand);
        // The top byte is the kind, the low 24 bits the index: 0x05000012 gives type 0x1000005 and
        // index 0x12, hence the reference 0x0100000500000012. Kind 14 has a type of its own
        // outside the sum.
        uint32_t kind = op >> 24, index = op & 0xffffff;
        uint64_t type = kind == 14 ? 0x4000001u : 0x1000000u + kind;
        sp -= 16;
        *VM_Slot(sp) = RValue_Ref((type << 32) | index);
        return sp;
    }
    case EXT_BREAK: return Break(sp, operand, f);
    default:
        VM_Error(f, "Unhandled break instruction %08x", sub);
        return sp;
    }
}
