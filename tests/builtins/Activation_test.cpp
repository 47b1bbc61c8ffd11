// instance_deactivate_* and instance_activate_*: the sets they act on, region edges, point tests of instances
// without sprite or mask, and instances switched earlier in the same step.
#include "BuiltinsFixture.h"
#include "builtins/ActivationBuiltins.h"
#include "rooms/RoomInstances.h"

class ActivationTest : public BuiltinsTest {
  protected:
    // What the room does between the phases of the frame.
    void Apply() {
        Room_ApplyActivation();
        DeactivatedInstances::Clear();
    }
    static bool Deactivated(const CInstance* i) { return (i->instanceFlags & kInstanceFlag_Deactivated) != 0; }
};

TEST_F(ActivationTest, DeactivateAllNotMeKeepsTheCaller) {
    CInstance* me = At(kBase, 0, 0);
    CInstance* a = At(kChild, 0, 0);
    CInstance* b = At(kOther, 0, 0);
    Call(F_InstanceDeactivateAll, {RValue_Bool(true)}, me);
    EXPECT_FALSE(Deactivated(me));
    EXPECT_TRUE(Deactivated(a));
    EXPECT_TRUE(Deactivated(b));
    Apply();
    EXPECT_EQ(room_->activeInstances.count, 1);
    EXPECT_EQ(room_->deactivatedInstances.count, 2);
    Call(F_InstanceActivateAll, {});
    EXPECT_FALSE(Deactivated(a));
    EXPECT_FALSE(Deactivated(b));
    Apply();
    EXPECT_EQ(room_->activeInstances.count, 3);
}

TEST_F(ActivationTest, RegionEdgesTouchingCountAsInside) {
    struct Case {
        float x;
        bool inside;
        bool deactivated;
    } cases[] = {
        {100, true, true},    // box 100..110 touches the right edge x = 100
        {100, false, false},  // ... so it is not entirely outside
        {101, true, false},
        {101, false, true},
        {-10, true, true},    // box -10..0 touches the left edge
        {-11, false, true},
    };
    for (const Case& c : cases) {
        CInstance* i = At(kOther, c.x, 50);
        Call(F_InstanceDeactivateRegion,
             {Num(0), Num(0), Num(100), Num(100), RValue_Bool(c.inside), RValue_Bool(false)});
        EXPECT_EQ(Deactivated(i), c.deactivated) << "x " << c.x << " inside " << c.inside;
        Call(F_InstanceActivateAll, {});
        Instance_Destroy(i);
        Room_RemoveDeadInstances(false);
        DeactivatedInstances::Clear();
    }
}

TEST_F(ActivationTest, ActivateRegionTestsInstancesWithoutSpriteAsPoints) {
    CInstance* p = At(kOther, 150, 50, false);
    // Deactivation tests the bounding box, which for an instance without sprite or mask is not the point.
    Call(F_InstanceDeactivateObject, {Num(kOther)});
    ASSERT_TRUE(Deactivated(p));
    Apply();
    Call(F_InstanceActivateRegion, {Num(100), Num(0), Num(100), Num(100), RValue_Bool(true)});
    EXPECT_FALSE(Deactivated(p));
    Apply();
    Call(F_InstanceActivateObject, {Num(kOther)});
    Call(F_InstanceDeactivateObject, {Num(kOther)});
    Apply();
    Call(F_InstanceActivateRegion, {Num(0), Num(0), Num(100), Num(100), RValue_Bool(true)});
    EXPECT_TRUE(Deactivated(p));
}

TEST_F(ActivationTest, ActivateObjectReachesInstancesDeactivatedThisStep) {
    CInstance* g = At(kGrand, 0, 0);
    CInstance* o = At(kOther, 0, 0);
    Call(F_InstanceDeactivateObject, {Num(kGrand)});
    Call(F_InstanceDeactivateObject, {Num(o->id)});
    ASSERT_TRUE(Deactivated(g));
    ASSERT_TRUE(Deactivated(o));
    // Still in the active list: found through the activation-change set; an ancestor's index names it too.
    Call(F_InstanceActivateObject, {Num(kBase)});
    EXPECT_FALSE(Deactivated(g));
    EXPECT_TRUE(Deactivated(o));
    Apply();
    Call(F_InstanceActivateObject, {Num(o->id)});
    EXPECT_FALSE(Deactivated(o));
    Apply();
    Call(F_InstanceDeactivateObject, {Num(-3)});
    Apply();
    Call(F_InstanceActivateObject, {Num(-5)});  // the global object: activates nothing
    EXPECT_TRUE(Deactivated(g));
    Call(F_InstanceActivateObject, {Num(-3)});
    EXPECT_FALSE(Deactivated(g));
    EXPECT_FALSE(Deactivated(o));
}

TEST_F(ActivationTest, EmptyRegionThenDeactivateAllInTheSameStep) {
    CInstance* a = At(kBase, 500, 500);
    CInstance* b = At(kOther, 0, 0);
    Call(F_InstanceDeactivateRegion, {Num(1000), Num(1000), Num(10), Num(10), RValue_Bool(true), RValue_Bool(false)});
    EXPECT_FALSE(Deactivated(a));
    Call(F_InstanceDeactivateAll, {RValue_Bool(false)}, a);
    EXPECT_TRUE(Deactivated(a));
    EXPECT_TRUE(Deactivated(b));
}

TEST_F(ActivationTest, DestroyedInstancesAreNeitherDeactivatedNorActivated) {
    CInstance* a = At(kBase, 0, 0);
    CInstance* b = At(kOther, 0, 0);
    a->instanceFlags |= kInstanceFlag_Destroyed;
    Call(F_InstanceDeactivateAll, {RValue_Bool(false)});
    Call(F_InstanceDeactivateRegion, {Num(0), Num(0), Num(100), Num(100), RValue_Bool(true), RValue_Bool(false)});
    Call(F_InstanceDeactivateObject, {Num(kBase)});
    EXPECT_FALSE(Deactivated(a));
    EXPECT_TRUE(Deactivated(b));
    b->instanceFlags |= kInstanceFlag_Destroyed;
    Call(F_InstanceActivateAll, {});
    Call(F_InstanceActivateObject, {Num(b->id)});
    Call(F_InstanceActivateRegion, {Num(0), Num(0), Num(100), Num(100), RValue_Bool(true)});
    EXPECT_TRUE(Deactivated(b));
}
