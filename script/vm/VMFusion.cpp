// Fused handlers: the predecoder puts one handler in the first slot of a common run of instructions (a local
// combined with a constant, a comparison and its branch, a result stored into a local, two locals pushed). At run
// time the handler checks that every operand is a plain number; then it does the work of the whole run and
// moves the position past it. Otherwise it runs only the first instruction, and the loop goes on with the
// others one by one. Every instruction keeps its own entry, so branches into the middle of a run work as before.
//
// The register form runs the statements it keeps; these handlers serve the runs it leaves on the stack handlers:
// the statements around a call (its arguments, its result stored) and the loops whose body calls, whose counter
// step and test the register form does not keep (a run broken by a call is entered and left on every pass).
//
// A local read is either spelling, push.l.v local.X or push.v local.X (no index, no array write); the fallback
// runs the first instruction as its spelling's handler would (PushLocalFirst). The fused forms, with what they
// need at run time (else the fallback: the first instruction alone):
//
//   LocalConstOp      L; const; OP [; pop.v.v local.C [; b]]      L a number; C a plain slot for the store
//   StepAndTest       L; const; OP; pop local.C; b T, T the test    as LocalConstOp; the test runs after the jump
//   OpStore           OP.v.v; pop local.C                         two numbers on top; C plain (else the operator)
//   LocalConstBranch  L; const; set; bt|bf                        L a number
//   LocalLocalBranch  A; B; set.v.v; bt|bf                        A, B numbers
//   PushLocalPair     A; B [; a call of a local's callable]       both set (push.v: plain values or strings)
//
// OpStore and PushLocalPair have forms for locals among the first slots of the code's own layout, which read them at
// their slots' offsets while the frame views that layout (VM_ResolvedLocalSlot), and through the view's buckets
// otherwise.
//
// A StepAndTest whose body comes back to the step with the stack as it was (a call that returns) goes round the
// body, the step and the test without a pass through the loop.
#include <cmath>
#include <cstring>
#include <utility>

#include "script/GC.h"
#include "script/ScriptObject.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMHandlers.h"
#include "script/ZQBVLException.h"

namespace {

enum FOp { F_ADD, F_SUB, F_MUL, F_DIV, F_MOD };

// The operator of a binary opcode, or -1.
int FOpOf(uint32_t op)
{
    switch (op) {
    case OP_ADD: return F_ADD;
    case OP_SUB: return F_SUB;
    case OP_MUL: return F_MUL;
    case OP_DIV: return F_DIV;
    case OP_MOD: return F_MOD;
    default: return -1;
    }
}

// The number rules of the operators for two doubles (false: leave it to the full handler).
template <int op> __attribute__((always_inline)) inline bool Compute(double a, double b, double* out)
{
    switch (op) {
    case F_ADD: *out = a + b; return true;
    case F_SUB: *out = a - b; return true;
    case F_MUL: *out = a * b; return true;
    case F_DIV: *out = a / b; return true;
    default:
        if (fabs(b) < 1e-10) return false;
        *out = VM_ModNumbers(a, b);
        return true;
    }
}

// The same with a whole int32 constant on the right. Quick: mod of a whole number only (false for any other,
// whose remainder takes a call: the caller's full form computes it), so that the hot form calls nothing.
template <int op, bool Quick = false> __attribute__((always_inline)) inline bool ComputeInt(double a, int32_t b, double* out)
{
    if constexpr (op == F_MOD) {
        if (b == 0) return false;
        if constexpr (Quick) {
            if (!(fabs(a) < 2147483648.0 && a == (double)(int32_t)a)) return false;
            int32_t r = b == -1 ? 0 : (int32_t)a % b;
            *out = r == 0 ? copysign(0.0, a) : (double)r;
            return true;
        }
        *out = VM_ModNumberByInt(a, b);
        return true;
    } else {
        return Compute<op>(a, (double)b, out);
    }
}

__attribute__((always_inline)) inline bool Compare(uint32_t kind, double a, double b)
{
    return VM_CompareNumbers(kind, a, b);
}

// The first instruction of a fused run that starts with a local read, run alone: the read as its opcode spells
// it (the two spellings report an unset local in their own words).
__attribute__((noinline)) uint8_t* PushLocalFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    if (VMWord_Opcode(word) == OP_PUSHLOC) return DoPushLocal(word, sp, operand, frame);
    return DoPushLocalVar(word, sp, operand, frame);
}

inline int32_t LocalId(const uint8_t* refOperand) { return (int32_t)(VM_Read<uint32_t>(refOperand) & VARREF_ID_MASK); }

// A local that holds a plain number, or null.
__attribute__((always_inline)) inline RValue* NumberLocal(VMFrame* f, int32_t id)
{
    RValue* s = VM_LocalSlot(f, id, false);
    return (s && s->kind == RVK_Number) ? s : nullptr;
}

// A local slot that a number may be stored into without the full store (no barrier, no index).
__attribute__((always_inline)) inline bool PlainSlot(const RValue* s)
{
    constexpr uint32_t kPlain = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) |
                                (1u << RVK_Undefined);
    // A number first: a slot that a number goes into mostly holds one already.
    return s && (s->kind == RVK_Number || (s->kind < 32 && ((kPlain >> s->kind) & 1)) || s->kind == RVK_Unset);
}
__attribute__((always_inline)) inline RValue* PlainTarget(VMFrame* f, int32_t id)
{
    RValue* s = VM_LocalSlot(f, id, true);
    return PlainSlot(s) ? s : nullptr;
}

// Constant operand kinds of the second instruction.
enum KConst { K_IMM, K_I32, K_DBL };
constexpr uint32_t ConstLen(KConst k) { return k == K_IMM ? 4 : k == K_I32 ? 8 : 12; }
inline double ConstValue(KConst k, const uint8_t* word)
{
    if (k == K_IMM) return (double)VMWord_Imm(VM_Read<uint32_t>(word));
    if (k == K_I32) return (double)VM_Read<int32_t>(word + 4);
    return VM_Read<double>(word + 4);
}

// A number value with the flags of the operand whose slot it takes: its bits, then its flags and kind in one store,
// so that each read after it finds its bytes in one store.
__attribute__((always_inline)) inline void SetNumber(RValue* v, double d, uint32_t flags)
{
    static_assert(RVK_Number == 0 && offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12 &&
                      sizeof(RValue) == 16,
                  "a number is its bits, then its flags, then kind 0");
    const uint64_t tail = flags;  // kind 0 (RVK_Number) in the upper half
    v->real = d;
    memcpy(reinterpret_cast<char*>(v) + 8, &tail, 8);
}

// The constant of the run with the operator applied: whole constants take the integer path of mod.
template <KConst K, int Op, bool Quick = false>
__attribute__((always_inline)) inline bool ComputeConst(double a, const uint8_t* constWord, double* out)
{
    if constexpr (K == K_IMM) return ComputeInt<Op, Quick>(a, VMWord_Imm(VM_Read<uint32_t>(constWord)), out);
    else if constexpr (K == K_I32) return ComputeInt<Op, Quick>(a, VM_Read<int32_t>(constWord + 4), out);
    else return Compute<Op>(a, VM_Read<double>(constWord + 4), out);
}

