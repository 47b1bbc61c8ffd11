#pragma once
// The layer built-ins called as the interpreter calls them, over a writer-made game whose first room is running:
//
//   objects 0 obj_parent, 1 obj_child (child of 0), 2 obj_other
//   room 0 "rm_main": "Instances" (id 10, depth 0) with 100001 (obj_child) and 100002 (obj_other);
//                     "Background" (id 11, depth 100, a background of sprite 0);
//                     "Assets" (id 12, depth 50): sprite element "spr_a", text element "txt_a" ("hello"), a tile;
//                     "Tiles" (id 13, depth 60): a 3 x 2 tilemap of tileset 0;
//                     "Dup" (id 14, depth 10) and "dup" (id 15, depth 20)
//   room 1 "rm_other": "Far" (id 20, depth 0), a room asset that is not entered
//
// Errors are shown (not thrown) and taken with err.Take(); debug-console lines collect in console.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/RoomChunk.h"
#include "rooms/RoomInstances.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/layers/IntHashMap.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerDraw.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "tests/script/ErrorCapture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TestRoom.h"

inline std::string g_LayerConsole;

class LayerBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (BuiltinFunctionCount == 0)
            InitBVLFunctions();
        Object_RegisterChunk();
        Room_RegisterChunk();
        g_ErrorSuppress = false;
        g_PendingRoom = -1;
        Room_ResetRunState();
        LayerTargetRoom = -1;
        g_LayerForcedDepth = {};
        g_TilemapGlobalMask = 0x7fffffff;
        savedHooks_ = g_LayerBuiltinHooks;
        g_LayerBuiltinHooks.fontCount = [] { return 2; };
        static CTileset tileset;
        tileset = CTileset();
        tileset.tile_width = 16;
        tileset.tile_height = 8;
        tileset.tile_count = 10;
        tileset.frame_count = 1;
        tileset.frames.assign(10, 0);
        Build();
        // After the load: the reset before it empties the table.
        g_TilesetTable.items = {&tileset, nullptr};
        g_TilesetTable.names = {"ts_fixture", ""};
        Run_Start();
        g_ErrorDisplay = false; // reading the game data switched the error dialog on
        g_LayerConsole.clear();
        Console_SetOutputHook([](const char* line) { g_LayerConsole += line; });
        err.Take();
    }
    void TearDown() override {
        Console_SetOutputHook(nullptr);
        CurrentBuiltin = nullptr;
        LayerTargetRoom = -1;
        g_TilesetTable.items.clear();
        g_TilesetTable.names.clear();
        g_LayerBuiltinHooks = savedHooks_;
        if (Room_Current())
            Game_EndRun();
        TestRoom_FreeAll();
        GameData_Reset();
        g_PendingRoom = -1;
        Room_ResetRunState();
    }

    void Build() {
        GameDataWriter w;
        ObjectSpec parent, child, other;
        parent.name = "obj_parent";
        child.name = "obj_child";
        child.parent = 0;
        other.name = "obj_other";
        ObjectChunk_Add(w, {parent, child, other});
        RoomSpec r0, r1;
        r0.name = "rm_main";
        r0.instances = {{0, 0, 1, 100001}, {0, 0, 2, 100002}};
        r0.creationOrder = {100001, 100002};
        RoomLayerSpec inst, bg, assets, tiles, dup1, dup2;
        inst.name = "Instances";
        inst.id = 10;
        inst.kind = 2;
        inst.instanceIds = {100001, 100002};
        bg.name = "Background";
        bg.id = 11;
        bg.kind = 1;
        bg.depth = 100;
        bg.bgSprite = 0;
        assets.name = "Assets";
        assets.id = 12;
        assets.kind = 3;
        assets.depth = 50;
        RoomSpriteSpec s;
        s.name = "spr_a";
        s.sprite = 0;
        s.x = 5;
        assets.sprites = {s};
        RoomTextSpec t;
        t.name = "txt_a";
        t.text = "hello";
        assets.texts = {t};
        RoomTileSpec tile;
        tile.sprite = 0;
        assets.tiles = {tile};
        tiles.name = "Tiles";
        tiles.id = 13;
        tiles.kind = 4;
        tiles.depth = 60;
        tiles.tileset = 0;
        tiles.width = 3;
        tiles.height = 2;
        tiles.cells = {1, 2, 3, 4, 5, 0x80000001u};
        dup1.name = "Dup";
        dup1.id = 14;
        dup1.depth = 10;
        dup2.name = "dup";
        dup2.id = 15;
        dup2.depth = 20;
        r0.layers = {inst, bg, assets, tiles, dup1, dup2};
        r1.name = "rm_other";
        RoomLayerSpec far;
        far.name = "Far";
        far.id = 20;
        r1.layers = {far};
        RoomChunk_Add(w, {r0, r1});
        w.general.roomOrder = {0, 1};
        w.general.lastInstanceId = 100002;
        file_ = w.Build();
        ASSERT_TRUE(GameData_LoadBuffer(file_.data(), file_.size())) << GameData_FailText();
        g_Running = true;
        g_LastInstanceId = 100002;
    }

    static RValue Num(double d) { return RValue_Real(d); }
    static RValue Str(const char* text) {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }
    static RValue Ref(uint32_t type, int32_t index) { return RValue_Ref(RefHandle_Make(type, uint32_t(index))); }
    static RValue Undef() { return RValue_Undefined(); }

    // Calls the built-in of that name with argc arguments (the values given, the rest undefined or zeros).
    RValue CallN(const char* name, int32_t argc, std::initializer_list<RValue> given, bool zeros = false) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> args(given);
        while (int32_t(args.size()) < argc)
            args.push_back(zeros ? RValue_Real(0) : RValue_Undefined());
        RValue result = RValue_Undefined();
        if (id >= 0 && id < BuiltinFunctionCount) {
            CurrentBuiltin = &BuiltinFunctionTable[id];
            BuiltinFunctionTable[id].function(result, nullptr, nullptr, argc, args.data());
            CurrentBuiltin = nullptr;
        }
        for (RValue& a : args)
            RValue_Free(&a);
        return result;
    }
    RValue Call(const char* name, std::initializer_list<RValue> args) {
        return CallN(name, int32_t(args.size()), args);
    }
    double Real(const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        const double d = RValue_GetKind(&r) == RVK_Undefined ? -999999 : RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    void Do(const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        RValue_Free(&r);
    }
    // "kind:value" of a result: "number:3", "bool:1", "ref:layer:12", "string:abc", "array:[...]", "undefined".
    static std::string Describe(const RValue& v) {
        char buf[64];
        switch (RValue_GetKind(&v)) {
        case RVK_Number:
            snprintf(buf, sizeof buf, "number:%.17g", v.real);
            return buf;
        case RVK_Int32:
            snprintf(buf, sizeof buf, "int32:%d", v.i32);
            return buf;
        case RVK_Bool:
            return std::string("bool:") + (v.real != 0 ? "1" : "0");
        case RVK_Undefined:
            return "undefined";
        case RVK_String:
            return std::string("string:") + (v.str ? ScriptString_Text(v.str) : "");
        case RVK_Ref:
            snprintf(buf, sizeof buf, "ref:%s:%d", RefType_GetName(RefHandle_Type(v.bits)), RefHandle_Index(v.bits));
            return buf;
        case RVK_Array: {
            std::string s = "array:[";
            for (int32_t i = 0; v.arr && i < v.arr->length; ++i)
                s += (i ? "," : "") + Describe(v.arr->items[i]);
            return s + "]";
        }
        default:
            return "other";
        }
    }
    std::string Show(const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        std::string s = Describe(r);
        RValue_Free(&r);
        return s;
    }
    // The message of the last error shown, without the event lines the report puts before it and the line break
    // it puts after it.
    std::string Err() {
        std::string t = err.Take();
        if (t.rfind("ERROR in action number", 0) == 0) {
            const size_t second = t.find('\n', t.find('\n') + 1);
            t = second == std::string::npos ? "" : t.substr(second + 1);
        }
        if (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }
    // The debug-console lines since the last call, without the reports of shown errors (taken with Err) and the
    // lines of subsystems not built yet.
    std::string TakeConsole() {
        std::string s = g_LayerConsole, out;
        g_LayerConsole.clear();
        size_t i = 0;
        while (i < s.size()) {
            if (s.compare(i, 12, "ERROR!!! :: ") == 0) {
                size_t end = s.find("\n\n", i);
                i = end == std::string::npos ? s.size() : end;
                while (i < s.size() && s[i] == '\n')
                    ++i;
                continue;
            }
            size_t eol = s.find('\n', i);
            eol = eol == std::string::npos ? s.size() : eol + 1;
            const std::string line = s.substr(i, eol - i);
            if (line.rfind("Warning: Prevented call", 0) != 0 && line.rfind("Couldn't create new sequence", 0) != 0)
                out += line;
            i = eol;
        }
        return out;
    }
    CRoom* Current() { return Room_Current(); }
    CLayer* LayerById(int32_t id) { return Room_FindLayer(Room_Current(), id); }

    ErrorCapture err;
    std::vector<uint8_t> file_;
    LayerBuiltinHooks savedHooks_{};
};
