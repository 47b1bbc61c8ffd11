#pragma once
// The instruction handlers of the interpreter and the small helpers they share.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/MathEpsilon.h"
#include "script/ScriptObject.h"
#include "script/vm/VM.h"
#include "script/vm/VMOpcodes.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)

// Execution loop.
VM_HANDLER(DoPushImmediate);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
// Variable access, comparison, dup.
VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);
// push.v local.X without an index (the predecoder's form for it): a slot copy, else DoPush.
VM_HANDLER(DoPushLocalVar);
// push.v self.F without an index (the predecoder's form for it): a plain field of a plain struct copied, else DoPush.
VM_HANDLER(VM_PushSelfField);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopLocal);
VM_HANDLER(DoDup);
VM_HANDLER(DoSet);
// Operators and conversion.
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToVar);
// Calls, returns and with.
VM_HANDLER(DoCall);
VM_HANDLER(VM_CallBuiltin);
VM_HANDLER(VM_CallScriptIndex);  // call of a script by number (not 499,999)
VM_HANDLER(VM_CallValue);        // callv, and call of a variable
VM_HANDLER(DoRet);
// popz.v (the predecoder's form for it): DoPopNull; the return handlers that find it next drop the result
// themselves (VM_ResultDiscarded).
VM_HANDLER(VM_PopDiscard);
VM_HANDLER(DoExit);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
// The comparison of a kind of two strings: equality by their bytes, order by unsigned byte order.
bool VM_CompareStrings(uint32_t kind, ScriptString* a, ScriptString* b);
// Extended instructions.
uint8_t* DoBreak(uint32_t subOpcode, uint32_t typeByte, uint8_t* sp, const uint8_t* operand, VMFrame* frame);
// The array a pushac is setting up (its owner) and the element address it handed out; popaf and pushaf take a ptr
// operand only when it is that element, and popaf clears both.
extern ScriptObject* g_VMSetupArray;
extern RValue* g_VMSetupElement;
// The item at index of a, made an array when it is not one (a grown to hold it): what pushac hands out. Null when
// the index is negative or a cannot grow to it; raises nothing.
RValue* VM_ArrayRow(ScriptArray* a, int32_t index);

// The running code block's function object, which holds its static variables (made on first use).
ScriptObject* VM_StaticObject(VMFrame* frame);

// Where a binary operator puts its result for an encoded pair (type 2 x 16 + type 1): 0 nowhere (the
// instruction fails), 1 a raw slot, 2 a 16-byte value.
int VM_OperatorPlacement(uint32_t opcode, uint32_t pair);
// The string that adding two strings makes: the text of left up to its first NUL, then right's, in a new string
// (count 1).
ScriptString* VM_ConcatStrings(const ScriptString* left, const ScriptString* right);

// Handlers that the predecoder puts in place of the generic ones for common type pairs; null when none.
VMHandler VM_SpecialisedOperator(uint32_t word);
VMHandler VM_SpecialisedVariable(uint32_t word, const uint8_t* operand);
// A handler for the run of instructions that starts at pos, or null when no fused form applies.
// layout: the bytecode's slot layout (null when none), against which a handler may be chosen for a local's slot.
VMHandler VM_FusedHandler(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout);
// Gives the fused handlers of a new handler array (count entries and the spare one) the forms that run the handler
// after their run themselves, by the handler chosen there; before anything else writes into the array.
void VM_FuseFollowers(VMHandler* handlers, uint32_t count);
// Forgets what fused loop steps found of their code (its arrays are freed, or its words change).
void VM_ForgetStepPlans();

