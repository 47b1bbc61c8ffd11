#pragma once
// Instruction names and the text form of bytecode. The same text reads back through the
// assembler of tools/lib, so a listing can be edited and assembled again.

#include <cstdint>
#include <functional>
#include <string>

// Looks up what an operand refers to; an empty answer prints the raw number.
struct VMDisasmNames {
    std::function<std::string(uint32_t index)> stringText;  // string-table entry
    std::function<std::string(int32_t id)> variableName;    // variable id
    std::function<std::string(int32_t id)> functionName;    // function id of call
};

// The names the engine knows: the game's string table, variable names and functions.
VMDisasmNames VM_EngineNames();

const char* VM_OpcodeName(uint32_t opcode);       // "unknown" for unnamed opcodes
const char* VM_ExtOpName(uint32_t subOpcode);     // null for an unknown sub-opcode
const char* VM_TypeSuffix(uint32_t type);         // "d", "f", ...; null for 10-14
int VM_TypeFromSuffix(const std::string& suffix); // -1 when unknown
const char* VM_ScopeName(int32_t scope);          // null for a scope without a name
int32_t VM_ScopeFromName(const std::string& name, bool* ok);
const char* VM_CompareName(uint32_t kind);        // null outside 1-6
int VM_CompareFromName(const std::string& name);  // -1 when unknown

// The mnemonic of one instruction word with its type suffixes ("add.i.v", "push.l.v").
std::string VM_InstructionName(uint32_t word);

// One instruction at offset; *next receives the offset of the following instruction.
// Branch targets are written as labels "L<offset>".
std::string VM_DisassembleOne(const uint8_t* code, uint32_t length, uint32_t offset, const VMDisasmNames& names,
                              uint32_t* next);
// A whole bytecode, one instruction per line, with a label line before every branch target.
std::string VM_Disassemble(const uint8_t* code, uint32_t length, const VMDisasmNames& names);
