#include "rooms/GUISpace.h"

float g_WindowToGUI[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
int32_t g_GUIWidth = -1, g_GUIHeight = -1;
bool g_GUISizeInUse = false;

void GUI_FromWindow(float x, float y, float* guiX, float* guiY) {
    const float (&m)[4][4] = g_WindowToGUI;
    *guiX = x * m[0][0] + y * m[1][0] + m[3][0];
    *guiY = x * m[0][1] + y * m[1][1] + m[3][1];
}

// The GUI set-up is not built yet: no GUI size is ever in use, so nothing calls for the window's view here.
void Draw_ResetToWindow() {}
