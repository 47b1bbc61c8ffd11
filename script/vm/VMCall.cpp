// Script calls without native recursion, returns, callv and calls of callable values from native code.
#include "script/vm/VMCall.h"
#include "script/vm/VMCallInline.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "datafile/OPTN.h"
#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMHandlers.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "script/ScriptHost.h"

int32_t g_VMNewDepth = 0;
thread_local constinit const char* t_VMAheadFloor = nullptr;

ScriptObject* Locals_Outer(const ScriptObject* locals) { return locals ? locals->recyclePrev : nullptr; }

void Locals_SetOuter(ScriptObject* locals, ScriptObject* environment) {
    if (locals) locals->recyclePrev = environment;
}

namespace {

// The object that slot `slot` of an object (a fixed slot or its map entry) holds as a struct value, or null.
ScriptObject* ObjectInSlot(const ScriptObject* o, int32_t slot) {
    const RValue* v = o ? o->FindOwnById(slot) : nullptr;
    return v && RValue_GetKind(v) == RVK_Struct ? v->obj : nullptr;
}

} // namespace

[[gnu::noinline]] ScriptObject* VM_TakePooledLocals(const LocalsLayout* layout) {
    return Locals_TakePooledAtHand(layout);
}

// A method bound to a struct carries it as its environment: the Locals object links to it (argument scope -13
// follows that link), so such a call gets a Locals object even when its code has no locals.
ScriptObject* VM_MethodLocals(CodeBlock* code, ScriptObject* environment) {
    const BytecodeRecord* bc = code->bytecode;
    ScriptObject* locals = code->localCount >= 1 && bc && bc->localLayout
                               ? Locals_CreateSlots(bc->localLayout)
                               : Locals_Create(code->localCount >= 1 ? code->localCount : 1);
    if (environment) Locals_SetOuter(locals, environment);
    return locals;
}

void VM_MaterializeHeldLocals(VMFrame* frame, VMCallRecord* r) {
    const LocalsLayout* layout = frame->viewLayout;
    RValue* held = frame->viewSlots;
    ScriptObject* locals = Locals_CreateSlots(layout);
    for (uint32_t i = 0; i < layout->count; i++) {
        // The values move (a Locals object without its slot array keeps them in its property map).
        RValue* slot = locals->localsLayout == layout ? &locals->slots[i] : locals->SlotForId(layout->ids[i]);
        if (slot) *slot = held[i];
        else RValue_Free(&held[i]);
        held[i] = RValue_Unset();
    }
    g_HeldLocalsTop = held;
    frame->locals = locals;
    frame->localsSupplied = 0;
    VMFrame_ViewLocals(frame, locals);
    // The caller goes on with the object as its own, to give back when it returns.
    r->callerLocals = locals;
    r->callerLocalsSupplied = 0;
    r->callerViewLayout = frame->viewLayout;
    r->callerViewSlots = frame->viewSlots;
}

RValue* VM_EnclosingArgument(VMFrame* frame, int32_t k, int32_t depth) {
    ScriptObject* o = frame->locals;
    for (int32_t i = 0; i < depth && o; i++) o = Locals_Outer(o);
    ScriptObject* holderOwner = ObjectInSlot(o, 0);
    RValue* holder = holderOwner && k >= 0 ? holderOwner->FindOwnById(1) : nullptr;
    if (!holder) return nullptr;
    switch (RValue_GetKind(holder)) {
        case RVK_Array: {
            ScriptArray* a = holder->arr;
            return a && k < a->length ? &a->items[k] : nullptr;
        }
        case RVK_Struct:
            return holder->obj ? holder->obj->FindOwnById(k) : nullptr;
        default:
            return nullptr;
    }
}

bool RValue_IsCallable(const RValue* v) {
    double number = 0;
    switch (RValue_GetKind(v)) {
        case RVK_Struct:
            return v->obj && v->obj->objectKind == kObjectKind_Method;
        case RVK_Ref:
            return RefHandle_Type(v->bits) == REF_Script;
        case RVK_Number:
        case RVK_Bool:
            number = v->real;
            break;
        case RVK_Int32:
            number = v->i32;
            break;
        case RVK_Int64:
            number = (double)v->i64;
            break;
        default:
            return false;
    }
    int64_t index = Double_Trunc64(number);
    if (index >= 0 && index < BuiltinFunctionCount) return true;
    return index >= kFunctionIdScriptBase && index < INT32_MAX && Script_Exists((int32_t)index);
}

