#pragma once
// The application-surface settings and the device's supported multisample counts, as the built-in variables
// application_surface and display_aa read them.
#include <cstdint>

struct AppSurfaceState {
    int32_t id = static_cast<int32_t>(0xFEEEDEAD);  // no surface exists
    int32_t width = -1, height = -1;
    int32_t requestedWidth = -1, requestedHeight = -1;
    bool enabled = true;
    bool resizePending = false;
};
extern AppSurfaceState g_AppSurfaceState;

// Bits 2, 4, 8 and 16: the sample counts the graphics device supports for multisampling (0 before the device
// starts).
extern uint32_t g_SupportedMultisampleMask;
