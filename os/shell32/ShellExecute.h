// Opening a document or URL with the desktop's default program ("open" verb), as the shell does.
#pragma once

#include <string>

// Hands the target to the desktop's opener (xdg-open, found on PATH, started with an argument list and never
// through a shell) in the working directory (null: this one). Like the shell's call it returns a value above
// 32 when a program took the target, and a value of 32 or below when the opener could not be started or reported
// that it could not open the target. The opener is waited for a few seconds at most: one still running then has
// started a program, and is left to run.
long OS_ShellOpen(const std::string& target, const char* workingDirectory);
