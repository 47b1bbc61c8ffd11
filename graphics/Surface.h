// Surfaces as the device's life uses them.
#pragma once

// Frees every surface (display reset, lost device, shut-down).
void GR_Surface_FreeAll();
