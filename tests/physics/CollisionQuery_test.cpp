// Collision queries through the spatial trees against a brute-force scan of the room, tree membership (lazy
// targets, solid instances, UI layers), the place tests, and the collision pass's pairs, put-back and events.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "ds/DSList.h"
#include "instances/CEvent.h"
#include "physics/InstanceGeometry.h"
#include "physics/Collision.h"
#include "physics/CollisionQuery.h"
#include "physics/HandleCollision.h"
#include "physics/MotionFunctions.h"
#include "physics/MotionPlanning.h"
#include "physics/SpatialTree.h"
#include "sprites/CSprite.h"
#include "tests/instances/InstancesFixture.h"

namespace {

class CollisionTest : public InstancesTest {
  protected:
    void TearDown() override {
        InstancesTest::TearDown();
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        Collision_ResetTrees();
    }
    // A w x h box sprite (box collision) with its origin at the top left; its index.
    int32_t BoxSprite(int32_t w, int32_t h) {
        auto* s = new CSprite;
        s->width = w;
        s->height = h;
        s->bboxRight = float(w - 1);
        s->bboxBottom = float(h - 1);
        s->collisionKind = kSpriteCollision_Box;
        s->frameCount = 1;
        g_SpriteTable.items.push_back(s);
        return int32_t(g_SpriteTable.items.size() - 1);
    }
    CInstance* Place(int32_t object, float x, float y, int32_t sprite) {
        CInstance* i = Create(object);
        Instance_SetSpriteIndex(i, sprite);
        Instance_SetPosition(i, x, y);
        return i;
    }
    std::set<CInstance*> ListSet(DSList& l) {
        std::set<CInstance*> s;
        for (int32_t i = 0; i < l.Count(); ++i) s.insert(static_cast<CInstance*>(l.At(i)->ptr));
        return s;
    }
};

TEST_F(CollisionTest, TreeQueriesMatchABruteForceScanWhileInstancesMove) {
    ASSERT_TRUE(Load("", {ObjectSpec{}, ObjectSpec{}}));
    EnterRoom();
    const int32_t spr = BoxSprite(12, 9);
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> pos(0, 500);
    std::vector<CInstance*> all;
    for (int32_t i = 0; i < 400; ++i) all.push_back(Place(i % 2, pos(rng), pos(rng), spr));
    for (int32_t round = 0; round < 150; ++round) {
        for (int32_t k = 0; k < 20; ++k) Instance_SetPosition(all[rng() % all.size()], pos(rng), pos(rng));
        const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + pos(rng) / 5 - 20, y2 = y1 + pos(rng) / 5 - 20;
        for (int32_t target : {-3, 1}) {
            std::set<CInstance*> expected;
            for (CInstance* i : all)
                if ((target == -3 || i->object_index == target) && Instance_CollisionRectangle(i, x1, y1, x2, y2, true))
                    expected.insert(i);
            DSList rect, line;
            Collision_Rectangle(nullptr, x1, y1, x2, y2, 0, target, true, false, &rect);
            ASSERT_EQ(ListSet(rect), expected) << "round " << round << " target " << target;
            CInstance* first = Collision_Rectangle(nullptr, x1, y1, x2, y2, 0, target, true, false, nullptr);
            EXPECT_EQ(first != nullptr, !expected.empty());
            if (first) {
                EXPECT_TRUE(expected.count(first));
            }
            // The tree hands on the entries whose boxes the line (ordered by x) touches; the shape test decides.
            std::set<CInstance*> crossed;
            const bool forward = x2 > x1;
            for (CInstance* i : all)
                if ((target == -3 || i->object_index == target) &&
                    Collision_LineTouchesBox(forward ? x1 : x2, forward ? y1 : y2, std::fabs(x2 - x1),
                                             forward ? y2 - y1 : y1 - y2, Collision_OrderlyBox(i)) &&
                    Instance_CollisionLine(i, x1, y1, x2, y2, true))
                    crossed.insert(i);
            Collision_Line(nullptr, x1, y1, x2, y2, 0, target, true, false, &line);
            ASSERT_EQ(ListSet(line), crossed) << "round " << round << " target " << target;
        }
    }
    EXPECT_TRUE(g_CollisionLists.trackAll) << "a query of every instance keeps them all in the trees";
    for (CInstance* i : all) EXPECT_TRUE(i->instanceFlags & kInstanceFlag_InCollisionTree);
    // Coordinates that are not finite meet nothing.
    EXPECT_EQ(Collision_Rectangle(nullptr, NAN, 0, 500, 500, 0, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Collision_Line(nullptr, 0, 0, INFINITY, 10, 0, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Collision_InstancePlace(all[0], NAN, 5, -3, nullptr), nullptr);
    EXPECT_TRUE(Collision_PlaceFree(all[0], INFINITY, 5));
}

TEST_F(CollisionTest, MembershipIsLazyAndFollowsSolidAndLayers) {
    ASSERT_TRUE(Load("", {ObjectSpec{}, ObjectSpec{}}));
    EnterRoom();
    const int32_t spr = BoxSprite(10, 10);
    std::vector<CInstance*> boxes;
    for (int32_t i = 0; i < 20; ++i) boxes.push_back(Place(1, float(i) * 20, 0, spr));
    CInstance* probe = Place(0, 0, 100, spr);
    Collision_RefreshMovedBBoxes();
    for (CInstance* b : boxes) EXPECT_FALSE(b->instanceFlags & kInstanceFlag_InCollisionTree) << "nothing asks yet";
    // The first query of object 1 puts its instances into the tree; later moves keep their entries current.
    EXPECT_EQ(Collision_Rectangle(probe, 0, 0, 5, 5, 0, 1, false, true, nullptr), boxes[0]);
    EXPECT_TRUE(Object_FindByIndex(1)->flags & kObjectFlag_KeptInTree);
    EXPECT_TRUE(boxes[3]->instanceFlags & kInstanceFlag_InCollisionTree);
    EXPECT_FALSE(probe->instanceFlags & kInstanceFlag_InCollisionTree);
    Instance_SetPosition(boxes[3], 300, 300);
    EXPECT_EQ(Collision_Rectangle(probe, 301, 301, 302, 302, 0, 1, false, true, nullptr), boxes[3]);
    EXPECT_EQ(Collision_Rectangle(probe, 61, 1, 62, 2, 0, 1, false, true, nullptr), nullptr);

    // A solid instance of a type nothing asked for enters its tree; made non-solid again it leaves.
    probe->instanceFlags |= kInstanceFlag_Solid;
    Collision_MarkMoved(probe);
    Collision_RefreshMovedBBoxes();
    EXPECT_TRUE(probe->instanceFlags & kInstanceFlag_InCollisionTree);
    EXPECT_FALSE(Collision_PlaceFree(boxes[0], 0, 100));
    EXPECT_TRUE(Collision_PlaceFree(boxes[0], 0, 130));
    EXPECT_TRUE(Collision_PlaceFree(probe, 20, 0)) << "non-solid instances do not block place_free";
    EXPECT_FALSE(Collision_PlaceEmpty(probe, 20, 0));
    probe->instanceFlags &= ~kInstanceFlag_Solid;
    Collision_RemoveInstance(probe);
    EXPECT_FALSE(probe->instanceFlags & kInstanceFlag_InCollisionTree);

    // An instance on a UI layer lives in a tree of its own: the rectangle query of a room instance misses it, the
    // point query does not.
    CInstance* ui = boxes[5];
    Collision_RemoveInstance(ui);
    ui->instanceFlags |= kInstanceFlag_OnUILayer;
    Collision_MarkMoved(ui);
    EXPECT_EQ(Collision_Rectangle(probe, 101, 1, 102, 2, 0, 1, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_Point(probe, 101, 1, 1, false, true, nullptr), ui);
    EXPECT_EQ(Collision_Rectangle(probe, 101, 1, 102, 2, 1, 1, false, true, nullptr), ui);

    // notme: self is never its own hit; instance_place at self's position finds another instance, never self.
    EXPECT_EQ(Collision_Rectangle(boxes[0], 0, 0, 5, 5, 0, 1, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_Rectangle(boxes[0], 0, 0, 5, 5, 0, boxes[0]->id, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_InstancePlace(boxes[1], boxes[1]->x, 0, 1, nullptr), nullptr);
    EXPECT_EQ(Collision_InstancePlace(boxes[1], 25, 0, 1, nullptr), nullptr);
    EXPECT_EQ(Collision_InstancePlace(boxes[1], 5, 0, 1, nullptr), boxes[0]);
    EXPECT_EQ(boxes[1]->x, 20) << "the place test puts self back";
}

// An instance that goes to a UI layer while it has an entry leaves the room layers' tree with its next move: no
// stale entry stays behind there (to be met by room instances, or to outlive the instance).
TEST_F(CollisionTest, AnEntryFollowsItsInstanceBetweenTrees) {
    ASSERT_TRUE(Load("", {ObjectSpec{}, ObjectSpec{}}));
    EnterRoom();
    const int32_t spr = BoxSprite(10, 10);
    std::vector<CInstance*> boxes;
    for (int32_t i = 0; i < 12; ++i) boxes.push_back(Place(1, float(i) * 20, 0, spr));
    CInstance* probe = Place(0, 0, 100, spr);
    EXPECT_EQ(Collision_Rectangle(probe, 101, 1, 102, 2, 0, 1, false, true, nullptr), boxes[5]);
    auto inTree = [](int32_t tree, CInstance* inst) {
        bool met = false;
        Collision_SelectTree(tree)->ForEachOverlap({-1e6f, -1e6f, 1e6f, 1e6f}, [&](CInstance* i) {
            met = met || i == inst;
            return true;
        });
        return met;
    };
    CInstance* ui = boxes[5];
    ui->instanceFlags |= kInstanceFlag_OnUILayer;
    Instance_SetPosition(ui, 104, 0);
    Collision_RefreshMovedBBoxes();
    EXPECT_FALSE(inTree(0, ui));
    EXPECT_TRUE(inTree(1, ui));
    EXPECT_EQ(Collision_Rectangle(probe, 105, 1, 106, 2, 0, 1, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_Rectangle(probe, 105, 1, 106, 2, 1, 1, false, true, nullptr), ui);
    Collision_RemoveInstance(ui);
    EXPECT_FALSE(inTree(1, ui));
    for (CInstance* b : boxes)
        if (b != ui) {
            EXPECT_TRUE(inTree(0, b));
        }
}

TEST_F(CollisionTest, SnapAndBounce) {
    ASSERT_TRUE(Load("", {ObjectSpec{}}));
    EnterRoom();
    const int32_t spr = BoxSprite(10, 10);
    CInstance* self = Place(0, 25, 37, spr);
    Motion_Snap(self, 10, 0);
    EXPECT_EQ(self->x, 20) << "2.5 rounds to 2";
    EXPECT_EQ(self->y, 37);
    // A wall to the right: only the horizontal move is blocked.
    CInstance* wall = Place(0, 36, 0, spr);
    wall->instanceFlags |= kInstanceFlag_Solid;
    Collision_MarkMoved(wall);
    Instance_SetPosition(self, 20, 0);
    self->hspeed = 8;
    self->vspeed = 3;
    Instance_ComputeDirectionSpeed(self);
    Motion_Bounce(self, false, false);
    EXPECT_EQ(self->hspeed, -8);
    EXPECT_EQ(self->vspeed, 3);
    // Every test free: nothing changes.
    Instance_SetPosition(self, 200, 200);
    Motion_Bounce(self, false, false);
    EXPECT_EQ(self->hspeed, -8);
    EXPECT_EQ(self->vspeed, 3);
}

TEST_F(CollisionTest, TheCollisionPassPutsSolidPairsBackAndRunsTheEvents) {
    const std::string code = LogHandler("ev_a_b", 1) + LogHandler("ev_c_b", 2) +
                             ".code ev_d_b\n    push.i 3\n    conv.i.v\n    call.i itest_log 1\n    popz.v\n"
                             "    call.i itest_destroy 0\n    popz.v\n";
    IndexCode(code);
    ObjectSpec a, b, c, d;
    a.events = {{EVENT_COLLISION, 1, Code("ev_a_b")}};
    b.solid = true;
    c.events = {{EVENT_COLLISION, 1, Code("ev_c_b")}};
    d.events = {{EVENT_COLLISION, 1, Code("ev_d_b")}};
    ASSERT_TRUE(Load(code, {a, b, c, d}));
    CreateObjectLists();  // the collision-pair setup marks the types that take part in collision events
    EnterRoom();
    const int32_t spr = BoxSprite(10, 10);
    CInstance* wall = Place(1, 50, 0, spr);
    CInstance* mover = Place(0, 30, 0, spr);
    Collision_RebuildTrees(true);
    HandleCollision();
    EXPECT_TRUE(EventLog().empty());
    // A step's motion into the solid wall: put back before the event runs, which sees other = the wall.
    mover->xprevious = 30;
    wall->xprevious = 50;  // both sides of a solid pair go back to their previous positions
    Instance_SetPosition(mover, 45, 0);
    HandleCollision();
    ASSERT_EQ(EventLog().size(), 1u);
    EXPECT_EQ(EventLog()[0].self, mover->id);
    EXPECT_EQ(mover->x, 30);
    EXPECT_EQ(wall->x, 50);

    // Two instances that overlap and never move raise their events every pass (the wall's type has no handler).
    EventLog().clear();
    CInstance* still = Place(2, 200, 200, spr);
    CInstance* solid = Place(1, 205, 205, spr);
    solid->xprevious = 205, solid->yprevious = 205, still->xprevious = 200, still->yprevious = 200;
    for (int32_t pass = 0; pass < 5; ++pass) HandleCollision();
    size_t fromStill = 0;
    for (const auto& e : EventLog()) fromStill += e.self == still->id;
    EXPECT_EQ(fromStill, 5u);

    // An event that destroys its own instance suppresses its later pairs of the same pass.
    EventLog().clear();
    CInstance* destroyer = Place(3, 400, 400, spr);
    Place(1, 403, 400, spr);
    Place(1, 397, 400, spr);
    HandleCollision();
    EXPECT_TRUE(destroyer->instanceFlags & kInstanceFlag_Destroyed);
    size_t fromDestroyer = 0;
    for (const auto& e : EventLog()) fromDestroyer += e.self == destroyer->id;
    EXPECT_EQ(fromDestroyer, 1u) << "the second pair of the destroyed instance ran nothing";
}

TEST_F(CollisionTest, PotentialPlannerTurnsWithinItsSettings) {
    EXPECT_EQ(MP_PointDirection(0, 0, 0, 10), 270);
    EXPECT_EQ(MP_PointDirection(0, 0, 0, -10), 90);
    EXPECT_EQ(MP_PointDirection(0, 0, -10, 0), 180);
    EXPECT_EQ(MP_PointDirection(0, 0, 10, 10), 315);
    ASSERT_TRUE(Load("", {ObjectSpec{}}));
    EnterRoom();
    const int32_t spr = BoxSprite(8, 8);
    CInstance* self = Place(0, 100, 100, spr);
    // The goal straight behind: each step turns by at most 30 degrees from the present direction.
    Instance_SetDirection(self, 0);
    float before = self->direction;
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(MP_PotentialStep(self, 0, 100, 4, -3, true));
        float turn = std::fabs(self->direction - before);
        if (turn > 180) turn = 360 - turn;
        EXPECT_LE(turn, 30.001f) << "step " << i;
        before = self->direction;
    }
    EXPECT_TRUE(MP_LinearStep(self, self->x, self->y, 4, -3, true)) << "on the goal already";
    // Walled in on every side: it turns by maxrot on the spot.
    Instance_SetPosition(self, 300, 300);
    for (float dx : {-9.0f, 0.0f, 9.0f})
        for (float dy : {-9.0f, 0.0f, 9.0f})
            if (dx != 0 || dy != 0) Place(0, 300 + dx, 300 + dy, spr);
    Instance_SetDirection(self, 10);
    const float x = self->x;
    EXPECT_FALSE(MP_PotentialStep(self, 400, 300, 4, -3, true));
    EXPECT_EQ(self->x, x);
    EXPECT_FLOAT_EQ(self->direction, 40);

    RValue args[4] = {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)};
    RValue result = RValue_Undefined();
    F_MpPotentialSettings(result, self, nullptr, 4, args);
    EXPECT_EQ(g_MPPotentialSettings.maxrot, 1);
    EXPECT_EQ(g_MPPotentialSettings.rotstep, 1);
    EXPECT_EQ(g_MPPotentialSettings.ahead, 1);
    EXPECT_FALSE(g_MPPotentialSettings.onspot);
    g_MPPotentialSettings = MPPotentialSettings{};
}

TEST_F(CollisionTest, APreciseMaskOfSeveralFramesKeepsItsInstanceSearching) {
    const std::string code = LogHandler("ev_a_b", 1);
    IndexCode(code);
    ObjectSpec a, b;
    a.events = {{EVENT_COLLISION, 1, Code("ev_a_b")}};
    ASSERT_TRUE(Load(code, {a, b}));
    CreateObjectLists();
    EnterRoom();
    const int32_t one = BoxSprite(8, 8), two = BoxSprite(8, 8);
    Sprite_Data(one)->collisionKind = kSpriteCollision_Mask;
    Sprite_Data(two)->collisionKind = kSpriteCollision_Mask;
    Sprite_Data(two)->frameCount = 2;
    CInstance* still = Place(0, 0, 0, one);
    CInstance* animated = Place(0, 100, 0, two);
    HandleCollision();
    EXPECT_EQ(still->eventCandidateLink.list, nullptr) << "an unmoved one-frame mask stops searching";
    EXPECT_NE(animated->eventCandidateLink.list, nullptr) << "its mask can change without a move";
    HandleCollision();
    EXPECT_NE(animated->eventCandidateLink.list, nullptr);
}

}  // namespace
