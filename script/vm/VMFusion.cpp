// Fused handlers: the predecoder puts one handler in the first slot of a common run of instructions (a local
// combined with a constant or another local, a comparison and its branch, a result stored into a local). At run
// time the handler checks that every operand is a plain number; then it does the work of the whole run and
// moves the position past it. Otherwise it runs only the first instruction, and the loop goes on with the
// others one by one. Every instruction keeps its own entry, so branches into the middle of a run work as before.
//
// A local read is either spelling, push.l.v local.X or push.v local.X (no index, no array write); the fallback
// runs the first instruction as its spelling's handler would (PushLocalFirst). The fused forms, with what they
// need at run time (else the fallback: the first instruction alone):
//
//   LocalConstOp      L; const; OP [; pop.v.v local.C [; b]]      L a number; C a plain slot for the store
//   StepAndTest       L; const; OP; pop local.C; b T, T the test    as LocalConstOp; the test runs after the jump
//   AccumulateOp      S; A; const; OP1; OP2; pop local.T          S, A numbers; T plain
//   LocalLocalOp      A; B; OP.v.v [; pop local.C]                A, B numbers; C plain
//   OpStore           OP.v.v; pop local.C                         two numbers on top; C plain (else the operator)
//   LocalConstBranch  L; const; set; bt|bf                        L a number
//   LocalLocalBranch  A; B; set.v.v; bt|bf                        A, B numbers
//   PushLocalPair     A; B                                        both set (push.v: plain values or strings)
//   PushElement       I; conv.v.i; push.v local.A[]               I a number, A a plain array, A[I] plain, in range
//   StoreElement      V; I; conv.v.i; pop.v.v local.A[]           V plain; A writable in place; I up to A's length
//   AccumulateElement S; I; conv.v.i; push.v local.A[]; OP; pop T  S, A[I] numbers; T plain
//   PushField         L; push.v stacktop.F                        L a plain struct; F an own plain field or string
//   StoreField        L; pop.v.v stacktop.F                       a plain value on top; F writable, plain
//   FieldConstOp      L; push.v stacktop.F; const; OP [; M; pop.v.v stacktop.G]   F a number; G writable
//
// The handlers of loop bodies that read several locals (AccumulateOp, LocalLocalOp, PushElement, StoreElement,
// AccumulateElement) resolve the frame's slot layout once (VM_LocalsView) and read every local from its bucket;
// a local the layout does not hold in its own bucket, or no layout, takes the full handler of the same name
// with Any, which looks each one up as VM_LocalSlot does. A StepAndTest whose body is one of AccumulateOp,
// StoreElement or AccumulateElement, ending at the step, finds the body's locals once per entry and runs it
// through them (FindLoopBody), leaving the frame where it is; any other body runs as its handler.
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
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
    return s && ((s->kind < 32 && ((kPlain >> s->kind) & 1)) || s->kind == RVK_Unset);
}
__attribute__((always_inline)) inline RValue* PlainTarget(VMFrame* f, int32_t id)
{
    RValue* s = VM_LocalSlot(f, id, true);
    return PlainSlot(s) ? s : nullptr;
}

// How a fused handler finds its locals: through the layout read once (ByView: a loop body runs it every time
// round, and a local outside the layout is not found) or through the full lookup (ByFrame, which makes a store's
// target that does not exist yet). Number: a local holding a number; Held: any local; Target: a local that a
// plain value may be stored into without the full store.
struct ByView {
    static constexpr bool kAdvance = true;  // the handler moves the frame past its run
    VMLocalsView lv;
    RValue* Held(int32_t id) const { return VM_ViewSlot(lv, id); }
    RValue* Number(int32_t id) const
    {
        RValue* s = VM_ViewSlot(lv, id);
        return s && s->kind == RVK_Number ? s : nullptr;
    }
    RValue* Target(int32_t id) const
    {
        RValue* s = VM_ViewSlot(lv, id);
        return PlainSlot(s) ? s : nullptr;
    }
    // The same with the local's place among the run's locals (used by BySlots only).
    RValue* Held(int, int32_t id) const { return Held(id); }
    RValue* Number(int, int32_t id) const { return Number(id); }
    RValue* Target(int, int32_t id) const { return Target(id); }
};
struct ByFrame {
    static constexpr bool kAdvance = true;
    VMFrame* f;
    RValue* Held(int32_t id) const { return VM_LocalSlot(f, id, false); }
    RValue* Number(int32_t id) const { return NumberLocal(f, id); }
    RValue* Target(int32_t id) const { return PlainTarget(f, id); }
    RValue* Held(int, int32_t id) const { return Held(id); }
    RValue* Number(int, int32_t id) const { return Number(id); }
    RValue* Target(int, int32_t id) const { return Target(id); }
};
// A run's locals found before it runs, by their place among its locals (a loop step finds them once for a body
// it goes round with; none null): the run leaves the frame where it is.
struct BySlots {
    static constexpr bool kAdvance = false;
    RValue* const* slot;
    RValue* Held(int k, int32_t) const { return slot[k]; }
    RValue* Number(int k, int32_t) const { return slot[k]->kind == RVK_Number ? slot[k] : nullptr; }
    RValue* Target(int k, int32_t) const { return PlainSlot(slot[k]) ? slot[k] : nullptr; }
};

