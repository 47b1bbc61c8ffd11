#include "debug/DebugMessages.h"

// The debugger protocol does not send notices yet: with nobody to receive it, a notice is dropped.
void Debug_QueueMessage(int32_t, const char*) {}
