// make_demo NAME SOURCE OUTPUT: assembles the demo game's source text into a game data file whose general
// information carries NAME as the game name.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s NAME SOURCE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_demo: cannot read %s\n", argv[2]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    GameDataWriter writer;
    writer.general.gameName = argv[1];
    writer.general.displayName = argv[1];
    std::string error;
    if (!Assembler_Assemble(text.str(), writer, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!writer.WriteFile(argv[3])) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
