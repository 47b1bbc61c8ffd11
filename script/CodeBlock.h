#pragma once
// Code blocks: one piece of compiled code of the game (a script body, an object event, a room's creation
// code, a global script, a timeline moment), built from an entry of the code chunk.
//
//   CodeBlock* code = new CodeBlock(index);           // bit 31 of index: made as a constructor
//   Code_Execute(self, other, code, &result);          // runs it (nothing with "-oldexec")
//
// The bytecode stays in the game data image; a block points into it.
#include <cstdint>

#include "script/QuickCallEpoch.h"
#include "script/RValue.h"
#include "script/vm/VMFrame.h"

class CInstance;
class ScriptObject;
struct LocalsLayout;

// Line table of a code block: byteSize / 8 entries of {u32 code offset, u32 source position}, in increasing
// code offset. The source position counts code points from the start of the block's source text.
struct LineTableRecord {
    uint32_t byteSize;
    const uint32_t* data;  // into the debug companion image
};

// Entry kinds of a code block.
enum : int32_t {
    kCodeKind_Bytecode = 1,
    kCodeKind_Bytecode2 = 2,
    kCodeKind_Constant = 3,
};

// Flag bits of a code block (the top three bits of the entry's argument field, and the constructor bit).
constexpr uint32_t kCodeFlag_NoLocals = 0x4;        // runs without a Locals object of its own
constexpr uint32_t kCodeFlag_KeepMethodLocals = 0x2; // the Locals made for a method call is not freed on return
constexpr uint32_t kCodeFlag_Constructor = 0x80000000u;

class BytecodeRecord {
public:
    BytecodeRecord(uint32_t length, uint32_t locals, uint32_t argField, uint8_t* code)
        : length(length), locals(locals), argField(argField), code(code) {}
    virtual ~BytecodeRecord();

    uint32_t length;    // in bytes
    uint32_t locals;    // the entry's 16-bit locals count
    uint32_t argField;  // the entry's 16-bit argument field
    uint8_t* code;      // the bytecode, in the game data image
    // Made by the interpreter's predecoding (allocated through the memory manager; freed with the record).
    void* handlers = nullptr;
    int32_t* offsetMap = nullptr;
    // The slot layout of the local ids that the bytecode's local reads and writes name, found by the
    // predecoding (null when it names none). A call's Locals object holds these as fixed slots.
    const LocalsLayout* localLayout = nullptr;
    // How many different local ids those are (the layout holds them when there are not too many).
    uint32_t namedLocals = 0;
    // Whether a call's locals may live in the held-locals stack instead of a Locals object: every instruction
    // that names a local reads or writes a whole slot of the layout by its id in its own bucket, and none reaches
    // a Locals object another way (indexed locals, scopes that look through locals, a scope taken from the stack).
    bool localsHeldable = false;
    // The record's register form (script/vm/VMRegister.h), made with the handler array; null when none.
    void* registerProgram = nullptr;
};

class CodeBlock {
public:
    // An empty block (no bytecode), entry kind 1.
    CodeBlock();
    // A block for entry `codeIndex` (bit 31: made as a constructor) of the code chunk. An index beyond the
    // code entries gives a block with empty name and source and no bytecode.
    explicit CodeBlock(uint32_t codeIndex);
    virtual ~CodeBlock();
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;

    CodeBlock* next = nullptr;          // the global list of all code blocks
    int32_t kind = kCodeKind_Bytecode;  // 1 and 2 bytecode, 3 constant
    const char* source = "";            // source text from the debug companion, or ""
    RValue constant;                    // kind 3: the value Code_Execute returns
    BytecodeRecord* bytecode = nullptr; // null when the code entry does not exist
    LineTableRecord* lineTable = nullptr;
    const char* vmSource = "";          // the same text as source
    const char* name = "";              // the entry's name ("bvl_Script_...", "bvl_GlobalScript_...")
    int32_t codeIndex = -1;             // entry index in the code chunk; also the profiler id
    void* nativeFunction = nullptr;     // always null here: code is bytecode
    int32_t detached = 0;               // 0 for a block in the global list
    int32_t startOffset = 0;            // byte offset where execution begins
    // The entry's locals count; an older-layout entry carries none and takes, when first predecoded, the number
    // of local ids its bytecode names (localsFromBytecode until then).
    int32_t localCount = 0;
    bool localsFromBytecode = false;
    int32_t argCount = 0;               // the low 13 bits of the argument field
    uint32_t flags = 0;                 // kCodeFlag_*
    ScriptObject* functionObject = nullptr;  // the "[[Method]]" object once made