inline void BranchFrom(VMFrame* f, uint32_t at, uint32_t word)
{
    VM_CountBranch();
    VM_JumpFrom(f, at, word);
}

// push.l.v A; push <const>; OP.<i|d>.v [; pop.v.v local.C [; b L]]
template <KConst K, int Op, bool Store, bool Branch> VM_HANDLER(LocalConstOp)
{
    const uint8_t* w = operand - 4;
    RValue* a = NumberLocal(frame, LocalId(operand));
    const uint8_t* opWord = w + 8 + ConstLen(K);
    double r;
    if (a && ComputeConst<K, Op>(a->real, w + 8, &r)) {
        if constexpr (Store) {
            RValue* c = PlainTarget(frame, LocalId(opWord + 8));
            if (c) {
                SetNumber(c, r, a->flags);
                if constexpr (Branch) {
                    uint32_t at = frame->currentInstruction + 8 + ConstLen(K) + 4 + 8;
                    BranchFrom(frame, at, VM_Read<uint32_t>(opWord + 12));
                } else {
                    VM_Advance(frame, 8 + ConstLen(K) + 4 + 8, 4);
                }
                return sp;
            }
        }
        sp -= 16;
        RValue* out = VM_Slot(sp);
        SetNumber(out, r, a->flags);
        VM_Advance(frame, 8 + ConstLen(K) + 4, 3);
        return sp;
    }
    return PushLocalFirst(word, sp, operand, frame);
}

// OP.v.v; pop.v.v local.C (the two values on top are numbers)
// (The first form finds a laid-out local with no call made, the second any: VM_FusedLocalSlot. Slot: C's slot in the
// code's layout, VM_ResolvedLocalSlot, -1 when not known.)
template <int Op, bool AnyLocals = false, int32_t Slot = -1> [[gnu::noinline]] VM_HANDLER(OpStore)
{
    RValue* r = VM_Slot(sp);
    RValue* l = VM_Slot(sp + 16);
    double v;
    // Both numbers in one test (the number kind is 0).
    static_assert(RVK_Number == 0, "a number's kind has no bits set");
    if ((r->kind | l->kind) == RVK_Number && Compute<Op>(l->real, r->real, &v)) {
        RValue* c;
        if constexpr (Slot >= 0) {
            c = VM_ResolvedLocalSlot<Slot>(frame, LocalId(operand + 4));
            if (!c) [[unlikely]]
                return OpStore<Op>(word, sp, operand, frame);
        } else {
            c = VM_FusedLocalSlot<AnyLocals>(frame, LocalId(operand + 4), true);
            if constexpr (!AnyLocals) {
                if (!c) return OpStore<Op, true>(word, sp, operand, frame);
            }
        }
        if (PlainSlot(c)) {
            SetNumber(c, v, l->flags);
            VM_Advance(frame, 12, 2);
            return sp + 32;
        }
    }
    return g_VMHandlerTable[VMWord_Opcode(word) & 31](word, sp, operand, frame);
}

// push.l.v A; push <const>; set.<i|d>.v kind; bt|bf L
template <KConst K> __attribute__((always_inline)) inline VM_HANDLER(LocalConstBranch)
{
    const uint8_t* w = operand - 4;
    RValue* a = NumberLocal(frame, LocalId(operand));
    if (!a) return PushLocalFirst(word, sp, operand, frame);
    uint32_t setAt = 8 + ConstLen(K);
    uint32_t setWord = VM_Read<uint32_t>(w + setAt);
    uint32_t branchWord = VM_Read<uint32_t>(w + setAt + 4);
    bool c = Compare((setWord >> 8) & 15, a->real, ConstValue(K, w + 8));
    bool jump = VMWord_Opcode(branchWord) == OP_BT ? c : !c;
    uint32_t branchAt = frame->currentInstruction + setAt + 4;
    if (jump)
        BranchFrom(frame, branchAt, branchWord);
    else {
        VM_CountBranch();
        VM_Advance(frame, setAt + 8, 4);
    }
    return sp;
}

// What follows a pair of pushes, as the predecoder found it (VM_FuseFollowers): the call of a local's callable,
// whose first instruction the pair runs itself (the last argument and the self value of a callv are pushed just
// before it), which saves the loop a round; or anything else, which the loop runs.
// kPairCallValueSlot0 + k: the call of a local's callable chosen for the local's slot k (VM_CallLocalValueSlot0..).
enum PairNext { kPairAlone, kPairCallValue, kPairCallCallable, kPairCallValueSlot0 };
// The handler a pair followed by a call hands on to.
constexpr VMHandler PairFollower(int next)
{
    static_assert(kVMCallLocalValueSlots == 4, "a form for each resolved slot");
    constexpr VMHandler slots[] = {VM_CallLocalValueSlot0, VM_CallLocalValueSlot1, VM_CallLocalValueSlot2,
                                   VM_CallLocalValueSlot3};
    return next == kPairCallValue ? VM_CallLocalValue : next == kPairCallCallable ? VM_CallLocalCallable
                                                                                   : slots[next - kPairCallValueSlot0];
}

// The frame moved past the pair, and the follower run (kPairCallValue and its slot forms: push.i.e of the self value,
// 4 bytes; kPairCallCallable: a local's push, push.l.v or push.v local.F, 8 bytes). The follower's handler finds its
// place from its operand and writes the frame's current instruction and position itself (VM_CallLocalValue), so the
// hand-on moves only the handler index; where it does not hand on, the frame is left past the pair as the loop needs
// it.
// Invariant: the handler at the follower's index is the one the form names. The predecoder gives a pair its form
// from the handler it chose for the follower; the only later writes into a handler array put a register entry at
// a translated statement's start, or that entry's stack handler back, and a statement never starts at either call
// form (the callv that ends it stays on the stack handlers, and a statement ends with nothing on the stack).
template <int Next>
__attribute__((always_inline)) inline uint8_t* PushedBeforeCall(uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    if constexpr (Next == kPairAlone) {
        (void)operand;
        VM_Advance(frame, 16, 2);
        return sp;
    } else {
        constexpr VMHandler next = PairFollower(Next);
        assert(operand == VMFrame_CodeBytes(frame) + frame->currentInstruction + 4);
        assert(next == VMFrame_Handlers(frame)[frame->handlerIndex + 1]);
        if (VM_MayHandOn()) [[likely]] {
            frame->handlerIndex += 2;
            const uint8_t* at = operand + 12;
            return next(VM_Read<uint32_t>(at), sp, at + 4, frame);
        }
        VM_Advance(frame, 16, 2);
        return sp;
    }
}

