/*
 * Checks the ds_map functions mostly through the calls a script would make, and now and then looks
 * at the DSMap behind an id. Expected orders do not come from the map itself: they are worked out
 * from a key's CRC register or from a model kept beside the map. A call releases the values it is
 * given, so a test passes Dup(x) while it still needs x and plain x at its last use. Maps and
 * lists live in pools shared by the tests' calls, and a map's id names its slot there. Error
 * messages are read back through errors or Raised.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "core/MemoryManager.h"
#include "ds/DSGCProxy.h"
#include "ds/RValueCompare.h"
#include "script/ScriptArray.h"
#include "tests/ds/DSFixture.h"

namespace {

class MapTest : public DSTest {
  protected:
    RValue NewMap() { return Call("ds_map_create", {}); }
    // The keys in the order find_first and find_next walk them.
    std::vector<std::string> Walk(const RValue& m) {
        // Follows the keys one by one until find_next answers undefined. The limit of 1000 keeps a
        // chain that loops from hanging the test, so a map with more keys than that would come
        // back cut short.
        std::vector<std::string> keys;
        RValue k = Call("ds_map_find_first", {Dup(m)});
        while (RValue_GetKind(&k) != RVK_Undefined && keys.size() < 1000) {
            keys.push_back(Describe(k));
            // k is handed over without Dup: the call releases it, and the next key takes its
            // place.
            RValue next = Call("ds_map_find_next", {Dup(m), k});
            k = next;
        }
        return keys;
    }
};

// The CRC-32 register over bytes without the final inversion, from zlib (which inverts at both ends).
uint32_t Register(const void* bytes, size_t n) {
    // For no bytes at all crc32 returns 0, so the register is 0xFFFFFFFF, its starting value.
    return ~uint32_t(crc32(0, static_cast<const Bytef*>(bytes), uInt(n)));
}

TEST_F(MapTest, KeyHashIsTheCrcRegisterOfTheKeysBytes) {
    RValue s = Str("score"), empty = Str(""), one = Num(1), i64 = RValue_Int64(1), t = RValue_Bool(true);
    RValue minusZero = Num(-0.0), u = Undef();
    const double d1 = 1.0, dm0 = -0.0;
    EXPECT_EQ(DSMap_HashKey(&s), Register("score", 5));
    EXPECT_EQ(DSMap_HashKey(&empty), 0xFFFFFFFFu);
    EXPECT_EQ(DSMap_HashKey(&one), Register(&d1, 8));
    // An int64 and a bool hash as the double of the same value, here the eight bytes of 1.0, so
    // equal keys of different kinds land in the same bucket.
    EXPECT_EQ(DSMap_HashKey(&i64), DSMap_HashKey(&one));
    EXPECT_EQ(DSMap_HashKey(&t), DSMap_HashKey(&one));
    EXPECT_EQ(DSMap_HashKey(&minusZero), Register(&dm0, 8));
    // The two zeros compare equal as doubles but differ in the sign bit, and the hash runs over
    // the bytes. Overwriting one needs no release, as a number holds no reference.
    EXPECT_NE(DSMap_HashKey(&minusZero), DSMap_HashKey(&(one = Num(0))));
    // Undefined gives 0, which is not the same as the empty string's 0xFFFFFFFF.
    EXPECT_EQ(DSMap_HashKey(&u), 0u);
    const char* longer = "a key longer than eight bytes";
    RValue l = Str(longer);
    EXPECT_EQ(DSMap_HashKey(&l), Register(longer, std::strlen(longer)));
    RValue_Free(&s);
    RValue_Free(&empty);
    RValue_Free(&l);
}

TEST_F(MapTest, IterationFollowsBucketsThenAdditionOrder) {
    RValue m = NewMap();
    std::vector<std::string> added;
    for (int i = 0; i < 40; ++i) {
        std::string key = "k" + std::to_string(i * 7);
        Do("ds_map_add", {Dup(m), Str(key.c_str()), Num(i)});
        added.push_back(key);
    }
    // Expected: bucket (register & 255) ascending, within a bucket in the order added.
    std::vector<std::string> expected = added;
    // The sort must be stable: two keys of one bucket compare equal here and have to stay in the
    // order they were added. The 255 fits a map of 256 buckets.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return (Register(a.data(), a.size()) & 255) < (Register(b.data(), b.size()) & 255);
    });
    EXPECT_EQ(Walk(m), expected);
    EXPECT_EQ(Text("ds_map_find_first", {Dup(m)}), expected.front());
    EXPECT_EQ(Text("ds_map_find_last", {Dup(m)}), expected.back());
    EXPECT_EQ(Text("ds_map_find_previous", {Dup(m), Str(expected[1].c_str())}), expected[0]);
    // The first key has no predecessor and the last no successor. A key that is not in the map
    // also gives undefined, so a caller can't tell the two cases apart by the result.
    EXPECT_EQ(Text("ds_map_find_previous", {Dup(m), Str(expected[0].c_str())}), "undefined");
    EXPECT_EQ(Text("ds_map_find_next", {Dup(m), Str(expected.back().c_str())}), "undefined");
    EXPECT_EQ(Text("ds_map_find_next", {Dup(m), Str("missing")}), "undefined");

    // Overwriting keeps the entry's place; deleting and adding again moves it to its bucket's end.
    Do("ds_map_set", {Dup(m), Str(expected[0].c_str()), Num(99)});
    EXPECT_EQ(Walk(m), expected);
    EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Str(expected[0].c_str())}), 99);
    RValue one = Call("ds_map_create", {Num(1)});  // a single bucket: iteration is addition order
    for (const char* k : {"c", "a", "b"}) Do("ds_map_add", {Dup(one), Str(k), Num(0)});
    // The chain goes from c, a, b to a, b, and adding c again puts it last: a, b, c.
    Do("ds_map_delete", {Dup(one), Str("c")});
    Do("ds_map_add", {Dup(one), Str("c"), Num(0)});
    EXPECT_EQ(Walk(one), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Text("ds_map_find_first", {Call("ds_map_create", {})}), "undefined");
    // Bucket counts below 1 still give a working table (of one bucket); huge ones are kept to 2^24.
    for (double n : {0.0, -5.0, 1e12}) {
        RValue odd = Call("ds_map_create", {Num(n)});
        Do("ds_map_add", {Dup(odd), Str("x"), Num(1)});
        EXPECT_EQ(Real("ds_map_find_value", {Dup(odd), Str("x")}), 1) << n;
        EXPECT_LE(DSMap_Get(IdOf(odd))->BucketCount(), DSMap::kMaxBuckets);
        Do("ds_map_destroy", {odd});
    }
}

TEST_F(MapTest, AddSetReplaceAndTheirResults) {
    RValue m = NewMap();
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Str("a"), Num(1)}), 1);
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Str("a"), Num(2)}), 0);  // the old value stays
    EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Str("a")}), 1);
    EXPECT_EQ(Real("ds_map_set_post", {Dup(m), Str("b"), Num(5)}), 5);  // missing: the new value
    EXPECT_EQ(Real("ds_map_set_post", {Dup(m), Str("b"), Num(6)}), 5);  // existing: the old value
    EXPECT_EQ(Real("ds_map_set_pre", {Dup(m), Str("b"), Num(7)}), 7);
    EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Str("b")}), 7);
    EXPECT_EQ(Real("ds_map_replace", {Dup(m), Str("b"), Num(8)}), 1);
    // The result tells whether the key was there before, not whether the call worked: 0 here still
    // means that c now holds 9, which the size of 3 below confirms.
    EXPECT_EQ(Real("ds_map_replace", {Dup(m), Str("c"), Num(9)}), 0);  // added
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 3);
    EXPECT_EQ(Real("ds_map_exists", {Dup(m), Str("c")}), 1);
    // Deleting a key that is not there changes nothing and reports nothing, as the empty error
    // text below shows.
    Do("ds_map_delete", {Dup(m), Str("nothing")});
    EXPECT_EQ(Real("ds_map_empty", {Dup(m)}), 0);
    RValue r = Call("ds_map_exists", {Dup(m), Str("c")});
    EXPECT_EQ(RValue_GetKind(&r), RVK_Number);  // 1 and 0 are numbers, not bools
    EXPECT_EQ(errors.Take(), "");

    // Keys that are the same: 1 and the int64 1; different: 1 and "1", 0.1 + 0.2 and 0.3.
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Num(1), Num(0)}), 1);
    EXPECT_EQ(Real("ds_map_add", {Dup(m), RValue_Int64(1), Num(0)}), 0);
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Str("1"), Num(0)}), 1);
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so it differs from 0.3 in its bytes. Key
    // comparison allows no tolerance, and both are added.
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Num(0.1 + 0.2), Num(0)}), 1);
    EXPECT_EQ(Real("ds_map_add", {Dup(m), Num(0.3), Num(0)}), 1);

    // Keys of kinds a map cannot be set with.
    RValue bad = RValue_NullValue();
    Do("ds_map_set", {Dup(m), bad, Num(1)});
    EXPECT_NE(errors.Take().find("Illegal key type for ds_map"), std::string::npos);
    // Three keys a, b and c, then 1, "1", 0.1 + 0.2 and 0.3 make seven. The int64 1 was refused as
    // a duplicate and the null key added nothing.
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 7);
}

TEST_F(MapTest, InvalidReferencesAndWrongTypes) {
    RValue m = NewMap();
    // Read while m is alive, yet expected in messages after m is gone: destroying a map empties
    // its slot but must not lower the pool's count.
    const std::string max = " max is " + std::to_string(g_DSMapPool.count);
    Do("ds_map_destroy", {Dup(m)});
    Do("ds_map_destroy", {Dup(m)});  // in range, empty slot: silent
    EXPECT_EQ(errors.Take(), "");
    // An id inside the pool whose slot is empty leaves a message in errors, and the call itself
    // returns undefined.
    EXPECT_EQ(Text("ds_map_size", {Dup(m)}), "undefined");
    EXPECT_NE(errors.Take().find("ds_map_size argument 1 invalid reference to (ds_map) - requested " + std::to_string(IdOf(m)) + max),
              std::string::npos);
    Do("ds_map_destroy", {Num(50)});
    EXPECT_NE(errors.Take().find("ds_map_destroy argument 1 invalid reference to (ds_map) - requested 50" + max),
              std::string::npos);
    RValue list = Call("ds_list_create", {});
    EXPECT_EQ(Raised("ds_map_clear", {Dup(list)}), "ds_map_clear argument 1 incorrect type (ds_list) expecting a ds_map");
    EXPECT_EQ(Raised("ds_map_add", {Undef(), Str("k"), Num(1)}),
              "ds_map_add argument 1 incorrect type (undefined) expecting a ds_map");
    // The same function asked for an id beyond the pool is expected to report through Raised,
    // unlike the empty slot above. The message is compared whole here, not searched for.
    EXPECT_EQ(Raised("ds_map_size", {Num(90)}), "ds_map_size argument 1 invalid reference to (ds_map) - requested 90" + max);
    RValue a = NewMap();
    Do("ds_map_copy", {Dup(a), Num(40)});
    EXPECT_NE(errors.Take().find("ds_map_copy argument 2 invalid reference to (ds_map)"), std::string::npos);
    Do("ds_map_add_list", {Dup(a), Str("l"), Num(70)});
    EXPECT_NE(errors.Take().find("ds_map_add_list argument 3 invalid reference to (ds_list) - requested 70 max is " +
                                 std::to_string(g_DSListPool.count)),
              std::string::npos);
    // The failed copy and the failed add_list must both leave the target map as it was, without a
    // half-made entry under "l".
    EXPECT_EQ(Real("ds_map_size", {Dup(a)}), 0);
}

TEST_F(MapTest, NestedMarksAndTheirQueries) {
    // A mark is what tells a nested map or list from a plain value that merely holds an id. The
    // queries read it, and destroying or clearing the outer map follows it.
    RValue m = NewMap(), inner = NewMap(), list = Call("ds_list_create", {});
    EXPECT_EQ(Real("ds_map_add_map", {Dup(m), Str("m"), Dup(inner)}), 1);
    EXPECT_EQ(Real("ds_map_add_list", {Dup(m), Str("l"), Dup(list)}), 1);
    Do("ds_map_add", {Dup(m), Str("n"), Num(3)});
    EXPECT_EQ(Text("ds_map_is_map", {Dup(m), Str("m")}), "true");
    EXPECT_EQ(Text("ds_map_is_list", {Dup(m), Str("m")}), "false");
    EXPECT_EQ(Text("ds_map_is_list", {Dup(m), Str("l")}), "true");
    // A missing key gives undefined rather than false, so "not a map" and "not there" stay
    // distinct.
    EXPECT_EQ(Text("ds_map_is_map", {Dup(m), Str("missing")}), "undefined");
    // A found value carries no mark.
    RValue v = Call("ds_map_find_value", {Dup(m), Str("m")});
    // The kind field is compared directly instead of through RValue_GetKind, so a mark left in it
    // would make the values differ.
    EXPECT_EQ(v.kind, uint32_t(RVK_Ref));
    RValue_Free(&v);

    // Since a map destroys the maps it marks, one that marked itself would be its own child, and
    // the call refuses that.
    Do("ds_map_replace_map", {Dup(m), Str("x"), Dup(m)});
    EXPECT_NE(errors.Take().find("Unable to use same map for replace"), std::string::npos);
    Do("ds_map_replace_map", {Dup(m), Str("x"), Num(30)});
    EXPECT_NE(errors.Take().find("Invalid map index for value"), std::string::npos);
    Do("ds_map_replace_list", {Dup(m), Str("x"), Num(30)});
    EXPECT_NE(errors.Take().find("Invalid list index for value"), std::string::npos);
    // All three refused replacements aimed at the key x, and none of them may have created it.
    EXPECT_EQ(Real("ds_map_exists", {Dup(m), Str("x")}), 0);

    // Deleting a marked key leaves what it names alive; destroying the map destroys the rest.
    Do("ds_map_delete", {Dup(m), Str("l")});
    // The mark went with the entry, so from here on the list no longer belongs to m and outlives
    // it below.
    EXPECT_NE(DSList_Get(IdOf(list)), nullptr);
    Do("ds_map_destroy", {Dup(m)});
    EXPECT_EQ(DSMap_Get(IdOf(inner)), nullptr);
    EXPECT_NE(DSList_Get(IdOf(list)), nullptr);
}

TEST_F(MapTest, CopyKeepsMarksSoBothMapsNameTheNestedList) {
    RValue a = NewMap(), b = NewMap(), list = Call("ds_list_create", {});
    Do("ds_map_add_list", {Dup(a), Str("l"), Dup(list)});
    Do("ds_map_add", {Dup(b), Str("old"), Num(1)});
    // Copying first drops what the target held, which is why "old" is gone afterwards and only the
    // source's entries remain.
    Do("ds_map_copy", {Dup(b), Dup(a)});
    EXPECT_EQ(Real("ds_map_exists", {Dup(b), Str("old")}), 0);
    EXPECT_EQ(Text("ds_map_is_list", {Dup(b), Str("l")}), "true");
    // The list is not duplicated by the copy. Both maps name the same one, so it goes with
    // whichever map is destroyed first, and b is left with an id whose list no longer exists.
    Do("ds_map_destroy", {Dup(a)});
    EXPECT_EQ(DSList_Get(IdOf(list)), nullptr);
    // A map copied onto itself ends empty.
    Do("ds_map_add", {Dup(b), Str("k"), Num(1)});
    // The target is emptied before the source is read, and here they are the same map. Emptying b
    // also meets the mark of the list that already went with a.
    Do("ds_map_copy", {Dup(b), Dup(b)});
    EXPECT_EQ(Real("ds_map_size", {Dup(b)}), 0);
}

TEST_F(MapTest, KeysAndValuesToArrays) {
    RValue m = NewMap();
    Do("ds_map_add", {Dup(m), Str("x"), Num(10)});
    Do("ds_map_add", {Dup(m), Str("y"), Num(20)});
    RValue given = RValue_Undefined();
    RValue_SetArray(&given, ScriptArray_CreateLength(5));
    RValue out = Call("ds_map_keys_to_array", {Dup(m), Dup(given)});
    ASSERT_EQ(RValue_GetKind(&out), RVK_Array);
    // The given array is extended in place and returned, not copied. Passing Dup(given) keeps it
    // alive for this comparison of pointers.
    EXPECT_EQ(out.arr, given.arr);
    ASSERT_EQ(out.arr->length, 7);  // the five elements stay, the two keys follow
    std::vector<std::string> walked = Walk(m);
    EXPECT_EQ(Describe(out.arr->items[5]), walked[0]);
    EXPECT_EQ(Describe(out.arr->items[6]), walked[1]);
    RValue_Free(&out);
    // Without an array argument the call makes a new one, so its length is just the number of
    // entries.
    RValue values = Call("ds_map_values_to_array", {Dup(m)});
    ASSERT_EQ(values.arr->length, 2);
    RValue_Free(&values);
    Do("ds_map_keys_to_array", {Dup(m), Num(3)});
    EXPECT_NE(errors.Take().find("expected array got number"), std::string::npos);
    RValue_Free(&given);
}

TEST_F(MapTest, ServicesForOtherThreads) {
    // Each entry takes three arguments: key, number and text. With a null text the number is
    // stored. The second "a" is a duplicate and is refused, so the map ends with one entry whose
    // value is 1, not 2.
    int32_t id = DSMap_CreateFromValues(2, "a", 1.0, nullptr, "a", 2.0, nullptr);
    ASSERT_NE(DSMap_Get(id), nullptr);
    EXPECT_EQ(DSMap_Get(id)->Count(), 1);
    EXPECT_EQ(RValue_GetReal(&DSMap_Get(id)->Find("a")->value), 1);
    EXPECT_EQ(DSMap_Get(id)->BucketCount(), 256);
    EXPECT_TRUE(DSMap_AddReal(id, "r", 2.5));
    EXPECT_FALSE(DSMap_AddReal(id, "r", 3.5));
    EXPECT_TRUE(DSMap_AddString(id, "s", "text"));
    EXPECT_TRUE(DSMap_AddString(id, "none", nullptr));
    EXPECT_EQ(DSMap_Get(id)->Find("none")->value.str->text, nullptr);  // a string without text
    // False has two causes for DSMap_AddReal: the key is already present, as with 3.5 above, or no
    // map has that id, as here.
    EXPECT_FALSE(DSMap_AddReal(id + 10, "r", 1));
    EXPECT_FALSE(DSMap_AddRealSafe(id, nullptr, 1));
    EXPECT_TRUE(DSMap_AddRealSafe(id, "r", 9));  // the map exists, though the key was not added
    DSMap_Destroy(id);
    EXPECT_EQ(DSMap_Get(id), nullptr);
    DSMap_Destroy(id);  // already gone: nothing
    EXPECT_EQ(DSMap_CreateFromValues(0), id);  // the id is reused
}

TEST_F(MapTest, AStructOnlyInAMapSurvivesACollectionAndGoesWithTheClear) {
    RValue m = NewMap();
    RValue s = NewStruct();
    // The bare pointer is kept only to ask whether the object is still alive. It holds no
    // reference, so it does not keep the struct from being collected.
    ScriptObject* obj = s.obj;
    Do("ds_map_add", {Dup(m), Str("s"), s});  // the call releases its argument: the map holds the only reference
    DSMap* map = DSMap_Get(IdOf(m));
    // Adding a struct gives the map a proxy that is registered as a root, and through it the
    // collector finds the structs the map holds.
    ASSERT_NE(map->proxy, nullptr);
    EXPECT_TRUE(GCRoots_Contains(map->proxy));
    GC_CollectAll();
    EXPECT_TRUE(Alive(obj));
    RValue found = Call("ds_map_find_value", {Dup(m), Str("s")});
    EXPECT_EQ(found.obj, obj);
    // The lookup returned a value of its own. It is released before the clear so that it can't
    // keep the struct alive in the last check.
    RValue_Free(&found);

    // Saved beforehand because the clear sets map->proxy to null. The proxy is looked at before
    // the next collection, since after the clear it is no longer a root and may be collected.
    DSGCProxy* proxy = map->proxy;
    Do("ds_map_clear", {Dup(m)});
    EXPECT_EQ(map->proxy, nullptr);
    EXPECT_EQ(proxy->dsKind, DSKind_None);
    EXPECT_FALSE(GCRoots_Contains(proxy));
    GC_CollectAll();
    EXPECT_FALSE(Alive(obj));
    // Numbers and strings cost the collector nothing: no proxy.
    Do("ds_map_add", {Dup(m), Str("n"), Num(1)});
    EXPECT_EQ(map->proxy, nullptr);
}

// A model of the map: every entry in the order it joined the map; the iteration order is that order stably sorted
// by bucket. Many operations over thousands of number and string keys reach nodes in every chunk, reuse removed
// nodes, and take the first, a middle and the last node out of chains of every length.
TEST_F(MapTest, ManyChangesKeepTheIterationOrderOfTheBucketsAndTheirChains) {
    struct Entry {
        // Each entry owns its own Dup of the key, which has to be freed by hand when the entry
        // leaves the model or the test ends.
        RValue key;
        std::string name;  // kind and text: equal for the same key, as no two keys below differ only in kind
        double value;
    };
    for (int buckets : {1, 3, 64, 4096}) {
        RValue m = Call("ds_map_create", {Num(buckets)});
        // For 1, 64 and 4096 the mask covers every bucket. For 3 it is 2, so the model expects
        // only buckets 0 and 2 to be used: a register ending in binary 11 goes to 2, one ending in
        // 01 to 0.
        const uint32_t mask = uint32_t(buckets - 1);
        std::vector<Entry> model;
        auto keyAt = [](uint32_t r) {
            // Integers, fractions, negatives and texts; r picks one of 16,000 keys.
            const uint32_t i = r % 16000;
            switch (i % 4) {
            case 0: return Num(double(i));
            case 1: return Num(-double(i) / 8);
            case 2: return RValue_Int64(int64_t(i) * 1000003);
            default: return Str(("key" + std::to_string(i)).c_str());
            }
        };
        auto nameOf = [](const RValue& k) { return std::string(RValue_GetKind(&k) == RVK_String ? "s" : "n") +
                                                   Describe(k); };
        std::set<std::string> present;
        size_t most = 0;
        // Compares the whole map with the model. An ASSERT leaves only this lambda, which is why
        // the loop below asks HasFatalFailure after calling it.
        auto check = [&](int step) {
            std::vector<Entry> expected = model;
            std::stable_sort(expected.begin(), expected.end(), [&](const Entry& a, const Entry& b) {
                return (DSMap_HashKey(&a.key) & mask) < (DSMap_HashKey(&b.key) & mask);
            });
            RValue keys = Call("ds_map_keys_to_array", {Dup(m)});
            RValue values = Call("ds_map_values_to_array", {Dup(m)});
            ASSERT_EQ(keys.arr->length, int32_t(expected.size())) << buckets << " " << step;
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(Describe(keys.arr->items[i]), Describe(expected[i].key)) << buckets << " " << step << " "
                                                                                   << i;
                ASSERT_EQ(RValue_GetReal(&values.arr->items[i]), expected[i].value) << buckets << " " << step;
            }
            RValue_Free(&keys);
            RValue_Free(&values);
            EXPECT_EQ(Real("ds_map_size", {Dup(m)}), double(expected.size()));
            // With no entries, front() and back() below would be undefined behaviour.
            if (expected.empty()) return;
            EXPECT_EQ(Text("ds_map_find_first", {Dup(m)}), Describe(expected.front().key)) << buckets << " " << step;
            EXPECT_EQ(Text("ds_map_find_last", {Dup(m)}), Describe(expected.back().key)) << buckets << " " << step;
        };
        // A fixed seed makes every run and every bucket count go through the same sequence. The
        // unsigned arithmetic wraps at 2^32 by design, and the low bits of such a generator repeat
        // quickly, so both uses shift them away.
        uint32_t r = 12345;
        for (int step = 0; step < 20000; ++step) {
            r = r * 1103515245u + 12345u;
            const uint32_t op = (r >> 16) % 10;
            r = r * 1103515245u + 12345u;
            RValue key = keyAt(r >> 8);
            const double value = step;
            const std::string name = nameOf(key);
            // The set answers quickly for absent keys, so the model is searched from end to end
            // only when the key is known to be there.
            auto at = present.count(name) == 0 ? model.end()
                                               : std::find_if(model.begin(), model.end(),
                                                              [&](const Entry& e) { return e.name == name; });
            // Of ten values 0 to 5 add, 6 and 7 delete, 8 and 9 set. From step 15000 on, each of
            // them deletes.
            if (op < 6 && step < 15000) {
                EXPECT_EQ(Real("ds_map_add", {Dup(m), Dup(key), Num(value)}), at == model.end() ? 1 : 0);
                if (at == model.end()) model.push_back({Dup(key), name, value}), present.insert(name);
            } else if (op < 8 || step >= 15000) {  // the last steps only remove
                Do("ds_map_delete", {Dup(m), Dup(key)});
                if (at != model.end()) {
                    RValue_Free(&at->key);
                    // Erasing from the vector keeps the others in order, as the model needs.
                    // Adding the same key later puts it at the end, just as the map puts it at the
                    // end of its chain.
                    model.erase(at);
                    present.erase(name);
                }
            } else {
                Do("ds_map_set", {Dup(m), Dup(key), Num(value)});  // keeps the entry's place
                if (at != model.end())
                    at->value = value;
                else
                    model.push_back({Dup(key), name, value}), present.insert(name);
            }
            most = std::max(most, model.size());
            RValue_Free(&key);
            // Runs after steps 4999, 9999, 14999 and 19999, the last one when only removals have
            // happened for 5000 steps.
            if (step % 5000 == 4999) check(step);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(most, 6000u);  // past the 4,096 nodes of the growing chunks
        for (const Entry& e : model) {
            RValue k = Dup(e.key);
            EXPECT_EQ(Real("ds_map_find_value", {Dup(m), k}), e.value);
        }
        for (Entry& e : model) RValue_Free(&e.key);
        Do("ds_map_destroy", {m});
    }
    EXPECT_EQ(errors.Take(), "");
}

// However a marked value came into a map, clearing or destroying the map destroys what it names; one whose entry
// was removed before lives on.
TEST_F(MapTest, ClearingDestroysNestedListsWhicheverWayTheirMarksCameIn) {
    // fill brings the list into the map in one particular way, and listGoes says whether the list
    // must be gone once the map is cleared or destroyed.
    struct Case {
        const char* name;
        bool destroy;  // ds_map_destroy, else ds_map_clear
        std::function<void(const RValue& m, const RValue& list)> fill;
        bool listGoes;
    };
    const Case cases[] = {
        {"add_list", true, [this](const RValue& m, const RValue& l) {
             Do("ds_map_add_list", {Dup(m), Str("l"), Dup(l)});
         }, true},
        {"replace_list over a number", false, [this](const RValue& m, const RValue& l) {
             Do("ds_map_add", {Dup(m), Str("l"), Num(5)});
             Do("ds_map_replace_list", {Dup(m), Str("l"), Dup(l)});
         }, true},
        {"replace_list of a new key", true, [this](const RValue& m, const RValue& l) {
             Do("ds_map_replace_list", {Dup(m), Str("l"), Dup(l)});
         }, true},
        {"copied from a map that marks it", true, [this](const RValue& m, const RValue& l) {
             RValue source = NewMap();
             Do("ds_map_add_list", {Dup(source), Str("l"), Dup(l)});
             Do("ds_map_copy", {Dup(m), Dup(source)});
             RValue_Free(&source);  // left alive: the copy's destroy is what is looked at
         }, true},
        {"added after a clear", false, [this](const RValue& m, const RValue& l) {
             // The key 1 first has a plain value, and after the clear it returns with a marked
             // one. The clear must not stop later marks from being followed.
             Do("ds_map_add", {Dup(m), Num(1), Num(2)});
             Do("ds_map_clear", {Dup(m)});
             Do("ds_map_add_list", {Dup(m), Num(1), Dup(l)});
         }, true},
        {"its key removed, the node reused", false, [this](const RValue& m, const RValue& l) {
             Do("ds_map_add_list", {Dup(m), Str("l"), Dup(l)});
             Do("ds_map_delete", {Dup(m), Str("l")});
             // The new entry takes over a node that held a marked value. The old mark must not
             // come along, or the clear would go after a list this map no longer holds.
             Do("ds_map_add", {Dup(m), Str("other"), Num(3)});
         }, false},
    };
    for (const Case& c : cases) {
        RValue m = NewMap(), list = Call("ds_list_create", {});
        // Keys 100 to 119 clash with none of the keys used by fill, so the one marked entry has to
        // be found among twenty plain ones.
        for (int i = 0; i < 20; ++i) Do("ds_map_add", {Dup(m), Num(100 + i), Num(i)});  // unmarked neighbours
        c.fill(m, list);
        Do(c.destroy ? "ds_map_destroy" : "ds_map_clear", {Dup(m)});
        EXPECT_EQ(DSList_Get(IdOf(list)) == nullptr, c.listGoes) << c.name;
        if (!c.destroy) EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 0) << c.name;
        // Removes what a case left alive, such as the source map or the surviving list, so the
        // next case starts from empty pools.
        DS_DestroyAll();
    }
    EXPECT_EQ(errors.Take(), "");
}

// Maps made, filled with thousands of entries (texts and numbers), thinned out, cleared, filled again and destroyed,
// over and over, give back all their memory.
TEST_F(MapTest, MapsFilledAndDestroyedGiveTheirMemoryBack) {
    auto round = [&] {
        RValue m = Call("ds_map_create", {Num(1024)});
        for (int i = 0; i < 10000; ++i) {
            if (i % 2)
                Do("ds_map_add", {Dup(m), Num(i), Str("value")});
            else
                Do("ds_map_add", {Dup(m), Str(("k" + std::to_string(i)).c_str()), Num(i)});
        }
        // Only odd numbers are number keys, so this removes 3, 9, 15 and so on. For 6 the map
        // holds "k6" and not 6, and the call does nothing. Of 3334 calls 1667 find their key.
        for (int i = 0; i < 10000; i += 3) Do("ds_map_delete", {Dup(m), Num(i)});
        Do("ds_map_clear", {Dup(m)});
        // Past the nodes whose chunks the map's own table holds.
        for (int i = 0; i < 30000; ++i) Do("ds_map_add", {Dup(m), Num(i), Num(i)});
        // Looks at the first and last key and at both sides of 8, 4096 and 28672 in the order of
        // adding, to show that entries stay reachable as the map grows.
        for (int i : {0, 7, 8, 4095, 4096, 28671, 28672, 29999})
            EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Num(i)}), i);
        EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 30000);
        Do("ds_map_destroy", {m});
    };
    round();
    // Measured after one full round, so memory that stays held after first use, such as a grown
    // pool, is already counted. Twenty more rounds must then add nothing, and even a small leak
    // per round breaks the equality.
    const int64_t held = MemoryManager::HeapBytesHeld();
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(MemoryManager::HeapBytesHeld(), held);
}

}  // namespace
