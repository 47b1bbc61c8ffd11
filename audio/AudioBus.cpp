#include "audio/AudioBus.h"

// The script-visible bus and effect structs are not part of the player yet: there is no main bus struct, and the
// library's buses are reached only through the audio library itself.
ScriptObject* AudioBus_GetMain() { return nullptr; }
void AudioBus_MakeMain() {}
void AudioBus_ReleaseAll() {}