namespace {

// A function id named by a number-like value or a script ref; false for other kinds.
bool FunctionIdOf(const RValue* v, int32_t* id) {
    switch (RValue_GetKind(v)) {
        case RVK_Number: case RVK_Bool: {
            int64_t t = Double_Trunc64(v->real);
            *id = t >= INT32_MIN && t <= INT32_MAX ? (int32_t)t : INT32_MIN;
            return true;
        }
        case RVK_Int32:
            *id = v->i32;
            return true;
        case RVK_Int64:
            *id = RValue_ToInt32(v);
            return true;
        case RVK_Ref:
            if (RefHandle_Type(v->bits) != REF_Script) return false;
            *id = (int32_t)RefHandle_Index(v->bits);
            return true;
        default:
            return false;
    }
}

bool FunctionIdExists(int32_t id) {
    if (id >= 0 && id < BuiltinFunctionCount) return BuiltinFunctionTable[id].function != nullptr;
    return VM_ScriptOfFunction(id) != nullptr;
}

// What a callable resolves to: a script to enter, or a native function to call.
struct CallTarget {
    ScriptRecord* record = nullptr;
    BuiltinFunction* native = nullptr;
    int32_t nativeArgCount = -1;  // the count native is declared with (-1: any)
    ScriptMethod* method = nullptr;
    ScriptObject* boundSelf = nullptr;
    bool fromNumber = false;
};

// The target of a method object (its function: a function id, or a native function).
void TargetOfMethod(ScriptMethod* m, CallTarget* t) {
    t->method = m;
    if (RValue_GetKind(&m->boundSelf) == RVK_Struct) t->boundSelf = m->boundSelf.obj;
    if (m->nativeFunction) {
        t->native = m->nativeFunction;
        t->nativeArgCount = m->nativeArgCount;
        return;
    }
    int32_t id;
    if (!FunctionIdOf(&m->function, &id)) return;
    if (id >= 0 && id < BuiltinFunctionCount) {
        t->native = BuiltinFunctionTable[id].function;
        t->nativeArgCount = BuiltinFunctionTable[id].argCount;
    } else {
        t->record = VM_ScriptOfFunction(id);
    }
}

// The first instance the iterator yields for a ref's number, or null.
ScriptObject* InstanceOfRef(const RValue* v, VMFrame* frame) {
    if (!g_ScriptHost.firstOfTarget) return nullptr;
    return g_ScriptHost.firstOfTarget((int32_t)RefHandle_Index(v->bits), VM_SelfObject(frame), VM_OtherObject(frame));
}

// The result of a call in place of its argc arguments at args (pushed when there are none).
inline uint8_t* PlaceResult(uint8_t* args, int32_t argc, const RValue& result) {
    uint8_t* slot = args + 16 * (argc - 1);
    memcpy(slot, &result, 16);
    return slot;
}

} // namespace

namespace {

// VM_CallNative's body. Padded: the callee declares more arguments than argc, and is called through
// Function_CallPadded; otherwise fn directly, declared unread (the hot path keeps only fn across the container
// push).
template <bool Padded>
__attribute__((always_inline)) inline uint8_t* CallNative(BuiltinFunction* fn, int32_t declared, CInstance* self,
                                                          CInstance* other, int32_t argc, uint8_t* args,
                                                          VMFrame* frame) {
    RValue result = RValue_Undefined();
    RValue* a = reinterpret_cast<RValue*>(args);
    GC_PushContainer(nullptr);
    // A throw out of the built-in leaves its argument slots behind (the catch resets the stack above them):
    // their references are released first.
    try {
        if constexpr (Padded) Function_CallPadded(fn, declared, result, self, other, argc, a);
        else fn(result, self, other, argc, a);
    } catch (...) {
        GC_PopContainer();
        g_VMCurrentFrame = frame;
        RValue_Free(&result);  // what the built-in had put there before it raised
        for (int32_t i = 0; i < argc; i++) RValue_Clear(&a[i]);
        throw;
    }
    GC_PopContainer();
    g_VMCurrentFrame = frame;
    if (g_ExceptionResume.resume) {
        RValue_Free(&result);
        for (int32_t i = 0; i < argc; i++) RValue_Clear(&a[i]);
        return args;
    }
    for (int32_t i = 0; i < argc; i++) RValue_Clear(&a[i]);
    return PlaceResult(args, argc, result);
}

__attribute__((noinline)) uint8_t* CallNativePadded(const BuiltinFunctionEntry* callee, CInstance* self,
                                                    CInstance* other, int32_t argc, uint8_t* args, VMFrame* frame) {
    return CallNative<true>(callee->function, callee->argCount, self, other, argc, args, frame);
}

} // namespace

uint8_t* VM_CallNative(const BuiltinFunctionEntry* callee, CInstance* self, CInstance* other, int32_t argc,
                       uint8_t* args, VMFrame* frame) {
    if (callee->argCount > argc) [[unlikely]] return CallNativePadded(callee, self, other, argc, args, frame);
    return CallNative<false>(callee->function, -1, self, other, argc, args, frame);
}

uint8_t* VM_RefuseCall(uint8_t* args, int32_t argc) {
    RValue* a = reinterpret_cast<RValue*>(args);
    for (int32_t i = 0; i < argc; i++) RValue_Clear(&a[i]);
    return PlaceResult(args, argc, RValue_Undefined());
}

bool VM_CheckCallee(CodeBlock* code, BytecodeRecord* bc, VMFrame* frame)
{
    VM_PredecodeBlock(code);
    uint32_t length = bc->length & ~3u;
    int32_t start = code->startOffset;
    if (start < 0 || (uint32_t)start > length || (start & 3) || bc->offsetMap[start / 4] < 0) {
        VM_Error(frame, "Execution starts at offset %d, which is not an instruction", start);
        return false;
    }
    if (!VM_CheckCode(frame, bc, (uint32_t)start, code->name)) return false;
    code->checkedBytecode = bc;
    code->checkedStart = start;
    code->checkedEpoch = g_BytecodeEpoch;
    code->startIndex = (uint32_t)bc->offsetMap[start / 4];
    code->startLength = (uint32_t)start < length ? VMWord_Length(VM_Read<uint32_t>(bc->code + start)) : 0;
    // Code whose flags ask for Locals that outlive the call (an arguments object, method Locals kept) or for
    // none of its own keeps the Locals objects.
    code->heldLocals = bc->localsHeldable && code->localCount >= 1 && !(code->flags & 0x7u);
    code->quickLocals = code->heldLocals                   ? VMQuickLocals::Held
                        : (code->flags & kCodeFlag_NoLocals) ? VMQuickLocals::Shared
                        : code->localCount < 1               ? VMQuickLocals::None
                        : bc->localLayout                    ? VMQuickLocals::Pooled
                                                             : VMQuickLocals::Full;
    code->quickLayout = bc->localLayout;
    code->methodLocalsSupplied = (code->flags & kCodeFlag_KeepMethodLocals) ? 1 : 0;
    code->callFacts = VM_FactsOf(code, bc, (uint32_t)start, code->startIndex);
    code->enteredFacts = code->callFacts;
    code->enteredFacts.position += code->startLength;
    if (code->startLength) code->enteredFacts.handlerIndex++;
    code->startAt = bc->code + start;
    return true;
}

