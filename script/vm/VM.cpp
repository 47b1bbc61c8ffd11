// The execution loops, predecoding, the entry point, branches, discards and the breakpoint words.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/HashMap.h"
#include "core/Timing.h"
#include "os/kernel32/OS_Process.h"
#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/LocalsPool.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/SourceLines.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMCallInline.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMRegister.h"
#include "script/vm/VMVerify.h"
#include "script/ZQBVLException.h"

VMFrame* g_VMCurrentFrame = nullptr;

// Two buckets, each holding the id that hashes to the other one, so that no id is found.
alignas(LocalsLayout) unsigned char g_VMNoLocalsStorage[kVMNoLocalsBytes];
namespace {
static_assert(kVMNoLocalsBytes >= std::max(sizeof(LocalsLayout),
                                           offsetof(LocalsLayout, buckets) + 2 * sizeof(LocalsLayout::Bucket)),
              "the empty layout holds two buckets");
const LocalsLayout* MakeNoLocalsLayout()
{
    auto* layout = new (g_VMNoLocalsStorage) LocalsLayout{};
    layout->mask = 1;
    LocalsLayout::Bucket* buckets = layout->buckets;
    buckets[0] = {1, LocalsLayout::kEmpty};
    buckets[1] = {0, LocalsLayout::kEmpty};
    return layout;
}
} // namespace
[[maybe_unused]] const LocalsLayout* const g_NoLocalsMade = MakeNoLocalsLayout();
VMFrame* g_VMArgsFrame = nullptr;
RValue* g_VMArgs = nullptr;
int32_t g_VMArgCount = 0;
int64_t g_VMPredecodeCount = 0;
bool g_VMGenericHandlersOnly = false;
VMPumpHook g_VMPumpHook = nullptr;
QuickCallSwitch g_VMTrace;
uint32_t g_VMBranchCount = 0;
VMDebugHooks g_VMDebug = {};
const char* const* g_VMEvalStrings = nullptr;
uint32_t g_VMEvalStringCount = 0;
VMStepState g_VMStep = {-1, 0, nullptr, -1, nullptr, false, false};
VMBreakpoint g_VMBreakpoints[kVMBreakpointCount] = {};

void VM_ClearBreakpoints()
{
    for (VMBreakpoint& b : g_VMBreakpoints) b = VMBreakpoint{};
}
bool g_VMBreakpointsSuspended = false;
bool g_VMBreakpointsInCode = false;

namespace {
// Breakpoint words are out of the code while it is predecoded or checked, so that the handler arrays, offset
// maps and checks see the game's own instructions.
struct BreakpointsOut {
    bool had;
    BreakpointsOut() : had(g_VMBreakpointsInCode) { if (had) Debug_RemoveBreakpoints(); }
    ~BreakpointsOut() { if (had) Debug_InsertBreakpoints(); }
};
}  // namespace
int64_t g_VMDebugLastService = 0;
bool g_VMBadRefsIgnore = false;

