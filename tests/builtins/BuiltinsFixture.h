#pragma once
// A writer-made game with a small object hierarchy, a current room, sprites of the test's making, and calls of
// built-ins as the interpreter makes them (result preset to undefined, the arguments as values).
//
// Objects: 0 obj_base, 1 obj_child (parent 0), 2 obj_grand (parent 1), 3 obj_other.
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/instances/InstancesFixture.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

inline RValue Num(double d) { return RValue_Real(d); }
inline RValue Ref(uint32_t type, int32_t index) { return RValue_Ref(RefHandle_Make(type, static_cast<uint32_t>(index))); }
inline RValue InstRef(const CInstance* i) { return Ref(REF_Instance, i ? i->id : -4); }

inline double Real(const RValue& v) { return RValue_GetReal(&v); }

// The index of an instance ref (or a number).
inline int32_t RefIndex(const RValue& v) {
    return RValue_GetKind(&v) == RVK_Ref ? RefHandle_Index(v.bits) : static_cast<int32_t>(RValue_GetReal(&v));
}

class BuiltinsTest : public InstancesTest {
  protected:
    enum { kBase = 0, kChild = 1, kGrand = 2, kOther = 3 };

    void SetUp() override {
        InstancesTest::SetUp();
        ObjectSpec base, child, grand, other;
        base.name = "obj_base";
        child.name = "obj_child";
        child.parent = kBase;
        grand.name = "obj_grand";
        grand.parent = kChild;
        other.name = "obj_other";
        std::vector<ObjectSpec> objects = {base, child, grand, other};
        Customise(objects);
        IndexCode(code_);
        for (ObjectSpec& o : objects)
            for (ObjectEventSpec& e : o.events)
                if (e.code < -1) e.code = Code(pendingNames_[static_cast<size_t>(-e.code - 2)]);
        ASSERT_TRUE(Load(code_, objects));
        g_ErrorThrows = true;  // a game without code binds no variables, which leaves errors shown, not thrown
        EnterRoom();
        box_ = AddSprite(10, 10);
    }
    void TearDown() override {
        LeaveRoom();
        Instance_DeleteAll();
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        InstancesTest::TearDown();
    }

    // Subclasses add code (code_) and events; an event's code given as Named("name") is resolved after indexing.
    virtual void Customise(std::vector<ObjectSpec>&) {}
    int32_t Named(const std::string& name) {
        pendingNames_.push_back(name);
        return -static_cast<int32_t>(pendingNames_.size()) - 1;
    }

    int32_t AddSprite(int32_t w, int32_t h) {
        auto* s = new CSprite;
        s->width = w;
        s->height = h;
        s->bboxRight = static_cast<float>(w - 1);
        s->bboxBottom = static_cast<float>(h - 1);
        s->frameCount = 1;
        g_SpriteTable.items.push_back(s);
        return static_cast<int32_t>(g_SpriteTable.items.size() - 1);
    }

    // An instance of the object at (x, y) with the 10 x 10 box sprite (or none).
    CInstance* At(int32_t object, float x, float y, bool sprite = true) {
        CInstance* i = Instance_CreateDepth(object, x, y, 0, nullptr, nullptr);
        if (i == nullptr) return nullptr;
        Instance_SetSpriteIndex(i, sprite ? box_ : -1);
        return i;
    }

    // Calls the built-in as the interpreter does; the result (owned by the caller).
    RValue Call(BuiltinFunction* f, std::initializer_list<RValue> arguments, CInstance* self = nullptr,
                CInstance* other = nullptr) {
        std::vector<RValue> args(arguments);
        struct Release {  // also when the built-in raises
            std::vector<RValue>& v;
            ~Release() {
                for (RValue& a : v) RValue_Free(&a);
            }
        } release{args};
        RValue result = RValue_Undefined();
        f(result, self, other ? other : self, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    // The message of the error the call raises ("" when it raises none).
    std::string CallError(BuiltinFunction* f, std::initializer_list<RValue> arguments, CInstance* self = nullptr) {
        try {
            RValue r = Call(f, arguments, self);
            RValue_Free(&r);
        } catch (const ZQBVLException& e) {
            return Message(e);
        }
        return "";
    }

    std::string code_;
    std::vector<std::string> pendingNames_;
    int32_t box_ = -1;
};