void VM_ReleaseTries(VMCallRecord* r) {
    while (TryRecord* t = r->tryRecord) {
        r->tryRecord = t->previous;
        MemoryManager::Free(t);
    }
}

void VM_CorruptStack(VMFrame* frame) {
    // A corrupt value stack: nothing of it can be trusted, so the activation ends.
    const char* name = VMFrame_Name(frame);
    VM_Error(frame, "The value stack is corrupt: no call record at the end of %s", name ? name : "");
    VM_EndActivation(frame);
}

namespace {

// A returned slot of type t widened to a full value (the reference of a string moves into it).
RValue WidenSlot(uint32_t t, const uint8_t* sp) {
    switch (t) {
        case VT_DOUBLE: return RValue_Real(VM_Read<double>(sp));
        case VT_FLOAT: return RValue_Real(VM_Read<float>(sp));
        case VT_INT32: return RValue_Int32(VM_Read<int32_t>(sp));
        case VT_INT64: return RValue_Int64(VM_Read<int64_t>(sp));
        case VT_BOOL: return RValue_Bool(VM_Read<int32_t>(sp) != 0);
        case VT_STRING: {
            RValue v = RValue_Undefined();
            v.str = VM_Read<ScriptString*>(sp);
            if (v.str) v.kind = RVK_String;
            return v;
        }
        default: return RValue_Undefined();
    }
}

uint32_t SlotSize(uint32_t t) {
    switch (t) {
        case VT_DOUBLE: case VT_INT64: case VT_STRING: return 8;
        case VT_FLOAT: case VT_INT32: case VT_BOOL: return 4;
        default: return 16;
    }
}

} // namespace

uint8_t* VM_CallScript(ScriptRecord* record, int32_t argc, uint8_t* args, VMFrame* frame, ScriptObject* locals) {
    return VM_EnterScript(record, argc, args, frame, locals);
}

uint8_t* VM_PopCallFrame(uint8_t* sp, VMFrame* frame) { return VM_LeaveScript(sp, frame); }

bool VM_PopRanOffCall(VMFrame* frame, uint8_t** sp) {
    if (frame->nestedCalls <= 0 || !frame->callRecord || !VMCallRecord_OfScriptCall(frame->callRecord)) return false;
    uint8_t* above = VM_PopCallFrame(*sp, frame);
    if (frame->position >= VMFrame_Length(frame) && frame->nestedCalls < 0) return false;
    *sp = above - 16;
    RValue zero = RValue_Real(0);
    memcpy(*sp, &zero, 16);
    return true;
}

void VM_UnwindCalls(VMFrame* frame) {
    // The records, not the count, say what is open: an activation ended after an error clears the count.
    while (frame->callRecord && VMCallRecord_OfScriptCall(frame->callRecord) &&
           frame->callRecord->marker == VM_CALLRECORD_MARKER)
        VM_PopCallFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
    frame->nestedCalls = 0;
    // Tries of the frame's own code that it left without unhooking end with it.
    if (VMCallRecord* r = frame->callRecord; r && r->marker == VM_CALLRECORD_MARKER) {
        while (TryRecord* t = r->tryRecord) {
            r->tryRecord = t->previous;
            MemoryManager::Free(t);
        }
    }
}

bool VM_UnwindToHandler(VMFrame* frame) {
    VMCallRecord* r = frame->callRecord;
    int32_t pops = 0;
    while (r && r->marker == VM_CALLRECORD_MARKER) {
        if (TryRecord_ChainHasHandler(r->tryRecord)) break;
        if (!VMCallRecord_OfScriptCall(r) || r->callerRecord < 0) return false;
        r = VMCallRecord_Caller(r);
        pops++;
    }
    if (!r || r->marker != VM_CALLRECORD_MARKER || pops > frame->nestedCalls) return false;
    if (pops > 0) VM_ReleaseCallerLevels(frame, pops);
    for (int32_t i = 0; i < pops; i++) VM_PopCallFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
    return true;
}

// ---- Handlers ----

