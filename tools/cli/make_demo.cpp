// make_demo NAME SOURCE OUTPUT [LAYOUT]: assembles the demo game's source text into a game data file whose
// general information carries NAME as the game name. LAYOUT names the game's object types and rooms:
//
//   object NAME [persistent]          an object type (object index = order of appearance)
//     event TYPE NUMBER CODE          one of its events, run by the named code block
//   room NAME WIDTH HEIGHT SPEED      a room (room index and room order = order of appearance)
//     instance OBJECT X Y             an instance placed in it
//
// '#' starts a comment.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace {

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

// Adds the layout's object types and rooms; false with the line's number and fault in *error.
bool AddLayout(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
               std::string* error) {
    std::vector<ObjectSpec> objects;
    std::vector<RoomSpec> rooms;
    std::map<std::string, int32_t> objectIndex;
    int32_t nextId = 100001;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (word == "object") {
            ObjectSpec o;
            if (!(words >> o.name)) return fail("object without a name");
            std::string flag;
            while (words >> flag) {
                if (flag != "persistent") return fail("unknown object flag " + flag);
                o.persistent = true;
            }
            objectIndex[o.name] = static_cast<int32_t>(objects.size());
            objects.push_back(o);
        } else if (word == "event") {
            int32_t type, num;
            std::string name;
            if (objects.empty()) return fail("event outside an object");
            if (!(words >> type >> num >> name)) return fail("event needs a type, a number and a code name");
            auto it = code.find(name);
            if (it == code.end()) return fail("no code block " + name);
            objects.back().events.push_back({type, num, it->second});
        } else if (word == "room") {
            RoomSpec r;
            if (!(words >> r.name >> r.width >> r.height >> r.speed)) return fail("room needs a name, a size and a speed");
            writer.general.roomOrder.push_back(static_cast<int32_t>(rooms.size()));
            rooms.push_back(r);
        } else if (word == "instance") {
            std::string object;
            int32_t x, y;
            if (rooms.empty()) return fail("instance outside a room");
            if (!(words >> object >> x >> y)) return fail("instance needs an object and a position");
            auto it = objectIndex.find(object);
            if (it == objectIndex.end()) return fail("no object " + object);
            rooms.back().instances.push_back({x, y, it->second, nextId});
            rooms.back().creationOrder.push_back(nextId++);
        } else {
            return fail("unknown word " + word);
        }
    }
    if (!objects.empty()) ObjectChunk_Add(writer, objects);
    if (!rooms.empty()) RoomChunk_Add(writer, rooms);
    writer.general.lastInstanceId = static_cast<uint32_t>(nextId - 1);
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
    if (!layout.empty() && !AddLayout(layout, code, writer, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[4], error.c_str());
        return 1;
    }
    if (!writer.WriteFile(argv[3])) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
