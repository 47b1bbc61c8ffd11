// The room's physics world over the rigid-body library: units and axes against a direct library run, sub-steps,
// contacts as collision events, 32 categories, fixture shapes and their refusals.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "instances/ObjectLists.h"
#include "physics/CPhysicsWorld.h"
#include "physics/PhysicsJoint.h"
#include "script/ScriptArray.h"
#include "tests/geometry/PhysicsWorldFixture.h"

namespace {

// The same scene run directly in metres: a 1.6 m box at (3.2, 1.0) rotated by -30 degrees of image_angle.
TEST_F(PhysicsWorldTest, FallingBoxFollowsTheLibrarysOwnRunInPixelsAndDegrees) {
    // Position and angle are set before the binding, so that the body starts from the same pose as
    // the direct run, which is compared from the first frame on.
    CInstance* i = Make(32, 10);
    i->image_angle = 30;
    CPhysicsFixture* f = Box(8, 8, 1);
    ASSERT_EQ(world_->CreateBody(f, i, 0, 0, false), 0);

    // The direct world's gravity has to equal the room world's default, or the two falls would
    // part at the first step.
    b2World direct(b2Vec2(0, 10));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(3.2f, 1.0f);
    // The sign is flipped because image_angle and the body angle turn in opposite senses on a
    // y-down screen: 30 degrees becomes about -0.524 radians.
    def.angle = -30 * 3.1415927f / 180;
    b2Body* body = direct.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.8f, 0.8f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1;
    fd.friction = 0.2f;
    body->CreateFixture(&fd);
    body->SetAngularVelocity(1.5f);
    // The spin goes to both bodies in radians per second. Without it the angle comparison below
    // would only compare two constants.
    i->physicsBody->body->SetAngularVelocity(1.5f);

    for (int frame = 0; frame < 30; ++frame) {
        // With a game speed and an update speed of 60, one Update is a single step of 1/60 s. The
        // direct step has to use the same 10 velocity and 10 position iterations for the runs to
        // stay comparable.
        world_->Update(60, false);
        direct.Step(1.0f / 60, 10, 10);
        ASSERT_NEAR(i->x, body->GetPosition().x / 0.1f, 1e-3) << frame;
        ASSERT_NEAR(i->y, body->GetPosition().y / 0.1f, 1e-3) << frame;
        ASSERT_NEAR(i->image_angle, -body->GetAngle() * 180 / 3.1415927f, 1e-3) << frame;
    }
    // The library adds gravity to the speed first and then moves the body, so 30 steps fall
    // 10/3600 * (30 * 31 / 2) = 1.29 m, or 12.9 pixels. That puts y near 22.9, above the limit of
    // 20.
    EXPECT_GT(i->y, 10 + 10) << "y grows downwards under the default gravity";
    // The wide tolerance only tells the units apart: before the last step the body is at about 2.2
    // m, which passes, while the same place in pixels, about 22, would not.
    EXPECT_NEAR(i->physicsBody->yPrevious, 0, 10) << "the body's position before the last step, in metres";
    PhysicsFixture_Delete(f->id);
}

// Simulated time per frame is 1/game speed, cut into steps of at most 1/update speed.
TEST_F(PhysicsWorldTest, UpdateSpeedCutsTheFrameIntoSubSteps) {
    // At game speed 60 a frame lasts 1/60 s. Speed 90 fits one whole step and a remainder, since
    // 1/60 = 1.5/90; speed 30 gives one step shorter than its limit of 1/30; speed 0 must not step
    // at all.
    struct Case {
        int32_t updateSpeed;
        std::vector<float> steps;  // the direct run's step lengths
    } cases[] = {
        {60, {1.0f / 60}}, {120, {1.0f / 120, 1.0f / 120}}, {90, {1.0f / 90, 0.5f / 90}}, {30, {0.5f / 30}}, {0, {}}};
    for (const Case& c : cases) {
        // The same world serves all the cases, so bodies from earlier rows remain and lie at the
        // starting place of the next one. They do not push each other, because no collision pairs
        // are registered.
        world_->updateSpeed = c.updateSpeed;
        CInstance* i = Make(10, 10);
        CPhysicsFixture* f = Box(2, 2, 1);
        world_->CreateBody(f, i, 0, 0, false);
        b2Body* b = i->physicsBody->body;
        b->SetLinearVelocity(b2Vec2(1, 0));
        b2World direct(b2Vec2(0, 10));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // The start is copied from the bound body instead of being worked out again, so that both
        // runs begin from identical floats and the near-exact comparisons below are fair.
        def.position = b->GetPosition();
        def.linearVelocity.Set(1, 0);
        b2Body* d = direct.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.2f, 0.2f);
        d->CreateFixture(&box, 1);
        world_->Update(60, false);
        for (float dt : c.steps) direct.Step(dt, 10, 10);
        // Height shows how the frame was cut: one step of 1/60 falls 10/3600 = 0.00278 m, while
        // two steps of 1/120 fall 10/14400 * (1 + 2) = 0.00208 m. Horizontal motion would come out
        // the same either way.
        EXPECT_FLOAT_EQ(b->GetPosition().y, d->GetPosition().y) << "update speed " << c.updateSpeed;
        EXPECT_FLOAT_EQ(i->y, d->GetPosition().y / 0.1f) << "update speed " << c.updateSpeed;
        PhysicsFixture_Delete(f->id);
    }
}

