#pragma once
// Objects of a game written in a test as the scripts their events run: assembled into the game data, they become
// the object records that ObjectChunk_Add and the game-run fixtures take.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"

// An event of an object (its type and subtype) and the script it runs.
struct EventScript {
    int32_t type, subtype;
    std::string script;
};

// An object of this name whose events run scripts, showing the sprite (none by default).
struct ScriptedObject {
    std::string name;
    std::vector<EventScript> events;
    uint32_t spriteWord = 0xFFFFFFFFu;
};

// Assembles every event's script into w, as the code entry "ev_<object>_<event's place>", and returns the objects'
// records in their order; the failure is added when the scripts do not assemble.
inline std::vector<ObjectSpec> GameRun_ScriptedObjects(GameDataWriter& w, const std::vector<ScriptedObject>& objects) {
    auto codeName = [](const ScriptedObject& o, size_t event) { return "ev_" + o.name + "_" + std::to_string(event); };
    std::map<std::string, std::string> scripts;
    for (const ScriptedObject& o : objects)
        for (size_t i = 0; i < o.events.size(); ++i)
            scripts[codeName(o, i)] = o.events[i].script;
    std::map<std::string, int> code = GameRun_Assemble(w, scripts);
    std::vector<ObjectSpec> specs;
    for (const ScriptedObject& o : objects) {
        std::vector<ObjectEventSpec> events;
        for (size_t i = 0; i < o.events.size(); ++i)
            events.push_back({o.events[i].type, o.events[i].subtype, code[codeName(o, i)]});
        specs.push_back(GameRun_Object(o.name, events, o.spriteWord));
    }
    return specs;
}

// Adds the objects to w's object chunk, their scripts assembled as GameRun_ScriptedObjects does.
inline void GameRun_AddScriptedObjects(GameDataWriter& w, const std::vector<ScriptedObject>& objects) {
    ObjectChunk_Add(w, GameRun_ScriptedObjects(w, objects));
}
