#pragma once
// The common paths of entering and leaving a script call, inline for the call handlers and the fused runs
// that end in a call or a return. Only the interpreter's call code includes this.
#include <cassert>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/LocalsPool.h"
#include "script/ProfileHooks.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMHandlers.h"
#include "script/ZQBVLException.h"

// Script record of a function id (100,000 + index), or null. (A script table with entries is always allocated.)
inline ScriptRecord* VM_ScriptOfFunction(int64_t id) {
    int64_t index = id - kScriptNumberBase;
    if ((uint64_t)index >= (uint64_t)(int64_t)g_ScriptCount) return nullptr;
    return g_Scripts[index];
}

// Releases the stacked arguments and leaves undefined in their place (a call that does not happen).
uint8_t* VM_RefuseCall(uint8_t* args, int32_t argc);
// The checks of a code block's first call (and of any call after its bytecode changed): the bytecode
// predecoded, the start an instruction, the code well formed. Remembered on the block when they pass.
bool VM_CheckCallee(CodeBlock* code, BytecodeRecord* bc, VMFrame* frame);
// The rarer part of leaving a call: the tries the callee left open.
void VM_ReleaseTries(VMCallRecord* r);
// A return through a record without the marker: reported, and the activation ends.
void VM_CorruptStack(VMFrame* frame);

// Missing arguments follow the given ones: the argc given ones at args move down (the deepest slot stays put)
// and undefined fills the slots up to count. The stack must have room. Returns the new first argument.
inline uint8_t* VM_PadArguments(uint8_t* args, int32_t argc, int32_t count) {
    uint8_t* area = args - 16 * (count - argc);
    memmove(area, args, 16ull * (uint64_t)argc);
    RValue* a = reinterpret_cast<RValue*>(area);
    for (int32_t i = argc; i < count; i++) a[i] = RValue_Undefined();
    return area;
}

// The facts of code running its predecoded bytecode record bc from the instruction at start (of handler index
// index): what a frame switched to it takes (VMCodeFacts).
inline VMCodeFacts VM_FactsOf(CodeBlock* code, BytecodeRecord* bc, uint32_t start, uint32_t index) {
    return VMCodeFacts{bc,       start,         index,           bc->code,        static_cast<VMHandler*>(bc->handlers),
                       bc->offsetMap, bc->length & ~3u, bc->localLayout, code, code->lineTable, code->vmSource,
                       code->name};
}

// Raises the recursion error for a call of code that would nest past kVMMaxCallDepth or kVMMaxNativeDepth.
void VM_RecursionError(const CodeBlock* code);

// A method call's part of entering: the self and other it runs for, and the environment its Locals object
// links to (a method bound to a struct), null when none.
struct VMMethodEntry {
    CInstance* self;
    CInstance* other;
    ScriptObject* environment;
};

// The Locals object of a call of code with locals (null when it has none): laid out as the slot array of
// the bytecode's local ids when the predecoding found them, else a Locals object with a property map.
__attribute__((always_inline)) inline ScriptObject* VM_CallLocals(const CodeBlock* code, const BytecodeRecord* bc) {
    if (code->localCount < 1) return nullptr;
    if (const LocalsLayout* layout = bc->localLayout) [[likely]] {
        if (ScriptObject* pooled = Locals_TakePooled(layout)) [[likely]]
            return pooled;
        return Locals_CreateSlots(layout);
    }
    return Locals_Create(code->localCount);
}

// Locals_Create for a method call (linked to its environment; see VMCall.cpp).
ScriptObject* VM_MethodLocals(CodeBlock* code, ScriptObject* environment);
// Locals_TakePooledAtHand out of line, for the quick way into a call (VM_EnterQuick): the collector's bookkeeping
// inlined would take registers that its other kinds would then have to save.
ScriptObject* VM_TakePooledLocals(const LocalsLayout* layout);

// Switches the frame to held slots from the top of the held-locals stack, which has room (VM_EnterHeldLocals,
// VM_EnterQuick).
__attribute__((always_inline)) inline void VM_UseHeldLocals(VMFrame* frame, const LocalsLayout* layout, RValue* slots) {
    frame->locals = nullptr;
    frame->viewLayout = layout;
    frame->viewSlots = slots;
    frame->localsSupplied = kVMLocalsHeld;
}

// Switches the frame to held slots for a call of code that keeps its locals there (CodeBlock::heldLocals), when
// no debugger server exists (its views read Locals objects) and the held-locals stack has room; false, with
// nothing done, otherwise (the call takes a Locals object).
__attribute__((always_inline)) inline bool VM_EnterHeldLocals(VMFrame* frame, const BytecodeRecord* bc) {
    if (g_VMDebug.serverExists) [[unlikely]]
        return false;
    const LocalsLayout* layout = bc->localLayout;
    RValue* slots = Locals_TakeHeld(layout->count);
    if (!slots) [[unlikely]]
        return false;
    VM_UseHeldLocals(frame, layout, slots);
    return true;
}

