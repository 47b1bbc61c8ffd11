/*
 * Does directory work over POSIX calls, reporting success as a bool or as an errno value where 0
 * means done. The functions share no state and depend on no order of calls. Those that move a file
 * or prepare a private directory hold directories open as descriptors, so later steps act on the
 * directory that was opened even if its path changes meanwhile.
 */
#include "os/kernel32/OS_Directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>

static_assert(kOSErrorAlreadyExists == EEXIST, "EEXIST");

size_t OS_GetTempPath(char* buffer, size_t size) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
    size_t n = std::strlen(dir);
    bool slash = n > 0 && dir[n - 1] == '/';
    size_t length = n + (slash ? 0 : 1);
    // A result of at least size means nothing was written. For "/tmp" the length is 5 with the
    // added slash, so the buffer needs 6 bytes.
    if (length >= size) return length;
    std::memcpy(buffer, dir, n);
    if (!slash) buffer[n] = '/';
    buffer[length] = '\0';
    return length;
}

int OS_CreateDirectory(const char* path) { return mkdir(path, 0700) == 0 ? 0 : errno; }

bool OS_DirectoryExists(const char* path) {
    // Follows links, so a link to a directory counts as one.
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int OS_RemoveDirectory(const char* path) {
    struct stat st;
    if (!path || !*path) return ENOENT;
    // Looks at the entry itself, so a link to a directory gives ENOTDIR and stays in place.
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
        // The stream owns the descriptor only once fdopendir succeeds; after that closedir closes
        // it.
        close(fd);
        return false;
    }
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        OSDirectoryEntry e;
        e.name = d->d_name;
        struct stat st;
        // Describes a link rather than its target. An entry that vanished since it was read is
        // still listed, with its default flags.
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
    // A path that does not exist is no error here, so removing it again succeeds.
    std::filesystem::remove_all(path, ec);
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

namespace {

// Owns one descriptor and closes it on every return path; -1 means none. Copying is barred because
// both copies would close the same number.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int OS_MoveFileBelow(const char* dir, const char* name, const std::vector<std::string>& parts) {
    if (parts.empty()) return EINVAL;
    Fd base(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) return errno;
    struct stat st;
    if (fstatat(base.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // Each level is opened relative to the one above it and never through a link, so that no link placed on the
    // way (before or while the move runs) can lead the file elsewhere.
    int current = base.fd;
    Fd level(-1);
    // All parts but the last are directories: {"a", "b", "f"} makes a and b, then the file becomes
    // f inside b.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (mkdirat(current, parts[i].c_str(), 0700) != 0 && errno != EEXIST) return errno;
        int next = openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return errno;
        // The level above may be closed only now, after the next was opened relative to it. The
        // base is not held in level, so it stays open for the rename.
        if (level.fd >= 0) close(level.fd);
        level.fd = next;
        current = next;
    }
    // An existing target gives EEXIST instead of being overwritten.
    if (renameat2(base.fd, name, current, parts.back().c_str(), RENAME_NOREPLACE) != 0) return errno;
    return 0;
}

int OS_CreatePrivateDirectory(const char* given) {
    // Without its trailing separators: "name/" would follow a link called name.
    std::string trimmed = given;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const char* path = trimmed.c_str();
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return errno;
    // What exists there is taken only as a real directory of this user: opened without following a link, checked
    // through the descriptor, and then made private through it.
    struct stat named;
    if (lstat(path, &named) != 0) return errno;
    if (S_ISLNK(named.st_mode)) return ELOOP;
    if (!S_ISDIR(named.st_mode)) return ENOTDIR;
    Fd dir(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0) return errno;
    struct stat st;
    if (fstat(dir.fd, &st) != 0) return errno;
    // Device and inode together identify a directory, so a mismatch shows that the path named
    // something else by the time it was opened.
    if (st.st_dev != named.st_dev || st.st_ino != named.st_ino) return ELOOP;  // replaced in between
    if (st.st_uid != geteuid()) return EPERM;
    // The mask takes in the set-id and sticky bits, so a mode of 01700 is also reset to 0700.
    if ((st.st_mode & 07777) != 0700 && fchmod(dir.fd, 0700) != 0) return errno;
    return 0;
}
