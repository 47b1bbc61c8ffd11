#pragma once
// The script-visible main audio bus (audio_bus_main).

class ScriptObject;

// The main bus struct, or null while the audio engine has none.
ScriptObject* AudioBus_GetMain();
// Made by Audio_Init for the library's main bus; released by Audio_Quit.
void AudioBus_MakeMain();
void AudioBus_ReleaseAll();
