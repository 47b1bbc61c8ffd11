// Handlers that the predecoder puts in place of the generic ones for argument reads and for the short runs
// around calls and returns that script functions are made of:
//
//   push.v arg                                  the argument copied without the generic variable read
//   push.v arg; push <const>; set; bt|bf        compare an argument with a constant and branch
//   pushes; call.i f | callv.v                  up to eight local reads, argument reads and whole constants made
//                                               values (push.i.e or push.i, conv.i.v) before a call (ArgumentRun):
//                                               each pushed as its handlers push it, then the call's own handler
//   push.v arg; push <const>; OP [; call.i f]   an argument and a constant combined (and a script called)
//   push.v arg; OP.v.v [; ret.v]                the number on top and an argument combined (ArgOp; and returned)
//   push.v arg; push <const>; OP, or            a left-deep chain of add, sub and mul (ArgChain; and returned):
//   push.v arg; OP.v.v; then up to three        an argument and a constant combined, or the number on top and
//   push.v arg; OP.v.v or push <const>; OP      an argument, then each further argument or constant with the
//   [; ret.v]                                   number so far
//   push.v arg; ret.v                           return an argument
//   push.v arg; pop.v.v local.X                 an argument stored into a local (ArgToLocal): the argument
//                                               a plain value, the local's slot unset or plain
//   push.l.v X; ret.v                           return a local (LocalReturn; either spelling of the read): a
//                                               value the read copies as it stands
//   push.l.v X; call.i f                        push a local (either spelling) or an argument and call a script
//   push.v arg; call.i f                        by number (LocalCall, ArgCall): the value one the read copies
//                                               as it stands
//   OP.v.v; ret.v                               return the result of an operator
//   push.i; conv.i.v; push.l.v; callv.v         call the script a local names (VM_CallLocalValue; the local
//                                               read either push.l.v or push.v local)
//   push.l.v F; callv.v                         call the script a local names for the self value on the stack
//                                               (VM_CallLocalCallable; either spelling of the read): a script
//                                               by number or reference, the self a number or (for a reference)
//                                               a struct
//   push.v self.F; S; OP; pop.v.v self.G        a field of a struct method's self combined with S (a constant,
//                                               an argument or a local read either way) into G (SelfFieldOp):
//                                               self a plain struct, F and S numbers, G a writable plain field
//   push.v self.F; push <const>; set; bt|bf     a field of self compared with a constant and a branch
//                                               (SelfFieldBranch): self a plain struct, F a number
//
// Like the other fused handlers, each checks at run time that its operands are plain (numbers, or for a
// bare read any value the generic read copies unchanged); otherwise it runs only its first instruction the
// generic way and the loop goes on one instruction at a time. Every instruction keeps its own entry, so a
// branch into the middle of a run works as before.
//
// ArgToLocal runs the instruction after it itself, and SelfFieldOp does where a return or exit follows it
// (ReturnFollows); an argument's compare-and-branch runs the instruction its branch goes on to, and an argument
// combined with a constant or the value on top runs the next (ArgRunGoesOn).
#include <cassert>
#include <cmath>
#include <utility>

#include "script/ScriptArray.h"
#include "script/Variable.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMCallInline.h"
#include "script/vm/VMHandlers.h"