// push.l.v A; push.l.v B for slots of any kind: both pushed when both are set (the copies the generic push
// makes), else the first pushed the generic way.
template <int Next>
__attribute__((noinline)) uint8_t* PushLocalPairAny(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                    VMFrame* frame, RValue* a, RValue* b)
{
    // Each read copies as its spelling's generic handler would: push.v leaves arrays and properties to DoPush and
    // copies a struct inside a null container.
    uint32_t wb = VM_Read<uint32_t>(operand + 4);
    auto copies = [](uint32_t w, const RValue* v) {
        return VMWord_Opcode(w) == OP_PUSHLOC ? !RValue_IsUnset(v) : VM_LocalReadCopies(v) || VM_LocalReadStruct(v);
    };
    if (!a || !b || !copies(word, a) || !copies(wb, b)) return PushLocalFirst(word, sp, operand, frame);
    auto copy = [](uint32_t w, RValue* to, const RValue* v) {
        if (VMWord_Opcode(w) != OP_PUSHLOC && v->kind == RVK_Struct) {
            GC_PushContainer(nullptr);
            RValue_Copy(to, v);
            GC_PopContainer();
        } else {
            RValue_Copy(to, v);
        }
    };
    sp -= 32;
    copy(word, VM_Slot(sp + 16), a);
    copy(wb, VM_Slot(sp), b);
    return PushedBeforeCall<Next>(sp, operand, frame);
}

// Whether a pushed copy of a local holding a struct is its 16 bytes as they stand: the read copies it (push.v
// only one it copies inside a null collector container: VM_LocalReadStruct) and the write barrier has nothing to
// do for the container it is copied in (push.l.v the current one, push.v none), on the main thread.
__attribute__((always_inline)) inline bool StructPushIsCopy(uint32_t w, const RValue* v)
{
    if (v->kind != RVK_Struct || !GC_OnMainThread()) return false;
    if (VMWord_Opcode(w) != OP_PUSHLOC) return VM_LocalReadStruct(v);
    const ScriptObject* container = GC_CurrentContainer();
    return !container || !v->obj || (g_GC.state != GC_Marking && container->generation <= v->obj->generation);
}
__attribute__((always_inline)) inline bool PairPushIsCopy(uint32_t w, const RValue* v)
{
    return v->kind == RVK_Number || StructPushIsCopy(w, v);
}

// push.l.v A; push.l.v B  (two numbers, or structs whose copy takes no barrier, are copied as they stand: kind,
// flags and payload)
// (The first form finds both locals through one laid-out view with no call made, the second any:
// VM_FusedLocalSlot. Slots: A's and B's slots in the code's layout, PairSlots, where the predecoder found both among
// its first kVMResolvedSlots; -1 when not known.)
constexpr int PairSlots(int a, int b) { return a * kVMResolvedSlots + b; }
constexpr int kPairSlotForms = kVMResolvedSlots * kVMResolvedSlots;
template <bool AnyLocals = false, int Next = kPairAlone, int Slots = -1> [[gnu::noinline]] VM_HANDLER(PushLocalPair)
{
    RValue *a, *b;
    if constexpr (Slots >= 0) {
        static_assert(!AnyLocals, "the slots of the code's layout are read in the first form");
        if (!VM_ViewsOwnLayout(frame)) [[unlikely]]
            return PushLocalPair<false, Next>(word, sp, operand, frame);
        a = VM_LaidOutSlotAt(frame->viewSlots, (Slots / kVMResolvedSlots) * (uint32_t)sizeof(RValue));
        b = VM_LaidOutSlotAt(frame->viewSlots, (Slots % kVMResolvedSlots) * (uint32_t)sizeof(RValue));
        assert(a == VM_FusedLocalSlot<false>(frame, LocalId(operand), false) &&
               b == VM_FusedLocalSlot<false>(frame, LocalId(operand + 8), false));
    } else if constexpr (!AnyLocals) {
        VMLocalsView v;
        if (!VM_LocalsView(frame, &v) || !(a = VM_ViewSlot(v, LocalId(operand))) ||
            !(b = VM_ViewSlot(v, LocalId(operand + 8))))
            return PushLocalPair<true, Next>(word, sp, operand, frame);
    } else {
        a = VM_FusedLocalSlot<true>(frame, LocalId(operand), false);
        b = VM_FusedLocalSlot<true>(frame, LocalId(operand + 8), false);
    }
    if constexpr (!AnyLocals) {
        // Two numbers in one test (the number kind is 0). Anything else reads the kinds again past a compiler
        // barrier (no instruction), so that this way holds neither kind, nor the second push's word, in a register
        // it would have to save.
        static_assert(RVK_Number == 0, "a number's kind has no bits set");
        if ((a->kind | b->kind) == RVK_Number) [[likely]] {
            sp -= 32;
            memcpy(VM_Slot(sp + 16), a, 16);
            memcpy(VM_Slot(sp), b, 16);
            return PushedBeforeCall<Next>(sp, operand, frame);
        }
        asm volatile("" ::: "memory");
    }
    if (a && b && PairPushIsCopy(word, a) && PairPushIsCopy(VM_Read<uint32_t>(operand + 4), b)) [[likely]] {
        sp -= 32;
        memcpy(VM_Slot(sp + 16), a, 16);
        memcpy(VM_Slot(sp), b, 16);
        return PushedBeforeCall<Next>(sp, operand, frame);
    }
    return PushLocalPairAny<Next>(word, sp, operand, frame, a, b);
}

// The pair's forms by what follows it (PairNext) and its slots (PairSlots, -1 when not known).
constexpr int kPairNextForms = kPairCallValueSlot0 + kVMCallLocalValueSlots;
constexpr int kPairForms = kPairNextForms * (kPairSlotForms + 1);
template <int... N> struct PairFormTable {
    static constexpr VMHandler forms[] = {
        PushLocalPair<false, N / (kPairSlotForms + 1), N % (kPairSlotForms + 1) - 1>...};
};
template <int... N> PairFormTable<N...> PairFormsOf(std::integer_sequence<int, N...>);
using PairForms = decltype(PairFormsOf(std::make_integer_sequence<int, kPairForms>{}));
inline VMHandler PairHandler(int next, int slots) { return PairForms::forms[next * (kPairSlotForms + 1) + slots + 1]; }

// push.l.v A; push.l.v B; set.v.v kind; bt|bf L
VM_HANDLER(LocalLocalBranch)
{
    const uint8_t* w = operand - 4;
    RValue* a = NumberLocal(frame, LocalId(operand));
    RValue* b = NumberLocal(frame, LocalId(w + 12));
    if (!a || !b) return PushLocalFirst(word, sp, operand, frame);
    uint32_t setWord = VM_Read<uint32_t>(w + 16);
    uint32_t branchWord = VM_Read<uint32_t>(w + 20);
    bool c = Compare((setWord >> 8) & 15, a->real, b->real);
    bool jump = VMWord_Opcode(branchWord) == OP_BT ? c : !c;
    if (jump)
        BranchFrom(frame, frame->currentInstruction + 20, branchWord);
    else {
        VM_CountBranch();
        VM_Advance(frame, 24, 4);
    }
    return sp;
}

// Loops whose bodies run inside StepAndTest, one inside another.
int32_t g_LoopNesting = 0;
constexpr int32_t kLoopNestingLimit = 16;
struct LoopNesting {
    LoopNesting() { g_LoopNesting++; }
    ~LoopNesting() { g_LoopNesting--; }
};

// The loop step followed by the loop test it branches back to:
//   push.l.v A; push <const>; OP.<i|d>.v; pop.v.v local.C; b L   with, at L,
//   push.l.v C; push <const T>; set.<i|d>.v kind; bt|bf M
// The step runs as LocalConstOp does; after the jump, the test runs at once when the code at L was
// predecoded as that test (the loop would fetch that handler next). While the test goes on into a body of one
// handler that comes back to this step with the stack as it was, the body, the step and the test go round
// here, the body run as the loop runs an instruction, without a pass through the loop.
// The loop tests a step goes round with: against a whole constant (KConst K_IMM, K_I32) or another local.
constexpr int kTestLocal = 3;
VM_HANDLER(LocalLocalBranch);

