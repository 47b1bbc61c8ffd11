#pragma once
// The application-surface settings (kept by the room drawing) and the device's supported multisample counts, as
// the built-in variables application_surface and display_aa read them.
#include <cstdint>

#include "rooms/RoomDraw.h"

// Bits 2, 4, 8 and 16: the sample counts the graphics device supports for multisampling (0 before the device
// starts).
extern uint32_t g_SupportedMultisampleMask;
