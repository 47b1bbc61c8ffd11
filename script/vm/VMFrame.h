#pragma once
// Activation records of the interpreter: the frame of one VM_Execute, the call record that a script-to-script
// call leaves on the value stack, and the globals that describe the running code.
//
// The value stack grows downwards from the top of its block. Positions that must survive the block moving to
// a larger one (VM_GrowStack) are kept as distances from the block's top: VMFrame_Top(frame) - pointer.
#include <cstddef>
#include <cstdint>

#include "script/RValue.h"

class CInstance;
class ScriptObject;
class CodeBlock;
class BytecodeRecord;
struct LineTableRecord;
struct TryRecord;
struct VMFrame;
struct LocalsLayout;

// One instruction handler: (instruction word, stack pointer, pointer to the word after the instruction word,
// frame) -> new stack pointer. A handler that changes control flow sets the frame's position and handler
// index itself.
typedef uint8_t* (*VMHandler)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

constexpr uint32_t kVMStackSize = 32768;
constexpr uint32_t kVMStackMargin = 1024;  // the loop grows the stack when less than this remains
constexpr uint32_t kVMWithFrameBytes = 40;  // the with frame pushenv leaves: five 8-byte words
constexpr uint32_t kVMStackGrowth = 16384;
constexpr uint32_t kVMCallRecordSize = 112;
// Nesting limits: script calls (each a call record on the value stack) and activations (each a native VM_Execute,
// entered from native code such as an event, a constructor or an accessor) counted over the whole frame chain,
// and activations alone, which cost native stack. Past either, the call is refused with a recursion error.
constexpr int32_t kVMMaxCallDepth = 250000;
constexpr int32_t kVMMaxNativeDepth = 512;

struct VMFrame {
    VMFrame* next;        // the frame entered from this one
    VMFrame* previous;    // the frame that was current when this one was entered
    uint8_t* stack;       // the value-stack block (its lowest address)
    // The innermost call record (null when none): the running code's arguments stand right above it, and it holds
    // their count (VMFrame_Args, VMFrame_ArgCount).
    struct VMCallRecord* callRecord;
    // From self to viewSlots: what a script call saves in its record and the return puts back, as one block; the
    // position, handler index and kind of locals after it, which instructions and entries write, are saved and put
    // back each as itself. The position and handler index are what the call takes from the callee's VMCodeFacts, as
    // one 8-byte block. The running code's bytecode record, bytes, handlers, offset map and length are read through
    // facts (VMFrame_Bytecode and the rest), so that neither a call nor a return copies them.
    CInstance* self;      // instance or struct the code runs for (a ScriptObject at offset 0)
    CInstance* other;
    const struct VMCodeFacts* facts;  // the running code's facts (null only in a frame made up by hand)
    ScriptObject* locals;      // the local variables, or null
    // The slot view of the running code's locals: the layout of their ids and the slot array it indexes. Held
    // slots (localsSupplied kVMLocalsHeld: slots of the held-locals stack, script/LocalsPool.h, with no Locals
    // object), or the slot array of a laid-out Locals object; any other frame has the empty layout, which finds
    // no id, and no slots. Whatever switches the frame's locals sets it (VMFrame_ViewLocals, VMHandlers.h).
    const LocalsLayout* viewLayout;
    RValue* viewSlots;
    uint32_t position;         // byte offset of the next instruction
    uint32_t handlerIndex;     // index of the next instruction in the handler array
    int32_t localsSupplied;    // 1: the Locals object belongs to the caller; kVMLocalsHeld: no object, held slots
    uint32_t currentInstruction;  // byte offset of the instruction being run
    uint32_t stackSize;        // byte size of the stack block
    int32_t nestedCalls;       // script calls entered inside this frame and not yet returned
    int32_t callLimit;         // nestedCalls may not reach it: kVMMaxCallDepth less the calls and activations outside
    // Set when the activation ends without a value to hand back: an error while errors are suppressed, or ret
    // of a raw slot at the top of the frame (the result is then left as the caller set it).
    bool noResult;
    // Set while VM_ExecuteEach keeps the stack block from one activation to the next: the loop's end leaves it
    // to the entry.
    bool stackKept;
    // Slots of Locals variables found so far (property slots keep their address while the object lives).
    // Whoever switches the frame to another Locals object calls VMFrame_FlushLocals.
    ScriptObject* cachedLocals;
    int32_t localIds[8];
    RValue* localSlots[8];
    // The activations under way, this one included.
    int32_t nativeDepth;
    // stack + kVMStackMargin: the least stack pointer that leaves the loop's margin (VMFrame_SetStack keeps it with
    // the block), below which the quick way into a call puts no call record.
    uint8_t* stackFloor;
};

