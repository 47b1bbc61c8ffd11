#include "rooms/MouseRoomPosition.h"

int32_t g_ViewCurrent = 0;

// Views and cameras do not map positions yet: room coordinates are the window position.
void Mouse_GetRoomPosition(int32_t*, int32_t*) {}