namespace {

// The script call of callv: entered for self and other, with a Locals object of the callee's own (see
// VM_EnterCode). Returns what VM_EnterScript returns.
__attribute__((always_inline)) inline uint8_t* EnterMethod(ScriptRecord* record, int32_t argc, uint8_t* args,
                                                           VMFrame* frame, CInstance* self, CInstance* other,
                                                           ScriptObject* environment) {
    VMMethodEntry entry{self, other, environment};
    return VM_EnterCode<true>(record, argc, args, frame, nullptr, &entry);
}

// The variable id of a name, given the id found before: kept while the name table still names it so (the
// table is made afresh when game data is loaded again), else looked up; -1 while the name is unknown.
int32_t KnownVariableId(const char* name, int32_t before) {
    if (before >= 0) {
        const char* known = Variable_GetName(before);
        if (known && strcmp(known, name) == 0) return before;
    }
    return Variable_FindId(name);
}

// The script a callable names when it is a plain number naming an existing script, else null. Such a call
// needs no method object: no bound self, no bound arguments, and no switch of other.
__attribute__((always_inline)) inline ScriptRecord* ScriptOfNumber(const RValue* callable) {
    if (RValue_GetKind(callable) != RVK_Number) return nullptr;
    int64_t id = Double_Trunc64(callable->real);
    return id >= kFunctionIdScriptBase && id <= INT32_MAX ? VM_ScriptOfFunction(id) : nullptr;
}

// The script a script reference names when it exists, else null.
__attribute__((always_inline)) inline ScriptRecord* ScriptOfReference(const RValue* callable) {
    if (RValue_GetKind(callable) != RVK_Ref || RefHandle_Type(callable->bits) != REF_Script) return nullptr;
    int32_t id = RefHandle_Index(callable->bits);
    return id >= kFunctionIdScriptBase ? VM_ScriptOfFunction(id) : nullptr;
}

inline bool NumberLike(uint32_t kind) { return kind == RVK_Number || kind == RVK_Int32 || kind == RVK_Int64; }

// The callable that a call through a local last found a script for on this thread (its kind and payload), with
// the script and the table it was found in (its address and epoch: the table's count changes only with them).
// The script depends on nothing else, so a local holding the same callable takes it from here: the way into the
// call then waits on no conversion of the number and no read of the table through it, which it would otherwise
// do before anything of the callee can be read (the compare only decides a branch).
struct LocalCallableMemo {
    uint64_t bits = 0;
    uint32_t kind = 0;
    uint32_t epoch = 0;
    uintptr_t table = 1;  // no table's address: an unfilled memo holds no callable
    ScriptRecord* record = nullptr;
};
thread_local constinit LocalCallableMemo t_LocalCallable;

// The script a local's callable names (ScriptOfNumber, then ScriptOfReference; a reference alone unless
// NumberToo), else null.
template <bool NumberToo>
__attribute__((always_inline)) inline ScriptRecord* ScriptOfCallable(const RValue* local) {
    ScriptRecord* record = NumberToo ? ScriptOfNumber(local) : nullptr;
    return record ? record : ScriptOfReference(local);
}
// ScriptOfCallable from the memo, when the local holds the memo's callable and the table is the one it was found
// in; else null (the callable may name none).
template <bool NumberToo>
__attribute__((always_inline)) inline ScriptRecord* MemoScriptOf(const RValue* local) {
    const LocalCallableMemo& m = t_LocalCallable;
    if (local->bits == m.bits && local->kind == m.kind && (NumberToo || local->kind == RVK_Ref) &&
        m.table == (uintptr_t)g_Scripts && m.epoch == g_ScriptTableEpoch) [[likely]] {
        ScriptRecord* record = m.record;
        assert(record && record == ScriptOfCallable<NumberToo>(local));
        if (!record) __builtin_unreachable();  // a filled memo holds a script
        return record;
    }
    return nullptr;
}
// ScriptOfCallable, kept in the memo when found.
template <bool NumberToo>
__attribute__((always_inline)) inline ScriptRecord* FindScriptOf(const RValue* local) {
    ScriptRecord* record = ScriptOfCallable<NumberToo>(local);
    if (record) t_LocalCallable = {local->bits, local->kind, g_ScriptTableEpoch, (uintptr_t)g_Scripts, record};
    return record;
}
// The memo's script when it holds the callable, else (Find) the one found for it.
template <bool NumberToo, bool Find>
__attribute__((always_inline)) inline ScriptRecord* ScriptOfLocalCallable(const RValue* local) {
    return Find ? FindScriptOf<NumberToo>(local) : MemoScriptOf<NumberToo>(local);
}

// callv of a script reference run for a ptr self value: the value's reference is released once the callee's
// first instruction ran.
[[gnu::noinline]] uint8_t* CallReferenceForPtr(ScriptRecord* record, int32_t argc, uint8_t* sp, VMFrame* frame) {
    RValue selfValue;
    memcpy(&selfValue, sp + 16, 16);
    *VM_Slot(sp) = RValue_Undefined();
    *VM_Slot(sp + 16) = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&selfValue};
    CInstance* self = reinterpret_cast<CInstance*>(selfValue.obj);
    return VM_RunCalleeStart(EnterMethod(record, argc, sp + 32, frame, self, frame->other, nullptr), frame);
}

// A method call of a script for self (other stays) entered, and the callee's first instruction run: the quick
// way where it serves, else the full way out of line (so that the quick one needs no register saves). OwnSelf: self
// is the frame's own.
// The frame's position stands past the callv (4 bytes long), which a fused run that ends in it has set; the current
// instruction may be stale (the fused call handlers find their place from their operand and do not write it).
// skipped: how many handlers of a fused run lie before the callv. Only the full way makes the callv current and
// moves the handler index (errors name the callv); the quick way's callee sets both anew, and the return takes the
// caller's handler index from its position.
// OwnSelf: the full way reads self from the frame (so that the quick way holds no register for it).
template <bool OwnSelf>
[[gnu::noinline]] uint8_t* CallMethodFull(ScriptRecord* record, int32_t argc, uint8_t* args, VMFrame* frame,
                                          CInstance* self, uint32_t skipped) {
    if constexpr (OwnSelf) self = frame->self;
    frame->currentInstruction = frame->position - 4;
    frame->handlerIndex += skipped;
    return VM_RunCalleeStart(EnterMethod(record, argc, args, frame, self, frame->other, nullptr), frame);
}
template <bool OwnSelf = false>
__attribute__((always_inline)) inline uint8_t* CallMethod(ScriptRecord* record, int32_t argc, uint8_t* args,
                                                          VMFrame* frame, CInstance* self, uint32_t skipped = 0) {
    assert(VMWord_Opcode(VM_Read<uint32_t>(VMFrame_CodeBytes(frame) + frame->position - 4)) == OP_CALLV);
    const CodeBlock* entered;
    if (uint8_t* callee = VM_EnterQuick<true, !OwnSelf>(record, argc, args, frame, self, &entered, skipped)) [[likely]]
        return VM_RunEnteredStart(callee, frame, entered);
    return CallMethodFull<OwnSelf>(record, argc, args, frame, OwnSelf ? nullptr : self, skipped);
}

[[gnu::noinline]] void CallValueShortStack(VMFrame* frame, int32_t argc) {
    VM_Error(frame, "callv with %d arguments but the stack holds fewer", argc);
}

// callv of any callable but the plain forms CallValue takes itself: method objects (bound self, bound
// arguments, a "length" to pad to, the switch of other), function numbers of built-ins, other self values.
[[gnu::noinline]] uint8_t* CallValueGeneral(int32_t argc, uint8_t* sp, VMFrame* frame);

