#include "tools/lib/GameLayout.h"

#include <sstream>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

bool GameLayout_Add(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                    std::string* error) {
    std::vector<ObjectSpec> objects;
    std::vector<RoomSpec> rooms;
    std::vector<TimelineSpec> timelines;
    std::map<std::string, int32_t> objectIndex;
    // The block that the indented lines belong to.
    enum { kNone, kObject, kRoom, kTimeline } current = kNone;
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
        auto codeOf = [&](const std::string& name, int32_t* out) {
            auto it = code.find(name);
            if (it == code.end()) return false;
            *out = it->second;
            return true;
        };
        if (word == "object") {
            ObjectSpec o;
            if (!(words >> o.name)) return fail("object without a name");
            std::string flag;
            while (words >> flag) {
                if (flag == "persistent") {
                    o.persistent = true;
                } else if (flag.rfind("parent=", 0) == 0) {
                    auto parent = objectIndex.find(flag.substr(7));
                    if (parent == objectIndex.end()) return fail("no object " + flag.substr(7) + " before this one");
                    o.parent = parent->second;
                } else {
                    return fail("unknown object flag " + flag);
                }
            }
            objectIndex[o.name] = static_cast<int32_t>(objects.size());
            objects.push_back(o);
            current = kObject;
        } else if (word == "event") {
            int32_t type, num;
            std::string name;
            if (current != kObject) return fail("event outside an object");
            if (!(words >> type >> num >> name)) return fail("event needs a type, a number and a code name");
            auto it = code.find(name);
            if (it == code.end()) return fail("no code block " + name);
            objects.back().events.push_back({type, num, it->second});
        } else if (word == "room") {
            RoomSpec r;
            if (!(words >> r.name >> r.width >> r.height >> r.speed)) return fail("room needs a name, a size and a speed");
            writer.general.roomOrder.push_back(static_cast<int32_t>(rooms.size()));
            rooms.push_back(r);
            current = kRoom;
        } else if (word == "instance") {
            std::string object, creation;
            int32_t x, y;
            if (current != kRoom) return fail("instance outside a room");
            if (!(words >> object >> x >> y)) return fail("instance needs an object and a position");
            auto it = objectIndex.find(object);
            if (it == objectIndex.end()) return fail("no object " + object);
            RoomInstanceSpec inst{x, y, it->second, nextId};
            if (words >> creation && !codeOf(creation, &inst.creationCode)) return fail("no code block " + creation);
            rooms.back().instances.push_back(inst);
            rooms.back().creationOrder.push_back(nextId++);
        } else if (word == "creation") {
            std::string name;
            if (current != kRoom) return fail("creation code outside a room");
            if (!(words >> name) || !codeOf(name, &rooms.back().creationCode)) return fail("no code block " + name);
        } else if (word == "timeline") {
            TimelineSpec t;
            if (!(words >> t.name)) return fail("timeline without a name");
            timelines.push_back(t);
            current = kTimeline;
        } else if (word == "moment") {
            TimelineMomentSpec m;
            std::string name;
            if (current != kTimeline) return fail("moment outside a timeline");
            if (!(words >> m.time >> name)) return fail("moment needs a time and a code name");
            if (!codeOf(name, &m.code)) return fail("no code block " + name);
            timelines.back().moments.push_back(m);
        } else {
            return fail("unknown word " + word);
        }
    }
    if (!objects.empty()) ObjectChunk_Add(writer, objects);
    if (!rooms.empty()) RoomChunk_Add(writer, rooms);
    if (!timelines.empty()) TimelineChunk_Add(writer, timelines);
    writer.general.lastInstanceId = static_cast<uint32_t>(nextId - 1);
    return true;
}


std::vector<uint8_t> GameLayout_BuildFile(const std::string& name, const std::string& source, const std::string& layout,
                                          std::string* error) {
    GameDataWriter writer;
    writer.general.gameName = name;
    writer.general.displayName = name;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(source, writer, error, &code)) return {};
    if (!layout.empty() && !GameLayout_Add(layout, code, writer, error)) return {};
    return writer.Build();
}
