// Instances: construction defaults, the id table, the path-and-timeline record, copies, object changes and
// the physics body they drop, and the collector's detach before it frees a record.
#include <cmath>
#include <vector>

#include "InstancesFixture.h"
#include "physics/CPhysicsWorld.h"
#include "physics/Collision.h"
#include "rooms/layers/LayerOperations.h"
#include "script/GC.h"

// Builds instance records directly, apart from one test that creates one through a room, and
// checks what each list, table and queue holds as instances join and leave. SetUp loads three
// object types, and the tests pass their indices 0, 1 and 2 as bare numbers. The base fixture's
// TearDown empties only the id table through Instance_DeleteAll before it frees the object types,
// so a record built with new and kept out of the table is deleted by its own test. Lists and
// queues outlive a single record, which is why the counts are compared before and after each
// deletion.
class InstanceTest : public InstancesTest {
  protected:
    // 0 A: solid, persistent, sprite 3, mask 5, depth 10; 1 B: plain; 2 M: managed.
    void SetUp() override {
        // The base step comes first because it registers the object chunk before Load reads a file
        // that contains one.
        InstancesTest::SetUp();
        ObjectSpec a, b, m;
        a.name = "A";
        a.solid = true;
        a.persistent = true;
        a.spriteWord = 3;
        a.mask = 5;
        a.depth = 10;
        b.name = "B";
        m.name = "M";
        m.managed = true;
        // The position in this list is the object's index. A fatal failure here makes the test
        // framework skip the test body, so no test runs without its types.
        ASSERT_TRUE(Load("", {a, b, m}));
    }
};

TEST_F(InstanceTest, ConstructionDefaults) {
    // The last argument decides whether the instance joins its object's lists. Both coordinates
    // are exact in a float, so the comparisons below need no tolerance.
    CInstance* i = new CInstance(12.5f, -3.0f, 100123, 0, true);
    EXPECT_EQ(i->objectKind, kObjectKind_Instance);
    // The whole word is compared, so an unexpected extra bit fails too. Solid and persistent come
    // from A's specification.
    EXPECT_EQ(i->instanceFlags, 0x1000000u | kInstanceFlag_Solid | kInstanceFlag_Persistent | kInstanceFlag_Visible |
                                    kInstanceFlag_BBoxDirty)
        << std::hex << i->instanceFlags;
    EXPECT_EQ(i->id, 100123);
    EXPECT_EQ(i->gravity_direction, 270.0f);
    EXPECT_EQ(i->image_blend, 0xffffffu);
    for (int32_t a : i->alarm) EXPECT_EQ(a, -1);
    EXPECT_EQ(i->xstart, 12.5f);
    EXPECT_EQ(i->xprevious, 12.5f);
    EXPECT_EQ(i->ystart, -3.0f);
    EXPECT_EQ(i->sprite_index, 3);
    EXPECT_EQ(i->mask_index, 5);
    EXPECT_EQ(i->depth, 10.0f);
    EXPECT_EQ(i->layer, -1);
    EXPECT_EQ(i->lastImageNumber, -1.0f);
    EXPECT_STREQ(i->prototype->className, "[[Instance]]");
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1);
    i->Delete(1);
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0) << "the destructor leaves the object's lists";

    // Index -1 names no type, yet object_index reads 0, which is also A's index. Only the null
    // object pointer tells the two apart, and sprite 0 instead of A's 3 shows that A was not
    // consulted.
    CInstance* none = new CInstance(0, 0, 100124, -1, true);
    EXPECT_EQ(none->object_index, 0);
    EXPECT_EQ(none->object, nullptr);
    EXPECT_EQ(none->sprite_index, 0);
    none->Delete(1);

    // The managed flag is taken from the type even when the instance joins no list.
    CInstance* m = new CInstance(0, 0, 100125, 2, false);
    EXPECT_TRUE(m->instanceFlags & kInstanceFlag_Managed);
    EXPECT_EQ(Object_FindByIndex(2)->instances.count, 0) << "not joined";
    m->Delete(1);
}

