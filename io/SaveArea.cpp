#include "io/SaveArea.h"

// The file sandbox and its save area are not built yet: no name can be placed and nothing is written.
std::string File_GetSavePath(const char*) { return std::string(); }

bool File_WriteAll(const char*, const void*, size_t) { return false; }
