/*
 * Checks what the script data structures have in common: ids handed out from slot pools, typed
 * handles, search precision, and the destruction of structures nested in one another. Most tests
 * call the built-ins by name through the fixture, then look at the pools or at the structure
 * behind an id to see what is still alive. A nested structure is held as a plain id plus a mark
 * bit in the value's kind, and clearing or destroying the holder follows those marks. The fixture
 * empties the pools before and after each test, and errors are recorded, so a test can also
 * require that none was raised.
 */
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "tests/ds/DSFixture.h"

namespace {

class CoreTest : public DSTest {};

TEST_F(CoreTest, IdsAreSlotIndexesAndAreReused) {
    RValue a = Call("ds_list_create", {}), b = Call("ds_list_create", {}), c = Call("ds_list_create", {});
    EXPECT_EQ(RefHandle_Type(a.bits), uint32_t(REF_DsList));
    EXPECT_EQ(IdOf(b), IdOf(a) + 1);
    // The element makes the later size check meaningful: a size of 0 through the old handle can
    // only come from a fresh list in that slot.
    Do("ds_list_add", {Dup(a), Num(1)});
    Do("ds_list_destroy", {Dup(a)});
    Do("ds_list_destroy", {Dup(b)});
    RValue d = Call("ds_list_create", {});
    EXPECT_EQ(IdOf(d), IdOf(a));  // the first empty slot, from 0
    EXPECT_EQ(Real("ds_list_size", {Dup(a)}), 0);  // the old handle now reaches the new list
    // With the first slot taken again, the next list gets the second one; c still holds the third.
    EXPECT_EQ(IdOf(Call("ds_list_create", {})), IdOf(b));
    (void)c;

    // Every kind's handle carries its own type code.
    struct {
        const char* create;
        uint32_t type;
    } kinds[] = {{"ds_map_create", REF_DsMap},     {"ds_stack_create", REF_DsStack},
                 {"ds_queue_create", REF_DsQueue}, {"ds_priority_create", REF_DsPriority},
                 {"ds_list_create", REF_DsList}};
    for (auto& k : kinds) {
        RValue h = Call(k.create, {});
        EXPECT_EQ(RefHandle_Type(h.bits), k.type) << k.create;
    }
    RValue g = Call("ds_grid_create", {Num(2), Num(2)});
    EXPECT_EQ(RefHandle_Type(g.bits), uint32_t(REF_DsGrid));
}

TEST_F(CoreTest, PoolsGrowBySixteenSlots) {
    // Stacks are created until the slot count passes the starting capacity by one, which forces a
    // growth: from 16 slots, the 17th stack takes the capacity to 32.
    const int32_t before = g_DSStackPool.capacity;
    std::vector<RValue> stacks;
    while (g_DSStackPool.count < before + 1) stacks.push_back(Call("ds_stack_create", {}));
    EXPECT_EQ(g_DSStackPool.capacity, before + 16);
}

TEST_F(CoreTest, ExistsAnswersByKindAndHandleType) {
    RValue m = Call("ds_map_create", {});
    RValue l = Call("ds_list_create", {});
    EXPECT_EQ(Text("ds_exists", {Dup(m), Num(1)}), "true");
    // A plain number carries no type, so only the kind argument (1 for maps, 2 for lists) decides
    // which pool is searched.
    EXPECT_EQ(Text("ds_exists", {Num(IdOf(m)), Num(1)}), "true");
    // A ds_list handle whose index names a live map is not a map.
    EXPECT_EQ(Text("ds_exists", {RValue_Ref(RefHandle_Make(REF_DsList, uint32_t(IdOf(m)))), Num(1)}), "false");
    EXPECT_EQ(Text("ds_exists", {Dup(l), Num(2)}), "true");
    EXPECT_EQ(Text("ds_exists", {Dup(l), Num(7)}), "false");
    EXPECT_EQ(Text("ds_exists", {Undef(), Num(2)}), "false");
    Do("ds_map_destroy", {Dup(m)});
    EXPECT_EQ(Text("ds_exists", {Dup(m), Num(1)}), "false");
    EXPECT_EQ(Text("ds_exists", {Num(-1), Num(1)}), "false");
    // Undefined, negative and stale ids are answered with false and raise no error.
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(CoreTest, PrecisionIsTheAbsoluteValueAndDrivesSearches) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(1.000000001)});
    // The stored value is off by 1e-9, within the fixture's precision of 1e-08 but outside the
    // 1e-12 set next.
    EXPECT_EQ(Real("ds_list_find_index", {Dup(l), Num(1)}), 0);
    Do("ds_set_precision", {Num(-1e-12)});
    EXPECT_EQ(g_DSPrecision, 1e-12);
    EXPECT_EQ(Real("ds_list_find_index", {Dup(l), Num(1)}), -1);
}

