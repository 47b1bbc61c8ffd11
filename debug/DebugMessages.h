#pragma once
// Notices queued for the remote debugger (sent with its next service).
#include <cstdint>

// Queues a notice of that kind (2: game state) for the connected debugger.
void Debug_QueueMessage(int32_t kind, const char* text);
