#include "rooms/MouseRoomPosition.h"

#include <cmath>

int32_t g_ViewCurrent = 0;

// Views and cameras do not map positions yet: room coordinates are the window position.
void Mouse_GetRoomPosition(int32_t*, int32_t*) {}

void Mouse_GetRoomPosition(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, bool) {
    *roomX = windowX;
    *roomY = windowY;
    Mouse_GetRoomPosition(roomX, roomY);
}

// No view port maps window points yet.
int32_t View_FindAtWindowPoint(int32_t, int32_t) { return -1; }

void View_WindowToRoom(int32_t, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, bool) {
    *roomX = windowX;
    *roomY = windowY;
}

void View_RoomToWindow(float x, float y, int32_t* windowX, int32_t* windowY) {
    *windowX = int32_t(std::nearbyint(x));
    *windowY = int32_t(std::nearbyint(y));
}
