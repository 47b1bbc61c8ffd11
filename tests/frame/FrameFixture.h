/*
 * Turns short C++ descriptions of objects and rooms into a complete game file in memory, loads it
 * and starts it, so that a test can step real frames. Build assembles one code block per event,
 * and each block first calls ftest_log, which appends to g_log, and then runs the event's own
 * extra lines. Those lines can call back into the test through g_hook or ask for another room. The
 * log, the hook and the engine's state are globals, so SetUp resets them before each test and
 * TearDown ends the run before freeing what it used.
 */
#pragma once
// Writer-made games for the frame loop: object types whose events log themselves through a test built-in, rooms
// holding their instances, and the clean-up after each test.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ds/DSMap.h"
#include "game/ActiveLists.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/Frame.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "game/Step.h"
#include "input/InputState.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/RoomGoto.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ScriptString.h"
#include "sprites/CSprite.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TestRoom.h"

namespace frametest {

// One logged event: the instance, the current event type and number, async_load and the map's "status".
struct Entry {
    int32_t self, type, number;
    int32_t asyncLoad = -1;
    double status = -1;
    // Leaves out asyncLoad and status, so a whole log can be compared with entries made by E; a
    // test that cares about those two checks them itself.
    bool operator==(const Entry& o) const {
        return self == o.self && type == o.type && number == o.number;
    }
};
// Gives readable failure messages in gtest. Type -100 marks a step phase instead of an event: with
// number 3 it prints "phase 3".
inline void PrintTo(const Entry& e, std::ostream* os) {
    if (e.type == -100) *os << "phase " << e.number;
    else *os << "(" << e.self << ": " << e.type << ", " << e.number << ")";
}
inline std::vector<Entry> g_log;
inline std::vector<int32_t> g_phases;
// What ftest_hook runs (the event code calls it after logging).
inline void (*g_hook)(CInstance* self) = nullptr;

// Takes the type and number from the engine's globals, so the entry shows what the dispatcher had
// set, not what the test declared. Without a self the id is -1, and status stays -1 if there is no
// map or no such key.
inline void FTest_Log(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    Entry e{self ? self->id : -1, g_EventType, g_EventNumber, g_AsyncLoad, -1};
    if (DSMap* m = DSMap_Get(g_AsyncLoad))
        if (DSMapPair* p = m->Find("status")) e.status = RValue_GetReal(&p->value);
    g_log.push_back(e);
    result = RValue_Real(0);
}
inline void FTest_Goto(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc > 0) Room_Goto(static_cast<int32_t>(RValue_GetReal(&args[0])));
    result = RValue_Real(0);
}
inline void FTest_Hook(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    if (g_hook) g_hook(self);
    result = RValue_Real(0);
}

// An object should list each type and number pair once, because Build makes the code block's name
// from them.
struct EventDef {
    int32_t type, number;
    std::string extra;  // assembler lines run after the log call
};
struct ObjectDef {
    std::string name;
    std::vector<EventDef> events;
    bool persistent = false;
};
// object is an index into the list of ObjectDefs given to Build.
struct InstanceDef {
    int32_t object;
    int32_t x = 0, y = 0;
};

