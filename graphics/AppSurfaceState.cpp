#include "graphics/AppSurfaceState.h"

AppSurfaceState g_AppSurfaceState;
uint32_t g_SupportedMultisampleMask = 0;
