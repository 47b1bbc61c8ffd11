// The with statement: pushenv saves self and other in a with frame on the value stack and makes each target
// instance self in turn; popenv moves to the next one or restores.
//
// With frame: five 8-byte words, from the top, so that the frame has one size at every position of the code:
//   single form: the next instance to run or zero, two zero words, the saved other, the saved self;
//   array form:  -1, a cursor into a heap array, the array's start, the saved other, the saved self
//                (the array holds a zero word, then the instances still to run; consumed from its end).
#include <vector>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMVerify.h"
#include "script/ScriptHost.h"

namespace {

constexpr uint64_t kArrayFormWord = ~0ull;
constexpr uint32_t kFrameBytes = kVMWithFrameBytes;

inline uint8_t* PushWord(uint8_t* sp, uint64_t w) {
    sp -= 8;
    VM_Write<uint64_t>(sp, w);
    return sp;
}

inline uint64_t Word(const void* p) { return (uint64_t)(uintptr_t)p; }

// Writes the frame for the instances found (in the order found) and makes the first to run self; with none,
// branches to the matching popenv, which restores.
uint8_t* EnterWith(uint8_t* sp, VMFrame* frame, uint32_t word, const std::vector<ScriptObject*>& found,
                   CInstance* newOther) {
    sp = VM_EnsureStack(sp, frame, kFrameBytes + 8);
    sp = PushWord(sp, Word(frame->self));
    sp = PushWord(sp, Word(frame->other));
    size_t n = found.size();
    if (n >= 3) {
        uint64_t* array = static_cast<uint64_t*>(MemoryManager::AllocChecked(8 * n, __FILE__, __LINE__, false));
        array[0] = 0;
        for (size_t i = 0; i + 1 < n; i++) array[i + 1] = Word(found[i]);
        sp = PushWord(sp, Word(array));
        sp = PushWord(sp, Word(array + n));
        sp = PushWord(sp, kArrayFormWord);
        frame->self = reinterpret_cast<CInstance*>(found[n - 1]);
    } else {
        sp = PushWord(sp, 0);
        sp = PushWord(sp, 0);
        sp = PushWord(sp, n == 2 ? Word(found[1]) : 0);
        if (n >= 1) frame->self = reinterpret_cast<CInstance*>(found[0]);
    }
    if (n == 0) {
        VM_JumpFrom(frame, frame->currentInstruction, word);
        return sp;
    }
    frame->other = newOther;
    return sp;
}

// Self made the struct or instance obj for one run of the block.
uint8_t* EnterObject(uint8_t* sp, VMFrame* frame, uint32_t word, ScriptObject* obj) {
    std::vector<ScriptObject*> one{obj};
    return EnterWith(sp, frame, word, one, frame->self);
}

void Collect(int32_t target, VMFrame* frame, std::vector<ScriptObject*>* out) {
    if (g_ScriptHost.collectWithTargets)
        g_ScriptHost.collectWithTargets(target, VM_SelfObject(frame), VM_OtherObject(frame), out);
}

} // namespace

// True when the instruction before the running pushenv writes the constant -9: the only form whose value below
// the bytecode check has seen taken (a computed target of -9 would take a value the check never saw).
static bool ConstantTargetBefore(VMFrame* f)
{
    uint32_t pos = f->currentInstruction;
    if (!f->facts || !VMFrame_OffsetMap(f) || !VMFrame_CodeBytes(f)) return false;
    for (uint32_t p = pos; p >= 4;) {
        p -= 4;
        if (VMFrame_OffsetMap(f)[p / 4] < 0) continue;
        int32_t value = 0;
        return VM_PushedConstant(VMFrame_CodeBytes(f), p, pos, &value) && value == -9;
    }
    return false;
}

