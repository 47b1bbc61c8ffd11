#include "game/ProgramEntry.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "game/ActiveLists.h"
#include "game/CommandLine.h"
#include "game/CrashHandler.h"
#include "game/FrameTimer.h"
#include "datafile/GEN8.h"
#include "game/MainLoop.h"
#include "game/OptionsIni.h"
#include "debug/DebugOverlay.h"
#include "game/PumpMessages.h"
#include "game/RoomFlow.h"
#include "game/SavedGame.h"
#include "game/SharedTavellBlock.h"
#include "game/Startup.h"
#include "game/TimerResolution.h"
#include "game/GameHooks.h"
#include "game/UncaughtError.h"
#include "game/Window.h"
#include "input/InputState.h"
#include "game/GlobalVariables.h"
#include "os/kernel32/OS_Directory.h"
#include "os/kernel32/OS_Paths.h"
#include "os/user32/User32.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptObject.h"

int32_t g_ExitCode = 0;
bool g_RestartRequested = false;
bool& g_Running = g_GameRunning;
bool g_QuitSeen = false;
std::string g_CommandLineText;
std::vector<std::string> g_CommandLineArgs;
bool g_CommandLineFromArgs = false;
std::string g_GameDataPath;
std::string g_GameName;

namespace {

std::thread::id g_mainThread = std::this_thread::get_id();
bool g_exePathCached = false;
std::string g_exePath;
bool g_programDirCached = false;
std::string g_programDir;
std::string g_savePrefix;

bool IsBadComponent(const std::string& part) { return part.empty() || part == "." || part == ".."; }

}  // namespace

bool Entry_IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

const std::string& GetExecutablePath() {
    if (!g_exePathCached) {
        g_exePath = OS_GetExecutablePath();
        g_exePathCached = true;
    }
    return g_exePath;
}

const std::string& GetProgramDirectory() {
    if (!g_programDirCached && !g_GameDataPath.empty()) {
        size_t cut = g_GameDataPath.find_last_of('/');
        g_programDir = cut == std::string::npos ? std::string(".") : g_GameDataPath.substr(0, cut);
        g_programDir += '/';
        g_programDirCached = true;
    }
    return g_programDir;
}

std::string Entry_SafePathComponent(const std::string& name) {
    std::string out = name;
    bool onlyDots = !out.empty();
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 32 || u == 127) c = '_';
        if (c != '.') onlyDots = false;
    }
    if (onlyDots)
        for (char& c : out) c = '_';
    return out;
}

const std::string& GetSavePrefix() {
    if (g_savePrefix.empty() && !g_GameName.empty()) {
        std::string folder = OS_GetUserDataFolder((g_GeneralInfo.windowFlags & kWindowFlag_RoamingSave) != 0);
        if (folder.empty()) return g_savePrefix;
        g_savePrefix = folder + "/" + Entry_SafePathComponent(g_GameName) + "/";
        g_StartupLog->Output("SavePrePend = %s\n", g_savePrefix.c_str());
        CrashHandler_SetSaveDirectory(g_savePrefix.c_str());
    }
    return g_savePrefix;
}

void Entry_ResetPaths() {
    g_programDirCached = false;
    g_programDir.clear();
    g_savePrefix.clear();
    CrashHandler_SetSaveDirectory("");
}

int Entry_MoveAtFiles(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::string name = e.path().filename().string();
        if (name.find('@') == std::string::npos || name[0] == '.') continue;  // hidden files stay
        std::error_code sec;
        fs::file_status st = e.symlink_status(sec);
        if (sec || !fs::is_regular_file(st)) continue;  // directories, links and devices stay
        if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) continue;  // read-only stays
        candidates.push_back(e.path());
    }
    int moved = 0;
    for (const fs::path& from : candidates) {
        std::string name = from.filename().string();
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t at = name.find('@', start);
            parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
        bool bad = false;
        for (const std::string& part : parts) bad = bad || IsBadComponent(part);
        if (bad) continue;
        // Made below the folder without following any link, and never over an existing file.
        if (OS_MoveFileBelow(dir.c_str(), name.c_str(), parts) == 0) ++moved;
    }
    return moved;
}

void Entry_ResetRunState() {
    g_GameDataPath.clear();
    g_programDirCached = false;
    g_programDir.clear();
    // The game is freed: a headless run that skipped the main loop must not leave it marked as running, nor a
    // game that ended leave its end (-100, -400) pending, or the next pass would not start its game.
    g_Running = false;
    g_PendingRoom = -1;
    // What the next game must not inherit: its options file, a saved-game load it left queued, its folder and
    // game-state values (reset again with their captions by the next start-up), and the general information's
    // game id.
    Options_CloseFile();
    Game_ForgetQueuedLoad();
    g_WorkingDirectory.clear();
    Game_ResetCacheDirectory();
    Game_ResetStatus();
    g_GeneralInfo.gameId = 0;
    Audio_ResetWarnings();
}

