// game_change: starts a new player process with other launch parameters, hands the window over
// through the shared window-state block, releases this game and ends this process once the new one
// has shown its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How long the old player waits for its successor to show its window.
constexpr int64_t kGameChangeHandoverTimeoutMicroseconds = 30000000;

// Does not return when the new player starts; a failed start is printed and the game goes on.
void Game_ChangeRelaunch(const char* parameters, const char* workingDirectory);

// The steps before the hand-over: working directory, window state into the block, the handle in the
// environment, the new process started. True with its process id and the present count noted before it
// started, or false (printed) when it did not start.
bool GameChange_StartSuccessor(const char* parameters, const char* workingDirectory, int* processId,
                               uint32_t* notedPresentCount);

// Writes the window into the shared block for the successor: client size and its top-left corner on the
// screen, the window's style without the visible bit, the style in force, the borderless and bordered styles
// and the window placement. Nothing without a window.
void GameChange_WriteWindowState();

// Exclusive fullscreen cannot be handed over: the window leaves it and its border and covers its monitor from
// (0, 0); the block stays marked fullscreen, so that the successor starts in fullscreen. Nothing in windowed or
// borderless fullscreen mode.
void GameChange_LeaveExclusiveFullscreen();

enum GameChangeWait {
    kGameChangeWait_Presented = 0,      // the present count changed: the new player shows its window
    kGameChangeWait_SuccessorEnded = 1, // the new player ended first
    kGameChangeWait_TimedOut = 2,
};
// Sleep-polls the block's present count until it differs from noted, the process ends, or the time-out.
GameChangeWait GameChange_WaitForSuccessor(int processId, uint32_t notedPresentCount, int64_t timeoutMicroseconds);

// The launch parameters as arguments: bytes 1-32 separate them, a double quote toggles quoting and is
// dropped (the player's own command-line rules).
std::vector<std::string> GameChange_SplitParameters(const char* parameters);

// The launch parameters a game hands its successor, made safe: the value of every option that names a file
// ("-game", "-exit", "-output", "-debugoutput", "-minidumpdir", "-record", "-playback", "-profiledump", "-dir",
// "-zqdebugpath") is resolved against the successor's working directory, links included, and kept as that real
// path only when it lies in one of the allowed folders (the game's folder and its save area); otherwise the
// option and its values are dropped, with a line on the debug console. Other tokens pass as they are.
std::vector<std::string> GameChange_SafeArguments(const std::vector<std::string>& arguments,
                                                  const std::string& workingDirectory,
                                                  const std::vector<std::string>& allowedFolders);