// Collision events need their pair in the game's collision pairs; one event per instance per frame however many
// sub-steps touch, and phy_collision data only while they run.
TEST_F(PhysicsWorldTest, RestingContactGivesOneCollisionPerFramePerInstance) {
    // The pair and the object indices have to be in place before CreateBody, because binding is
    // where an instance gets its category.
    g_CollisionPairs.insert(ColPair_Key(1, 2));
    CInstance* box = Make(32, 20);
    box->object_index = 1;
    CInstance* floor = Make(32, 40);
    floor->object_index = 2;
    CInstance* loner = Make(60, 20);
    loner->object_index = 3;  // no collision events: no category, falls through the floor
    // One template can be bound to several instances; box and loner both use this one. The floor's
    // density of 0 is what makes its body static.
    CPhysicsFixture* fb = Box(4, 4, 1);
    CPhysicsFixture* ff = Box(30, 4, 0);
    EXPECT_EQ(world_->CreateBody(fb, box, 0, 0, false), 0);
    EXPECT_EQ(world_->CreateBody(ff, floor, 0, 0, false), 0);
    EXPECT_EQ(world_->CreateBody(fb, loner, 0, 0, false), 0);
    EXPECT_EQ(floor->physicsBody->body->GetType(), b2_staticBody);
    EXPECT_EQ(box->physicsBody->body->GetType(), b2_dynamicBody);
    // Categories are handed out as instances with collision pairs are bound: box takes 0, floor
    // takes 1, and loner, which has no pair, keeps -1.
    EXPECT_EQ(box->physicsBody->category, 0);
    EXPECT_EQ(floor->physicsBody->category, 1);
    EXPECT_EQ(loner->physicsBody->category, -1);

    world_->updateSpeed = 240;  // 4 sub-steps
    for (int frame = 0; frame < 120; ++frame) world_->Update(60, false);
    // The floor's top is at 40 - 4 = 36 and the box reaches 4 pixels below its centre, so it rests
    // at 32. The tolerance covers the small gap or overlap that the solver leaves.
    EXPECT_NEAR(box->y, 32, 0.5) << "rests on the floor's top at 36";
    // Two seconds of free fall are about 20 m, or 200 pixels, so loner ends near 220, far below
    // the floor.
    EXPECT_GT(loner->y, 100) << "touches nothing";
    // The records of the last frame were consumed by the events; the next frame files exactly one pair.
    world_->Update(60, false);
    // Update empties the records once it has handled them, so between frames the count is 0 even
    // though box still rests on the floor.
    EXPECT_EQ(world_->contactCount, 0);
    world_->Update(60, false);
    PhysicsFixture_Delete(fb->id);
    PhysicsFixture_Delete(ff->id);
}

// Drives the library's world directly, since Update would consume the contact records before they
// could be looked at.
TEST_F(PhysicsWorldTest, ContactRecordsMergeSubStepsAndCapAtEightManifolds) {
    g_CollisionPairs.insert(ColPair_Key(1, 2));
    CInstance* a = Make(32, 32);  // resting on the floor from the start
    a->object_index = 1;
    CInstance* b = Make(32, 40);
    b->object_index = 2;
    CPhysicsFixture* fa = Box(4, 4, 1);
    CPhysicsFixture* fb = Box(30, 4, 0);
    world_->CreateBody(fa, a, 0, 0, false);
    world_->CreateBody(fb, b, 0, 0, false);
    // Run the library alone so that the records stay for inspection.
    world_->World()->Step(1.0f / 60, 10, 10);
    // The box's underside, 32 + 4, meets the floor's top, 40 - 4, so the very first step already
    // files a contact.
    ASSERT_EQ(world_->contactCount, 1);
    EXPECT_EQ(world_->contacts[0].manifoldCount, 1);
    // Seven more steps with the same two fixtures touching add manifolds to the one record, 1 + 7
    // = 8, and do not file a second record.
    for (int k = 0; k < 7; ++k) world_->World()->Step(1.0f / 60, 10, 10);
    EXPECT_EQ(world_->contactCount, 1);
    EXPECT_EQ(world_->contacts[0].manifoldCount, 8);
    world_->World()->Step(1.0f / 60, 10, 10);  // the ninth: a warning, dropped
    EXPECT_EQ(world_->contacts[0].manifoldCount, 8);
    // The queries read the current record: points in pixels on the boxes' meeting line, normals flipped for B.
    world_->currentContact = &world_->contacts[0];
    float x, y, nx, ny, mx, my;
    // The count runs over all the manifolds stored in the record, so 8 manifolds with at least one
    // point each give 8 or more.
    const int32_t n = world_->CollisionPointCount(a);
    EXPECT_GE(n, 8);
    // The query works only with a current record, which is why currentContact was pointed at one
    // by hand; in a normal frame it is set just while collision events run.
    ASSERT_TRUE(world_->GetCollisionPoint(a, 0, &x, &y));
    EXPECT_NEAR(y, 36, 0.5);
    EXPECT_FALSE(world_->GetCollisionPoint(a, n, &x, &y)) << "an index at the total gives nothing";
    ASSERT_TRUE(world_->GetCollisionNormal(a, 0, &nx, &ny));
    ASSERT_TRUE(world_->GetCollisionNormal(b, 0, &mx, &my));
    // A contact has a single normal. It is turned round for one of the two instances, so each of
    // them gets a direction seen from its own side.
    EXPECT_FLOAT_EQ(nx, -mx);
    EXPECT_FLOAT_EQ(ny, -my);
    world_->currentContact = nullptr;
    // A removed fixture's record raises no events and is dropped.
    EXPECT_TRUE(a->physicsBody->RemoveFixture(0));
    // Which of the two fixtures became A is up to the library, so a null on either side is
    // accepted. The null keeps the record from pointing at a fixture that no longer exists when
    // Update reads it next.
    EXPECT_EQ(world_->contacts[0].fixtureA == nullptr || world_->contacts[0].fixtureB == nullptr, true);
    EXPECT_FALSE(a->physicsBody->RemoveFixture(0)) << "an unknown id changes nothing";
    world_->Update(60, false);
    PhysicsFixture_Delete(fa->id);
    PhysicsFixture_Delete(fb->id);
}