// callv: callable on top, then the self value, then argc arguments.
__attribute__((always_inline)) inline uint8_t* CallValue(uint32_t word, uint8_t* sp, VMFrame* frame) {
    int32_t argc = (int32_t)(word & 0xffff);
    if (!VM_StackHolds(sp, frame, (int64_t)argc + 2)) [[unlikely]] {
        CallValueShortStack(frame, argc);
        return sp;
    }
    // A script named by number, run for the frame's self (a number-like self value).
    if (ScriptRecord* record = ScriptOfNumber(VM_Slot(sp)); record && NumberLike(RValue_GetKind(VM_Slot(sp + 16)))) {
        *VM_Slot(sp) = RValue_Undefined();
        *VM_Slot(sp + 16) = RValue_Undefined();
        return CallMethod<true>(record, argc, sp + 32, frame, frame->self);
    }
    // A script reference (no method object: no bound self or arguments, no switch of other) run for a struct or
    // ptr self value, or for the frame's self: what the general path makes of it, without its lookups.
    if (ScriptRecord* record = ScriptOfReference(VM_Slot(sp))) {
        uint32_t sk = RValue_GetKind(VM_Slot(sp + 16));
        // A number or struct self value holds nothing to release: its slot is only cleared.
        if (NumberLike(sk) || sk == RVK_Struct) {
            CInstance* self = sk == RVK_Struct ? reinterpret_cast<CInstance*>(VM_Slot(sp + 16)->obj) : frame->self;
            *VM_Slot(sp) = RValue_Undefined();
            *VM_Slot(sp + 16) = RValue_Undefined();
            return CallMethod(record, argc, sp + 32, frame, self);
        }
        if (sk == RVK_Ptr) return CallReferenceForPtr(record, argc, sp, frame);
    }
    return CallValueGeneral(argc, sp, frame);
}

uint8_t* CallValueGeneral(int32_t argc, uint8_t* sp, VMFrame* frame) {
    RValue callable, selfValue;
    memcpy(&callable, sp, 16);
    memcpy(&selfValue, sp + 16, 16);
    uint8_t* args = sp + 32;
    // The callable and the self value leave the stack now; the references stay with the copies until the end.
    *VM_Slot(sp) = RValue_Undefined();
    *VM_Slot(sp + 16) = RValue_Undefined();
    struct Release {
        RValue* a; RValue* b;
        ~Release() { RValue_Free(a); RValue_Free(b); }
    } release{&callable, &selfValue};

    CallTarget t;
    int32_t id;
    if (FunctionIdOf(&callable, &id)) {
        if (!FunctionIdExists(id)) {
            Error_Raise("attempting to call invalid function with script index %d", id);
            return VM_RefuseCall(args - 16, argc + 1);
        }
        t.fromNumber = true;
        if (id < kFunctionIdScriptBase) {
            t.native = BuiltinFunctionTable[id].function;
            t.nativeArgCount = BuiltinFunctionTable[id].argCount;
        } else {
            t.record = VM_ScriptOfFunction(id);
        }
    } else if (RValue_GetKind(&callable) == RVK_Struct && callable.obj &&
               callable.obj->objectKind == kObjectKind_Method) {
        TargetOfMethod(static_cast<ScriptMethod*>(callable.obj), &t);
    } else {
        if (RValue_IsUnset(&callable)) Error_ThrowReferenceError("Invalid callv target");
        else if (!g_VMBadRefsIgnore) Error_Raise("Invalid callv target #2");
        return VM_RefuseCall(args - 16, argc + 1);
    }

    // Bound arguments of the method go before the stacked ones.
    if (t.method) {
        static int32_t boundId = -1;
        boundId = KnownVariableId("[[BoundArgs]]", boundId);
        RValue* bound = boundId >= 0 ? t.method->FindOwnById(boundId) : nullptr;
        if (bound && RValue_GetKind(bound) == RVK_Struct && bound->obj && bound->obj->slots &&
            bound->obj->slotCount > 1 && RValue_GetKind(&bound->obj->slots[1]) == RVK_Array && bound->obj->slots[1].arr) {
            ScriptArray* a = bound->obj->slots[1].arr;
            int32_t n = (int32_t)a->length;
            if (n > 0) {
                int64_t off = args - sp;
                sp = VM_EnsureStack(sp, frame, 16ull * (uint64_t)n);
                args = sp + off;
                uint8_t* area = args - 16 * n;
                RValue* dst = reinterpret_cast<RValue*>(area);
                for (int32_t i = n - 1; i >= 0; i--) RValue_Copy(&dst[i], &a->items[i]);
                args = area;
                argc += n;
            }
        }
    }

    CInstance* fself = frame->self;
    CInstance* fother = frame->other;
    auto selfFromValue = [&](CInstance* fallback) -> CInstance* {
        switch (RValue_GetKind(&selfValue)) {
            case RVK_Number: case RVK_Int32: case RVK_Int64: return fself;
            case RVK_Ptr: case RVK_Struct: return reinterpret_cast<CInstance*>(selfValue.obj);
            case RVK_Ref: {
                ScriptObject* o = InstanceOfRef(&selfValue, frame);
                return o ? reinterpret_cast<CInstance*>(o) : fallback;
            }
            default: return fallback;
        }
    };

    if (!t.record) {
        if (!t.native) {
            Error_Raise("Invalid callv target #1");
            return VM_RefuseCall(args - 16, argc + 1);
        }
        CInstance* self = fself;
        if (t.boundSelf) {
            self = reinterpret_cast<CInstance*>(t.boundSelf);
        } else if (RValue_GetKind(&selfValue) == RVK_Ref) {
            ScriptObject* o = InstanceOfRef(&selfValue, frame);
            if (!o) {
                Error_Raise("Unable to get object for index %d\n", (int)RefHandle_Index(selfValue.bits));
                return VM_RefuseCall(args - 16, argc + 1);
            }
            self = reinterpret_cast<CInstance*>(o);
        } else {
            self = selfFromValue(fself);
        }
        const BuiltinFunctionEntry callee{nullptr, t.native, t.nativeArgCount};
        return VM_CallNative(&callee, self, fself, argc, args, frame);
    }

    // A method whose "length" is a number above the count gets undefined arguments up to it.
    if (t.method) {
        static int32_t lengthId = -1;
        lengthId = KnownVariableId("length", lengthId);
        const RValue* length = lengthId >= 0 ? t.method->FindOwnById(lengthId) : nullptr;
        uint32_t lk = length ? RValue_GetKind(length) : RVK_Undefined;
        if (lk == RVK_Number || lk == RVK_Int32 || lk == RVK_Int64) {
            double n = RValue_ToReal(length);
            if (n > argc) {
                int32_t count = n < (double)INT32_MAX ? (int32_t)n : INT32_MAX;
                uint64_t need = 16ull * (uint64_t)(count - argc);
                int64_t off = args - sp;
                sp = VM_EnsureStack(sp, frame, need);
                args = sp + off;
                // A stack that could not grow (reported) gets no call.
                if ((uint64_t)(args - frame->stack) < need) return VM_RefuseCall(args - 16, argc + 1);
                if (count > argc) args = VM_PadArguments(args, argc, count);
                argc = count;
            }
        }
    }

    bool otherSwitch = !t.fromNumber && !(g_GameOptions.flags & (1ull << 32));
    CInstance* self;
    CInstance* other;
    if (!t.boundSelf) {
        other = otherSwitch ? fself : fother;
        self = selfFromValue(nullptr);
    } else {
        self = reinterpret_cast<CInstance*>(t.boundSelf);
        other = otherSwitch ? selfFromValue(fother) : fother;
    }
    return EnterMethod(t.record, argc, args, frame, self, other, t.boundSelf);
}

} // namespace

