#include "rooms/GUISpace.h"

float g_WindowToGUI[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
int32_t g_GUIWidth = -1, g_GUIHeight = -1;

void GUI_FromWindow(float x, float y, float* guiX, float* guiY) {
    const float (&m)[4][4] = g_WindowToGUI;
    *guiX = x * m[0][0] + y * m[1][0] + m[3][0];
    *guiY = x * m[0][1] + y * m[1][1] + m[3][1];
}
