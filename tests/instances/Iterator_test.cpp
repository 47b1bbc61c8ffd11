// The instance iterator: every kind of target, its phases over pending object changes, activations and
// deactivated instances, and instances created and destroyed while a walk runs.
#include "InstancesFixture.h"
#include "instances/InstanceIterator.h"
#include "script/CodeBlock.h"
#include "script/Variable.h"

namespace {

// with (P) { itest_log(7) } itest_log(8)
const char* kWithCode = R"(
.code with_p
    push.i 0
    pushenv end
start:
    push.i 7
    conv.i.v
    call.i itest_log 1
    popz.v
end:
    popenv start
    push.i 8
    conv.i.v
    call.i itest_log 1
    popz.v
)";

}  // namespace

class IteratorTest : public InstancesTest {
  protected:
    // 0 P; 1 Q (child of P); 2 S (child of Q); 3 U (unrelated); 4 hole.
    void SetUp() override {
        InstancesTest::SetUp();
        ObjectSpec p, q, s, u, hole;
        p.name = "P";
        q.name = "Q";
        q.parent = 0;
        s.name = "S";
        s.parent = 1;
        u.name = "U";
        hole.present = false;
        ASSERT_TRUE(Load(kWithCode, {p, q, s, u, hole}));
        EnterRoom();
    }

    static std::vector<ScriptObject*> Walk(int32_t target, ScriptObject* self = nullptr, ScriptObject* other = nullptr,
                                           bool includeDeactivated = false) {
        std::vector<ScriptObject*> out;
        InstanceIterator it;
        InstanceIterator_Init(&it, target, self, other, includeDeactivated);
        for (ScriptObject* c; (c = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it)) {
            out.push_back(c);
            if (out.size() > 1000) break;
        }
        return out;
    }
    using Objs = std::vector<ScriptObject*>;
};

TEST_F(IteratorTest, TableOfTargets) {
    CInstance* p = Create(0);
    CInstance* q = Create(1);
    CInstance* s = Create(2);
    CInstance* u = Create(3);
    ScriptObject* st = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    struct Case {
        const char* what;
        int32_t target;
        ScriptObject* self;
        ScriptObject* other;
        Objs expected;
    } cases[] = {
        {"self", -1, p, u, {p}},
        {"self struct", -1, st, u, {st}},
        {"null self", -1, nullptr, u, {}},
        {"other", -2, p, u, {u}},
        {"all", -3, p, u, {p, q, s, u}},
        {"no one", -4, p, u, {}},
        {"global", -5, p, u, {g_GlobalObject}},
        {"other negative", -7, p, u, {}},
        {"instance id", q->id, p, u, {q}},
        {"absent id", 100000 + 99999, p, u, {}},
        {"object with descendants", 0, p, u, {p, q, s}},
        {"middle object", 1, p, u, {q, s}},
        {"leaf", 2, p, u, {s}},
        {"hole", 4, p, u, {}},
        {"beyond the table", 77, p, u, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.target, c.self, c.other), c.expected) << c.what;
    LeaveRoom();
    EXPECT_EQ(Walk(-3, p, u), Objs{}) << "all without a room";
    EXPECT_EQ(Walk(0, p, u), (Objs{p, q, s})) << "the object lists do not need a room";
}