TEST_F(InstanceTest, IdTable) {
    // 100000 is 195 * 512 + 160 and 100512 is 196 * 512 + 160, so all three records share bucket
    // 160 and the lookup has to compare ids within it.
    CInstance* a = new CInstance(0, 0, 100000, 1, false);
    CInstance* b = new CInstance(0, 0, 100512, 1, false);
    CInstance* twin = new CInstance(0, 0, 100000, 1, false);
    Instance_IdHashAdd(a);
    Instance_IdHashAdd(b);
    Instance_IdHashAdd(twin);
    EXPECT_EQ(100000 & 511, 160);
    EXPECT_EQ(Instance_FindById(100000), a) << "the earlier of two entries";
    EXPECT_EQ(Instance_FindById(100512), b) << "the same bucket";
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    EXPECT_EQ(Instance_FindById(0), nullptr);
    // Removal must match the record and not the id: taking the first entry with id 100000 would
    // drop a here and leave twin to be found.
    Instance_IdHashRemove(twin);
    EXPECT_EQ(Instance_FindById(100000), a) << "the later of two leaves by its own entry";
    Instance_IdHashAdd(twin);
    Instance_IdHashRemove(a);
    EXPECT_EQ(Instance_FindById(100000), twin) << "and so does the earlier";
    Instance_IdHashRemove(twin);
    EXPECT_EQ(Instance_FindById(100000), nullptr);
    // Both records are already out of the table, so it keeps no pointer to freed memory.
    a->Delete(1);
    twin->Delete(1);
    // b stays in the table: the fixture's Instance_DeleteAll deletes it.
}

// The links of an object list, walked both ways, agree with its count.
static int32_t CheckedCount(const ObjectList& list) {
    int32_t n = 0;
    const ObjectListNode* prev = nullptr;
    // The step sets prev before node moves on, so prev ends as the last node, or as null for an
    // empty list, whose tail must then be null too.
    for (const ObjectListNode* node = list.head; node; prev = node, node = node->next, ++n) EXPECT_EQ(node->prev, prev);
    EXPECT_EQ(list.tail, prev);
    EXPECT_EQ(list.count, n);
    return n;
}

TEST_F(InstanceTest, DeleteAllEmptiesTheObjectListsOfTheTablesInstancesAndKeepsTheOthers) {
    // Instances of two types, put in the table in an order unlike their lists' (every third one first), and one
    // listed instance that is not in the table.
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < 300; ++i) made.push_back(new CInstance(0, 0, 100200 + i, i % 2, true));
    // The table receives 0, 3, 6 and so on, then 1, 4, 7, then 2, 5, 8, while the lists were
    // filled in plain order.
    for (int32_t start = 0; start < 3; ++start)
        for (size_t i = static_cast<size_t>(start); i < made.size(); i += 3) Instance_IdHashAdd(made[i]);
    CInstance* outside = new CInstance(0, 0, 100900, 1, true);
    CObject* a = Object_FindByIndex(0);
    CObject* b = Object_FindByIndex(1);
    ASSERT_EQ(CheckedCount(a->instances), 150);
    // B has no children, so its family list equals its own list: 150 from the loop plus the
    // outside one.
    ASSERT_EQ(CheckedCount(b->familyInstances), 151);

    Instance_DeleteAll();
    EXPECT_EQ(Instance_FindById(100200), nullptr);
    EXPECT_EQ(CheckedCount(a->instances), 0);
    EXPECT_EQ(CheckedCount(a->familyInstances), 0);
    for (const ObjectList* list : {&b->instances, &b->familyInstances}) {
        EXPECT_EQ(CheckedCount(*list), 1);
        EXPECT_EQ(list->head->instance, outside);
    }
    outside->Delete(1);
    EXPECT_EQ(CheckedCount(b->instances), 0) << "the one left still leaves its lists when deleted";
}

TEST_F(InstanceTest, PathAndTimelineRecord) {
    CInstance* i = new CInstance(0, 0, 100001, 1, false);
    EXPECT_EQ(i->pathRecord, nullptr);
    // The record does not exist until a setter needs it, so readers must expect a null pathRecord.
    // The values below are the ones a new record starts with.
    Instance_SetPathSpeed(i, 4.0f);
    ASSERT_NE(i->pathRecord, nullptr);
    EXPECT_EQ(i->pathRecord->pathIndex, -1);
    EXPECT_EQ(i->pathRecord->timelineIndex, -1);
    EXPECT_EQ(i->pathRecord->timelineSpeed, 1.0f);
    EXPECT_EQ(i->pathRecord->pathScale, 0.0f);
    EXPECT_EQ(i->pathRecord->pathSpeed, 4.0f);
    // Positions are held within 0 to 1: 1.5 becomes 1 and -0.5 becomes 0.
    Instance_SetPathPosition(i, 1.5f);
    EXPECT_EQ(i->pathRecord->pathPosition, 1.0f);
    Instance_SetPathPosition(i, -0.5f);
    EXPECT_EQ(i->pathRecord->pathPosition, 0.0f);
    Instance_SetPathPositionPrevious(i, 2.0f);
    EXPECT_EQ(i->pathRecord->pathPositionPrevious, 1.0f);
    i->Delete(1);
}

