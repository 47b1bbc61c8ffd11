#pragma once
// The input state and its start-up.

// Clears the previous input state, opens the recording or playback file when asked, makes the virtual keys.
void IO_Init();
// Clears the keyboard state, the mouse buttons, the last button, the wheel flags and the typed text.
void IO_Clear();
// The per-frame input update: latches the live input state into the frame copy.
void IO_Update();