// Branches: the pump hook runs every 4,096 of them; a jump by the word's offset from the instruction at `at`.
// Counts a branch; true when the pump hook is due.
__attribute__((always_inline)) inline bool VM_BranchCountDue()
{
    return (++g_VMBranchCount & 0xfff) == 0 && g_VMPumpHook;
}
inline void VM_CountBranch()
{
    if (VM_BranchCountDue()) g_VMPumpHook();
}
// Two branches at once (a fused loop's step and test): the hook runs once when either count reaches a multiple
// of 4,096, as it would for the two one by one, after before() (which puts the frame where the hook may read it).
template <class Before> __attribute__((always_inline)) inline void VM_CountTwoBranches(const Before& before)
{
    uint32_t n = g_VMBranchCount + 2;
    g_VMBranchCount = n;
    if ((n & 0xfff) < 2 && g_VMPumpHook) [[unlikely]] {
        before();
        g_VMPumpHook();
    }
}
void VM_BadBranch(VMFrame* frame, int64_t target);
// The jump of the branch word at offset at: false, with nothing done, when its target is no instruction.
inline bool VM_TryJumpFrom(VMFrame* frame, uint32_t at, uint32_t word)
{
    int64_t target = (int64_t)at + VMWord_BranchOffset(word);
    if (target >= 0 && target <= (int64_t)VMFrame_Length(frame) && !(target & 3)) {
        int32_t index = VMFrame_OffsetMap(frame)[target >> 2];
        if (index >= 0) {
            frame->position = (uint32_t)target;
            frame->handlerIndex = (uint32_t)index;
            return true;
        }
    }
    return false;
}
inline void VM_JumpFrom(VMFrame* frame, uint32_t at, uint32_t word)
{
    if (!VM_TryJumpFrom(frame, at, word)) VM_BadBranch(frame, (int64_t)at + VMWord_BranchOffset(word));
}


// The comparison of set for two numbers whose difference is d (epsilon rules; NaN only not-equal).
inline bool VM_CompareDifference(uint32_t kind, double d)
{
    double e = g_VMEpsilon;
    if (d != d) return kind == CMP_NE;
    switch (kind) {
    case CMP_LT: return d < -e;
    case CMP_LE: return d <= e;
    case CMP_EQ: return -e <= d && d <= e;
    case CMP_NE: return d < -e || d > e;
    case CMP_GE: return d >= -e;
    case CMP_GT: return d > e;
    default: return false;
    }
}

// The comparison of set for two numbers: the one rule every generic, specialised and fused form calls. Two
// infinities of one sign are equal (their difference is NaN, which would otherwise be only not-equal).
__attribute__((always_inline)) inline bool VM_CompareNumbers(uint32_t kind, double a, double b)
{
    double d = a - b;
    if (d != d && std::isinf(a) && std::isinf(b)) d = 0;
    return VM_CompareDifference(kind, d);
}

// The comparison kinds of set as masks over the three places of two numbers' difference d against the epsilon e:
// bit 0 within (-e <= d <= e), bit 1 below (d < -e), bit 2 above (d > e). A loop test whose kind is fixed takes
// its mask once and compares with VM_CompareByMask.
constexpr uint32_t VM_CompareMask(uint32_t kind)
{
    // Four bits a kind: lt 2, le 3, eq 1, ne 6, ge 5, gt 4; none for the others.
    return kind < 16 ? (uint32_t)((0x4561320ull >> (4 * kind)) & 7) : 0;
}
// The comparison of mask = VM_CompareMask(kind) for a difference d that is a number and an epsilon e of at least
// zero.
__attribute__((always_inline)) inline bool VM_CompareMaskedDifference(uint32_t mask, double d, double e)
{
    uint32_t place = (uint32_t)(d < -e) | ((uint32_t)(d > e) << 1);
    return (mask >> place) & 1;
}
// VM_CompareNumbers(kind, a, b) for mask = VM_CompareMask(kind): a difference that is not a number, or an
// epsilon below zero (where below and above may overlap), takes the full rule.
__attribute__((always_inline)) inline bool VM_CompareByMask(uint32_t mask, uint32_t kind, double a, double b)
{
    double d = a - b, e = g_VMEpsilon;
    if (d != d || !(e >= 0)) [[unlikely]]
        return VM_CompareNumbers(kind, a, b);
    return VM_CompareMaskedDifference(mask, d, e);
}
// The place of a difference d against an epsilon e, found without testing either first: bit 0 below
// (!(d >= -e)), bit 1 above (!(d <= e)). Both bits are set only when d or e is not a number, or e is below zero and
// d lies strictly between e and -e; one bit or none only where the mask of a kind (VM_CompareMask) at that place
// gives VM_CompareNumbers's answer (below zero too, a single bit set means d lies beyond both e and -e on that
// side). Place 3 takes the full rule.
__attribute__((always_inline)) inline uint32_t VM_ComparePlace(double d, double e)
{
    // 0 - e compares as -e does (the two differ only in the sign of a zero) and takes no sign mask from memory.
    return (uint32_t)!(d >= 0.0 - e) | ((uint32_t)!(d <= e) << 1);
}
// The places (bits 0-2, as the mask's) at which a branch on the comparison of mask is taken: bt takes it where the
// comparison holds, bf where it does not.
constexpr uint32_t VM_BranchPlaces(uint32_t mask, bool onTrue) { return onTrue ? mask : ~mask & 7; }