VM_HANDLER(DoPushEnv)
{
    (void)operand;
    uint32_t stackBytes = (uint32_t)((uint8_t*)frame->callRecord - sp);
    std::vector<ScriptObject*> none;
    if (word & 0x00800000u) {
        if (stackBytes < 16 || RValue_GetKind(VM_Slot(sp)) != RVK_Struct) {
            VM_Error(frame, "FOo");
            return sp;
        }
        ScriptObject* obj = VM_Slot(sp)->obj;
        RValue_Clear(VM_Slot(sp));
        sp += 16;
        if (!obj) return EnterWith(sp, frame, word, none, frame->self);
        return EnterObject(sp, frame, word, obj);
    }
    if (stackBytes < 4) {
        VM_Error(frame, "pushenv without a target on the stack");
        return sp;
    }
    int32_t target = VM_Read<int32_t>(sp);
    sp += 4;
    if (target == -9) {
        if (stackBytes < 20 || !ConstantTargetBefore(frame)) {
            VM_Error(frame, "invalid with reference");
            return sp;
        }
        RValue v;
        memcpy(&v, sp, 16);
        *VM_Slot(sp) = RValue_Undefined();
        sp += 16;
        switch (RValue_GetKind(&v)) {
            case RVK_Number: case RVK_String: case RVK_Int32: case RVK_Int64: case RVK_Bool:
                target = RValue_ToInt32(&v);
                RValue_Free(&v);
                break;
            case RVK_Ref:
                target = (int32_t)RefHandle_Index(v.bits);
                break;
            case RVK_Struct:
                if (!v.obj) return EnterWith(sp, frame, word, none, frame->self);
                return EnterObject(sp, frame, word, v.obj);
            case RVK_Undefined:
                return EnterWith(sp, frame, word, none, frame->self);
            default:
                RValue_Free(&v);
                VM_Error(frame, "invalid with reference");
                return sp;
        }
    }
    switch (target) {
        case -1: case -6: {
            CInstance* self = frame->self;
            sp = EnterObject(sp, frame, word, VM_SelfObject(frame));
            frame->other = self;
            return sp;
        }
        case -2: {
            CInstance* self = frame->self;
            CInstance* other = frame->other;
            sp = EnterObject(sp, frame, word, reinterpret_cast<ScriptObject*>(other));
            frame->other = self;
            return sp;
        }
        case -5:
            VM_Error(frame, "Cannot use global in with statement");
            return sp;
        case -7:
            VM_Error(frame, "Cannot use local in with statement");
            return sp;
        default:
            break;
    }
    std::vector<ScriptObject*> found;
    if (target >= 0 || target == -3) Collect(target, frame, &found);
    return EnterWith(sp, frame, word, found, frame->self);
}

VM_HANDLER(DoPopEnv)
{
    (void)operand;
    uint32_t stackBytes = (uint32_t)((uint8_t*)frame->callRecord - sp);
    if (stackBytes < kFrameBytes) {
        VM_Error(frame, "popenv without a with frame on the stack");
        return sp;
    }
    bool breakForm = ((word >> 16) & 0xff) == 0xf0;
    uint64_t top = VM_Read<uint64_t>(sp);
    if (top == kArrayFormWord) {
        uint64_t* cursor = reinterpret_cast<uint64_t*>(VM_Read<uint64_t>(sp + 8));
        uint64_t* start = reinterpret_cast<uint64_t*>(VM_Read<uint64_t>(sp + 16));
        if (!breakForm) {
            cursor--;
            if (*cursor != 0) {
                VM_Write<uint64_t>(sp + 8, Word(cursor));
                frame->self = reinterpret_cast<CInstance*>(*cursor);
                VM_JumpFrom(frame, frame->currentInstruction, word);
                return sp;
            }
        }
        MemoryManager::Free(start);
    } else if (!breakForm && top != 0) {
        VM_Write<uint64_t>(sp, 0);
        frame->self = reinterpret_cast<CInstance*>(top);
        VM_JumpFrom(frame, frame->currentInstruction, word);
        return sp;
    }
    frame->other = reinterpret_cast<CInstance*>(VM_Read<uint64_t>(sp + 24));
    frame->self = reinterpret_cast<CInstance*>(VM_Read<uint64_t>(sp + 32));
    return sp + kFrameBytes;
}
