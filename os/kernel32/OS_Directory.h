// The temporary folder and directories on this platform: creation, tests, listing and removal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes the temporary folder ($TMPDIR when it is an absolute path, else /tmp) with a trailing '/'.
// Returns the length of the path; when that is size or more, the buffer holds nothing usable and the
// result tells how much room the path needs (less its terminating NUL).
size_t OS_GetTempPath(char* buffer, size_t size);
// Makes one directory, readable and writable by this user only. 0, or the system error (EEXIST when
// something of that name exists already).
int OS_CreateDirectory(const char* path);
// Removes a directory and everything in it (links are removed, never followed). True when nothing is left.
bool OS_RemoveDirectoryTree(const char* path);
// The system error code of "already exists".
constexpr int kOSErrorAlreadyExists = 17;
// True when the path names a directory (following symbolic links).
bool OS_DirectoryExists(const char* path);
// Removes one empty directory (not a link to one). 0 or the system error.
int OS_RemoveDirectory(const char* path);

// One entry of a directory listing, as the entry itself is (a symbolic link is not followed).
struct OSDirectoryEntry {
    std::string name;
    bool directory = false;
    bool link = false;
    bool readOnly = false;  // its owner may not write it
};
// The entries of a directory without "." and ".."; false when it cannot be listed.
bool OS_ListDirectory(const char* path, std::vector<OSDirectoryEntry>* entries);

// Moves the regular file `name` of directory `dir` to the path made of `parts` below the same directory, making
// the missing directories on the way (for this user only). Nothing is followed through a link: the file and each
// directory on the way must not be one. An existing target is never replaced. 0, or the system error (ELOOP or
// ENOTDIR for a link on the way, EEXIST for an existing target, EINVAL for a file that is not regular).
int OS_MoveFileBelow(const char* dir, const char* name, const std::vector<std::string>& parts);

// Makes the directory (one level) for this user only, or accepts the one that exists there when it is a real
// directory (not a link) owned by this user, which then becomes readable and writable by this user only. 0, or
// the system error (ELOOP for a link, ENOTDIR for another kind of file, EPERM for one owned by someone else).
int OS_CreatePrivateDirectory(const char* path);
