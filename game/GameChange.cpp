/*
 * Replaces the running game with a new process of the same executable while keeping the window's
 * look across the change. Window state goes into a shared block, whose handle the successor
 * receives through an environment variable and by inheritance. The script's parameters are split
 * into tokens and the files they name are checked against the allowed folders before the start.
 * After a successful start this process frees its resources, waits until the shared present count
 * moves, the successor ends or time runs out, and then exits. A failed start returns to the
 * running game instead.
 */
#include "game/GameChange.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "graphics/backend/Display.h"
#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "game/ProgramEntry.h"
#include "game/SharedTavellBlock.h"
#include "game/TempDirectory.h"
#include "core/Timing.h"
#include "game/Display.h"
#include "game/Window.h"
#include "os/kernel32/OS_Paths.h"
#include "graphics/GR_D3D.h"
#include "graphics/VertexBuffer.h"
#include "os/kernel32/OS_Process.h"
#include "os/user32/User32.h"
#include "script/GC.h"
#include "script/Variable.h"

namespace {

constexpr int64_t kHandoverPollMicroseconds = 1000;

// The size of the monitor that holds most of the window; false without a window or a monitor.
bool MonitorSizeOfWindow(int32_t* width, int32_t* height) {
    RECT outer;
    if (!g_Window.handle || !GetWindowRect(g_Window.handle, &outer)) return false;
    std::vector<double> monitors;
    int32_t n = Display_GetMonitorRects(outer.left, outer.top, outer.right, outer.bottom, &monitors);
    int32_t best = Window_FindBestMonitor(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, n,
                                          monitors.data(), true);
    if (best < 0) return false;
    // Each monitor fills eight doubles, and its rectangle is read from the last four: monitor 1
    // starts at index 8, and edges 0, 0, 1920, 1080 give 1920 by 1080.
    const double* m = &monitors[size_t(best) * 8];
    *width = int32_t(m[6] - m[4]);
    *height = int32_t(m[7] - m[5]);
    return *width > 0 && *height > 0;
}

}  // namespace

void GameChange_LeaveExclusiveFullscreen() {
    // Borderless fullscreen needs no mode switch, so it is left alone like a plain window.
    if (!g_SharedBlock->fullscreen || g_SharedBlock->borderlessFullscreen) return;
    g_DebugConsole.Output("WARNING: game_change() called while in full-screen mode! This will not transition "
                          "cleanly due to mode switching. Use of windowed/borderless full-screen is suggested "
                          "instead.");
    Window_SetFullscreen(false);
    Window_SetShowBorder(false);
    GR_ResetDisplay();
    Window_SetPosition(0, 0);
    int32_t width = 0, height = 0;
    if (MonitorSizeOfWindow(&width, &height)) Window_SetSize(width, height);
    // The window has just left the mode, but the block must go on saying fullscreen so that the
    // choice is not lost with the handover.
    g_SharedBlock->fullscreen = 1;
}

void GameChange_WriteWindowState() {
    SharedTavellBlock* block = g_SharedBlock;
    HWND w = g_Window.handle;
    // Without a window the block keeps what it held.
    if (!w) return;
    RECT client;
    if (GetClientRect(w, &client)) {
        block->clientWidth = client.right - client.left;
        block->clientHeight = client.bottom - client.top;
        POINT corner = {0, 0};
        if (ClientToScreen(w, &corner)) {
            block->clientLeft = corner.x;
            block->clientTop = corner.y;
        }
    } else {
        g_DebugConsole.Output("GetClientRect failed (%d)\n", int(GetLastError()));
    }
    // The remembered windowed size lives in the block already (the window module keeps it there).
    block->handoverStyle = uint32_t(GetWindowLongPtrW(w, GWL_STYLE)) & ~uint32_t(WS_VISIBLE);
    block->currentStyle = g_Window.style;
    block->borderlessStyle = g_Window.borderlessStyle;
    block->borderedStyle = g_Window.borderedStyle;
    WINDOWPLACEMENT placement;
    static_assert(sizeof(placement) == sizeof(block->windowPlacement), "placement size");
    std::memset(&placement, 0, sizeof(placement));
    // The call requires the length to be set beforehand. It is set again afterwards so that the
    // copied bytes carry it whatever the call wrote.
    placement.length = sizeof(placement);
    if (GetWindowPlacement(w, &placement)) {
        placement.length = sizeof(placement);
        std::memcpy(block->windowPlacement, &placement, sizeof(placement));
    }
}