namespace {

// An instruction that the interpreter cannot run: an unnamed opcode, or one whose operand runs past the end
// of the bytecode.
VM_HANDLER(DoInvalid)
{
    (void)operand;
    VM_Error(frame, "Illegal instruction %08x at offset %u", word, frame->currentInstruction);
    VM_EndActivation(frame);
    return sp;
}

// Entry after the last instruction; never run (the loop ends first).
VM_HANDLER(DoEnd)
{
    (void)word, (void)operand, (void)frame;
    return sp;
}

bool OpcodeKnown(uint32_t op)
{
    switch (op) {
    case OP_POPV: case OP_CONV: case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
    case OP_AND: case OP_OR: case OP_XOR: case OP_NEG: case OP_NOT: case OP_SHL: case OP_SHR: case OP_SET:
    case OP_POP: case OP_PUSHV: case OP_PUSHI: case OP_DUP: case OP_CALLV: case OP_RET: case OP_EXIT:
    case OP_POPZ: case OP_B: case OP_BT: case OP_BF: case OP_PUSHENV: case OP_POPENV: case OP_PUSH:
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN: case OP_CALL: case OP_EXTENDED:
        return true;
    default:
        return VMOpcode_IsDiscard(op);
    }
}

// A word whose handler can run: a named opcode whose operand, where its handler reads one, is there.
bool ShapeValid(uint32_t word, uint32_t pos, uint32_t length)
{
    uint32_t op = VMWord_Opcode(word), t1 = VMWord_Type1(word);
    if (!OpcodeKnown(op) || pos + VMWord_Length(word) > length) return false;
    switch (op) {
    case OP_PUSHV: case OP_CALLV: return t1 == VT_VAR;  // no operand: only the variable forms
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN: return g_VMOperandSize[t1] == 4;
    case OP_POP: return t1 == VT_EMPTY || g_VMOperandSize[t1] == 4;
    default: return true;
    }
}

// The handler of the instruction at pos (the table's, or a specialised form). layout: the bytecode's slot layout
// (null when none), against which a handler may be chosen for a local's slot.
VMHandler ChooseHandler(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout)
{
    uint32_t word = VM_Read<uint32_t>(code + pos);
    uint32_t op = VMWord_Opcode(word);
    if (!ShapeValid(word, pos, length)) return DoInvalid;
    const uint8_t* operand = code + pos + 4;
    uint32_t t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    if (op == OP_POP && t1 == VT_VAR && t2 == VT_VAR && (word & 0xffff) == 0xfff9) return DoPopLocal;
    if (op == OP_CONV && (word & 0xf00) == 0 && t1 == VT_INT32 && t2 == VT_VAR) return DoConvIntToVar;
    if (op == OP_CALLV || (op == OP_CALL && t1 == VT_VAR)) return VM_CallValue;
    if (op == OP_CALL && t1 == VT_INT32) {
        int32_t number = VM_Read<int32_t>(operand);
        if (number >= 0 && number < 100000) return VM_CallBuiltin;
        if (number >= 100000 && number <= 500000 && number != 499999) return VM_CallScriptIndex;
        return DoCall;
    }
    if (g_VMGenericHandlersOnly) return g_VMHandlerTable[op & 31];
    if (VMHandler h = VM_CallFusedHandler(code, length, pos, layout)) return h;
    if (VMHandler h = VM_FusedHandler(code, length, pos, layout)) return h;
    if (VMHandler h = VM_ArgumentRunHandler(code, length, pos)) return h;
    if (VMHandler h = VM_SpecialisedOperator(word)) return h;
    if (VMHandler h = VM_SpecialisedVariable(word, operand)) return h;
    // popz.v under either discard slot, without an operand (the leaving handlers skip exactly one word).
    if (VMOpcode_IsDiscard(op) && (word & (VM_OPERAND_FLAG | 0x00ffffffu)) == VMWord_Make(0, VT_VAR, 0, 0))
        return VM_PopDiscard;
    return g_VMHandlerTable[op & 31];
}

// Code cache: bytecode pointer -> the record that owns the predecoded arrays.
struct CodeKeyTraits {
    static uint32_t Hash(const uint8_t* p) { return HashMap_StoredHash((uint32_t)((uintptr_t)p + 1)); }
    static bool Equal(const uint8_t* a, const uint8_t* b) { return a == b; }
};
using VMCodeCache = HashMap<const uint8_t*, BytecodeRecord*, CodeKeyTraits>;

VMCodeCache& CodeCache()
{
    static VMCodeCache cache(8);
    return cache;
}

// The results of checking each start offset of a bytecode record (VMVerify.cpp), made on first use.
struct VerifiedStart {
    uint32_t start;
    bool ok;
    uint32_t where;
    std::string why;
};
std::unordered_map<const BytecodeRecord*, std::vector<VerifiedStart>>& Verified()
{
    static std::unordered_map<const BytecodeRecord*, std::vector<VerifiedStart>> map;
    return map;
}

// Bit 31 of start: a catch position, checked with the thrown value on the stack.
const VerifiedStart& Verify(const BytecodeRecord* record, uint32_t start)
{
    std::vector<VerifiedStart>& list = Verified()[record];
    for (const VerifiedStart& v : list)
        if (v.start == start) return v;
    VerifiedStart v{start, true, 0, {}};
    v.ok = VM_VerifyCodeFrom(record->code, record->length, start & 0x7fffffffu, (start >> 31) != 0, &v.why, &v.where);
    list.push_back(std::move(v));
    return list.back();
}

// Handler index of a byte position, or -1 when it is not the start of an instruction (or the end).
inline int32_t IndexAt(const VMFrame* f, uint32_t pos)
{
    if (pos > VMFrame_Length(f) || (pos & 3)) return -1;
    return VMFrame_OffsetMap(f)[pos >> 2];
}

// The block a VMStackHold keeps, and how many holds this thread has open.
thread_local uint8_t* t_HeldStack = nullptr;
thread_local int32_t t_StackHolds = 0;

uint8_t* TakeStack()
{
    uint8_t* block = t_HeldStack;
    if (!block) return VMStack_Acquire();
    t_HeldStack = nullptr;
    return block;
}

// Only a pool block (of the pool's size; a grown stack is a block of its own) is kept.
bool KeepStack(uint8_t* block, uint32_t size)
{
    if (t_StackHolds == 0 || t_HeldStack || size != kVMStackSize) return false;
    t_HeldStack = block;
    return true;
}

// VM_UnwindCalls when a script call or a try of the frame's own code is still open: an activation that closed
// everything it opened (the common end) is left as it is.
void UnwindOpenCalls(VMFrame* f)
{
    const VMCallRecord* r = f->callRecord;
    if (r && r->marker == VM_CALLRECORD_MARKER && (VMCallRecord_OfScriptCall(r) || r->tryRecord))
        VM_UnwindCalls(f);
    else
        f->nestedCalls = 0;
}

// Releases what the loop owns at its end: the stack block and (unless supplied) the Locals object.
void FinishLoop(VMFrame* f, bool freeLocals)
{
    if (f->stack && !f->stackKept) {
        if (!KeepStack(f->stack, f->stackSize) && !VMStack_Release(f->stack)) MemoryManager::Free(f->stack);
        f->stack = nullptr;
    }
    if (freeLocals && !f->localsSupplied && f->locals) {
        Locals_Free(f->locals);
        f->locals = nullptr;
        VMFrame_ViewLocals(f, nullptr);
    }
}

// Top 16 bytes of a non-empty stack into the result (the reference moves).
void TakeResult(VMFrame* f, uint8_t* sp, RValue* result)
{
    if (!result || f->noResult || VMFrame_StackEmpty(f, sp)) return;
    // A value narrower than 16 bytes has no kind word to move.
    if ((uint8_t*)f->callRecord - sp < 16) return;
    memcpy(result, sp, 16);
}

// ---- Values an exception leaves on the value stack ----
//
// The stack's slots carry no kind, but the check of the code knows the kind of every slot at every instruction
// (VMVerify.cpp): where an exception ends a script level, or the part of it inside a try, the slots that hold
// references are found from the instruction the level stands at. Only the slots the instruction leaves untouched
// are released (its operands are its own to release or to leave cleared), and only when the level's stack pointer
// is where that view puts it, before the instruction, after it or without its operands; else nothing is.

// The shapes found lately: an exception thrown again and again at one place finds its shape at once.
struct ShapeEntry {
    const uint8_t* code = nullptr;
    uint32_t epoch = 0, length = 0, start = 0, at = 0;
    bool ok = false;
    VMStackShape shape;
};
constexpr uint32_t kShapeEntries = 8;
ShapeEntry g_Shapes[kShapeEntries];
uint32_t g_ShapeNext = 0;

const ShapeEntry& ShapeAt(const uint8_t* code, uint32_t length, uint32_t start, uint32_t at)
{
    // A bytecode record freed since (the epoch moves) may have left its code's address to another.
    for (const ShapeEntry& e : g_Shapes)
        if (e.code == code && e.epoch == g_BytecodeEpoch && e.length == length && e.start == start && e.at == at)
            return e;
    BreakpointsOut out;
    ShapeEntry& e = g_Shapes[g_ShapeNext++ % kShapeEntries];
    e.code = code;
    e.epoch = g_BytecodeEpoch;
    e.length = length;
    e.start = start;
    e.at = at;
    e.ok = VM_StackShapeAt(code, length, start, at, &e.shape);
    return e;
}

// Releases one abandoned slot and leaves it holding nothing (so that no later release finds it again).
void ReleaseSlot(uint8_t slotClass, uint8_t* p)
{
    switch (slotClass) {
    case kVMSlotValue: RValue_Clear(reinterpret_cast<RValue*>(p)); break;
    case kVMSlotString:
        if (ScriptString* s = VM_Read<ScriptString*>(p)) ScriptString_Release(s);
        VM_Write<ScriptString*>(p, nullptr);
        break;
    case kVMSlotWith:
        // The array form's heap array of instances (see VMWith.cpp); the frame holds no references.
        if (VM_Read<uint64_t>(p) == ~0ull) {
            MemoryManager::Free(reinterpret_cast<void*>(VM_Read<uint64_t>(p + 16)));
            VM_Write<uint64_t>(p, 0);
        }
        break;
    default: break;
    }
}

// A script level's code as the exception path reads it.
struct Level {
    const uint8_t* code;
    uint32_t length;
    uint32_t start;
    uint32_t at;  // the instruction the level stands at
};

// Releases the slots of a level (its stack grows down from base, and stands at top) that the instruction at
// level.at leaves untouched and that lie below cut.
void ReleaseLevel(const Level& level, uint8_t* base, uint8_t* top, uint8_t* cut)
{
    if (!level.code || top > base || cut > base || cut < top) return;
    const ShapeEntry& e = ShapeAt(level.code, level.length, level.start, level.at);
    if (!e.ok) return;
    const VMStackShape& s = e.shape;
    size_t keptBytes = 0, allBytes = 0;
    for (size_t i = 0; i < s.slots.size(); i++) {
        allBytes += VM_SlotBytes(s.slots[i]);
        if (i < s.kept) keptBytes += VM_SlotBytes(s.slots[i]);
    }
    const size_t depth = (size_t)(base - top), cutDepth = (size_t)(base - cut);
    if (depth != keptBytes && depth != allBytes && depth != s.afterBytes) return;
    size_t i = 0, at = 0;
    while (i < s.kept && at < cutDepth) at += VM_SlotBytes(s.slots[i++]);
    if (at != cutDepth) return;  // the cut is not between two untouched slots
    for (; i < s.kept; i++) {
        at += VM_SlotBytes(s.slots[i]);
        ReleaseSlot(s.slots[i], base - at);
    }
}

Level CurrentLevel(const VMFrame* f)
{
    return {VMFrame_CodeBytes(f), VMFrame_Length(f), f->facts ? f->facts->position : UINT32_MAX, f->currentInstruction};
}

// The level that made the call of record r, at its call (the instruction before the position it goes on at).
Level CallerLevel(const VMCallRecord* r)
{
    const VMCodeFacts* facts = r->callerFacts;
    if (!facts) return {nullptr, 0, UINT32_MAX, UINT32_MAX};
    Level level{facts->codeBytes, facts->length, facts->position, UINT32_MAX};
    uint32_t p = r->callerPosition & ~3u;
    if (!facts->offsetMap || p == 0 || p > facts->length) return level;
    do p -= 4;
    while (p > 0 && facts->offsetMap[p / 4] < 0);
    level.at = p;
    return level;
}

// The stack position of the innermost try of a call record that can still take an exception (the one the
// dispatch resumes at), or null.
uint8_t* CatchCut(const VMFrame* f, const VMCallRecord* r)
{
    for (const TryRecord* t = r->tryRecord; t; t = t->previous)
        if (t->catchPosition != -1 || t->finallyPosition != -1) return VMFrame_FromDistance(f, t->stackOffset);
    return nullptr;
}

// An exception ends the whole activation (no try in it takes it): every level releases what it holds.
void ReleaseFrameLevels(VMFrame* f, uint8_t* sp)
{
    VMCallRecord* r = f->callRecord;
    if (!r || r->marker != VM_CALLRECORD_MARKER) return;
    ReleaseLevel(CurrentLevel(f), reinterpret_cast<uint8_t*>(r), sp, reinterpret_cast<uint8_t*>(r));
    VM_ReleaseCallerLevels(f, INT32_MAX);
}

// Resumes at the catch that Exception_Dispatch chose for this frame; sp is where the loop's stack stands.
uint8_t* Resume(VMFrame* f, uint8_t* sp)
{
    ExceptionResumeState& r = g_ExceptionResume;
    // Malformed code may give a catch or finally position that is no instruction: the activation ends there.
    const int32_t index = IndexAt(f, f->position);
    if (r.throwingFrame == f) {
        r.throwingFrame = nullptr;
        uint8_t* base = VMFrame_FromDistance(f, r.throwingBase);
        Level level{r.throwingCode, r.throwingLength, r.throwingStart, r.throwingAt};
        ReleaseLevel(level, base, sp, r.throwingLeft || index < 0 ? base : VMFrame_FromDistance(f, r.stackOffset));
    }
    sp = VMFrame_FromDistance(f, r.stackOffset) - 16;
    r.resume = false;
    // The catch's level is the one whose record the try hangs on: its arguments are the frame's again.
    assert(VMFrame_Args(f) == reinterpret_cast<RValue*>(VMFrame_FromDistance(f, r.argOffset)) &&
           VMFrame_ArgCount(f) == (int32_t)r.argCount);
    g_VMArgsFrame = f;
    if (index < 0) {
        // Nothing takes the value, and the stack no longer has the shape of the instruction that threw: the end
        // of the activation must not release its slots by that shape again.
        if (!r.atFinally) {
            RValue_Free(&g_PendingException);
            g_PendingException = RValue_Undefined();
            g_ExceptionPending = false;
        }
        f->currentInstruction = VMFrame_Length(f);
        f->handlerIndex = 0;  // the loop reads one more handler before it sees the end
        VM_EndActivation(f);
        return sp + 16;
    }
    if (r.atFinally) {
        // A finally block runs with the exception still pending: "@@finish_finally@@" passes it on.
        RValue_Copy(reinterpret_cast<RValue*>(sp), &g_PendingException);
    } else {
        // A catch block takes the value: the exception is handled.
        memcpy(sp, &g_PendingException, 16);
        g_PendingException = RValue_Undefined();
        g_ExceptionPending = false;
    }
    f->handlerIndex = (uint32_t)index;
    return sp;
}

enum class CatchAction { Continue, Resume, End };

// A script exception reached the loop: deliver it to an active try when there is one.
CatchAction Deliver(const ZQBVLException& e, VMFrame* f)
{
    if (!Exception_HasActiveHandler()) return CatchAction::End;
    RValue v;
    e.Copy(&v);
    Exception_ThrowValue(&v);
    RValue_Free(&v);
    if (!g_ExceptionResume.resume) return CatchAction::Continue;
    return g_ExceptionResume.catchingFrame == f ? CatchAction::Resume : CatchAction::End;
}

// Ends script calls that ran off the end of their code: each yields the number 0.
bool PopRanOffCalls(VMFrame* f, uint8_t** sp);

// Stepping test of the debugger loop: true when the loop must stop before the current instruction.
bool StepStops(VMFrame* f);

} // namespace