void InitPlatform() {
    MemoryManager::EnablePools();
    // The shared block lives for the whole process: later passes of the restart loop keep the first one.
    static bool blockMapped = false;
    if (!blockMapped) {
        SharedTavellBlock_Init();
        blockMapped = true;
    }
}

int ProgramEntry_Run(const std::vector<std::string>& args) {
    g_CommandLineArgs = args;
    g_CommandLineFromArgs = true;
    return ProgramEntry_Run(std::string());
}

int ProgramEntry_Run(const std::string& commandLine) {
    g_ExitCode = 0;
    g_mainThread = std::this_thread::get_id();
    g_CommandLineText = commandLine;
    UncaughtError_Install();
    GameHooks_Install();
    // The fault handler reports every crash and ends with status 1; the dump file is written only when asked.
    CrashHandler_Install();

    do {
        g_RestartRequested = false;
        g_GameDataPath.clear();

        // "data.win" beside the executable.
        const std::string& exe = GetExecutablePath();
        size_t cut = exe.find_last_of('/');
        std::string beside = (cut == std::string::npos ? std::string() : exe.substr(0, cut + 1)) + "data.win";
        if (FILE* f = std::fopen(beside.c_str(), "rb")) {
            std::fclose(f);
            g_GameDataPath = beside;
        }

        if (g_CommandLineFromArgs) CommandLine_ParseArgs(g_CommandLineArgs);
        else CommandLine_Parse(g_CommandLineText.c_str());
        DebugOverlay_OpenMask = g_CommandLine.debugOverlayFlags[0];
        DebugOverlay_CollapsedMask = g_CommandLine.debugOverlayFlags[1];
        CrashHandler_Configure(g_CommandLine.crashDumps, g_CommandLine.fullCrashDumps,
                               g_CommandLine.minidumpDir.c_str());

        if (!g_GameDataPath.empty()) {
            std::error_code ec;
            std::filesystem::path abs = std::filesystem::absolute(g_GameDataPath, ec);
            if (!ec) g_GameDataPath = abs.lexically_normal().string();
        }
        // '@' files are the packaged game's: they are moved once per process, in the folder of its data file only
        // (never in whatever folder the player was started from).
        static bool atFilesMoved = false;
        if (!atFilesMoved && !g_GameDataPath.empty()) {
            atFilesMoved = true;
            Entry_MoveAtFiles(std::filesystem::path(g_GameDataPath).parent_path());
        }

        if (!Startup_Init()) return 0;
        SetTimerResolution(TimerResolution_DeviceMinimum());
        UncaughtError_LastGuard(Startup_Graphics);

        if (g_Window.handle) SetFocus(g_Window.handle);
        // The live-wallpaper frame timer runs the ticks itself once its subscription made it.
        FrameTimer_Arm();
        if (!g_CommandLine.headless) {
            // Every path that runs game code reports its own errors; this guard catches what none of them met.
            UncaughtError_LastGuard([] {
                while (g_Running && !g_QuitSeen) {
                    std::memcpy(g_InputState.previousTouches, g_InputState.touches, sizeof(g_InputState.touches));
                    if (g_FrameTimerDrivesFrames) FrameTimer_Wait();
                    else MainLoop_Tick();
                    PumpMessages();
                    // What the frame printed leaves in one write.
                    Console_Flush();
                }
                // A restart whose end events asked for a game end has ended the run already.
                if (!g_Running && !Game_RunEnded()) Game_EndRun();
            });
        }

        UncaughtError_LastGuard([] {
            Shutdown_ReleaseKeys();
            Audio_Quit();
            Shutdown_FreeGame();
            Shutdown_PrepareRestart();
        });

        Entry_ResetRunState();

        // One collector step over what the game left, unless headless (the collector is off then).
        UncaughtError_LastGuard([] {
            if (!g_CommandLine.headless) {
                bool enabled = g_GC.enabled;
                g_GC.enabled = true;
                GC_Step(4);
                if (g_GC.backgroundFree) GC_SettleBackground();
                GC_ProcessDecRefList();
                g_GC.enabled = enabled;
            }
            DeferredDelete_All();
            // The next pass runs another game: its collector statistics start afresh.
            if (g_RestartRequested) GC_ResetStats();
        });
    } while (g_RestartRequested);

    SetTimerResolution(0);
    // The collector's last work: the global roots are forgotten, the background thread stops and every object
    // left is freed.
    GC_ReleaseGlobals();
    GC_Shutdown();
    return g_ExitCode;
}
