// The debugger output string channel. Linux has no system-wide debugger log, so the text goes
// to standard error, where an attached debugger or the terminal shows it.
#pragma once

void OutputDebugStringA(const char* text);
