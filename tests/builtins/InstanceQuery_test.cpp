// instance_find/exists/number/nearest/furthest/id_get, the point and placement queries and their _list forms.
#include "BuiltinsFixture.h"
#include "ds/DS.h"
#include "ds/DSList.h"
#include "builtins/InstanceBuiltins.h"
#include "script/ScriptArray.h"

class InstanceQueryTest : public BuiltinsTest {};

// Of the four instances in the family, b is destroyed and c deactivated, so the numbering closes
// up over them: 0 is a, 1 is d, and 2 is already past the end. An index past the end or below zero
// gives -4.
TEST_F(InstanceQueryTest, FindCountsOnlyActiveInstancesOfTheFamily) {
    CInstance* a = At(kBase, 0, 0);
    CInstance* b = At(kChild, 0, 0);
    CInstance* c = At(kGrand, 0, 0);
    b->instanceFlags |= kInstanceFlag_Destroyed;
    c->instanceFlags |= kInstanceFlag_Deactivated;
    CInstance* d = At(kGrand, 0, 0);
    EXPECT_EQ(RefIndex(Call(F_InstanceFind, {Num(kBase), Num(0)})), a->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceFind, {Num(kBase), Num(1)})), d->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceFind, {Num(kBase), Num(2)})), -4);
    EXPECT_EQ(RefIndex(Call(F_InstanceFind, {Num(kBase), Num(-1)})), -4);
    // With -3 the whole room is searched. The answer has to be an instance reference, not a bare
    // number, so its kind and handle type are both tested.
    RValue r = Call(F_InstanceFind, {Num(-3), Num(0)});
    EXPECT_EQ(RValue_GetKind(&r), RVK_Ref);
    EXPECT_EQ(RefHandle_Type(r.bits), REF_Instance);
}

TEST_F(InstanceQueryTest, ExistsByKindOfValue) {
    CInstance* a = At(kChild, 0, 0);
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_CreateLength(1));
    // The handle type decides and not just the number: the sprite reference carries the id of a
    // living instance and still answers 0. A plain number may be an object, where a child's
    // instance counts for the parent, an instance id, or -3 for the whole room. Undefined and
    // arrays answer 0 without an error.
    struct Case {
        const char* what;
        RValue value;
        double expected;
    } cases[] = {
        {"parent object index", Num(kBase), 1},
        {"object with no instances", Num(kOther), 0},
        {"instance id", Num(a->id), 1},
        {"instance ref", InstRef(a), 1},
        {"object ref", Ref(REF_Object, kChild), 1},
        {"sprite ref", Ref(REF_Sprite, a->id), 0},
        {"undefined", RValue_Undefined(), 0},
        {"array", arr, 0},
        {"all", Num(-3), 1},
        {"missing id", Num(a->id + 50), 0},
    };
    for (const Case& c : cases) {
        RValue v = Call(F_InstanceExists, {c.value});
        EXPECT_EQ(RValue_GetReal(&v), c.expected) << c.what;
    }
    // Freed only after the loop, because the case table holds the same array.
    RValue_Free(&arr);
    a->instanceFlags |= kInstanceFlag_Deactivated;
    // The one instance of the family is now deactivated, so the parent index that answered 1 in
    // the table answers 0.
    EXPECT_EQ(Real(Call(F_InstanceExists, {Num(kBase)})), 0);
}

TEST_F(InstanceQueryTest, NumberCountsSelfFamilyAndRoom) {
    CInstance* a = At(kBase, 0, 0);
    At(kChild, 0, 0);
    At(kGrand, 0, 0);
    CInstance* o = At(kOther, 0, 0);
    o->instanceFlags |= kInstanceFlag_Deactivated;
    // kBase takes in its child and grandchild, 3 in all; kChild takes in itself and the
    // grandchild, 2. The deactivated obj_other is counted neither under its own object nor for the
    // room.
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(kBase)})), 3);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(kChild)})), 2);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(kOther)})), 0);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(-3)})), 3);
    // The target -1 is self, so the answer is at most 1: it is 0 for a deactivated self and 0 with
    // no self.
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(-1)}, a)), 1);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(-1)}, o)), 0);
    EXPECT_EQ(Real(Call(F_InstanceNumber, {Num(-1)}, nullptr)), 0);
}

