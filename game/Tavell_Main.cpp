#include <string>
#include <vector>

#include "game/ProgramEntry.h"

// The player's entry: the restart loop parses the arguments as given, each one token.
int Tavell_Main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr) args.emplace_back(argv[i]);
    return ProgramEntry_Run(args);
}