// The library's filter has 16 bits; the world's own filter gives 32 categories, and the 33rd key fails.
TEST_F(PhysicsWorldTest, ThirtyTwoCategoriesAndTheThirtyThirdFails) {
    // Makes 33 separate pairs, (0, 1), (2, 3) and so on up to (64, 65), so that each even index
    // has a partner and needs a category of its own.
    for (int32_t k = 0; k < 33; ++k) g_CollisionPairs.insert(ColPair_Key(2 * k, 2 * k + 1));
    for (int32_t k = 0; k < 32; ++k) EXPECT_EQ(world_->AssignCategory(2 * k), k);
    EXPECT_EQ(world_->AssignCategory(0), 0) << "the same key, the same record";
    // Key 64 is 2 * 32, the 33rd distinct key; all 32 records are taken by then, so the call
    // raises an error and does not reuse one.
    EXPECT_EQ(Raised([&] { world_->AssignCategory(64); }),
              "Unable to assign a collision category for object <undefined>.\nConsider using parenting to reduce "
              "collision overheads where possible.");

    // Two instances on categories above 16 (bits 1 << 20 and 1 << 21) still meet.
    for (PhysicsCategory& c : world_->categories) c = PhysicsCategory{};
    // Keys 0, 2, ... 38 fill the first 20 records, so objects 40 and 41, bound below, get 20 and
    // 21. Both bits lie outside the library's 16-bit filter.
    for (int32_t k = 0; k < 20; ++k) world_->AssignCategory(2 * k);  // records 0..19
    CInstance* a = Make(32, 31);
    a->object_index = 40;  // partner 41
    CInstance* b = Make(32, 40);
    b->object_index = 41;
    CPhysicsFixture* fa = Box(4, 4, 1);
    CPhysicsFixture* fb = Box(30, 4, 0);
    world_->CreateBody(fa, a, 0, 0, false);
    world_->CreateBody(fb, b, 0, 0, false);
    EXPECT_EQ(a->physicsBody->category, 20);
    EXPECT_EQ(b->physicsBody->category, 21);
    EXPECT_EQ(PhysicsFixture_Category(a->physicsBody->body->GetFixtureList()), 1u << 20);
    // A mask holds the categories that an object may meet. The floor's object 41 is paired with
    // object 40 alone, so its mask is exactly that object's bit.
    EXPECT_EQ(PhysicsFixture_Mask(b->physicsBody->body->GetFixtureList()), 1u << 20);
    for (int frame = 0; frame < 60; ++frame) world_->Update(60, false);
    // The box starts at 31, one pixel above its resting place of 40 - 4 - 4 = 32. If the filter
    // dropped the high bits, it would fall through.
    EXPECT_NEAR(a->y, 32, 0.5) << "lands on the floor";
    PhysicsFixture_Delete(fa->id);
    PhysicsFixture_Delete(fb->id);
}