// On a tie the first instance in the list is kept, so a later one has to be strictly nearer or
// farther to replace it. From (50, 50) left and right are both 50 away, and left wins the nearest
// and the furthest query alike.
TEST_F(InstanceQueryTest, NearestAndFurthestTiesGoToTheFirstInListOrder) {
    CInstance* left = At(kBase, 0, 50);
    CInstance* right = At(kChild, 100, 50);   // same distance from (50, 50)
    CInstance* far = At(kOther, 300, 50);
    CInstance* farTwin = At(kOther, -200, 50);  // also 250 away
    EXPECT_EQ(RefIndex(Call(F_InstanceNearest, {Num(50), Num(50), Num(kBase)})), left->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceFurthest, {Num(50), Num(50), Num(kBase)})), left->id);
    // Moving the point to x 90 breaks the tie: right is 10 away and left 90.
    EXPECT_EQ(RefIndex(Call(F_InstanceNearest, {Num(90), Num(50), Num(kBase)})), right->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceFurthest, {Num(50), Num(50), Num(-3)})), far->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceFurthest, {Num(50), Num(50), Num(kOther)})), far->id);
    (void)farTwin;
    // An instance id names no list to scan.
    EXPECT_EQ(RefIndex(Call(F_InstanceNearest, {Num(0), Num(50), Num(left->id)})), -4);
    // From (0, 50) left would be at distance 0; once deactivated it is passed over and right, 100
    // away, is the answer.
    left->instanceFlags |= kInstanceFlag_Deactivated;
    EXPECT_EQ(RefIndex(Call(F_InstanceNearest, {Num(0), Num(50), Num(kBase)})), right->id);
    LeaveRoom();
    EXPECT_EQ(RefIndex(Call(F_InstanceNearest, {Num(0), Num(50), Num(-3)})), -4);
}

TEST_F(InstanceQueryTest, IdGetIndexesTheActiveListWhateverTheFlags) {
    CInstance* a = At(kBase, 0, 0);
    CInstance* b = At(kOther, 0, 0);
    a->instanceFlags |= kInstanceFlag_Deactivated;
    // Unlike instance_find, this call does not skip a deactivated instance: a keeps place 0 and b
    // place 1, so the number is the plain position in the list.
    EXPECT_EQ(RefIndex(Call(F_InstanceIdGet, {Num(0)})), a->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceIdGet, {Num(1)})), b->id);
    EXPECT_EQ(RefIndex(Call(F_InstanceIdGet, {Num(2)})), -4);
    EXPECT_EQ(RefIndex(Call(F_InstanceIdGet, {Num(-1)})), -4);
}

TEST_F(InstanceQueryTest, PointQueriesTestShapesAndTheCallersDomain) {
    CInstance* a = At(kBase, 0, 0);    // box 0..10
    CInstance* b = At(kOther, 20, 0);  // box 20..30
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(5), Num(5), Num(-3)})), a->id);
    // The point is inside b, but b is no kBase, so the object filter leaves nothing.
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(25), Num(5), Num(kBase)})), -4);
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(25), Num(5), InstRef(b)})), b->id);
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(15), Num(5), Num(-3)})), -4);
    EXPECT_EQ(Real(Call(F_PositionEmpty, {Num(15), Num(5)})), 1);
    EXPECT_EQ(Real(Call(F_PositionEmpty, {Num(5), Num(5)})), 0);
    EXPECT_EQ(Real(Call(F_PositionMeeting, {Num(5), Num(5), Num(kBase)})), 1);
    // The target -1 tests self alone: the point (25, 5) is in b's box and outside a's, so the
    // answer changes with the caller.
    EXPECT_EQ(Real(Call(F_PositionMeeting, {Num(25), Num(5), Num(-1)}, b)), 1);
    EXPECT_EQ(Real(Call(F_PositionMeeting, {Num(25), Num(5), Num(-1)}, a)), 0);

    // An instance of another collision domain is invisible to position_empty and instance_position.
    a->instanceFlags |= 1u << 25;
    // Bit 25 marks the domain. A call with no self, or with a self that lacks the bit, does not
    // see a; once b carries the bit too, b as caller finds a again and the place is no longer
    // empty.
    EXPECT_EQ(Real(Call(F_PositionEmpty, {Num(5), Num(5)})), 1);
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(5), Num(5), Num(-3)})), -4);
    EXPECT_EQ(Real(Call(F_PositionEmpty, {Num(5), Num(5)}, b)), 1);
    b->instanceFlags |= 1u << 25;
    EXPECT_EQ(Real(Call(F_PositionEmpty, {Num(5), Num(5)}, b)), 0);
    // position_meeting ignores the domain.
    EXPECT_EQ(Real(Call(F_PositionMeeting, {Num(5), Num(5), Num(-3)})), 1);
}

TEST_F(InstanceQueryTest, PointQueriesOverArraysAndTilemapRefs) {
    At(kBase, 0, 0);
    CInstance* b = At(kOther, 20, 0);
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_CreateLength(2));
    // The element without a hit comes first on purpose: the search has to go on to the next
    // element and find b there.
    arr.arr->items[0] = Ref(REF_Tilemap, 7);  // a tilemap without cells: no hit
    arr.arr->items[1] = Num(kOther);
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(25), Num(5), arr})), b->id);
    EXPECT_EQ(Real(Call(F_PositionMeeting, {Num(25), Num(5), arr})), 1);
    RValue_Free(&arr);
    // A tilemap reference is an accepted kind of target, so finding nothing gives -4 and not the
    // wrong-handle error tested below.
    EXPECT_EQ(RefIndex(Call(F_InstancePosition, {Num(25), Num(5), Ref(REF_Tilemap, 7)})), -4);
}