VMHandler g_VMHandlerTable[32] = {
    DoPush,      DoPushLocal,  DoPushGlobal,  DoPushBuiltin, DoPushImmediate, DoPop,    DoDup,      DoConv,
    DoMul,       DoDiv,        DoRem,         DoMod,         DoAdd,           DoSub,    DoAnd,      DoOr,
    DoXor,       DoNeg,        DoNot,         DoShl,         DoShr,           DoSet,    DoBranch,   DoBranchTrue,
    DoBranchFalse, DoCall,     DoPushEnv,     DoPopEnv,      DoRet,           DoExit,   DoPopNull,  DoPopNull,
};

namespace {

// Whether the bytecode's locals may be held outside a Locals object: it names locals, each through a whole-slot
// read or write of the scope in the word whose id has its own bucket of the layout; no variable access takes its
// scope from the stack or looks through the locals (local-then-self, enclosing arguments, pushv); no local is
// deleted.
bool LocalsHeldable(const BytecodeRecord* record)
{
    const LocalsLayout* layout = record->localLayout;
    if (!layout || layout->count < 1 || layout->count > kHeldLocalsMaxPerCall) return false;
    const uint8_t* code = record->code;
    uint32_t length = record->length & ~3u;
    for (uint32_t pos = 0; pos + 4 <= length; pos += VMWord_Length(VM_Read<uint32_t>(code + pos))) {
        uint32_t word = VM_Read<uint32_t>(code + pos);
        uint32_t op = VMWord_Opcode(word);
        if (op == OP_PUSHV) return false;
        bool variable = op == OP_PUSHLOC || ((op == OP_PUSH || op == OP_POP) && VMWord_Type1(word) == VT_VAR);
        if (!variable || !(word & VM_OPERAND_FLAG)) continue;
        if (pos + 8 > length) return false;
        uint32_t ref = VM_Read<uint32_t>(code + pos + 4);
        if (!(ref & VARREF_SCOPE_IN_WORD)) return false;
        int32_t scope = op == OP_PUSHLOC ? SCOPE_LOCAL : VMWord_Imm(word);
        int32_t id = (int32_t)(ref & VARREF_ID_MASK);
        if (scope == SCOPE_LOCALSELF || (scope == SCOPE_ARGSCOPE && ((id >> 8) & 0xff) != 0)) return false;
        if (scope != SCOPE_LOCAL) continue;
        if (!(ref & VARREF_NO_INDEX) || (op == OP_POP && VMWord_Type2(word) == 8)) return false;
        const LocalsLayout::Bucket& b = layout->buckets[(uint32_t)id & layout->mask];
        if (b.offset == LocalsLayout::kEmpty || b.id != id) return false;
    }
    return true;
}

// Finds the local ids that the local reads and writes of the bytecode name (push.v, pop and push.l of scope
// local with the scope in the word) and keeps their slot layout on the record.
void FindLocalLayout(BytecodeRecord* record)
{
    const uint8_t* code = record->code;
    uint32_t length = record->length & ~3u;
    std::vector<int32_t> ids;
    for (uint32_t pos = 0; pos + 4 <= length; pos += VMWord_Length(VM_Read<uint32_t>(code + pos))) {
        uint32_t word = VM_Read<uint32_t>(code + pos);
        uint32_t op = VMWord_Opcode(word);
        if (!(word & VM_OPERAND_FLAG) || pos + 8 > length) continue;
        uint32_t ref = VM_Read<uint32_t>(code + pos + 4);
        bool local = op == OP_PUSHLOC ||
                     ((op == OP_PUSH || op == OP_POP) && VMWord_Type1(word) == VT_VAR && VMWord_Imm(word) == SCOPE_LOCAL &&
                      (ref & VARREF_SCOPE_IN_WORD));
        if (local) ids.push_back((int32_t)(ref & VARREF_ID_MASK));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    record->namedLocals = (uint32_t)ids.size();
    record->localLayout = Locals_Layout(ids.data(), (int32_t)ids.size());
    record->localsHeldable = LocalsHeldable(record);
}

} // namespace

void VM_Predecode(BytecodeRecord* record)
{
    if (!record || record->handlers) return;
    BreakpointsOut out;
    VMCodeCache& cache = CodeCache();
    int32_t found = cache.FindIndex(record->code);
    BytecodeRecord* owner = found >= 0 ? cache.entries[found].value : nullptr;
    if (owner && owner != record && owner->handlers && owner->length == record->length) {
        // Another record of the same bytecode was predecoded: copy its arrays (each record frees its own).
        uint32_t count = 0;
        for (uint32_t pos = 0; pos + 4 <= (record->length & ~3u); pos += VMWord_Length(VM_Read<uint32_t>(record->code + pos)))
            count++;
        size_t hbytes = sizeof(VMHandler) * (count + 1), mbytes = sizeof(int32_t) * ((record->length & ~3u) / 4 + 1);
        record->handlers = MemoryManager::AllocChecked(hbytes, __FILE__, __LINE__, false);
        record->offsetMap = static_cast<int32_t*>(MemoryManager::AllocChecked(mbytes, __FILE__, __LINE__, false));
        memcpy(record->handlers, owner->handlers, hbytes);
        memcpy(record->offsetMap, owner->offsetMap, mbytes);
        record->localLayout = owner->localLayout;
        record->namedLocals = owner->namedLocals;
        record->localsHeldable = owner->localsHeldable;
        VM_TranslateCopy(record, owner);
        return;
    }
    const uint8_t* code = record->code;
    uint32_t length = record->length & ~3u;
    uint32_t count = 0;
    for (uint32_t pos = 0; pos + 4 <= length; pos += VMWord_Length(VM_Read<uint32_t>(code + pos))) count++;
    VMHandler* handlers = static_cast<VMHandler*>(
        MemoryManager::AllocChecked(sizeof(VMHandler) * (count + 1), __FILE__, __LINE__, false));
    int32_t* map = static_cast<int32_t*>(
        MemoryManager::AllocChecked(sizeof(int32_t) * (length / 4 + 1), __FILE__, __LINE__, false));
    for (uint32_t i = 0; i <= length / 4; i++) map[i] = -1;
    // The layout first: the handlers of some local reads and writes are chosen for their slot in it.
    FindLocalLayout(record);
    uint32_t index = 0;
    for (uint32_t pos = 0; pos + 4 <= length;) {
        uint32_t word = VM_Read<uint32_t>(code + pos);
        map[pos / 4] = (int32_t)index;
        handlers[index++] = ChooseHandler(code, length, pos, record->localLayout);
        pos += VMWord_Length(word);
    }
    // The spare entry: the position just past the last instruction.
    handlers[index] = DoEnd;
    map[length / 4] = (int32_t)index;
    VM_FuseFollowers(handlers, index);
    record->handlers = handlers;
    record->offsetMap = map;
    VM_Translate(record);
    g_VMPredecodeCount++;
    cache.Insert(record->code, record);
}

void VM_PredecodeBlock(CodeBlock* code)
{
    BytecodeRecord* bc = code->bytecode;
    if (!bc->handlers) VM_Predecode(bc);
    if (code->localsFromBytecode) [[unlikely]] {
        code->localCount = (int32_t)bc->namedLocals;
        code->localsFromBytecode = false;
    }
}

namespace {
// The last few records and starts found well formed (script calls check the same few again and again).
struct CheckedStart {
    const BytecodeRecord* record;
    uint32_t start;
};
CheckedStart g_CheckedStarts[4] = {};
uint32_t g_CheckedNext = 0;

// Whether the record and start are among the last few found well formed.
inline bool CheckedBefore(const BytecodeRecord* record, uint32_t start)
{
    for (const CheckedStart& c : g_CheckedStarts)
        if (c.record == record && c.start == start) return true;
    return false;
}

// The call record at the top of a frame entered from native code: it belongs to no script call.
constexpr VMCallRecord BlankRecord()
{
    VMCallRecord r{};
    r.marker = VM_CALLRECORD_MARKER;
    r.callerRecord = -1;
    return r;
}
constexpr VMCallRecord kBlankRecord = BlankRecord();
} // namespace

bool VM_CheckCode(VMFrame* frame, BytecodeRecord* record, uint32_t start, const char* name)
{
    if (CheckedBefore(record, start)) return true;
    BreakpointsOut out;
    const VerifiedStart& v = Verify(record, start);
    if (v.ok) {
        g_CheckedStarts[g_CheckedNext++ & 3] = {record, start};
        return true;
    }
    VM_Error(frame, "The bytecode of %s is malformed at offset %u: %s", name ? name : "", v.where, v.why.c_str());
    return false;
}

bool VM_CheckCatch(const BytecodeRecord* record, uint32_t position)
{
    BreakpointsOut out;
    return Verify(record, position | 0x80000000u).ok;
}

void VM_NoteThrowingLevel(VMFrame* f)
{
    ExceptionResumeState& r = g_ExceptionResume;
    Level level = CurrentLevel(f);
    r.throwingFrame = f->callRecord ? f : nullptr;
    r.throwingCode = level.code;
    r.throwingLength = level.length;
    r.throwingStart = level.start;
    r.throwingAt = level.at;
    r.throwingBase = f->callRecord ? VMFrame_Distance(f, f->callRecord) : 0;
    r.throwingLeft = false;
}

void VM_ReleaseCallerLevels(VMFrame* f, int32_t levels)
{
    VMCallRecord* r = f->callRecord;
    for (int32_t level = 1; level <= levels; level++) {
        if (!r || r->marker != VM_CALLRECORD_MARKER || !VMCallRecord_OfScriptCall(r) || r->callerRecord < 0) return;
        uint8_t* base = reinterpret_cast<uint8_t*>(VMCallRecord_Caller(r));
        VMCallRecord* caller = reinterpret_cast<VMCallRecord*>(base);
        // The call's arguments are the callee's (its leave releases them): the caller's stack stands above them.
        uint8_t* cut = level == levels ? CatchCut(f, caller) : base;
        RValue* args = reinterpret_cast<RValue*>(r + 1);
        if (cut) ReleaseLevel(CallerLevel(r), base, reinterpret_cast<uint8_t*>(args + r->argCount), cut);
        r = caller;
    }
}

// Forgets what fused handlers found of code and kept apart from it (loop steps, argument runs): done whenever a
// record's arrays are freed or breakpoint words go into or out of the code.
namespace {
void ForgetPlans()
{
    VM_ForgetStepPlans();
    VM_ForgetArgumentRunPlans();
}
} // namespace

void VM_CodeCacheRemove(BytecodeRecord* record)
{
    if (!record) return;
    VMCodeCache& cache = CodeCache();
    int32_t found = cache.FindIndex(record->code);
    if (found >= 0 && cache.entries[found].value == record) cache.Remove(record->code);
    Verified().erase(record);
    for (CheckedStart& c : g_CheckedStarts)
        if (c.record == record) c = {};
    ForgetPlans();
}

void VM_Error(VMFrame* frame, const char* format, ...)
{
    g_ErrorWhileSuppressed = true;
    if (g_ErrorSuppress) {
        if (frame) VM_EndActivation(frame);
        return;
    }
    char text[kErrorMessageSize];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Error_Report(text);
    // Shown rather than thrown (no code is bound yet): the game cannot go on, and ends as an uncaught error does.
    if (g_ErrorHooks.uncaught) g_ErrorHooks.uncaught(nullptr, -1);
    std::fflush(nullptr);
    OS_Process_Exit(-1);
}

// ---- Handlers of this Part ----

VM_HANDLER(DoPushImmediate)
{
    (void)operand, (void)frame;
    sp -= 4;
    VM_Write<int32_t>(sp, VMWord_Imm(word));
    return sp;
}

namespace {

inline void CountBranch() { VM_CountBranch(); }

inline void Jump(uint32_t word, VMFrame* frame) { VM_JumpFrom(frame, frame->currentInstruction, word); }

} // namespace

void VM_BadBranch(VMFrame* frame, int64_t target)
{
    VM_Error(frame, "Branch to offset %lld is not an instruction", (long long)target);
    VM_EndActivation(frame);
}

VM_HANDLER(DoBranch)
{
    (void)operand;
    CountBranch();
    Jump(word, frame);
    return sp;
}

VM_HANDLER(DoBranchTrue)
{
    (void)operand;
    CountBranch();
    int32_t b = VM_Read<int32_t>(sp);
    if (b != 0) Jump(word, frame);
    return sp + 4;
}

VM_HANDLER(DoBranchFalse)
{
    (void)operand;
    CountBranch();
    int32_t b = VM_Read<int32_t>(sp);
    if (b == 0) Jump(word, frame);
    return sp + 4;
}

VM_HANDLER(DoPopNull)
{
    if (VMWord_Opcode(word) == OP_EXTENDED) return DoBreak(word & 0xffff, (word >> 16) & 0xff, sp, operand, frame);
    switch (VMWord_Type1(word)) {
    case VT_DOUBLE: case VT_INT64: return sp + 8;
    case VT_FLOAT: case VT_INT32: case VT_BOOL: return sp + 4;
    case VT_STRING: {
        ScriptString* s = VM_Read<ScriptString*>(sp);
        if (s) ScriptString_Release(s);
        return sp + 8;
    }
    case VT_VAR: {
        RValue* v = VM_Slot(sp);
        if (RValue_IsUnset(v)) {
            Error_ThrowReferenceError("DoPopNull : Could not find variable");
            return sp + 16;
        }
        RValue_Clear(v);
        return sp + 16;
    }
    default: return sp;
    }
}

// ---- Breakpoint words ----

void Debug_InsertBreakpoints()
{
    if (g_VMBreakpointsSuspended) return;
    ForgetPlans();
    for (VMBreakpoint& b : g_VMBreakpoints)
        if (b.address) {
            *b.address = VM_BREAKPOINT_WORD;
            g_VMBreakpointsInCode = true;
        }
}

void Debug_RemoveBreakpoints()
{
    ForgetPlans();
    for (VMBreakpoint& b : g_VMBreakpoints)
        if (b.address) *b.address = b.savedWord;
    g_VMBreakpointsInCode = false;
}

int32_t VM_FrameLine(const VMFrame* f)
{
    LineTableRecord* lines = f ? VMFrame_LineTable(f) : nullptr;
    const char* source = f ? VMFrame_Source(f) : nullptr;
    if (!lines || !source || !*source) return -1;
    return CodeBlock_LineFromOffset(LineTable_FindEntry(lines, f->currentInstruction), source, nullptr);
}

// ---- The loops ----

namespace {

bool PopRanOffCalls(VMFrame* f, uint8_t** sp) { return VM_PopRanOffCall(f, sp); }

int32_t CallDepth()
{
    int32_t depth = 0;
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->previous) depth += 1 + f->nestedCalls;
    return depth;
}

int32_t CurrentLine(VMFrame* f) { return VM_FrameLine(f); }

bool StepStops(VMFrame* f)
{
    VMStepState& s = g_VMStep;
    if (s.pauseRequested) return true;
    if (s.kind < 0) return false;
    const char* source = VMFrame_Source(f);
    if (!source || !*source) return false;
    int32_t line = CurrentLine(f);
    bool same = source == s.source && line == s.line && f->self == s.self;
    if (same) return false;
    if (s.kind == 0) return true;
    if (CallDepth() > s.depth) return false;
    if (s.kind == 2) return source != s.source || f->self != s.self;
    return true;
}

} // namespace

