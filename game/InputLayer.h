#pragma once
// Tells input what it needs of the running game: the command line's input switches, the asynchronous-event
// queue, the message pump, the clock, the game window and the game's gamepad switch (input/InputHooks.h).

void InputLayer_Install();
