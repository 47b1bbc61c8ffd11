#include "input/DirectInput.h"

// No gamepad layer is connected yet: there are no controllers to enumerate.
void DInput_EnumerateDevices() {}
