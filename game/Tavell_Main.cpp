#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/ProgramEntry.h"

// The player's entry: the restart loop parses the arguments as given, each one token. Its standard output is
// buffered and written out at the end of each frame and at exit.
int Tavell_Main(int argc, char** argv) {
    Console_SetBuffered(true);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr) args.emplace_back(argv[i]);
    return ProgramEntry_Run(args);
}