TEST_F(IteratorTest, InstancesCreatedOrDestroyedDuringTheWalk) {
    CInstance* a = Create(0);
    CInstance* b = Create(1);
    Objs seen;
    CInstance* made = nullptr;
    InstanceIterator it;
    InstanceIterator_Init(&it, 0, nullptr, nullptr, false);
    for (ScriptObject* c; (c = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it)) {
        seen.push_back(c);
        if (c == a) {
            Instance_Destroy(b);   // only marked: still yielded
            made = Create(2);      // joins the tail of P's family list
        }
        ASSERT_LT(seen.size(), 10u);
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(seen, (Objs{a, b, made}));
    EXPECT_TRUE(b->instanceFlags & kInstanceFlag_Destroyed);
    // Callers filter the candidates by their flags.
    int32_t active = 0;
    for (ScriptObject* c : Walk(0))
        if (!(static_cast<CInstance*>(c)->instanceFlags & kInstanceFlags_Inactive)) ++active;
    EXPECT_EQ(active, 2);
}

TEST_F(IteratorTest, ChangedObjectIsFoundThroughThePendingList) {
    CInstance* a = Create(0);  // P
    CInstance* u = Create(3);  // U
    Instance_ChangeObject(a, 3);  // P -> U, lists not moved yet
    EXPECT_TRUE(a->instanceFlags & kInstanceFlag_ObjectChangePending);
    EXPECT_EQ(Walk(3), (Objs{u, a})) << "U: its list, then the pending change";
    EXPECT_EQ(Walk(0), (Objs{a})) << "P: still in P's family list until the lists are updated";
    Instance_ChangeObject(a, 2);  // again, to S: listed once
    EXPECT_EQ(g_ObjectChangePendingCount, 1);
    EXPECT_EQ(Walk(1), (Objs{a})) << "S descends from Q";
    EXPECT_EQ(a->previousObject, Object_FindByIndex(0)) << "the first type is remembered";
}

// A pending instance that the family list still holds, or that is also being activated, comes out once.
TEST_F(IteratorTest, PendingInstancesAreYieldedOnce) {
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    CInstance* d = Create(3);
    Instance_ChangeObject(a, 1);  // P -> Q, a child of P
    Instance_ChangeObject(b, 3);  // P -> U -> P
    Instance_ChangeObject(b, 0);
    // d: deactivated and moved to the room's deactivated list, then activated and changed to S in one step.
    Instance_Deactivate(d);
    d->object->RemoveInstance(d);
    RoomInstanceList_Unlink(&room_->activeInstances, d);
    RoomInstanceList_Append(&room_->deactivatedInstances, d);
    d->instanceFlags |= kInstanceFlag_InDeactivatedList;
    DeactivatedInstances::Clear();
    Instance_Activate(d);
    Instance_ChangeObject(d, 2);
    EXPECT_EQ(Walk(0), (Objs{a, b, d})) << "P: its family list, then d from the pending changes";
    EXPECT_EQ(Walk(1), (Objs{a, d})) << "Q: both from the pending changes";
    EXPECT_EQ(Walk(2), (Objs{d}));
    EXPECT_EQ(Walk(3), (Objs{})) << "U: b left it again";
}

TEST_F(IteratorTest, ActivationsAndDeactivatedInstances) {
    CInstance* d = Create(2);  // S
    // Deactivated and moved to the room's deactivated list by the active-list update.
    Instance_Deactivate(d);
    d->object->RemoveInstance(d);
    RoomInstanceList_Unlink(&room_->activeInstances, d);
    RoomInstanceList_Append(&room_->deactivatedInstances, d);
    d->instanceFlags |= kInstanceFlag_InDeactivatedList;
    DeactivatedInstances::Clear();

    EXPECT_EQ(Walk(0), Objs{}) << "deactivated instances are not walked";
    EXPECT_EQ(Walk(0, nullptr, nullptr, true), (Objs{d})) << "unless asked for";
    EXPECT_EQ(Walk(3, nullptr, nullptr, true), Objs{}) << "only matching ones";

    Instance_Activate(d);
    Instance_Activate(d);
    EXPECT_EQ(DeactivatedInstances::Size(), 1) << "the set ignores a repeat";
    EXPECT_FALSE(d->instanceFlags & kInstanceFlag_Deactivated);
    EXPECT_EQ(Walk(1), (Objs{d})) << "being activated: found in the activation phase";
    EXPECT_EQ(Walk(3), Objs{});
}

TEST_F(IteratorTest, DeactivatingTwiceRaisesTheChangedFlagsOnce) {
    CInstance* a = Create(0);
    g_ActiveListsChanged = g_DeactivatedListsChanged = false;
    Instance_Deactivate(a);
    EXPECT_TRUE(g_ActiveListsChanged && g_DeactivatedListsChanged);
    g_ActiveListsChanged = g_DeactivatedListsChanged = false;
    Instance_Deactivate(a);
    EXPECT_FALSE(g_ActiveListsChanged || g_DeactivatedListsChanged);
    EXPECT_EQ(DeactivatedInstances::Size(), 1);
    EXPECT_EQ(Walk(-3), (Objs{a})) << "still in the room's active list until the update";
}

// The with statement walks the instances the iterator yields for an object (its own and its descendants'),
// the last found first, then gives self back.
TEST_F(IteratorTest, WithOverAnObjectVisitsDescendantsLastFoundFirst) {
    CInstance* a = Create(0);
    CInstance* b = Create(1);
    CInstance* c = Create(2);
    CInstance* self = Create(3);
    Instance_Destroy(b);  // marked destroyed: with skips it
    CInstance* d = Create(2);
    EventLog().clear();
    CodeBlock block(static_cast<uint32_t>(Code("with_p")));
    RValue result = RValue_Undefined();
    std::string error;
    try {
        Code_Execute(self, self, &block, &result);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    RValue_Free(&result);
    if (error.find("with statements are not available") != std::string::npos)
        GTEST_SKIP() << "the interpreter runs no with statements yet";
    ASSERT_EQ(error, "");
    std::vector<int32_t> selves;
    for (const EventLogEntry& e : EventLog()) selves.push_back(e.self);
    EXPECT_EQ(selves, (std::vector<int32_t>{d->id, c->id, a->id, self->id}));
}

// Parent indices that loop (0 and 1 name each other; 2 hangs below the loop): an instance joins the family list of
// each object on its chain once, so a walk over any of them yields it once.
TEST_F(InstancesTest, ParentLoopListsEachInstanceOncePerObject) {
    ObjectSpec a, b, c;
    a.name = "A";
    a.parent = 1;
    b.name = "B";
    b.parent = 0;
    c.name = "C";
    c.parent = 0;
    ASSERT_TRUE(Load("", {a, b, c}));
    EnterRoom();
    CInstance* ia = Create(0);
    CInstance* ic = Create(2);
    auto walk = [](int32_t target) {
        std::vector<ScriptObject*> out;
        InstanceIterator it;
        InstanceIterator_Init(&it, target, nullptr, nullptr, false);
        for (ScriptObject* s; (s = InstanceIterator_Current(&it)) != nullptr && out.size() < 100;
             InstanceIterator_Advance(&it))
            out.push_back(s);
        return out;
    };
    using Objs = std::vector<ScriptObject*>;
    EXPECT_EQ(walk(0), (Objs{ia, ic}));
    EXPECT_EQ(walk(1), (Objs{ia, ic}));
    EXPECT_EQ(walk(2), (Objs{ic}));
    ic->object->RemoveInstance(ic);
    EXPECT_EQ(walk(0), (Objs{ia}));
    EXPECT_EQ(walk(1), (Objs{ia}));
    EXPECT_EQ(walk(2), Objs{});
    EXPECT_EQ(Object_FindByIndex(0)->familyInstances.count, 1);
    EXPECT_EQ(Object_FindByIndex(1)->familyInstances.count, 1);
}
