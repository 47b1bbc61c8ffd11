#pragma once
// Gamepads.

void Gamepad_Init();
void Gamepad_Shutdown();
// Built-in registrar of the "Gamepad.." group.
void InitGamepadFunctions();
