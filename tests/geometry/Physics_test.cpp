// The phy_* variables over a rigid-body library body.
#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "core/GameClock.h"
#include "physics/CPhysicsWorld.h"
#include "physics/PhysicsBody.h"
#include "tests/geometry/GeometryFixture.h"

namespace {

// Assembles small code fragments that read or write phy_ variables, runs them on an instance
// holding a Box2D body, and compares the results with the body itself. Write, Read and ReadAt only
// produce text; Real and Error add an ending, load it as block c, run it and hand back the value
// or the error message. The fixture's b2World owns the bodies, while PhysicsRoom gives the room a
// separate CPhysicsWorld that supplies the pixel scale and the current contact. Nothing links the
// two, so a test that needs contacts steps the b2World and registers the contact itself.
std::string Write(const std::string& var, const std::string& value) {
    return "    push.d " + value + "\n    conv.d.v\n    pop.v.v self." + var + "\n";
}
std::string Read(const std::string& var) { return "    push.v self." + var + "\n    ret.v\n"; }
std::string ReadAt(const std::string& var, int index) {
    return "    push.i " + std::to_string(index) + "\n    push.v self." + var + "[]\n    ret.v\n";
}

class PhysicsTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        // Gravity is zero, so a body moves only through what a test sets on it.
        world_ = std::make_unique<b2World>(b2Vec2(0, 0));
    }
    void TearDown() override {
        GeometryTest::TearDown();  // instances drop their physics objects first
        // Destroying a b2World frees its bodies, so it has to go last, after nothing holds a body
        // pointer any more.
        world_.reset();
    }
    // A dynamic 1 x 1 m box body of density 2 at (x, y) metres, given to a new instance.
    CInstance* WithBody(float x, float y) {
        CInstance* i = Make(0, 0);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.userData.pointer = reinterpret_cast<uintptr_t>(i);
        b2Body* body = world_->CreateBody(&def);
        b2PolygonShape box;
        // SetAsBox takes half-extents, so 0.5 gives a side of 1 m. With density 2 the mass is 2 *
        // 1 * 1 = 2, the value phy_mass is checked against.
        box.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&box, 2.0f);
        i->physicsBody = new CPhysicsObject;
        i->physicsBody->body = body;
        return i;
    }
    CRoom* PhysicsRoom() {
        CRoom* room = EnterRoom();
        room->physicsWorldObject = new CPhysicsWorld;
        // One pixel is 0.1 m, so a body at 3 m reads as 30 pixels and writing 50 pixels puts it at
        // 5 m.
        room->physicsWorldObject->pixelToMetre = 0.1f;
        return room;
    }
    double Real(const std::string& body, CInstance* self) {
        // The ending returns 0 for fragments that only write; a Read has its own ret.v and leaves
        // before it. A failed load gives NAN.
        if (!Load(".code c\n" + body + "    push.i.e 0\n    conv.i.v\n    ret.v\n")) return NAN;
        std::string err;
        RValue r = Run("c", self, &err);
        EXPECT_EQ(err, "") << body;
        // Undefined is mapped to NAN so that a missing value cannot be mistaken for a real 0.
        const double d = RValue_GetKind(&r) == RVK_Undefined ? NAN : RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    std::string Error(const std::string& body, CInstance* self) {
        // The marker text differs from the empty string, so a failed load cannot pass for a run
        // without errors.
        if (!Load(".code c\n" + body + "    push.i.e 0\n    conv.i.v\n    ret.v\n")) return "<no load>";
        std::string err;
        RValue r = Run("c", self, &err);
        RValue_Free(&r);
        return err;
    }
    std::unique_ptr<b2World> world_;
};

TEST_F(PhysicsTest, BodyValuesInPixelsAndDegrees) {
    PhysicsRoom();
    CInstance* i = WithBody(3, 4);
    b2Body* b = CPhysicsObject_Body(i->physicsBody);
    EXPECT_FLOAT_EQ(Real(Read("phy_mass"), i), 2.0f);
    EXPECT_NEAR(Real(Read("phy_position_x"), i), 30, 1e-4);
    EXPECT_NEAR(Real(Read("phy_com_y"), i), 40, 1e-4);
    EXPECT_EQ(Real(Read("phy_dynamic"), i), 1);
    EXPECT_EQ(Real(Read("phy_kinematic"), i), 0);
    EXPECT_EQ(Real(Read("phy_active"), i), 1);

    Real(Write("phy_position_x", "50"), i);
    EXPECT_NEAR(b->GetPosition().x, 5, 1e-5);
    EXPECT_NEAR(b->GetPosition().y, 4, 1e-5) << "the other axis is kept";
    Real(Write("phy_rotation", "90"), i);
    EXPECT_NEAR(b->GetAngle(), 3.1415927f / 2, 1e-6);
    EXPECT_NEAR(Real(Read("phy_rotation"), i), 90, 1e-4);
    Real(Write("phy_linear_velocity_y", "20"), i);
    EXPECT_NEAR(b->GetLinearVelocity().y, 2, 1e-5);
    // Velocities are per second and phy_speed values per step, so the game speed is the factor
    // between them.
    const double gs = GameSpeed_Get();  // the loaded game's speed
    EXPECT_NEAR(Real(Read("phy_speed_y"), i), 20.0 / gs, 1e-5) << "pixels per step";
    Real(Write("phy_speed_x", "1"), i);
    EXPECT_NEAR(b->GetLinearVelocity().x, 0.1 * gs, 1e-4) << "1 pixel per step is game-speed pixels a second";
    EXPECT_NEAR(Real(Read("phy_speed"), i), std::hypot(1.0, 20.0 / gs), 1e-4);
    Real(Write("phy_angular_velocity", "180"), i);
    EXPECT_NEAR(b->GetAngularVelocity(), 3.1415927f, 1e-5);
    Real(Write("phy_linear_damping", "0.25"), i);
    EXPECT_FLOAT_EQ(b->GetLinearDamping(), 0.25f);
}

