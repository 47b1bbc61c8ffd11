#pragma once
// The mouse in room coordinates.
#include <cstdint>

// The window position (x, y) converted to room coordinates through the view under it; without views enabled
// (or with useViews false) room coordinates are window coordinates.
void Mouse_GetRoomPosition(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, bool useViews);
