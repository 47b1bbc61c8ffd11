// The main-thread message pump: empties the main thread's queue of window and thread messages.
#pragma once

// Takes every waiting message: a window message goes to its window procedure, a thread message (no window) to
// Window_HandleThreadMessage, and WM_QUIT clears the running flag, sets the quit-seen flag and ends the pump.
// Does nothing off the main thread.
void PumpMessages();