// What a loop step finds where its branch goes (the test, its kind and limit, the body after it), found on the
// step's first entry and kept by the step's place in the code and the handler array it was predecoded into. The
// plans are forgotten whenever a record's arrays are freed or breakpoint words go into or out of the code.
// Aligned to a power of two so that finding a plan is a shift (and no plan straddles more cache lines than it must).
struct alignas(128) StepPlan {
    const uint8_t* operand;
    const VMHandler* handlers;
    bool ok;  // the test is there and the body after it inside the code
    bool jumpOn;
    uint32_t top, topIndex, setAt, kind, mask, branchWord, bodyPos, bodyIndex, bodyWord, bodyEnd;
    int32_t limitLocal;
    double limit;
    VMHandler body;
    // Above zero when the body's first handler left for the loop instead of coming back to the step (a body that
    // calls, or runs more than one handler): the step then runs alone each pass (StepOnce), and again the full
    // way once every kStepRelearn entries, in case the body has come to run as one handler.
    int32_t countdown;
    // The places of the test's difference at which its branch leaves the loop (VM_BranchPlaces).
    uint32_t exitPlaces;
    // The body's first instruction as RunBodyFirst hands on to it: its operand (at the same distance from the
    // step's operand as in the code) and the frame's position and handler index past it, as one word.
    const uint8_t* bodyOperand;
    uint64_t bodyNext;
    // The slot view StepOnceQuick last found the step's locals A and C in (never the empty layout), and their
    // slots in it, as byte offsets into its slot array: a layout is never freed and names each id's slot for good, so
    // any view of that layout holds A and C at those slots.
    const LocalsLayout* layout;
    uint32_t fromOffset, toOffset;
    // The step's constant as a number (StepStoreBy): the code's words stay as they are while the plan is kept.
    double by;
};
static_assert(sizeof(StepPlan) == 128, "a plan fills its alignment");
constexpr int32_t kStepRelearn = 256;
constexpr uint32_t kStepPlanCount = 64;
StepPlan g_StepPlans[kStepPlanCount] = {};
// The plan of the step whose run's operands start at operand.
inline StepPlan& PlanOf(const uint8_t* operand) { return g_StepPlans[((uintptr_t)operand >> 2) & (kStepPlanCount - 1)]; }

// Puts a frame that a loop body may have moved back where the loop leaves it for the step at stepPos.
__attribute__((always_inline)) inline void AtStep(VMFrame* frame, uint32_t stepPos, uint32_t stepIndex)
{
    frame->currentInstruction = stepPos;
    frame->position = stepPos + 8;
    frame->handlerIndex = stepIndex;
}

// Runs a loop body's first instruction (its word, place and length known) as the loop would run it next.
static_assert(offsetof(VMFrame, handlerIndex) == offsetof(VMFrame, position) + 4, "the index follows the position");
__attribute__((always_inline)) inline uint8_t* RunBodyFirst(const StepPlan& plan, uint8_t* sp, VMFrame* frame)
{
    assert(plan.bodyOperand == VMFrame_CodeBytes(frame) + plan.bodyPos + 4);
    frame->currentInstruction = plan.bodyPos;
    memcpy(&frame->position, &plan.bodyNext, 8);
    return plan.body(plan.bodyWord, sp, plan.bodyOperand, frame);
}

// Stores a loop step's result v into to: into the step's own local (to is from, which holds a number) only the
// number's bits change, its flags and kind stay.
__attribute__((always_inline)) inline void SetStepNumber(RValue* to, const RValue* from, double v)
{
    if (to == from)
        to->real = v;
    else
        SetNumber(to, v, from->flags);
}

// A loop step's work: from = A op const stored into C. The slots are found when null and kept in the references;
// false, with nothing stored, when A is not a number, the result leaves the quick forms, or C is not a plain slot.
template <KConst K, int Op>
__attribute__((always_inline)) inline bool StepStoreFound(const uint8_t* operand, RValue* fromSlot, RValue* toSlot,
                                                          double* value)
{
    if (fromSlot->kind != RVK_Number || !ComputeConst<K, Op>(fromSlot->real, operand + 4, value)) return false;
    // A step into its own local stores into the number just read.
    if (toSlot != fromSlot && !PlainSlot(toSlot)) return false;
    SetStepNumber(toSlot, fromSlot, *value);
    return true;
}
// ComputeConst's quick form with the constant taken as the number by (ConstValue of its word), which gives the
// same result for every operator but mod, whose whole constant takes the integer rule from the word.
template <KConst K, int Op>
__attribute__((always_inline)) inline bool StepComputeBy(const uint8_t* operand, double by, double a, double* value)
{
    if constexpr (Op == F_MOD) {
        return ComputeConst<K, Op, true>(a, operand + 4, value);
    } else {
        assert(!memcmp(&by, &(const double&)ConstValue(K, operand + 4), sizeof by));
        return Compute<Op>(a, by, value);
    }
}
// StepStoreFound with the constant taken as the number by (ConstValue of its word): the same sum for every operator
// but mod, whose whole constant takes the integer rule from the word.
// Own: the step stores into its own local (toSlot is fromSlot), known to the caller.
template <KConst K, int Op, bool Own>
__attribute__((always_inline)) inline bool StepStoreBy(const uint8_t* operand, double by, RValue* fromSlot,
                                                       RValue* toSlot, double* value)
{
    assert(Own == (toSlot == fromSlot));
    if constexpr (Op == F_MOD) {
        return StepStoreFound<K, Op>(operand, fromSlot, toSlot, value);
    } else {
        assert(!memcmp(&by, &(const double&)ConstValue(K, operand + 4), sizeof by));
        // The rounds found both slots before they call this.
        if (!toSlot) __builtin_unreachable();
        if (fromSlot->kind != RVK_Number) return false;
        Compute<Op>(fromSlot->real, by, value);
        if constexpr (Own) {
            fromSlot->real = *value;
        } else {
            if (!PlainSlot(toSlot)) return false;
            SetNumber(toSlot, *value, fromSlot->flags);
        }
        return true;
    }
}
template <KConst K, int Op>
__attribute__((always_inline)) inline bool StepStore(VMFrame* frame, const uint8_t* operand, RValue*& fromSlot,
                                                     RValue*& toSlot, double* value)
{
    const int32_t a = LocalId(operand), c = LocalId(operand + 12 + ConstLen(K));
    if (!fromSlot) fromSlot = VM_LocalSlot(frame, a, false);
    if (!fromSlot || fromSlot->kind != RVK_Number || !ComputeConst<K, Op>(fromSlot->real, operand + 4, value))
        return false;
    if (!toSlot) toSlot = a == c ? fromSlot : VM_LocalSlot(frame, c, true);
    return toSlot && StepStoreFound<K, Op>(operand, fromSlot, toSlot, value);
}