namespace {

const RValue kUndefinedArgument = RValue_Undefined();

// The two spellings of an argument push: argscope.#k (scope -13 at depth 0, the number in the id's low byte) and
// "argument0".. through scope -15 (the id past the built-in instance variables). The predecoder picks a handler
// per spelling, so the read takes the number straight from the operand.
enum ArgForm { A_SCOPE, A_NAMED };
inline ArgForm ArgFormOf(uint32_t word) { return VMWord_Imm(word) == SCOPE_ARGSCOPE ? A_SCOPE : A_NAMED; }

// Argument number of the push; -1 when the id names no single argument ("argument" itself, or an id below the
// argument variables).
template <ArgForm F> __attribute__((always_inline)) inline int32_t ArgNumber(const uint8_t* operand)
{
    uint32_t ref = VM_Read<uint32_t>(operand);
    if constexpr (F == A_SCOPE) return (int32_t)(ref & 0xff);
    else return (int32_t)(ref & VARREF_ID_MASK) - g_BuiltinInstanceVariableCount - 2;
}

// Whether the running code has an argument k (k at least 0) in its frame's argument area, the one the argument
// variables read (above the call record, which holds their count).
__attribute__((always_inline)) inline bool HasArg(const VMFrame* frame, int32_t k)
{
    return (uint32_t)k < (uint32_t)VMFrame_ArgCount(frame);
}

// The argument a push reads when the plain copy is all the generic read would do; null otherwise (an unset
// slot raises, an array may take an owner stamp, a struct's copy runs the write barrier inside the null
// container that the generic read pushes).
template <ArgForm F>
__attribute__((always_inline)) inline const RValue* PlainArgument(const VMFrame* frame, const uint8_t* operand)
{
    int32_t k = ArgNumber<F>(operand);
    if (F == A_NAMED && k < 0) return nullptr;
    if (!HasArg(frame, k)) return &kUndefinedArgument;
    const RValue* a = &VMFrame_Args(frame)[k];
    constexpr uint32_t kPlain = (1u << RVK_Number) | (1u << RVK_String) | (1u << RVK_Ptr) | (1u << RVK_Undefined) |
                                (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Null) | (1u << RVK_Bool) |
                                (1u << RVK_Ref);
    uint32_t kind = a->kind & kRValueKindMask;
    return kind < 32 && ((kPlain >> kind) & 1) ? a : nullptr;
}

// The argument when it holds a plain number, else null.
template <ArgForm F>
__attribute__((always_inline)) inline const RValue* NumberArgument(const VMFrame* frame, const uint8_t* operand)
{
    int32_t k = ArgNumber<F>(operand);
    if (F == A_NAMED && k < 0) return nullptr;
    if (!HasArg(frame, k)) return nullptr;
    const RValue* a = &VMFrame_Args(frame)[k];
    return a->kind == RVK_Number ? a : nullptr;
}

template <ArgForm F> VM_HANDLER(PushArgument)
{
    const RValue* a = PlainArgument<F>(frame, operand);
    if (!a) return DoPush(word, sp, operand, frame);
    sp -= 16;
    RValue_Copy(VM_Slot(sp), a);
    return sp;
}

// Constants of the second instruction of a run: push.i (immediate), push.i with an int32 operand, push.d.
enum KConst { K_IMM, K_I32, K_DBL };
constexpr uint32_t ConstLen(KConst k) { return k == K_IMM ? 4 : k == K_I32 ? 8 : 12; }
template <KConst K> __attribute__((always_inline)) inline double ConstValue(const uint8_t* word)
{
    if constexpr (K == K_IMM) return (double)VMWord_Imm(VM_Read<uint32_t>(word));
    else if constexpr (K == K_I32) return (double)VM_Read<int32_t>(word + 4);
    else return VM_Read<double>(word + 4);
}

enum FOp { F_ADD, F_SUB, F_MUL };

template <int Op> __attribute__((always_inline)) inline double Apply(double a, double b)
{
    if constexpr (Op == F_ADD) return a + b;
    else if constexpr (Op == F_SUB) return a - b;
    else return a * b;
}

// A branch to a target that is no instruction: its error.
[[gnu::noinline]] uint8_t* ArgBranchBadTarget(uint8_t* sp, VMFrame* frame, uint32_t at, uint32_t branchWord)
{
    VM_JumpFrom(frame, at, branchWord);
    return sp;
}
// Where an argument's compare-and-branch goes on (jump: the branch is taken), and the instruction there runs, as
// the loop would run it (the run pushed and raised nothing): so a script's test of its argument runs on into what
// it guards. This way makes no call (a bad target's error and the pump hook are raised and called outside).
template <KConst K>
__attribute__((always_inline)) inline uint8_t* ArgBranchGoOn(bool jump, uint32_t branchWord, uint8_t* sp, VMFrame* frame)
{
    constexpr uint32_t setAt = 8 + ConstLen(K);
    if (!jump) return VM_AdvanceAndRunAhead(sp, frame, setAt + 8, 4);
    uint32_t at = frame->currentInstruction + setAt + 4;
    if (!VM_TryJumpFrom(frame, at, branchWord)) [[unlikely]]
        return ArgBranchBadTarget(sp, frame, at, branchWord);
    return VM_RunAhead(sp, frame);
}
// The same after the pump hook that the branch count called for.
template <KConst K> [[gnu::noinline]] uint8_t* ArgBranchPumped(bool jump, uint32_t branchWord, uint8_t* sp, VMFrame* frame)
{
    g_VMPumpHook();
    return ArgBranchGoOn<K>(jump, branchWord, sp, frame);
}

// push.v arg; push <const>; set.<i|d>.v Cmp; bt (OnTrue) or bf L
template <ArgForm F, KConst K, uint32_t Cmp, bool OnTrue> VM_HANDLER(ArgConstBranch)
{
    const RValue* a = NumberArgument<F>(frame, operand);
    if (!a) return PushArgument<F>(word, sp, operand, frame);
    const uint8_t* w = operand - 4;
    constexpr uint32_t setAt = 8 + ConstLen(K);
    uint32_t branchWord = VM_Read<uint32_t>(w + setAt + 4);
    double b = ConstValue<K>(w + 8);
    // The rule of VM_CompareNumbers with a finite constant: the difference is NaN only for a NaN argument, so the
    // infinity case never arises and the difference goes straight to the comparison.
    bool c = VM_CompareDifference(Cmp, a->real - b);
    bool jump = OnTrue ? c : !c;
    if (VM_BranchCountDue()) [[unlikely]]
        return ArgBranchPumped<K>(jump, branchWord, sp, frame);
    return ArgBranchGoOn<K>(jump, branchWord, sp, frame);
}

// After a run over an argument that leaves its result on top: the next instruction runs here, as the loop would
// run it, while the stack keeps the margin the loop keeps (else the loop grows it first). A script's body of
// argument arithmetic so runs on to its return.
// (The frame is moved past the run, bytes long, of instructions instructions, here.)
__attribute__((always_inline)) inline uint8_t* ArgRunGoesOn(uint8_t* sp, VMFrame* frame, uint32_t bytes,
                                                            uint32_t instructions)
{
    if (sp < frame->stackFloor) [[unlikely]] {
        VM_Advance(frame, bytes, instructions);
        return sp;
    }
    return VM_AdvanceAndRunAhead(sp, frame, bytes, instructions);
}

// push.v arg; push <const>; OP.<i|d>.v [; call.i script] (the result keeps the argument's flags, as the
// operator gives it the left operand's)
template <ArgForm F, KConst K, int Op, bool Call> VM_HANDLER(ArgConstOp)
{
    const RValue* a = NumberArgument<F>(frame, operand);
    if (!a) return PushArgument<F>(word, sp, operand, frame);
    const uint8_t* w = operand - 4;
    constexpr uint32_t opAt = 8 + ConstLen(K);
    sp -= 16;
    RValue* out = VM_Slot(sp);
    out->real = Apply<Op>(a->real, ConstValue<K>(w + 8));
    out->flags = a->flags;
    out->kind = RVK_Number;
    if constexpr (Call) {
        // The call runs as itself: errors name it, and the callee returns to the instruction after it.
        frame->position = frame->currentInstruction + opAt + 4 + 8;
        return VM_CallScriptNumber(VM_Read<uint32_t>(w + opAt + 4), sp, w + opAt + 8, frame, opAt + 4, 3);
    }
    return ArgRunGoesOn(sp, frame, opAt + 4, 3);
}

// push.v arg; OP.v.v [; ret.v] (Ret): the number on top combined with a number argument, the result keeping the
// top's flags as the operator gives it the left operand's; then returned, made in registers as OpReturn makes
// it, or left on top for the next instruction, which runs here.
template <ArgForm F, int Op, bool Ret> VM_HANDLER(ArgOp)
{
    const RValue* a = NumberArgument<F>(frame, operand);
    RValue* l = VM_Slot(sp);
    if (!a || l->kind != RVK_Number) return PushArgument<F>(word, sp, operand, frame);
    if constexpr (Ret) {
        RValue value;
        value.real = Apply<Op>(l->real, a->real);
        value.flags = l->flags;
        value.kind = RVK_Number;
        return VM_ReturnValue(value, sp + 16, frame, 12);
    }
    l->real = Apply<Op>(l->real, a->real);
    return ArgRunGoesOn(sp, frame, 12, 2);
}

// Whether w is add, sub or mul with the top of type t1 over a variable (a chain's operator word).
[[maybe_unused]] inline bool IsStepOperator(uint32_t w, uint32_t t1)
{
    return w == VMWord_Make(OP_ADD, t1, VT_VAR, 0) || w == VMWord_Make(OP_SUB, t1, VT_VAR, 0) ||
           w == VMWord_Make(OP_MUL, t1, VT_VAR, 0);
}
// A constant step's operator, told apart by its opcode alone (IsStepOperator checks the rest of its word).
__attribute__((always_inline)) inline double ApplyOpcode(uint32_t opWord, double a, double b)
{
    if (VMWord_Opcode(opWord) == OP_ADD) return a + b;
    if (VMWord_Opcode(opWord) == OP_SUB) return a - b;
    return a * b;
}
// An operator of a chain's start or argument step, read from its word (the top's type T1).
template <uint32_t T1> __attribute__((always_inline)) inline double ApplyWord(uint32_t opWord, double a, double b)
{
    assert(IsStepOperator(opWord, T1));
    if (opWord == VMWord_Make(OP_ADD, T1, VT_VAR, 0)) return a + b;
    if (opWord == VMWord_Make(OP_SUB, T1, VT_VAR, 0)) return a - b;
    return a * b;
}
// The most steps an ArgChain takes after its start (a longer chain goes on in the handlers of the steps after them).
constexpr uint32_t kArgChainSteps = 3;
// The start of a chain from the number on top (the others are the KConst of the start's constant).
constexpr int C_TOP = 3;
// The number of steps in a chain's Code: the place of its highest set bit.
constexpr uint32_t ChainSteps(uint32_t code) { return code >= 8 ? 3 : code >= 4 ? 2 : code >= 2 ? 1 : 0; }
// A left-deep chain of add, sub and mul over arguments and constants, the number carried in a register from one
// operator to the next [; ret.v] (Ret). It starts (Start) from a number argument combined with a constant (push.v
// arg; push <const>; OP.<i|d>.v, the constant's kind a KConst) or, C_TOP, from the number on top combined with a
// number argument (push.v arg; OP.v.v); then come the steps of Code, whose highest set bit stands past the last
// one and whose bit s is set where step s is push <const>; OP.<i|d>.v (any of the three constant kinds, read from
// its word) and clear where it is push.v arg (spelled F); OP.v.v. The result keeps the flags of the first left
// operand, as each operator gives it its left operand's. Where the start finds no number it runs as its first
// instruction alone (as ArgConstOp and ArgOp do); at a step whose argument is not a number the value so far is
// left on top and the frame at that step's push, whose own handler runs next. The operators are read from their
// words, which the predecoder found to be add, sub or mul.
template <ArgForm F, int Start, uint32_t Code, bool Ret> VM_HANDLER(ArgChain)
{
    constexpr uint32_t Steps = ChainSteps(Code);
    static_assert(Steps >= 1 && Steps <= kArgChainSteps);
    const RValue* a = NumberArgument<F>(frame, operand);
    const uint8_t* w = operand - 4;
    double acc;
    uint32_t flags;
    const uint8_t* p;
    constexpr uint32_t before = Start == C_TOP ? 2 : 3;
    if constexpr (Start == C_TOP) {
        const RValue* l = VM_Slot(sp);
        if (!a || l->kind != RVK_Number) return PushArgument<F>(word, sp, operand, frame);
        acc = ApplyWord<VT_VAR>(VM_Read<uint32_t>(w + 8), l->real, a->real);
        flags = l->flags;
        p = w + 12;
        sp += 16;
    } else {
        if (!a) return PushArgument<F>(word, sp, operand, frame);
        constexpr KConst K = (KConst)Start;
        constexpr uint32_t opAt = 8 + ConstLen(K);
        constexpr uint32_t t1 = K == K_DBL ? VT_DOUBLE : VT_INT32;
        acc = ApplyWord<t1>(VM_Read<uint32_t>(w + opAt), a->real, ConstValue<K>(w + 8));
        flags = a->flags;
        p = w + opAt + 4;
    }
    // Unrolled: the steps' places are fixed up to the first constant step, and a step's kind costs no test.
#pragma GCC unroll 4
    for (uint32_t s = 0; s < Steps; s++) {
        if ((Code >> s) & 1) {
            const uint32_t push = VM_Read<uint32_t>(p);
            double b;
            if (VMWord_Opcode(push) == OP_PUSHI) {
                b = ConstValue<K_IMM>(p);
                p += 4;
                assert(IsStepOperator(VM_Read<uint32_t>(p), VT_INT32));
            } else if (VMWord_Type1(push) == VT_INT32) {
                b = ConstValue<K_I32>(p);
                p += 8;
                assert(IsStepOperator(VM_Read<uint32_t>(p), VT_INT32));
            } else {
                b = ConstValue<K_DBL>(p);
                p += 12;
                assert(IsStepOperator(VM_Read<uint32_t>(p), VT_DOUBLE));
            }
            acc = ApplyOpcode(VM_Read<uint32_t>(p), acc, b);
            p += 4;
            continue;
        }
        const RValue* b = NumberArgument<F>(frame, p + 4);
        if (!b) [[unlikely]] {
            sp -= 16;
            RValue* out = VM_Slot(sp);
            out->real = acc;
            out->flags = flags;
            out->kind = RVK_Number;
            VM_Advance(frame, (uint32_t)(p - w), before + 2 * s);
            return sp;
        }
        acc = ApplyWord<VT_VAR>(VM_Read<uint32_t>(p + 8), acc, b->real);
        p += 12;
    }
    const uint32_t end = (uint32_t)(p - w);
    if constexpr (Ret) {
        RValue value;
        value.real = acc;
        value.flags = flags;
        value.kind = RVK_Number;
        return VM_ReturnValue(value, sp, frame, end);
    }
    sp -= 16;
    RValue* out = VM_Slot(sp);
    out->real = acc;
    out->flags = flags;
    out->kind = RVK_Number;
    return ArgRunGoesOn(sp, frame, end, before + 2 * Steps);
}

// Returns a copy of v (its reference taken), as the ret after a push runs (errors name the ret; where it goes on is
// the return's to set).
[[gnu::noinline]] uint8_t* ReturnCopy(const RValue* v, uint8_t* sp, VMFrame* frame)
{
    RValue value;
    RValue_Copy(&value, v);
    frame->currentInstruction += 8;
    return VM_ReturnValueFull(value, sp, frame);
}

// Returns v, a value whose copy takes no reference, the short way where it can: the handlers that end so make no
// call on that way (ReturnCopy takes the others).
__attribute__((always_inline)) inline uint8_t* ReturnPlainCopy(const RValue* v, uint8_t* sp, VMFrame* frame)
{
    // A number, the common case, is copied as it stands and holds nothing to release: its own way skips the
    // tests of its kind that the general copy and the leave make.
    if (v->kind == RVK_Number) [[likely]]
        return VM_ReturnValue(*v, sp, frame, 8);
    if (RValue_KindIsRef(v->kind)) return ReturnCopy(v, sp, frame);
    RValue value;
    RValue_Copy(&value, v);
    return VM_ReturnValue(value, sp, frame, 8);
}

// push.v arg; ret.v
template <ArgForm F> [[gnu::noinline]] VM_HANDLER(ArgReturnOther)
{
    const RValue* a = PlainArgument<F>(frame, operand);
    if (!a) return PushArgument<F>(word, sp, operand, frame);
    return ReturnPlainCopy(a, sp, frame);
}
template <ArgForm F> VM_HANDLER(ArgReturn)
{
    // A number first, without the plain-kind test of other kinds; any other argument out of line, so that the
    // number's way, which makes no call, keeps no register across one.
    if (const RValue* n = NumberArgument<F>(frame, operand)) [[likely]]
        return VM_ReturnValueAt<false, true>(n, sp, frame, 8);
    return ArgReturnOther<F>(word, sp, operand, frame);
}

// push.l.v X (or push.v local.X); ret.v: the local copied as its spelling's read copies it (push.v leaves a
// struct, an array or a missing local to the generic read), then returned.
// (Any value but a number out of line, so that the number's way, which makes no call, keeps no register across one.)
[[gnu::noinline]] uint8_t* LocalReturnOther(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame,
                                            const RValue* v)
{
    if (!v || !VM_LocalReadIsCopy(word, v)) return VM_PushLocalBySpelling(word, sp, operand, frame);
    return ReturnPlainCopy(v, sp, frame);
}
template <int32_t Slot = -1, bool AnyLocals = false> [[gnu::noinline]] VM_HANDLER(LocalReturn)
{
    const int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    const RValue* v;
    if constexpr (Slot >= 0) {
        v = VM_ResolvedLocalSlot<Slot>(frame, id);
        if (!v) [[unlikely]]
            return LocalReturn<>(word, sp, operand, frame);
    } else {
        v = VM_FusedLocalSlot<AnyLocals>(frame, id, false);
        if constexpr (!AnyLocals) {
            if (!v) return LocalReturn<-1, true>(word, sp, operand, frame);
        }
    }
    // A number first: either spelling reads it as it stands, so the read's tests of its kind are skipped too. With
    // held locals the slot is one of them (both ways find a held local in the frame's view alone).
    if (v && v->kind == RVK_Number) [[likely]]
        return VM_ReturnValueAt<true>(v, sp, frame, 8);
    return LocalReturnOther(word, sp, operand, frame, v);
}

// The last argument of a script call pushed, and the call made: the call runs as itself (errors name it, and the
// callee returns to the instruction after it).
__attribute__((always_inline)) inline uint8_t* PushedThenCall(uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    frame->position = frame->currentInstruction + 16;
    return VM_CallScriptNumber(VM_Read<uint32_t>(operand + 4), sp, operand + 8, frame, 8, 1);
}

// push.l.v X (or push.v local.X); call.i f: the local copied as its spelling's read copies it (push.v leaves a
// struct, an array or a missing local to the generic read), then the call.
template <bool AnyLocals = false> [[gnu::noinline]] VM_HANDLER(LocalCall)
{
    const RValue* v =
        VM_FusedLocalSlot<AnyLocals>(frame, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK), false);
    if constexpr (!AnyLocals) {
        if (!v) return LocalCall<true>(word, sp, operand, frame);
    }
    if (v && v->kind == RVK_Number) [[likely]] {
        sp -= 16;
        *VM_Slot(sp) = *v;
        return PushedThenCall(sp, operand, frame);
    }
    if (!v || !VM_LocalReadIsCopy(word, v)) return VM_PushLocalBySpelling(word, sp, operand, frame);
    sp -= 16;
    RValue_Copy(VM_Slot(sp), v);
    return PushedThenCall(sp, operand, frame);
}

