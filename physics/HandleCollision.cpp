#include "physics/HandleCollision.h"

// No collision masks or spatial trees exist yet: no collision can be found.
void HandleCollision() {}