// Code without Locals of its own entered from code whose locals are held: those become a Locals object (the
// callee shares its caller's Locals, which may gain named locals the layout lacks). The caller's state saved in
// the record r follows.
void VM_MaterializeHeldLocals(VMFrame* frame, VMCallRecord* r);

// Writes the call record of a call of code below its count arguments at args (the stack has room) and switches
// the frame to the code's start: the caller's state is saved in the record, which becomes the frame's (and with it
// the arguments above it, whose count it holds).
// The frame's handler index with skipped added is the one of its position, which the return goes on at (the quick way
// adds the handlers a fused run skipped only to the record's copy: the frame's is the callee's at once). Returns the
// record.
// Entered: the frame takes the code's entered facts in place of its call facts (the quick way, which hands on to the
// start's instruction: VM_RunEnteredStart).
template <bool Entered = false>
__attribute__((always_inline)) inline VMCallRecord* VM_WriteCallRecord(VMFrame* frame, CodeBlock* code, uint8_t* args,
                                                                       int32_t count, uint32_t skipped = 0) {
    assert(frame->handlerIndex + skipped == (uint32_t)VMFrame_OffsetMap(frame)[frame->position / 4]);
    assert(VMFrame_CodeFromFacts(frame));
    // Read before the record is written (which the compiler cannot tell from the frame), so that the values the
    // caller's handler has just stored are taken from its registers. The kind of locals is read where it is saved:
    // nothing has just stored it, and a register held for it across the copies costs the call handlers a move.
    const uint32_t position = frame->position, index = frame->handlerIndex + skipped;
    VMCallRecord* r = reinterpret_cast<VMCallRecord*>(args - kVMCallRecordSize);
    r->marker = VM_CALLRECORD_MARKER;
    r->argCount = count;
    // A running frame always has a call record (its own at the top, above this one) and an argument area.
    assert(reinterpret_cast<uint8_t*>(frame->callRecord) > reinterpret_cast<uint8_t*>(r));
    r->callerRecord = (int32_t)(reinterpret_cast<uint8_t*>(frame->callRecord) - reinterpret_cast<uint8_t*>(r));
    // self and other, the code's facts, its Locals and their view and its bytecode as one block; then the caller's
    // position and handler index as read above, and its kind of locals.
    memcpy(&r->self, &frame->self, kVMSavedFrameBytes);
    r->callerPosition = position;
    r->callerHandlerIndex = index;
    r->callerLocalsSupplied = frame->localsSupplied;
    r->tryRecord = nullptr;

    frame->facts = &code->callFacts;
    memcpy(&frame->position, Entered ? &code->enteredFacts.position : &code->callFacts.position, kVMCodeFactsBytes);
    frame->callRecord = r;
    return r;
}

// The last of entering, once the callee's Locals are in place: the array owner, the slot cache, the count.
__attribute__((always_inline)) inline void VM_FinishEntry(VMFrame* frame, const VMCallRecord* r) {
    ArrayOwner_Current = (uint64_t)(uintptr_t)frame->self;
    // The slot cache belongs to whichever Locals object it was filled from (a mismatch refills it); only an
    // object at the address of the cached one, a recycled one, must not find the old slots.
    if (frame->locals && frame->cachedLocals == frame->locals && frame->locals != r->callerLocals)
        VMFrame_FlushLocals(frame);
    frame->nestedCalls++;
}

