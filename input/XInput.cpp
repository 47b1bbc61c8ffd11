#include "input/XInput.h"

// No gamepad layer is connected yet: there are no pads to find.
void Gamepad_XInputDetect() {}
