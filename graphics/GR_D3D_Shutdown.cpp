#include "graphics/GR_D3D_Shutdown.h"

// No graphics device is made yet, so there is nothing to release.
void GR_D3D_Shutdown() {}
