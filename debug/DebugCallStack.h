#pragma once
// The script call stack as texts: the positions from the innermost outwards (the top frame's current position,
// that frame's nested script calls from the newest, then the next frame and so on), each "name:line", or the
// name alone for a position without line information.
#include <cstdint>
#include <string>
#include <vector>

struct RValue;

// At most maximum positions.
std::vector<std::string> Debug_CallStackPositions(int32_t maximum);
// The core of debug_get_callstack([maximum]): an array of the positions (at most maximum, 100 when negative)
// followed by the number 0.
void Debug_GetCallStack(RValue* result, int32_t maximum);
// The call stack as one text, "name:line\n" per position (line -1 without line information), or
// "allocated_outside_vm:-1" while no script runs; the caller frees it with MemoryManager::Free.
char* Script_GetCallStackText();