// What a loop test's branch does for the difference d of its comparison and the epsilon e, given the places it is
// taken at (exits: VM_BranchPlaces, the branch leaving the loop): the loop goes on, leaves, or the full rule decides
// (at place 3 of VM_ComparePlace, which a place alone cannot answer). A test on one side of the limit (lt, le, gt,
// ge, by either branch) tests one bound first, which alone answers the common case, and the other only when that
// one does not; it answers as the place of the two bounds does. The others find the place.
enum VMBranchOutcome : uint32_t { VM_LoopGoesOn, VM_LoopLeaves, VM_LoopByFullRule };
__attribute__((always_inline)) inline VMBranchOutcome VM_LoopBranch(uint32_t exits, double d, double e)
{
    // Place bits (VM_ComparePlace): below is !(d >= 0.0 - e), above is !(d <= e).
    constexpr uint32_t kWithin = 1, kBelow = 2, kAbove = 4;
    if (exits == (kWithin | kAbove)) {  // on while below (lt by bf, ge by bt)
        if (d >= 0.0 - e) return VM_LoopLeaves;
        return d <= e ? VM_LoopGoesOn : VM_LoopByFullRule;
    }
    if (exits == kAbove) {  // on while not above (le by bf, gt by bt)
        if (d <= e) return VM_LoopGoesOn;
        return d >= 0.0 - e ? VM_LoopLeaves : VM_LoopByFullRule;
    }
    if (exits == (kWithin | kBelow)) {  // on while above (gt by bf, le by bt)
        if (d <= e) return VM_LoopLeaves;
        return d >= 0.0 - e ? VM_LoopGoesOn : VM_LoopByFullRule;
    }
    if (exits == kBelow) {  // on while not below (ge by bf, lt by bt)
        if (d >= 0.0 - e) return VM_LoopGoesOn;
        return d <= e ? VM_LoopLeaves : VM_LoopByFullRule;
    }
    const uint32_t place = VM_ComparePlace(d, e);
    if (place == 3) return VM_LoopByFullRule;
    return (exits >> place) & 1 ? VM_LoopLeaves : VM_LoopGoesOn;
}

// mod of two numbers, the exact remainder of truncated division with the sign of a (b not near zero).
inline double VM_ModNumbers(double a, double b)
{
    // Whole numbers have an exact integer remainder; 32-bit division is the cheaper one.
    if (fabs(a) < 2147483648.0 && fabs(b) < 2147483648.0 && a == (double)(int32_t)a && b == (double)(int32_t)b) {
        double r = (double)((int32_t)a % (int32_t)b);
        return r == 0 ? copysign(0.0, a) : r;
    }
    if (fabs(a) < 9007199254740992.0 && fabs(b) < 9007199254740992.0 && a == (double)(int64_t)a &&
        b == (double)(int64_t)b) {
        double r = (double)((int64_t)a % (int64_t)b);
        return r == 0 ? copysign(0.0, a) : r;
    }
    return fmod(a, b);
}

// rem of two numbers: the quotient of their whole parts, truncated; false (nothing written) for a divisor whose
// whole part is zero, which the operator reports as a divide by zero.
bool VM_RemNumbers(double a, double b, double* out);

// mod of a number by a whole non-zero int32 divisor (a constant of the code).
__attribute__((always_inline)) inline double VM_ModNumberByInt(double a, int32_t b)
{
    if (fabs(a) < 2147483648.0 && a == (double)(int32_t)a) {
        int32_t r = b == -1 ? 0 : (int32_t)a % b;
        return r == 0 ? copysign(0.0, a) : (double)r;
    }
    return VM_ModNumbers(a, (double)b);
}