// VM_CallScript's work (see VMCall.h). The method form (callv) runs the callee for the entry's self and other
// and gives it a Locals object of its own when its code has locals or the method carries an environment;
// that object is the callee's to free unless its code keeps method Locals.
template <bool Method>
__attribute__((always_inline)) inline uint8_t* VM_EnterCode(ScriptRecord* record, int32_t argc, uint8_t* args,
                                                         VMFrame* frame, ScriptObject* locals,
                                                         const VMMethodEntry* method) {
    if (!record) [[unlikely]] {
        VM_Error(frame, "call to non-existent script\n");
        return VM_RefuseCall(args, argc);
    }
    CodeBlock* code = record->code;
    if (!code || !code->bytecode) [[unlikely]]
        return VM_RefuseCall(args, argc);
    if (g_VMTrace) [[unlikely]]
        g_DebugConsole.Output("script call = %s\n", code->name ? code->name : "");
    if ((code->flags & kCodeFlag_Constructor) && g_VMNewDepth <= 0) [[unlikely]] {
        Error_Raise("calling a constructor directly - constructors should only be called using new");
        return VM_RefuseCall(args, argc);
    }
    BytecodeRecord* bc = code->bytecode;
    if (code->checkedBytecode != bc || code->checkedStart != code->startOffset ||
        code->checkedEpoch != g_BytecodeEpoch) [[unlikely]] {
        if (!VM_CheckCallee(code, bc, frame)) return VM_RefuseCall(args, argc);
    }
    // The states the quick way rules out are tested above (tracing, a constructor) and below (the profiler); code
    // empty from its start (which the full way's run ahead finds at its end) takes the full way too.
    code->quickEpoch = g_VMTrace || (code->flags & kCodeFlag_Constructor) || g_ProfileActive || !code->startLength
                           ? 0
                           : g_QuickCallEpoch;

    if (frame->nestedCalls >= frame->callLimit) [[unlikely]] {
        VM_RecursionError(code);
        return VM_RefuseCall(args, argc);
    }

    int32_t count = argc;
    if (argc < code->argCount) [[unlikely]] {
        count = code->argCount;
        uint64_t need = 16ull * (uint64_t)(count - argc) + kVMCallRecordSize;
        if ((uint64_t)(args - frame->stack) < need + kVMStackMargin) args = VM_EnsureStack(args, frame, need);
        args = VM_PadArguments(args, argc, count);
    } else if ((uint64_t)(args - frame->stack) < kVMCallRecordSize + kVMStackMargin) [[unlikely]] {
        args = VM_EnsureStack(args, frame, kVMCallRecordSize);
    }

    // Whatever moved the caller's position before the full way, its handler index becomes the one of that position.
    frame->handlerIndex = (uint32_t)VMFrame_OffsetMap(frame)[frame->position / 4];
    VMCallRecord* r = VM_WriteCallRecord(frame, code, args, count);
    if constexpr (Method) {
        (void)locals;
        frame->self = method->self;
        frame->other = method->other;
        if (code->heldLocals && !method->environment && VM_EnterHeldLocals(frame, bc)) [[likely]] {
        } else {
            // The caller's Locals stay in use under code without Locals of its own (not the callee's to free:
            // leaving frees only an object other than the caller's); held ones become an object first.
            if (!(code->flags & kCodeFlag_NoLocals)) {
                if (!method->environment) [[likely]]
                    frame->locals = VM_CallLocals(code, bc);
                else
                    frame->locals = VM_MethodLocals(code, method->environment);
            } else if (frame->localsSupplied == kVMLocalsHeld) [[unlikely]] {
                VM_MaterializeHeldLocals(frame, r);
            }
            frame->localsSupplied = (code->flags & kCodeFlag_KeepMethodLocals) ? 1 : 0;
            VMFrame_ViewLocals(frame, frame->locals);
        }
    } else {
        (void)method;
        if (code->heldLocals && !locals && VM_EnterHeldLocals(frame, bc)) [[likely]] {
        } else if (code->flags & kCodeFlag_NoLocals) {
            if (frame->localsSupplied == kVMLocalsHeld) [[unlikely]]
                VM_MaterializeHeldLocals(frame, r);
            frame->localsSupplied = 1;  // the caller's Locals stay in use and are not the callee's to free
        } else if (locals) {
            frame->locals = locals;
            frame->localsSupplied = 1;
            VMFrame_ViewLocals(frame, locals);
        } else {
            frame->locals = VM_CallLocals(code, bc);
            frame->localsSupplied = 0;
            VMFrame_ViewLocals(frame, frame->locals);
        }
    }
    VM_FinishEntry(frame, r);
    if (g_ProfileActive) [[unlikely]]
        g_ProfileHooks.begin(kProfileKind_Code, code->codeIndex);
    return reinterpret_cast<uint8_t*>(r);
}

