#include "rooms/RoomMouse.h"

// No views are drawn yet, so no view maps the window: room coordinates are window coordinates.
void Mouse_GetRoomPosition(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, bool) {
    *roomX = windowX;
    *roomY = windowY;
}
