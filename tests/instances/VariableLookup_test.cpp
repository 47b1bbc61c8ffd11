// The variable layer's lookups over instances: one instance for an object index or id, the writes of the
// managed-object guard, and the wording of a refused write when the error does not stop the code.
#include <gtest/gtest.h>

#include "instances/InstanceIterator.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"
#include "script/Script.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "tests/instances/InstancesFixture.h"

namespace {

class VariableLookupTest : public InstancesTest {
  protected:
    void SetUp() override {
        InstancesTest::SetUp();
        ObjectSpec parent, child, managed, empty;
        parent.name = "obj_parent";
        child.name = "obj_child";
        child.parent = 0;
        managed.name = "obj_managed";
        managed.managed = true;
        empty.name = "obj_empty";
        ASSERT_TRUE(Load("", {parent, child, managed, empty}));
        g_ErrorThrows = true;  // errors are thrown as once a game's code is bound
        EnterRoom();
        id_ = Variable_GetId("hp");
    }
    void TearDown() override {
        g_ManagedObjects = ManagedObjectGuard{};
        InstancesTest::TearDown();
    }
    int32_t id_ = -1;
};

TEST_F(VariableLookupTest, OneInstanceForAnObjectIndexOrAnId) {
    CInstance* a = Create(1);  // obj_child: found through obj_parent too
    CInstance* b = Create(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Instance_FindForObjectIndex(0), a);
    EXPECT_EQ(Instance_FindForObjectIndex(1), a);
    EXPECT_EQ(Instance_FindForObjectIndex(b->id), b);
    // An instance moving into the object's lists takes the place of the one already there.
    CInstance* c = Create(0);
    Instance_ChangeObject(c, 1);
    EXPECT_EQ(Instance_FindForObjectIndex(1), c);
    // None: the error names the object type, "(null)" when there is none.
    struct Case {
        int32_t value;
        const char* message;
    } cases[] = {
        {3, "Unable to find any instance for object index '3' name 'obj_empty'"},
        {77, "Unable to find any instance for object index '77' name '(null)'"},
        {100999, "Unable to find any instance for object index '100999' name '(null)'"},
        {-4, "Unable to find any instance for object index '-4' name '(null)'"},
    };
    for (const Case& k : cases) {
        try {
            Instance_FindForObjectIndex(k.value);
            ADD_FAILURE() << k.value << " found something";
        } catch (const ZQBVLException& e) {
            EXPECT_EQ(Message(e), k.message);
        }
    }
}

TEST_F(VariableLookupTest, TheManagedObjectGuardRefusesWritesWhileLocked) {
    CInstance* m = Create(2);
    CInstance* plain = Create(0);
    ASSERT_NE(m, nullptr);
    RValue five = RValue_Real(5);
    auto obj = [](CInstance* i) { return reinterpret_cast<ScriptObject*>(i); };
    // Off (no rollback session): every write goes through.
    g_ManagedObjects.lockDepth = 1;
    EXPECT_TRUE(Variable_SetValue(obj(m), id_, kArrayNoIndex, &five));
    g_ManagedObjects.active = true;
    g_ManagedObjects.reason = "Managed object can't be changed during the draw event";
    try {
        Variable_SetValue(obj(m), id_, kArrayNoIndex, &five);
        ADD_FAILURE() << "written while locked";
    } catch (const ZQBVLException& e) {
        EXPECT_EQ(Message(e), "Writing to variable 'hp' in managed object 'obj_managed' which is read-only. "
                              "Managed object can't be changed during the draw event");
    }
    // Unlocked: a reference to an unmanaged instance is refused, a number is not.
    g_ManagedObjects.lockDepth = 0;
    RValue ref = RValue_Undefined();
    ref.kind = RVK_Ref;
    ref.bits = (uint64_t(1) << 32) | uint32_t(plain->id);
    try {
        Variable_SetValue(obj(m), id_, kArrayNoIndex, &ref);
        ADD_FAILURE() << "wrote a reference to an unmanaged instance";
    } catch (const ZQBVLException& e) {
        EXPECT_EQ(Message(e), "Writing reference to unmanaged object 'obj_parent' to variable 'hp' in managed object "
                              "'obj_managed'.");
    }
    EXPECT_TRUE(Variable_SetValue(obj(m), id_, kArrayNoIndex, &five));
    // Instances of other object types are not guarded.
    g_ManagedObjects.lockDepth = 1;
    EXPECT_TRUE(Variable_SetValue(obj(plain), id_, kArrayNoIndex, &five));
}

// When the error does not stop the code (before the code is bound), the write fails and the pop handler
// reports it with the variable layer's text.
TEST_F(VariableLookupTest, ARefusedWriteKeepsItsTextForThePopReport) {
    g_ErrorThrows = false;
    g_ErrorDisplay = false;
    RValue five = RValue_Real(5);
    EXPECT_FALSE(Variable_SetOnObjectInstances(3, id_, kArrayNoIndex, &five));
    ASSERT_NE(Variable_PendingError(), nullptr);
    EXPECT_STREQ(Variable_PendingError(), "Unable to find any instance for object index '3' name 'obj_empty'");
    Variable_ClearPendingError();
    EXPECT_EQ(Variable_PendingError(), nullptr);
    // -3 with no instance in the room, an id with no instance.
    EXPECT_FALSE(Variable_SetOnObjectInstances(-3, id_, kArrayNoIndex, &five));
    EXPECT_STREQ(Variable_PendingError(), "Unable to find any instance for object index '-3'");
    EXPECT_FALSE(Variable_SetOnObjectInstances(100999, id_, kArrayNoIndex, &five));
    EXPECT_STREQ(Variable_PendingError(), "Unable to find any instance for object index '100999'");
    Variable_ClearPendingError();
    g_ErrorGameEnding = false;
    g_ErrorThrows = true;
}

TEST_F(VariableLookupTest, FunctionObjectsHaveTheRootObjectPrototype) {
    ScriptObject* f = Method_Create();
    EXPECT_STREQ(f->className, "[[Method]]");
    EXPECT_EQ(f->prototype, Object_CreatePrototype());
    EXPECT_STREQ(f->prototype->className, "Object");
}

}  // namespace