// VM_EnterCode's common case without a call: a checked script given at least its arguments, with stack room, no
// trace, profiler or environment, and locals that take no call (held slots, the caller's Locals, none, or a
// pooled Locals object). Returns the callee's stack pointer (its record), with the callee's code block in entered
// (for VM_RunEnteredStart), or null with nothing changed when the call needs the full way. Making no call, it lets
// a call handler's fast path go without saving registers. The method form runs the callee for self (other stays);
// SwitchSelf false: self is the frame's own, which stays too. skipped: how many handlers of a fused run that ends
// in the call lie before it, which the frame's handler index has not moved past (the frame's position stands past
// the call).
template <bool Method, bool SwitchSelf = Method>
__attribute__((always_inline)) inline uint8_t* VM_EnterQuick(ScriptRecord* record, int32_t argc, uint8_t* args,
                                                          VMFrame* frame, CInstance* self, const CodeBlock** entered,
                                                          uint32_t skipped) {
    if (!record) [[unlikely]]
        return nullptr;
    CodeBlock* code = record->code;
    if (!code) [[unlikely]]
        return nullptr;
    // The block's stamp stands for the checks of its bytecode record (the one checked, its epoch) and start (an
    // instruction, not the code's end), of tracing, a constructor and the profiler (CodeBlock::quickEpoch): a new
    // record or start clears it, a destroyed record or a switch moves the epoch. Code without bytecode was never
    // checked (its stamp is 0, which the epoch never is), or has lost its stamp with its record. Past that: the
    // nesting limit, the arguments the code takes (the full way pads) and the stack's room for the record and the
    // callee's margin.
    if (code->quickEpoch != g_QuickCallEpoch || frame->nestedCalls >= frame->callLimit || argc < code->argCount ||
        args - kVMCallRecordSize < frame->stackFloor) [[unlikely]]
        return nullptr;
    assert(frame->stackFloor == frame->stack + kVMStackMargin);
    [[maybe_unused]] const BytecodeRecord* bc = code->bytecode;
    assert(!g_VMTrace && !g_ProfileActive && !(code->flags & kCodeFlag_Constructor) && bc &&
           code->checkedBytecode == bc && code->checkedStart == code->startOffset &&
           code->checkedEpoch == g_BytecodeEpoch && code->callFacts.bytecode == bc && code->startLength);
    // The layout is read where a kind uses it, after the record is written (so that code without locals does not
    // hold it in a register through the rest).
    VMQuickLocals how = code->quickLocals;
    // Tested one by one, the common kinds first (a jump table costs more).
    if (how == VMQuickLocals::None) {
    } else if (how == VMQuickLocals::Held && !g_VMDebug.serverExists) {
        assert(code->heldLocals && code->quickLayout == bc->localLayout && code->quickLayout);
        // Where the held-locals stack has no room at once (or is not made yet) the full way decides.
        if (!Locals_HeldRoom()) return nullptr;
    } else if (how == VMQuickLocals::Shared) {
        if (frame->localsSupplied == kVMLocalsHeld) return nullptr;
    } else if (how == VMQuickLocals::Pooled || how == VMQuickLocals::Held) {
        // Held code (which has locals and a layout) takes a pooled Locals object while a debugger server exists,
        // whose views read Locals objects.
        assert(code->quickLayout == bc->localLayout);
        if (!code->quickLayout || !Locals_PooledAtHand(code->quickLayout)) return nullptr;
        how = VMQuickLocals::Pooled;
    } else {
        return nullptr;
    }

    // The loop's handler index is the one after the instruction that started the run: the record saves it past the
    // call, skipped handlers on (the frame's own is overwritten by the callee's at once).
    VMCallRecord* r = VM_WriteCallRecord<true>(frame, code, args, argc, skipped);
    if constexpr (SwitchSelf) frame->self = self;
    else (void)self;
    // A method call's Locals are its own (unless its code keeps them); a script call's caller's Locals are the
    // caller's.
    const int32_t own = Method ? code->methodLocalsSupplied : 0;
    assert(own == ((code->flags & kCodeFlag_KeepMethodLocals) ? 1 : 0));
    // The kinds in the order of the tests above, the common ones first (a switch tests held code last).
    if (how == VMQuickLocals::None) {
        frame->locals = nullptr;
        frame->localsSupplied = own;
        VMFrame_ViewLocals(frame, nullptr);
    } else if (how == VMQuickLocals::Held) {
        const LocalsLayout* layout = code->quickLayout;
        VM_UseHeldLocals(frame, layout, Locals_TakeHeldBytesAtHand(layout->slotBytes));
    } else if (how == VMQuickLocals::Shared) {
        frame->localsSupplied = Method ? own : 1;
    } else {
        // Out of line for a method call, whose handlers have fewer registers to spare; in line for a script call.
        frame->locals = Method ? VM_TakePooledLocals(code->quickLayout) : Locals_TakePooledAtHand(code->quickLayout);
        frame->localsSupplied = own;
        VMFrame_ViewLocals(frame, frame->locals);
    }
    VM_FinishEntry(frame, r);
    *entered = code;
    return reinterpret_cast<uint8_t*>(r);
}

__attribute__((always_inline)) inline uint8_t* VM_EnterScript(ScriptRecord* record, int32_t argc, uint8_t* args,
                                                           VMFrame* frame, ScriptObject* locals) {
    return VM_EnterCode<false>(record, argc, args, frame, locals, nullptr);
}

// Puts the caller back from the record r of the call being left: the frame from self to its bytecode (its facts
// among them, through which its code is read) and its kind of locals, its record (and with it its arguments).
// Returns the caller's handler index; the caller of this stores it and the caller's position in the frame. What it
// needs of the caller it reads from the record and the facts, not back from the frame fields the copies have just
// written.
__attribute__((always_inline)) inline uint32_t VM_RestoreCaller(const VMCallRecord* r, VMFrame* frame) {
    memcpy(&frame->self, &r->self, kVMSavedFrameBytes);
    frame->localsSupplied = r->callerLocalsSupplied;
    // The handler index of the caller's position (VM_WriteCallRecord).
    uint32_t index = r->callerHandlerIndex;
    assert(index == (uint32_t)r->callerFacts->offsetMap[r->callerPosition / 4]);
    // The record of a script call always has a caller's (the frame's own at the top).
    assert(r->callerRecord > 0);
    VMCallRecord* callerRecord = VMCallRecord_Caller(r);
    frame->callRecord = callerRecord;
    ArrayOwner_Current = (uint64_t)(uintptr_t)r->self;
    return index;
}

