/*
 * Wraps the POSIX file calls so that callers get plain results and error numbers. Opening and
 * whole-file reading share one approach: open without blocking, check with fstat on the descriptor
 * itself that it is a regular file, and only then truncate or read. Checking the descriptor rather
 * than the path means the file examined is the file used. The opener and the yes/no tests leave
 * their error in errno, while the integer functions return it directly.
 */
#include "os/kernel32/OS_File.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace {

constexpr mode_t kNewFileMode = 0600;

}  // namespace

FILE* OS_FileOpen(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    bool read = false, write = false, append = false, update = false;
    for (const char* m = mode; *m; ++m) {
        if (*m == 'r') read = true;
        if (*m == 'w') write = true;
        if (*m == 'a') append = true;
        if (*m == '+') update = true;
    }
    // The three flags add up as integers, so exactly one of r, w and a must appear: "rw" gives 2
    // and "b" gives 0, and both are refused with EINVAL. Other letters such as 'b' are ignored.
    if (read + write + append != 1) {
        errno = EINVAL;
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (read)
        flags |= update ? O_RDWR : O_RDONLY;
    else
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | (append ? O_APPEND : 0);
    // Opened non-blocking so that a FIFO or a device cannot stall the player; only a regular file is kept, and
    // it is truncated only once it is known to be one.
    int fd = open(path, flags, kNewFileMode);
    if (fd < 0) return nullptr;
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // The error is picked before close, which may itself change errno. The same saving is done
        // on the later failure paths.
        int e = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = e;
        return nullptr;
    }
    // Truncation waits until here because O_TRUNC in open would act before the file type is known.
    if (write && ftruncate(fd, 0) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return nullptr;
    }
    // Non-blocking mode was only needed for the open, so the stream gets a descriptor with
    // ordinary blocking behaviour.
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    // fdopen takes the stdio form of the same access (it never truncates).
    const char* stdioMode = read ? (update ? "r+b" : "rb") : append ? (update ? "a+b" : "ab") : (update ? "w+b" : "wb");
    FILE* f = fdopen(fd, stdioMode);
    // A failed fdopen does not take over the descriptor, so it is closed here; after success,
    // fclose on the stream closes it.
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

bool OS_FileStat(const char* path, OSFileInfo* info) {
    *info = OSFileInfo{};
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return false;
    info->exists = true;
    info->directory = S_ISDIR(st.st_mode);
    info->regular = S_ISREG(st.st_mode);
    info->readOnly = (st.st_mode & S_IWUSR) == 0;
    info->size = static_cast<int64_t>(st.st_size);
    return true;
}

bool OS_PathPresent(const char* path) {
    struct stat st;
    return path && *path && lstat(path, &st) == 0;
}

bool OS_IsSymbolicLink(const char* path) {
    struct stat st;
    return path && *path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

int OS_FileDelete(const char* path) {
    struct stat st;
    if (!path || !*path) return ENOENT;
    // lstat looks at the link itself, so a link to a directory passes the directory test below and
    // is unlinked, leaving its target alone.
    if (lstat(path, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return unlink(path) == 0 ? 0 : errno;
}

int OS_FileRename(const char* from, const char* to) {
    if (!from || !*from || !to || !*to) return ENOENT;
    return rename(from, to) == 0 ? 0 : errno;
}

std::string OS_ResolveLinks(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::string();
    // The longest prefix that exists (lstat: a dangling link exists and then fails to resolve below).
    std::string prefix = path;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    struct stat st;
    // Cuts one component at a time until something exists. For "/a/b/c" with only "/a" present,
    // the prefix goes "/a/b/c", "/a/b", "/a"; the root is never cut away.
    while (prefix.size() > 1 && lstat(prefix.c_str(), &st) != 0) {
        size_t cut = prefix.find_last_of('/');
        prefix.resize(cut == 0 ? 1 : cut);
    }
    char* real = realpath(prefix.c_str(), nullptr);
    if (!real) return std::string();
    std::string out = real;
    std::free(real);
    std::string rest = path.substr(prefix.size());
    if (!rest.empty() && rest[0] != '/' && out != "/") out += '/';
    // When the prefix resolves to the root, the remainder brings its own slash, so "/" plus "/x"
    // becomes "/x" and not "//x".
    if (out == "/" && !rest.empty() && rest[0] == '/') out.clear();
    out += rest;
    return out.empty() ? std::string("/") : out;
}

int OS_LastError() { return errno; }

int OS_ReadRegularFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* out) {
    out->clear();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    // Closes the descriptor on every return below. The returned errno is copied before this
    // destructor runs, so close cannot alter it.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > maxBytes) return EFBIG;
    try {
        out->reserve(static_cast<size_t>(size) + 1);  // room for a terminator the caller may add without a copy
        out->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, out->data() + got, static_cast<size_t>(size) - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            out->clear();
            return error;
        }
        if (n == 0) break;  // the file shrank while it was read
        got += static_cast<size_t>(n);
    }
    // Drops the unread tail when the file shrank: 60 bytes read of an expected 100 leave 60.
    out->resize(got);
    return 0;
}
