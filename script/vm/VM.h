#pragma once
// The bytecode interpreter: one entry point, the fast loop over the predecoded handler array, the debugger
// loop, predecoding, the value-stack pool and the breakpoint words.
//
//   RValue result = RValue_Undefined();
//   VM_Execute(code, self, other, &result, nullptr, argc, args);   // runs the code block to its end
//
// Run-time errors of instructions go through VM_Error, which throws the script exception once the game's
// code is bound.
#include <cstdint>

#include "script/QuickCallEpoch.h"
#include "script/vm/VMFrame.h"

// Runs the code to its end and writes the value left on the stack into result (when given and the stack is
// not empty). The arguments are copied bit for bit; the caller keeps ownership.
void VM_Execute(CodeBlock* code, CInstance* self, CInstance* other, RValue* result, ScriptObject* locals,
                int32_t argc, RValue* args);
// Where VM_ExecuteEach takes its selves from. next returns the next self (and sets *alone), null at the end; it is
// called between two activations with the entry's frame current, so it only selects: it runs no script and
// raises nothing. A self it marks alone is given to runAlone instead, with the frame outside current again.
struct VMSelfSource {
    CInstance* (*next)(void* context, bool* alone);
    void (*runAlone)(void* context, CInstance* self);
    void* context;
};
// Runs the code for each self the source hands over, as VM_Execute(code, self, self, &result, nullptr, argc, args)
// one after another would (each result released), with one frame set-up: the nesting limits, the predecoding,
// the check and the facts of the code once, and the value-stack block and the link into the frame chain kept
// from one activation to the next. Each activation starts afresh from self, the position, the arguments and the
// Locals; a debugger server, a changed bytecode or an activation that an error ended sends the selves after it
// through VM_Execute, and so does traced code, code not found well formed, or code that would nest too deep.
void VM_ExecuteEach(CodeBlock* code, const VMSelfSource& source, int32_t argc, RValue* args);
// Runs one code block many times from native code with the same self and other (a compare function, a callback
// for each element): each Run does what VM_Execute(code, self, other, result, locals, argc, args) does, with its
// errors, exceptions and debugger, except that the value-stack block is taken once for all the runs and given back
// by the destructor. No frame of its own is current between two runs, so the native code around them may raise
// errors and run script as it likes. Traced code, and a run nested inside a run of the same object, go through
// VM_Execute itself.
class VMRepeatedRun {
public:
    VMRepeatedRun(CodeBlock* code, CInstance* self, CInstance* other) : code_(code), self_(self), other_(other) {}
    ~VMRepeatedRun();
    VMRepeatedRun(const VMRepeatedRun&) = delete;
    VMRepeatedRun& operator=(const VMRepeatedRun&) = delete;
    void Run(RValue* result, ScriptObject* locals, int32_t argc, RValue* args);

private:
    CodeBlock* code_;
    CInstance* self_;
    CInstance* other_;
    uint8_t* stack_ = nullptr;  // the block kept between runs, of stackSize_ bytes (null: none taken yet)
    uint32_t stackSize_ = 0;
    bool running_ = false;
    // The code's facts, taken for its bytecode record and start (null: not yet): a record's handlers and offset map
    // are made once, so the facts hold while the code keeps both.
    const BytecodeRecord* factsRecord_ = nullptr;
    int32_t factsStart_ = 0;
    VMCodeFacts facts_;
};

// The fast loop.
void VM_Run(VMFrame* frame, RValue* result);
// The debugger loop (table dispatch, debugger service, stepping).
void VM_RunDebug(VMFrame* frame, RValue* result, bool freeLocals);

// Fills the record's handler array and offset map, from the cache when another record with the same bytecode
// already has them.
void VM_Predecode(BytecodeRecord* record);
// Predecodes a code block's bytecode. A block of the older layout, whose code entry carries no locals count,
// takes the number of local ids its bytecode names as its count, so that its runs and calls get Locals objects
// as the newer layout's do.
void VM_PredecodeBlock(CodeBlock* code);
// Checks (once per record and start offset) that the code reads its stack slots as the kinds it wrote; when it
// does not, reports "The bytecode of %s is malformed at offset %u: %s" through VM_Error and returns false.
// VM_Execute checks its code block; a script call checks the callee's code the same way before it runs it.
bool VM_CheckCode(VMFrame* frame, BytecodeRecord* record, uint32_t start, const char* name);
// Whether the code from a catch position reads the stack as the kinds it holds there: the thrown value, and
// nothing below it (once per record and position).
bool VM_CheckCatch(const BytecodeRecord* record, uint32_t position);
// The values that script levels of a frame left on the value stack when an exception ends them (the check's view
// of the stack tells which slots hold references). Each is released once; a level whose stack does not match that
// view is left as it is.
// Notes the frame's innermost level for the release at the resume (Exception_Dispatch, before it leaves levels).
void VM_NoteThrowingLevel(VMFrame* frame);
// Releases what the calling levels 1 to `levels` hold above the slots of their calls: all of it for levels below
// the last, and for the last (which catches) what lies above its innermost try with a handler left.
void VM_ReleaseCallerLevels(VMFrame* frame, int32_t levels);
// Forgets a record in the code cache (its destructor calls this, so that a later bytecode at the same address
// is predecoded afresh).
void VM_CodeCacheRemove(BytecodeRecord* record);
// Number of predecodings actually made (not taken from the cache), for tests.
extern int64_t g_VMPredecodeCount;
// For tests: when set, code predecoded from then on gets the handler table's generic handlers in place of the
// specialised and fused forms (the substitutions for pop into a local, int32 to variable and calls stay).
extern bool g_VMGenericHandlersOnly;