TEST_F(InstanceTest, CopyTakesEveryFieldAndADeepCopyOfVariables) {
    CInstance* src = new CInstance(5, 6, 100010, 0, true);
    src->image_angle = 45;
    src->alarm[3] = 7;
    src->layer = 9;
    src->instanceFlags |= kInstanceFlag_OnLayer;
    // Here 100001 is a variable's id, not an instance's.
    src->SetRealById(100001, 2.5);
    Instance_SetTimelineIndex(src, 4);
    // The target starts as a listed B, so the copy also has to move it between object lists: A
    // goes from 1 to 2 and B from 1 to 0.
    CInstance* dst = new CInstance(0, 0, 100011, 1, true);
    Instance_Copy(dst, src, true);
    EXPECT_EQ(dst->id, 100010) << "the id is copied too";
    EXPECT_EQ(dst->object_index, 0);
    EXPECT_EQ(dst->image_angle, 45.0f);
    EXPECT_EQ(dst->alarm[3], 7);
    EXPECT_EQ(dst->layer, 9);
    EXPECT_EQ(dst->instanceFlags, src->instanceFlags);
    ASSERT_NE(dst->pathRecord, nullptr);
    EXPECT_EQ(dst->pathRecord->timelineIndex, 4);
    RValue* v = dst->FindOwnById(100001);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->real, 2.5);
    src->SetRealById(100001, 9.0);
    EXPECT_EQ(dst->FindOwnById(100001)->real, 2.5) << "a copy, not a shared map";
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 2);
    EXPECT_EQ(Object_FindByIndex(1)->instances.count, 0);
    dst->Delete(1);
    src->Delete(1);
}

TEST_F(InstanceTest, ObjectChangeReleasesThePhysicsBodyWithOrWithoutAWorld) {
    EnterRoom();
    CInstance* i = Create(0);
    ASSERT_NE(i, nullptr);
    // No world in the room: the body is released without touching a world.
    i->depth = 10;
    // The instance takes over the body, and the object change releases it, so the test must not
    // delete it.
    i->physicsBody = new CPhysicsObject;
    Instance_ChangeObject(i, 1);
    EXPECT_EQ(i->physicsBody, nullptr);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_Solid) << "B is not solid";
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_Persistent);
    EXPECT_EQ(i->depth, 10.0f) << "the depth stays";
    CPhysicsWorld world;
    room_->physicsWorldObject = &world;
    i->physicsBody = new CPhysicsObject;
    Instance_ChangeObject(i, 0);
    EXPECT_EQ(i->physicsBody, nullptr);
    // The world is a local that dies when the test body ends, before TearDown deletes the room, so
    // the room must let go of it first.
    room_->physicsWorldObject = nullptr;
}

