// instance_create_depth/layer, instance_copy, instance_change, instance_destroy, position_destroy and
// position_change: their argument checks, events and the rollback rules.
#include "BuiltinsFixture.h"
#include "datafile/OPTN.h"
#include "builtins/InstanceBuiltins.h"
#include "instances/RollbackFlags.h"
#include "rooms/layers/LayerOperations.h"

namespace {

// obj_base: Create logs 1, Destroy logs 2 and destroys every obj_base (nested), Clean Up logs 3.
// obj_other: Create logs 4.
const char* kLifeCode = R"(
.code base_create
    push.i 1
    conv.i.v
    call.i itest_log 1
    popz.v
.code base_destroy
    push.i 2
    conv.i.v
    call.i itest_log 1
    popz.v
    push.i 0
    conv.i.v
    call.i instance_destroy 1
    popz.v
.code base_cleanup
    push.i 3
    conv.i.v
    call.i itest_log 1
    popz.v
.code other_create
    push.i 4
    conv.i.v
    call.i itest_log 1
    popz.v
.code spawner_destroy
    push.i 4
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    call.i instance_create_depth 4
    popz.v
)";

}  // namespace

// Four log markers make the events visible: 1, 2 and 3 for Create, Destroy and Clean Up of
// obj_base, and 4 for Create of obj_other. The class also puts back the option and rollback
// globals that its tests switch.
class InstanceLifeTest : public BuiltinsTest {
  protected:
    // The bytecode names objects by number, so their order in the list matters: base_destroy
    // pushes 0 for obj_base and spawner_destroy pushes 4 for obj_spawner. Arguments are pushed
    // last to first, which is why the object comes ahead of the three zeros for depth, y and x.
    void Customise(std::vector<ObjectSpec>& objects) override {
        code_ = kLifeCode;
        // kChild and kGrand get no events here and run these by inheritance, so a marker 1, 2 or 3
        // can come from an instance of any of the three.
        objects[kBase].events = {{EVENT_CREATE, 0, Named("base_create")},
                                 {EVENT_DESTROY, 0, Named("base_destroy")},
                                 {EVENT_CLEANUP, 0, Named("base_cleanup")}};
        // With Create alone, an obj_other leaves no marker when it is destroyed or changed into
        // something else.
        objects[kOther].events = {{EVENT_CREATE, 0, Named("other_create")}};
        // obj_spawner: Destroy makes another obj_spawner at (0, 0) (sprite 0, the box).
        ObjectSpec spawner;
        spawner.name = "obj_spawner";
        spawner.spriteWord = 0;
        spawner.events = {{EVENT_DESTROY, 0, Named("spawner_destroy")}};
        objects.push_back(spawner);
    }
    // The index push_back gives obj_spawner, after the four objects already in the list. It must
    // stay equal to the 4 in spawner_destroy; with another object put ahead of it, the Destroy
    // event would create the wrong kind.
    static constexpr int32_t kSpawner = 4;
    // These globals outlive the fixture, so one left switched would reach the next test, whose
    // destroys could then be deferred or whose creations refused. They are reset first, so the
    // base TearDown runs with no rollback state in force.
    void TearDown() override {
        g_GameOptions.instanceChangeAllowed = true;
        g_RollbackGameRunning = false;
        g_RollbackManagedLock = false;
        g_RollbackDeferredDestroyCount = 0;
        BuiltinsTest::TearDown();
    }
    // The markers logged, in order.
    static std::vector<int> Markers() {
        // The log keeps growing through a test, so a test that wants the markers of one call
        // clears it just before that call.
        std::vector<int> m;
        for (const EventLogEntry& e : EventLog()) m.push_back(static_cast<int>(e.arg));
        return m;
    }
    static RValue Text(const char* s) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, s);
        return v;
    }
};