// The step of a loop whose body goes out to the loop: the step and the test, then the loop runs the body (as
// StepRounds does when its body leaves at once, with nothing found to keep for later passes).
template <KConst K, int Op, int KT>
__attribute__((always_inline)) inline uint8_t* StepOnce(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                        VMFrame* frame, const StepPlan& plan)
{
    // The plan read before the store, which the compiler cannot tell apart from it.
    double limit = plan.limit;
    const uint32_t mask = plan.mask, kind = plan.kind, bodyPos = plan.bodyPos, bodyIndex = plan.bodyIndex;
    const bool jumpOn = plan.jumpOn;
    const int32_t limitLocal = plan.limitLocal;
    RValue* fromSlot = nullptr;
    RValue* toSlot = nullptr;
    double value;
    if (!StepStore<K, Op>(frame, operand, fromSlot, toSlot, &value))
        return LocalConstOp<K, Op, true, true>(word, sp, operand, frame);
    if constexpr (KT == kTestLocal) {
        const RValue* n = limitLocal == LocalId(operand + 12 + ConstLen(K)) ? toSlot : VM_LocalSlot(frame, limitLocal, false);
        if (!n || n->kind != RVK_Number) {
            VM_CountBranch();
            frame->position = plan.top;
            frame->handlerIndex = plan.topIndex;
            return sp;
        }
        limit = n->real;
    }
    VM_CountTwoBranches([] {});
    if (VM_CompareByMask(mask, kind, value, limit) == jumpOn) {
        frame->currentInstruction = plan.top;
        VM_JumpFrom(frame, plan.setAt + 4, plan.branchWord);
        return sp;
    }
    // The body's first instruction runs here, as the loop would run it next (the step pushed nothing and raised
    // nothing); its word and length are the plan's.
    if (VM_MayHandOn()) return RunBodyFirst(plan, sp, frame);
    frame->position = bodyPos;
    frame->handlerIndex = bodyIndex;
    return sp;
}

template <KConst K, int Op, int KT>
[[gnu::noinline]] uint8_t* StepOnceFull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    return StepOnce<K, Op, KT>(word, sp, operand, frame, PlanOf(operand));
}

// StepOnce against a constant limit, with no call made: the step's locals found at the plan's slots of the frame's
// view, and the test decided and its jump target checked before anything is stored. Anything else (a view of
// another layout, a value off the quick forms, a due pump hook, a difference or epsilon off the mask's places, a
// jump to no instruction) takes StepOnce, which does it all in order; a view of another layout that holds both
// locals is learnt first (StepOnceLearn).
template <KConst K, int Op, int KT>
[[gnu::noinline]] uint8_t* StepOnceLearn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);
template <KConst K, int Op, int KT>
__attribute__((always_inline)) inline uint8_t* StepOnceQuick(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                             VMFrame* frame, const StepPlan& plan)
{
    if (frame->viewLayout != plan.layout) [[unlikely]]
        return StepOnceLearn<K, Op, KT>(word, sp, operand, frame);
    RValue* from = VM_LaidOutSlotAt(frame->viewSlots, plan.fromOffset);
    RValue* to = VM_LaidOutSlotAt(frame->viewSlots, plan.toOffset);
    assert(from == VM_FusedLocalSlot<false>(frame, LocalId(operand), false) &&
           to == VM_FusedLocalSlot<false>(frame, LocalId(operand + 12 + ConstLen(K)), false));
    double value;
    if (from->kind != RVK_Number || !StepComputeBy<K, Op>(operand, plan.by, from->real, &value) ||
        (to != from && !PlainSlot(to))) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    const uint32_t n = g_VMBranchCount + 2;
    const VMBranchOutcome way = VM_LoopBranch(plan.exitPlaces, value - plan.limit, g_VMEpsilon);
    if (((n & 0xfff) < 2 && g_VMPumpHook) || way == VM_LoopByFullRule) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    const bool jump = way == VM_LoopLeaves;
    assert(jump == (VM_CompareNumbers(plan.kind, value, plan.limit) == plan.jumpOn));
    if (jump && !VM_TryJumpFrom(frame, plan.setAt + 4, plan.branchWord)) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    SetStepNumber(to, from, value);
    g_VMBranchCount = n;
    if (jump) {
        frame->currentInstruction = plan.top;
        return sp;
    }
    if (VM_MayHandOn()) return RunBodyFirst(plan, sp, frame);
    frame->position = plan.bodyPos;
    frame->handlerIndex = plan.bodyIndex;
    return sp;
}

template <KConst K, int Op, int KT>
[[gnu::noinline]] uint8_t* StepOnceLearn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    StepPlan& plan = PlanOf(operand);
    RValue* from = VM_FusedLocalSlot<false>(frame, LocalId(operand), false);
    RValue* to = VM_FusedLocalSlot<false>(frame, LocalId(operand + 12 + ConstLen(K)), false);
    if (!from || !to) return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    plan.layout = frame->viewLayout;
    plan.fromOffset = (uint32_t)(reinterpret_cast<uint8_t*>(from) - reinterpret_cast<uint8_t*>(frame->viewSlots));
    plan.toOffset = (uint32_t)(reinterpret_cast<uint8_t*>(to) - reinterpret_cast<uint8_t*>(frame->viewSlots));
    return StepOnceQuick<K, Op, KT>(word, sp, operand, frame, plan);
}

template <KConst K, int Op, int KT> [[gnu::noinline]] uint8_t* StepRounds(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                                        VMFrame* frame);

template <KConst K, int Op, int KT> VM_HANDLER(StepAndTest)
{
    // The plan's address is held in one register: left to itself, the compiler builds it again from the table
    // and the index wherever it is used, holding both, and the short step then saves registers to make room.
    StepPlan* planAt = &PlanOf(operand);
    asm("" : "+r"(planAt));
    StepPlan& plan = *planAt;
    if (plan.operand == operand && plan.handlers == VMFrame_Handlers(frame) && --plan.countdown > 0) [[likely]] {
        if constexpr (KT == kTestLocal)
            return StepOnce<K, Op, KT>(word, sp, operand, frame, plan);
        else
            return StepOnceQuick<K, Op, KT>(word, sp, operand, frame, plan);
    }
    return StepRounds<K, Op, KT>(word, sp, operand, frame);
}

// What the rounds of a loop step read besides the frame, its stack and the step's two slots: kept in StepRounds'
// native frame and reached through one register, so that a round keeps its few values in registers through the
// body's run rather than reading each back from where the compiler put it.
struct StepRound {
    StepPlan mine;          // the plan as it stood when the rounds began
    ScriptObject* locals;   // the frame's Locals the slots were found for at the first pass
    const uint8_t* code;    // the code the body must come back to
    uint64_t back;          // the position and handler index a body that came back leaves (at the step)
    double limit;           // the test's limit: the plan's constant, or the local's number read this round
    RValue* limitSlot;      // the limit's local, once found (a limit in a local)
    uint8_t* after;         // what a body that did not come back gave
    int32_t c;              // the step's target local
};
// How the rounds end: each of StepRounds' ways out, or the body's own result (StepRound::after).
enum { kRoundBody, kRoundAlone, kRoundTestByLoop, kRoundLeave, kRoundByLoop, kRoundAfter };