TEST_F(InstanceQueryTest, WrongHandleTypesAndMissingListsRaiseTheirMessages) {
    At(kBase, 0, 0);
    EXPECT_EQ(CallError(F_InstancePosition, {Num(5), Num(5), Ref(REF_Sprite, 0)}),
              "instance_position being called with handle that isn't a tilemap, instance or object 16777217\n");
    EXPECT_EQ(CallError(F_PositionMeeting, {Num(5), Num(5), Ref(REF_Sprite, 0)}),
              "position_meeting being called with handle that isn't a tilemap, instance or object 16777217\n");
    // No list has been created in this test, so neither 0 here nor 3 below names one.
    EXPECT_EQ(CallError(F_InstancePositionList, {Num(5), Num(5), Num(-3), Num(0), Num(0)}),
              "Data structure with index does not exist.");
    EXPECT_EQ(CallError(F_InstancePlaceList, {Num(5), Num(5), Num(-3), Num(3), Num(1)}),
              "Data structure with index does not exist.");
    // When execution goes on, the wrong handle's number is used as a target.
    ErrorSuppressScope suppress;
    // The reference has the type of a sprite but the number of kBase; read as an object, that
    // number finds the instance at (5, 5).
    RValue r = Call(F_InstancePosition, {Num(5), Num(5), Ref(REF_Sprite, kBase)});
    EXPECT_TRUE(suppress.Raised());
    EXPECT_NE(RefIndex(r), -4);
}

TEST_F(InstanceQueryTest, PlaceMeetsOthersButNeverSelfAndRestoresThePosition) {
    CInstance* self = At(kBase, 0, 0);
    CInstance* b = At(kOther, 20, 0);
    CInstance* c = At(kChild, 40, 0);
    // The query moves self's box for the test. At x 15 it covers 15 to 25 and meets b at 20 to 30;
    // at x 35 it covers 35 to 45 and meets c at 40 to 50. At its own place it overlaps nothing but
    // itself, which does not count.
    EXPECT_EQ(RefIndex(Call(F_InstancePlace, {Num(15), Num(0), Num(-3)}, self)), b->id);
    EXPECT_EQ(RefIndex(Call(F_InstancePlace, {Num(0), Num(0), Num(-3)}, self)), -4);
    EXPECT_EQ(RefIndex(Call(F_InstancePlace, {Num(35), Num(0), Num(kBase)}, self)), c->id);
    // Only b is met at this place and it is outside the family. Self is in the family but is left
    // out, so the answer is -4.
    EXPECT_EQ(RefIndex(Call(F_InstancePlace, {Num(15), Num(0), Num(kBase)}, self)), -4);
    EXPECT_EQ(self->x, 0);
    EXPECT_EQ(self->y, 0);
    // Without a self there is no box to place, and the answer is -4.
    EXPECT_EQ(RefIndex(Call(F_InstancePlace, {Num(15), Num(0), Num(-3)}, nullptr)), -4);
}

TEST_F(InstanceQueryTest, ListFormsFillAScriptListUnorderedOrByDistance) {
    CInstance* far = At(kBase, 8, 8);    // box 8..18
    CInstance* near = At(kOther, 0, 0);  // box 0..10
    CInstance* self = At(kChild, 100, 100);
    const int32_t id = DSList_CreateId();
    DSList* list = DSList_Get(id);
    RValue prior = Num(-1);
    list->Add(&prior);  // the results are appended after what the list holds
    // The return value counts the 2 instances added, not the 3 values the list now holds. The list
    // may be given as a reference, as here, or as a plain id, as below.
    EXPECT_EQ(Real(Call(F_InstancePositionList, {Num(9), Num(9), Num(-3), Ref(REF_DsList, id)})), 2);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(RValue_GetKind(&list->items[1]), uint32_t(RVK_Ref));  // instances go in as instance refs
    EXPECT_EQ(RefHandle_Type(list->items[1].bits), uint32_t(REF_Instance));
    // Clearing empties the list but does not destroy it, so the list pointer stays usable for the
    // next call.
    DSList_ClearById(id);
    EXPECT_EQ(Real(Call(F_InstancePositionList, {Num(9), Num(9), Num(-3), Num(id), RValue_Bool(true)})), 2);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(RefIndex(list->items[0]), far->id);  // (8,8) is nearer to (9,9) than (0,0)
    EXPECT_EQ(RefIndex(list->items[1]), near->id);
    // Placed at (5, 5), self's box meets both.
    DSList_ClearById(id);
    // Self's box covers 5 to 15 both ways when placed at (5, 5). The origins lie about 4.2 and 7.1
    // away from there, so far comes first again in spite of its name.
    EXPECT_EQ(Real(Call(F_InstancePlaceList, {Num(5), Num(5), Num(-3), Num(id), RValue_Bool(true)}, self)), 2);
    EXPECT_EQ(RefIndex(list->items[0]), far->id);  // origins (8, 8) and (0, 0) from (5, 5)
    EXPECT_EQ(self->x, 100);
    // The list was made by this test and is in no one else's care, so it is destroyed here.
    DS_DestroyAll();
}
