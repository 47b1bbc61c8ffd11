#pragma once
// The rollback input: the definition of labelled input constants, their bit widths, the packing of this
// machine's devices into a player's bits, the per-player buffers, and the struct rollback_get_input builds.
//
//   Rollback_ParseInputDefinition(def);                 // {jump: 32, fire: [1, 40964]}
//   auto [bytes, size] = Rollback_ReadLocalInput();     // this frame's packed local input
//   Rollback_BuildPlayerInput(0, false, &result);       // {jump: 1, jump_pressed: 0, ...}
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ScriptObject;
struct RValue;

struct RollbackInputEntry {
    std::string label;
    int32_t constant;
};

struct RollbackInputBuffers {
    int32_t playerCount = 0;
    std::vector<uint8_t> local;
    std::vector<std::vector<uint8_t>> current, previous;
    std::vector<uint8_t> block, previousBlock;  // all players of this frame and of the one before
};

extern std::vector<RollbackInputEntry> g_RollbackInputDefinition;
extern int32_t g_RollbackInputSize;  // bytes per player
extern RollbackInputBuffers g_RollbackInputBuffers;
extern std::map<int32_t, std::vector<RollbackInputEntry>> g_RollbackMockInput;

int32_t Rollback_InputBitWidth(int32_t constant);
// Reads the properties of the struct in table order into a new definition.
void Rollback_ParseInputDefinition(ScriptObject* definition);
// Installs the twelve-key default when no definition exists.
void Rollback_DefaultInputDefinition();
void Rollback_ParseMockInput(int32_t player, ScriptObject* definition);
void Rollback_SetupInputBuffers(int32_t playerCount);
// Empties the buffers and the mock map (the reset of a rollback game).
void Rollback_ClearInputBuffers();
// The packed value of one constant from this machine's frame state.
uint32_t Rollback_PackedValue(int32_t constant);
// Packs this frame's local input into the local buffer.
std::pair<const uint8_t*, int32_t> Rollback_ReadLocalInput();
// Writes value into width bits from bit position on, most significant bit first.
void Rollback_WriteBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value);
uint32_t Rollback_ReadBits(const uint8_t* bytes, int32_t position, int32_t width);
// result becomes a new struct with the player's inputs.
void Rollback_BuildPlayerInput(int32_t player, bool syncTest, RValue* result);