// callv, and call of a variable: the predecoder's handler for them (DoCall's test of the form done once).
VM_HANDLER(VM_CallValue)
{
    (void)operand;
    return CallValue(word, sp, frame);
}

namespace {

// Whether the stack holds the argc arguments of a call of function number; the error is raised when it does not.
bool CallArgumentsOnStack(const uint8_t* sp, VMFrame* frame, int32_t number, int32_t argc) {
    if (VM_StackHolds(sp, frame, argc)) return true;
    VM_Error(frame, "call of function %d with %d arguments but the stack holds fewer", number, argc);
    return false;
}

} // namespace

VM_HANDLER(DoCall)
{
    uint32_t t1 = VMWord_Type1(word);
    if (VMWord_Opcode(word) == OP_CALLV || t1 == VT_VAR) return VM_CallValue(word, sp, operand, frame);
    if (t1 != VT_INT32) {
        VM_Error(frame, "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t number = VM_Read<int32_t>(operand);
    if (number >= 0 && number < kFunctionIdScriptBase) return VM_CallBuiltin(word, sp, operand, frame);
    int32_t argc = (int32_t)(word & 0xffff);
    if (!CallArgumentsOnStack(sp, frame, number, argc)) return sp;
    if (number > kFunctionIdExtensionBase) {
        RValue result = RValue_Undefined();
        if (g_ScriptHost.extensionCall)
            g_ScriptHost.extensionCall(frame->self, frame->other, number - kFunctionIdExtensionBase, argc,
                                       reinterpret_cast<RValue*>(sp), &result);
        g_VMCurrentFrame = frame;
        RValue* a = reinterpret_cast<RValue*>(sp);
        for (int32_t i = 0; i < argc; i++) RValue_Clear(&a[i]);
        return PlaceResult(sp, argc, result);
    }
    if (number == 499999) {
        if (argc == 0) {
            VM_Error(frame, "call to non-existent script\n");
            return VM_RefuseCall(sp, 0);
        }
        int32_t script = Arg_GetInt32(reinterpret_cast<RValue*>(sp), 0);
        RValue_Clear(VM_Slot(sp));
        return VM_EnterScript(VM_ScriptOfFunction(script), argc - 1, sp + 16, frame, nullptr);
    }
    return VM_EnterScript(VM_ScriptOfFunction(number), argc, sp, frame, nullptr);
}

namespace {

// VM_CallLocalValue and VM_CallLocalCallable in their forms (VM_FusedLocalSlot): the first is the handler itself,
// whose fast path makes no call; the others (CallLocalValueOut, CallLocalCallableOut) stay out of it. Each takes the
// script from the memo (LocalCallableMemo); where the memo does not hold the local's callable, its Find form finds
// the script (and keeps it), the rest as before. Each finds its place from its operand (VM_PlaceOf): a pair of
// pushes hands on to it without writing the frame's current instruction and position (PushedBeforeCall), so only
// its ways on write them: the fast path the position past the callv (CallMethod), a fallback both, as the loop
// would have them for the handler it runs.
// Slot: the local's slot in the code's own layout (VM_CallLocalValueSlot0 to 3), -1 when not known.
template <bool AnyLocals, bool Find, int32_t Slot = -1>
__attribute__((always_inline)) inline VM_HANDLER(CallLocalValueIn);
template <bool AnyLocals, bool Find> __attribute__((always_inline)) inline VM_HANDLER(CallLocalCallableIn);
template <bool AnyLocals, bool Find> [[gnu::noinline]] VM_HANDLER(CallLocalValueOut) {
    return CallLocalValueIn<AnyLocals, Find>(word, sp, operand, frame);
}
template <bool AnyLocals, bool Find> [[gnu::noinline]] VM_HANDLER(CallLocalCallableOut) {
    return CallLocalCallableIn<AnyLocals, Find>(word, sp, operand, frame);
}
// The fallbacks: the first instruction as itself (push.i.e, 4 bytes; push.l.v or push.v local.F, 8), the frame set at
// it (out of line, so that the fast path keeps no register for its place).
[[gnu::noinline]] VM_HANDLER(PushSelfValueAt) {
    VM_SetPlace(frame, VM_PlaceOf(frame, operand), 4);
    return DoPushImmediate(word, sp, operand, frame);
}
[[gnu::noinline]] VM_HANDLER(PushCallableAt) {
    VM_SetPlace(frame, VM_PlaceOf(frame, operand), 8);
    return VM_PushLocalBySpelling(word, sp, operand, frame);
}

template <bool AnyLocals, bool Find, int32_t Slot> __attribute__((always_inline)) inline VM_HANDLER(CallLocalValueIn)
{
    // push.i K; conv.i.v; push.l.v L; callv.v n: the local holds the callable (a script by number or by
    // reference), the self value is a number.
    uint32_t callvWord = VM_Read<uint32_t>(operand + 12);
    int32_t argc = (int32_t)(callvWord & 0xffff);
    RValue* local;
    if constexpr (Slot >= 0) {
        static_assert(!AnyLocals && !Find, "a slot of the code's layout is read in the first form");
        if (frame->viewLayout != frame->facts->layout) [[unlikely]]
            return VM_CallLocalValue(word, sp, operand, frame);
        assert(VM_FusedLocalSlot<false>(frame, (int32_t)(VM_Read<uint32_t>(operand + 8) & VARREF_ID_MASK), false) ==
               frame->viewSlots + Slot);
        local = VM_LaidOutSlotAt(frame->viewSlots, Slot * (uint32_t)sizeof(RValue));
    } else {
        uint32_t ref = VM_Read<uint32_t>(operand + 8);
        local = VM_FusedLocalSlot<AnyLocals>(frame, (int32_t)(ref & VARREF_ID_MASK), false);
        if constexpr (!AnyLocals) {
            if (!local) return CallLocalValueOut<true, false>(word, sp, operand, frame);
        }
    }
    ScriptRecord* record = local ? ScriptOfLocalCallable<true, Find>(local) : nullptr;
    if constexpr (!Find) {
        if (!record) return CallLocalValueOut<AnyLocals, true>(word, sp, operand, frame);
    }
    if (!record || !VM_StackHolds(sp, frame, argc)) return PushSelfValueAt(word, sp, operand, frame);
    frame->position = VM_PlaceOf(frame, operand) + 20;
    return CallMethod<true>(record, argc, sp, frame, frame->self, 3);
}

template <bool AnyLocals, bool Find> __attribute__((always_inline)) inline VM_HANDLER(CallLocalCallableIn)
{
    // The callable a local names, the self value on top of the stack, then the arguments: what CallValue's plain
    // forms take, without pushing the callable first.
    uint32_t callvWord = VM_Read<uint32_t>(operand + 4);
    int32_t argc = (int32_t)(callvWord & 0xffff);
    const RValue* local =
        VM_FusedLocalSlot<AnyLocals>(frame, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK), false);
    if constexpr (!AnyLocals) {
        if (!local) return CallLocalCallableOut<true, false>(word, sp, operand, frame);
    }
    if (local && VM_StackHolds(sp, frame, (int64_t)argc + 1)) {
        uint32_t sk = RValue_GetKind(VM_Slot(sp));
        ScriptRecord* record = nullptr;
        CInstance* self = frame->self;
        if (NumberLike(sk)) {
            record = ScriptOfLocalCallable<true, Find>(local);
        } else if (sk == RVK_Struct) {
            record = ScriptOfLocalCallable<false, Find>(local);
            self = reinterpret_cast<CInstance*>(VM_Slot(sp)->obj);
        } else if constexpr (!Find) {
            return PushCallableAt(word, sp, operand, frame);
        }
        if constexpr (!Find) {
            if (!record) return CallLocalCallableOut<AnyLocals, true>(word, sp, operand, frame);
        }
        if (record) {
            // A number or struct self value holds nothing to release: its slot is only cleared.
            *VM_Slot(sp) = RValue_Undefined();
            frame->position = VM_PlaceOf(frame, operand) + 12;
            return CallMethod(record, argc, sp + 16, frame, self, 1);
        }
    }
    // Anything else: the push as itself, and the loop goes on to the callv.
    return PushCallableAt(word, sp, operand, frame);
}

} // namespace

VM_HANDLER(VM_CallLocalValue) { return CallLocalValueIn<false, false>(word, sp, operand, frame); }
VM_HANDLER(VM_CallLocalValueSlot0) { return CallLocalValueIn<false, false, 0>(word, sp, operand, frame); }
VM_HANDLER(VM_CallLocalValueSlot1) { return CallLocalValueIn<false, false, 1>(word, sp, operand, frame); }
VM_HANDLER(VM_CallLocalValueSlot2) { return CallLocalValueIn<false, false, 2>(word, sp, operand, frame); }
VM_HANDLER(VM_CallLocalValueSlot3) { return CallLocalValueIn<false, false, 3>(word, sp, operand, frame); }
VM_HANDLER(VM_CallLocalCallable) { return CallLocalCallableIn<false, false>(word, sp, operand, frame); }

// VM_ReturnValue the full way (see VMCallInline.h).
uint8_t* VM_ReturnValueFull(RValue value, uint8_t* sp, VMFrame* frame) {
    // A running frame always has a call record.
    if (frame->nestedCalls > 0 && VMCallRecord_OfScriptCall(frame->callRecord)) {
        uint8_t* above = VM_LeaveScript(sp, frame);
        // popz.v of a value that is not unset (an unset one is its error to raise) only releases it.
        if (VM_ResultDiscarded(frame) && !RValue_IsUnset(&value)) [[likely]] {
            RValue v = value;
            RValue_Free(&v);
            VM_SkipDiscard(frame);
            return VM_RunAhead(above, frame);
        }
        uint8_t* slot = above - 16;
        memcpy(slot, &value, 16);
        return VM_RunAhead(slot, frame);
    }
    sp -= 16;
    memcpy(sp, &value, 16);
    frame->position = VMFrame_Length(frame);
    return sp;
}

uint8_t* VM_CallScriptNumberFull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame) {
    int32_t argc = (int32_t)(word & 0xffff);
    int32_t number = VM_Read<int32_t>(operand);
    if (!CallArgumentsOnStack(sp, frame, number, argc)) return sp;
    return VM_RunCalleeStart(VM_EnterScript(VM_ScriptOfFunction(number), argc, sp, frame, nullptr), frame);
}

