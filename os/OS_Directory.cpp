/*
 * Provides independent directory operations built on POSIX calls and std::filesystem, from finding
 * the temporary directory to listing and removing a tree, which share no state and report system
 * errors as an errno value or as false.
 */
#include "os/OS_Directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(kOSErrorAlreadyExists == EEXIST, "EEXIST");

size_t OS_GetTempPath(char* buffer, size_t size) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
    size_t n = std::strlen(dir);
    bool slash = n > 0 && dir[n - 1] == '/';
    size_t length = n + (slash ? 0 : 1);
    // Too small a buffer stays untouched, and the length without the terminator is returned:
    // "/tmp/" returns 5 and needs a size of 6.
    if (length >= size) return length;
    std::memcpy(buffer, dir, n);
    if (!slash) buffer[n] = '/';
    buffer[length] = '\0';
    return length;
}

int OS_CreateDirectory(const char* path) { return mkdir(path, 0700) == 0 ? 0 : errno; }

bool OS_DirectoryExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int OS_RemoveDirectory(const char* path) {
    struct stat st;
    if (!path || !*path) return ENOENT;
    // lstat does not follow links, so a link to a directory gives ENOTDIR and its target is left
    // alone.
    if (lstat(path, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return rmdir(path) == 0 ? 0 : errno;
}

bool OS_ListDirectory(const char* path, std::vector<OSDirectoryEntry>* entries) {
    entries->clear();
    if (!path || !*path) return false;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // fdopendir takes over fd only on success; from then on closedir closes it.
        close(fd);
        return false;
    }
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        OSDirectoryEntry e;
        e.name = d->d_name;
        struct stat st;
        // Looked up relative to the open directory, without following links; an entry that cannot
        // be examined is still listed, with its default flags.
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.directory = S_ISDIR(st.st_mode);
            e.link = S_ISLNK(st.st_mode);
            e.readOnly = (st.st_mode & S_IWUSR) == 0;
        }
        entries->push_back(std::move(e));
    }
    closedir(dir);
    return true;
}

bool OS_RemoveDirectoryTree(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
