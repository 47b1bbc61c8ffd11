#pragma once
// Assembles the readable text form of bytecode into code entries of a game data file.
//
//   .code bvl_Script_sum locals=2        ; one code entry; args=N, locals=N, flags=N (top three argument bits)
//   .script bvl_Script_sum               ; a script table entry of that full name for the current code
//                                        ;   ("constructor" after the name: a constructor's entry)
//       push.i 0
//       pop.v.i local.total              ; variables by scope and name: local.x, self.x, global.x, 12.x,
//   top:                                 ;   stack.x (scope from the stack), x[] (index from the stack), x[]! (array write)
//       push.l.v local.total
//       call.i show_debug_message 1      ; functions by name (built-ins or scripts), then the argument count
//       push.s "text"                    ; strings go to the string table
//       b top                            ; labels name branch targets
//       push.i @handler                  ; the byte offset of a label (try positions)
//
// Mnemonics are the instruction names with their type suffixes (.d .f .i .l .b .v .s .ds .~ .u .e):
// add.i.v is add with type 1 int32 and type 2 variable. push.i.e is the immediate push (0x84), push.i the
// push of a 32-bit constant. The disassembler (script/VMDisasm.h) prints this same form; ".word N" writes a raw
// word (as it stands, in either layout). A ';' starts a comment. ".global" makes the current code a global script;
// ".start LABEL" sets the start offset.
//
// ".version N", before the first .code, sets the GEN8 version of the writer. Below 15 the file has the older
// layout: every instruction is written with its older opcode (which the reader translates back), the code entries
// have no locals, argument or start fields, and the instructions the older layout lacks (push.i.e, push.l, push.g,
// push.b, array-write references) are refused.

#include <map>
#include <string>
#include <vector>

class GameDataWriter;

struct AssembledCode {
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t locals = 0;
    uint16_t argField = 0;
    uint32_t start = 0;
};

// Adds every code block of the text to the writer (code entries, strings, variable and function references,
// scripts and global scripts). False with "line N: what was wrong" in *error when the text does not assemble;
// the writer may then hold a part of the text. codeIndex receives each code name's code index.
bool Assembler_Assemble(const std::string& text, GameDataWriter& writer, std::string* error,
                        std::map<std::string, int>* codeIndex = nullptr);

// A whole game data file from the text alone. Empty with *error set on failure.
std::vector<uint8_t> Assembler_BuildFile(const std::string& text, std::string* error);
