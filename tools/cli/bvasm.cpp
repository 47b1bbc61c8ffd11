// bvasm: assembles the text form of bytecode into a game data file, or lists the code of one.
//
//   bvasm program.bva data.win      assemble (see tools/lib/Assembler.h for the text form)
//   bvasm -d data.win               print every code entry as assembler text
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "script/vm/VMDisasm.h"
#include "tools/lib/Assembler.h"

namespace {

// Returns false only when the file cannot be opened, and *out then keeps its old value. Binary
// mode matters because the same function reads game data as well as source text.
bool ReadFile(const char* path, std::string* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: bvasm SOURCE OUTPUT   (assemble)\n       bvasm -d GAMEDATA       (list the code)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Usage();
    std::string input;
    // Both modes take exactly two arguments, so the first one alone picks the mode; a source file
    // named "-d" has to be given as "./-d".
    if (std::string(argv[1]) == "-d") {
        if (!ReadFile(argv[2], &input)) {
            fprintf(stderr, "bvasm: cannot read %s\n", argv[2]);
            return 1;
        }
        // input belongs to main, so the bytes passed here stay valid through the whole listing
        // loop.
        if (!GameData_LoadBuffer(reinterpret_cast<const uint8_t*>(input.data()), input.size())) {
            fprintf(stderr, "bvasm: %s does not load: %s\n", argv[2], GameData_FailText());
            return 1;
        }
        VMDisasmNames names = VM_EngineNames();
        for (uint32_t i = 0; i < g_CodeEntryCount; i++) {
            CodeEntryInfo info;
            if (!GameData_CodeEntry(i, &info)) continue;
            // argField packs two values: the low 13 bits are the argument count and the bits above
            // are flags, so 0x4002 prints args=2 flags=2.
            printf(".code %s locals=%u args=%u", info.name ? info.name : "", info.locals, info.argField & 0x1fff);
            if (info.argField >> 13) printf(" flags=%u", info.argField >> 13);
            if (info.start) printf("    ; execution starts at offset %u", info.start);
            printf("\n%s", VM_Disassemble(info.bytecode, info.length, names).c_str());
        }
        return 0;
    }
    if (!ReadFile(argv[1], &input)) {
        fprintf(stderr, "bvasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string error;
    std::vector<uint8_t> file = Assembler_BuildFile(input, &error);
    // An empty result means failure. The output is opened only after this test, so a source that
    // does not assemble leaves an existing output file untouched.
    if (file.empty()) {
        fprintf(stderr, "bvasm: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
    // A failed open also ends up here, because the stream stays in its failed state through
    // write().
    if (!out) {
        fprintf(stderr, "bvasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