// The loop test's limit into r.limit: a limit in a local is read each time round (false: it holds no number).
template <int KT>
__attribute__((always_inline)) inline bool StepLimit(StepRound& r, VMFrame* frame, RValue* toSlot)
{
    if constexpr (KT == kTestLocal) {
        if (!r.limitSlot)
            r.limitSlot = r.mine.limitLocal == r.c ? toSlot : VM_LocalSlot(frame, r.mine.limitLocal, false);
        if (!r.limitSlot || r.limitSlot->kind != RVK_Number) return false;
        r.limit = r.limitSlot->real;
    }
    return true;
}
// Whether the test's branch leaves the loop for the step's result value.
__attribute__((always_inline)) inline bool StepLeaves(const StepRound& r, double value)
{
    const VMBranchOutcome way = VM_LoopBranch(r.mine.exitPlaces, value - r.limit, g_VMEpsilon);
    if (way == VM_LoopByFullRule) [[unlikely]]
        return VM_CompareNumbers(r.mine.kind, value, r.limit) == r.mine.jumpOn;
    return way == VM_LoopLeaves;
}
// The step's branch and the test's: the hook runs with the frame at the step. What follows: the body here
// (kRoundBody), the test's jump (kRoundLeave), or the body through the loop (kRoundByLoop) when the hook left an
// error state.
__attribute__((always_inline)) inline int StepDecide(const StepRound& r, VMFrame* frame, double value)
{
    const uint32_t n = g_VMBranchCount + 2;
    g_VMBranchCount = n;
    if ((n & 0xfff) < 2 && g_VMPumpHook) [[unlikely]] {
        uint32_t at[2];
        memcpy(at, &r.back, 8);
        AtStep(frame, at[0], at[1] + 1);
        g_VMPumpHook();
        if (StepLeaves(r, value)) return kRoundLeave;
        return g_ExceptionResume.resume ? kRoundByLoop : kRoundBody;
    }
    return StepLeaves(r, value) ? kRoundLeave : kRoundBody;
}
// The body, run as the loop runs an instruction; while it comes back to this step with the stack as it was, the
// step, the test and the body go round. All that must hold to go round again, tested in turn: a body that calls
// already fails the first.
__attribute__((always_inline)) inline bool StepCameBack(StepRound& r, uint8_t* sp, VMFrame* frame)
{
    uint8_t* after = RunBodyFirst(r.mine, sp, frame);
    uint64_t at;
    memcpy(&at, &frame->position, 8);
    if (after == sp && VMFrame_CodeBytes(frame) == r.code && at == r.back && !g_ExceptionResume.resume) return true;
    r.after = after;
    return false;
}

// The rounds after a step's first pass, whose body came back: the step, the test and the body, until one of them
// leaves (the way out returned, for StepRounds to take). Own: the step stores into its own local (A is C), so that
// its slots are one (both are found for the frame's Locals as they stand, and a local's slot is its id's alone).
template <KConst K, int Op, int KT, bool Own>
__attribute__((always_inline)) inline int StepRoundsOwn(StepRound& r, uint8_t* sp, VMFrame* frame, RValue* fromSlot,
                                                        RValue* toSlot)
{
    // The Locals the slots were found for is held in a register; the step's operand is read from the plan where
    // a round needs it.
    ScriptObject* locals = r.locals;
    for (;;) {
        double value;
        if (frame->locals != locals) [[unlikely]] {
            locals = frame->locals;
            fromSlot = toSlot = r.limitSlot = nullptr;
            if (!StepStore<K, Op>(frame, r.mine.operand, fromSlot, toSlot, &value)) return kRoundAlone;
        } else if (!StepStoreBy<K, Op, Own>(r.mine.operand, r.mine.by, fromSlot, toSlot, &value)) {
            return kRoundAlone;
        }
        if (!StepLimit<KT>(r, frame, toSlot)) return kRoundTestByLoop;
        const int next = StepDecide(r, frame, value);
        if (next != kRoundBody) return next;
        if (!StepCameBack(r, sp, frame)) return kRoundAfter;
    }
}
template <KConst K, int Op, int KT>
[[gnu::noinline]] int StepRoundsOn(StepRound& r, uint8_t* sp, VMFrame* frame, RValue* fromSlot, RValue* toSlot)
{
    if (fromSlot == toSlot) return StepRoundsOwn<K, Op, KT, true>(r, sp, frame, fromSlot, toSlot);
    return StepRoundsOwn<K, Op, KT, false>(r, sp, frame, fromSlot, toSlot);
}