// Constant operand kinds of the second instruction.
enum KConst { K_IMM, K_I32, K_DBL };
constexpr uint32_t ConstLen(KConst k) { return k == K_IMM ? 4 : k == K_I32 ? 8 : 12; }
inline double ConstValue(KConst k, const uint8_t* word)
{
    if (k == K_IMM) return (double)VMWord_Imm(VM_Read<uint32_t>(word));
    if (k == K_I32) return (double)VM_Read<int32_t>(word + 4);
    return VM_Read<double>(word + 4);
}

// A number value with the flags of the operand whose slot it takes.
__attribute__((always_inline)) inline void SetNumber(RValue* v, double d, uint32_t flags)
{
    v->real = d;
    v->flags = flags;
    v->kind = RVK_Number;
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

// push.l.v S; push.l.v A; push <const>; OP1.<i|d>.v; OP2.v.v; pop.v.v local.T  (T = S OP2 (A OP1 const))
template <KConst K, int Op1, int Op2, class Find>
__attribute__((always_inline)) inline bool AccumulateOpRun(const Find& find, const uint8_t* operand, VMFrame* frame)
{
    const uint8_t* w = operand - 4;
    RValue* s = find.Number(0, LocalId(operand));
    RValue* a = find.Number(1, LocalId(w + 12));
    const uint8_t* op1 = w + 16 + ConstLen(K);
    // The three slots are found before the arithmetic, so that no lookup stands between the result and its
    // store; T is most often S itself (s = s op ...).
    int32_t tid = LocalId(op1 + 12);
    RValue* t = !s || !a ? nullptr : tid == LocalId(operand) ? s : find.Target(2, tid);
    double inner, r;
    // Through the layout the remainder of a fraction is left to the full form (ByFrame), which may call.
    constexpr bool quick = !std::is_same_v<Find, ByFrame>;
    if (t && ComputeConst<K, Op1, quick>(a->real, w + 16, &inner) && Compute<Op2>(s->real, inner, &r)) {
        SetNumber(t, r, s->flags);
        if constexpr (Find::kAdvance) VM_Advance(frame, 16 + ConstLen(K) + 16, 6);
        return true;
    }
    return false;
}
template <KConst K, int Op1, int Op2> __attribute__((noinline)) VM_HANDLER(AccumulateOpAny)
{
    if (AccumulateOpRun<K, Op1, Op2>(ByFrame{frame}, operand, frame)) return sp;
    return PushLocalFirst(word, sp, operand, frame);
}
template <KConst K, int Op1, int Op2> VM_HANDLER(AccumulateOp)
{
    ByView find;
    if (VM_LocalsView(frame, &find.lv) && AccumulateOpRun<K, Op1, Op2>(find, operand, frame)) [[likely]]
        return sp;
    return AccumulateOpAny<K, Op1, Op2>(word, sp, operand, frame);
}

// push.l.v A; push.l.v B; OP.v.v [; pop.v.v local.C]  (a C that cannot take the number directly is left to the
// pop, with the result pushed)
template <int Op, bool Store, class Find>
__attribute__((always_inline)) inline bool LocalLocalOpRun(const Find& find, const uint8_t* operand, VMFrame* frame,
                                                           uint8_t** sp)
{
    const uint8_t* w = operand - 4;
    RValue* a = find.Number(LocalId(operand));
    RValue* b = find.Number(LocalId(w + 12));
    double r;
    if (!a || !b || !Compute<Op>(a->real, b->real, &r)) return false;
    const uint32_t flags = a->flags;
    if constexpr (Store) {
        RValue* c = find.Target(LocalId(w + 24));
        if (c) {
            SetNumber(c, r, flags);
            VM_Advance(frame, 28, 4);
            return true;
        }
    }
    *sp -= 16;
    SetNumber(VM_Slot(*sp), r, flags);
    VM_Advance(frame, 20, 3);
    return true;
}
template <int Op, bool Store> __attribute__((noinline)) VM_HANDLER(LocalLocalOpAny)
{
    if (LocalLocalOpRun<Op, Store>(ByFrame{frame}, operand, frame, &sp)) return sp;
    return PushLocalFirst(word, sp, operand, frame);
}
template <int Op, bool Store> VM_HANDLER(LocalLocalOp)
{
    ByView find;
    if (VM_LocalsView(frame, &find.lv) && LocalLocalOpRun<Op, Store>(find, operand, frame, &sp)) [[likely]]
        return sp;
    return LocalLocalOpAny<Op, Store>(word, sp, operand, frame);
}

// OP.v.v; pop.v.v local.C (the two values on top are numbers)
// (The first form finds a laid-out local with no call made, the second any: VM_FusedLocalSlot.)
template <int Op, bool AnyLocals = false> [[gnu::noinline]] VM_HANDLER(OpStore)
{
    RValue* r = VM_Slot(sp);
    RValue* l = VM_Slot(sp + 16);
    double v;
    if (r->kind == RVK_Number && l->kind == RVK_Number && Compute<Op>(l->real, r->real, &v)) {
        RValue* c = VM_FusedLocalSlot<AnyLocals>(frame, LocalId(operand + 4), true);
        if constexpr (!AnyLocals) {
            if (!c) return OpStore<Op, true>(word, sp, operand, frame);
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

// After a pair of pushes: the call of a local's callable that follows them (the last argument and the self value
// of a callv are pushed just before it) runs here, which saves the loop a round.
__attribute__((always_inline)) inline uint8_t* PushedBeforeCall(uint8_t* sp, VMFrame* frame)
{
    // Their first instructions: a local's push (push.l.v or push.v local.F), and push.i.e of the self value.
    VMHandler next = frame->handlers[frame->handlerIndex];
    uint32_t length = next == VM_CallLocalCallable ? 8 : next == VM_CallLocalValue ? 4 : 0;
    if (length && VM_MayHandOn()) return VM_HandOnSized(next, length, sp, frame);
    return sp;
}

// push.l.v A; push.l.v B for slots of any kind: both pushed when both are set (the copies the generic push
// makes), else the first pushed the generic way.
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
    VM_Advance(frame, 16, 2);
    return PushedBeforeCall(sp, frame);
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
// VM_FusedLocalSlot.)
template <bool AnyLocals = false> [[gnu::noinline]] VM_HANDLER(PushLocalPair)
{
    RValue *a, *b;
    if constexpr (!AnyLocals) {
        VMLocalsView v;
        if (!VM_LocalsView(frame, &v) || !(a = VM_ViewSlot(v, LocalId(operand))) ||
            !(b = VM_ViewSlot(v, LocalId(operand + 8))))
            return PushLocalPair<true>(word, sp, operand, frame);
    } else {
        a = VM_FusedLocalSlot<true>(frame, LocalId(operand), false);
        b = VM_FusedLocalSlot<true>(frame, LocalId(operand + 8), false);
    }
    if (a && b && PairPushIsCopy(word, a) && PairPushIsCopy(VM_Read<uint32_t>(operand + 4), b)) [[likely]] {
        sp -= 32;
        memcpy(VM_Slot(sp + 16), a, 16);
        memcpy(VM_Slot(sp), b, 16);
        VM_Advance(frame, 16, 2);
        return PushedBeforeCall(sp, frame);
    }
    return PushLocalPairAny(word, sp, operand, frame, a, b);
}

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


// The array a local holds, ready for a direct element access, or null. A write needs an array that is not
// immutable and that copy-on-write would not copy first (made by this writer, or held only once).
inline ScriptArray* PlainArray(RValue* slot, bool write)
{
    if (!slot || slot->kind != RVK_Array || !slot->arr) return nullptr;
    ScriptArray* a = slot->arr;
    if (write) {
        if (a->flags & kArrayFlag_Immutable) return nullptr;
        if (g_ArrayCopyOnWrite && a->ownerStamp != ArrayOwner_Current && a->refCount != 1) return nullptr;
    }
    if (a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
    return a;
}

constexpr uint32_t kPlainKinds = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) |
                                 (1u << RVK_Undefined);
inline bool PlainKind(uint32_t kind) { return kind < 32 && ((kPlainKinds >> kind) & 1); }

// An index local: a number whose truncation is the index.
inline bool IndexOf(RValue* slot, int32_t* out)
{
    if (!slot || slot->kind != RVK_Number) return false;
    *out = Double_Trunc32(slot->real);
    return true;
}

// push.l.v I; conv.v.i; push.v local.A[]  (the element A[I] pushed)
template <class Find>
__attribute__((always_inline)) inline bool PushElementRun(const Find& find, const uint8_t* operand, VMFrame* frame,
                                                          uint8_t** sp)
{
    const uint8_t* w = operand - 4;
    int32_t index;
    ScriptArray* a = IndexOf(find.Held(LocalId(operand)), &index) ? PlainArray(find.Held(LocalId(w + 16)), false)
                                                                  : nullptr;
    if (a && index >= 0 && index < a->length && PlainKind(a->items[index].kind)) {
        *sp -= 16;
        memcpy(*sp, &a->items[index], 16);
        VM_Advance(frame, 20, 3);
        return true;
    }
    return false;
}
__attribute__((noinline)) VM_HANDLER(PushElementAny)
{
    if (PushElementRun(ByFrame{frame}, operand, frame, &sp)) return sp;
    return PushLocalFirst(word, sp, operand, frame);
}
VM_HANDLER(PushElement)
{
    ByView find;
    if (VM_LocalsView(frame, &find.lv) && PushElementRun(find, operand, frame, &sp)) [[likely]] return sp;
    return PushElementAny(word, sp, operand, frame);
}

// push.l.v V; push.l.v I; conv.v.i; pop.v.v local.A[]  (A[I] = V, growing A by at most one item)
template <class Find>
__attribute__((always_inline)) inline bool StoreElementRun(const Find& find, const uint8_t* operand, VMFrame* frame)
{
    const uint8_t* w = operand - 4;
    RValue* v = find.Held(0, LocalId(operand));
    int32_t index;
    ScriptArray* a = v && PlainKind(v->kind) && IndexOf(find.Held(1, LocalId(w + 12)), &index)
                         ? PlainArray(find.Held(2, LocalId(w + 24)), true)
                         : nullptr;
    if (!a || index < 0 || index > a->length || index == INT32_MAX) return false;
    if (index == a->length) {
        ScriptArray_GrowByOne(a);
        if (index >= a->length) return false;
    }
    RValue* e = &a->items[index];
    if (!PlainKind(e->kind)) return false;
    e->bits = v->bits;
    e->flags = v->flags;
    e->kind = v->kind;
    if constexpr (Find::kAdvance) VM_Advance(frame, 28, 4);
    return true;
}
__attribute__((noinline)) VM_HANDLER(StoreElementAny)
{
    if (StoreElementRun(ByFrame{frame}, operand, frame)) return sp;
    return PushLocalFirst(word, sp, operand, frame);
}
VM_HANDLER(StoreElement)
{
    ByView find;
    if (VM_LocalsView(frame, &find.lv) && StoreElementRun(find, operand, frame)) [[likely]] return sp;
    return StoreElementAny(word, sp, operand, frame);
}

// push.l.v S; push.l.v I; conv.v.i; push.v local.A[]; OP.v.v; pop.v.v local.T  (T = S OP A[I])
template <int Op, class Find>
__attribute__((always_inline)) inline bool AccumulateElementRun(const Find& find, const uint8_t* operand,
                                                                VMFrame* frame)
{
    const uint8_t* w = operand - 4;
    RValue* s = find.Number(0, LocalId(operand));
    int32_t index;
    ScriptArray* a = s && IndexOf(find.Held(1, LocalId(w + 12)), &index) ? PlainArray(find.Held(2, LocalId(w + 24)), false)
                                                                       : nullptr;
    double r;
    if (!a || index < 0 || index >= a->length || a->items[index].kind != RVK_Number ||
        !Compute<Op>(s->real, a->items[index].real, &r))
        return false;
    const uint32_t flags = s->flags;
    int32_t tid = LocalId(w + 36);
    RValue* t = tid == LocalId(operand) ? s : find.Target(3, tid);
    if (!t) return false;
    SetNumber(t, r, flags);
    if constexpr (Find::kAdvance) VM_Advance(frame, 40, 6);
    return true;
}
template <int Op> __attribute__((noinline)) VM_HANDLER(AccumulateElementAny)
{
    if (AccumulateElementRun<Op>(ByFrame{frame}, operand, frame)) return sp;
    return PushLocalFirst(word, sp, operand, frame);
}
template <int Op> VM_HANDLER(AccumulateElement)
{
    ByView find;
    if (VM_LocalsView(frame, &find.lv) && AccumulateElementRun<Op>(find, operand, frame)) [[likely]] return sp;
    return AccumulateElementAny<Op>(word, sp, operand, frame);
}
template <int Op> struct AccElemH { static constexpr VMHandler h = AccumulateElement<Op>; };

// ---- Loop bodies run by the fused loop step ----

// A body the loop step runs through the slot layout it resolved once on entry, in place of the body's handler:
// true when the whole run was done (the frame moved past it by its fixed size, the stack as it was, nothing
// raised), false when nothing was done (the step then runs the handler, which takes the full way).
using LoopBody = bool (*)(RValue* const* slots, const uint8_t* operand);
struct LoopBodyInfo {
    LoopBody run;
    uint32_t bytes, instructions;
    uint32_t locals;       // how many locals the run reads or writes
    uint32_t localAt[4];   // where their references stand, from the run's first word
};
template <KConst K, int Op1, int Op2> bool AccumulateOpBody(RValue* const* slots, const uint8_t* operand)
{
    return AccumulateOpRun<K, Op1, Op2>(BySlots{slots}, operand, nullptr);
}
template <int Op> bool AccumulateElementBody(RValue* const* slots, const uint8_t* operand)
{
    return AccumulateElementRun<Op>(BySlots{slots}, operand, nullptr);
}
bool StoreElementBody(RValue* const* slots, const uint8_t* operand)
{
    return StoreElementRun(BySlots{slots}, operand, nullptr);
}
template <KConst K, int... I> bool FindAccumulateBody(VMHandler h, LoopBodyInfo* out, std::integer_sequence<int, I...>)
{
    constexpr uint32_t n = 16 + ConstLen(K) + 16;
    return ((h == AccumulateOp<K, I / 5, I % 5>
                 ? (*out = {AccumulateOpBody<K, I / 5, I % 5>, n, 6, 3, {4, 12, n - 4, 0}}, true)
                 : false) ||
            ...);
}
template <int... I> bool FindElementBody(VMHandler h, LoopBodyInfo* out, std::integer_sequence<int, I...>)
{
    return ((h == AccumulateElement<I> ? (*out = {AccumulateElementBody<I>, 40, 6, 4, {4, 12, 24, 36}}, true) : false) ||
            ...);
}
// The body form of a fused handler, or false for any other handler.
bool FindLoopBody(VMHandler h, LoopBodyInfo* out)
{
    if (h == StoreElement) {
        *out = {StoreElementBody, 28, 4, 3, {4, 12, 24, 0}};
        return true;
    }
    return FindElementBody(h, out, std::make_integer_sequence<int, 5>{}) ||
           FindAccumulateBody<K_IMM>(h, out, std::make_integer_sequence<int, 25>{}) ||
           FindAccumulateBody<K_I32>(h, out, std::make_integer_sequence<int, 25>{}) ||
           FindAccumulateBody<K_DBL>(h, out, std::make_integer_sequence<int, 25>{});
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
    LoopBody inner;  // the body's form through its locals found once, when it has one that ends at this step
    uint32_t innerLocals;
    uint32_t innerLocalAt[4];
    // Set when the body's first handler left for the loop instead of coming back to the step (a body that
    // calls, or runs more than one handler): the step then runs alone each pass (StepOnce), and again the full
    // way once every kStepRelearn entries, in case the body has come to run as one handler.
    bool once;
    uint32_t countdown;
};
constexpr uint32_t kStepRelearn = 256;
constexpr uint32_t kStepPlanCount = 64;
StepPlan g_StepPlans[kStepPlanCount] = {};
// The plan of the step whose run's operands start at operand.
inline StepPlan& PlanOf(const uint8_t* operand) { return g_StepPlans[((uintptr_t)operand >> 2) & (kStepPlanCount - 1)]; }

// Puts a frame that a loop body moved back where the loop leaves it for the step at stepPos.
__attribute__((always_inline)) inline void AtStep(VMFrame* frame, bool moved, uint32_t stepPos, uint32_t stepIndex)
{
    if (!moved) return;
    frame->currentInstruction = stepPos;
    frame->position = stepPos + 8;
    frame->handlerIndex = stepIndex;
}

// Runs a loop body's first instruction (its word, place and length known) as the loop would run it next.
__attribute__((always_inline)) inline uint8_t* RunBodyFirst(VMHandler body, uint32_t bodyWord, uint32_t bodyPos,
                                                            uint32_t bodyEnd, uint32_t bodyIndex, uint8_t* sp,
                                                            VMFrame* frame)
{
    frame->currentInstruction = bodyPos;
    frame->position = bodyEnd;
    frame->handlerIndex = bodyIndex + 1;
    return body(bodyWord, sp, frame->codeBytes + bodyPos + 4, frame);
}

// A loop step's work: from = A op const stored into C. The slots are found when null and kept in the references;
// false, with nothing stored, when A is not a number, the result leaves the quick forms, or C is not a plain slot.
template <KConst K, int Op>
__attribute__((always_inline)) inline bool StepStore(VMFrame* frame, const uint8_t* operand, RValue*& fromSlot,
                                                     RValue*& toSlot, double* value)
{
    const int32_t a = LocalId(operand), c = LocalId(operand + 12 + ConstLen(K));
    if (!fromSlot) fromSlot = VM_LocalSlot(frame, a, false);
    if (!fromSlot || fromSlot->kind != RVK_Number || !ComputeConst<K, Op>(fromSlot->real, operand + 4, value))
        return false;
    if (!toSlot) toSlot = a == c ? fromSlot : VM_LocalSlot(frame, c, true);
    // A step into its own local stores into the number just read.
    if (toSlot != fromSlot && !PlainSlot(toSlot)) return false;
    SetNumber(toSlot, *value, fromSlot->flags);
    return true;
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
    if (VM_MayHandOn()) return RunBodyFirst(plan.body, plan.bodyWord, bodyPos, plan.bodyEnd, bodyIndex, sp, frame);
    frame->position = bodyPos;
    frame->handlerIndex = bodyIndex;
    return sp;
}

template <KConst K, int Op, int KT>
[[gnu::noinline]] uint8_t* StepOnceFull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    return StepOnce<K, Op, KT>(word, sp, operand, frame, PlanOf(operand));
}

// StepOnce against a constant limit, with no call made: the step's locals found through the slot layout, and the
// test decided and its jump target checked before anything is stored. Anything else (a local outside the
// layout, a value off the quick forms, a due pump hook, a difference outside the epsilon rule's quick form, a
// jump to no instruction) takes StepOnce, which does it all in order.
template <KConst K, int Op, int KT>
__attribute__((always_inline)) inline uint8_t* StepOnceQuick(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                             VMFrame* frame, const StepPlan& plan)
{
    const int32_t a = LocalId(operand), c = LocalId(operand + 12 + ConstLen(K));
    RValue* from = VM_FusedLocalSlot<false>(frame, a, false);
    RValue* to = a == c ? from : VM_FusedLocalSlot<false>(frame, c, false);
    double value;
    if (!from || !to || from->kind != RVK_Number || !ComputeConst<K, Op, true>(from->real, operand + 4, &value) ||
        (to != from && !PlainSlot(to))) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    const uint32_t n = g_VMBranchCount + 2;
    const double d = value - plan.limit, e = g_VMEpsilon;
    if (((n & 0xfff) < 2 && g_VMPumpHook) || d != d || !(e >= 0)) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    const bool jump = VM_CompareMaskedDifference(plan.mask, d, e) == plan.jumpOn;
    if (jump && !VM_TryJumpFrom(frame, plan.setAt + 4, plan.branchWord)) [[unlikely]]
        return StepOnceFull<K, Op, KT>(word, sp, operand, frame);
    SetNumber(to, value, from->flags);
    g_VMBranchCount = n;
    if (jump) {
        frame->currentInstruction = plan.top;
        return sp;
    }
    if (VM_MayHandOn()) return RunBodyFirst(plan.body, plan.bodyWord, plan.bodyPos, plan.bodyEnd, plan.bodyIndex, sp, frame);
    frame->position = plan.bodyPos;
    frame->handlerIndex = plan.bodyIndex;
    return sp;
}

template <KConst K, int Op, int KT> [[gnu::noinline]] uint8_t* StepRounds(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                                        VMFrame* frame);

template <KConst K, int Op, int KT> VM_HANDLER(StepAndTest)
{
    StepPlan& plan = PlanOf(operand);
    if (plan.operand == operand && plan.handlers == frame->handlers && plan.once && --plan.countdown) [[likely]] {
        if constexpr (KT == kTestLocal)
            return StepOnce<K, Op, KT>(word, sp, operand, frame, plan);
        else
            return StepOnceQuick<K, Op, KT>(word, sp, operand, frame, plan);
    }
    return StepRounds<K, Op, KT>(word, sp, operand, frame);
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
    const uint8_t* code = frame->codeBytes;
    const int32_t c = LocalId(w + 16 + ConstLen(K));
    // What the step's branch finds, from the plan of this step (made on its first entry).
    StepPlan& plan = PlanOf(operand);
    if (plan.operand != operand || plan.handlers != frame->handlers) [[unlikely]] {
        plan = StepPlan{};
        plan.operand = operand;
        plan.handlers = frame->handlers;
        // Where the step's branch goes: the test when the code there was predecoded as that test (the loop
        // would fetch that handler next). Anything else, the step runs alone and the loop goes on from its
        // branch.
        const uint32_t branchAt = 8 + ConstLen(K) + 4 + 8;
        const int64_t target = (int64_t)stepPos + branchAt + VMWord_BranchOffset(VM_Read<uint32_t>(w + branchAt));
        const int32_t topIndex = target < 0 || target >= (int64_t)frame->length || (target & 3)
                                     ? -1
                                     : frame->offsetMap[(uint32_t)target >> 2];
        if (topIndex >= 0 && frame->handlers[topIndex] == testHandler && LocalId(code + target + 4) == c) {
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
            if (plan.bodyPos < frame->length) {
                plan.bodyWord = VM_Read<uint32_t>(code + plan.bodyPos);
                plan.bodyEnd = plan.bodyPos + VMWord_Length(plan.bodyWord);
                plan.body = frame->handlers[plan.bodyIndex];
                plan.ok = true;
                LoopBodyInfo info;
                if (FindLoopBody(plan.body, &info) && plan.bodyPos + info.bytes == stepPos &&
                    plan.bodyIndex + info.instructions == stepIndex - 1)
                {
                    plan.inner = info.run;
                    plan.innerLocals = info.locals;
                    for (uint32_t k = 0; k < info.locals; ++k) plan.innerLocalAt[k] = info.localAt[k];
                }
            }
        }
    }
    plan.once = false;
    if (!plan.ok) return LocalConstOp<K, Op, true, true>(word, sp, operand, frame);
    const uint32_t top = plan.top, topIndex = plan.topIndex, setAt = plan.setAt, kind = plan.kind, mask = plan.mask;
    const uint32_t branchWord = plan.branchWord, bodyPos = plan.bodyPos, bodyIndex = plan.bodyIndex;
    const uint32_t bodyWord = plan.bodyWord, bodyEnd = plan.bodyEnd;
    const bool jumpOn = plan.jumpOn;
    const int32_t limitLocal = plan.limitLocal;
    double limit = plan.limit;
    const VMHandler body = plan.body;
    // The inner body's facts stay in the plan and are read only when its slots are found, so that entering the
    // step (once a pass for a loop whose body calls) copies nothing more. While an inner body goes round, nothing
    // runs that could make another plan in this one's place.
    const LoopBody inner = plan.inner;
    const StepPlan* innerPlan = &plan;
    // A body that is this step itself (an empty loop), or a chain of loops nested deeper than any structured
    // code nests them (code may jump between loops in any way), goes back through the loop.
    const bool chain = bodyPos != stepPos && g_LoopNesting < kLoopNestingLimit;
    ScriptObject* locals = frame->locals;
    RValue* fromSlot = nullptr;
    RValue* toSlot = nullptr;
    RValue* limitSlot = nullptr;
    // The slots of the inner body's locals, found through the slot layout once the step's own are, again only
    // when the frame's Locals change (0: not yet, 1: found, 2: not all in the layout, the body's handler runs).
    RValue* bodySlots[4];
    int view = 0;
    // After a body the frame stands where the body left it (at this step's own entry); it is put back where
    // the loop leaves it for this handler only before something may read it.
    bool moved = false;
    for (;;) {
        // The step. The slots of A, C and the limit stay where they are while the frame keeps its Locals;
        // whatever is not a plain number goes the way of the instructions one by one.
        if (frame->locals != locals) {
            locals = frame->locals;
            fromSlot = toSlot = limitSlot = nullptr;
            view = 0;
        }
        double value;
        if (!StepStore<K, Op>(frame, operand, fromSlot, toSlot, &value)) {
            AtStep(frame, moved, stepPos, stepIndex);
            return LocalConstOp<K, Op, true, true>(word, sp, operand, frame);
        }
        // The test.
        if constexpr (byLocal) {
            if (!limitSlot) limitSlot = limitLocal == c ? toSlot : VM_LocalSlot(frame, limitLocal, false);
            RValue* n = limitSlot && limitSlot->kind == RVK_Number ? limitSlot : nullptr;
            if (!n) {
                // The loop goes on at the test, instruction by instruction (the step's branch counted).
                AtStep(frame, moved, stepPos, stepIndex);
                VM_CountBranch();
                frame->position = top;
                frame->handlerIndex = (uint32_t)topIndex;
                return sp;
            }
            limit = n->real;
        }
        // The step's branch and the test's.
        VM_CountTwoBranches([=] { AtStep(frame, moved, stepPos, stepIndex); });
        if (VM_CompareByMask(mask, kind, value, limit) == jumpOn) {
            frame->currentInstruction = top;
            VM_JumpFrom(frame, setAt + 4, branchWord);
            return sp;
        }
        if (!chain || g_ExceptionResume.resume) {
            // The loop goes on at the body.
            AtStep(frame, moved, stepPos, stepIndex);
            frame->position = bodyPos;
            frame->handlerIndex = bodyIndex;
            return sp;
        }
        // The body, run as the loop runs an instruction; while it comes back to this step with the stack as it
        // was, the step, the test and the body go round here.
        if (inner) {
            // Runs nothing but its own arithmetic and stores and leaves the frame where it is: when it is done,
            // the loop would be back at this step (checked when the plan was made) with the stack and
            // everything else as they were.
            if (view == 0) {
                VMLocalsView lv;
                view = VM_LocalsView(frame, &lv) ? 1 : 2;
                for (uint32_t k = 0; view == 1 && k < innerPlan->innerLocals; ++k)
                    if (!(bodySlots[k] = VM_ViewSlot(lv, LocalId(code + bodyPos + innerPlan->innerLocalAt[k]))))
                        view = 2;
            }
            if (view == 1 && inner(bodySlots, code + bodyPos + 4)) [[likely]]
                continue;
        }
        const bool firstPass = !moved;
        moved = true;
        uint8_t* after;
        {
            LoopNesting nested;
            after = RunBodyFirst(body, bodyWord, bodyPos, bodyEnd, bodyIndex, sp, frame);
        }
        // All that must hold to go round again here, tested in turn: a body that calls already fails the first.
        if (after != sp || frame->codeBytes != code || frame->position != stepPos ||
            frame->handlerIndex != stepIndex - 1 || g_ExceptionResume.resume) {
            // A body that left on its first pass through its handler runs through the loop: later entries take
            // the short step (the body may have made another plan in this one's place).
            if (firstPass && plan.operand == operand) {
                plan.once = true;
                plan.countdown = kStepRelearn;
            }
            return after;
        }
    }
}

// ---- Fields of a struct held in a local ----

// The own field of the struct in local L that a read finds (the map, as the variable layer reads it), or null.
__attribute__((always_inline)) inline RValue* ReadableField(VMFrame* f, int32_t local, int32_t id)
{
    return VM_ReadableField(VM_PlainStruct(VM_LocalSlot(f, local, false)), id);
}

// The own field of the struct in local L that a write of a plain value may overwrite directly, or null.
__attribute__((always_inline)) inline RValue* WritableField(VMFrame* f, int32_t local, int32_t id)
{
    return VM_WritableField(VM_PlainStruct(VM_LocalSlot(f, local, false)), id);
}

// push.l.v L; push.v stacktop.F  (the field L.F pushed)
VM_HANDLER(PushField)
{
    RValue* field = ReadableField(frame, LocalId(operand), LocalId(operand + 8));
    if (field && (VM_FieldPlain(field->kind) || field->kind == RVK_String)) {
        sp -= 16;
        RValue_Copy(VM_Slot(sp), field);
        VM_Advance(frame, 16, 2);
        return sp;
    }
    return PushLocalFirst(word, sp, operand, frame);
}

// push.l.v L; pop.v.v stacktop.F  (L.F = the value on top)
VM_HANDLER(StoreField)
{
    RValue* v = VM_Slot(sp);
    RValue* field = VM_FieldPlain(v->kind) ? WritableField(frame, LocalId(operand), LocalId(operand + 8)) : nullptr;
    if (field) {
        VM_StoreField(field, v);
        VM_Advance(frame, 16, 2);
        return sp + 16;
    }
    return PushLocalFirst(word, sp, operand, frame);
}

// push.l.v L; push.v stacktop.F; push <const>; OP.<i|d>.v [; push.l.v M; pop.v.v stacktop.G]
// (L.F OP const, pushed or stored into M.G)
template <KConst K, int Op, bool Store> VM_HANDLER(FieldConstOp)
{
    const uint8_t* w = operand - 4;
    ScriptObject* o = VM_PlainStruct(VM_LocalSlot(frame, LocalId(operand), false));
    RValue* field = VM_ReadableField(o, LocalId(operand + 8));
    double r;
    if (field && field->kind == RVK_Number && ComputeConst<K, Op>(field->real, w + 16, &r)) {
        const uint8_t* storeWord = w + 16 + ConstLen(K) + 4;
        if constexpr (Store) {
            // The same field of the same struct (L.F op= const) is the slot just read.
            int32_t local = LocalId(storeWord + 4), id = LocalId(storeWord + 12);
            RValue* target = local == LocalId(operand) && id == LocalId(operand + 8)
                                 ? (VM_FieldWritable(o, field) ? field : nullptr)
                                 : WritableField(frame, local, id);
            if (target) {
                target->real = r;
                target->kind = RVK_Number;
                VM_Advance(frame, 16 + ConstLen(K) + 4 + 16, 6);
                return sp;
            }
        }
        sp -= 16;
        SetNumber(VM_Slot(sp), r, field->flags);
        VM_Advance(frame, 16 + ConstLen(K) + 4, 4);
        return sp;
    }
    return PushLocalFirst(word, sp, operand, frame);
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
// push.v stacktop.F or pop.v.v stacktop.F: a named field of the struct on top, no index.
bool IsStackTopField(uint32_t w, uint32_t ref, uint32_t op)
{
    return VMWord_Opcode(w) == op && VMWord_Type1(w) == VT_VAR && VMWord_Type2(w) == (op == OP_POP ? VT_VAR : 0) &&
           (w & 0xffff) == 0xfff7 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD);
}
bool IsConvVI(uint32_t w) { return w == VMWord_Make(OP_CONV, VT_VAR, VT_INT32, 0); }
// A push or pop of a local element: index from the stack, scope -7 in the word.
bool IsLocalElement(uint32_t w, uint32_t ref, uint32_t op, uint32_t t2)
{
    return VMWord_Opcode(w) == op && VMWord_Type1(w) == VT_VAR && VMWord_Type2(w) == t2 && (w & 0xffff) == 0xfff9 &&
           (ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) ==
               VARREF_SCOPE_IN_WORD;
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
template <int Op> struct OpStoreH { static constexpr VMHandler h = OpStore<Op>; };
template <int Op> struct LLOpH { static constexpr VMHandler h = LocalLocalOp<Op, false>; };
template <int Op> struct LLOpStoreH { static constexpr VMHandler h = LocalLocalOp<Op, true>; };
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
template <KConst K, int Op1> struct Acc {
    template <int Op2> struct H { static constexpr VMHandler h = AccumulateOp<K, Op1, Op2>; };
};
template <KConst K> VMHandler PickAcc(int op1, int op2)
{
    switch (op1) {
    case F_ADD: return ByOp<Acc<K, F_ADD>::template H>(op2);
    case F_SUB: return ByOp<Acc<K, F_SUB>::template H>(op2);
    case F_MUL: return ByOp<Acc<K, F_MUL>::template H>(op2);
    case F_DIV: return ByOp<Acc<K, F_DIV>::template H>(op2);
    default: return ByOp<Acc<K, F_MOD>::template H>(op2);
    }
}
template <bool Store> struct FieldOp {
    template <KConst K> struct F {
        template <int Op> struct H { static constexpr VMHandler h = FieldConstOp<K, Op, Store>; };
    };
};
template <bool Store> VMHandler PickField(KConst k, int op) { return ByKOp<FieldOp<Store>::template F>(k, op); }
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

VMHandler VM_FusedHandler(const uint8_t* code, uint32_t length, uint32_t pos)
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
        if (at(4, &w1) && at(8, &r1) && IsPopLocal(w1, r1)) return ByOp<OpStoreH>(FOpOf(VMWord_Opcode(w0)));
        return nullptr;
    }
    if (!at(4, &r0) || !IsPushLocal(w0, r0)) return nullptr;
    uint32_t w1, w2, w3, r;
    if (!at(8, &w1)) return nullptr;
    if (at(12, &r) && IsStackTopField(w1, r, OP_POP)) return StoreField;
    if (at(12, &r) && IsStackTopField(w1, r, OP_PUSH)) {
        KConst k;
        if (at(16, &w2) && ConstPush(w2, &k) && at(16 + ConstLen(k), &w3) && IsBinary(w3, T1Of(k))) {
            uint32_t o = 20 + ConstLen(k), w4, r4, w5, r5;
            bool store = at(o, &w4) && at(o + 4, &r4) && IsPushLocal(w4, r4) && at(o + 8, &w5) &&
                         at(o + 12, &r5) && IsStackTopField(w5, r5, OP_POP);
            int op = FOpOf(VMWord_Opcode(w3));
            return store ? PickField<true>(k, op) : PickField<false>(k, op);
        }
        return PushField;
    }
    if (IsConvVI(w1) && at(12, &w2) && at(16, &r) && IsLocalElement(w2, r, OP_PUSH, 0)) return PushElement;
    KConst k;
    if (ConstPush(w1, &k)) {
        uint32_t o2 = 8 + ConstLen(k);
        if (!at(o2, &w2)) return nullptr;
        if (IsBinary(w2, T1Of(k)) && !(k == K_IMM && false)) {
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
    KConst k2;
    if (at(12, &r1) && IsPushLocal(w1, r1) && at(16, &w2) && ConstPush(w2, &k2)) {
        uint32_t o = 16 + ConstLen(k2), w4, w5, r5;
        if (at(o, &w3) && IsBinary(w3, T1Of(k2)) && at(o + 4, &w4) && IsBinary(w4, VT_VAR) && at(o + 8, &w5) &&
            at(o + 12, &r5) && IsPopLocal(w5, r5)) {
            int op1 = FOpOf(VMWord_Opcode(w3)), op2 = FOpOf(VMWord_Opcode(w4));
            switch (k2) {
            case K_IMM: return PickAcc<K_IMM>(op1, op2);
            case K_I32: return PickAcc<K_I32>(op1, op2);
            default: return PickAcc<K_DBL>(op1, op2);
            }
        }
        return PushLocalPair<>;
    }
    if (at(12, &r1) && IsPushLocal(w1, r1) && at(16, &w2)) {
        if (IsConvVI(w2) && at(20, &w3) && at(24, &r) && IsLocalElement(w3, r, OP_POP, VT_VAR)) return StoreElement;
        uint32_t w4, w5, r5;
        if (IsConvVI(w2) && at(20, &w3) && at(24, &r) && IsLocalElement(w3, r, OP_PUSH, 0) && at(28, &w4) &&
            IsBinary(w4, VT_VAR) && at(32, &w5) && at(36, &r5) && IsPopLocal(w5, r5))
            return ByOp<AccElemH>(FOpOf(VMWord_Opcode(w4)));
        if (IsBinary(w2, VT_VAR)) {
            bool store = at(20, &w3) && at(24, &r) && IsPopLocal(w3, r);
            int op = FOpOf(VMWord_Opcode(w2));
            return store ? ByOp<LLOpStoreH>(op) : ByOp<LLOpH>(op);
        }
        if (VMWord_IsCompare(w2, VT_VAR) && at(20, &w3) && VMWord_IsForwardCondBranch(w3)) return LocalLocalBranch;
    }
    if (at(12, &r1) && IsPushLocal(w1, r1)) return PushLocalPair<>;
    return nullptr;
}

void VM_ForgetStepPlans()
{
    for (StepPlan& p : g_StepPlans) p = StepPlan{};
}
