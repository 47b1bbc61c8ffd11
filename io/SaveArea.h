#pragma once
// The game's save area: where a file name that a script passes is written.
#include <cstddef>
#include <string>

// The path in the save area for a file name ("" when the name cannot be placed there).
std::string File_GetSavePath(const char* fileName);
// Writes the bytes to the path, replacing the file; false when it could not be written.
bool File_WriteAll(const char* path, const void* data, size_t size);