// VM_PopCallFrame's work (see VMCall.h).
__attribute__((always_inline)) inline uint8_t* VM_LeaveScript(uint8_t* sp, VMFrame* frame) {
    VMCallRecord* r = frame->callRecord;
    if (!r || r->marker != VM_CALLRECORD_MARKER) [[unlikely]] {
        VM_CorruptStack(frame);
        return sp;
    }
    frame->nestedCalls--;
    uint8_t* above = reinterpret_cast<uint8_t*>(r) + kVMCallRecordSize;
    if (!VMCallRecord_OfScriptCall(r)) return above;
    if (g_ProfileActive) [[unlikely]]
        g_ProfileHooks.end();
    RValue* args = reinterpret_cast<RValue*>(r + 1);
    int32_t count = r->argCount;
    // The callee's own Locals object goes back to its pool (any other kind is freed), then its tries.
    if (ScriptObject* own = frame->locals; !frame->localsSupplied && own && own != r->callerLocals) {
        if (frame->cachedLocals == own) [[unlikely]]
            VMFrame_FlushLocals(frame);
        if (!Locals_GivePooled(own)) [[unlikely]]
            Locals_Free(own);
    }
    if (frame->localsSupplied == kVMLocalsHeld) Locals_GiveHeld(frame->viewSlots, frame->viewLayout->count);
    if (r->tryRecord) [[unlikely]]
        VM_ReleaseTries(r);
    frame->handlerIndex = VM_RestoreCaller(r, frame);
    frame->position = r->callerPosition;
    // The argument slots are above the stack from now on: their values are only released.
    for (int32_t i = 0; i < count; i++) RValue_Free(&args[i]);
    return reinterpret_cast<uint8_t*>(args + count);
}

// After a handler switched the frame to other code (a call entered the callee, a return went back to the
// caller): runs the instruction at the frame's position here, as the loop would run it next, which saves the
// loop one round. The loop's checks hold: the switch left the stack its margin (an entry made room for the
// callee, a return popped the arguments), and the loop tests the resume state after the handlers return (a run
// ahead is the last thing a handler does). Calls at the start of callees and returns into returns run ahead in
// turn; as the compiler mostly makes these tail calls they take no native stack, and where it does not, the
// chain stops at the native stack floor (VM_MayHandOn).
__attribute__((always_inline)) inline uint8_t* VM_RunAhead(uint8_t* sp, VMFrame* frame) {
    if (!VM_MayHandOn() || frame->position >= VMFrame_Length(frame)) return sp;
    return VM_HandOn(VMFrame_Handlers(frame)[frame->handlerIndex], sp, frame);
}

// VM_Advance past a run (bytes long, of instructions instructions), then VM_RunAhead: the frame's position and
// handler index are written once, whichever way it goes.
__attribute__((always_inline)) inline uint8_t* VM_AdvanceAndRunAhead(uint8_t* sp, VMFrame* frame, uint32_t bytes,
                                                                     uint32_t instructions) {
    const uint32_t pos = frame->currentInstruction + bytes;
    const uint32_t index = frame->handlerIndex + instructions - 1;
    if (!VM_MayHandOn() || pos >= VMFrame_Length(frame)) {
        frame->position = pos;
        frame->handlerIndex = index;
        return sp;
    }
    frame->handlerIndex = index + 1;
    frame->currentInstruction = pos;
    const uint8_t* at = VMFrame_CodeBytes(frame) + pos;
    uint32_t word = VM_Read<uint32_t>(at);
    frame->position = pos + VMWord_Length(word);
    return VMFrame_Handlers(frame)[index](word, sp, at + 4, frame);
}

// After a call handler entered a script (sp is the callee's empty stack): runs the callee's first instruction.
__attribute__((always_inline)) inline uint8_t* VM_RunCalleeStart(uint8_t* sp, VMFrame* frame) {
    if (sp != reinterpret_cast<uint8_t*>(frame->callRecord)) return sp;
    return VM_RunAhead(sp, frame);
}

