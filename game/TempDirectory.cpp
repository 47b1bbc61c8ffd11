/*
 * Creates one folder for the run, records its path in g_TempDirectory and opens it to sandboxed
 * reading and writing. TempDirectory_Init finds the parent folder and hands it to
 * TempDirectory_Make, which does the rest. g_TempDirectoryMade is set once the folder exists, and
 * TempDirectory_Remove does nothing without it, so a failed start-up leaves nothing to delete.
 */
#include "game/TempDirectory.h"

#include <cstdio>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Directory.h"
#include "os/kernel32/OS_Time.h"

char g_TempDirectory[kTempDirectoryPathSize] = {};
bool g_TempDirectoryMade = false;

namespace {
constexpr int64_t kTempDirectoryMaxTries = 100000;
}

bool TempDirectory_Make(const char* tempPath, const char* gameName, int64_t seconds) {
    const char* name = gameName && *gameName ? gameName : "Brickvane";
    char path[kTempDirectoryPathSize];
    // Bounded, so that a folder crowded with taken names cannot keep start-up looping.
    for (int64_t n = seconds, tries = 0;; ++n, ++tries) {
        int length = std::snprintf(path, sizeof(path), "%s%s.%lld/", tempPath, name, static_cast<long long>(n));
        // snprintf returns the length the full text needs, so 260 or more means that the path was
        // cut; a cut path must not be created.
        if (length < 0 || length >= int(sizeof(path))) {
            g_DebugConsole.Output("Unable to create temporary directory - buffer too short for GetTempPath() path\n");
            return false;
        }
        int error = OS_CreateDirectory(path);
        if (error == 0) break;
        // A taken name alone leads to another try: when 1000 is taken, 1001 follows. Other errors
        // end the search at once.
        if (error != kOSErrorAlreadyExists || tries >= kTempDirectoryMaxTries) {
            g_DebugConsole.Output("Unable to create temporary directory %s (%u)\n", path, unsigned(error));
            return false;
        }
    }
    std::memcpy(g_TempDirectory, path, sizeof(path));
    g_TempDirectoryMade = true;
    // File operations may use it like the save area.
    PathList_Add(&g_FileSandbox.readList, g_TempDirectory, true);
    PathList_Add(&g_FileSandbox.writeList, g_TempDirectory, true);
    return true;
}

void TempDirectory_Init(const char* gameName) {
    char tempPath[kTempDirectoryPathSize + 1];
    size_t length = OS_GetTempPath(tempPath, sizeof(tempPath));
    if (length == 0) {
        g_DebugConsole.Output("Unable to create temporary directory - GetTempPath() failed with error %u\n", 0u);
        return;
    }
    if (length >= sizeof(tempPath)) {
        g_DebugConsole.Output("Unable to create temporary directory - buffer too short for GetTempPath() path\n");
        return;
    }
    TempDirectory_Make(tempPath, gameName, OS_TimeSeconds());
}

void TempDirectory_Remove() {
    if (!g_TempDirectoryMade) return;
    if (!OS_RemoveDirectoryTree(g_TempDirectory))
        g_DebugConsole.Output("Unable to remove temporary directory %s\n", g_TempDirectory);
    // The path is forgotten even when the removal failed, so a second call does nothing.
    g_TempDirectoryMade = false;
    g_TempDirectory[0] = '\0';
}