namespace {

// A script exception reached a loop: delivers it and tells the loop whether to go on (true) or end (false);
// passes it on to the loop's caller when no try can take it. Must be called from the loop's catch block.
bool OnException(const ZQBVLException& e, VMFrame* f, uint8_t** sp, int32_t savedArgCount, bool restoreDepth)
{
    CatchAction a = Deliver(e, f);
    g_VMCurrentFrame = f;
    if (a == CatchAction::End) {
        ReleaseFrameLevels(f, *sp);
        if (!g_ExceptionResume.resume) {
            VM_ArgsToNative();
            g_VMArgCount = savedArgCount;
            throw;
        }
        return false;  // another frame catches: end as if the code had ended
    }
    if (a == CatchAction::Resume) {
        if (restoreDepth) g_GCContainerDepth = (int32_t)g_ExceptionResume.containerDepth;
        *sp = Resume(f, *sp);
    }
    // Without a resume the loop goes on with the next instruction.
    return true;
}

// A stack pointer above the innermost call record: malformed code popped more than it pushed.
bool Underflowed(VMFrame* f, uint8_t** sp)
{
    if (*sp <= reinterpret_cast<uint8_t*>(f->callRecord)) return false;
    *sp = reinterpret_cast<uint8_t*>(f->callRecord);
    const char* name = VMFrame_Name(f);
    VM_Error(f, "Stack underflow in %s at offset %u", name ? name : "", f->currentInstruction);
    VM_EndActivation(f);
    return true;
}

// The handler index of the frame's position before a loop starts; false (after the error) when the position
// is not an instruction.
bool StartAt(VMFrame* f, int32_t* start)
{
    *start = IndexAt(f, f->position);
    if (*start >= 0) return true;
    VM_Error(f, "Execution starts at offset %u, which is not an instruction", f->position);
    return false;
}

// After the instructions ran out: true when the loop goes on in a caller whose script call ran off its end.
bool RunsOn(VMFrame* f, uint8_t** sp)
{
    if (Underflowed(f, sp)) return false;
    if (g_ExceptionResume.resume && g_ExceptionResume.catchingFrame != f) return false;
    return f->nestedCalls > 0 && PopRanOffCalls(f, sp);
}

void EndRun(VMFrame* f, uint8_t* sp, RValue* result, int32_t savedArgCount, bool freeLocals)
{
    VM_ArgsToNative();
    g_VMArgCount = savedArgCount;
    // An activation that an error ended (while errors are suppressed, or on malformed code) hands back no value:
    // what its levels hold is released as for an exception that ends it.
    if (f->noResult) ReleaseFrameLevels(f, sp);
    TakeResult(f, sp, result);
    UnwindOpenCalls(f);  // calls an error or a catch in another frame left open
    FinishLoop(f, freeLocals);
}

// Handlers a loop runs may run the next instruction themselves down to this depth of native stack below the
// loop's own (the floor of the loop outside is put back when this one ends), and not at all while a debugger
// server exists (one made while this loop ran stops the loops outside from handing on too).
struct AheadFloor {
    const char* saved = t_VMAheadFloor;
    AheadFloor() { t_VMAheadFloor = g_VMDebug.serverExists ? kVMNoAhead : VM_NativeStackPointer() - kVMAheadStack; }
    ~AheadFloor() { t_VMAheadFloor = g_VMDebug.serverExists ? kVMNoAhead : saved; }
};

// The fast loop over a frame, under a floor its caller holds.
__attribute__((always_inline)) inline void RunFrame(VMFrame* f, RValue* result)
{
    g_VMCurrentFrame = f;
    int32_t savedArgCount = VM_ArgCount();
    uint8_t* sp = reinterpret_cast<uint8_t*>(f->callRecord);
    for (;;) {
        try {
            for (;;) {
                int32_t start;
                if (!StartAt(f, &start)) break;
                f->handlerIndex = (uint32_t)start + 1;
                VMHandler h = VMFrame_Handlers(f)[start];
                const uint8_t* code = VMFrame_CodeBytes(f);
                while (f->position < VMFrame_Length(f)) {
                    // The stack is short (grow it), or the last instruction popped past the innermost call
                    // record (malformed code).
                    if (sp < f->stack + kVMStackMargin) [[unlikely]]
                        sp = VM_GrowStack(sp, f, kVMStackGrowth);
                    else if (sp > reinterpret_cast<uint8_t*>(f->callRecord)) [[unlikely]] {
                        if (Underflowed(f, &sp)) break;
                    }
                    uint32_t pos = f->position;
                    f->currentInstruction = pos;
                    uint32_t word = VM_Read<uint32_t>(code + pos);
                    f->position = pos + VMWord_Length(word);
                    sp = h(word, sp, code + pos + 4, f);
                    h = VMFrame_Handlers(f)[f->handlerIndex++];
                    code = VMFrame_CodeBytes(f);
                    if (g_ExceptionResume.resume) [[unlikely]] {
                        if (g_ExceptionResume.catchingFrame != f) {
                            ReleaseFrameLevels(f, sp);
                            break;
                        }
                        sp = Resume(f, sp);
                        h = VMFrame_Handlers(f)[f->handlerIndex++];
                    }
                }
                if (RunsOn(f, &sp)) continue;
                break;
            }
            break;
        } catch (const ZQBVLException& e) {
            if (!OnException(e, f, &sp, savedArgCount, true)) break;
        }
    }
    EndRun(f, sp, result, savedArgCount, true);
}

} // namespace