std::vector<std::string> GameChange_SplitParameters(const char* parameters) {
    std::vector<std::string> out;
    if (!parameters) return out;
    // Unsigned bytes keep UTF-8 text above 127 from comparing as negative and being taken for a
    // separator.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(parameters);
    while (*p) {
        while (*p >= 1 && *p <= 32) ++p;
        if (!*p) break;
        std::string token;
        bool quoted = false;
        // Quotes are dropped and only switch the splitting off, even inside a token: a"b c"d gives
        // the one token ab cd. A pair of quotes alone gives an empty token, and an unclosed quote
        // runs to the end of the text.
        for (; *p && (quoted || *p > 32); ++p) {
            if (*p == '"') quoted = !quoted;
            else token.push_back(char(*p));
        }
        out.push_back(std::move(token));
    }
    return out;
}

namespace {

namespace fs = std::filesystem;

// How many value tokens an option of the command line takes, and whether they name a file (the parser's table).
struct OptionValues {
    int count;
    bool namesFile;  // the first value
};

OptionValues ValuesOf(const std::string& option) {
    static const char* const kFileOptions[] = {"-minidumpdir", "-game",   "-exit",   "-dir",        "-zqdebugpath",
                                               "-record",      "-playback", "-output", "-debugoutput"};
    for (const char* o : kFileOptions)
        if (option == o) return {1, true};
    if (option == "-profiledump") return {2, true};
    if (option == "-sleepmargin" || option == "-monitor") return {1, false};
    return {0, false};
}

// The real path of a file that may not exist yet: the links of the part that exists are resolved.
bool RealPath(const fs::path& path, fs::path* out) {
    std::error_code ec;
    *out = fs::weakly_canonical(path, ec);
    return !ec;
}

bool Inside(const fs::path& real, const fs::path& folder) {
    const fs::path relative = real.lexically_relative(folder);
    // The first path component decides: /g/data against /g gives "data" and is inside, /h gives
    // "../h" and is not. The folder itself gives "." and counts as inside, which lets a directory
    // option name it.
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::vector<std::string> GameChange_SafeArguments(const std::vector<std::string>& arguments,
                                                  const std::string& workingDirectory,
                                                  const std::vector<std::string>& allowedFolders) {
    std::vector<fs::path> folders;
    for (const std::string& f : allowedFolders) {
        fs::path real;
        // Folders that are empty, relative or cannot be resolved are left out. If none remains,
        // options that name a file are refused.
        if (!f.empty() && fs::path(f).is_absolute() && RealPath(f, &real)) folders.push_back(real);
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < arguments.size();) {
        const std::string& token = arguments[i];
        const OptionValues values = ValuesOf(token);
        // An option at the end of the list may lack its values: with "-game" as the last token the
        // remainder is 0, which prevents a read past the end.
        const size_t taken = std::min<size_t>(values.count, arguments.size() - i - 1);
        if (!values.namesFile || taken == 0 || arguments[i + 1].empty()) {
            for (size_t k = 0; k <= taken; ++k) out.push_back(arguments[i + k]);
            // Values are stepped over with their option, so a value that looks like an option is
            // not examined as one.
            i += taken + 1;
            continue;
        }
        std::string named = arguments[i + 1];
        for (char& c : named)
            if (c == '\\') c = '/';
        fs::path real;
        // A relative name is resolved from the directory the successor will run in, not from this
        // process's own; an absolute name replaces that directory in the join.
        bool allowed = RealPath(fs::path(workingDirectory) / named, &real);
        if (allowed) {
            allowed = false;
            for (const fs::path& folder : folders) allowed = allowed || Inside(real, folder);
        }
        if (allowed) {
            // The successor gets the path as checked, so that it cannot resolve to another place than this one.
            out.push_back(token);
            out.push_back(real.string());
            for (size_t k = 2; k <= taken; ++k) out.push_back(arguments[i + k]);
        } else {
            g_DebugConsole.Output("game_change() - refusing %s \"%s\": a file it names must lie in the game's folder "
                                  "or its save area\n",
                                  token.c_str(), arguments[i + 1].c_str());
        }
        // A refused option takes its values with it. Otherwise a leftover value, such as the
        // second one of -profiledump, would reach the successor as a token of its own.
        i += taken + 1;
    }
    return out;
}

bool GameChange_StartSuccessor(const char* parameters, const char* workingDirectory, int* processId,
                               uint32_t* notedPresentCount) {
    if (!parameters) parameters = "";
    if (!workingDirectory) workingDirectory = "";
    std::string executable = OS_GetExecutablePath();
    if (executable.empty() || executable.size() >= PATH_MAX) return false;

    // The given text is appended to the current directory as it stands.
    std::string directory = OS_GetCurrentDirectory() + workingDirectory;
    g_DebugConsole.Output("Setting workingdir to %s\n", directory.c_str());

    // The state is recorded before the fullscreen exit below moves and resizes the window.
    GameChange_WriteWindowState();

    // The successor runs from the moment it is started, so the window leaves exclusive fullscreen before.
    GameChange_LeaveExclusiveFullscreen();

    // The variable tells the successor the handle's number, and the inherit list below makes that
    // handle valid in it; both use the same condition.
    if (g_GameChangeAvailable && g_SharedBlockHandle >= 0) {
        char handle[32];
        SharedTavellBlock_FormatHandle(g_SharedBlockHandle, handle, sizeof(handle));
        OS_SetEnvironmentVariable(kSharedBlockHandleVariable, handle);
    }
    *notedPresentCount = SharedTavellBlock_PresentCount();

    // The parameters come from the game: the files they name are kept to the game's own folders.
    std::vector<std::string> arguments = GameChange_SafeArguments(GameChange_SplitParameters(parameters), directory,
                                                                  {GetProgramDirectory(), GetSavePrefix()});
    arguments.insert(arguments.begin(), executable);
    std::vector<int> inherit;
    if (g_GameChangeAvailable && g_SharedBlockHandle >= 0) inherit.push_back(g_SharedBlockHandle);

    int pid = -1;
    // An overlong directory is turned into an error code so that it shares the failure path, which
    // also removes the variable.
    int error = directory.size() >= PATH_MAX
                    ? ENAMETOOLONG
                    : OS_Process_Spawn(executable.c_str(), arguments, directory.c_str(), inherit, &pid);
    if (error != 0) {
        g_DebugConsole.Output("CreateProcess() failed with error code: 0x%x\n", unsigned(error));
        OS_RemoveEnvironmentVariable(kSharedBlockHandleVariable);
        return false;
    }
    // The variable served only this start.
    OS_RemoveEnvironmentVariable(kSharedBlockHandleVariable);
    g_SharedBlock->successorThreadId = uint32_t(pid);
    *processId = pid;
    return true;
}

GameChangeWait GameChange_WaitForSuccessor(int processId, uint32_t noted, int64_t timeoutMicroseconds) {
    int64_t start = Timing_Microseconds();
    for (;;) {
        // The noted count was read before the start, so even a very quick first present shows up
        // as a difference.
        if (SharedTavellBlock_PresentCount() != noted) return kGameChangeWait_Presented;
        if (!OS_Process_IsRunning(processId)) {
            // It may have presented just before it ended.
            return SharedTavellBlock_PresentCount() != noted ? kGameChangeWait_Presented : kGameChangeWait_SuccessorEnded;
        }
        // The time is checked after the count and the process, so they are looked at once even
        // with a timeout of zero.
        if (Timing_Microseconds() - start >= timeoutMicroseconds) return kGameChangeWait_TimedOut;
        Timing_Sleep(kHandoverPollMicroseconds, false);
    }
}

void Game_ChangeRelaunch(const char* parameters, const char* workingDirectory) {
    int pid = -1;
    uint32_t noted = 0;
    // Nothing has been released yet at this point, so the game can carry on when no successor
    // started.
    if (!GameChange_StartSuccessor(parameters, workingDirectory, &pid, &noted)) return;

    // This game's resources go while the successor loads.
    Audio_Quit();
    GR_D3D_Shutdown();
    VertexBuffer_FreeAll();
    // Globals and data structures let go of their values before the full collection, so that it
    // can reclaim what they alone kept alive.
    Variable_ReleaseGlobalValues();
    DS_DestroyAll();
    GC_CollectAll();
    GC_SettleBackground();

    // This process ends below, without its shut-down: its temporary directory goes now.
    TempDirectory_Remove();
    // There is no way back to the game once its resources are gone, so the outcomes differ only in
    // message and exit code. The cases have no break and rely on OS_Process_Exit not returning.
    switch (GameChange_WaitForSuccessor(pid, noted, kGameChangeHandoverTimeoutMicroseconds)) {
    case kGameChangeWait_Presented:
        OS_Process_Exit(0);
    case kGameChangeWait_TimedOut:
        g_DebugConsole.Output("game_change() - the new player has not shown its window; ending this one\n");
        OS_Process_Exit(0);
    case kGameChangeWait_SuccessorEnded:
        g_DebugConsole.Output("game_change() - the new player ended before it showed its window\n");
        OS_Process_Exit(1);
    }
}