// Structures that mark each other in every shape: each is destroyed once, the walk ends, and the one it started
// from is not destroyed through its own entries.
TEST_F(CoreTest, NestedDestroyHandlesEveryShapeOfMarks) {
    // A map marked inside itself.
    RValue self = Call("ds_map_create", {});
    Do("ds_map_add_map", {Dup(self), Str("self"), Dup(self)});
    Do("ds_map_destroy", {Dup(self)});
    EXPECT_EQ(DSMap_Get(IdOf(self)), nullptr);

    // Two maps inside each other, and a list marked twice.
    RValue a = Call("ds_map_create", {}), b = Call("ds_map_create", {}), twice = Call("ds_list_create", {});
    Do("ds_map_add_map", {Dup(a), Str("b"), Dup(b)});
    Do("ds_map_add_map", {Dup(b), Str("a"), Dup(a)});
    Do("ds_map_add_list", {Dup(a), Str("l1"), Dup(twice)});
    Do("ds_map_add_list", {Dup(b), Str("l2"), Dup(twice)});
    // Clearing a destroys b through its mark. The entry in b that leads back to a must not destroy
    // a, where the walk began, and the list reached from both maps must go only once.
    Do("ds_map_clear", {Dup(a)});
    EXPECT_NE(DSMap_Get(IdOf(a)), nullptr);
    EXPECT_EQ(DSMap_Get(IdOf(a))->Count(), 0);
    EXPECT_EQ(DSMap_Get(IdOf(b)), nullptr);
    EXPECT_EQ(DSList_Get(IdOf(twice)), nullptr);

    // A list whose element is its own id; lists marking each other.
    RValue own = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(own), Num(IdOf(own))});
    Do("ds_list_mark_as_list", {Dup(own), Num(0)});
    Do("ds_list_clear", {Dup(own)});
    EXPECT_NE(DSList_Get(IdOf(own)), nullptr);
    // The clear removed the element together with its mark, so both are put back before the
    // destroy case.
    Do("ds_list_add", {Dup(own), Num(IdOf(own))});
    Do("ds_list_mark_as_list", {Dup(own), Num(0)});
    Do("ds_list_destroy", {Dup(own)});
    EXPECT_EQ(DSList_Get(IdOf(own)), nullptr);

    RValue la = Call("ds_list_create", {}), lb = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(la), Num(IdOf(lb))});
    Do("ds_list_mark_as_list", {Dup(la), Num(0)});
    Do("ds_list_add", {Dup(lb), Num(IdOf(la))});
    Do("ds_list_mark_as_list", {Dup(lb), Num(0)});
    Do("ds_list_destroy", {Dup(la)});
    EXPECT_EQ(DSList_Get(IdOf(la)), nullptr);
    EXPECT_EQ(DSList_Get(IdOf(lb)), nullptr);

    // Marks on values that name nothing: strings that are no number, ids out of range.
    RValue odd = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(odd), Str("not a number"), Num(99999), Num(-3)});
    for (int i = 0; i < 3; ++i) Do("ds_list_mark_as_map", {Dup(odd), Num(i)});
    Do("ds_list_destroy", {Dup(odd)});
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(CoreTest, ALongChainOfNestedListsIsDestroyedWithoutDeepRecursion) {
    // Each list marks the next: destroying the first destroys them all.
    constexpr int kChain = 50000;  // a chain that a recursive walk would need a deep stack for
    std::vector<int32_t> ids;
    for (int i = 0; i < kChain; ++i) ids.push_back(DSList_CreateId());
    for (int i = 0; i + 1 < kChain; ++i) {
        RValue next = Num(ids[size_t(i) + 1]);
        // The id goes in as an ordinary number; the mark bit set on the next line is what makes it
        // a nested list.
        DSList_Get(ids[size_t(i)])->Add(&next);
        DSList_Get(ids[size_t(i)])->items[0].kind |= kDSMarkList;
    }
    // Clearing keeps the first list itself, while the other 49,999 go with the chain.
    DSList_ClearById(ids[0]);
    EXPECT_NE(DSList_Get(ids[0]), nullptr);
    for (int i = 1; i < kChain; ++i) ASSERT_EQ(DSList_Get(ids[size_t(i)]), nullptr) << i;
}