TEST_F(PhysicsTest, FlagsReachTheBody) {
    PhysicsRoom();
    CInstance* i = WithBody(0, 0);
    b2Body* b = CPhysicsObject_Body(i->physicsBody);
    // The body needs some spin first, otherwise the zero check below would prove nothing.
    b->SetAngularVelocity(2);
    Real(Write("phy_fixed_rotation", "1"), i);
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_EQ(b->GetAngularVelocity(), 0.0f) << "fixing the rotation stops it";
    // 0.6 must count as true; truncating it to an integer would give 0 and leave the flag off.
    Real(Write("phy_bullet", "0.6"), i);
    EXPECT_TRUE(b->IsBullet());
    Real(Write("phy_active", "0"), i);
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(Real(Read("phy_active"), i), 0);
    Real(Write("phy_active", "1"), i);
    EXPECT_TRUE(b->IsEnabled());
    b->SetAwake(false);
    EXPECT_EQ(Real(Read("phy_sleeping"), i), 1);
    Real(Write("phy_rotation", "10"), i);
    EXPECT_TRUE(b->IsAwake()) << "turning a body wakes it";
}

TEST_F(PhysicsTest, MissingPhysics) {
    CInstance* plain = Make(0, 0);
    EXPECT_TRUE(std::isnan(Real(Read("phy_mass"), plain))) << "undefined without a body";
    // phy_mass is read-only, so the general refusal comes up; phy_bullet can be set, so its write
    // gets as far as the check for a body.
    EXPECT_NE(Error(Write("phy_mass", "1"), plain).find("unable to set built in variable phy_mass"),
              std::string::npos);
    EXPECT_EQ(Error(Write("phy_bullet", "1"), plain),
              "Can not set the physics property for object \"\", as physics have not been enabled for this object.");
    // Position setters: nothing at all with no room, refused in a room without a world.
    CInstance* i = WithBody(1, 1);
    EXPECT_EQ(Error(Write("phy_position_x", "50"), i), "");
    EXPECT_NEAR(CPhysicsObject_Body(i->physicsBody)->GetPosition().x, 1, 1e-6);
    EXPECT_TRUE(std::isnan(Real(Read("phy_position_x"), i))) << "the second group needs the room's world";
    EnterRoom();
    EXPECT_EQ(Error(Write("phy_position_x", "50"), i),
              "Can not set any physics properties as physics has not been in this room.");
}

TEST_F(PhysicsTest, ContactPointsOfTheReportedContact) {
    CPhysicsWorld* w = PhysicsRoom()->physicsWorldObject;
    CInstance* a = WithBody(0, 0);
    CInstance* b = WithBody(0.8f, 0);
    CInstance* c = WithBody(10, 10);
    // Box2D creates and updates contacts inside Step. The boxes at 0 and 0.8 m overlap by 0.2 m
    // and touch, while the one at 10 m is out of reach.
    world_->Step(1.0f / 60, 8, 3);
    b2ContactEdge* edge = CPhysicsObject_Body(a->physicsBody)->GetContactList();
    ASSERT_NE(edge, nullptr);
    ASSERT_TRUE(edge->contact->IsTouching());
    w->AddContact(edge->contact);
    // The collision variables report on currentContact, so it is pointed at the stored entry by
    // hand.
    w->currentContact = &w->contacts[0];
    const double n = Real(Read("phy_collision_points"), a);
    EXPECT_GE(n, 1);
    EXPECT_EQ(Real(Read("phy_collision_points"), b), n);
    EXPECT_EQ(Real(Read("phy_collision_points"), c), 0) << "not one of the contact's bodies";
    const double x = Real(ReadAt("phy_collision_x", 0), a);
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 8) << "between the two bodies, in pixels";
    // The sign of the normal depends on which body the contact lists first, so only its size is
    // checked.
    EXPECT_NEAR(std::fabs(Real(ReadAt("phy_col_normal_x", 0), a)), 1, 1e-4);
    EXPECT_EQ(Error(ReadAt("phy_collision_x", -1), a), "Invalid index passed to phy_collision_x -1");
    EXPECT_EQ(Error(ReadAt("phy_col_normal_y", -2), a), "Invalid index passed to phy_col_normal_y -2");
    w->currentContact = nullptr;
}

}  // namespace