TEST_F(InstanceLifeTest, CreateDepthRunsCreateAndChecksTheStructArgument) {
    RValue r = Call(F_InstanceCreateDepth, {Num(3), Num(4), Num(-10), Num(kChild)});
    CInstance* i = Instance_FindById(RefIndex(r));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->object_index, kChild);
    EXPECT_EQ(i->x, 3);
    EXPECT_EQ(i->depth, -10);
    EXPECT_EQ(Markers(), std::vector<int>{1});  // inherited Create

    // The fifth argument, when given, has to be a struct, and the plain number 5 is refused. With
    // errors suppressed below, the same call goes on and makes its instance, so the check reports
    // but does not itself stop the creation.
    EXPECT_EQ(CallError(F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(kOther), Num(5)}),
              "argument 5 needs to be a struct");
    {
        ErrorSuppressScope suppress;
        RValue made = Call(F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(kOther), Num(5)});
        EXPECT_TRUE(suppress.Raised());
        EXPECT_NE(Instance_FindById(RefIndex(made)), nullptr);
    }
    // The fixture's objects end at kSpawner, index 4, so 77 names none.
    EXPECT_EQ(CallError(F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(77)}),
              "Creating instance for non-existing object: 77");
    LeaveRoom();
    // Without a current room there is nowhere to put the instance, and the answer is a reference
    // whose index is -4, the number these functions use for no instance.
    EXPECT_EQ(RefIndex(Call(F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(kOther)})), -4);
}

TEST_F(InstanceLifeTest, CreateLayerFindsTheLayerByNameWithoutCase) {
    CLayer* layer = Room_CreateLayer(room_, 100, "instances", kLayerType_Room);
    ASSERT_NE(layer, nullptr);
    // The layer was made as "instances" and is asked for as "Instances", so it is found only if
    // case is ignored.
    RValue r = Call(F_InstanceCreateLayer, {Num(1), Num(2), Text("Instances"), Num(kOther)});
    CInstance* i = Instance_FindById(RefIndex(r));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->layer, layer->id);
    EXPECT_EQ(Markers(), std::vector<int>{4});
    // A number in the same place is taken as the layer's id.
    RValue byId = Call(F_InstanceCreateLayer, {Num(1), Num(2), Num(layer->id), Num(kOther)});
    EXPECT_NE(Instance_FindById(RefIndex(byId)), nullptr);

    EXPECT_EQ(CallError(F_InstanceCreateLayer, {Num(0), Num(0), Text("missing"), Num(kOther)}),
              "instance_create_layer :: specified layer \"missing\" does not exist");
    // The object is reported before the layer.
    EXPECT_EQ(CallError(F_InstanceCreateLayer, {Num(0), Num(0), Text("missing"), Num(50)}),
              "Creating instance for non-existing object: 50");
    // With no current room the layer is reported missing; nothing is dereferenced.
    LeaveRoom();
    // The same name was found while the room was current; the search goes through the current
    // room, so it now fails even though the layer was made earlier in this test.
    EXPECT_EQ(CallError(F_InstanceCreateLayer, {Num(0), Num(0), Text("instances"), Num(kOther)}),
              "instance_create_layer :: specified layer \"instances\" does not exist");
}

TEST_F(InstanceLifeTest, CopyHasItsOwnIdAndRunsEventsOnlyWhenAsked) {
    CInstance* src = At(kBase, 7, 8);
    src->image_xscale = 2;
    EventLog().clear();
    // The source is self, given to Call after the argument list; the one script argument only says
    // whether events run.
    RValue quiet = Call(F_InstanceCopy, {RValue_Bool(false)}, src);
    CInstance* copy = Instance_FindById(RefIndex(quiet));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, src);
    EXPECT_NE(copy->id, src->id);
    EXPECT_EQ(copy->x, 7);
    EXPECT_EQ(copy->image_xscale, 2);
    // The source's id must still lead to the source: the copy is registered under its own id and
    // does not take over the old entry.
    EXPECT_EQ(Instance_FindById(src->id), src);
    EXPECT_TRUE(Markers().empty());
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(kBase)})), 2);
    // With true this second copy runs Create once. The quiet copy logged nothing, so the log needs
    // no clearing between the two.
    Call(F_InstanceCopy, {RValue_Bool(true)}, src);
    EXPECT_EQ(Markers(), std::vector<int>{1});

    EXPECT_EQ(CallError(F_InstanceCopy, {RValue_Bool(false)}, nullptr), "instance_copy : source is not an instance");
    LeaveRoom();
    RValue none = Call(F_InstanceCopy, {RValue_Bool(false)}, src);
    // Outside a room the answer is the plain number -1, not a reference to -4 as from the create
    // functions, hence the test of the kind before the value.
    EXPECT_EQ(RValue_GetKind(&none), RVK_Number);
    EXPECT_EQ(Real(none), -1);
}

