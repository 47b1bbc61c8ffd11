#include <string>

#include "game/CommandLine.h"
#include "game/ProgramEntry.h"

// The player's entry: the argument vector becomes the one UTF-8 command line the restart loop parses.
int Tavell_Main(int argc, char** argv) { return ProgramEntry_Run(CommandLine_FromArgs(argc, argv)); }
