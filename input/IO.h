// The input subsystem's start-up, its per-frame update and its shut-down.
//
//   IO_Init();       // graphics start-up: state cleared, the record or playback file opened, virtual keys made
//   IO_Update();     // each frame's input phase: the live state latched into the frame copy, pads polled
//   IO_Shutdown();   // the recording file closed, virtual keys freed, keys held by keyboard_key_press released
#pragma once

#include <cstdint>

// Clears the previous touch copy and the input state, sets the key map to the identity, opens the input
// recording or playback file when the command line asks for one and makes the virtual-key table.
void IO_Init();
// Empties the typed text and clears the keyboard and device 0's mouse state (both copies).
void IO_Clear();
// The per-frame input update; everything of the frame then reads the frame copy.
void IO_Update();
// The latch of the live copy into the frame copy (called by IO_Update).
void IO_LatchFrameState();
// Closes the recording or playback file, frees the virtual-key table, releases the keys that keyboard_key_press
// holds and leaves the debug input recorder idle.
void IO_Shutdown();