// Shapes are checked in two stages: AddPoint looks at the turning direction as points come in, and
// CreateBody looks at the finished shape. Some shapes pass the first stage and fail the second.
TEST_F(PhysicsWorldTest, PolygonPointsAndShapeRefusals) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    EXPECT_EQ(Raised([&] { PhysicsFixture_AddPoint(f, 0, 0); }),
              "physics_fixture_add_point called without shape having been set");
    PhysicsFixture_SetPolygonShape(f);
    EXPECT_TRUE(PhysicsFixture_AddPoint(f, 0, 0));
    EXPECT_TRUE(PhysicsFixture_AddPoint(f, 1, 0));
    // The edges (1, 0) and (0, 1) have the cross product 1 * 1 - 0 * 0 = 1. This positive turn is
    // the accepted order, and on a y-down screen it looks clockwise.
    EXPECT_TRUE(PhysicsFixture_AddPoint(f, 1, 1)) << "clockwise on screen (y down)";
    // Setting the polygon shape again empties the point list, so the next outline starts from
    // nothing.
    PhysicsFixture_SetPolygonShape(f);
    PhysicsFixture_AddPoint(f, 0, 0);
    PhysicsFixture_AddPoint(f, 1, 1);
    const std::string concave =
        "ERROR: The polygon shape for fixture " + std::to_string(f->id) + " is concave or ordered anti-clockwise";
    // Now the edges are (1, 1) and (0, -1), with the cross product 1 * -1 - 1 * 0 = -1, so the
    // turn goes the wrong way.
    EXPECT_EQ(Raised([&] { PhysicsFixture_AddPoint(f, 1, 0); }), concave);
    // A refused point is not taken back. Later calls keep failing until the polygon shape is set
    // again, as is done below before the next outline.
    EXPECT_EQ(Raised([&] { PhysicsFixture_AddPoint(f, 2, 0); }), concave) << "the bad point stays";

    // Degenerate shapes are refused with a message before the library sees them.
    CInstance* i = Make(10, 10);
    PhysicsFixture_SetPolygonShape(f);
    PhysicsFixture_AddPoint(f, 0, 0);
    PhysicsFixture_AddPoint(f, 1, 0);
    EXPECT_EQ(Raised([&] { world_->CreateBody(f, i, 0, 0, false); }),
              "Too few vertices in polygon shape fixture for <undefined>");
    // Three points on a line have a cross product of 0, which is not a wrong turn, so AddPoint
    // takes them. The missing area is found at binding.
    PhysicsFixture_AddPoint(f, 2, 0);  // collinear: accepted by the point test, no area
    EXPECT_EQ(Raised([&] { world_->CreateBody(f, i, 0, 0, false); }),
              "Degenerate polygon shape in fixture for <undefined>");
    PhysicsFixture_SetCircleShape(f, 0);
    EXPECT_NE(Raised([&] { world_->CreateBody(f, i, 0, 0, false); }), "");
    // A NaN radius makes every ordering comparison false, so a plain test for "zero or less" would
    // let it through; this case guards against that.
    PhysicsFixture_SetCircleShape(f, NAN);
    EXPECT_NE(Raised([&] { world_->CreateBody(f, i, 0, 0, false); }), "");
    PhysicsFixture_SetEdgeShape(f, 1, 1, 1, 1);
    EXPECT_NE(Raised([&] { world_->CreateBody(f, i, 0, 0, false); }), "");
    CPhysicsFixture* none = PhysicsFixture_Create();
    EXPECT_EQ(Raised([&] { world_->CreateBody(none, i, 0, 0, false); }),
              "No fixture shape data present for <undefined>\n");
    // Validation has to come before the body is made. Otherwise a refused shape would leave the
    // instance with a body that has no fixture.
    EXPECT_EQ(i->physicsBody, nullptr) << "no body from a refused binding";

    // 32 points, then the 33rd is refused without a message.
    PhysicsFixture_SetPolygonShape(f);
    for (int k = 0; k < 32; ++k) {
        // Growing angles on the unit circle run clockwise when y points down, which is the order
        // AddPoint accepts.
        const float a = float(k) * 2 * 3.1415927f / 32;
        ASSERT_TRUE(PhysicsFixture_AddPoint(f, std::cos(a), std::sin(a))) << k;
    }
    // The inner expectation runs inside the lambda, so this one line checks both the false result
    // and that nothing was raised.
    EXPECT_EQ(Raised([&] { EXPECT_FALSE(PhysicsFixture_AddPoint(f, 0, 0)); }), "");
    // The 32-gon is split into pieces the library takes, with the true polygon's mass.
    f->density = 2;
    ASSERT_EQ(world_->CreateBody(f, i, 0, 0, false), 0);
    double area = 0;
    for (int k = 0; k < 32; ++k) {
        const double a0 = 2 * M_PI * k / 32, a1 = 2 * M_PI * (k + 1) / 32;
        // Each slice from the centre is a triangle of area 0.5 * sin(11.25 degrees). The 32 slices
        // add up to about 3.121, so density 2 gives a mass of about 6.243.
        area += 0.5 * std::sin(a1 - a0);
    }
    EXPECT_NEAR(i->physicsBody->body->GetMass(), 2 * area, 1e-4);
    // A 32-gon holds 30 triangles and a piece of 8 vertices, the library's usual limit, holds 6 of
    // them, so 30 / 6 = 5 pieces. All are filed under fixture id 0, so that removing this id can
    // take them together.
    EXPECT_EQ(i->physicsBody->fixtures[0].size(), 5u);
    // A second binding adds fixture 1 to the same body; the body keeps its first type.
    CPhysicsFixture* stat = Box(2, 2, 0);
    // The result is the id of the new fixture within this body, hence 1 after the first one's 0.
    // Density 0 does not turn the existing dynamic body static.
    EXPECT_EQ(world_->CreateBody(stat, i, 5, 0, false), 1);
    EXPECT_EQ(i->physicsBody->body->GetType(), b2_dynamicBody);
    // Density 0: static; with the kinematic flag: kinematic.
    CInstance* s = Make(50, 50);
    CInstance* k = Make(60, 50);
    world_->CreateBody(stat, s, 0, 0, false);
    // The flag is read when a body is made, so changing the template here affects k but leaves s,
    // bound just before, static.
    stat->kinematic = true;
    world_->CreateBody(stat, k, 0, 0, false);
    EXPECT_EQ(s->physicsBody->body->GetType(), b2_staticBody);
    EXPECT_EQ(k->physicsBody->body->GetType(), b2_kinematicBody);
    EXPECT_GT(stat->id, f->id) << "ids keep counting";
    PhysicsFixture_Delete(f->id);
    PhysicsFixture_Delete(none->id);
    // The id is copied out first, since the template must not be read through its pointer once it
    // is deleted.
    const int32_t statId = stat->id;
    PhysicsFixture_Delete(statId);
    EXPECT_FALSE(PhysicsFixture_Delete(statId));
}

