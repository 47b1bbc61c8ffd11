#include "game/MainLoop.h"

#include "core/ConsoleOutput.h"
#include "game/ProgramEntry.h"

// The frame loop is not available yet: the first tick ends the game instead of running frames.
void MainLoop_Tick() {
    g_DebugConsole.Output("MainLoop_Tick: the frame loop is not available; the game ends\n");
    g_Running = false;
}