    // A block's bytecode record and start change only through these (once the block is made), which clear its
    // quick call stamp (quickEpoch): the quick way into a call trusts the stamp for the record and start the full
    // way checked.
    void SetBytecode(BytecodeRecord* record) {
        bytecode = record;
        quickEpoch = 0;
    }
    void SetStart(int32_t start) {
        startOffset = start;
        quickEpoch = 0;
    }

    // Filled by the first script call of the block: the bytecode record and start offset found well formed
    // (predecoded, the start an instruction, the code verified), the start's handler index, and the record
    // epoch they were found in. A call whose block still matches skips those checks.
    const BytecodeRecord* checkedBytecode = nullptr;
    int32_t checkedStart = -1;
    uint32_t checkedEpoch = 0;  // 0: never checked
    uint32_t startIndex = 0;
    uint32_t startLength = 0;  // byte length of the instruction at the start (0 when the start is the code's end)
    // What a call switches the frame to, gathered with those checks (valid while they hold).
    VMCodeFacts callFacts{};
    // The same from bytecode to handlerIndex as the frame stands once the quick way into a call has handed on to
    // the start's instruction: the position past it and the handler index after it (callFacts' own when the start
    // is the code's end, startLength 0); and where that instruction's word stands.
    VMCodeFacts enteredFacts{};
    const uint8_t* startAt = nullptr;
    // A script call keeps this code's locals in the held-locals stack (its bytecode allows it and no flag asks
    // for a Locals object of its own, or for none).
    bool heldLocals = false;
    // How the quick way into a call gives this code its locals, found with the checks: Held only with heldLocals,
    // and whatever switches heldLocals off switches this to Pooled (the quick way tests this alone).
    VMQuickLocals quickLocals = VMQuickLocals::Full;
    // The local layout of the checked bytecode record (its localLayout, null when none), which the quick way's
    // held slots and pooled Locals take.
    const LocalsLayout* quickLayout = nullptr;
    // The frame's localsSupplied for a method call's Locals of its own, found with the checks: 1 when the code keeps
    // them past the call (kCodeFlag_KeepMethodLocals), else 0.
    int32_t methodLocalsSupplied = 0;
    // The quick call epoch (g_QuickCallEpoch) at which the full way into a call found this block checked (its
    // bytecode record and start the checked ones, the start not the code's end), not a constructor, with neither
    // tracing nor the profiler on; 0 until then. The code's flags and those checks' results stay as they were found
    // while the stamp holds: a new record or start clears it (SetBytecode, SetStart), a destroyed record or a switch
    // moves the epoch.
    uint32_t quickEpoch = 0;

private:
    void Link();
};

// Counts destroyed bytecode records, so that the checks a code block remembers end with the records they
// were made for (a new record may take a freed one's address).
extern uint32_t g_BytecodeEpoch;

// The global list of every code block (head and count).
extern CodeBlock* g_CodeBlockList;
extern int32_t g_CodeBlockCount;

// Whether script execution is switched off ("-oldexec"): code then runs nothing.
bool Code_ExecutionOff();
// Runs a code block for self and other into result (kind 3: assigns the constant). Always true; runs
// nothing when script execution is switched off ("-oldexec") or the block has no bytecode.
bool Code_Execute(CInstance* self, CInstance* other, CodeBlock* code, RValue* result);

// The global code table that object, room and UI-layer readers append the code they carry to.
extern CodeBlock** g_CodeTable;
extern int32_t g_CodeTableCount;
extern int32_t g_CodeTableCapacity;
// Appends a block for that code index (null when the game has no code or the index is 0xFFFFFFFF) and
// returns its table index.
int32_t Code_AddEntry(uint32_t codeIndex);
// Deletes every block of the code table and empties it (game data freed or reloaded).
void Code_FreeTable();
