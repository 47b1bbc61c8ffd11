#include "graphics/Surface.h"

// No surfaces can be made yet: there is nothing to free.
void GR_Surface_FreeAll() {}
