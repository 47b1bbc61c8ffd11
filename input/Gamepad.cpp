#include "input/Gamepad.h"

// No gamepad layer is connected yet: no devices to open or free, no built-ins to register.
void Gamepad_Init() {}
void Gamepad_Shutdown() {}
void InitGamepadFunctions() {}
