#pragma once
// The register form of the bytecode: each bytecode record is translated once, when it is predecoded, into
// register instructions for the statements that the translator knows (see VMRegister.cpp); every other
// instruction runs on its stack handler.
#include <cstdint>

#include "script/Function.h"
#include "script/vm/VMFrame.h"

// What the translator made, summed over every record translated (a debug statistic).
struct VMRegisterStats {
    int64_t records;          // records with at least one translated statement
    int64_t statements;       // statements translated
    int64_t instructions;     // stack instructions inside translated statements
    int64_t fallbacks;        // stack instructions left to their stack handlers
    int64_t examined;         // stack instructions the translator read (its work, linear in the code's length)
    int64_t deopts;           // run time: statements handed back to the stack handlers by a failed check
    int64_t abandoned;        // run time: statements left to the stack handlers for good after repeated failures
    int64_t structSelves;     // run time: statements kept for self's variables, run on the stack for a struct self
};
extern VMRegisterStats g_VMRegisterStats;
// Whether records predecoded from now on are translated (on by default; off while g_VMGenericHandlersOnly is set,
// so that code then runs on the stack handlers alone).
extern bool g_VMRegisterForm;
// Whether every run of adjacent statements is translated, also one that neither jumps within itself nor reaches a
// variable the stack handlers reach only the general way (off; tests turn it on to translate single statements).
extern bool g_VMRegisterStraightRuns;

// The length built-ins, which the register form runs itself where a call of one value names them and the table
// still holds them; their library fills this when it registers them.
struct VMLengthBuiltins {
    BuiltinFunction* arrayLength;   // array_length as registered
    BuiltinFunction* stringLength;  // string_length as registered
    double (*stringCount)(RValue* value);  // string_length's count of a string value
};
extern VMLengthBuiltins g_VMLengthBuiltins;

// Translates the record, whose handler array and local layout the predecoder has just made: the first instruction
// of each translated statement gets the register entry handler (its stack handler is kept for the fallback).
void VM_Translate(BytecodeRecord* record);
// Gives the record the translation of another record of the same bytecode, whose handler array it copied.
void VM_TranslateCopy(BytecodeRecord* record, const BytecodeRecord* owner);
// Frees the record's translation.
void VM_TranslateFree(BytecodeRecord* record);
// For tests: the number of translated statements of a record and the byte offsets where they start.
int32_t VM_TranslatedStatements(const BytecodeRecord* record, uint32_t* starts, int32_t capacity);
// For benchmarks: the instructions of the record's last loop (from the target of its last backward b through that
// b) that run on their stack handlers, outside every translated statement; the loop's instruction count in
// loopInstructions (0 when the record has no backward b).
int32_t VM_LoopStackInstructions(const BytecodeRecord* record, int32_t* loopInstructions);