// Unaligned typed access to stack slots and operands.
template <typename T> inline T VM_Read(const void* p)
{
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T> inline void VM_Write(void* p, T v) { memcpy(p, &v, sizeof(T)); }

// The lowest native stack address at which a handler may still run the next instruction itself (VM_HandOn):
// the running loop's own frame less kVMAheadStack, or kVMNoAhead while a debugger server exists. Per thread, as
// each thread has its own stack.
extern thread_local constinit const char* t_VMAheadFloor;
constexpr size_t kVMAheadStack = 1024;
inline const char* const kVMNoAhead = reinterpret_cast<const char*>(UINTPTR_MAX);

// The native stack pointer (without making the function keep a frame pointer, where the target allows).
__attribute__((always_inline)) inline const char* VM_NativeStackPointer() {
#if defined(__x86_64__)
    const char* sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return static_cast<const char*>(__builtin_frame_address(0));
#endif
}

// Whether a handler may run the next instruction itself: above the native stack floor. No debugger server may
// exist either (its loop checks stepping and breakpoints before every instruction, and a breakpoint word over
// that instruction is its to handle): while one does, the floor stands above every address.
__attribute__((always_inline)) inline bool VM_MayHandOn()
{
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__) && (!defined(__PIC__) || defined(__PIE__))
    // One compare of the stack pointer with the thread's floor, where the compiler would first copy both into
    // registers (the player and its tests are executables, so the floor sits at a fixed thread offset). Volatile:
    // a call in between may change the floor (a debugger server made in it), so no two compares are merged.
    bool above;
    asm volatile("cmpq %%fs:t_VMAheadFloor@tpoff, %%rsp" : "=@ccae"(above));
    return above;
#else
    return VM_NativeStackPointer() >= t_VMAheadFloor;
#endif
}

// Runs the instruction at the frame's position (its handler h, the one at the frame's handler index) here, as
// the loop would run it next. The caller answers for the loop's checks (VM_MayHandOn, the stack still within a
// few slots of its margin, no error waiting to be resumed) and hands on as the last thing it does. VM_HandOnSized
// takes the length of that instruction from a caller that knows it (the predecoder matched the run starting there;
// 0: not known).
__attribute__((always_inline)) inline uint8_t* VM_HandOnSized(VMHandler h, uint32_t length, uint8_t* sp, VMFrame* frame)
{
    uint32_t pos = frame->position;
    frame->handlerIndex++;
    frame->currentInstruction = pos;
    uint32_t word = VM_Read<uint32_t>(VMFrame_CodeBytes(frame) + pos);
    frame->position = pos + (length ? length : VMWord_Length(word));
    return h(word, sp, VMFrame_CodeBytes(frame) + pos + 4, frame);
}
__attribute__((always_inline)) inline uint8_t* VM_HandOn(VMHandler h, uint8_t* sp, VMFrame* frame)
{
    return VM_HandOnSized(h, 0, sp, frame);
}

// Moves the frame past a run of `instructions` instructions, `bytes` long, that began at the current one.
__attribute__((always_inline)) inline void VM_Advance(VMFrame* f, uint32_t bytes, uint32_t instructions)
{
    f->position = f->currentInstruction + bytes;
    f->handlerIndex += instructions - 1;
}

// The byte offset of the instruction whose operand is at operand (a handler's place, found without the frame's
// current instruction), and the frame set at that instruction, length bytes long, as the loop sets it for its handler.
__attribute__((always_inline)) inline uint32_t VM_PlaceOf(const VMFrame* f, const uint8_t* operand)
{
    return (uint32_t)(operand - 4 - VMFrame_CodeBytes(f));
}
__attribute__((always_inline)) inline void VM_SetPlace(VMFrame* f, uint32_t at, uint32_t length)
{
    f->currentInstruction = at;
    f->position = at + length;
}

// VM_Advance, then VM_HandOnSized of the handler h at the new handler index (the one the frame's handlers hold
// there) when length (that instruction's byte length, which the caller knows: 0, no hand-on) and VM_MayHandOn allow:
// the frame's position and handler index are written once, whichever way it goes.
__attribute__((always_inline)) inline uint8_t* VM_AdvanceAndHandOn(VMFrame* f, uint8_t* sp, uint32_t bytes,
                                                                   uint32_t instructions, VMHandler h, uint32_t length)
{
    const uint32_t pos = f->currentInstruction + bytes;
    const uint32_t index = f->handlerIndex + instructions - 1;
    assert(!length || h == VMFrame_Handlers(f)[index]);
    if (length && VM_MayHandOn()) {
        f->handlerIndex = index + 1;
        f->currentInstruction = pos;
        f->position = pos + length;
        const uint8_t* at = VMFrame_CodeBytes(f) + pos;
        return h(VM_Read<uint32_t>(at), sp, at + 4, f);
    }
    f->position = pos;
    f->handlerIndex = index;
    return sp;
}