// After the quick way into a call of code (sp is the callee's empty stack): runs the callee's first instruction
// (code whose start is its end takes the full way). The entry has left the frame past that instruction (the code's
// entered facts), which is put back at the start when it does not run here. The start is taken from the code's
// facts, not read back from the frame fields the entry has just written.
__attribute__((always_inline)) inline uint8_t* VM_RunEnteredStart(uint8_t* sp, VMFrame* frame, const CodeBlock* code) {
    const VMCodeFacts& facts = code->callFacts;
    assert(frame->position == code->enteredFacts.position && frame->handlerIndex == code->enteredFacts.handlerIndex);
    assert(code->startLength);
    if (!VM_MayHandOn()) [[unlikely]] {
        frame->position = facts.position;
        frame->handlerIndex = facts.handlerIndex;
        return sp;
    }
    frame->currentInstruction = facts.position;
    const uint8_t* at = code->startAt;
    assert(at == facts.codeBytes + facts.position);
    return facts.handlers[facts.handlerIndex](VM_Read<uint32_t>(at), sp, at + 4, frame);
}

// call.i of a script by number (not 499,999): argc arguments on the stack. The full way (VM_CallScriptNumber
// tries the quick one first).
// callAt: how far past the current instruction the call stands when it ends a fused run, and skipped: how many
// handlers of the run lie before it. The full way makes the call current (so that errors name it) and moves the
// handler index past them; the quick way leaves both to the callee, and the return takes the caller's handler
// index from its position.
uint8_t* VM_CallScriptNumberFull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);
__attribute__((always_inline)) inline uint8_t* VM_CallScriptNumber(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                                   VMFrame* frame, uint32_t callAt = 0,
                                                                   uint32_t skipped = 0) {
    int32_t argc = (int32_t)(word & 0xffff);
    if (VM_StackHolds(sp, frame, argc)) [[likely]] {
        ScriptRecord* record = VM_ScriptOfFunction(VM_Read<int32_t>(operand));
        const CodeBlock* entered;
        if (uint8_t* callee = VM_EnterQuick<false>(record, argc, sp, frame, nullptr, &entered, skipped)) [[likely]]
            return VM_RunEnteredStart(callee, frame, entered);
    }
    frame->currentInstruction += callAt;
    frame->handlerIndex += skipped;
    return VM_CallScriptNumberFull(word, sp, operand, frame);
}

// Whether the caller's next instruction, once a call is left, is popz.v: the leaving handler then does it
// itself (VM_SkipDiscard), which saves the loop a round for a call whose result is not used. The predecoder
// gave popz.v a handler of its own for this test. Not while a debugger server exists, whose loop stops at
// single instructions (and a breakpoint word may stand over the popz.v).
__attribute__((always_inline)) inline bool VM_ResultDiscarded(const VMFrame* frame) {
    return VMFrame_Handlers(frame)[frame->handlerIndex] == VM_PopDiscard && !g_VMDebug.serverExists;
}
// Moves the caller past the popz.v that VM_ResultDiscarded found.
__attribute__((always_inline)) inline void VM_SkipDiscard(VMFrame* frame) {
    frame->position += 4;
    frame->handlerIndex++;
}

// Whether none of count values holds anything to release.
__attribute__((always_inline)) inline bool VM_NothingToRelease(const RValue* v, uint32_t count) {
    if (count == 1) return !((kRValueReleaseKinds >> (v[0].kind & 31)) & 1);
    // From the last down to v: no end pointer held beside v and count.
    for (uint32_t i = count; i-- > 0;)
        if ((kRValueReleaseKinds >> (v[i].kind & 31)) & 1) return false;
    return true;
}