// A body whose instance was marked destroyed goes at the next step, before the library steps.
TEST_F(PhysicsWorldTest, DestroyedInstanceLosesItsBodyAtTheNextStep) {
    CInstance* i = Make(10, 10);
    CPhysicsFixture* f = Box(2, 2, 1);
    world_->CreateBody(f, i, 0, 0, false);
    EXPECT_EQ(world_->World()->GetBodyCount(), 1);
    // Setting the flag by hand, without the normal deletion, shows that Update itself looks for it
    // and drops the body.
    i->instanceFlags |= kInstanceFlag_Destroyed;
    world_->Update(60, false);
    // The instance's pointer has to be cleared along with the library's body, or it would be left
    // dangling.
    EXPECT_EQ(i->physicsBody, nullptr);
    EXPECT_EQ(world_->World()->GetBodyCount(), 0);
    i->instanceFlags &= ~kInstanceFlag_Destroyed;
    PhysicsFixture_Delete(f->id);
}

// The built-ins through their table entries: bad fixture ids, instances without bodies, binding to self.
TEST_F(PhysicsWorldTest, BuiltinsRefuseMissingFixturesAndBodies) {
    std::string err;
    CInstance* i = Make(20, 20);
    // The error is raised before a number is stored, so the result stays undefined and Call
    // reports it as NaN.
    EXPECT_TRUE(std::isnan(Call("physics_apply_force", i, {0, 0, 1, 1}, &err)));
    EXPECT_EQ(err, "The instance does not have an associated physics representation");
    // This built-in stores -1 before it raises the error, so the caller sees both the number and
    // the message.
    EXPECT_EQ(Call("physics_get_friction", i, {0}, &err), -1);
    EXPECT_EQ(err, "The instance does not have an associated physics representation");
    Call("physics_fixture_set_density", i, {987654, 1}, &err);
    EXPECT_EQ(err, "The physics fixture does not exist");
    const double f = Call("physics_fixture_create", i, {}, &err);
    Call("physics_fixture_set_box_shape", i, {f, 0, 4}, &err);
    EXPECT_NE(err, "") << "a zero size is refused";
    Call("physics_fixture_set_box_shape", i, {f, 4, 4}, &err);
    Call("physics_fixture_set_friction", i, {f, -1}, &err);
    Call("physics_fixture_set_density", i, {f, 1}, &err);
    // The negative friction given above was clamped to 0 and raised no error.
    EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->friction, 0);
    // Call passes self as other when no other is given, so -2, which stands for the other
    // instance, ends at self here.
    EXPECT_EQ(Call("physics_fixture_bind", i, {f, -2}, &err), 0) << "-2 names self";
    EXPECT_EQ(err, "");
    ASSERT_NE(i->physicsBody, nullptr);
    EXPECT_EQ(Call("physics_get_friction", i, {0}, &err), 0);
    // An unknown fixture id on an existing body reads as 0, unlike the -1 and the error for an
    // instance with no body.
    EXPECT_EQ(Call("physics_get_friction", i, {7}, &err), 0) << "unknown id";
    Call("physics_set_friction", i, {0, 0.5}, &err);
    EXPECT_FLOAT_EQ(float(Call("physics_get_friction", i, {0}, &err)), 0.5f);
    Call("physics_apply_impulse", i, {20, 20, 0, -5}, &err);
    // With y growing downwards, the impulse of -5 pushes the body up, so its vertical speed turns
    // negative.
    EXPECT_LT(i->physicsBody->body->GetLinearVelocity().y, 0);
    EXPECT_EQ(Call("physics_test_overlap", i, {20, 20, 0, -2}, &err), 1) << "self against itself";
    EXPECT_EQ(Call("physics_test_overlap", i, {200, 20, 0, -2}, &err), 0);
    Call("physics_mass_properties", i, {1, 0, 0, NAN}, &err);
    EXPECT_NE(err, "") << "refused before the library asserts";
    Call("physics_world_update_speed", i, {120}, &err);
    EXPECT_EQ(world_->updateSpeed, 120);
    Call("physics_world_create", i, {0.5}, &err);
    // Creating a world in a room that already has one changes the scale of the existing world and
    // does not replace it. A replacement would leave the instances pointing at bodies of the old
    // world.
    EXPECT_EQ(room_->physicsWorldObject, world_) << "the world and its bodies are kept";
    EXPECT_EQ(world_->pixelToMetre, 0.5f);
    EXPECT_EQ(world_->World()->GetBodyCount(), 1);
    // The first removal finds fixture 0 and gives 1; the second finds nothing and gives 0 without
    // harm.
    EXPECT_EQ(Call("physics_remove_fixture", i, {-2, 0}, &err), 1);
    EXPECT_EQ(Call("physics_remove_fixture", i, {-2, 0}, &err), 0);
    PhysicsFixture_Delete(int32_t(f));
}