VM_HANDLER(VM_CallScriptIndex)
{
    return VM_CallScriptNumber(word, sp, operand, frame);
}

VM_HANDLER(DoRet)
{
    (void)operand;
    uint32_t t1 = VMWord_Type1(word);
    RValue value;
    if (t1 == VT_EMPTY) {
        value = RValue_Undefined();
    } else if (t1 == VT_VAR) {
        memcpy(&value, sp, 16);
        sp += 16;
    } else {
        // A raw slot becomes a whole value: copying 4 or 8 bytes into a 16-byte slot would leave garbage.
        value = WidenSlot(t1, sp);
        sp += SlotSize(t1);
    }
    return VM_ReturnValue(value, sp, frame);
}

VM_HANDLER(VM_PopDiscard)
{
    return DoPopNull(word, sp, operand, frame);
}

namespace {

// exit the full way: a call left by VM_LeaveScript, or the end of the activation.
[[gnu::noinline]] uint8_t* ExitFull(uint8_t* sp, VMFrame* frame)
{
    // A running frame always has a call record.
    if (frame->nestedCalls > 0 && VMCallRecord_OfScriptCall(frame->callRecord)) {
        uint8_t* above = VM_LeaveScript(sp, frame);
        if (VM_ResultDiscarded(frame)) {
            VM_SkipDiscard(frame);
            return VM_RunAhead(above, frame);
        }
        uint8_t* slot = above - 16;
        *VM_Slot(slot) = RValue_Undefined();
        return VM_RunAhead(slot, frame);
    }
    frame->position = VMFrame_Length(frame);
    frame->handlerIndex =
        frame->facts && VMFrame_OffsetMap(frame) ? (uint32_t)VMFrame_OffsetMap(frame)[VMFrame_Length(frame) / 4] : 0;
    return sp;
}

} // namespace

