// The temporary folder and directory creation on this platform.
#pragma once

#include <cstddef>

// Writes the temporary folder ($TMPDIR when it is an absolute path, else /tmp) with a trailing '/'.
// Returns the length of the path; when that is size or more, the buffer holds nothing usable and the
// result tells how much room the path needs (less its terminating NUL).
size_t OS_GetTempPath(char* buffer, size_t size);
// Makes one directory, readable and writable by this user only. 0, or the system error (EEXIST when
// something of that name exists already).
int OS_CreateDirectory(const char* path);
// The system error code of "already exists".
constexpr int kOSErrorAlreadyExists = 17;
