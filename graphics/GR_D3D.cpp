#include "graphics/GR_D3D.h"

// No graphics back end is connected yet: there is no device to start, and nothing is drawn.
bool GR_D3D_Init() { return true; }
