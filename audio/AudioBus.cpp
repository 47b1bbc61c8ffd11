#include "audio/AudioBus.h"

// The mixer's buses are not part of the player yet: there is no main bus struct.
ScriptObject* AudioBus_GetMain() { return nullptr; }