// Gives the frame a value-stack block of size bytes (with its floor).
inline void VMFrame_SetStack(VMFrame* f, uint8_t* block, uint32_t size) {
    f->stack = block;
    f->stackSize = size;
    f->stackFloor = block + kVMStackMargin;
}

// The layout that finds no local id: the view of a frame without laid-out locals. Its storage is a fixed object,
// so that setting a view to it reads nothing.
constexpr size_t kVMNoLocalsBytes = 48;
extern unsigned char g_VMNoLocalsStorage[kVMNoLocalsBytes];
inline const LocalsLayout* VM_NoLocalsLayout() { return reinterpret_cast<const LocalsLayout*>(g_VMNoLocalsStorage); }

// localsSupplied of code whose locals are held slots (viewLayout, viewSlots); its locals pointer is null.
constexpr int32_t kVMLocalsHeld = 2;
inline bool VMFrame_LocalsHeld(const VMFrame* f) { return f->localsSupplied == kVMLocalsHeld; }
// Whether the running code has locals to read and write (a Locals object or held slots).
inline bool VMFrame_HasLocals(const VMFrame* f) { return f->locals || VMFrame_LocalsHeld(f); }

// What a frame running a code block reads of it: the position and handler index, what a frame switched to the
// block's start copies (in the frame's order); the rest through the frame's facts pointer. A code block's are
// gathered once when its first call finds its bytecode well formed (VM_CheckCallee); a frame entered from
// native code (VM_Execute) keeps its own.
struct VMCodeFacts {
    BytecodeRecord* bytecode;
    uint32_t position;      // the start offset
    uint32_t handlerIndex;  // the start's handler index
    const uint8_t* codeBytes;
    VMHandler* handlers;    // the bytecode's handler array
    int32_t* offsetMap;     // instruction index by (byte offset / 4), -1 inside operands
    uint32_t length;        // byte length of the bytecode
    // The bytecode's slot layout (BytecodeRecord::localLayout, null when none), which handlers chosen for a local's
    // slot in it compare with the frame's view: where they are one, the slot stands at the offset it was found at.
    const LocalsLayout* layout;
    CodeBlock* code;
    LineTableRecord* lineTable;
    const char* source;
    const char* name;
};
// How the quick way into a call gives the callee its locals (VM_EnterQuick): held slots, the caller's Locals, none,
// a pooled Locals object; Full: only the full way does (a Locals object made for the call). Found for a code block
// with its facts, and valid while they are.
enum class VMQuickLocals : uint8_t { Held, Shared, None, Pooled, Full };

// Bytes of a VMCodeFacts a call copies (the start and its handler index, from the start), and bytes from the frame's
// self a call saves in its record as one block.
constexpr size_t kVMCodeFactsBytes =
    offsetof(VMCodeFacts, handlerIndex) + sizeof(uint32_t) - offsetof(VMCodeFacts, position);
constexpr size_t kVMSavedFrameBytes = offsetof(VMFrame, viewSlots) + sizeof(RValue*) - offsetof(VMFrame, self);

// Whether the frame has facts, through which it reads its code, as every running frame has.
inline bool VMFrame_CodeFromFacts(const VMFrame* f) { return f->facts && f->facts->bytecode; }