// push.v arg; call.i f
template <ArgForm F> VM_HANDLER(ArgCall)
{
    const RValue* a = PlainArgument<F>(frame, operand);
    if (!a) return DoPush(word, sp, operand, frame);
    sp -= 16;
    RValue_Copy(VM_Slot(sp), a);
    return PushedThenCall(sp, operand, frame);
}

// The longest run of pushes an argument run takes: the values it pushes stay well within the stack's margin.
constexpr uint32_t kArgRunItems = 8;

// push.l.v X, push.v local.X (no index): the local is copied as its spelling's read copies it, or, for any other
// value, false with nothing done.
__attribute__((always_inline)) inline bool PushLocalItem(uint32_t w, const uint8_t* operand, const VMLocalsView& view,
                                                         uint8_t* sp)
{
    const RValue* v = VM_ViewSlot(view, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK));
    if (!v) return false;
    if (v->kind == RVK_Number) [[likely]] {
        *VM_Slot(sp) = *v;
        return true;
    }
    if (!VM_LocalReadIsCopy(w, v)) return false;
    RValue_Copy(VM_Slot(sp), v);
    return true;
}

// The bytes and handler entries of the run item whose word is w: a constant is two instructions, its push and
// conv.i.v.
inline void ArgItemSize(uint32_t w, uint32_t* bytes, uint32_t* instructions)
{
    const uint32_t op0 = VMWord_Opcode(w);
    const bool i32 = op0 == OP_PUSH && VMWord_Type1(w) == VT_INT32;
    *bytes = i32 ? 12 : 8;
    *instructions = op0 == OP_PUSHI || i32 ? 2 : 1;
}

