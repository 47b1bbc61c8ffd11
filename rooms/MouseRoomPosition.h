#pragma once
// The mouse position in room coordinates and the view being drawn, as mouse_x, mouse_y and view_current read
// them.
#include <cstdint>

// The view being drawn (0 outside the drawing of views).
extern int32_t g_ViewCurrent;

// The mouse position (window pixels in *x, *y on entry) turned into room coordinates of the current room.
void Mouse_GetRoomPosition(int32_t* x, int32_t* y);