// The running code's bytecode record, bytes, handler array, offset map and byte length, read through its facts (a
// running frame always has them).
inline BytecodeRecord* VMFrame_Bytecode(const VMFrame* f) { return f->facts->bytecode; }
inline const uint8_t* VMFrame_CodeBytes(const VMFrame* f) { return f->facts->codeBytes; }
inline VMHandler* VMFrame_Handlers(const VMFrame* f) { return f->facts->handlers; }
inline int32_t* VMFrame_OffsetMap(const VMFrame* f) { return f->facts->offsetMap; }
inline uint32_t VMFrame_Length(const VMFrame* f) { return f->facts->length; }

// The running code block, line table, source text and name of a frame (null when it has no facts).
inline CodeBlock* VMFrame_Code(const VMFrame* f) { return f->facts ? f->facts->code : nullptr; }
inline LineTableRecord* VMFrame_LineTable(const VMFrame* f) { return f->facts ? f->facts->lineTable : nullptr; }
inline const char* VMFrame_Source(const VMFrame* f) { return f->facts ? f->facts->source : nullptr; }
inline const char* VMFrame_Name(const VMFrame* f) { return f->facts ? f->facts->name : nullptr; }

inline void VMFrame_FlushLocals(VMFrame* f)
{
    f->cachedLocals = nullptr;
    for (int32_t& id : f->localIds) id = -1;
}

// 112 bytes on the value stack directly below the arguments of the code it belongs to. From self to
// callerLocalsSupplied, the caller's frame as it stood at the call (the frame's order from self to viewSlots, then its
// position, handler index and kind of locals); the caller's bytecode, code, handlers, offset map and length are those
// of its facts (a record without them belongs to no script call: VMCallRecord_OfScriptCall).
// The spare bytes end the record: a return writes the value of a call without arguments there before it reads the
// record.
struct VMCallRecord {
    uint32_t marker;            // 0xaabbccdd
    int32_t argCount;           // of the arguments above the record (those of the code it belongs to)
    int32_t callerRecord;       // distance from this record up to the caller's record; -1 when none
    uint32_t unused;            // (the caller's arguments stand right above its record: VMCallRecord_CallerArgs)
    TryRecord* tryRecord;       // innermost TryRecord opened inside this call (freed when it returns)
    CInstance* self;
    CInstance* other;
    const VMCodeFacts* callerFacts;
    ScriptObject* callerLocals;
    const LocalsLayout* callerViewLayout;
    RValue* callerViewSlots;
    uint32_t callerPosition;
    uint32_t callerHandlerIndex;  // the handler index of callerPosition, where the return goes on
    int32_t callerLocalsSupplied;
    uint8_t spare[28];
};
static_assert(sizeof(VMCallRecord) == kVMCallRecordSize, "a call record takes 112 bytes of the value stack");
// Whether the record belongs to a script call: only those save a caller's facts.
inline bool VMCallRecord_OfScriptCall(const VMCallRecord* r) { return r->callerFacts != nullptr; }
// The caller's code block, line table, source text and name that a record saved (null when none).
inline CodeBlock* VMCallRecord_Code(const VMCallRecord* r) { return r->callerFacts ? r->callerFacts->code : nullptr; }
inline LineTableRecord* VMCallRecord_LineTable(const VMCallRecord* r) {
    return r->callerFacts ? r->callerFacts->lineTable : nullptr;
}
inline const char* VMCallRecord_Source(const VMCallRecord* r) { return r->callerFacts ? r->callerFacts->source : nullptr; }
inline const char* VMCallRecord_Name(const VMCallRecord* r) { return r->callerFacts ? r->callerFacts->name : nullptr; }
// Entering and leaving a call copy these runs of fields as blocks.
#define VM_SAME_PLACE(frameField, recordField)                                                              \
    (offsetof(VMFrame, frameField) - offsetof(VMFrame, self) == offsetof(VMCallRecord, recordField) - offsetof(VMCallRecord, self))