// A run of pushes before a call (ArgumentRunAt found it): local reads, argument reads and whole constants made
// values (push.i.e or push.i, then conv.i.v), each pushed as its own handlers push it. At the first the run cannot
// push so (a local that is missing or not a plain copy, an argument the generic read takes) the loop goes on from
// that instruction, whose own handler runs; after the last, the call's own handler runs here.
// ArgumentRun's loop from item n on (at: its byte offset, index: its handler index, sp: the items before it pushed),
// for any value the reads take.
[[gnu::noinline]] uint8_t* ArgumentRunFrom(uint8_t* sp, VMFrame* frame, uint32_t at, uint32_t index, uint32_t n)
{
    const uint8_t* code = VMFrame_CodeBytes(frame);
    VMLocalsView view{};
    const bool laidOut = VM_LocalsView(frame, &view);
    for (; n < kArgRunItems; n++) {
        uint32_t w = VM_Read<uint32_t>(code + at);
        const uint8_t* op = code + at + 4;
        uint32_t op0 = VMWord_Opcode(w);
        bool pushed = true;
        if (op0 == OP_PUSHI) {
            // push.i.e K; conv.i.v: the number written as conv.i.v writes it (its value and kind).
            RValue* out = VM_Slot(sp - 16);
            out->real = (double)VMWord_Imm(w);
            out->kind = RVK_Number;
        } else if (op0 == OP_PUSH && VMWord_Type1(w) == VT_INT32) {
            RValue* out = VM_Slot(sp - 16);
            out->real = (double)VM_Read<int32_t>(op);
            out->kind = RVK_Number;
        } else if (op0 == OP_PUSHLOC || (op0 == OP_PUSH && (w & 0xffff) == 0xfff9)) {
            pushed = laidOut && PushLocalItem(w, op, view, sp - 16);
        } else if (op0 == OP_PUSH) {
            const RValue* a =
                ArgFormOf(w) == A_SCOPE ? PlainArgument<A_SCOPE>(frame, op) : PlainArgument<A_NAMED>(frame, op);
            if (a) RValue_Copy(VM_Slot(sp - 16), a);
            pushed = a != nullptr;
        } else {
            break;  // the call
        }
        if (!pushed) {
            // (The first item is the run's first instruction, the current one.)
            if (n == 0) return g_VMHandlerTable[op0 & 31](w, sp, op, frame);
            frame->position = at;
            frame->handlerIndex = index;
            return sp;
        }
        uint32_t bytes, instructions;
        ArgItemSize(w, &bytes, &instructions);
        sp -= 16;
        at += bytes;
        index += instructions;
    }
    // The call as the loop would run it next, while the stack keeps the loop's margin.
    frame->position = at;
    frame->handlerIndex = index;
    if (!VM_MayHandOn() || sp < frame->stackFloor) return sp;
    return VM_HandOn(VMFrame_Handlers(frame)[index], sp, frame);
}

// What a run's items are, decoded once: the plan of the run whose first operand is at operand. Its items are
// decoded as ArgumentRunFrom decodes them, so a plan says what decoding the words each time would find while the
// words stay as they were: the plans are forgotten whenever a record's arrays are freed or breakpoint words go
// into or out of the code. What it holds follows from the code's words alone (handler indexes number the code's
// instructions, the same in every record of those words), so it serves any record of them; the entries of a
// handler array may change (the register form gives a statement its stack handler back), so the call's handler is
// read from the frame's array each time.
//
// A local's slot is the one the frame's view finds for it (VM_ViewSlot), taken for the view's layout that the plan
// was last resolved for: a layout is never freed nor changed, so the same layout puts the local at the same slot.
// A local whose own bucket does not hold it in that layout is P_NO_LOCAL, which the view never finds.
enum ArgPlanKind : uint8_t { P_CONST, P_LOCAL, P_END, P_ARG, P_ARG_NAMED, P_NO_LOCAL };
struct ArgRunItem {
    union {
        double value;  // a constant's number
        struct {
            int32_t id;       // a local's variable id
            uint32_t offset;  // its slot's byte offset in the view's slots
        } local;
        int32_t arg;  // an argument's number (argscope.#k) or its variable id ("argumentK")
        struct {
            uint32_t at, index;  // P_END: the call's place and handler index
        } call;
    };
    uint32_t callWord;  // P_END: the call's word
    uint8_t kind;
    uint8_t n;           // the item's place in the run
    uint8_t callLength;  // P_END: the call's byte length
};
static_assert(sizeof(ArgRunItem) == 16, "an item is a quarter of a cache line");
struct alignas(256) ArgRunPlan {
    const uint8_t* operand;
    const LocalsLayout* layout;  // the view's layout the locals' slots are resolved for
    ArgRunItem items[kArgRunItems + 1];  // the items, then P_END
};
constexpr uint32_t kArgRunPlanCount = 64;
ArgRunPlan g_ArgRunPlans[kArgRunPlanCount] = {};
inline ArgRunPlan& ArgRunPlanOf(const uint8_t* operand)
{
    return g_ArgRunPlans[((uintptr_t)operand >> 2) & (kArgRunPlanCount - 1)];
}

// Resolves the plan's locals for the frame's view.
void ResolveArgRunLocals(ArgRunPlan& plan, const VMFrame* frame)
{
    VMLocalsView view{};
    VM_LocalsView(frame, &view);
    for (ArgRunItem* item = plan.items; item->kind != P_END; item++) {
        if (item->kind != P_LOCAL && item->kind != P_NO_LOCAL) continue;
        const RValue* slot = VM_ViewSlot(view, item->local.id);
        item->kind = slot ? P_LOCAL : P_NO_LOCAL;
        item->local.offset = slot ? (uint32_t)((slot - view.slots) * (ptrdiff_t)sizeof(RValue)) : 0;
    }
    plan.layout = frame->viewLayout;
}

// Decodes the run whose first operand is at operand (the current instruction's) into its plan.
void MakeArgRunPlan(ArgRunPlan& plan, const uint8_t* operand, const VMFrame* frame)
{
    const uint8_t* code = VMFrame_CodeBytes(frame);
    uint32_t at = frame->currentInstruction, index = frame->handlerIndex - 1, n = 0;
    plan = ArgRunPlan{};
    for (; n < kArgRunItems; n++) {
        const uint32_t w = VM_Read<uint32_t>(code + at), op0 = VMWord_Opcode(w);
        const uint8_t* op = code + at + 4;
        ArgRunItem& item = plan.items[n];
        if (op0 == OP_PUSHI) {
            item.kind = P_CONST;
            item.value = (double)VMWord_Imm(w);
        } else if (op0 == OP_PUSH && VMWord_Type1(w) == VT_INT32) {
            item.kind = P_CONST;
            item.value = (double)VM_Read<int32_t>(op);
        } else if (op0 == OP_PUSHLOC || (op0 == OP_PUSH && (w & 0xffff) == 0xfff9)) {
            item.kind = P_LOCAL;
            item.local.id = (int32_t)(VM_Read<uint32_t>(op) & VARREF_ID_MASK);
        } else if (op0 == OP_PUSH) {
            const bool scope = ArgFormOf(w) == A_SCOPE;
            const uint32_t ref = VM_Read<uint32_t>(op);
            item.kind = scope ? P_ARG : P_ARG_NAMED;
            item.arg = scope ? (int32_t)(ref & 0xff) : (int32_t)(ref & VARREF_ID_MASK);
        } else {
            break;  // the call
        }
        item.n = (uint8_t)n;
        uint32_t bytes, instructions;
        ArgItemSize(w, &bytes, &instructions);
        at += bytes;
        index += instructions;
    }
    ArgRunItem& call = plan.items[n];
    call.kind = P_END;
    call.n = (uint8_t)n;
    call.call.at = at;
    call.call.index = index;
    call.callWord = VM_Read<uint32_t>(code + at);
    call.callLength = (uint8_t)VMWord_Length(call.callWord);
    ResolveArgRunLocals(plan, frame);
    plan.operand = operand;
}

VM_HANDLER(ArgumentRun);

// A run entered without its plan, or with locals resolved for another layout: the plan made or resolved, then the
// run from it.
[[gnu::noinline]] uint8_t* ArgumentRunReplan(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    ArgRunPlan& plan = ArgRunPlanOf(operand);
    if (plan.operand != operand) MakeArgRunPlan(plan, operand, frame);
    else ResolveArgRunLocals(plan, frame);
    return ArgumentRun(word, sp, operand, frame);
}

// Where an item of the plan is not a number: ArgumentRunFrom from that item (sp above the items before it, which
// are pushed).
[[gnu::noinline]] uint8_t* ArgumentRunMiss(uint8_t* sp, VMFrame* frame, const ArgRunItem* item)
{
    uint32_t at = frame->currentInstruction, index = frame->handlerIndex - 1;
    for (uint32_t i = 0; i < item->n; i++) {
        uint32_t bytes, instructions;
        ArgItemSize(VM_Read<uint32_t>(VMFrame_CodeBytes(frame) + at), &bytes, &instructions);
        at += bytes;
        index += instructions;
    }
    return ArgumentRunFrom(sp, frame, at, index, item->n);
}

