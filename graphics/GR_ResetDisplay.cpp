#include "graphics/GR_ResetDisplay.h"

// No display exists yet, so there is nothing to reset.
void GR_ResetDisplay() {}