inline RValue* VM_Slot(uint8_t* sp) { return reinterpret_cast<RValue*>(sp); }

// Whether the stack holds count 16-byte values above sp (and below the innermost call record).
__attribute__((always_inline)) inline bool VM_StackHolds(const uint8_t* sp, const VMFrame* frame, int64_t count)
{
    return (uint64_t)count * 16 <= (uint64_t)((const uint8_t*)frame->callRecord - sp);
}

// Pushes a 16-byte value, growing the stack first when it is short.
inline uint8_t* VM_PushValue(uint8_t* sp, VMFrame* frame, const RValue& v)
{
    sp -= 16;
    memcpy(sp, &v, 16);
    (void)frame;
    return sp;
}

// The slot at a byte offset (LocalsLayout::Bucket::offset) of a laid-out slot array (a Locals object's or the held
// slots), which always exists where a bucket of its layout names a local: said so, the callers' tests of the slot for
// null fold away.
__attribute__((always_inline)) inline RValue* VM_LaidOutSlotAt(RValue* slots, uint32_t offset)
{
    RValue* slot = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(slots) + offset);
    if (!slot) __builtin_unreachable();
    return slot;
}

// Sets the slot view of a frame whose locals are the Locals object L, or none (VMFrame::viewLayout): L's slot
// array when L is laid out by its code's local ids, else the empty layout.
__attribute__((always_inline)) inline void VMFrame_ViewLocals(VMFrame* f, const ScriptObject* L)
{
    if (L && L->localsLayout) {
        f->viewLayout = L->localsLayout;
        f->viewSlots = L->slots;
    } else {
        f->viewLayout = VM_NoLocalsLayout();
        f->viewSlots = nullptr;
    }
}

// The Locals slot of a variable id, through the frame's cache; null when the object has none (create: made).
RValue* VM_LocalSlotSlow(VMFrame* f, int32_t id, bool create);
__attribute__((always_inline)) inline RValue* VM_LocalSlot(VMFrame* f, int32_t id, bool create)
{
    // Laid-out locals (held slots, or a Locals object laid out by its code's local ids) are found in their own
    // bucket of the frame's view; the rest of a Locals object's, and ids whose bucket another holds, by the
    // slower search. Held slots hold every local the code names in its own bucket: any other id names nothing
    // (an empty bucket's id never hashes to it).
    const LocalsLayout* view = f->viewLayout;
    const LocalsLayout::Bucket& b = view->buckets[(uint32_t)id & view->mask];
    if (b.id == id) return VM_LaidOutSlotAt(f->viewSlots, b.offset);
    if (VMFrame_LocalsHeld(f)) return nullptr;
    // A frame without Locals matches its cleared cache. A cleared entry's id is -1, which a variable id never is,
    // but popv's "no variable" is: a negative id names no slot, so it never takes an entry.
    if (f->cachedLocals == f->locals && id >= 0) {
        uint32_t k = (uint32_t)id & 7;
        if (f->localIds[k] == id) return f->localSlots[k];
    }
    return VM_LocalSlotSlow(f, id, create);
}

// The frame's slot view, taken once by a handler that reads several locals: a local found in its own bucket is
// the slot VM_LocalSlot gives; for any other (null) the handler takes the full way. Always true (a frame without
// laid-out locals has the empty layout, which finds nothing).
struct VMLocalsView {
    const LocalsLayout::Bucket* buckets;
    RValue* slots;
    uint32_t mask;
};
__attribute__((always_inline)) inline bool VM_LocalsView(const VMFrame* f, VMLocalsView* v)
{
    const LocalsLayout* view = f->viewLayout;
    v->buckets = view->buckets;
    v->mask = view->mask;
    v->slots = f->viewSlots;
    return true;
}
__attribute__((always_inline)) inline RValue* VM_ViewSlot(const VMLocalsView& v, int32_t id)
{
    const LocalsLayout::Bucket& b = v.buckets[(uint32_t)id & v.mask];
    return b.id == id ? VM_LaidOutSlotAt(v.slots, b.offset) : nullptr;
}

// The slot of a local that a fused handler works on: in the handler's first form the one a laid-out view finds,
// with no call made, and a miss there runs the handler's second form, which finds any (VM_LocalSlot).
template <bool AnyLocals>
__attribute__((always_inline)) inline RValue* VM_FusedLocalSlot(VMFrame* f, int32_t id, bool create)
{
    if constexpr (AnyLocals) return VMFrame_HasLocals(f) ? VM_LocalSlot(f, id, create) : nullptr;
    (void)create;
    VMLocalsView v;
    return VM_LocalsView(f, &v) ? VM_ViewSlot(v, id) : nullptr;
}

