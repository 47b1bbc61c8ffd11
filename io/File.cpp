/*
 * Whole-file reads and writes, existence tests and directory work on top of the OS layer.
 * Functions given a script name resolve it to a real path first and give up on an empty one,
 * except File_LoadAsync, which lets the worker report it through the callback. File_ReadAll serves
 * both direct callers and the background job, whose path is fixed before it is queued. Directory
 * creation and removal are recursive: parents are made before children, and contents are removed
 * before the directory holding them.
 */
#include "io/File.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/JobManager.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Directory.h"
#include "os/kernel32/OS_File.h"
#include "os/kernel32/OS_Process.h"

namespace {

constexpr size_t kReadStreamBuffer = 32768;

// Cut at the last '\', else at the last '/': the directory a write creates first.
std::string DirectoryToCreate(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// One queued read. It holds its own copy of the path, so the caller's name may go away once
// File_LoadAsync returns; user is handed to the callback untouched.
struct LoadJob {
    std::string path;
    FileLoadCallback callback;
    void* user;
};

void RunLoadJob(void* argument) {
    auto* job = static_cast<LoadJob*>(argument);
    uint32_t size = 0;
    // An empty path skips the read but still reaches the callback, with null and 0. An empty file
    // differs from that: it gives a real block with size 0.
    uint8_t* data = job->path.empty() ? nullptr : File_ReadAll(job->path.c_str(), &size);
    job->callback(data, data ? size : 0, job->user);
    // The job belongs to the worker once it is queued, so it is freed here, after its last use by
    // the callback.
    delete job;
}

}  // namespace

bool File_Exists(const char* path) {
    // Existence means it can be opened for reading, so a file that cannot be opened counts as
    // absent.
    FILE* f = OS_FileOpen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool File_ExistsInBundle(const char* name) {
    std::string path;
    File_GetBundlePath(&path, name);
    return !path.empty() && File_Exists(path.c_str());
}

uint8_t* File_ReadAll(const char* path, uint32_t* size) {
    FILE* f = OS_FileOpen(path, "rb");
    if (!f) return nullptr;
    // The stream uses this buffer until it is closed, so the vector has to outlive the fclose
    // below; setvbuf must also come before any other operation on the stream.
    std::vector<char> streamBuffer(kReadStreamBuffer);
    std::setvbuf(f, streamBuffer.data(), _IOFBF, streamBuffer.size());
    uint8_t* block = nullptr;
    // Stays -1 when the seek fails, which the range test below turns into a null result.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // Sizes are 32-bit signed: a larger file is not read.
    if (length >= 0 && length < INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
        // One byte extra for the closing zero: a file of 5 bytes takes 6, with block[5] set to 0,
        // so text can be used as a C string.
        const uint64_t bytes = static_cast<uint64_t>(length) + 1;
        block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
        if (block) {
            size_t got = length > 0 ? std::fread(block, 1, static_cast<size_t>(length), f) : 0;
            // A short read discards the block instead of returning part of a file. The caller's
            // size is written only on success, so it should be set beforehand if it is read after
            // a failure.
            if (got != static_cast<size_t>(length)) {
                MemoryManager::Free(block);
                block = nullptr;
            } else {
                block[length] = 0;
                if (size) *size = static_cast<uint32_t>(length);
            }
        }
    }
    std::fclose(f);
    return block;
}

bool File_WriteAll(const char* name, const void* data, size_t size) {
    std::string path;
    File_GetSavePath(&path, name);
    if (path.empty()) return false;
    std::string dir = DirectoryToCreate(path);
    // A failure here is not acted on; the open that follows then fails and gives false.
    if (!dir.empty()) Directory_CreateChecked(dir.c_str());
    FILE* f = OS_FileOpen(path.c_str(), "wb");
    if (!f) return false;
    // With size 0 data is not read, and the file is left empty.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The close must run whatever the write gave, and a failed final flush makes the whole write
    // fail.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool File_LoadAsync(const char* name, FileLoadCallback callback, void* user) {
    if (!name || !callback || !g_JobManager) return false;
    auto* job = new LoadJob{File_GetBundlePath(name), callback, user};
    // A negative answer means the job was not queued, so no worker will free it and it is deleted
    // here. After success it must not be touched, since the worker may already have deleted it.
    if (g_JobManager->Submit(RunLoadJob, job, -1, nullptr, 0, false) < 0) {
        delete job;
        return false;
    }
    return true;
}

bool File_Delete(const char* name) {
    std::string path;
    File_GetSavePath(&path, name);
    return !path.empty() && OS_FileDelete(path.c_str()) == 0;
}

FILE* File_OpenUTF8(const char* path, const char* mode) { return OS_FileOpen(path, mode); }

int File_Rename(const char* from, const char* to) { return OS_FileRename(from, to); }

bool Directory_Exists(const char* path) { return OS_DirectoryExists(path); }

bool Directory_Create(const char* path) { return path && *path && OS_CreateDirectory(path) == 0; }

bool Directory_CreateChecked(const char* path) {
    if (!path || !*path) return false;
    if (Directory_Exists(path)) return true;
    std::string parent = Path_GetDirectory(path, false);
    // Works upwards until a directory exists: for "/s/a/b" with only "/s" present, the call for
    // "/s/a" finds "/s", creates "/s/a", and then "b" is created. The comparison with path
    // prevents endless recursion.
    if (!parent.empty() && parent != path && !Directory_CreateChecked(parent.c_str())) return false;
    // Tested again because a path with a trailing separator, such as "a/b/", has "a/b" as its
    // parent and so has just been created.
    if (Directory_Exists(path)) return true;
    int error = OS_CreateDirectory(path);
    if (error == 0 || Directory_Exists(path)) return true;
    g_DebugConsole.Output("Error creating directory %s (error code %u)\n", path, static_cast<unsigned>(error));
    return false;
}

namespace {

// Empties the directory; false when something in it could not be removed (the walk stops there).
bool DestroyContents(const std::string& dir) {
    std::vector<OSDirectoryEntry> entries;
    if (!OS_ListDirectory(dir.c_str(), &entries)) return false;
    for (const OSDirectoryEntry& e : entries) {
        std::string path = dir + "/" + e.name;
        // A link to a directory goes to the other branch and is deleted as an entry, so its target
        // keeps its files.
        if (e.directory && !e.link) {
            // Depth first, because a directory can be removed only once it is empty.
            if (!DestroyContents(path) || OS_RemoveDirectory(path.c_str()) != 0) return false;
        } else if (OS_FileDelete(path.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

void Directory_Destroy(const char* path) {
    if (!path || !*path) return;
    std::string dir = path;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // A link is never a directory to empty: only what is really there is removed.
    if (!OS_DirectoryExists(dir.c_str()) || OS_IsSymbolicLink(dir.c_str())) return;
    // If something could not be removed the directory stays, but what the walk already deleted is
    // gone; no error is reported.
    if (DestroyContents(dir)) OS_RemoveDirectory(dir.c_str());
}

std::string GetWorkingDirectory() { return OS_GetCurrentDirectory(); }

std::string Filename_Ext(const char* name) {
    if (!name) return std::string();
    // Only the last dot counts: "a.tar.gz" gives ".gz".
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(dot) : std::string();
}

std::string Path_GetDirectory(const char* name, bool keepSeparator) {
    if (!name) return std::string();
    std::string s = name;
    size_t cut = s.find_last_of("\\/");
    // "maps/one" gives "maps", or "maps/" with keepSeparator. "/one" gives "", which is what ends
    // the climb in Directory_CreateChecked.
    if (cut == std::string::npos || cut == 0) return std::string();
    return s.substr(0, keepSeparator ? cut + 1 : cut);
}

std::string File_ResolveGameFile(const char* path) {
    // The game data file lies in the game's folder by definition (that folder is taken from its path), so its
    // read location is the path itself; the player's own argument is not held to the rules of a game's names.
    if (!path || File_Exists(path)) return path ? path : "";
    g_StartupLog->Output("not in bundle\n");
    std::string save = File_GetSavePath(path);
    return !save.empty() && File_Exists(save.c_str()) ? save : std::string(path);
}
