#pragma once
// Loading the game: finding and reading the game data file, the two passes over its chunks, and the reset of
// everything made from an image.
//
//   GameData_SetImage(bytes, size);      // takes a copy of a whole file (tests, the fuzzer)
//   if (!Code_Load() || !LoadGameData(g_GameFile.data, g_GameFile.size)) ... "Failed to load the game"
//   GameData_Reset();                     // frees the image and every table made from it
//
// or in one call: GameData_LoadBuffer(bytes, size) (prints "Failed to load the game\n" on failure).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafile/GameData.h"

// Finds and reads the game data file at g_GameDataPath (with its options file and debug companion);
// ends the process with status 1 when it cannot be read.
void TavellLoadGame();
// Takes a copy of a whole file as the image (replacing any earlier one and its tables); no companion.
void GameData_SetImage(const uint8_t* data, size_t size);
// The same, taking the bytes over instead of copying them.
void GameData_TakeImage(std::vector<uint8_t>&& image);
// First pass: header check, GEN8 (then the built-in functions), STRG, CODE, VARI, EXTN. False when the
// file is malformed or a name cannot be bound; the game must not start then.
bool Code_Load();
// Second pass: every chunk to its reader. False when a chunk had an unknown tag or was malformed.
bool LoadGameData(uint8_t* data, uint32_t size);
// Both passes over a copy of the buffer; prints "Failed to load the game\n" on the debug console when either
// fails. Resets everything an earlier load made first.
bool GameData_LoadBuffer(const uint8_t* data, size_t size);
// Frees the image, the companion and every table made from them.
void GameData_Reset();