// The short way out of a script call with a value that holds nothing to release (a number, say), when leaving
// has nothing to release either: the record a script call's, no profiler, no tries opened, the callee's locals
// held slots, its caller's or none, and neither those slots nor the arguments holding anything to release
// (VM_MayLeavePlain tests that, changing nothing). VM_LeavePlain then leaves: the value takes the place of the
// arguments, or is dropped where the caller's next instruction is popz.v (which runs here), and the caller's
// next instruction runs here as VM_RunAhead runs it, as the last thing done (a tail call). Neither makes a call of
// its own, so a handler whose fast path ends in them needs no native frame.
// HeldValue: the value is one of the frame's held slots when its locals are held (a local's own slot, which the
// caller has found holding nothing to release), so that one held slot alone needs no test of its own.
// The answer says whether the callee's locals are held slots, and whether one, which the leave then releases without
// testing that again (VM_LeavePlainFrom's Held): each way through the tests ends in its own answer.
enum class VMPlainLeave : uint8_t { No, Plain, Held, HeldOne };
// Whether none of the count arguments at args holds anything to release. ArgValue: one of them is known to hold
// nothing, so that a call of one argument has no other to test.
template <bool ArgValue>
__attribute__((always_inline)) inline bool VM_ArgsNothingToRelease(const RValue* args, uint32_t count) {
    if constexpr (ArgValue) {
        if (count == 1) return true;
    }
    return VM_NothingToRelease(args, count);
}
// What rules a plain leave out before the callee's locals and arguments are looked at: no script call to leave (the
// record is the frame's own) or the activation ended (its count cleared), a corrupt stack, tries the callee left
// open, the profiler's end of the call, a value to release. While calls are counted the record is a script call's
// (only an entry counts one, and only the leave of one uncounts it), whose saved bytecode the full way tests.
__attribute__((always_inline)) inline bool VM_LeaveTakesFullWay(const RValue& value, const VMFrame* frame,
                                                              const VMCallRecord* r) {
    if (frame->nestedCalls <= 0 || r->marker != VM_CALLRECORD_MARKER || r->tryRecord || g_ProfileActive ||
        ((kRValueReleaseKinds >> (value.kind & 31)) & 1)) [[unlikely]]
        return true;
    assert(VMCallRecord_OfScriptCall(r));
    return false;
}
// Whether the callee has a Locals object of its own, which only the full way releases.
__attribute__((always_inline)) inline bool VM_CalleeOwnsLocals(const VMFrame* frame, const VMCallRecord* r) {
    return frame->locals && frame->localsSupplied != 1 && frame->locals != r->callerLocals;
}
// ArgValue: the value is one of the callee's arguments (holding nothing to release), so that a call of one argument
// has no other to test.
template <bool HeldValue = false, bool ArgValue = false>
__attribute__((always_inline)) inline VMPlainLeave VM_MayLeavePlainHow(const RValue& value, const VMFrame* frame) {
    assert(!(HeldValue && ArgValue));
    const VMCallRecord* r = frame->callRecord;  // a running frame always has a call record
    if (VM_LeaveTakesFullWay(value, frame, r)) return VMPlainLeave::No;
    const RValue* args = reinterpret_cast<const RValue*>(r + 1);
    assert(!ArgValue || (&value >= args && &value < args + r->argCount));
    if (frame->localsSupplied == kVMLocalsHeld) {
        const uint32_t n = frame->viewLayout->count;
        assert(!HeldValue || (&value >= frame->viewSlots && &value < frame->viewSlots + n));
        if (n == 1) {
            if (!HeldValue && ((kRValueReleaseKinds >> (frame->viewSlots[0].kind & 31)) & 1)) return VMPlainLeave::No;
            return VM_ArgsNothingToRelease<ArgValue>(args, (uint32_t)r->argCount) ? VMPlainLeave::HeldOne
                                                                                   : VMPlainLeave::No;
        }
        if (!VM_NothingToRelease(frame->viewSlots, n)) return VMPlainLeave::No;
        return VM_ArgsNothingToRelease<ArgValue>(args, (uint32_t)r->argCount) ? VMPlainLeave::Held : VMPlainLeave::No;
    }
    if (VM_CalleeOwnsLocals(frame, r)) return VMPlainLeave::No;
    return VM_ArgsNothingToRelease<ArgValue>(args, (uint32_t)r->argCount) ? VMPlainLeave::Plain : VMPlainLeave::No;
}
// The same as a yes or no (the tests in the same order, their ways joined).
__attribute__((always_inline)) inline bool VM_MayLeavePlain(const RValue& value, const VMFrame* frame) {
    const VMCallRecord* r = frame->callRecord;
    if (VM_LeaveTakesFullWay(value, frame, r)) return false;
    if (frame->localsSupplied == kVMLocalsHeld) {
        if (!VM_NothingToRelease(frame->viewSlots, frame->viewLayout->count)) return false;
    } else if (VM_CalleeOwnsLocals(frame, r)) {
        return false;
    }
    return VM_NothingToRelease(reinterpret_cast<const RValue*>(r + 1), (uint32_t)r->argCount);
}
// VM_LeavePlainFrom: the same for a value that stands in the callee's arguments or locals (v), which is read only
// where it is stored, so that the tests before the leave hold no register for it. Held: what VM_MayLeavePlainHow has
// told of the callee's locals (Plain, Held, HeldOne), else No: tested here. HeldValue: v is the held slot of HeldOne.
template <VMPlainLeave Held = VMPlainLeave::No, bool HeldValue = false>
__attribute__((always_inline)) inline uint8_t* VM_LeavePlainFrom(const RValue* v, VMFrame* frame) {
    assert(Held == VMPlainLeave::No || (Held != VMPlainLeave::Plain) == (frame->localsSupplied == kVMLocalsHeld));
    assert(Held != VMPlainLeave::HeldOne || frame->viewLayout->count == 1);
    assert(!(Held == VMPlainLeave::HeldOne && HeldValue) || v == frame->viewSlots);
    // One held slot: reset by its kind and flags alone, at v when it is the value (not read from the frame).
    RValue* one = Held != VMPlainLeave::HeldOne ? nullptr : HeldValue ? const_cast<RValue*>(v) : frame->viewSlots;
    VMCallRecord* r = frame->callRecord;
    RValue* args = reinterpret_cast<RValue*>(r + 1);
    int32_t count = r->argCount;
    // The value takes the place of the last argument at once (nothing in them to release; a call without arguments
    // has the record's spare bytes there), so that no register holds it through the rest. (It may be that argument.)
    uint8_t* sp = reinterpret_cast<uint8_t*>(args + count) - 16;
    memmove(sp, v, 16);
    const bool unset = RValue_IsUnset(reinterpret_cast<const RValue*>(sp));
    // Read after the store, so that no register holds it across (the value stack and the frame never overlap).
    const bool held = Held == VMPlainLeave::No ? frame->localsSupplied == kVMLocalsHeld : Held == VMPlainLeave::Held;
    frame->nestedCalls--;
    if constexpr (Held == VMPlainLeave::HeldOne) {
        one->flags = 0;
        one->kind = RVK_Unset;
        g_HeldLocalsTop = one;
    }
    // Laid out in line: a frame with other locals pays nothing more for the branch than before.
    if (held) [[likely]] {
        // Nothing in them to release: the slots are only left unset (one local, the common case, without a loop,
        // by its kind and flags alone: an unset slot's payload is never read). Read after the value's store, so that
        // no register holds them across (the value stack and the frame never overlap).
        RValue* slots = frame->viewSlots;
        uint32_t n = frame->viewLayout->count;
        if (n == 1) [[likely]] {
            slots[0].flags = 0;
            slots[0].kind = RVK_Unset;
        }
        else for (uint32_t i = 0; i < n; i++) slots[i] = RValue_Unset();
        g_HeldLocalsTop = slots;
    }
    uint32_t index = VM_RestoreCaller(r, frame);
    // Each of the caller's fields is read from the record or its facts where it is first needed, so that few stay in
    // registers.
    const VMCodeFacts* callerFacts = r->callerFacts;
    VMHandler* handlers = callerFacts->handlers;
    VMHandler next = handlers[index];
    uint32_t pos = r->callerPosition;
    // The popz.v that VM_ResultDiscarded finds is done here (VM_SkipDiscard): the value is left above the stack.
    if (next == VM_PopDiscard && !g_VMDebug.serverExists && !unset) [[likely]] {
        pos += 4;
        index++;
        frame->position = pos;
        sp += 16;
        next = handlers[index];
    }
    // What VM_RunAhead does, from the values at hand.
    if (pos >= callerFacts->length || !VM_MayHandOn()) {
        frame->position = pos;
        frame->handlerIndex = index;
        return sp;
    }
    frame->handlerIndex = index + 1;
    frame->currentInstruction = pos;
    const uint8_t* at = callerFacts->codeBytes + pos;
    uint32_t word = VM_Read<uint32_t>(at);
    frame->position = pos + VMWord_Length(word);
    return next(word, sp, at + 4, frame);
}
__attribute__((always_inline)) inline uint8_t* VM_LeavePlain(RValue value, VMFrame* frame) {
    return VM_LeavePlainFrom(&value, frame);
}