void VM_Run(VMFrame* f, RValue* result)
{
    AheadFloor aheadFloor;
    RunFrame(f, result);
}

void VM_RunDebug(VMFrame* f, RValue* result, bool freeLocals)
{
    // Handlers hand on only without a debugger server; one that goes away while this loop runs finds a floor.
    AheadFloor aheadFloor;
    g_VMCurrentFrame = f;
    int32_t savedArgCount = VM_ArgCount();
    uint8_t* sp = reinterpret_cast<uint8_t*>(f->callRecord);
    uint32_t instructionCount = 0;
    for (;;) {
        try {
            for (;;) {
                int32_t start;
                if (!StartAt(f, &start)) break;
                f->handlerIndex = (uint32_t)start + 1;
                while (f->position < VMFrame_Length(f)) {
                    if (sp < f->stack + kVMStackMargin) sp = VM_GrowStack(sp, f, kVMStackGrowth);
                    uint32_t pos = f->position;
                    f->currentInstruction = pos;
                    uint32_t word = VM_Read<uint32_t>(VMFrame_CodeBytes(f) + pos);
                    if (g_VMDebug.serverExists && g_VMDebug.serverExists()) {
                        if (g_VMDebug.gameRunning && g_VMDebug.gameRunning() && ++instructionCount > 20000) {
                            // The clock is read only every 20,000 instructions; the debugger is served
                            // when half a second has passed since its last service.
                            instructionCount = 0;
                            int64_t now = Timing_Microseconds();
                            if (now - g_VMDebugLastService > 500000) {
                                g_VMDebugLastService = now;
                                if (g_VMDebug.tick) g_VMDebug.tick();
                            }
                        }
                        if (StepStops(f)) {
                            word = 0xff0f0000u;
                            g_VMStep.pauseRequested = false;
                            g_VMStep.kind = -1;
                        }
                    }
                    uint32_t op = VMWord_Opcode(word);
                    VMHandler h = ShapeValid(word, pos, VMFrame_Length(f)) ? g_VMHandlerTable[op & 31] : DoInvalid;
                    f->position = pos + VMWord_Length(word);
                    int32_t idx = IndexAt(f, f->position);
                    f->handlerIndex = idx < 0 ? 0 : (uint32_t)idx;
                    sp = h(word, sp, VMFrame_CodeBytes(f) + pos + 4, f);
                    g_VMCurrentFrame = f;
                    if (sp > reinterpret_cast<uint8_t*>(f->callRecord) && Underflowed(f, &sp)) [[unlikely]]
                        break;
                    if (g_ExceptionResume.resume) [[unlikely]] {
                        if (g_ExceptionResume.catchingFrame != f) {
                            ReleaseFrameLevels(f, sp);
                            break;
                        }
                        sp = Resume(f, sp);
                    }
                }
                if (RunsOn(f, &sp)) continue;
                break;
            }
            break;
        } catch (const ZQBVLException& e) {
            if (!OnException(e, f, &sp, savedArgCount, false)) break;
        }
    }
    EndRun(f, sp, result, savedArgCount, freeLocals);
}

