// make_demo NAME SOURCE OUTPUT [LAYOUT]: assembles the demo game's source text into a game data file whose
// general information carries NAME as the game name. LAYOUT names the game's object types and rooms in the form
// of tools/lib/GameLayout.h.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GameLayout.h"

namespace {

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s NAME SOURCE OUTPUT [LAYOUT]\n", argv[0]);
        return 2;
    }
    std::string source, layout;
    if (!ReadFile(argv[2], &source)) {
        std::fprintf(stderr, "make_demo: cannot read %s\n", argv[2]);
        return 1;
    }
    if (argc == 5 && !ReadFile(argv[4], &layout)) {
        std::fprintf(stderr, "make_demo: cannot read %s\n", argv[4]);
        return 1;
    }

    GameDataWriter writer;
    writer.general.gameName = argv[1];
    writer.general.displayName = argv[1];
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(source, writer, &error, &code)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!layout.empty() && !GameLayout_Add(layout, code, writer, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[4], error.c_str());
        return 1;
    }
    if (!writer.WriteFile(argv[3])) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