// GotoCode(1) pushes 1, converts it to a variable, calls ftest_goto with one argument and drops
// the result, leaving the stack as it was.
inline std::string GotoCode(int room) {
    return "    push.i " + std::to_string(room) + "\n    conv.i.v\n    call.i ftest_goto 1\n    popz.v\n";
}
inline const char* kHookCode = "    call.i ftest_hook 0\n    popz.v\n";

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int32_t id;
        // Registered functions outlive a single test, so they are added only when the lookup
        // fails.
        if (!Function_Find("ftest_log", &id)) {
            if (BuiltinFunctionCount == 0) InitBVLFunctions();
            Function_Add("ftest_log", FTest_Log, -1);
            Function_Add("ftest_goto", FTest_Goto, 1);
            Function_Add("ftest_hook", FTest_Hook, 0);
        }
        Object_RegisterChunk();
        Room_RegisterChunk();
        g_CommandLine.noAudio = true;
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        g_ErrorOccurred = false;
        g_PendingRoom = -1;
        g_log.clear();
        g_phases.clear();
        g_hook = nullptr;
        InputState_Reset();
        Room_ResetRunState();
    }
    void TearDown() override {
        g_StepPhaseObserver = nullptr;
        // Cleared before Game_EndRun, so that events run by the ending game cannot call into a
        // finished test.
        g_hook = nullptr;
        Async_FreeAll();
        // A test that never called Build has no room and no run to end.
        if (Room_Current()) Game_EndRun();
        TestRoom_FreeAll();
        GameData_Reset();
        DSMap_DestroyAll();
        g_PendingRoom = -1;
        g_Running = false;
        Room_ResetRunState();
    }

    // Builds and loads the game, then starts it in its first room.
    void Build(const std::vector<ObjectDef>& objects, const std::vector<std::vector<InstanceDef>>& rooms) {
        std::string code;
        std::vector<std::vector<std::string>> names(objects.size());
        for (size_t o = 0; o < objects.size(); ++o) {
            for (const EventDef& e : objects[o].events) {
                // Event 3, 0 of the first object becomes "o0_3_0"; the same name later finds the
                // block's code index in idx.
                std::string name = "o" + std::to_string(o) + "_" + std::to_string(e.type) + "_" + std::to_string(e.number);
                names[o].push_back(name);
                code += ".code " + name + "\n    call.i ftest_log 0\n    popz.v\n" + e.extra;
            }
        }
        GameDataWriter w;
        std::map<std::string, int> idx;
        std::string err;
        ASSERT_TRUE(Assembler_Assemble(code, w, &err, &idx)) << err;
        std::vector<ObjectSpec> specs;
        for (size_t o = 0; o < objects.size(); ++o) {
            ObjectSpec s;
            s.name = objects[o].name;
            s.persistent = objects[o].persistent;
            for (size_t k = 0; k < objects[o].events.size(); ++k)
                s.events.push_back({objects[o].events[k].type, objects[o].events[k].number, idx[names[o][k]]});
            specs.push_back(s);
        }
        ObjectChunk_Add(w, specs);
        std::vector<RoomSpec> roomSpecs;
        // Ids run on across rooms in the order listed: two instances in room 0 and one in room 1
        // get 100001, 100002 and 100003, so tests can name them in advance.
        int32_t nextId = 100001;
        for (size_t r = 0; r < rooms.size(); ++r) {
            RoomSpec rs;
            rs.name = "room" + std::to_string(r);
            for (const InstanceDef& i : rooms[r]) {
                rs.instances.push_back({i.x, i.y, i.object, nextId});
                rs.creationOrder.push_back(nextId++);
            }
            roomSpecs.push_back(rs);
            w.general.roomOrder.push_back(static_cast<int32_t>(r));
        }
        RoomChunk_Add(w, roomSpecs);
        // nextId is one past the last id used; with no instances this gives 100000.
        w.general.lastInstanceId = static_cast<uint32_t>(nextId - 1);
        // Kept in a member so that the file's bytes last as long as the test, not just this call.
        file_ = w.Build();
        // A load frees the sprites of the previous game: those the test made are set aside and taken back.
        SpriteTable sprites = std::move(g_SpriteTable);
        // A moved-from table has no guaranteed content, so the load is given a fresh one.
        g_SpriteTable = SpriteTable{};
        const bool loaded = GameData_LoadBuffer(file_.data(), file_.size());
        // Put back before the assertion, which returns from Build on failure and would otherwise
        // lose the test's sprites.
        g_SpriteTable = std::move(sprites);
        ASSERT_TRUE(loaded) << GameData_FailText();
        g_Running = true;
        g_LastInstanceId = nextId - 1;
        Run_Start();
        // Drops what the start of the game logged, so a test's log begins with its first frame.
        g_log.clear();
    }

    // Null when there is no current room or its active list is empty.
    static CInstance* First() { return Room_Current() ? Room_Current()->activeInstances.head : nullptr; }
    static Entry E(int32_t self, int32_t type, int32_t number) { return {self, type, number}; }

    std::vector<uint8_t> file_;
};

}  // namespace frametest
