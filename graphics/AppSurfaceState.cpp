/*
 * Holds the multisample mask, which stays 0 until it is filled elsewhere.
 */
#include "graphics/AppSurfaceState.h"

uint32_t g_SupportedMultisampleMask = 0;
