#pragma once
// A current room with a physics world of scale 0.1 and speed 60, instances made in it, and built-ins called
// through their table entries.
#include <string>
#include <vector>

#include "instances/ObjectLists.h"
#include "physics/CPhysicsWorld.h"
#include "tests/geometry/GeometryFixture.h"

class PhysicsWorldTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        g_CollisionPairs.clear();
        room_ = EnterRoom();
        world_ = new CPhysicsWorld(0.1f, 60);
        room_->physicsWorldObject = world_;
    }
    void TearDown() override {
        GeometryTest::TearDown();  // instances drop their bodies, then the room and its world go
        g_CollisionPairs.clear();
    }
    // A box template of half extents (w, h) pixels.
    CPhysicsFixture* Box(float w, float h, float density) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        PhysicsFixture_SetBoxShape(f, w * world_->pixelToMetre, h * world_->pixelToMetre);
        f->density = density;
        return f;
    }
    // The message of the error that fn raises, "" when none.
    template <typename Fn>
    std::string Raised(Fn fn) {
        try {
            fn();
        } catch (const ZQBVLException& e) {
            return Message(e);
        }
        return "";
    }
    // Calls a built-in through its table entry with self as self and other; the number it gives (NaN when none).
    double Call(const char* name, CInstance* self, std::vector<double> values, std::string* error,
                CInstance* other = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_Real(v));
        RValue result = RValue_Undefined();
        *error = Raised([&] {
            BuiltinFunctionTable[id].function(result, self, other ? other : self, int32_t(args.size()), args.data());
        });
        return RValue_GetKind(&result) == RVK_Number ? result.real : NAN;
    }
    CRoom* room_ = nullptr;
    CPhysicsWorld* world_ = nullptr;
};
