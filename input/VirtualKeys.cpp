#include "input/VirtualKeys.h"

// No virtual keys can be made yet (and nothing draws): there is nothing to draw.
void VirtualKeys_Draw() {}