// The items from the run's plan: numbers (constants, and locals and arguments that hold numbers) make no call; at
// the first item of any other kind ArgumentRunFrom takes over from that item.
VM_HANDLER(ArgumentRun)
{
    const ArgRunPlan& plan = ArgRunPlanOf(operand);
    if (plan.operand != operand || plan.layout != frame->viewLayout) [[unlikely]]
        return ArgumentRunReplan(word, sp, operand, frame);
    const uint8_t* slots = reinterpret_cast<const uint8_t*>(frame->viewSlots);
    // The slot the next item goes into: the items before it pushed, the stack pointer above it.
    RValue* next = VM_Slot(sp) - 1;
    const ArgRunItem* item = plan.items;
    for (;; item++, next--) {
        const uint8_t kind = item->kind;
        if (kind == P_CONST) {
            // push.i.e K or push.i K, then conv.i.v: the number written as conv.i.v writes it (its value and kind).
            next->real = item->value;
            next->kind = RVK_Number;
            continue;
        }
        const RValue* v;
        if (kind == P_LOCAL) {
            // The slot VM_ViewSlot finds (the layout is the plan's); either spelling reads a number as it stands.
            v = reinterpret_cast<const RValue*>(slots + item->local.offset);
            assert(v == VM_ViewSlot(VMLocalsView{frame->viewLayout->buckets, frame->viewSlots, frame->viewLayout->mask},
                                    item->local.id));
        } else if (kind == P_END) {
            break;
        } else if (kind == P_ARG || kind == P_ARG_NAMED) {
            // NumberArgument's reads, the number taken from the plan.
            const int32_t k = kind == P_ARG ? item->arg : item->arg - g_BuiltinInstanceVariableCount - 2;
            if (!HasArg(frame, k)) [[unlikely]]
                return ArgumentRunMiss(reinterpret_cast<uint8_t*>(next + 1), frame, item);
            v = &VMFrame_Args(frame)[k];
        } else {
            return ArgumentRunMiss(reinterpret_cast<uint8_t*>(next + 1), frame, item);
        }
        if (v->kind != RVK_Number) [[unlikely]]
            return ArgumentRunMiss(reinterpret_cast<uint8_t*>(next + 1), frame, item);
        *next = *v;
    }
    sp = reinterpret_cast<uint8_t*>(next + 1);
    // The plan's call is the word that stands there (breakpoint words are out, or the plan was made with them).
    assert(VM_Read<uint32_t>(VMFrame_CodeBytes(frame) + item->call.at) == item->callWord &&
           item->call.at > frame->currentInstruction &&
           VMFrame_OffsetMap(frame)[item->call.at >> 2] == (int32_t)item->call.index);
    // The call as the loop would run it next, while the stack keeps the loop's margin (the frame's position and
    // handler index written once, whichever way it goes).
    const uint32_t at = item->call.at, index = item->call.index;
    if (!VM_MayHandOn() || sp < frame->stackFloor) {
        frame->position = at;
        frame->handlerIndex = index;
        return sp;
    }
    frame->handlerIndex = index + 1;
    frame->currentInstruction = at;
    frame->position = at + item->callLength;
    return VMFrame_Handlers(frame)[index](item->callWord, sp, VMFrame_CodeBytes(frame) + at + 4, frame);
}

// After a run that stores into a local or a field of self, predecoded where a return or exit follows it (the
// end of so many scripts, ReturnAt): that instruction runs here, which saves the loop a round. Ret: the byte length
// of the return's first instruction, found by the predecoder (0: no return follows).
template <uint32_t Ret> __attribute__((always_inline)) inline uint8_t* ReturnFollows(uint8_t* sp, VMFrame* frame)
{
    // The return stands inside the code (ReturnAt checked it), so only the hand-on's own conditions are tested.
    if constexpr (Ret != 0) {
        if (VM_MayHandOn()) return VM_HandOnSized(VMFrame_Handlers(frame)[frame->handlerIndex], Ret, sp, frame);
    }
    return sp;
}

// VM_Advance past the run (bytes long, of instructions instructions), then ReturnFollows.
template <uint32_t Ret>
__attribute__((always_inline)) inline uint8_t* AdvanceThenReturn(uint8_t* sp, VMFrame* frame, uint32_t bytes,
                                                                uint32_t instructions)
{
    const uint32_t index = frame->handlerIndex + instructions - 1;
    return VM_AdvanceAndHandOn(frame, sp, bytes, instructions, Ret ? VMFrame_Handlers(frame)[index] : nullptr, Ret);
}

// push.v arg; pop.v.v local.X: the copy that the push and DoPopLocal's slot copy make together (for the kinds
// that DoPopLocal copies so), then the instruction after the run, as the loop would run it next. Next: that
// instruction's byte length, which the predecoder read from the bytecode (0: the run ends the code). Slot: the local's
// slot in the code's layout (VM_ResolvedLocalSlot), -1 when not known.
template <ArgForm F, uint32_t Next, int32_t Slot = -1, bool AnyLocals = false> [[gnu::noinline]] VM_HANDLER(ArgToLocal)
{
    constexpr uint32_t kPlain = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) |
                                (1u << RVK_Undefined);
    // The argument when it is one of those kinds, which the generic read copies as they stand: PlainArgument's own
    // test of its kind would only repeat this one. (One past the given ones, undefined, is left to the generic read.)
    const int32_t k = ArgNumber<F>(operand);
    if ((F == A_NAMED && k < 0) || !HasArg(frame, k)) [[unlikely]]
        return PushArgument<F>(word, sp, operand, frame);
    const RValue* a = &VMFrame_Args(frame)[k];
    // The first form takes a number alone (its kind is 0: one test against memory, no register held for the kind);
    // the second form every kind it copies.
    if constexpr (!AnyLocals) {
        if (a->kind != RVK_Number) [[unlikely]]
            return ArgToLocal<F, Next, -1, true>(word, sp, operand, frame);
    } else if (a->kind >= 32 || !((kPlain >> a->kind) & 1)) {
        return PushArgument<F>(word, sp, operand, frame);
    }
    const int32_t id = (int32_t)(VM_Read<uint32_t>(operand + 8) & VARREF_ID_MASK);
    RValue* slot;
    if constexpr (Slot >= 0) {
        slot = VM_ResolvedLocalSlot<Slot>(frame, id);
        if (!slot) [[unlikely]]
            return ArgToLocal<F, Next>(word, sp, operand, frame);
    } else {
        slot = VM_FusedLocalSlot<AnyLocals>(frame, id, true);
        if constexpr (!AnyLocals) {
            if (!slot) return ArgToLocal<F, Next, -1, true>(word, sp, operand, frame);
        }
    }
    if (!slot || (slot->kind != RVK_Unset && (slot->kind >= 32 || !((kPlain >> slot->kind) & 1))))
        return PushArgument<F>(word, sp, operand, frame);
    *slot = *a;
    // The run is the two instructions' 16 bytes from the current one, whose operand this is: the next word stands
    // right after them, read from there rather than through the frame's code pointer.
    const uint32_t pos = frame->currentInstruction + 16;
    const uint32_t index = frame->handlerIndex + 1;
    assert(operand - 4 == VMFrame_CodeBytes(frame) + frame->currentInstruction);
    assert(Next == (pos < VMFrame_Length(frame) ? VMWord_Length(VM_Read<uint32_t>(operand + 12)) : 0));
    if constexpr (Next != 0) {
        if (VM_MayHandOn()) {
            frame->handlerIndex = index + 1;
            frame->currentInstruction = pos;
            frame->position = pos + Next;
            return VMFrame_Handlers(frame)[index](VM_Read<uint32_t>(operand + 12), sp, operand + 16, frame);
        }
    }
    frame->position = pos;
    frame->handlerIndex = index;
    return sp;
}

// OP.v.v; ret.v (two numbers on top)
template <int Op> VM_HANDLER(OpReturn)
{
    RValue* r = VM_Slot(sp);
    RValue* l = VM_Slot(sp + 16);
    // Both numbers in one test (the number kind is 0).
    static_assert(RVK_Number == 0, "a number's kind has no bits set");
    if ((r->kind | l->kind) != RVK_Number) return g_VMHandlerTable[VMWord_Opcode(word) & 31](word, sp, operand, frame);
    // The result is made in registers (the operator keeps the left operand's flags): both slots leave the stack, and
    // a whole value read back from a slot just written in part would wait for that store.
    RValue value;
    value.real = Apply<Op>(l->real, r->real);
    value.flags = l->flags;
    value.kind = RVK_Number;
    return VM_ReturnValue(value, sp + 32, frame, 4);
}

// The second operand of a self field run: a constant (the kinds of KConst), an argument or a local.
// (argscope.#k or "argumentK": the two spellings of an argument read)
enum SelfSource { S_IMM = K_IMM, S_I32 = K_I32, S_DBL = K_DBL, S_ARG, S_ARG_NAMED, S_LOCAL };
constexpr uint32_t SourceLen(int s) { return s <= S_DBL ? ConstLen((KConst)s) : 8; }

