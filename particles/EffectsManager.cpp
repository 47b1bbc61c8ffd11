#include "particles/EffectsManager.h"

// No filters or effects exist yet: nothing to step.
void EffectsManager::Step() {}
