/*
 * Takes the first two numbers of the kernel release: "6.8.0-generic" gives 6 and 8.
 */
#include "os/kernel32/OS_Version.h"

#include <sys/utsname.h>

#include <cstdio>

bool OS_GetVersion(int* major, int* minor) {
    struct utsname u;
    if (uname(&u) != 0) return false;
    return std::sscanf(u.release, "%d.%d", major, minor) == 2;
}
