#pragma once
// Files on this platform: opening without ever blocking on special files, the modes of the files the player
// makes, what a path is, deletion, renaming, and the resolution of symbolic links.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a path names, following symbolic links.
struct OSFileInfo {
    bool exists = false;
    bool directory = false;
    bool regular = false;
    bool readOnly = false;  // its owner may not write it (the mode, whoever asks)
    int64_t size = 0;
};

// Opens a regular file with a C mode text ("rb", "wb", "ab", "r+b", "w+b" ...). A file it creates is readable and
// writable by this user only (0600); an existing file keeps its mode. Anything that is not a regular file
// (a directory, a FIFO, a device) is refused without blocking and without being truncated: null.
FILE* OS_FileOpen(const char* path, const char* mode);
// Reads a whole regular file into out. The file is opened without blocking and refused unless it is a regular
// file (a directory, FIFO, socket or device is never read or waited on); at most the size it had when opened is
// read, and a file larger than maxBytes is refused. 0, or the system error: EISDIR for a directory, EINVAL for
// another kind of file that is not regular, EFBIG past maxBytes, ENOMEM when the memory could not be had. out
// has room for one more byte.
int OS_ReadRegularFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* out);
// False when nothing exists at the path (a dangling link counts as nothing).
bool OS_FileStat(const char* path, OSFileInfo* info);
// True when something exists at the path itself, a dangling symbolic link included.
bool OS_PathPresent(const char* path);
// True when the path itself is a symbolic link.
bool OS_IsSymbolicLink(const char* path);
// Deletes a file or a symbolic link (never what a link points to); not a directory. 0 or the system error.
int OS_FileDelete(const char* path);
// Renames a file or directory, replacing an existing file at the new path. 0 or the system error.
int OS_FileRename(const char* from, const char* to);
// The path with every symbolic link of its existing part resolved: the real path of its longest existing
// prefix followed by the remaining components as given. The path must be absolute and normalised (no "." or
// ".." components). "" when a link on the way cannot be resolved (dangling, a loop, no permission).
std::string OS_ResolveLinks(const std::string& path);
// The error code of the last failed call of this thread.
int OS_LastError();