template <KConst K, int Op, int KT> uint8_t* StepRounds(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    constexpr bool byLocal = KT == kTestLocal;
    VMHandler testHandler;
    if constexpr (byLocal)
        testHandler = LocalLocalBranch;
    else
        testHandler = LocalConstBranch<(KConst)KT>;
    const uint8_t* w = operand - 4;
    const uint32_t stepPos = frame->currentInstruction;
    const uint32_t stepIndex = frame->handlerIndex;  // what the loop holds while it runs this handler
    const uint8_t* code = VMFrame_CodeBytes(frame);
    const int32_t c = LocalId(w + 16 + ConstLen(K));
    // What the step's branch finds, from the plan of this step (made on its first entry).
    StepPlan& plan = PlanOf(operand);
    if (plan.operand != operand || plan.handlers != VMFrame_Handlers(frame)) [[unlikely]] {
        plan = StepPlan{};
        plan.operand = operand;
        plan.handlers = VMFrame_Handlers(frame);
        plan.by = ConstValue(K, operand + 4);
        // Where the step's branch goes: the test when the code there was predecoded as that test (the loop
        // would fetch that handler next). Anything else, the step runs alone and the loop goes on from its
        // branch.
        const uint32_t branchAt = 8 + ConstLen(K) + 4 + 8;
        const int64_t target = (int64_t)stepPos + branchAt + VMWord_BranchOffset(VM_Read<uint32_t>(w + branchAt));
        const int32_t topIndex = target < 0 || target >= (int64_t)VMFrame_Length(frame) || (target & 3)
                                     ? -1
                                     : VMFrame_OffsetMap(frame)[(uint32_t)target >> 2];
        if (topIndex >= 0 && VMFrame_Handlers(frame)[topIndex] == testHandler && LocalId(code + target + 4) == c) {
            const uint32_t top = (uint32_t)target;
            // The test, read once (a limit in a local is read each time round).
            const uint32_t setAt = top + (byLocal ? 16 : 8 + ConstLen((KConst)KT));
            plan.top = top;
            plan.topIndex = (uint32_t)topIndex;
            plan.setAt = setAt;
            plan.kind = (VM_Read<uint32_t>(code + setAt) >> 8) & 15;
            plan.mask = VM_CompareMask(plan.kind);
            plan.branchWord = VM_Read<uint32_t>(code + setAt + 4);
            plan.jumpOn = VMWord_Opcode(plan.branchWord) == OP_BT;
            plan.limitLocal = LocalId(code + top + 12);
            plan.limit = byLocal ? 0 : ConstValue((KConst)KT, code + top + 8);
            plan.bodyPos = setAt + 8;
            plan.bodyIndex = (uint32_t)topIndex + 4;
            if (plan.bodyPos < VMFrame_Length(frame)) {
                plan.bodyWord = VM_Read<uint32_t>(code + plan.bodyPos);
                plan.bodyEnd = plan.bodyPos + VMWord_Length(plan.bodyWord);
                plan.body = VMFrame_Handlers(frame)[plan.bodyIndex];
                plan.exitPlaces = VM_BranchPlaces(plan.mask, plan.jumpOn);
                plan.bodyOperand = operand + ((int64_t)plan.bodyPos - (int64_t)stepPos);
                const uint32_t next[2] = {plan.bodyEnd, plan.bodyIndex + 1};
                memcpy(&plan.bodyNext, next, 8);
                plan.ok = true;
            }
        }
    }
    plan.countdown = 0;
    if (!plan.ok) return LocalConstOp<K, Op, true, true>(word, sp, operand, frame);
    // The plan as it stands (a body may make another step's plan in its place), and the rest that the rounds read.
    StepRound r;
    r.mine = plan;
    const uint32_t top = plan.top, topIndex = plan.topIndex, setAt = plan.setAt;
    const uint32_t branchWord = plan.branchWord, bodyPos = plan.bodyPos, bodyIndex = plan.bodyIndex;
    // A body that is this step itself (an empty loop), or a chain of loops nested deeper than any structured
    // code nests them (code may jump between loops in any way), goes back through the loop.
    const bool chain = bodyPos != stepPos && g_LoopNesting < kLoopNestingLimit;
    // From here the bodies run inside this handler (the steps between them counted with them).
    LoopNesting nested;
    // The slots of A, C and the limit stay where they are while the frame keeps its Locals: found on the first
    // pass and again after a body that switched them. Whatever is not a plain number goes the way of the
    // instructions one by one.
    r.locals = frame->locals;
    r.code = code;
    r.c = c;
    r.limitSlot = nullptr;
    r.limit = plan.limit;
    RValue* fromSlot = nullptr;
    RValue* toSlot = nullptr;
    // After a body the frame stands where the body left it (at this step's own entry); it is put back where
    // the loop leaves it for this handler (AtStep) before something may read it.
    // The frame's position and handler index, one after the other, as a body that came back to this step leaves
    // them (at the step, the loop's index one back): compared as one word. (The position alone does not tell: an
    // error that ends the activation in the instruction before the step leaves the index so, the position at the
    // end.)
    const uint32_t backAt[2] = {stepPos, stepIndex - 1};
    memcpy(&r.back, backAt, 8);
    // The ways out: the step left to the instructions one by one, the test's jump taken, the body run by the loop.
    auto stepAlone = [&] {
        AtStep(frame, stepPos, stepIndex);
        return LocalConstOp<K, Op, true, true>(word, sp, operand, frame);
    };
    auto leave = [&] {
        frame->currentInstruction = top;
        VM_JumpFrom(frame, setAt + 4, branchWord);
        return sp;
    };
    auto bodyByLoop = [&] {
        AtStep(frame, stepPos, stepIndex);
        frame->position = bodyPos;
        frame->handlerIndex = bodyIndex;
        return sp;
    };
    auto testByLoop = [&] {
        // The loop goes on at the test, instruction by instruction (the step's branch counted).
        AtStep(frame, stepPos, stepIndex);
        VM_CountBranch();
        frame->position = top;
        frame->handlerIndex = (uint32_t)topIndex;
        return sp;
    };
    auto exit = [&](int way) {
        switch (way) {
        case kRoundAlone: return stepAlone();
        case kRoundTestByLoop: return testByLoop();
        case kRoundLeave: return leave();
        case kRoundByLoop: return bodyByLoop();
        default: return r.after;
        }
    };
    // The first pass.
    double value;
    if (!StepStore<K, Op>(frame, operand, fromSlot, toSlot, &value)) return stepAlone();
    if (!StepLimit<KT>(r, frame, toSlot)) return testByLoop();
    if (StepDecide(r, frame, value) == kRoundLeave) return leave();
    if (!chain || g_ExceptionResume.resume) return bodyByLoop();
    // Before the first pass the step is taken for one whose body leaves for the loop: a body that calls comes back
    // to this step from inside the call's return, and that entry takes the short step instead of starting another
    // round here, nested in this one. A body that left on its first pass runs through the loop, and later entries
    // take the short step.
    plan.countdown = kStepRelearn;
    if (!StepCameBack(r, sp, frame)) return r.after;
    // The body came back: the step goes round here (unless the body made another plan in this one's place).
    if (plan.operand == operand) plan.countdown = 0;
    return exit(StepRoundsOn<K, Op, KT>(r, sp, frame, fromSlot, toSlot));
}

// Shapes of single instructions.
// A plain local read, whichever opcode spells it: push.l.v local.X or push.v local.X (scope -7 in the word),
// no index, no array write.
bool IsPushLocal(uint32_t w, uint32_t ref)
{
    uint32_t op = VMWord_Opcode(w);
    return (op == OP_PUSHLOC || (op == OP_PUSH && (w & 0xffff) == 0xfff9)) && VMWord_Type1(w) == VT_VAR &&
           VMWord_Type2(w) == 0 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD);
}
bool IsPopLocal(uint32_t w, uint32_t ref)
{
    return VMWord_Opcode(w) == OP_POP && VMWord_Type1(w) == VT_VAR && VMWord_Type2(w) == VT_VAR &&
           (w & 0xffff) == 0xfff9 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE)) == (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD);
}
// The constant push at p and its kind; false when it is none.
bool ConstPush(uint32_t w, KConst* k)
{
    if (VMWord_Opcode(w) == OP_PUSHI && VMWord_Type2(w) == 0) {
        *k = K_IMM;
        return true;
    }
    if (VMWord_Opcode(w) == OP_PUSH && VMWord_Type2(w) == 0 && (w & 0xffff) == 0) {
        if (VMWord_Type1(w) == VT_INT32) {
            *k = K_I32;
            return true;
        }
        if (VMWord_Type1(w) == VT_DOUBLE) {
            *k = K_DBL;
            return true;
        }
    }
    return false;
}
bool IsBinary(uint32_t w, uint32_t t1)
{
    return FOpOf(VMWord_Opcode(w)) >= 0 && VMWord_Type1(w) == t1 && VMWord_Type2(w) == VT_VAR && (w & 0xffff) == 0;
}

uint32_t T1Of(KConst k) { return k == K_DBL ? VT_DOUBLE : VT_INT32; }

