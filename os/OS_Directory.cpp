#include "os/OS_Directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static_assert(kOSErrorAlreadyExists == EEXIST, "EEXIST");

size_t OS_GetTempPath(char* buffer, size_t size) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
    size_t n = std::strlen(dir);
    bool slash = n > 0 && dir[n - 1] == '/';
    size_t length = n + (slash ? 0 : 1);
    if (length >= size) return length;
    std::memcpy(buffer, dir, n);
    if (!slash) buffer[n] = '/';
    buffer[length] = '\0';
    return length;
}

int OS_CreateDirectory(const char* path) { return mkdir(path, 0700) == 0 ? 0 : errno; }
