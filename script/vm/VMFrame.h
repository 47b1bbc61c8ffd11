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

// One instruction handler: (instruction word, stack pointer, pointer to the word after the instruction word,
// frame) -> new stack pointer. A handler that changes control flow sets the frame's position and handler
// index itself.
typedef uint8_t* (*VMHandler)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

constexpr uint32_t kVMStackSize = 32768;
constexpr uint32_t kVMStackMargin = 1024;  // the loop grows the stack when less than this remains
constexpr uint32_t kVMStackGrowth = 16384;
constexpr uint32_t kVMCallRecordSize = 120;
// Nesting limits: script calls (each a call record on the value stack) and activations (each a native VM_Execute,
// entered from native code such as an event, a constructor or an accessor) counted over the whole frame chain,
// and activations alone, which cost native stack. Past either, the call is refused with a recursion error.
constexpr int32_t kVMMaxCallDepth = 250000;
constexpr int32_t kVMMaxNativeDepth = 512;

struct VMFrame {
    VMFrame* next;        // the frame entered from this one
    VMFrame* previous;    // the frame that was current when this one was entered
    uint8_t* stack;       // the value-stack block (its lowest address)
    int32_t localsSupplied;  // 1: the Locals object belongs to the caller
    ScriptObject* locals;    // the local variables, or null
    CInstance* self;      // instance or struct the code runs for (a ScriptObject at offset 0)
    CInstance* other;
    CodeBlock* code;      // the running code block (changes on script calls)
    RValue* args;         // the first argument slot of the running code
    int32_t argCount;
    const uint8_t* codeBytes;
    struct VMCallRecord* callRecord;  // the innermost call record (null when none)
    BytecodeRecord* bytecode;
    const char* name;
    LineTableRecord* lineTable;
    const char* source;
    uint32_t stackSize;        // byte size of the stack block
    uint32_t position;         // byte offset of the next instruction
    uint32_t handlerIndex;     // index of the next instruction in the handler array
    int32_t nestedCalls;       // script calls entered inside this frame and not yet returned
    int32_t callLimit;         // nestedCalls may not reach it: kVMMaxCallDepth less the calls and activations outside
    uint32_t length;           // byte length of the running bytecode
    uint32_t currentInstruction;  // byte offset of the instruction being run
    VMHandler* handlers;       // the running bytecode's handler array
    int32_t* offsetMap;        // instruction index by (byte offset / 4), -1 inside operands
    // Set when the activation ends without a value to hand back: an error while errors are suppressed, or ret
    // of a raw slot at the top of the frame (the result is then left as the caller set it).
    bool noResult;
    // Slots of Locals variables found so far (property slots keep their address while the object lives).
    // Whoever switches the frame to another Locals object calls VMFrame_FlushLocals.
    ScriptObject* cachedLocals;
    int32_t localIds[8];
    RValue* localSlots[8];
    // The activations under way, this one included.
    int32_t nativeDepth;
};

inline void VMFrame_FlushLocals(VMFrame* f)
{
    f->cachedLocals = nullptr;
    for (int32_t& id : f->localIds) id = -1;
}

// 120 bytes on the value stack directly below the arguments of the code it belongs to.
struct VMCallRecord {
    uint32_t marker;            // 0xaabbccdd
    uint32_t callerPosition;
    int32_t callerArgCount;
    int32_t callerRecord;       // distance from the block's top to the caller's record; -1 when none
    int32_t callerLocalsSupplied;
    uint32_t callerArgs;        // distance from the block's top to the caller's first argument
    CInstance* self;
    CInstance* other;
    CodeBlock* code;
    BytecodeRecord* bytecode;   // null: the record belongs to no script call
    LineTableRecord* lineTable;
    const char* source;
    const char* name;
    TryRecord* tryRecord;       // innermost TryRecord opened inside this call (freed when it returns)
    ScriptObject* callerLocals;
    uint8_t reserved[kVMCallRecordSize - 96];
};
static_assert(sizeof(VMCallRecord) == kVMCallRecordSize, "a call record takes 120 bytes of the value stack");
// Entering and leaving a call copy these runs of fields as blocks.
static_assert(offsetof(VMFrame, other) == offsetof(VMFrame, self) + 8 && offsetof(VMFrame, code) == offsetof(VMFrame, self) + 16 &&
                  offsetof(VMCallRecord, other) == offsetof(VMCallRecord, self) + 8 &&
                  offsetof(VMCallRecord, code) == offsetof(VMCallRecord, self) + 16,
              "self, other and code stand together in the frame and the call record");
static_assert(offsetof(VMFrame, source) == offsetof(VMFrame, lineTable) + 8 &&
                  offsetof(VMCallRecord, source) == offsetof(VMCallRecord, lineTable) + 8,
              "line table and source stand together in the frame and the call record");

inline uint8_t* VMFrame_Top(const VMFrame* f) { return f->stack + f->stackSize; }
inline uint32_t VMFrame_Distance(const VMFrame* f, const void* p) {
    return (uint32_t)(VMFrame_Top(f) - (const uint8_t*)p);
}
inline uint8_t* VMFrame_FromDistance(const VMFrame* f, uint32_t d) { return VMFrame_Top(f) - d; }
// The stack is empty when the stack pointer stands at the innermost call record.
inline bool VMFrame_StackEmpty(const VMFrame* f, const uint8_t* sp) { return sp >= (const uint8_t*)f->callRecord; }

// The current frame and the arguments of the running code (read by "argument", "argument_count" and
// "argument0" .. "argument15").
extern VMFrame* g_VMCurrentFrame;
extern RValue* g_VMArgs;
extern int32_t g_VMArgCount;
