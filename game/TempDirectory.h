// The temporary directory made at start-up (temp_directory), removed at shut-down when it was made.
#pragma once

#include <cstdint>

constexpr int kTempDirectoryPathSize = 260;

// The path with a trailing '/'; empty when there is none.
extern char g_TempDirectory[kTempDirectoryPathSize];
extern bool g_TempDirectoryMade;

// Makes "<temporary folder><name>.<seconds>/" (the game name, else "Brickvane"; the current time in
// seconds, counted up while the name is taken) and adds it to both allow lists of the file sandbox.
// Failures are printed and leave no temporary directory.
void TempDirectory_Init(const char* gameName = nullptr);
// The same in a given folder at a given time (the folder ends in '/'); true when made.
bool TempDirectory_Make(const char* tempPath, const char* gameName, int64_t seconds);
// Shut-down: removes the directory with everything in it when it was made, and forgets it.
void TempDirectory_Remove();