// The handler table by slot (opcode & 31).
extern VMHandler g_VMHandlerTable[32];

// Value-stack pool: 32,768-byte blocks aligned to 32,768 bytes, carved 31 at a time from chunks that are never
// released.
uint8_t* VMStack_Acquire();
// Gives a block back: true when it was the pool's, false when the caller must free it itself.
bool VMStack_Release(uint8_t* block);
// Blocks in use and free (for tests and the diagnostic walk).
void VMStack_Counts(int64_t* inUse, int64_t* free);
// Walks the free list and checks that every block lies in a chunk; the number of free blocks, or -1.
int64_t VMStack_Verify();

// While one exists on this thread, the pool block of the outermost VM_Execute is kept for the next one in
// place of going back to the pool (an event pass runs the same code on many instances in turn); the last one
// gives the kept block back.
struct VMStackHold {
    VMStackHold();
    ~VMStackHold();
    VMStackHold(const VMStackHold&) = delete;
    VMStackHold& operator=(const VMStackHold&) = delete;
};

// When less than 1,024 bytes remain below the stack pointer, moves the stack into a block larger by `bytes`
// and returns the moved stack pointer (frame, call record and argument pointers follow).
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame, uint32_t bytes);
// Makes room for `bytes` more below sp (plus the margin) before a handler writes them.
uint8_t* VM_EnsureStack(uint8_t* sp, VMFrame* frame, uint64_t bytes);

// Reports a run-time error of the running instruction (printf-style, 1,024-byte message). While errors are
// suppressed it ends the activation after the current instruction and returns.
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Called every 4,096 branches so that long loops keep the window alive (the window installs it).
typedef void (*VMPumpHook)();
extern VMPumpHook g_VMPumpHook;
extern uint32_t g_VMBranchCount;


// Tracing ("-trace", or "Trace" in options.ini): prints "script = %s\n" on entry.
extern QuickCallSwitch g_VMTrace;

// The remote debugger's hooks; all null while no debugger server exists (the fast loop then runs).
struct VMDebugHooks {
    bool (*serverExists)();
    void (*tick)();                 // the debugger's per-frame service
    bool (*gameRunning)();
    void (*pauseLoop)();            // runs until the debugger resumes the game
    // Evaluates a breakpoint condition; false when the evaluation failed.
    bool (*evaluate)(const uint8_t* code, uint32_t length, RValue* result);
    bool (*clientConnected)();
};
extern VMDebugHooks g_VMDebug;
// The string table of the debugger's code while it evaluates a watch or condition (pushes of type 7 index it).
extern const char* const* g_VMEvalStrings;
extern uint32_t g_VMEvalStringCount;
// When the debugger was last served (microseconds since start-up); its per-frame service updates it too.
extern int64_t g_VMDebugLastService;
// Stepping and pausing state of the debugger loop.
struct VMStepState {
    int32_t kind;          // -1 none; 0 stop at the next new position; 2 only when source or self changes
    int32_t depth;         // call depth when the step was requested
    const char* source;
    int32_t line;
    CInstance* self;
    bool pauseRequested;
    bool stopped;          // set when the loop stopped for the debugger
};
extern VMStepState g_VMStep;
// The source line of the frame's current instruction (its line table and source text), or -1 without them.
int32_t VM_FrameLine(const VMFrame* frame);

// Breakpoint table of the remote debugger (256 entries; a breakpoint past a full table is ignored).
struct VMBreakpoint {
    uint32_t savedWord;
    uint32_t* address;     // null when the entry is free
    uint32_t conditionLength;
    const uint8_t* condition;
};
constexpr int kVMBreakpointCount = 256;
extern VMBreakpoint g_VMBreakpoints[kVMBreakpointCount];
extern bool g_VMBreakpointsSuspended;
// True while breakpoint words are written into the code.
extern bool g_VMBreakpointsInCode;
// Empties every entry of the table (start-up, before any code of the game is bound).
void VM_ClearBreakpoints();
void Debug_InsertBreakpoints();
void Debug_RemoveBreakpoints();