// The lookups of a self field run, in the run's two forms: the first makes no call (a field at its home place in
// the property map, a struct whose class name needs no comparing) and a miss there runs the second, which looks
// the full way.
template <bool Full> __attribute__((always_inline)) inline ScriptObject* SelfStruct(VMFrame* frame)
{
    ScriptObject* o = VM_SelfObject(frame);
    if constexpr (!Full) {
        if (o && o->className && o->className[0] == 'A') return nullptr;
    }
    return VM_PlainStructObject(o);
}
template <bool Full> __attribute__((always_inline)) inline RValue* SelfField(ScriptObject* self, int32_t id)
{
    if constexpr (Full) return VM_ReadableField(self, id);
    return self && self->properties ? VM_FindFieldFirst(self->properties, id) : nullptr;
}

// The field of self that push.v self.F reads when it holds a number and self is a plain struct, else null.
template <bool Full = true>
__attribute__((always_inline)) inline RValue* SelfNumberField(ScriptObject* self, const uint8_t* operand)
{
    RValue* field = SelfField<Full>(self, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK));
    return field && field->kind == RVK_Number ? field : nullptr;
}

template <int S, int Op, uint32_t Ret, bool Full = false> VM_HANDLER(SelfFieldOp);
// Where a self field run's form cannot go on: the second form, or from there the instructions one by one.
template <int S, int Op, uint32_t Ret, bool Full> __attribute__((always_inline)) inline VM_HANDLER(SelfFieldOpMiss)
{
    if constexpr (Full) return VM_PushSelfField(word, sp, operand, frame);
    else return SelfFieldOp<S, Op, Ret, true>(word, sp, operand, frame);
}

// push.v self.F; S; OP.<i|d|v>.v; pop.v.v self.G: the result goes straight into G as pop.v.v would store it
// (payload and kind, G's attributes kept); nothing is done unless every part can be.
template <int S, int Op, uint32_t Ret, bool Full> [[gnu::noinline]] VM_HANDLER(SelfFieldOp)
{
    ScriptObject* self = SelfStruct<Full>(frame);
    RValue* field = SelfNumberField<Full>(self, operand);
    if (!field) return SelfFieldOpMiss<S, Op, Ret, Full>(word, sp, operand, frame);
    const uint8_t* w = operand - 4;
    double b;
    if constexpr (S <= S_DBL) {
        b = ConstValue<(KConst)S>(w + 8);
    } else if constexpr (S == S_ARG || S == S_ARG_NAMED) {
        const RValue* a = NumberArgument<S == S_ARG ? A_SCOPE : A_NAMED>(frame, w + 12);
        if (!a) return SelfFieldOpMiss<S, Op, Ret, Full>(word, sp, operand, frame);
        b = a->real;
    } else {
        const RValue* l = VM_FusedLocalSlot<Full>(frame, (int32_t)(VM_Read<uint32_t>(w + 12) & VARREF_ID_MASK), false);
        if (!l || l->kind != RVK_Number) return SelfFieldOpMiss<S, Op, Ret, Full>(word, sp, operand, frame);
        b = l->real;
    }
    constexpr uint32_t popAt = 8 + SourceLen(S) + 4;
    int32_t target = (int32_t)(VM_Read<uint32_t>(w + popAt + 4) & VARREF_ID_MASK);
    RValue* out =
        target == (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK) ? field : SelfField<Full>(self, target);
    if (!out || !VM_FieldWritable(self, out)) return SelfFieldOpMiss<S, Op, Ret, Full>(word, sp, operand, frame);
    out->real = Apply<Op>(field->real, b);
    out->kind = RVK_Number;
    return AdvanceThenReturn<Ret>(sp, frame, popAt + 8, 4);
}

// push.v self.F; push <const>; set.<i|d>.v Cmp; bt (OnTrue) or bf L
template <KConst K, uint32_t Cmp, bool OnTrue> VM_HANDLER(SelfFieldBranch)
{
    RValue* field = SelfNumberField(VM_PlainStructObject(VM_SelfObject(frame)), operand);
    if (!field) return VM_PushSelfField(word, sp, operand, frame);
    const uint8_t* w = operand - 4;
    constexpr uint32_t setAt = 8 + ConstLen(K);
    uint32_t branchWord = VM_Read<uint32_t>(w + setAt + 4);
    bool c = VM_CompareNumbers(Cmp, field->real, ConstValue<K>(w + 8));
    bool jump = OnTrue ? c : !c;
    VM_CountBranch();
    if (jump) VM_JumpFrom(frame, frame->currentInstruction + setAt + 4, branchWord);
    else VM_Advance(frame, setAt + 8, 4);
    return sp;
}

// ---- Shapes ----

// A branch run's handler by its constant kind, comparison kind (of a set word VMWord_IsCompare accepts) and
// branch (bt or bf).
template <template <KConst, uint32_t, bool> class H> struct BranchPick {
    template <KConst K, bool T> static VMHandler ByCmp(uint32_t cmp)
    {
        switch (cmp) {
        case CMP_LT: return H<K, CMP_LT, T>::h;
        case CMP_LE: return H<K, CMP_LE, T>::h;
        case CMP_EQ: return H<K, CMP_EQ, T>::h;
        case CMP_NE: return H<K, CMP_NE, T>::h;
        case CMP_GE: return H<K, CMP_GE, T>::h;
        default: return H<K, CMP_GT, T>::h;
        }
    }
    template <KConst K> static VMHandler ByBranch(uint32_t setWord, uint32_t branchWord)
    {
        uint32_t cmp = (setWord >> 8) & 15;
        return VMWord_Opcode(branchWord) == OP_BT ? ByCmp<K, true>(cmp) : ByCmp<K, false>(cmp);
    }
    static VMHandler Pick(KConst k, uint32_t setWord, uint32_t branchWord)
    {
        switch (k) {
        case K_IMM: return ByBranch<K_IMM>(setWord, branchWord);
        case K_I32: return ByBranch<K_I32>(setWord, branchWord);
        default: return ByBranch<K_DBL>(setWord, branchWord);
        }
    }
};
template <ArgForm F> struct ArgBranchOf {
    template <KConst K, uint32_t Cmp, bool T> struct H { static constexpr VMHandler h = ArgConstBranch<F, K, Cmp, T>; };
};
template <KConst K, uint32_t Cmp, bool T> struct SelfBranchH { static constexpr VMHandler h = SelfFieldBranch<K, Cmp, T>; };

int FOpOf(uint32_t op)
{
    switch (op) {
    case OP_ADD: return F_ADD;
    case OP_SUB: return F_SUB;
    case OP_MUL: return F_MUL;
    default: return -1;
    }
}

// push.v of one argument with no index, the scope in the word.
bool IsArgPush(uint32_t w, uint32_t ref)
{
    if (VMWord_Opcode(w) != OP_PUSH || VMWord_Type1(w) != VT_VAR || VMWord_Type2(w) != 0) return false;
    if ((ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) !=
        (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD))
        return false;
    int32_t scope = VMWord_Imm(w);
    if (scope == SCOPE_ARGSCOPE) return ((ref >> 8) & 0xff) == 0;
    return scope == SCOPE_ARGUMENT;
}

bool ConstPush(uint32_t w, KConst* k)
{
    if (VMWord_Opcode(w) == OP_PUSHI && VMWord_Type2(w) == 0 && !(w & VM_OPERAND_FLAG)) {
        *k = K_IMM;
        return true;
    }
    if (VMWord_Opcode(w) != OP_PUSH || VMWord_Type2(w) != 0 || (w & 0xffff) != 0 || !(w & VM_OPERAND_FLAG))
        return false;
    if (VMWord_Type1(w) == VT_INT32) *k = K_I32;
    else if (VMWord_Type1(w) == VT_DOUBLE) *k = K_DBL;
    else return false;
    return true;
}

uint32_t T1Of(KConst k) { return k == K_DBL ? VT_DOUBLE : VT_INT32; }

bool IsBinary(uint32_t w, uint32_t t1)
{
    return FOpOf(VMWord_Opcode(w)) >= 0 && VMWord_Type1(w) == t1 && VMWord_Type2(w) == VT_VAR && (w & 0xffff) == 0;
}

bool IsReturnVar(uint32_t w) { return w == VMWord_Make(OP_RET, VT_VAR, 0, 0); }

// pop.v.v local.X: a named local, no index, the scope in the word (the form DoPopLocal copies plain values by).
bool IsLocalStore(uint32_t w, uint32_t ref)
{
    return w == VMWord_Make(OP_POP, VT_VAR, VT_VAR, 0xfff9) &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD);
}

// call.i of a script by number (the form VM_CallScriptIndex takes).
bool IsScriptCall(uint32_t w, int32_t number)
{
    return VMWord_Opcode(w) == OP_CALL && VMWord_Type1(w) == VT_INT32 && VMWord_Type2(w) == 0 && (w & 0xffff) >= 1 &&
           number >= 100000 && number <= 500000 && number != 499999;
}

