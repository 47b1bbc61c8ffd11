// The keyboard built-ins of the "Interaction.." group, and the keys they hold down for the game.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Registers keyboard_check ... keyboard_key_release.
void InitKeyboardFunctions();
// Releases every key that keyboard_key_press holds (shut-down).
void Keyboard_ReleaseMarkedKeys();
// The key checks over a frame array: key 0 no entry set, key 1 some entry set, 2..255 the entry, else 0.
int32_t Keyboard_Check(const uint8_t* keys, int32_t key);

void F_KeyboardCheck(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardCheckPressed(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardCheckReleased(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardCheckDirect(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardSetMap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardGetMap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardUnsetMap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardClear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardGetNumlock(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardSetNumlock(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardKeyPress(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardKeyRelease(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
