#pragma once
// The small file and directory functions every file built-in and many other parts of the player use: whole-file
// reads and writes, existence tests, deletion, renaming, directory creation and removal, and the extension and
// directory of a name. Only File_WriteAll, File_Delete, File_ExistsInBundle and File_LoadAsync apply a path rule
// (io/FileSandbox.h); the others work on the path they are given.
#include <cstdint>
#include <cstdio>
#include <string>

// True when the file opens for binary reading (it is closed again).
bool File_Exists(const char* path);
// File_Exists of the name's read path.
bool File_ExistsInBundle(const char* name);
// A new block (MemoryManager, the caller frees it) of size + 1 bytes: the whole file and a zero byte; the size is
// stored when asked. Null when the file does not open or is too large for a 32-bit size.
uint8_t* File_ReadAll(const char* path, uint32_t* size = nullptr);
// Writes the bytes to the name's write path, creating its directories first; true when the file opened and
// every byte was written.
bool File_WriteAll(const char* name, const void* data, size_t size);
// Reads the whole file at the name's read path on a worker and calls back there with (block or null, size,
// user); the callback owns the block. False when the name or the callback is null or the job was not queued.
using FileLoadCallback = void (*)(uint8_t* data, uint32_t size, void* user);
bool File_LoadAsync(const char* name, FileLoadCallback callback, void* user);
// Deletes the file at the name's write path; true on success.
bool File_Delete(const char* name);
// The stdio stream of the path with that mode (no rule applied); only regular files open.
FILE* File_OpenUTF8(const char* path, const char* mode);
// Renames the file (no rule applied); 0 on success.
int File_Rename(const char* from, const char* to);

bool Directory_Exists(const char* path);
// Creates one directory (its parent must exist); true on success.
bool Directory_Create(const char* path);
// Creates the directory and any missing parents; true when it exists afterwards. A failure prints
// "Error creating directory %s (error code %u)" on the debug console.
bool Directory_CreateChecked(const char* path);
// Removes the directory with everything in it; a symbolic link inside is removed, never followed.
void Directory_Destroy(const char* path);

// The current directory.
std::string GetWorkingDirectory();
// From the name's last '.' (included) to its end; "" when it has none.
std::string Filename_Ext(const char* name);
// The part of the name before its last '\' or '/', with that separator when keepSeparator is set; "" when the
// name has neither or that part is empty.
std::string Path_GetDirectory(const char* name, bool keepSeparator);

// The location the game data file is read from: the path itself when the file exists there, else its save-area
// path when the file exists there ("not in bundle" on the start-up log); else the path as given.
std::string File_ResolveGameFile(const char* path);
