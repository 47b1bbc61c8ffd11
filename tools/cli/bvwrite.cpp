// bvwrite: writes a game data file from command-line arguments.
//
//   bvwrite OUT.win [--version N] [--game-name NAME] [--display-name NAME] [--window WxH] [--flags N]
//           [--speed FPS] [--rooms 0,1,...] [--code NAME WORDS] [--script NAME WORDS] [--global WORDS]
//           [--var CODE:OFFSET:NAME] [--call CODE:OFFSET:NAME] [--string TEXT] [--chunk TAG HEX]
//
// WORDS are comma-separated instruction words (hexadecimal with 0x, else decimal). --script makes a code entry
// "bvl_Script_NAME" and the script of that name; --global a global script; --code a bare code entry. CODE in
// --var and --call is a code index (in the order the entries were given) and OFFSET the byte offset of the
// instruction word inside it. --chunk adds a raw chunk of hexadecimal bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/GameDataWriter.h"

namespace {

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s OUT [--version N] [--game-name NAME] [--display-name NAME] [--window WxH] "
                 "[--flags N] [--speed FPS] [--rooms LIST] [--code NAME WORDS] [--script NAME WORDS] "
                 "[--global WORDS] [--var CODE:OFFSET:NAME] [--call CODE:OFFSET:NAME] [--string TEXT] "
                 "[--chunk TAG HEX]\n",
                 self);
    return 2;
}

bool Number(const std::string& text, long long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool List(const std::string& text, std::vector<uint32_t>* out) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long v;
        if (!Number(item, &v)) return false;
        out->push_back(static_cast<uint32_t>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// CODE:OFFSET:NAME
bool Reference(const std::string& text, int* code, uint32_t* offset, std::string* name) {
    size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    long long c, o;
    if (b == std::string::npos || !Number(text.substr(0, a), &c) || !Number(text.substr(a + 1, b - a - 1), &o))
        return false;
    *code = static_cast<int>(c);
    *offset = static_cast<uint32_t>(o);
    *name = text.substr(b + 1);
    return !name->empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(argv[0]);
    GameDataWriter w;
    std::string out = argv[1];
    for (int i = 2; i < argc; i++) {
        std::string opt = argv[i];
        auto arg = [&](std::string* v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        std::string a, b;
        long long n;
        std::vector<uint32_t> words;
        bool ok = true;
        if (opt == "--version") {
            ok = arg(&a) && Number(a, &n) && n >= 0 && n < 256;
            if (ok) w.general.version = static_cast<uint8_t>(n);
        } else if (opt == "--game-name") {
            ok = arg(&w.general.gameName);
        } else if (opt == "--display-name") {
            ok = arg(&w.general.displayName);
        } else if (opt == "--window") {
            ok = arg(&a) && std::sscanf(a.c_str(), "%ux%u", &w.general.windowWidth, &w.general.windowHeight) == 2;
        } else if (opt == "--flags") {
            ok = arg(&a) && Number(a, &n);
            if (ok) w.general.windowFlags = static_cast<uint32_t>(n);
        } else if (opt == "--speed") {
            ok = arg(&a);
            if (ok) w.general.gameSpeed = std::strtof(a.c_str(), nullptr);
        } else if (opt == "--rooms") {
            ok = arg(&a) && List(a, &words);
            for (uint32_t r : words) w.general.roomOrder.push_back(static_cast<int32_t>(r));
        } else if (opt == "--code" || opt == "--script") {
            ok = arg(&a) && arg(&b) && List(b, &words);
            if (ok && opt == "--code") w.AddCode(a, words);
            if (ok && opt == "--script") w.AddScript("bvl_Script_" + a, w.AddCode("bvl_Script_" + a, words));
        } else if (opt == "--global") {
            ok = arg(&a) && List(a, &words);
            if (ok) w.AddGlobalScript(w.AddCode("bvl_GlobalScript_" + std::to_string(i), words));
        } else if (opt == "--var" || opt == "--call") {
            int code;
            uint32_t offset;
            std::string name;
            ok = arg(&a) && Reference(a, &code, &offset, &name);
            if (ok && opt == "--var") w.AddVariableRef(code, offset, name);
            if (ok && opt == "--call") w.AddFunctionRef(code, offset, name);
        } else if (opt == "--string") {
            ok = arg(&a);
            if (ok) w.AddString(a);
        } else if (opt == "--chunk") {
            ok = arg(&a) && arg(&b) && a.size() == 4 && b.size() % 2 == 0;
            if (ok) {
                ChunkBuilder& c = w.AddChunk(a);
                for (size_t k = 0; ok && k < b.size(); k += 2) {
                    char* end = nullptr;
                    std::string byte = b.substr(k, 2);
                    unsigned long v = std::strtoul(byte.c_str(), &end, 16);
                    ok = end && *end == 0;
                    c.U8(static_cast<uint8_t>(v));
                }
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bvwrite: bad option or value at '%s'\n", opt.c_str());
            return Usage(argv[0]);
        }
    }
    if (!w.WriteFile(out)) {
        std::fprintf(stderr, "bvwrite: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