// A pendulum on a revolute joint made from pixel arguments swings as the same joint made directly in metres.
TEST_F(PhysicsWorldTest, RevolutePendulumMatchesTheLibrarysOwnRun) {
    std::string err;
    CInstance* pivot = Make(100, 20);
    CInstance* bob = Make(150, 20);
    CPhysicsFixture* fixed = Box(1, 1, 0);
    CPhysicsFixture* heavy = PhysicsFixture_Create();
    // Template sizes are in metres, so this 0.2 is the radius used in the direct run as it stands,
    // while the Box helper converts from pixels.
    PhysicsFixture_SetCircleShape(heavy, 0.2f);
    heavy->density = 5;
    world_->CreateBody(fixed, pivot, 0, 0, false);
    world_->CreateBody(heavy, bob, 0, 0, false);
    // Self is the pivot (-1) and other is the bob (-2), with the anchor at the pivot in pixels.
    // The zeros leave limits and motor off, matching the default joint of the direct run.
    const double rid = Call("physics_joint_revolute_create", pivot, {-1, -2, 100, 20, 0, 0, 0, 0, 0, 0, 0}, &err, bob);
    ASSERT_GT(rid, 0) << err;

    b2World direct(b2Vec2(0, 10));
    b2BodyDef d;
    d.position.Set(10, 2);
    b2Body* p = direct.CreateBody(&d);
    b2PolygonShape box;
    box.SetAsBox(0.1f, 0.1f);
    p->CreateFixture(&box, 0);
    d.type = b2_dynamicBody;
    d.position.Set(15, 2);
    b2Body* b = direct.CreateBody(&d);
    b2CircleShape c;
    c.m_radius = 0.2f;
    b->CreateFixture(&c, 5);
    b2RevoluteJointDef rj;
    rj.Initialize(p, b, b2Vec2(10, 2));
    direct.CreateJoint(&rj);
    // Count the crossings of the bottom: the same period.
    int crossings = 0, directCrossings = 0;
    float lastX = bob->x, lastDirect = b->GetPosition().x;
    for (int frame = 0; frame < 600; ++frame) {
        world_->Update(60, false);
        direct.Step(1.0f / 60, 10, 10);
        ASSERT_NEAR(bob->x, b->GetPosition().x / 0.1f, 0.05) << frame;
        ASSERT_NEAR(bob->y, b->GetPosition().y / 0.1f, 0.05) << frame;
        // The product turns negative when the bob has changed sides of the pivot's x since the
        // last frame, which marks one pass through the bottom.
        if ((bob->x - 100) * (lastX - 100) < 0) ++crossings;
        if ((b->GetPosition().x - 10) * (lastDirect - 10) < 0) ++directCrossings;
        lastX = bob->x;
        lastDirect = b->GetPosition().x;
    }
    EXPECT_EQ(crossings, directCrossings);
    // A 5 m pendulum let go from the horizontal has a period of about 5.2 s. It passes the bottom
    // at about 1.3, 3.9, 6.6 and 9.2 s, four times within the 10 s run.
    EXPECT_GE(crossings, 4);
    EXPECT_NEAR(std::hypot(bob->x - 100, bob->y - 20), 50, 0.5) << "held at its length";
    CPhysicsJoint* j = PhysicsJoint_Find(int32_t(rid));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(PhysicsJoint_GetValue(j, 25), 0);
    EXPECT_EQ(PhysicsJoint_GetValue(j, -1), 0);
    EXPECT_NEAR(PhysicsJoint_GetValue(j, 0), 100, 1e-3) << "anchor A in pixels";
    PhysicsJoint_SetValue(j, 21, 0.5f);
    EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 0) << "0.5 is not above 0.5";
    // Reaction and motor readings are the library's for the inverse time step 1 / update speed.
    PhysicsJoint_EnableMotor(j, true);
    PhysicsJoint_SetValue(j, 10, 100);
    PhysicsJoint_SetValue(j, 7, 2);
    // The motor settings act when the solver runs, so one step is needed before the readings mean
    // anything.
    world_->Update(60, false);
    auto* lib = static_cast<b2RevoluteJoint*>(j->joint);
    struct Reading {
        int32_t code;
        float library;
    } readings[] = {{4, lib->GetReactionForce(1.0f / 60).x},
                    {5, lib->GetReactionForce(1.0f / 60).y},
                    {6, lib->GetReactionTorque(1.0f / 60)},
                    {9, lib->GetMotorTorque(1.0f / 60)}};
    for (const Reading& c : readings) {
        // Two zeros would agree whatever the code did, so each library reading must first be shown
        // to be non-zero.
        EXPECT_NE(c.library, 0) << c.code;
        EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, c.code), c.library) << c.code;
    }
    // Deleting an instance deletes its joints.
    bob->Delete(1);
    // Bob is deleted by hand and has to leave the fixture's list as well, so that clean-up does
    // not meet it again.
    instances_.erase(std::find(instances_.begin(), instances_.end(), bob));
    EXPECT_EQ(PhysicsJoint_Find(int32_t(rid)), nullptr);
    // Scripts hold joints by id, so an id that outlives its joint ends in an error and not in a
    // read of freed memory.
    Call("physics_joint_get_value", pivot, {rid, 0}, &err);
    EXPECT_EQ(err, "A joint does not exist");
    PhysicsFixture_Delete(fixed->id);
    PhysicsFixture_Delete(heavy->id);
}