TEST_F(InstanceLifeTest, DestroyDuringIterationRunsEachInstancesEventsOnce) {
    At(kBase, 0, 0);
    At(kChild, 0, 0);
    At(kGrand, 0, 0);
    CInstance* other = At(kOther, 0, 0);
    EventLog().clear();
    // The family holds three instances, and each Destroy event asks for the whole family again.
    // The nested walk started by the first instance meets the other two before the outer walk gets
    // to them, so each must be passed over once its destruction has begun; otherwise the markers
    // would exceed three of each, or the nesting would not end.
    Call(F_InstanceDestroy, {Num(kBase)});
    std::vector<int> m = Markers();
    // Counts are compared and not a sequence, because nested calls mix the markers of the three
    // instances.
    EXPECT_EQ(std::count(m.begin(), m.end(), 2), 3);
    EXPECT_EQ(std::count(m.begin(), m.end(), 3), 3);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(kBase)})), 0);
    EXPECT_EQ(Real(Call(F_InstanceExists, {Num(other->id)})), 1);
}

TEST_F(InstanceLifeTest, DestroyArgumentForms) {
    CInstance* a = At(kBase, 0, 0);
    CInstance* b = At(kBase, 0, 0);
    EventLog().clear();
    Call(F_InstanceDestroy, {Num(a->id), RValue_Bool(false)});  // Clean Up only
    EXPECT_EQ(Markers(), std::vector<int>{3});
    // The pointer can still be read here: destroying sets this flag, and the instance stays in
    // memory for the time being.
    EXPECT_TRUE(a->instanceFlags & kInstanceFlag_Destroyed);
    EventLog().clear();
    // base_destroy asks for every obj_base again, b included, yet only one 2 and one 3 are logged:
    // b is already under destruction and a is already destroyed.
    Call(F_InstanceDestroy, {}, b);  // self, with events
    EXPECT_EQ(Markers(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(b->instanceFlags & kInstanceFlag_Destroyed);
}

TEST_F(InstanceLifeTest, ManagedInstancesDeferTheirDestroyWhileARollbackGameRuns) {
    CInstance* a = At(kOther, 0, 0);
    a->instanceFlags |= kInstanceFlag_Managed;
    g_RollbackGameRunning = true;
    g_RollbackCurrentFrame = 42;
    // The first request, without events, is the one that is recorded. The second asks for events
    // but changes nothing: the count stays 1 and the flag for deferred events stays clear.
    Call(F_InstanceDestroy, {Num(a->id), RValue_Bool(false)});
    Call(F_InstanceDestroy, {Num(a->id)});
    EXPECT_EQ(g_RollbackDeferredDestroyCount, 1);
    EXPECT_EQ(a->deferredDestroyFrame, 42);
    EXPECT_TRUE(a->instanceFlags & kInstanceFlag_DeferredDestroy);
    EXPECT_FALSE(a->instanceFlags & kInstanceFlag_DeferredDestroyEvents);
    EXPECT_FALSE(a->instanceFlags & kInstanceFlag_Destroyed);
    // The immediate form of the rollback restore does not defer.
    g_RollbackCurrentFrame = 0;
    CInstance* b = At(kOther, 0, 0);
    b->instanceFlags |= kInstanceFlag_Managed;
    // The rollback game still counts as running and b is managed, so it is the last argument, not
    // a change of state, that makes this destroy happen at once.
    Instance_DestroyWithRules(b, b, -1, false, true);
    EXPECT_TRUE(b->instanceFlags & kInstanceFlag_Destroyed);
}

// Every creation form refuses a managed object while the managed-objects lock is set, the layer named by its
// name too; with errors suppressed the instance is made all the same.
TEST_F(InstanceLifeTest, EveryCreationFormHonoursTheManagedLock) {
    CLayer* layer = Room_CreateLayer(room_, 100, "instances", kLayerType_Room);
    ASSERT_NE(layer, nullptr);
    // The flag is put on the object, so it holds for each instance the cases below try to make of
    // it.
    Object_FindByIndex(kOther)->flags |= kObjectFlag_Managed;
    g_RollbackManagedLock = true;
    struct Case {
        const char* what;
        BuiltinFunction* fn;
        const char* layerName;  // the third argument: this name, else the number
        double where;
    } cases[] = {
        {"at a depth", F_InstanceCreateDepth, nullptr, 0},
        {"on a layer by id", F_InstanceCreateLayer, nullptr, double(layer->id)},
        {"on a layer by name", F_InstanceCreateLayer, "instances", 0},
    };
    for (const Case& c : cases) {
        // Builds the layer or depth argument anew for each of the two calls in a case: text when
        // the case has a name, else its number.
        auto where = [&] { return c.layerName ? Text(c.layerName) : Num(c.where); };
        EXPECT_EQ(CallError(c.fn, {Num(0), Num(0), where(), Num(kOther)}),
                  "Unable to create managed object during draw or destroy event and before the rollback start event. "
                  "No error")
            << c.what;
        // The scope lives for one turn of the loop, so Raised() speaks for this creation form
        // alone and not for an earlier case.
        ErrorSuppressScope suppress;
        EXPECT_NE(Instance_FindById(RefIndex(Call(c.fn, {Num(0), Num(0), where(), Num(kOther)}))), nullptr) << c.what;
        EXPECT_TRUE(suppress.Raised()) << c.what;
    }
    // TearDown resets the globals but not object flags, so the test takes this one off itself.
    Object_FindByIndex(kOther)->flags &= ~kObjectFlag_Managed;
}

TEST_F(InstanceLifeTest, ChangeHonoursTheOptionAndTheManagedLock) {
    CInstance* a = At(kOther, 0, 0);
    g_GameOptions.instanceChangeAllowed = false;
    EXPECT_EQ(CallError(F_InstanceChange, {Num(kBase), RValue_Bool(false)}, a),
              "Calling instance_change when it is marked as deprecated");
    g_GameOptions.instanceChangeAllowed = true;
    // The flag goes on the object the instance has now, while the target kBase is left as it is:
    // the lock is tested against the old object.
    a->object->flags |= kObjectFlag_Managed;
    g_RollbackManagedLock = true;
    EXPECT_EQ(CallError(F_InstanceChange, {Num(kBase), RValue_Bool(false)}, a), "Unable to change managed object: No error");
    g_RollbackManagedLock = false;
    a->object->flags &= ~kObjectFlag_Managed;
    EventLog().clear();
    // obj_other has neither Destroy nor Clean Up, so the change logs just the 1 from obj_base's
    // Create.
    Call(F_InstanceChange, {Num(kBase), RValue_Bool(true)}, a);
    EXPECT_EQ(a->object_index, kBase);
    EXPECT_EQ(Markers(), std::vector<int>{1});  // the new object's Create

    // With no self nothing happens; a struct as self is refused as no instance, after the object's test.
    EXPECT_EQ(CallError(F_InstanceChange, {Num(kOther), RValue_Bool(true)}, nullptr), "");
    RValue s = RValue_Undefined();
    RValue_SetObject(&s, ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&s);
    auto* structSelf = reinterpret_cast<CInstance*>(s.obj);
    EXPECT_EQ(CallError(F_InstanceChange, {Num(kOther), RValue_Bool(true)}, structSelf), "not an instance");
    // Both the object and self are wrong here, and the message names the object, which fixes the
    // order of the two tests.
    EXPECT_EQ(CallError(F_InstanceChange, {Num(99), RValue_Bool(true)}, structSelf),
              "Asking to change into non-existing object: 99");
    RValue_Free(&s);
}

// The walk takes the instances that were at the point when it began: one that a Destroy or Create event of the
// walk makes there is left alone, so a Destroy event that replaces its instance does not keep the walk going.
TEST_F(InstanceLifeTest, PositionDestroyAndChangeLeaveWhatTheirEventsMake) {
    CInstance* first = At(kSpawner, 0, 0);
    ASSERT_NE(first, nullptr);
    // The spawner's box starts at (0, 0) and covers (5, 5), and so does the box of the replacement
    // its Destroy event makes. Without a fixed set of instances, the walk would find a new one to
    // destroy each time.
    Call(F_PositionDestroy, {Num(5), Num(5)});
    EXPECT_TRUE(first->instanceFlags & kInstanceFlag_Destroyed);
    int32_t live = 0, made = 0;
    // Destroyed instances are still linked in the active list at this stage, so both the old and
    // the new spawner are met; the flag tells them apart.
    for (CInstance* i = room_->activeInstances.head; i; i = i->roomNext)
        if (i->object_index == kSpawner) {
            ++made;
            live += !(i->instanceFlags & kInstanceFlag_Destroyed);
        }
    EXPECT_EQ(made, 2) << "the destroyed one and the one its Destroy event made";
    EXPECT_EQ(live, 1);
    // Changed with events, the spawner's Destroy event makes another at the point, which stays a spawner.
    Call(F_PositionChange, {Num(5), Num(5), Num(kOther), RValue_Bool(true)});
    int32_t spawners = 0, others = 0;
    for (CInstance* i = room_->activeInstances.head; i; i = i->roomNext) {
        // The spawner destroyed in the first half is still in the list and would make the count of
        // spawners 2.
        if (i->instanceFlags & kInstanceFlag_Destroyed) continue;
        spawners += i->object_index == kSpawner;
        others += i->object_index == kOther;
    }
    EXPECT_EQ(others, 1);
    EXPECT_EQ(spawners, 1);
}

TEST_F(InstanceLifeTest, PositionDestroyAndChangeActOnTheActiveList) {
    CInstance* a = At(kOther, 0, 0);
    CInstance* b = At(kOther, 5, 0);
    CInstance* c = At(kOther, 50, 0);
    // Deactivated but not yet moved out of the active list.
    b->instanceFlags |= kInstanceFlag_Deactivated;
    // The boxes are 10 wide: a covers x 0 to 10, b 5 to 15 and c 50 to 60. The point (7, 5) is in
    // the first two, and b is destroyed in spite of its deactivated flag, since being in the
    // active list is what counts.
    Call(F_PositionDestroy, {Num(7), Num(5)});
    EXPECT_TRUE(a->instanceFlags & kInstanceFlag_Destroyed);
    EXPECT_TRUE(b->instanceFlags & kInstanceFlag_Destroyed);
    EXPECT_FALSE(c->instanceFlags & kInstanceFlag_Destroyed);
    // The point (55, 5) lies in c, yet the unknown object is refused and c stays as it was for the
    // change that follows.
    EXPECT_EQ(CallError(F_PositionChange, {Num(55), Num(5), Num(99), RValue_Bool(false)}),
              "Asking to change into non-existing object: 99");
    Call(F_PositionChange, {Num(55), Num(5), Num(kChild), RValue_Bool(false)});
    EXPECT_EQ(c->object_index, kChild);
}
