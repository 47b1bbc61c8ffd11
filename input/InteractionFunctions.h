#pragma once
// The "Interaction.." group of built-ins: keyboard, mouse, the gestures, then the highscore table, the on-screen
// keyboard switches and the mouse wheel. Input's entries of the "Nubo.." group (device_mouse_*, virtual_key_*,
// debug_input_*) are registered by that group's registrar.

void InitInteractionFunctions();

// Set by keyboard_virtual_show, cleared by keyboard_virtual_hide.
extern bool g_VirtualKeyboardShown;