// How many slots of a layout the fused handlers of a local have forms of their own for (Slot): a local in one of them
// is read at its slot's offset where the frame views the code's own layout; any other local, and any other view,
// through the view's bucket.
constexpr int32_t kVMResolvedSlots = 2;

// The slot of a local that a fused handler chosen for its slot works on (Slot: the local's slot in the code's layout,
// the running facts' layout, in which the predecoder found its id in its own bucket): where the frame views that
// layout, the slot at its offset after one compare, with no bucket to look at; else null, and the handler's form
// for any slot runs (out of line, so that this form keeps no register for the bucket's lookup).
__attribute__((always_inline)) inline bool VM_ViewsOwnLayout(const VMFrame* f)
{
    return f->viewLayout == f->facts->layout;
}
template <int32_t Slot> __attribute__((always_inline)) inline RValue* VM_ResolvedLocalSlot(VMFrame* f, int32_t id)
{
    static_assert(Slot >= 0, "a slot of the layout");
    (void)id;
    if (!VM_ViewsOwnLayout(f)) [[unlikely]]
        return nullptr;
    assert(VM_FusedLocalSlot<false>(f, id, false) == f->viewSlots + Slot);
    return VM_LaidOutSlotAt(f->viewSlots, Slot * (uint32_t)sizeof(RValue));
}

// The slot the predecoder gives a handler of the local whose reference is ref: its slot in the layout when it is
// one of the first slots (of the handler's own count of them) and has its own bucket there, else -1.
inline int32_t VM_ResolvedSlotOf(const LocalsLayout* layout, uint32_t ref, int32_t slots = kVMResolvedSlots)
{
    if (!layout) return -1;
    const int32_t id = (int32_t)(ref & VARREF_ID_MASK);
    const LocalsLayout::Bucket& b = layout->buckets[(uint32_t)id & layout->mask];
    if (b.offset == LocalsLayout::kEmpty || b.id != id) return -1;
    const int32_t slot = (int32_t)(b.offset / sizeof(RValue));
    return slot < slots ? slot : -1;
}

// The self and other of a frame as script objects (CInstance derives from ScriptObject at offset 0).
inline ScriptObject* VM_SelfObject(VMFrame* f) { return reinterpret_cast<ScriptObject*>(f->self); }
inline ScriptObject* VM_OtherObject(VMFrame* f) { return reinterpret_cast<ScriptObject*>(f->other); }

// Ends the current activation after this instruction (errors while suppressed, "cannot continue" states).
inline void VM_EndActivation(VMFrame* f)
{
    f->position = VMFrame_Length(f);
    f->nestedCalls = 0;
    f->noResult = true;
}

// A struct whose own fields the interpreter may read and write directly: a plain object (kind 0) whose internal
// methods, its own and those along its prototype chain, are the defaults, and not one of the classes whose
// elements live elsewhere ("Array", "Arguments"). Anything else goes through the variable layer. While no object
// has an internal method of its own, every chain holds only defaults, and an own field is found before the chain
// is looked at, so the chain is walked only after the first.
__attribute__((always_inline)) inline ScriptObject* VM_PlainStructObject(ScriptObject* o)
{
    if (!o || o->objectKind != kObjectKind_Struct) return nullptr;
    const char* cls = o->className;
    if (cls && cls[0] == 'A' && (!strcmp(cls, "Array") || !strcmp(cls, "Arguments"))) return nullptr;
    if (!g_ObjectHooksInUse) [[likely]]
        return o;
    int depth = 0;
    for (ScriptObject* p = o; p; p = p->prototype)
        if (p->getOwnProperty || p->defineOwnProperty || ++depth > 4) return nullptr;
    return o;
}
__attribute__((always_inline)) inline ScriptObject* VM_PlainStruct(const RValue* v)
{
    return v && v->kind == RVK_Struct ? VM_PlainStructObject(v->obj) : nullptr;
}


// Kinds that a field read copies and a field write overwrites with no work besides the copy (no reference,
// no barrier, no property object or accessor behind them).
constexpr uint32_t kVMFieldPlainKinds = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) |
                                        (1u << RVK_Bool) | (1u << RVK_Undefined) | (1u << RVK_Null);
