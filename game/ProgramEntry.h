#pragma once
// The program entry: process state, the player's own paths, the '@' file moves and the restart loop.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Process state kept by the entry (main thread).
extern int32_t g_ExitCode;           // returned by the entry; game_end's argument sets it
extern bool g_RestartRequested;      // cleared at the start of each pass; Shutdown_PrepareRestart sets it
// Set when the game starts, cleared when it ends: the collector's running flag itself (g_GameRunning), which
// lets dispose hooks run only while the game runs.
extern bool& g_Running;
extern bool g_QuitSeen;              // a quit message was seen by PumpMessages
extern std::string g_CommandLineText;  // the UTF-8 command line; replaced by the restart line
// The arguments of the process as given, parsed in place of the text (so that no byte of an argument, a double
// quote included, is lost to quoting) until the restart line replaces them.
extern std::vector<std::string> g_CommandLineArgs;
extern bool g_CommandLineFromArgs;
extern std::string g_GameDataPath;   // the game data file, made absolute; empty when none is known
extern std::string g_GameName;       // from the general-information chunk; names the save folder

// True on the thread that entered the program.
bool Entry_IsMainThread();

// UTF-8 full path of the executable, computed once.
const std::string& GetExecutablePath();
// The game data file's directory with a trailing '/', computed once per pass ("" when no file is known).
const std::string& GetProgramDirectory();
// The save folder "<data folder>/<game name>/", computed once the game name is known; "" before.
const std::string& GetSavePrefix();
// Forgets the cached program directory and save prefix (end of a pass; restart).
void Entry_ResetPaths();

// The game name reduced to one path component that cannot leave the data folder: '/', '\\' and control
// bytes become '_', and a name made only of dots has its dots replaced by '_'.
std::string Entry_SafePathComponent(const std::string& name);

// Moves every regular, writable, non-hidden file of dir whose name holds '@' into the directories its
// '@'-separated parts name (a@b@c becomes a/b/c). Names with an empty, "." or ".." part are left alone, as is
// a file whose target already exists or whose way passes a link. Returns the number of files moved. The entry
// runs it once per process on the folder of the game data file.
int Entry_MoveAtFiles(const std::filesystem::path& dir);

// The end of a pass: forgets what the next game must not inherit (the data file path and program directory,
// the running flag, a pending room left by the game's end, the options file, the working directory, the
// game-state values and captions, the game id).
void Entry_ResetRunState();

// Early platform start-up: readies the memory manager's pools and maps the shared block (once per process).
void InitPlatform();

// The restart loop over a UTF-8 command line, or over the process's arguments; returns the exit code.
int ProgramEntry_Run(const std::string& commandLine);
int ProgramEntry_Run(const std::vector<std::string>& args);
