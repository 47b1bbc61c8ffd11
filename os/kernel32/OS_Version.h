#pragma once
// The operating system's version.

// The kernel release's major and minor numbers; false when the system does not answer.
bool OS_GetVersion(int* major, int* minor);