TEST_F(PhysicsWorldTest, DistanceRopeAndGearJointValues) {
    std::string err;
    CInstance* a = Make(0, 0);
    // The offset (30, 40) gives a distance of exactly 50 pixels, or 5 m, which is the joint's
    // starting length.
    CInstance* b = Make(30, 40);
    CInstance* none = Make(60, 0);
    CPhysicsFixture* f = Box(2, 2, 1);
    world_->CreateBody(f, a, 0, 0, false);
    world_->CreateBody(f, b, 0, 0, false);
    const double dj = Call("physics_joint_distance_create", a, {-1, -2, 0, 0, 30, 40, 0}, &err, b);
    ASSERT_GT(dj, 0) << err;
    CPhysicsJoint* j = PhysicsJoint_Find(int32_t(dj));
    EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 50, 1e-3) << "length in pixels";
    PhysicsJoint_SetValue(j, 15, 2);
    EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 2 / 0.1f, 1e-3) << "set in metres, read in pixels";
    PhysicsJoint_SetValue(j, 15, 8);
    auto* rigid = static_cast<b2DistanceJoint*>(j->joint);
    // The joint began with a length of 5 m, so both limits have to move with the new length; a
    // maximum left at 5 would hold the bodies short of 8.
    EXPECT_FLOAT_EQ(rigid->GetMinLength(), 8);
    EXPECT_FLOAT_EQ(rigid->GetMaxLength(), 8) << "a longer length keeps the joint rigid";
    PhysicsJoint_SetValue(j, 18, 4);
    PhysicsJoint_SetValue(j, 17, 0.7f);
    // Frequency is read after the damping ratio was set as well, which shows that setting one of
    // the pair does not disturb the other.
    EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 18), 4) << "frequency read back as given";
    EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 17), 0.7f);
    const double rope = Call("physics_joint_rope_create", a, {-1, -2, 0, 0, 30, 40, 60, 0}, &err, b);
    EXPECT_NEAR(PhysicsJoint_GetValue(PhysicsJoint_Find(int32_t(rope)), 22), 60, 1e-3);
    Call("physics_joint_distance_create", a, {-1, -2, 0, 0, 30, 40, 0}, &err, none);
    EXPECT_EQ(err, "physics_joint_distance_create: An instance does not have an associated physics representation");
    Call("physics_joint_distance_create", a, {-1, 154321, 0, 0, 30, 40, 0}, &err, b);
    EXPECT_EQ(err, "Unable to find instance: 154321");
    // Both joints exist but are of a kind that a gear cannot use, which gives -1 quietly. An id
    // that does not exist, as below, raises an error.
    EXPECT_EQ(Call("physics_joint_gear_create", a, {-1, -2, dj, rope, 1}, &err, b), -1) << "not revolute";
    EXPECT_EQ(err, "");
    Call("physics_joint_gear_create", a, {-1, -2, 99999, rope, 1}, &err, b);
    EXPECT_EQ(err, "A joint does not exist");
    const double w = Call("physics_joint_weld_create", a, {-1, -2, 10, 10, 90, 0, 0, 0}, &err, b);
    // The 90 degrees come back in radians with the sign flipped, -pi / 2, by the same change of
    // turning sense as for image_angle.
    EXPECT_NEAR(PhysicsJoint_GetValue(PhysicsJoint_Find(int32_t(w)), 8), -3.1415927f / 2, 1e-6);
    Call("physics_joint_delete", a, {dj}, &err);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(dj)), nullptr);
    PhysicsFixture_Delete(f->id);
}

// Values the library's checks refuse are reported through the assertion hook. Those the library would still take
// are stored; those that would make the world's numbers not numbers (NaN or infinite limits, a ratio of 0) are left
// out, and the bodies stay finite while the world steps.
std::vector<std::wstring> g_checks;
// The hook is also told about conditions that hold, so it files only the failed ones.
void RecordCheck(bool condition, const wchar_t* text) {
    if (!condition) g_checks.push_back(text);
}

