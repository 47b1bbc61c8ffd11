// Inherited events, collision events spread to descendants, the per-event object lists and the pair set.
#include "InstancesFixture.h"
#include "script/CodeBlock.h"

namespace {

// The parent is an index into the list of specs later handed to the loader, so the order there
// matters: Obj("R", 1) is a child of whichever spec stands second. -1 means no parent.
ObjectSpec Obj(const std::string& name, int32_t parent = -1) {
    ObjectSpec o;
    o.name = name;
    o.parent = parent;
    return o;
}

}  // namespace

TEST_F(InstancesTest, NearestAncestorsHandlerIsInherited) {
    // The specs below refer to handlers by code index, so the source has to be indexed before
    // Code() can look the names up.
    const std::string code = LogHandler("p_step", 1) + LogHandler("q_step", 2) + LogHandler("p_draw", 3);
    IndexCode(code);
    const int pStep = Code("p_step"), qStep = Code("q_step"), pDraw = Code("p_draw");

    ObjectSpec p = Obj("P"), q = Obj("Q", 0), r = Obj("R", 1);
    p.events = {{EVENT_STEP, 0, pStep}, {EVENT_DRAW, 0, pDraw}};
    q.events = {{EVENT_STEP, 0, qStep}};
    ASSERT_TRUE(Load(code, {p, q, r}));
    // R declares no events, so both lookups are answered through the chain 2 -> 1 -> 0: the step
    // stops at Q although P has one too, and the draw goes on to P.
    CObject* R = Object_FindByIndex(2);
    CEvent* step = R->events.Find(Event_Key(EVENT_STEP, 0));
    CEvent* draw = R->events.Find(Event_Key(EVENT_DRAW, 0));
    ASSERT_NE(step, nullptr);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(step, Object_FindByIndex(1)->events.Find(Event_Key(EVENT_STEP, 0))) << "the very CEvent of Q";
    EXPECT_EQ(step->objectIndex, 1u);
    EXPECT_EQ(draw->objectIndex, 0u);
    // Inherited entries can be found in R's events but do not count as its own.
    EXPECT_EQ(R->ownEventCount, 0);
}

TEST_F(InstancesTest, CollisionEventsSpreadToTheOtherObjectsDescendants) {
    const std::string code = LogHandler("x_p", 1) + LogHandler("x_q", 2);
    IndexCode(code);
    const int xp = Code("x_p"), xq = Code("x_q");

    // 0 X; 1 P; 2 Q (child of P); 3 R (child of P); 4 S (child of Q); 5 Y (child of X, inherits X's spread).
    ObjectSpec x = Obj("X"), p = Obj("P"), q = Obj("Q", 1), r = Obj("R", 1), s = Obj("S", 2), y = Obj("Y", 0);
    // X names only P and Q. R gets P's handler as its child; S descends from both and gets that of
    // Q, the nearer one.
    x.events = {{EVENT_COLLISION, 1, xp}, {EVENT_COLLISION, 2, xq}};
    ASSERT_TRUE(Load(code, {x, p, q, r, s, y}));
    for (CObject* o : {Object_FindByIndex(0), Object_FindByIndex(5)}) {
        SCOPED_TRACE(o->name);
        // Gives -1 both for a missing event and for one without code.
        auto handler = [&](int32_t other) {
            CEvent* e = o->events.Find(Event_Key(EVENT_COLLISION, other));
            return e && e->code ? e->code->codeIndex : -1;
        };
        EXPECT_EQ(handler(1), xp);
        EXPECT_EQ(handler(3), xp);
        EXPECT_EQ(handler(2), xq);
        EXPECT_EQ(handler(4), xq);
        EXPECT_EQ(handler(0), -1);
    }
    CreateObjectLists();
    EXPECT_TRUE(Object_FindByIndex(0)->flags & kObjectFlag_CollisionEvents);
    // S declares no events at all: being the target of a collision event is enough for the flag.
    EXPECT_TRUE(Object_FindByIndex(4)->flags & kObjectFlag_CollisionEvents);
    EXPECT_TRUE(g_CollisionPairs.count(ColPair_Key(0, 4))) << "all feature bits are set: pairs mode";
    // Neither side is declared here: Y has the event from X, and R is reached through P.
    EXPECT_TRUE(g_CollisionPairs.count(ColPair_Key(5, 3)));
}

TEST_F(InstancesTest, ObjectListsHoldObjectsWithTheEvent) {
    const std::string code = LogHandler("h", 1);
    IndexCode(code);
    const int h = Code("h");

    ObjectSpec a = Obj("A"), b = Obj("B"), c = Obj("C", 1);
    a.events = {{EVENT_ALARM, 3, -1}, {EVENT_STEP, 1, -1}, {EVENT_DRAW, 78, h}, {EVENT_STEP, 0, h}};
    b.events = {{EVENT_STEP, 0, h}, {EVENT_OTHER, 10, h}};
    ASSERT_TRUE(Load(code, {a, b, c}));
    CreateObjectLists();
    auto list = [](int32_t type, int32_t number) {
        // List and length are in separate arrays; copying them into a vector lets the checks
        // compare contents and order together.
        std::vector<uint32_t> v(g_ObjectEventLists[type][number].objects,
                                g_ObjectEventLists[type][number].objects + g_ObjectEventCounts[type][number]);
        return v;
    };
    EXPECT_EQ(list(EVENT_ALARM, 3), (std::vector<uint32_t>{0})) << "an alarm without code counts";
    EXPECT_EQ(list(EVENT_STEP, 1), (std::vector<uint32_t>{})) << "a step without code does not";
    EXPECT_EQ(list(EVENT_STEP, 0), (std::vector<uint32_t>{0, 1, 2})) << "C inherits B's step";
    EXPECT_EQ(list(EVENT_OTHER, 10), (std::vector<uint32_t>{1, 2}));
    // This handler has code, unlike the step above, so only its number keeps it out.
    EXPECT_EQ(g_ObjectEventCounts[EVENT_DRAW][78], 0) << "draw numbers above 77 have no list";
}

TEST_F(InstancesTest, SimpleModeMarksButMakesNoPairs) {
    const std::string code = LogHandler("h", 1);
    IndexCode(code);
    const int h = Code("h");

    GameDataWriter w;
    std::string err;
    index_.clear();
    ASSERT_TRUE(Assembler_Assemble(code, w, &err, &index_));
    // The mask must be set before Build() writes the file, so this test assembles and loads by
    // hand instead of calling Load.
    w.general.featureMask = 0;  // bit 57 clear
    ObjectSpec a = Obj("A"), b = Obj("B");
    a.events = {{EVENT_COLLISION, 1, h}};
    ObjectChunk_Add(w, {a, b});
    file_ = w.Build();
    ASSERT_TRUE(GameData_LoadBuffer(file_.data(), file_.size())) << GameData_FailText();
    CreateObjectLists();
    EXPECT_TRUE(g_CollisionPairs.empty());
    // B has no events and is marked purely as A's target, even with no pair recorded.
    EXPECT_TRUE(Object_FindByIndex(1)->flags & kObjectFlag_CollisionEvents);
}
