#pragma once
// The bytecode area of the CODE chunk: where occurrence patches may land, and the older layout's opcode
// translation.
#include <cstdint>
#include <utility>
#include <vector>

#include "datafile/GameData.h"

// Sets the bytecode ranges ([begin, end) file offsets) of the CODE chunk.
void CODE_SetArea(const ChunkView& chunk, std::vector<std::pair<uint64_t, uint64_t>> ranges);
void CODE_ClearArea();
// True when the bytes [offset, offset + length) lie inside one bytecode range.
bool CODE_InArea(uint64_t offset, uint64_t length);
// Claims a 4-byte word at a file offset for one patch: false when it lies outside the bytecode or was
// patched already (a chain that loops or runs into another one).
bool CODE_ClaimWord(uint64_t offset);
// Rewrites the older layout's instruction words in place into the newer opcodes.
void CODE_TranslateOld();
// The new opcode of an older opcode byte (by its low 5 bits).
uint8_t CODE_TranslateOpcode(uint8_t oldOpcode);