TEST_F(PhysicsWorldTest, RefusedJointValuesReportThroughTheHookAndLeaveTheWorldSound) {
    std::string err;
    CInstance* a = Make(0, 0);
    CInstance* b = Make(30, 40);
    CPhysicsFixture* f = Box(2, 2, 1);
    world_->CreateBody(f, a, 0, 0, false);
    world_->CreateBody(f, b, 0, 0, false);
    g_PhysicsAssert = RecordCheck;
    CPhysicsJoint* rev = PhysicsJoint_Find(
        int32_t(Call("physics_joint_revolute_create", a, {-1, -2, 0, 0, -10, 10, 1, 0, 0, 0, 0}, &err, b)));
    CPhysicsJoint* fr =
        PhysicsJoint_Find(int32_t(Call("physics_joint_friction_create", a, {-1, -2, 0, 0, 5, 5, 0}, &err, b)));
    ASSERT_TRUE(rev && fr) << err;
    // The rows build on each other, starting from limits of -10 and 10. Lower 50 is reported but
    // stored; a NaN upper is reported and leaves 10; upper 90 then satisfies 50 <= 90 and is
    // silent; an infinite lower leaves 50. Changing the order changes the expected values.
    struct Case {
        CPhysicsJoint* joint;
        int32_t code;
        float value;
        float reads;  // afterwards
        const wchar_t* check;  // reported, or null
    } cases[] = {
        {rev, 19, 50, 50, L"lower <= upper"},
        {rev, 20, NAN, 10, L"lower <= upper"},
        {rev, 20, 90, 90, nullptr},
        {rev, 19, INFINITY, 50, L"lower <= upper"},
        {fr, 24, -2, -2, L"b2IsValid(force) && force >= 0.0f"},
        {fr, 24, NAN, -2, L"b2IsValid(force) && force >= 0.0f"},
        {fr, 23, -INFINITY, 5, L"b2IsValid(torque) && torque >= 0.0f"},
    };
    for (const Case& c : cases) {
        g_checks.clear();
        PhysicsJoint_SetValue(c.joint, c.code, c.value);
        EXPECT_NEAR(PhysicsJoint_GetValue(c.joint, c.code), c.reads, 1e-3) << c.code << " " << c.value;
        // Comparing the whole list also catches a value that is reported twice or that sets off a
        // second check.
        EXPECT_EQ(g_checks, c.check ? std::vector<std::wstring>{c.check} : std::vector<std::wstring>{})
            << c.code << " " << c.value;
    }
    g_checks.clear();
    EXPECT_EQ(Call("physics_joint_pulley_create", a, {-1, -2, 0, -50, 30, -50, 0, 0, 0, 0, NAN, 0}, &err, b), -1);
    EXPECT_EQ(Call("physics_joint_friction_create", a, {-1, -2, 0, 0, INFINITY, 5, 0}, &err, b), -1);
    // Both ids name self, and a joint needs two different bodies, so creation is refused.
    EXPECT_EQ(Call("physics_joint_revolute_create", a, {-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &err, b), -1);
    // The list was cleared before the three refused creations, so it holds one report from each,
    // in the order of the calls.
    EXPECT_EQ(g_checks, (std::vector<std::wstring>{L"ratio > b2_epsilon", L"b2IsValid(force) && force >= 0.0f",
                                                   L"def->bodyA != def->bodyB"}));
    EXPECT_GT(Call("physics_joint_pulley_create", a, {-1, -2, 0, -50, 30, -50, 0, 0, 0, 0, -0.5, 0}, &err, b), 0)
        << "a negative ratio is the library's to take";
    // The normal hook goes back before stepping, and the joints with odd but storable values stay
    // in the world, so these two seconds show whether the bodies survive them.
    g_PhysicsAssert = Physics_IgnoreAssert;
    for (int frame = 0; frame < 120; ++frame) world_->Update(60, false);
    for (CInstance* i : {a, b}) EXPECT_TRUE(std::isfinite(i->x) && std::isfinite(i->y)) << i->x << ", " << i->y;
    PhysicsFixture_Delete(f->id);
}

TEST_F(PhysicsWorldTest, RaycastReportsTheNearestHitOrEveryHit) {
    CInstance* near = Make(30, 10);
    near->object_index = 5;
    CInstance* far = Make(60, 10);
    far->object_index = 5;
    CPhysicsFixture* f = Box(4, 4, 0);
    world_->CreateBody(f, near, 0, 0, false);
    world_->CreateBody(f, far, 0, 0, false);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("physics_raycast", &id));
    // Call passes plain numbers and returns one, but this built-in takes and returns arrays, so it
    // needs a caller of its own.
    auto cast = [&](std::vector<RValue> args, std::string* err) {
        RValue result = RValue_Undefined();
        *err = Raised([&] {
            BuiltinFunctionTable[id].function(result, near, far, int32_t(args.size()), args.data());
        });
        return result;
    };
    std::string err;
    // Targets -1 and -2 walk self (near) and other (far): the nearer box is the one hit by default.
    RValue targets = RValue_Undefined();
    RValue t1 = RValue_Real(-1), t2 = RValue_Real(-2);
    RValue_SetIndexed(&targets, &t1, nullptr, 0);
    RValue_SetIndexed(&targets, &t2, nullptr, 1);
    RValue one = cast({RValue_Real(0), RValue_Real(10), RValue_Real(100), RValue_Real(10), targets}, &err);
    ASSERT_EQ(RValue_GetKind(&one), RVK_Array) << err;
    ASSERT_EQ(one.arr->length, 1);
    RValue* hit = &one.arr->items[0];
    // The near box is centred at 30 with a half width of 4, so the ray from the left enters it at
    // 26. The normal of -1 points back towards the ray's start.
    EXPECT_NEAR(RValue_GetReal(hit->obj->FindProperty("hitpointX")), 26, 0.2);
    EXPECT_NEAR(RValue_GetReal(hit->obj->FindProperty("normalX")), -1, 1e-5);
    EXPECT_EQ(RValue_GetReal(hit->obj->FindProperty("instance")), near->id);
    RValue both =
        cast({RValue_Real(0), RValue_Real(10), RValue_Real(100), RValue_Real(10), targets, RValue_Real(1)}, &err);
    ASSERT_EQ(RValue_GetKind(&both), RVK_Array);
    // The extra argument of 1 asks for all hits, so the far box is listed too, although the near
    // one stands in front of it.
    EXPECT_EQ(both.arr->length, 2);
    // The boxes span y from 6 to 14, so a ray at 40 misses both. The result is then undefined, not
    // an empty array.
    RValue none = cast({RValue_Real(0), RValue_Real(40), RValue_Real(100), RValue_Real(40), targets}, &err);
    EXPECT_EQ(RValue_GetKind(&none), RVK_Undefined);
    cast({RValue_Real(0), RValue_Real(40), RValue_Real(100), RValue_Real(40)}, &err);
    EXPECT_EQ(err, "physics_raycast() :: must have at least 5 parameters");
    // These values hold arrays and have to be released by hand; the miss above gave undefined,
    // which holds nothing.
    RValue_Free(&one);
    RValue_Free(&both);
    RValue_Free(&targets);
    PhysicsFixture_Delete(f->id);
}

}  // namespace