VMStackHold::VMStackHold() { ++t_StackHolds; }

VMStackHold::~VMStackHold()
{
    if (--t_StackHolds > 0 || !t_HeldStack) return;
    VMStack_Release(t_HeldStack);
    t_HeldStack = nullptr;
}

void VM_RecursionError(const CodeBlock* code)
{
    Error_Raise("Script recursion depth failure - more than %d calls or %d activations nested (calling %s), check "
                "for infinite recursion",
                kVMMaxCallDepth, kVMMaxNativeDepth, code && code->name ? code->name : "");
}

namespace {

// The nesting counts of the frames outside a new activation: false when it would nest too deep.
bool NestingLimits(int32_t* callLimit, int32_t* nativeDepth)
{
    // Each activation is a level of native recursion.
    const VMFrame* outer = g_VMCurrentFrame;
    *callLimit = outer ? outer->callLimit - outer->nestedCalls - 1 : kVMMaxCallDepth;
    *nativeDepth = outer ? outer->nativeDepth + 1 : 1;
    return *callLimit > 0 && *nativeDepth <= kVMMaxNativeDepth;
}

// The frame's own facts, of the code's bytecode (predecoded by now) from its start: the code's may belong to another
// start or bytecode, or not be gathered yet. The frame takes its code fields from them, and a call from it goes back
// to these.
void FillFacts(VMCodeFacts* facts, CodeBlock* code)
{
    *facts = VM_FactsOf(code, code->bytecode, (uint32_t)code->startOffset, 0);
}

// The fields of a frame that an activation starts from, for self and other: all of them but the stack block, the
// nesting limits, the arguments, the call record, the link and the Locals. The Locals slot cache is read only
// where its ids match (they start at -1): zeroing the whole frame costs each activation more than its set-up.
__attribute__((always_inline)) inline void StartFrame(VMFrame& frame, const VMCodeFacts* facts, CInstance* self,
                                                      CInstance* other)
{
    frame.next = nullptr;
    frame.noResult = false;
    frame.currentInstruction = 0;
    VMFrame_ViewLocals(&frame, nullptr);
    VMFrame_FlushLocals(&frame);
    frame.facts = facts;
    frame.position = facts->position;
    frame.handlerIndex = 0;
    frame.nestedCalls = 0;
    frame.self = self;
    frame.other = other;
}

// Copies the arguments to the top of the frame's stack block (undefined up to the code's count; the block grows
// when they do not fit) and writes a blank call record under them.
__attribute__((always_inline)) inline void PlaceArguments(VMFrame& frame, const CodeBlock* code, int32_t argc,
                                                          RValue* args)
{
    if (argc < 0 || !args) argc = 0;
    int32_t n = argc > code->argCount ? argc : code->argCount;
    uint64_t argBytes = 16 + 16ull * (uint64_t)n;
    if (argBytes + kVMCallRecordSize + kVMStackMargin > frame.stackSize) {
        uint64_t grow = argBytes + kVMCallRecordSize + kVMStackMargin - frame.stackSize;
        uint8_t* block = static_cast<uint8_t*>(MemoryManager::AllocChecked(frame.stackSize + grow, __FILE__, __LINE__, false));
        if (!VMStack_Release(frame.stack)) MemoryManager::Free(frame.stack);
        VMFrame_SetStack(&frame, block, frame.stackSize + (uint32_t)grow);
    }
    RValue* area = reinterpret_cast<RValue*>(VMFrame_Top(&frame) - argBytes);
    if (argc > 0) memcpy(area, args, 16ull * argc);
    for (int32_t i = argc; i < n; i++) area[i] = RValue_Undefined();

    VMCallRecord* top = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(area) - kVMCallRecordSize);
    // Copied from a constant: the compiler writes it with wide stores, where a clearing becomes a string store
    // whose start-up costs more than the record.
    memcpy(top, &kBlankRecord, kVMCallRecordSize);
    top->argCount = n;
    frame.callRecord = top;
}

