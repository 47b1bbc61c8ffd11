#pragma once
// Shared set-up of the benchmarks that run a game's events: the built-ins and built-in variables registered,
// object types assembled from source with a Create and a Step event (and a Draw event when given), the game
// loaded, and an empty current room for the instances. Exits the program when the game does not build or load.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "instances/CEvent.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "game/GlobalVariables.h"
#include "builtins/Variable_BuiltIn.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/Variable.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TestRoom.h"

// One object type of a benchmark game: its name and the labels of its Create, Step and (when given) Draw code.
struct BenchObject {
    const char* name;
    const char* createLabel;
    const char* stepLabel;
    const char* drawLabel = nullptr;
};

// The game of several object types (object index = position in the list), all assembled from one source; the code
// index of each label goes to labels when given.
inline CRoom* BenchGame_LoadObjects(const char* source, const std::vector<BenchObject>& objects,
                                    std::map<std::string, int>* labels = nullptr) {
    MemoryManager::EnablePools();
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    // Built-in instance variables (x, y, ...) as in a running game.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_InitInstance();
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Init();
    Object_RegisterChunk();
    GameDataWriter w;
    std::string err;
    std::map<std::string, int> index;
    if (!Assembler_Assemble(source, w, &err, &index)) {
        std::fprintf(stderr, "assembler: %s\n", err.c_str());
        std::exit(1);
    }
    if (labels) *labels = index;
    std::vector<ObjectSpec> specs;
    for (const BenchObject& b : objects) {
        ObjectSpec o;
        o.name = b.name;
        o.events.push_back({EVENT_CREATE, 0, index[b.createLabel]});
        o.events.push_back({EVENT_STEP, 0, index[b.stepLabel]});
        if (b.drawLabel) o.events.push_back({EVENT_DRAW, 0, index[b.drawLabel]});
        specs.push_back(o);
    }
    ObjectChunk_Add(w, specs);
    static std::vector<uint8_t> file;
    file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) {
        std::fprintf(stderr, "load failed: %s\n", GameData_FailText());
        std::exit(1);
    }
    // The object event lists, as the game's start makes them: the step's event passes walk them.
    CreateObjectLists();
    g_ErrorThrows = true;
    CRoom* room = Room_New();
    TestRoom_SetCurrent(room);
    return room;
}

inline CRoom* BenchGame_Load(const char* source, const char* objectName, const char* createLabel,
                             const char* stepLabel, const char* drawLabel = nullptr) {
    return BenchGame_LoadObjects(source, {{objectName, createLabel, stepLabel, drawLabel}});
}

// Adds the room of a frame-time benchmark: width x height, no wait between frames, count instances of object 0 at
// the positions x(i), y(i) without animation, and the creation code given (a code index, -1 none); then writes the
// game to path, or exits when it cannot.
inline void BenchGame_WriteRoomOfInstances(GameDataWriter& w, int32_t width, int32_t height, int count, int (*x)(int),
                                           int (*y)(int), const std::string& path, int32_t creationCode = -1) {
    w.general.gameSpeed = 1000000;  // frames as fast as they are drawn
    RoomSpec room;
    room.name = "rm_bench";
    room.creationCode = creationCode;
    room.width = width;
    room.height = height;
    room.speed = 1000000;
    for (int i = 0; i < count; ++i) {
        RoomInstanceSpec r;
        r.x = x(i);
        r.y = y(i);
        r.id = 100001 + i;
        r.imageSpeed = 0;
        room.instances.push_back(r);
        room.creationOrder.push_back(r.id);
    }
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001 + count;
    if (!w.WriteFile(path))
        std::exit(1);
}
