/*
 * Builds runnable code blocks from entries of the game data, keeps them on one linked list and
 * hands them to the interpreter. Both constructors end in Link, and the destructor takes a block
 * off the list again unless detached is set. Code_AddEntry stores its new blocks in a growing
 * table, which owns them until Code_FreeTable. Destroying a bytecode record moves the epochs, so
 * checks remembered for it stop matching.
 */
#include "script/CodeBlock.h"

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ProfileHooks.h"
#include "script/vm/VM.h"
#include "script/vm/VMRegister.h"
#include "script/ScriptHost.h"

CodeBlock* g_CodeBlockList = nullptr;
int32_t g_CodeBlockCount = 0;
CodeBlock** g_CodeTable = nullptr;
int32_t g_CodeTableCount = 0;
int32_t g_CodeTableCapacity = 0;
uint32_t g_BytecodeEpoch = 1;

namespace {
constexpr int32_t kCodeTableStartCapacity = 64;
}

// Frees only what predecoding added. The code bytes belong to the game data image and stay.
BytecodeRecord::~BytecodeRecord() {
    // Never 0, the epoch of a block not yet checked.
    if (++g_BytecodeEpoch == 0) g_BytecodeEpoch = 1;
    QuickCallEpoch_Change();
    VM_CodeCacheRemove(this);
    VM_TranslateFree(this);
    MemoryManager::Free(handlers);
    MemoryManager::Free(offsetMap);
}

CodeBlock::CodeBlock() {
    constant = RValue_Unset();
    Link();
}

CodeBlock::CodeBlock(uint32_t index) {
    constant = RValue_Unset();
    // Bit 31 is not part of the entry number: 0x80000005 looks up entry 5 and is made as a
    // constructor.
    uint32_t entry = index & 0x7FFFFFFFu;
    CodeEntryInfo info;
    if (GameData_CodeEntry(entry, &info)) {
        name = info.name;
        codeIndex = static_cast<int32_t>(entry);
        if (const char* text = GameData_DebugSource(entry)) source = vmSource = text;
        bytecode = new BytecodeRecord(info.length, info.locals, info.argField, info.bytecode);
        startOffset = static_cast<int32_t>(info.start);
        localCount = static_cast<int32_t>(info.locals);
        localsFromBytecode = !info.localsGiven;
        // An argField of 0x4003 gives 3 arguments and flags 2. The constructor bit is added after
        // this assignment, which would otherwise wipe it.
        argCount = static_cast<int32_t>(info.argField & 0x1FFF);
        flags = info.argField >> 13;
        const uint32_t* lines;
        uint32_t byteSize;
        if (GameData_DebugLineTable(entry, &lines, &byteSize)) lineTable = new LineTableRecord{byteSize, lines};
    } else {
        codeIndex = static_cast<int32_t>(entry);
    }
    if (index & kCodeFlag_Constructor) flags |= kCodeFlag_Constructor;
    Link();
}

void CodeBlock::Link() {
    next = g_CodeBlockList;
    g_CodeBlockList = this;
    g_CodeBlockCount++;
}

CodeBlock::~CodeBlock() {
    if (!detached) {
        // Walking the links themselves lets the head be removed like any other block.
        for (CodeBlock** p = &g_CodeBlockList; *p; p = &(*p)->next)
            if (*p == this) {
                *p = next;
                g_CodeBlockCount--;
                break;
            }
    }
    RValue_Free(&constant);
    // Only the root is dropped here; the object itself is not deleted.
    if (functionObject) GCRoots_Remove(functionObject);
    delete bytecode;
    delete lineTable;
}

bool Code_ExecutionOff() { return g_ScriptHost.oldExec && g_ScriptHost.oldExec(); }

bool Code_Execute(CInstance* self, CInstance* other, CodeBlock* code, RValue* result) {
    if (Code_ExecutionOff() || !code) return true;
    g_ErrorOccurred = false;
    if (code->kind == kCodeKind_Bytecode || code->kind == kCodeKind_Bytecode2) {
        // A block without bytecode leaves result untouched and still counts as run.
        if (code->bytecode && code->bytecode->length >= 1) {
            ProfileMarkerScope profile(kProfileKind_Code, code->codeIndex);
            VM_Execute(code, self, other, result, nullptr, VM_ArgCount(), VM_Args());
        }
    } else if (code->kind == kCodeKind_Constant) {
        RValue_Assign(result, &code->constant);
    }
    return true;
}

int32_t Code_AddEntry(uint32_t codeIndex) {
    if (g_CodeTableCount >= g_CodeTableCapacity) {
        // Grows by half, rounded up: 0, 64, 96, 144.
        int32_t cap = g_CodeTableCapacity ? (g_CodeTableCapacity * 3 + 1) / 2 : kCodeTableStartCapacity;
        g_CodeTable = static_cast<CodeBlock**>(
            MemoryManager::Realloc(g_CodeTable, sizeof(CodeBlock*) * static_cast<uint64_t>(cap)));
        g_CodeTableCapacity = cap;
    }
    // A null block still takes a slot, so the returned index is valid either way.
    CodeBlock* block = (g_GameHasCode && codeIndex != 0xFFFFFFFFu) ? new CodeBlock(codeIndex) : nullptr;
    g_CodeTable[g_CodeTableCount] = block;
    return g_CodeTableCount++;
}

void Code_FreeTable() {
    for (int32_t i = 0; i < g_CodeTableCount; i++) delete g_CodeTable[i];
    MemoryManager::Free(g_CodeTable);
    g_CodeTable = nullptr;
    g_CodeTableCount = g_CodeTableCapacity = 0;
}