// The frame made current for its activation (its arguments, self as the owner of arrays written), and what it
// displaced put back.
struct FrameLink {
    VMFrame* previous;
    VMFrame* savedArgsFrame;
    RValue* savedArgs;
    int32_t savedArgCount;
    uint64_t savedOwner;

    __attribute__((always_inline)) void Link(VMFrame& frame)
    {
        savedArgsFrame = g_VMArgsFrame;
        savedArgs = g_VMArgs;
        savedArgCount = g_VMArgCount;
        savedOwner = ArrayOwner_Current;
        Enter(frame);
        previous = g_VMCurrentFrame;
        frame.previous = previous;
        if (previous) previous->next = &frame;
        g_VMCurrentFrame = &frame;
    }
    // The frame's arguments and self as the running code's.
    __attribute__((always_inline)) static void Enter(VMFrame& frame)
    {
        g_VMArgsFrame = &frame;
        ArrayOwner_Current = (uint64_t)(uintptr_t)frame.self;
    }
    __attribute__((always_inline)) void Unlink()
    {
        if (previous) previous->next = nullptr;
        g_VMCurrentFrame = previous;
        g_VMArgsFrame = savedArgsFrame;
        g_VMArgs = savedArgs;
        g_VMArgCount = savedArgCount;
        ArrayOwner_Current = savedOwner;
    }
};

__attribute__((always_inline)) inline void TakeLocals(VMFrame& frame, ScriptObject* locals)
{
    if (locals) {
        frame.locals = locals;
        frame.localsSupplied = 1;
    } else {
        frame.locals = VM_CallLocals(frame.facts->code, frame.facts->bytecode);
        frame.localsSupplied = 0;
    }
    VMFrame_ViewLocals(&frame, frame.locals);
}

// Runs a linked frame (checked first unless `checked`) in the loop for it (the fast loop in place when `inPlace`,
// under the caller's floor); false when the loop did not release
// the stack block and the Locals itself (it did not run, or ran the debugger loop that keeps the Locals). An
// exception leaves with the frame's calls unwound, its block and Locals released and the frame unlinked.
__attribute__((always_inline)) inline bool RunLinked(VMFrame& frame, FrameLink& link, bool checked, bool inPlace,
                                                     RValue* result)
{
    try {
        BytecodeRecord* bc = frame.facts->bytecode;
        if (!checked && !CheckedBefore(bc, frame.position) &&
            !VM_CheckCode(&frame, bc, frame.position, frame.facts->code->name)) {
            // Reported; nothing runs.
        } else if (g_VMDebug.serverExists && g_VMDebug.serverExists()) {
            VM_RunDebug(&frame, result, false);
        } else {
            if (inPlace)
                RunFrame(&frame, result);
            else
                VM_Run(&frame, result);
            return true;
        }
    } catch (...) {
        UnwindOpenCalls(&frame);
        FinishLoop(&frame, true);
        link.Unlink();
        if (!link.previous) Exception_ForgetPending();
        throw;
    }
    return false;
}