template <ArgForm F, KConst K, bool Call> VMHandler PickOp(int op)
{
    switch (op) {
    case F_ADD: return ArgConstOp<F, K, F_ADD, Call>;
    case F_SUB: return ArgConstOp<F, K, F_SUB, Call>;
    default: return ArgConstOp<F, K, F_MUL, Call>;
    }
}

// The steps of a chain from pos on (push.v arg spelled F; OP.v.v, or push <const>; OP.<i|d>.v), up to
// kArgChainSteps: their Code (0 when none follows) and whether ret.v follows them.
template <ArgForm F> uint32_t ChainCode(const uint8_t* code, uint32_t length, uint32_t at, bool* ret)
{
    uint32_t steps = 0, consts = 0;
    for (; steps < kArgChainSteps; steps++) {
        if (at + 4 > length) break;
        const uint32_t push = VM_Read<uint32_t>(code + at);
        KConst k;
        if (ConstPush(push, &k)) {
            const uint32_t op = at + ConstLen(k);
            if (op + 4 > length || !IsBinary(VM_Read<uint32_t>(code + op), T1Of(k))) break;
            consts |= 1u << steps;
            at = op + 4;
            continue;
        }
        if (at + 12 > length || !IsArgPush(push, VM_Read<uint32_t>(code + at + 4)) || ArgFormOf(push) != F ||
            !IsBinary(VM_Read<uint32_t>(code + at + 8), VT_VAR))
            break;
        at += 12;
    }
    *ret = at + 4 <= length && IsReturnVar(VM_Read<uint32_t>(code + at));
    return steps ? (1u << steps) | consts : 0;
}

// The chain handler of Code c, from a table of every Code of one to kArgChainSteps steps.
template <ArgForm F, int Start, bool Ret, uint32_t... I>
VMHandler PickChain(uint32_t c, std::integer_sequence<uint32_t, I...>)
{
    static constexpr VMHandler kTable[] = {ArgChain<F, Start, I + 2, Ret>...};
    return kTable[c - 2];
}

// The chain whose steps start at pos after its start (Start), or null where no step follows.
template <ArgForm F, int Start> VMHandler ChainFrom(const uint8_t* code, uint32_t length, uint32_t pos)
{
    bool ret;
    const uint32_t c = ChainCode<F>(code, length, pos, &ret);
    if (!c) return nullptr;
    constexpr auto codes = std::make_integer_sequence<uint32_t, (2u << kArgChainSteps) - 2>{};
    return ret ? PickChain<F, Start, true>(c, codes) : PickChain<F, Start, false>(c, codes);
}

template <ArgForm F, KConst K> VMHandler ArgConstRun(const uint8_t* code, uint32_t length, uint32_t pos)
{
    uint32_t o = pos + 8 + ConstLen(K);
    if (o + 4 > length) return nullptr;
    uint32_t w2 = VM_Read<uint32_t>(code + o);
    if (VMWord_IsCompare(w2, T1Of(K)) && o + 8 <= length && VMWord_IsForwardCondBranch(VM_Read<uint32_t>(code + o + 4)))
        return BranchPick<ArgBranchOf<F>::template H>::template ByBranch<K>(w2, VM_Read<uint32_t>(code + o + 4));
    if (!IsBinary(w2, T1Of(K))) return nullptr;
    int op = FOpOf(VMWord_Opcode(w2));
    if (o + 12 <= length && IsScriptCall(VM_Read<uint32_t>(code + o + 4), VM_Read<int32_t>(code + o + 8)))
        return PickOp<F, K, true>(op);
    if (VMHandler h = ChainFrom<F, K>(code, length, o + 4)) return h;
    return PickOp<F, K, false>(op);
}

// push.v self.F or pop.v.v self.F: a named field of self, no index, the scope in the word (the forms that
// VM_SpecialisedVariable gives the self field handlers).
bool IsSelfField(uint32_t w, uint32_t ref, uint32_t op)
{
    return VMWord_Opcode(w) == op && VMWord_Type1(w) == VT_VAR && VMWord_Type2(w) == (op == OP_POP ? VT_VAR : 0) &&
           VMWord_Imm(w) == SCOPE_SELF &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD) &&
           (int32_t)(ref & VARREF_ID_MASK) >= kVariableIdBase;
}

// A plain local read, either spelling: push.l.v local.X or push.v local.X, no index.
bool IsLocalRead(uint32_t w, uint32_t ref)
{
    uint32_t op = VMWord_Opcode(w);
    return (op == OP_PUSHLOC || (op == OP_PUSH && (w & 0xffff) == 0xfff9)) && VMWord_Type1(w) == VT_VAR &&
           VMWord_Type2(w) == 0 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD);
}

template <int S, uint32_t Ret> VMHandler PickSelfOp(int op)
{
    switch (op) {
    case F_ADD: return SelfFieldOp<S, F_ADD, Ret>;
    case F_SUB: return SelfFieldOp<S, F_SUB, Ret>;
    default: return SelfFieldOp<S, F_MUL, Ret>;
    }
}

template <int S> VMHandler PickSelfOp(int op, uint32_t ret)
{
    return ret == 8 ? PickSelfOp<S, 8>(op) : ret == 4 ? PickSelfOp<S, 4>(op) : PickSelfOp<S, 0>(op);
}

// Whether the code at pos returns at once: exit, ret.v, or an argument or a local pushed and returned (the forms
// ReturnFollows hands on to). Gives the byte length of the return's first instruction (4 or 8), or 0 when the code
// does not return there.
uint32_t ReturnAt(const uint8_t* code, uint32_t length, uint32_t pos)
{
    if (pos + 4 > length) return 0;
    uint32_t w = VM_Read<uint32_t>(code + pos);
    uint32_t first = VMWord_Length(w);
    if (first != 4 && first != 8) return 0;
    if (VMWord_Opcode(w) == OP_EXIT || IsReturnVar(w)) return first;
    if (pos + 12 > length) return 0;
    uint32_t ref = VM_Read<uint32_t>(code + pos + 4);
    return (IsLocalRead(w, ref) || IsArgPush(w, ref)) && first == 8 && IsReturnVar(VM_Read<uint32_t>(code + pos + 8))
               ? first
               : 0;
}

// The run that starts with push.v self.F at pos, or null.
VMHandler SelfFieldRun(const uint8_t* code, uint32_t length, uint32_t pos)
{
    if (pos + 12 > length) return nullptr;
    uint32_t w1 = VM_Read<uint32_t>(code + pos + 8);
    int s;
    KConst k;
    if (ConstPush(w1, &k)) s = k;
    else if (pos + 16 <= length && IsArgPush(w1, VM_Read<uint32_t>(code + pos + 12)))
        s = ArgFormOf(w1) == A_SCOPE ? S_ARG : S_ARG_NAMED;
    else if (pos + 16 <= length && IsLocalRead(w1, VM_Read<uint32_t>(code + pos + 12))) s = S_LOCAL;
    else return nullptr;
    uint32_t o = pos + 8 + SourceLen(s);
    if (o + 4 > length) return nullptr;
    uint32_t w2 = VM_Read<uint32_t>(code + o);
    if (s <= S_DBL && VMWord_IsCompare(w2, T1Of(k)) && o + 8 <= length &&
        VMWord_IsForwardCondBranch(VM_Read<uint32_t>(code + o + 4)))
        return BranchPick<SelfBranchH>::Pick(k, w2, VM_Read<uint32_t>(code + o + 4));
    if (!IsBinary(w2, s <= S_DBL ? T1Of(k) : (uint32_t)VT_VAR) || o + 12 > length ||
        !IsSelfField(VM_Read<uint32_t>(code + o + 4), VM_Read<uint32_t>(code + o + 8), OP_POP))
        return nullptr;
    int op = FOpOf(VMWord_Opcode(w2));
    uint32_t returns = ReturnAt(code, length, o + 12);
    switch (s) {
    case S_IMM: return PickSelfOp<S_IMM>(op, returns);
    case S_I32: return PickSelfOp<S_I32>(op, returns);
    case S_DBL: return PickSelfOp<S_DBL>(op, returns);
    case S_ARG: return PickSelfOp<S_ARG>(op, returns);
    case S_ARG_NAMED: return PickSelfOp<S_ARG_NAMED>(op, returns);
    default: return PickSelfOp<S_LOCAL>(op, returns);
    }
}

