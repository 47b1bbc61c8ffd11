#pragma once
// The mouse position in room coordinates and the view being drawn, as mouse_x, mouse_y and view_current read
// them; the view ports under window points, for the gestures.
#include <cstdint>

// The view being drawn (0 outside the drawing of views).
extern int32_t g_ViewCurrent;

// The mouse position (window pixels in *x, *y on entry) turned into room coordinates of the current room.
void Mouse_GetRoomPosition(int32_t* x, int32_t* y);
// The room coordinates of a window point through the view port that holds it (its camera rebuilt first when
// asked).
void Mouse_GetRoomPosition(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, bool updateCamera);
// The index of the visible view port that holds the window point, -1 when none does.
int32_t View_FindAtWindowPoint(int32_t windowX, int32_t windowY);
// The room coordinates of a window point through one given view.
void View_WindowToRoom(int32_t view, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY,
                       bool updateCamera);
// The window pixel of a room point in the current view: the point rounded to nearest (ties to even) while no view
// maps positions.
void View_RoomToWindow(float x, float y, int32_t* windowX, int32_t* windowY);