TEST_F(CoreTest, DestroyAllEmptiesEveryPool) {
    Do("ds_map_create", {});
    Do("ds_list_create", {});
    Do("ds_stack_create", {});
    Do("ds_queue_create", {});
    Do("ds_grid_create", {Num(3), Num(3)});
    Do("ds_priority_create", {});
    int asyncCleared = 0;
    // A lambda without captures can reach the local counter only through something static.
    static int* s_cleared;
    s_cleared = &asyncCleared;
    DSHooks saved = g_DSHooks;
    g_DSHooks.clearAsyncLoad = [] { ++*s_cleared; };
    DS_DestroyAll();
    // The hooks must be restored before the test ends: the fixture's tear-down calls DS_DestroyAll
    // again, when the counter no longer exists.
    g_DSHooks = saved;
    EXPECT_EQ(asyncCleared, 1);
    EXPECT_EQ(DSMap_LiveCount(), 0);
    for (int32_t i = 0; i < g_DSListPool.count; ++i) EXPECT_EQ(g_DSListPool.slots[i], nullptr);
    for (int32_t i = 0; i < g_DSGridPool.count; ++i) EXPECT_EQ(g_DSGridPool.slots[i], nullptr);
    for (int32_t i = 0; i < g_DSPriorityPool.count; ++i) EXPECT_EQ(g_DSPriorityPool.slots[i], nullptr);
    EXPECT_EQ(IdOf(Call("ds_map_create", {})), 0);
}

TEST_F(CoreTest, EntriesForExtensions) {
    const int32_t list = DSList_CreateId();
    const int32_t map = DSMap_CreateFromValues(0);
    // The value does not fit in 32 bits, and the element must keep the 64-bit integer kind.
    DSList_AddById(list, 1234567890123LL);
    DSList_AddMapById(list, map);
    DSList* l = DSList_Get(list);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(RValue_GetKind(&l->items[0]), uint32_t(RVK_Int64));
    // The whole kind field is compared here, since the mark shares it with the number kind.
    EXPECT_EQ(l->items[1].kind, kDSMarkMap | RVK_Number);
    DSMap_AddListById(map, "inner", DSList_CreateId());
    EXPECT_NE(DSMap_Get(map)->Find("inner")->value.kind & kDSMarkList, 0u);
    DSList_AddById(list + 100, 1);
    EXPECT_NE(errors.Take().find("invalid reference to (ds_list) - requested " + std::to_string(list + 100)),
              std::string::npos);
    DSList_ClearById(list);  // destroys the map, which destroys its list
    EXPECT_EQ(DSMap_Get(map), nullptr);
    // The map went with the list's contents, so its id now names nothing and the clear reports an
    // error.
    DSMap_ClearById(map);
    EXPECT_NE(errors.Take().find("invalid reference to (ds_map)"), std::string::npos);
}

}  // namespace