// The bytes of the argument run item at pos (0: none) and whether it is a constant.
uint32_t ArgItemAt(const uint8_t* code, uint32_t length, uint32_t pos, bool* constant)
{
    if (pos + 8 > length) return 0;
    uint32_t w = VM_Read<uint32_t>(code + pos), ref = VM_Read<uint32_t>(code + pos + 4);
    *constant = false;
    if (IsLocalRead(w, ref) || IsArgPush(w, ref)) return 8;
    KConst k;
    if (!ConstPush(w, &k) || k == K_DBL) return 0;
    uint32_t conv = pos + ConstLen(k);
    if (conv + 4 > length || VM_Read<uint32_t>(code + conv) != VMWord_Make(OP_CONV, VT_INT32, VT_VAR, 0)) return 0;
    *constant = true;
    return ConstLen(k) + 4;
}

// Whether a run of argument pushes starts at pos: up to kArgRunItems items, then a call of a script by number or a
// callv; at least two items, or a constant, as one local or argument before a call has its own forms.
bool ArgumentRunAt(const uint8_t* code, uint32_t length, uint32_t pos)
{
    uint32_t items = 0;
    bool anyConstant = false;
    for (; items < kArgRunItems; items++) {
        bool constant;
        uint32_t bytes = ArgItemAt(code, length, pos, &constant);
        if (!bytes) break;
        anyConstant |= constant;
        pos += bytes;
    }
    if (items == 0 || (items == 1 && !anyConstant) || pos + 4 > length) return false;
    uint32_t w = VM_Read<uint32_t>(code + pos);
    if (VMWord_Opcode(w) == OP_CALLV && VMWord_Type1(w) == VT_VAR) return true;
    return pos + 8 <= length && IsScriptCall(w, VM_Read<int32_t>(code + pos + 4));
}

// push.i K; conv.i.v; push.l.v L (or push.v local.L); callv.v n
bool IsLocalCallv(const uint8_t* code, uint32_t length, uint32_t pos)
{
    if (pos + 20 > length) return false;
    uint32_t w0 = VM_Read<uint32_t>(code + pos), ref = VM_Read<uint32_t>(code + pos + 12);
    uint32_t w2 = VM_Read<uint32_t>(code + pos + 8), w4 = VM_Read<uint32_t>(code + pos + 16);
    uint32_t op2 = VMWord_Opcode(w2);
    return VMWord_Opcode(w0) == OP_PUSHI && VMWord_Type2(w0) == 0 &&
           VM_Read<uint32_t>(code + pos + 4) == VMWord_Make(OP_CONV, VT_INT32, VT_VAR, 0) &&
           (op2 == OP_PUSHLOC || (op2 == OP_PUSH && (w2 & 0xffff) == 0xfff9)) && VMWord_Type1(w2) == VT_VAR &&
           VMWord_Type2(w2) == 0 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD) &&
           VMWord_Opcode(w4) == OP_CALLV && VMWord_Type1(w4) == VT_VAR;
}

template <ArgForm F, uint32_t Next> VMHandler PickArgToLocal(int32_t slot)
{
    static_assert(kVMResolvedSlots == 2, "a handler for each resolved slot");
    return slot == 0 ? ArgToLocal<F, Next, 0> : slot == 1 ? ArgToLocal<F, Next, 1> : ArgToLocal<F, Next>;
}

// The run that starts with a push of an argument (spelled F) at pos (layout: the bytecode's).
template <ArgForm F> VMHandler ArgRun(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout)
{
    if (pos + 12 > length) return PushArgument<F>;
    uint32_t w1 = VM_Read<uint32_t>(code + pos + 8);
    if (IsReturnVar(w1)) return ArgReturn<F>;
    if (IsBinary(w1, VT_VAR)) {
        if (VMHandler h = ChainFrom<F, C_TOP>(code, length, pos + 12)) return h;
        bool ret = pos + 16 <= length && IsReturnVar(VM_Read<uint32_t>(code + pos + 12));
        switch (FOpOf(VMWord_Opcode(w1))) {
        case F_ADD: return ret ? ArgOp<F, F_ADD, true> : ArgOp<F, F_ADD, false>;
        case F_SUB: return ret ? ArgOp<F, F_SUB, true> : ArgOp<F, F_SUB, false>;
        default: return ret ? ArgOp<F, F_MUL, true> : ArgOp<F, F_MUL, false>;
        }
    }
    if (pos + 16 <= length && IsScriptCall(w1, VM_Read<int32_t>(code + pos + 12))) return ArgCall<F>;
    if (pos + 16 <= length && IsLocalStore(w1, VM_Read<uint32_t>(code + pos + 12))) {
        const int32_t slot = VM_ResolvedSlotOf(layout, VM_Read<uint32_t>(code + pos + 12));
        switch (pos + 20 <= length ? VMWord_Length(VM_Read<uint32_t>(code + pos + 16)) : 0) {
        case 4: return PickArgToLocal<F, 4>(slot);
        case 8: return PickArgToLocal<F, 8>(slot);
        case 12: return PickArgToLocal<F, 12>(slot);
        default: return PickArgToLocal<F, 0>(slot);
        }
    }
    KConst k;
    if (ConstPush(w1, &k)) {
        VMHandler h = nullptr;
        switch (k) {
        case K_IMM: h = ArgConstRun<F, K_IMM>(code, length, pos); break;
        case K_I32: h = ArgConstRun<F, K_I32>(code, length, pos); break;
        default: h = ArgConstRun<F, K_DBL>(code, length, pos); break;
        }
        if (h) return h;
    }
    if (ArgumentRunAt(code, length, pos)) return ArgumentRun;
    return PushArgument<F>;
}

} // namespace

VMHandler VM_CallFusedHandler(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout)
{
    if (pos + 4 > length) return nullptr;
    uint32_t w0 = VM_Read<uint32_t>(code + pos);
    if (IsLocalCallv(code, length, pos)) {
        static_assert(kVMCallLocalValueSlots == 4, "a handler for each resolved slot");
        switch (VM_ResolvedSlotOf(layout, VM_Read<uint32_t>(code + pos + 12), kVMCallLocalValueSlots)) {
        case 0: return VM_CallLocalValueSlot0;
        case 1: return VM_CallLocalValueSlot1;
        case 2: return VM_CallLocalValueSlot2;
        case 3: return VM_CallLocalValueSlot3;
        default: return VM_CallLocalValue;
        }
    }
    if (pos + 12 <= length && IsLocalRead(w0, VM_Read<uint32_t>(code + pos + 4)) &&
        IsReturnVar(VM_Read<uint32_t>(code + pos + 8))) {
        static_assert(kVMResolvedSlots == 2, "a handler for each resolved slot");
        const int32_t slot = VM_ResolvedSlotOf(layout, VM_Read<uint32_t>(code + pos + 4));
        return slot == 0 ? LocalReturn<0> : slot == 1 ? LocalReturn<1> : LocalReturn<>;
    }
    if (pos + 16 <= length && IsLocalRead(w0, VM_Read<uint32_t>(code + pos + 4)) &&
        IsScriptCall(VM_Read<uint32_t>(code + pos + 8), VM_Read<int32_t>(code + pos + 12)))
        return LocalCall<>;
    if (pos + 12 <= length && IsLocalRead(w0, VM_Read<uint32_t>(code + pos + 4)) &&
        VMWord_Opcode(VM_Read<uint32_t>(code + pos + 8)) == OP_CALLV && VMWord_Type1(VM_Read<uint32_t>(code + pos + 8)) == VT_VAR)
        return VM_CallLocalCallable;
    if (IsBinary(w0, VT_VAR)) {
        if (pos + 8 > length || !IsReturnVar(VM_Read<uint32_t>(code + pos + 4))) return nullptr;
        switch (FOpOf(VMWord_Opcode(w0))) {
        case F_ADD: return OpReturn<F_ADD>;
        case F_SUB: return OpReturn<F_SUB>;
        default: return OpReturn<F_MUL>;
        }
    }
    if (pos + 8 <= length && IsSelfField(w0, VM_Read<uint32_t>(code + pos + 4), OP_PUSH))
        return SelfFieldRun(code, length, pos);
    if (pos + 8 > length || !IsArgPush(w0, VM_Read<uint32_t>(code + pos + 4))) return nullptr;
    return ArgFormOf(w0) == A_SCOPE ? ArgRun<A_SCOPE>(code, length, pos, layout)
                                    : ArgRun<A_NAMED>(code, length, pos, layout);
}

VMHandler VM_ArgumentRunHandler(const uint8_t* code, uint32_t length, uint32_t pos)
{
    return ArgumentRunAt(code, length, pos) ? ArgumentRun : nullptr;
}

void VM_ForgetArgumentRunPlans()
{
    for (ArgRunPlan& p : g_ArgRunPlans) p = ArgRunPlan{};
}