// ret of a whole value, taken off the stack (sp is the stack pointer without it): inside a script call the
// call is left, the value takes the place of its arguments and the caller's next instruction runs here; at
// the top of the frame the loop ends with the value on the stack. The full way (VM_ReturnValue tries the
// short one first). retAt: how far past the current instruction the ret stands when it ends a fused run (the full
// way makes it current, so that errors name it; the short way leaves the frame to the caller's next instruction).
uint8_t* VM_ReturnValueFull(RValue value, uint8_t* sp, VMFrame* frame);
__attribute__((always_inline)) inline uint8_t* VM_ReturnValue(RValue value, uint8_t* sp, VMFrame* frame,
                                                              uint32_t retAt = 0) {
    if (VM_MayLeavePlain(value, frame)) [[likely]]
        return VM_LeavePlain(value, frame);
    frame->currentInstruction += retAt;
    return VM_ReturnValueFull(value, sp, frame);
}
// VM_ReturnValue of a value that stands in the callee's arguments or locals and is copied as it stands
// (VM_LeavePlainFrom). HeldValue: v is a local's slot that holds nothing to release (VM_MayLeavePlain); ArgValue: v is
// an argument that holds nothing to release.
template <bool HeldValue = false, bool ArgValue = false>
__attribute__((always_inline)) inline uint8_t* VM_ReturnValueAt(const RValue* v, uint8_t* sp, VMFrame* frame,
                                                                uint32_t retAt) {
    const VMPlainLeave how = VM_MayLeavePlainHow<HeldValue, ArgValue>(*v, frame);
    if (how == VMPlainLeave::HeldOne) [[likely]]
        return VM_LeavePlainFrom<VMPlainLeave::HeldOne, HeldValue>(v, frame);
    if (how == VMPlainLeave::Held) return VM_LeavePlainFrom<VMPlainLeave::Held>(v, frame);
    if (how == VMPlainLeave::Plain) [[likely]]
        return VM_LeavePlainFrom<VMPlainLeave::Plain>(v, frame);
    frame->currentInstruction += retAt;
    return VM_ReturnValueFull(*v, sp, frame);
}
