#pragma once
// Notices queued for the remote debugger (sent with its next status reply).
#include <cstdint>

// Queues a notice of that kind (1: output messages, 2: game events, 4: graphics events) for the debugger. At most
// 4,096 notices wait; further ones are dropped until the next status reply empties the queue. Texts are kept to
// 511 characters.
void Debug_QueueMessage(int32_t kind, const char* text);
