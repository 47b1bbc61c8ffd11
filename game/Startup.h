#pragma once
// The start-up and shut-down sequence of one game run, in the order the program entry calls it:
// Startup_Init, Startup_Graphics (which ends with DoTheWork), then after the main loop
// Shutdown_ReleaseKeys, Shutdown_FreeGame and Shutdown_PrepareRestart.
#include <cstdint>
#include <string>
#include <vector>

class CodeBlock;

// Early start-up; true when done.
bool Startup_Init();
// Reads the game, registers the built-ins, creates the window and graphics and calls DoTheWork.
void Startup_Graphics();
// Registers the readers of the asset chunks that DoTheWork loads (the object types' reader registers earlier).
void Startup_RegisterChunkReaders();
// Loads the game data and starts the game; false when loading or preparing failed.
bool DoTheWork();
bool Game_Prepare();
bool Script_Prepare();

void Shutdown_ReleaseKeys();
void Shutdown_FreeGame();
// With an "-exit" path: the next pass runs it through the restart line '-game "<path>"'.
void Shutdown_PrepareRestart();

// The restart line for an exit path; false (and the line left empty) when the path cannot be quoted safely:
// it holds a double quote (which would end the quoting and let the rest of the path add options) or the line
// would not fit its 4,096 bytes.
bool Startup_MakeRestartLine(const std::string& exitPath, std::string* line);

// The global initialisation code blocks of the game run, one per entry of the GLOB list.
extern std::vector<CodeBlock*> g_GlobalInitCode;
// The marks of the global variables (10,000 entries), sized and cleared by DoTheWork.
extern std::vector<uint8_t> g_GlobalVariableMarks;
// The game waits for the debugger before it runs.
extern bool g_WaitForDebugger;
// The debugger has paused the game.
extern bool g_DebuggerPaused;
