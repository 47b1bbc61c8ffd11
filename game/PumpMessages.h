// The main-thread message pump: empties the main thread's queue of window and thread messages.
#pragma once

// Does nothing off the main thread.
void PumpMessages();