// Runs a frame made for code from its arguments to its end: the arguments placed, the frame linked into the chain
// with its locals, the loop run, and a pending exception forgotten when no activation is left to take it.
__attribute__((always_inline)) inline void RunPlaced(VMFrame& frame, CodeBlock* code, int32_t argc, RValue* args,
                                                     ScriptObject* locals, RValue* result)
{
    PlaceArguments(frame, code, argc, args);
    FrameLink link;
    link.Link(frame);
    TakeLocals(frame, locals);
    const bool finished = RunLinked(frame, link, false, false, result);
    link.Unlink();
    if (!finished) FinishLoop(&frame, true);
    if (!link.previous && g_ExceptionPending) Exception_ForgetPending();
}

} // namespace

void VM_Execute(CodeBlock* code, CInstance* self, CInstance* other, RValue* result, ScriptObject* locals,
                int32_t argc, RValue* args)
{
    if (!code || !code->bytecode) return;
    int32_t callLimit, nativeDepth;
    if (!NestingLimits(&callLimit, &nativeDepth)) {
        VM_RecursionError(code);
        return;
    }
    if (g_VMTrace) g_DebugConsole.Output("script = %s\n", code->name ? code->name : "");
    VM_PredecodeBlock(code);
    VMCodeFacts facts;
    FillFacts(&facts, code);
    VMFrame frame;
    StartFrame(frame, &facts, self, other);
    VMFrame_SetStack(&frame, TakeStack(), kVMStackSize);
    frame.stackKept = false;
    frame.callLimit = callLimit;
    frame.nativeDepth = nativeDepth;
    RunPlaced(frame, code, argc, args, locals, result);
}

void VM_ExecuteEach(CodeBlock* code, const VMSelfSource& source, int32_t argc, RValue* args)
{
    bool alone = false;
    auto runOne = [&](CInstance* self) {
        if (alone) {
            source.runAlone(source.context, self);
            return;
        }
        RValue result = RValue_Undefined();
        VM_Execute(code, self, self, &result, nullptr, argc, args);
        RValue_Free(&result);
    };
    int32_t callLimit = 0, nativeDepth = 0;
    bool batched = code && code->bytecode && !g_VMTrace && NestingLimits(&callLimit, &nativeDepth);
    if (batched) {
        VM_PredecodeBlock(code);
        BreakpointsOut out;
        batched = CheckedBefore(code->bytecode, (uint32_t)code->startOffset) ||
                  Verify(code->bytecode, (uint32_t)code->startOffset).ok;
    }
    if (batched) {
        VMCodeFacts facts;
        FillFacts(&facts, code);
        VMFrame frame;
        VMFrame_SetStack(&frame, TakeStack(), kVMStackSize);
        frame.stackKept = true;  // from one activation to the next; released at the end
        frame.callLimit = callLimit;
        frame.nativeDepth = nativeDepth;
        StartFrame(frame, &facts, nullptr, nullptr);
        frame.locals = nullptr;
        frame.localsSupplied = 0;
        PlaceArguments(frame, code, argc, args);
        FrameLink link;
        link.Link(frame);
        // However the selves end (an exception may leave an activation, which unlinks the frame), the frame is
        // unlinked and its block released.
        struct Release {
            VMFrame& frame;
            FrameLink& link;
            ~Release()
            {
                if (g_VMCurrentFrame == &frame) link.Unlink();
                frame.stackKept = false;
                FinishLoop(&frame, false);
            }
        } release{frame, link};
        // Between two activations the frame stays current: the source only selects, and whatever must run
        // another way runs with the frame unlinked. The activations run the fast loop in place, under one floor.
        AheadFloor aheadFloor;
        const BytecodeRecord* bc = code->bytecode;
        while (CInstance* self = source.next(source.context, &alone)) {
            if (alone || code->bytecode != bc || (g_VMDebug.serverExists && g_VMDebug.serverExists())) [[unlikely]] {
                link.Unlink();
                runOne(self);
                link.Link(frame);
                if (code->bytecode == bc) continue;
                batched = false;
                break;
            }
            StartFrame(frame, &facts, self, self);
            PlaceArguments(frame, code, argc, args);
            FrameLink::Enter(frame);
            TakeLocals(frame, nullptr);
            RValue result = RValue_Undefined();
            if (!RunLinked(frame, link, true, true, &result)) FinishLoop(&frame, true);
            g_VMCurrentFrame = &frame;
            RValue_Free(&result);
            if (!link.previous && g_ExceptionPending) Exception_ForgetPending();
            if (frame.noResult) [[unlikely]] {
                batched = false;
                break;
            }
        }
    }
    // The rest one by one.
    if (!batched)
        while (CInstance* self = source.next(source.context, &alone)) runOne(self);
}

VMRepeatedRun::~VMRepeatedRun()
{
    if (stack_ && !KeepStack(stack_, stackSize_) && !VMStack_Release(stack_)) MemoryManager::Free(stack_);
}

void VMRepeatedRun::Run(RValue* result, ScriptObject* locals, int32_t argc, RValue* args)
{
    CodeBlock* code = code_;
    if (!code || !code->bytecode) return;
    if (g_VMTrace || running_) [[unlikely]] {
        VM_Execute(code, self_, other_, result, locals, argc, args);
        return;
    }
    int32_t callLimit, nativeDepth;
    if (!NestingLimits(&callLimit, &nativeDepth)) {
        VM_RecursionError(code);
        return;
    }
    if (code->bytecode != factsRecord_ || code->startOffset != factsStart_) [[unlikely]] {
        VM_PredecodeBlock(code);
        FillFacts(&facts_, code);
        factsRecord_ = code->bytecode;
        factsStart_ = code->startOffset;
    }
    VMFrame frame;
    StartFrame(frame, &facts_, self_, other_);
    if (!stack_) {
        stack_ = TakeStack();
        stackSize_ = kVMStackSize;
    }
    VMFrame_SetStack(&frame, stack_, stackSize_);
    frame.stackKept = true;  // the loop's end leaves the block to the next run
    frame.callLimit = callLimit;
    frame.nativeDepth = nativeDepth;
    // However the run ends, the block it ends with (moved to a larger one, maybe) is the one kept.
    struct Keep {
        VMRepeatedRun& run;
        VMFrame& frame;
        ~Keep()
        {
            run.stack_ = frame.stack;
            run.stackSize_ = frame.stackSize;
            run.running_ = false;
        }
    } keep{*this, frame};
    running_ = true;
    RunPlaced(frame, code, argc, args, locals, result);
}