VM_HANDLER(DoExit)
{
    (void)word, (void)operand;
    const RValue undefined = RValue_Undefined();
    const VMPlainLeave how = VM_MayLeavePlainHow(undefined, frame);
    if (how == VMPlainLeave::HeldOne) [[likely]]
        return VM_LeavePlainFrom<VMPlainLeave::HeldOne>(&undefined, frame);
    if (how == VMPlainLeave::Held) return VM_LeavePlainFrom<VMPlainLeave::Held>(&undefined, frame);
    if (how == VMPlainLeave::Plain) [[likely]]
        return VM_LeavePlainFrom<VMPlainLeave::Plain>(&undefined, frame);
    return ExitFull(sp, frame);
}

// ---- Calls from native code ----

RValue* Method_CallValue(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* callable,
                         RValue** args) {
    RValue made = RValue_Undefined();
    RValue* c = callable;
    int32_t id;
    bool fromNumber = false;
    if (FunctionIdOf(callable, &id)) {
        if (!FunctionIdExists(id)) {
            Error_Raise("attempting to call invalid function with script index %d", id);
            return result;
        }
        if (RValue_GetKind(callable) == RVK_Ref && RefHandle_Type(callable->bits) != REF_Script) {
            Error_Raise("argument is not a method, unable to call");
            return result;
        }
        RValue_NewMethod(&made);
        static_cast<ScriptMethod*>(made.obj)->function = RValue_Real(id);
        c = &made;
        fromNumber = true;
    }
    if (RValue_GetKind(c) != RVK_Struct || !c->obj || c->obj->objectKind != kObjectKind_Method) {
        RValue_Free(&made);
        Error_Raise("argument is not a method, unable to call");
        return result;
    }
    RValue_Clear(result);
    ScriptMethod* m = static_cast<ScriptMethod*>(c->obj);
    CInstance* callSelf = self;
    CInstance* callOther = other;
    if (RValue_GetKind(&m->boundSelf) == RVK_Struct) {
        callSelf = reinterpret_cast<CInstance*>(m->boundSelf.obj);
        if (!fromNumber && !(g_GameOptions.flags & (1ull << 32))) callOther = self;
    }
    if (m->nativeFunction) {
        std::vector<RValue> copies((size_t)argc);
        for (int32_t i = 0; i < argc; i++) copies[(size_t)i] = *args[i];
        Function_Call(m->nativeFunction, m->nativeArgCount, *result, callSelf, callOther, argc,
                      copies.empty() ? nullptr : copies.data());
    } else {
        std::vector<RValue> copies((size_t)argc);
        for (int32_t i = 0; i < argc; i++) RValue_Copy(&copies[(size_t)i], args[i]);
        GC_PushContainer(nullptr);
        ScriptFunction_Call(reinterpret_cast<ScriptObject*>(callSelf), reinterpret_cast<ScriptObject*>(callOther),
                            result, m, argc, copies.empty() ? nullptr : copies.data());
        GC_PopContainer();
        for (RValue& v : copies) RValue_Free(&v);
    }
    RValue_Free(&made);
    return result;
}
