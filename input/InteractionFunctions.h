#pragma once
// Built-in registrars of input: the "Interaction.." group (keyboard, mouse, then the gestures) and input's
// entries of the "Nubo.." group (device_mouse_*, virtual_key_*, debug_input_*).

void InitInteractionFunctions();
void InitInputNuboFunctions();
