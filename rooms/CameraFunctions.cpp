#include "rooms/CameraFunctions.h"

// No built-ins of this group exist yet: nothing is registered.
void InitCameraFunctions() {}