TEST_F(InstanceTest, FamilyListsAndTheCollisionLists) {
    // A second load: 0 P (solid); 1 Q (child of P, collision event with P); 2 R (child of Q).
    Object_FreeAll();
    GameData_Reset();
    ObjectSpec p, q, r;
    p.name = "P";
    p.solid = true;
    q.name = "Q";
    q.parent = 0;
    q.events = {{EVENT_COLLISION, 0, -1}};
    r.name = "R";
    r.parent = 1;
    ASSERT_TRUE(Load("", {p, q, r}));
    // The collision lists are built from the loaded types, and must exist before the instance
    // below can join them.
    CreateObjectLists();
    CInstance* ri = new CInstance(0, 0, 100001, 2, true);
    EXPECT_EQ(Object_FindByIndex(2)->instances.count, 1);
    EXPECT_EQ(Object_FindByIndex(1)->instances.count, 0) << "own list: only its own instances";
    // One R instance counts in the family lists of R, Q and P, since each ancestor's list includes
    // its descendants' instances.
    for (int32_t o : {0, 1, 2}) EXPECT_EQ(Object_FindByIndex(o)->familyInstances.count, 1) << o;
    EXPECT_NE(ri->movedLink.list, nullptr) << "R's collision events (inherited from Q) put it on the moved list";
    EXPECT_NE(ri->eventCandidateLink.list, nullptr);

    // Moving from R to P must take the instance out of the families of R and Q while P's count
    // stays 1, not 2.
    Instance_SetObjectIndex(ri, 0, true);
    EXPECT_EQ(Object_FindByIndex(1)->familyInstances.count, 0);
    EXPECT_EQ(Object_FindByIndex(0)->familyInstances.count, 1);
    EXPECT_TRUE(ri->instanceFlags & kInstanceFlag_Solid);
    EXPECT_FALSE(ObjectList_Remove(&Object_FindByIndex(2)->instances, ri)) << "absent";
    ri->Delete(1);
    EXPECT_EQ(Object_FindByIndex(0)->familyInstances.count, 0);

    // Kept in the tree: the object and its descendants, stopping at objects that have collision events.
    Object_FindByIndex(0)->flags &= ~kObjectFlag_CollisionEvents;
    Object_FindByIndex(0)->MarkKeptInTree();
    EXPECT_TRUE(Object_FindByIndex(0)->flags & kObjectFlag_KeptInTree);
    EXPECT_FALSE(Object_FindByIndex(1)->flags & kObjectFlag_KeptInTree) << "Q takes part in collisions already";
    EXPECT_FALSE(Object_FindByIndex(2)->flags & kObjectFlag_KeptInTree) << "nor is Q's subtree walked";
}

TEST_F(InstanceTest, DestroyedInstanceLeavesTheDepthChangeQueue) {
    CInstance* a = new CInstance(0, 0, 100201, 1, true);
    CInstance* b = new CInstance(0, 0, 100202, 1, true);
    // The queue is global, so its length is measured from this starting value and not from zero.
    const int32_t before = DepthChangeQueueCount;
    Layer_QueueDepthChange(a);
    Layer_QueueDepthChange(b);
    ASSERT_EQ(DepthChangeQueueCount, before + 2);
    a->Delete(1);
    ASSERT_EQ(DepthChangeQueueCount, before + 1) << "the freed instance is off the queue";
    // The queue closes the gap: b moves into the slot that a held.
    EXPECT_EQ(DepthChangeQueue[before], b);
    b->Delete(1);
    EXPECT_EQ(DepthChangeQueueCount, before);
}

// The collector's sweep detaches an instance on the main thread (ClearWeakRefs) before its free thread frees the
// record: from then on the instance is in no queue or list and its collision key serves the next instance, and
// the record's deletion touches nothing outside the record.
TEST_F(InstanceTest, ASweptInstanceLeavesEverythingBeforeItsRecordIsFreed) {
    CObject* type = Object_FindByIndex(1);
    const int32_t listed = type->instances.count;
    CInstance* a = new CInstance(0, 0, 100301, 1, true);
    CInstance* b = new CInstance(0, 0, 100302, 1, true);
    const int32_t queued = DepthChangeQueueCount;
    Layer_QueueDepthChange(a);
    const int32_t keyOfA = a->collisionKey;
    ASSERT_GE(keyOfA, 0);

    a->ClearWeakRefs();
    // Detaching comes before the index is released, and the record itself is still allocated until
    // Delete below.
    GC_ReleaseIndex(a);
    EXPECT_EQ(DepthChangeQueueCount, queued);
    EXPECT_EQ(type->instances.count, listed + 1);
    CInstance* c = new CInstance(0, 0, 100303, 1, true);
    EXPECT_EQ(c->collisionKey, keyOfA) << "the key is free once the instance is detached";

    // With b now in the slot a had held, a deletion that touched the queue again would show as a
    // wrong count or entry.
    Layer_QueueDepthChange(b);
    a->Delete(1);
    EXPECT_EQ(DepthChangeQueueCount, queued + 1);
    EXPECT_EQ(DepthChangeQueue[queued], b);
    EXPECT_EQ(type->instances.count, listed + 2);
    // If deleting a had returned its key a second time, d would receive the key that c already
    // holds.
    CInstance* d = new CInstance(0, 0, 100304, 1, true);
    EXPECT_NE(d->collisionKey, keyOfA) << "the key was given back once";
    for (CInstance* i : {b, c, d}) i->Delete(1);
    EXPECT_EQ(DepthChangeQueueCount, queued);
}
