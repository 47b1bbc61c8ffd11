#pragma once
// Game data made by the writer and the assembler, loaded with its object types, and a current room to create
// instances in. Event handlers log what they see through the built-in "itest_log".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "game/RoomFlow.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/TestRoom.h"

// One line of the event log: the running event and self.
struct EventLogEntry {
    int32_t self;     // self's id (-1 when self is no instance)
    int32_t type, number, object;
    double arg;       // the handler's first argument (0 when none)
    bool operator==(const EventLogEntry&) const = default;
};
inline std::vector<EventLogEntry>& EventLog() {
    static std::vector<EventLogEntry> log;
    return log;
}
inline void ITest_Log(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const ScriptObject* s = reinterpret_cast<ScriptObject*>(self);
    const int32_t id = s && s->objectKind == kObjectKind_Instance ? self->id : -1;
    EventLog().push_back({id, g_EventType, g_EventNumber, g_EventObject, argc > 0 ? RValue_GetReal(&args[0]) : 0});
    result = RValue_Real(0);
}
// itest_create(object index): a new instance at depth 0.
inline void ITest_Create(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CInstance* inst = argc > 0 ? Instance_CreateDepth(static_cast<int32_t>(RValue_GetReal(&args[0])), 0, 0, 0, nullptr, nullptr)
                               : nullptr;
    result = RValue_Real(inst ? inst->id : -4);
}
// itest_perform(type, number): the event on self's own object, under the dispatch rules.
inline void ITest_Perform(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc >= 2)
        Perform_Event_Checked(self, other, self->object_index, static_cast<int32_t>(RValue_GetReal(&args[0])),
                              static_cast<int32_t>(RValue_GetReal(&args[1])));
    result = RValue_Real(0);
}
// itest_inherited(): the running event of the parent of the object that defines the running handler.
inline void ITest_Inherited(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
    CObject* o = Object_FindByIndex(g_EventObject);
    if (o && o->parent) Perform_Event_Checked(self, other, o->parent->index, g_EventType, g_EventNumber);
    result = RValue_Real(0);
}
// itest_destroy(): destroys self.
inline void ITest_Destroy(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    Instance_Destroy(reinterpret_cast<ScriptObject*>(self));
    result = RValue_Real(0);
}

class InstancesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("itest_log", &id)) {
            if (BuiltinFunctionCount == 0) InitBVLFunctions();
            Function_Add("itest_log", ITest_Log, -1);
            Function_Add("itest_create", ITest_Create, 1);
            Function_Add("itest_perform", ITest_Perform, 2);
            Function_Add("itest_inherited", ITest_Inherited, 0);
            Function_Add("itest_destroy", ITest_Destroy, 0);
        }
        Object_RegisterChunk();
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        g_ErrorOccurred = false;
        g_PendingRoom = -1;
        EventLog().clear();
    }
    void TearDown() override {
        LeaveRoom();
        Instance_DeleteAll();
        g_ObjectChangePendingCount = 0;
        DeactivatedInstances::Clear();
        Object_FreeAll();
        GameData_Reset();
        g_PendingRoom = -1;
        EventLog().clear();
    }

    // Assembles the code text, adds the object types and loads the file; false (test failed) on any error.
    bool Load(const std::string& code, const std::vector<ObjectSpec>& objects, uint8_t version = 17) {
        GameDataWriter w;
        w.general.version = version;
        std::string err;
        index_.clear();
        if (!code.empty() && !Assembler_Assemble(code, w, &err, &index_)) {
            ADD_FAILURE() << "assembler: " << err;
            return false;
        }
        ObjectChunk_Add(w, objects);
        file_ = w.Build();
        if (!GameData_LoadBuffer(file_.data(), file_.size())) {
            ADD_FAILURE() << "load: " << GameData_FailText();
            return false;
        }
        return true;
    }
    // Assembles the code text alone to learn its code indices (Load assembles it again to the same indices).
    void IndexCode(const std::string& code) {
        GameDataWriter w;
        std::string err;
        index_.clear();
        EXPECT_TRUE(Assembler_Assemble(code, w, &err, &index_)) << err;
    }
    int Code(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? -1 : it->second;
    }

    // A current room (index 0 of the run-time rooms).
    CRoom* EnterRoom(bool persistent = false) {
        room_ = Room_New();
        room_->persistent = persistent;
        TestRoom_SetCurrent(room_);
        return room_;
    }
    void LeaveRoom() {
        if (room_ == nullptr) return;
        room_->activeInstances = RoomInstanceList{};
        room_->deactivatedInstances = RoomInstanceList{};
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        Room_Delete(room_);
        room_ = nullptr;
        g_CurrentRoomIndex = -1;
    }

    CInstance* Create(int32_t objectIndex) { return Instance_CreateDepth(objectIndex, 0, 0, 0, nullptr, nullptr); }

    static std::string Message(const ZQBVLException& e) {
        const RValue& v = e.Value();
        if ((v.kind & kRValueKindMask) != RVK_Struct || !v.obj) return "<not a struct>";
        RValue* m = v.obj->FindProperty("message");
        if (!m || (m->kind & kRValueKindMask) != RVK_String) return "<no message>";
        return ScriptString_Text(m->str);
    }

    std::map<std::string, int> index_;
    std::vector<uint8_t> file_;
    CRoom* room_ = nullptr;
};

// A game of one object type "A" without events, in a current room, with what earlier tests left for the collector
// freed before a test starts.
class OneObjectRoomTest : public InstancesTest {
  protected:
    void SetUp() override {
        InstancesTest::SetUp();
        ObjectSpec a;
        a.name = "A";
        ASSERT_TRUE(Load("", {a}));
        EnterRoom();
        GC_CollectAll();
    }
    static CInstance* Make() { return Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr); }
    // Destroys the instances as a game does, then the frame's removal and a collection free them.
    static void Drop(const std::vector<CInstance*>& instances) {
        for (CInstance* i : instances) Instance_Destroy(i);
        Room_RemoveDeadInstances(false);
        GC_CollectAll();
    }
};

// The text of a handler that logs its argument.
inline std::string LogHandler(const std::string& name, int marker) {
    return ".code " + name + "\n    push.i " + std::to_string(marker) +
           "\n    conv.i.v\n    call.i itest_log 1\n    popz.v\n";
}
