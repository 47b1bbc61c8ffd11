/*
 * Gives the geometry tests a clean set of engine globals, sprites and instances, and a way to run
 * assembled code. SetUp resets the global state, AddSprite and Make fill the tables, and TearDown
 * frees what they made. Load assembles text into a game file and loads it; Run then finds a block
 * by name through index_ and executes it. Load must come before Run, while sprites and the room
 * may be made before or after it.
 */
#pragma once
// Instances with sprites of the test's own making, and assembled code run with an instance as self: the
// built-in variables are registered as at start-up, so that the code's variable references bind to them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "datafile/OPTN.h"
#include "instances/CInstance.h"
#include "game/GlobalVariables.h"
#include "sprites/GlyphCache.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "builtins/Variable_BuiltIn.h"
#include "physics/CPath.h"
#include "rooms/CRoom.h"
#include "rooms/layers/LayerOperations.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/vm/VM.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "sprites/CSprite.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/TestRoom.h"

class GeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done once per process; the count stays above zero afterwards.
        if (BuiltinFunctionCount == 0) InitBVLFunctions();
        // Any answer but 0 has the table cleared and refilled, instance variables first and
        // globals after them.
        if (Variable_BuiltIn_Find("x") != 0) {
            Variable_BuiltIn_Clear();
            Variable_BuiltIn_InitInstance();
            Variable_BuiltIn_BeginGlobals();
            Variable_BuiltIn_Init();
        }
        // Errors reach the tests as ZQBVLException, which Run and the error tests catch.
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        g_GameOptions.altCollisionEdges = false;
        // Drops argument pointers that an earlier test's call may have left.
        g_VMArgsFrame = nullptr;
        g_VMArgs = nullptr;
        g_VMArgCount = 0;
        // Game-wide values that earlier tests wrote.
        Game_ResetStatus();
        g_FontTexturePageSize = 1024;
        g_ErrorOccurred = false;
    }
    void TearDown() override {
        // The instance destructor takes each off the depth-change queue.
        for (CInstance* i : instances_) i->Delete(1);
        instances_.clear();
        // The table holds plain pointers, so the sprites are deleted one by one, after the
        // instances that name them.
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        Path_FreeAll();
        LeaveRoom();
        // Blocks go before the game data that their indices refer to.
        codes_.clear();
        GameData_Reset();
        g_GameOptions.altCollisionEdges = false;
    }

    // A sprite appended to the table; its index.
    int32_t AddSprite(int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t maskKind = 0, int32_t frames = 1) {
        auto* s = new CSprite;
        s->width = w;
        s->height = h;
        s->originX = ox;
        s->originY = oy;
        s->bboxLeft = 0;
        s->bboxTop = 0;
        // Edges name the last pixel: width 32 gives 0..31.
        s->bboxRight = static_cast<float>(w - 1);
        s->bboxBottom = static_cast<float>(h - 1);
        s->collisionKind = maskKind;
        s->frameCount = frames;
        g_SpriteTable.items.push_back(s);
        return static_cast<int32_t>(g_SpriteTable.items.size() - 1);
    }
    CSprite* Sprite(int32_t index) { return g_SpriteTable.items[static_cast<size_t>(index)]; }

    // An instance without an object type, with the sprite (or none) and its box out of date.
    CInstance* Make(float x, float y, int32_t sprite = -1) {
        // Ids count up from 100000 in the order of creation, and tests rely on the first one. The
        // fixture owns the instance through instances_.
        auto* i = new CInstance(x, y, 100000 + static_cast<int32_t>(instances_.size()), -1, false);
        i->sprite_index = sprite;
        i->mask_index = -1;
        i->instanceFlags |= kInstanceFlag_BBoxDirty;
        instances_.push_back(i);
        return i;
    }

    // A current room (index 0).
    CRoom* EnterRoom() {
        // Holds one room at a time; call LeaveRoom before entering another.
        room_ = Room_New();
        TestRoom_SetCurrent(room_);
        return room_;
    }
    void LeaveRoom() {
        // Makes a second call harmless, as when a derived TearDown has already left the room.
        if (room_ == nullptr) return;
        // Emptied first, so that deleting the room finds no instances; those are freed elsewhere.
        room_->activeInstances = RoomInstanceList{};
        // The list lets go of the room before it is deleted and so never holds a dead pointer.
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        Room_Delete(room_);
        room_ = nullptr;
        g_CurrentRoomIndex = -1;
    }

    // Replaces the loaded game and the name index; false means the failure is already reported.
    // Cached blocks are dropped first, because they belong to the previous code.
    bool Load(const std::string& text) {
        codes_.clear();
        index_.clear();
        GameDataWriter w;
        std::string err;
        if (!Assembler_Assemble(text, w, &err, &index_)) {
            ADD_FAILURE() << "assembler: " << err;
            return false;
        }
        file_ = w.Build();
        // A load frees the rooms and sprites of the previous game: the test's own room and sprites are set aside and
        // taken back.
        SpriteTable sprites = std::move(g_SpriteTable);
        // A moved-from table has no specified content, so it is set to an empty one before the
        // load.
        g_SpriteTable = SpriteTable{};
        CRoom* room = room_;
        if (room) {
            KeptRooms.items[0] = nullptr;
            RoomList_Resize(&KeptRooms, 0);
        }
        const bool loaded = GameData_LoadBuffer(file_.data(), file_.size());
        // Put back before the result is checked, so that TearDown finds the sprites after a failed
        // load too.
        g_SpriteTable = std::move(sprites);
        if (room) {
            TestRoom_SetCurrent(room);
        }
        if (!loaded) {
            ADD_FAILURE() << "load: " << GameData_FailText();
            return false;
        }
        return true;
    }

    // Runs a code block with self; *error receives the message of a raised error ("" when none).
    RValue Run(const std::string& name, CInstance* self, std::string* error = nullptr, std::vector<RValue> args = {}) {
        RValue result = RValue_Unset();
        // An empty string afterwards means that nothing was raised.
        if (error) error->clear();
        auto idx = index_.find(name);
        if (idx == index_.end()) {
            ADD_FAILURE() << "no code " << name;
            return result;
        }
        auto& slot = codes_[name];
        // The block is built on its first run and reused until the next Load.
        if (!slot) slot.reset(new CodeBlock(static_cast<uint32_t>(idx->second)));
        try {
            // The instance serves as both self and other.
            VM_Execute(slot.get(), self, self, &result, nullptr, static_cast<int32_t>(args.size()),
                       args.empty() ? nullptr : args.data());
        } catch (const ZQBVLException& e) {
            // A caller that passes no string expects no error, so one fails the test.
            if (error) *error = Message(e);
            else ADD_FAILURE() << "raised: " << Message(e);
        }
        return result;
    }
    double RunReal(const std::string& name, CInstance* self, std::vector<RValue> args = {}) {
        RValue r = Run(name, self, nullptr, std::move(args));
        // The number is taken out before the value that holds it is freed.
        const double d = RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }

    // Reads the message property of the thrown struct. Anything of another shape gives a bracketed
    // text, so a comparison fails legibly instead of crashing.
    static std::string Message(const ZQBVLException& e) {
        const RValue& v = e.Value();
        if ((v.kind & kRValueKindMask) != RVK_Struct || !v.obj) return "<not a struct>";
        RValue* m = v.obj->FindProperty("message");
        if (!m || (m->kind & kRValueKindMask) != RVK_String) return "<no message>";
        return ScriptString_Text(m->str);
    }

    std::vector<CInstance*> instances_;
    // Block names to code indices, as filled by the last assembly.
    std::map<std::string, int> index_;
    std::map<std::string, std::unique_ptr<CodeBlock>> codes_;
    // Kept as a member so that the bytes outlive the load.
    std::vector<uint8_t> file_;
    CRoom* room_ = nullptr;
};

// Edges are 0 left, 1 top, 2 right and 3 bottom. The read recomputes a box that is marked dirty.
inline float BBox(CInstance* i, int edge) {
    float b[4];
    Instance_GetBBox(i, &b[0], &b[1], &b[2], &b[3]);
    return b[edge];
}