static_assert(VM_SAME_PLACE(other, other) && VM_SAME_PLACE(facts, callerFacts) && VM_SAME_PLACE(locals, callerLocals) &&
                  VM_SAME_PLACE(viewLayout, callerViewLayout) && VM_SAME_PLACE(viewSlots, callerViewSlots),
              "the call record holds the frame's fields from self to viewSlots in the frame's order");
#undef VM_SAME_PLACE
#define VM_SAME_PLACE(frameField, factsField)                                                               \
    (offsetof(VMFrame, frameField) - offsetof(VMFrame, position) ==                                          \
     offsetof(VMCodeFacts, factsField) - offsetof(VMCodeFacts, position))
static_assert(VM_SAME_PLACE(handlerIndex, handlerIndex),
              "a code block's facts stand in the frame's order from position to handlerIndex");
#undef VM_SAME_PLACE
static_assert(offsetof(VMCallRecord, spare) + sizeof(VMCallRecord::spare) == sizeof(VMCallRecord) &&
                  sizeof(VMCallRecord::spare) >= 16,
              "the spare bytes end the record and hold a value");

inline uint8_t* VMFrame_Top(const VMFrame* f) { return f->stack + f->stackSize; }
inline uint32_t VMFrame_Distance(const VMFrame* f, const void* p) {
    return (uint32_t)(VMFrame_Top(f) - (const uint8_t*)p);
}
inline uint8_t* VMFrame_FromDistance(const VMFrame* f, uint32_t d) { return VMFrame_Top(f) - d; }
// The record of the caller whose state a script call's record r saved (r->callerRecord is not negative). The
// distance is r's own to its caller's, which a move of the stack block (VM_GrowStack) keeps as it is.
inline VMCallRecord* VMCallRecord_Caller(const VMCallRecord* r) {
    return reinterpret_cast<VMCallRecord*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(r)) + r->callerRecord);
}
// The first argument of that caller: every record stands right below the arguments of the code it belongs to, so
// the caller's stand right above the caller's record.
inline RValue* VMCallRecord_CallerArgs(const VMFrame* f, const VMCallRecord* r) {
    (void)f;
    return reinterpret_cast<RValue*>(VMCallRecord_Caller(r) + 1);
}
// The first argument and the argument count of the running code (a frame made up by hand without a call record
// has none).
inline RValue* VMFrame_Args(const VMFrame* f) { return reinterpret_cast<RValue*>(f->callRecord + 1); }
inline int32_t VMFrame_ArgCount(const VMFrame* f) { return f->callRecord->argCount; }
// The stack is empty when the stack pointer stands at the innermost call record.
inline bool VMFrame_StackEmpty(const VMFrame* f, const uint8_t* sp) { return sp >= (const uint8_t*)f->callRecord; }

// The current frame.
extern VMFrame* g_VMCurrentFrame;

// The arguments of the running code (read by "argument", "argument_count" and "argument0" .. "argument15"): the
// args and argCount of g_VMArgsFrame while it is set, else g_VMArgs and g_VMArgCount. An activation sets the frame
// (so that its calls and returns, which switch the frame's arguments, write nothing more); native code that hands
// arguments of its own to what it runs (Script_Perform) sets the two and clears the frame. Whoever puts them back
// puts back all three.
extern VMFrame* g_VMArgsFrame;
extern RValue* g_VMArgs;
extern int32_t g_VMArgCount;
inline RValue* VM_Args() { return g_VMArgsFrame ? VMFrame_Args(g_VMArgsFrame) : g_VMArgs; }
inline int32_t VM_ArgCount() { return g_VMArgsFrame ? VMFrame_ArgCount(g_VMArgsFrame) : g_VMArgCount; }
// Makes the arguments as they stand native ones (g_VMArgs and g_VMArgCount), for a change of one of them alone.
inline void VM_ArgsToNative() {
    if (VMFrame* f = g_VMArgsFrame) {
        g_VMArgs = VMFrame_Args(f);
        g_VMArgCount = VMFrame_ArgCount(f);
        g_VMArgsFrame = nullptr;
    }
}
