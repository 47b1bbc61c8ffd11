// Gamepads: the slot table whose index is the device number scripts use (slots 0..3 the XInput user indexes,
// 4..11 the eight DirectInput slots), gamepad start-up and shut-down, and the translation of the script's
// gamepad constants into device inputs.
//
//   Gamepad_CreateDInputDevices();   // window creation: the eight DirectInput records
//   Gamepad_Init();                  // game preparation: XInput and DirectInput, then the slots
//   GamepadDevice* pad = Gamepad_Slot(0);
//   if (pad && pad->ButtonDown(Gamepad_TranslateButton(0, 32769))) ...   // face button 1 of XInput pad 0
#pragma once

#include <cstdint>
#include <vector>

class GamepadDevice;

constexpr int32_t kGamepadXInputSlots = 4;
constexpr int32_t kGamepadDInputSlots = 8;

// The slot table; an entry may be null (a count set larger than the devices made).
extern std::vector<GamepadDevice*>& g_GamepadSlots;

int32_t Gamepad_Count();
// The device of a slot, null for an index outside the table or an empty entry.
GamepadDevice* Gamepad_Slot(int32_t index);
// The slot index of a device, -1 when it is in no slot.
int32_t Gamepad_SlotIndexOf(const GamepadDevice* device);

// The eight DirectInput records (128 buttons, 40 axes), in slot order and on the free-slot stack, the first
// made on top. Records of an earlier run are freed first.
void Gamepad_CreateDInputDevices();
// The DirectInput record of slot order i (0..7), null when they were not made.
GamepadDevice* Gamepad_DInputDevice(int32_t i);
// Takes the top of the free-slot stack (null when empty) and gives a slot back to it.
GamepadDevice* Gamepad_PopFreeDInputSlot();
void Gamepad_PushFreeDInputSlot(GamepadDevice* device);
int32_t Gamepad_FreeDInputSlotCount();

// Start-up: fills the mapping database, loads XInput and DirectInput, then builds the slot table (none when
// DirectInput fails to start).
void Gamepad_Init();
// The table: n DirectInput slots after the four XInput slots.
void Gamepad_CreateSlots(int32_t directInputSlots);
// Resizes the table (new entries empty) when the count differs; prints the attempt on the output console.
void Gamepad_SetCount(int32_t count);
// Frees every device and its own mapping, empties the table and releases DirectInput.
void Gamepad_Shutdown();
// After a game restart: one "gamepad discovered" event for every connected slot, in slot order.
void Gamepad_PostDiscoveredForConnected();

// Script gamepad constants (32769 face button 1 ... 32788 right stick vertical) into device inputs.
int32_t Gamepad_TranslateButton(int32_t slot, int32_t value);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t value);

// Registers the gamepad_* built-ins ("Gamepad.." group).
void InitGamepadFunctions();