__attribute__((always_inline)) inline bool VM_FieldPlain(uint32_t kind)
{
    return kind < 32 && ((kVMFieldPlainKinds >> kind) & 1);
}

// Whether push.v local.X (no index) reads this slot as nothing but a copy: a plain value, a string, a ref or a
// ptr (an array's read marks its owner, a property object's runs its getter, a struct's copy runs the write
// barrier: VM_LocalReadStruct).
__attribute__((always_inline)) inline bool VM_LocalReadCopies(const RValue* slot)
{
    uint32_t kind = slot->kind;
    return VM_FieldPlain(kind) || kind == RVK_String || kind == RVK_Ref || kind == RVK_Ptr;
}
// Whether the local read of this word (push.l.v X, or push.v local.X) is a plain copy of its slot: push.l.v copies
// any set value, push.v only what VM_LocalReadCopies admits.
__attribute__((always_inline)) inline bool VM_LocalReadIsCopy(uint32_t word, const RValue* slot)
{
    return VMWord_Opcode(word) == OP_PUSHLOC ? !RValue_IsUnset(slot) : VM_LocalReadCopies(slot);
}
// The local read of this word run by its own spelling's handler.
__attribute__((always_inline)) inline uint8_t* VM_PushLocalBySpelling(uint32_t word, uint8_t* sp,
                                                                      const uint8_t* operand, VMFrame* frame)
{
    return VMWord_Opcode(word) == OP_PUSHLOC ? DoPushLocal(word, sp, operand, frame)
                                             : DoPushLocalVar(word, sp, operand, frame);
}
// A struct that push.v local.X copies inside a null collector container, as the generic read does.
__attribute__((always_inline)) inline bool VM_LocalReadStruct(const RValue* slot)
{
    return slot->kind == RVK_Struct && slot->obj && slot->obj->objectKind != kObjectKind_Property;
}

// The field VM_FindField finds at the first place it looks (the entry at the key's home position, where a
// struct's few fields mostly stand), with no call made; null for any other, which the full search may still find.
__attribute__((always_inline)) inline RValue* VM_FindFieldFirst(const PropertyMap* m, int32_t id)
{
    if (!m->entries) return nullptr;
    uint32_t hash = PropertyKeyTraits::Hash((uint32_t)id);
    const PropertyMap::Entry& e = m->entries[hash & m->mask];
    return e.hash == hash && e.key == (uint32_t)id ? e.value : nullptr;
}
// The slot of id in a property map, or null: what PropertyMap::Find gives, with the home position tried inline
// first.
__attribute__((always_inline)) inline RValue* VM_FindField(const PropertyMap* m, int32_t id)
{
    RValue* first = VM_FindFieldFirst(m, id);
    return first ? first : m->Find((uint32_t)id);
}

// The own field of a plain struct that a read finds (the property map, as the variable layer reads it), or null.
__attribute__((always_inline)) inline RValue* VM_ReadableField(ScriptObject* o, int32_t id)
{
    return o && o->properties ? VM_FindField(o->properties, id) : nullptr;
}

// The own field of a plain struct (one without fixed slots) that an assignment of a plain value may overwrite
// directly: a writable data property holding a plain value; null otherwise. The assignment keeps the field's
// attributes (VM_StoreField).
__attribute__((always_inline)) inline RValue* VM_WritableField(ScriptObject* o, int32_t id)
{
    if (!o || o->slots || !o->properties) return nullptr;
    RValue* slot = VM_FindField(o->properties, id);
    return slot && VM_FieldPlain(slot->kind) && (slot->flags & kRValueFlagWritable) ? slot : nullptr;
}
// Whether a field just read may take the result of the same access back (L.F op= c): the writable test above.
__attribute__((always_inline)) inline bool VM_FieldWritable(const ScriptObject* o, const RValue* field)
{
    return !o->slots && VM_FieldPlain(field->kind) && (field->flags & kRValueFlagWritable);
}
// Stores a plain value into a field found by VM_WritableField: payload and kind, attributes kept.
__attribute__((always_inline)) inline void VM_StoreField(RValue* field, const RValue* v)
{
    field->bits = v->bits;
    field->kind = v->kind;
}

// "VMBadRefsIgnore" of debug_event: unresolvable stack-top and array-style accesses are quiet.
extern bool g_VMBadRefsIgnore;
