#pragma once
// The interpreter fuzzer's game and input form, shared by the fuzz target and the program that writes its seeds.
//
// An input is four header bytes {mode, locals, argument field, 0} and then bytecode whose variable and function
// operands are already resolved against the base game, as the loader leaves them. The bytecode becomes one
// code entry of a game data file made of the base game and that entry; the file goes through the loader, and
// the entry runs through VM_Execute (which checks it first) with two arguments.
//
// Mode bit 0: errors are suppressed (a failing instruction ends the activation and the run goes on after it);
// bit 1: arrays are copy-on-write.
//
// Inputs holding a with statement (a pushenv or popenv word) do nothing: the bytecode check does not follow with
// blocks. Only the internal built-ins of compiled code and a set of side-effect-free ones do their work; every other
// built-in returns undefined, so that no input writes files, sleeps or ends the process. Runs are bounded:
// arrays grow to at most kInterpFuzzMaxArrayLength items, and a run that takes more than a budget of branches
// is stopped by an error at every further branch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kInterpFuzzHeaderSize = 4;
constexpr int32_t kInterpFuzzMaxArrayLength = 1 << 16;
// Strings the built-ins make are at most this many bytes long.
constexpr uint32_t kInterpFuzzMaxStringLength = 1 << 20;

// Registers the built-ins and lowers the array limit; call once before the first run.
void InterpFuzz_Init();
// Runs one input (inputs shorter than the header do nothing). *outcome, when given, receives "refused" (the
// loader took no file), "raised: MESSAGE", or the result as "number N", "string TEXT" or "kind K".
void InterpFuzz_Run(const uint8_t* data, size_t size, std::string* outcome = nullptr);
// Runs one input twice, on the interpreter's stack handlers alone and translated to its register form (every
// statement the translator knows, also those outside loops), and gives both outcomes, which must be the same.
void InterpFuzz_RunBothForms(const uint8_t* data, size_t size, std::string* stack, std::string* registers);
// An input from assembler text holding one ".code bvl_Script_fuzz" block that uses only the base game's names,
// strings and scripts (see InterpFuzz.cpp); empty with *error set when the text does not assemble or load.
std::vector<uint8_t> InterpFuzz_InputFromText(const std::string& text, uint8_t mode, std::string* error);
// The seed programs' texts, in corpus order.
const std::vector<const char*>& InterpFuzz_SeedTexts();
// The seed corpus: each seed program in mode 0 and in mode 3.
std::vector<std::vector<uint8_t>> InterpFuzz_SeedFiles();