// Instantiation by run-time operator numbers.
template <template <int> class T> VMHandler ByOp(int op)
{
    switch (op) {
    case F_ADD: return T<F_ADD>::h;
    case F_SUB: return T<F_SUB>::h;
    case F_MUL: return T<F_MUL>::h;
    case F_DIV: return T<F_DIV>::h;
    default: return T<F_MOD>::h;
    }
}
template <int32_t Slot> struct OpStoreAt {
    template <int Op> struct H { static constexpr VMHandler h = OpStore<Op, false, Slot>; };
};
// OpStore for the store's local in slot (-1: not among the resolved slots).
VMHandler PickOpStore(int op, int32_t slot)
{
    static_assert(kVMResolvedSlots == 2, "a handler for each resolved slot");
    switch (slot) {
    case 0: return ByOp<OpStoreAt<0>::template H>(op);
    case 1: return ByOp<OpStoreAt<1>::template H>(op);
    default: return ByOp<OpStoreAt<-1>::template H>(op);
    }
}
// Instantiation by a run-time constant kind and operator: F<K>::H<Op>::h.
template <template <KConst> class F> VMHandler ByKOp(KConst k, int op)
{
    switch (k) {
    case K_IMM: return ByOp<F<K_IMM>::template H>(op);
    case K_I32: return ByOp<F<K_I32>::template H>(op);
    default: return ByOp<F<K_DBL>::template H>(op);
    }
}
template <bool Store, bool Branch> struct LCOp {
    template <KConst K> struct F {
        template <int Op> struct H { static constexpr VMHandler h = LocalConstOp<K, Op, Store, Branch>; };
    };
};
template <bool Store, bool Branch> VMHandler PickLCK(KConst k, int op)
{
    return ByKOp<LCOp<Store, Branch>::template F>(k, op);
}
template <int KT> struct StepTestOp {
    template <KConst K> struct F {
        template <int Op> struct H { static constexpr VMHandler h = StepAndTest<K, Op, KT>; };
    };
};
VMHandler PickStepTest(KConst k, int op, int kt)
{
    switch (kt) {
    case K_IMM: return ByKOp<StepTestOp<K_IMM>::template F>(k, op);
    case K_I32: return ByKOp<StepTestOp<K_I32>::template F>(k, op);
    default: return ByKOp<StepTestOp<kTestLocal>::template F>(k, op);
    }
}

// Whether the code at top is the loop test push.l.v <id>; push <whole constant> or push.l.v <local>; set;
// bt|bf (the test's kind in kt: the constant's kind, or kTestLocal).
bool LoopTestAt(const uint8_t* code, uint32_t length, uint32_t top, uint32_t id, int* kt)
{
    if ((uint64_t)top + 12 > length) return false;
    uint32_t w0 = VM_Read<uint32_t>(code + top), r0 = VM_Read<uint32_t>(code + top + 4);
    if (!IsPushLocal(w0, r0) || (r0 & VARREF_ID_MASK) != id) return false;
    uint32_t w1 = VM_Read<uint32_t>(code + top + 8), setAt, t1;
    KConst k;
    if (ConstPush(w1, &k) && k != K_DBL) {
        *kt = k;
        setAt = top + 8 + ConstLen(k);
        t1 = VT_INT32;
    } else if ((uint64_t)top + 16 <= length && IsPushLocal(w1, VM_Read<uint32_t>(code + top + 12))) {
        *kt = kTestLocal;
        setAt = top + 16;
        t1 = VT_VAR;
    } else {
        return false;
    }
    if ((uint64_t)setAt + 8 > length) return false;
    return VMWord_IsCompare(VM_Read<uint32_t>(code + setAt), t1) &&
           VMWord_IsForwardCondBranch(VM_Read<uint32_t>(code + setAt + 4));
}

} // namespace

VMHandler VM_FusedHandler(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout)
{
    auto at = [&](uint32_t off, uint32_t* out) {
        if (pos + off + 4 > length) return false;
        *out = VM_Read<uint32_t>(code + pos + off);
        return true;
    };
    uint32_t w0, r0;
    if (!at(0, &w0)) return nullptr;
    if (FOpOf(VMWord_Opcode(w0)) >= 0 && IsBinary(w0, VT_VAR)) {
        uint32_t w1, r1;
        if (at(4, &w1) && at(8, &r1) && IsPopLocal(w1, r1))
            return PickOpStore(FOpOf(VMWord_Opcode(w0)), VM_ResolvedSlotOf(layout, r1));
        return nullptr;
    }
    if (!at(4, &r0) || !IsPushLocal(w0, r0)) return nullptr;
    uint32_t w1, w2, w3, r;
    if (!at(8, &w1)) return nullptr;
    KConst k;
    if (ConstPush(w1, &k)) {
        uint32_t o2 = 8 + ConstLen(k);
        if (!at(o2, &w2)) return nullptr;
        if (IsBinary(w2, T1Of(k))) {
            bool store = at(o2 + 4, &w3) && at(o2 + 8, &r) && IsPopLocal(w3, r);
            uint32_t wb;
            bool branch = store && at(o2 + 12, &wb) && VMWord_Opcode(wb) == OP_B && !(wb & 0x00800000);
            int op = FOpOf(VMWord_Opcode(w2));
            if (branch) {
                int kt;
                int64_t top = (int64_t)pos + o2 + 12 + VMWord_BranchOffset(wb);
                if (top >= 0 && !(top & 3) && LoopTestAt(code, length, (uint32_t)top, r & VARREF_ID_MASK, &kt))
                    return PickStepTest(k, op, kt);
                return PickLCK<true, true>(k, op);
            }
            return store ? PickLCK<true, false>(k, op) : PickLCK<false, false>(k, op);
        }
        if (VMWord_IsCompare(w2, T1Of(k)) && at(o2 + 4, &w3) && VMWord_IsForwardCondBranch(w3)) {
            switch (k) {
            case K_IMM: return LocalConstBranch<K_IMM>;
            case K_I32: return LocalConstBranch<K_I32>;
            default: return LocalConstBranch<K_DBL>;
            }
        }
        return nullptr;
    }
    uint32_t r1;
    if (!at(12, &r1) || !IsPushLocal(w1, r1)) return nullptr;
    if (at(16, &w2) && VMWord_IsCompare(w2, VT_VAR) && at(20, &w3) && VMWord_IsForwardCondBranch(w3))
        return LocalLocalBranch;
    const int32_t sa = VM_ResolvedSlotOf(layout, r0), sb = VM_ResolvedSlotOf(layout, r1);
    return PairHandler(kPairAlone, sa >= 0 && sb >= 0 ? PairSlots(sa, sb) : -1);
}

void VM_FuseFollowers(VMHandler* handlers, uint32_t count)
{
    // A pair is two instructions: its follower's handler is two entries on (the spare entry at count, DoEnd, is
    // none of the call forms).
    static_assert(kVMCallLocalValueSlots == 4, "a form for each resolved slot");
    constexpr VMHandler callForms[] = {VM_CallLocalValue,      VM_CallLocalCallable,   VM_CallLocalValueSlot0,
                                       VM_CallLocalValueSlot1, VM_CallLocalValueSlot2, VM_CallLocalValueSlot3};
    constexpr int nextOf[] = {kPairCallValue,          kPairCallCallable,       kPairCallValueSlot0,
                              kPairCallValueSlot0 + 1, kPairCallValueSlot0 + 2, kPairCallValueSlot0 + 3};
    for (uint32_t i = 0; i + 2 <= count; i++) {
        int slots = -2;
        for (int k = -1; k < kPairSlotForms && slots == -2; k++)
            if (handlers[i] == PairHandler(kPairAlone, k)) slots = k;
        if (slots == -2) continue;
        for (size_t f = 0; f < sizeof(callForms) / sizeof(callForms[0]); f++)
            if (handlers[i + 2] == callForms[f]) handlers[i] = PairHandler(nextOf[f], slots);
    }
}

void VM_ForgetStepPlans()
{
    for (StepPlan& p : g_StepPlans) p = StepPlan{};
}
