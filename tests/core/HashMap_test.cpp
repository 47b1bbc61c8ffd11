/*
 * Checks the core containers: MurmurHash3, the open-addressing maps built on HashMap, a chained
 * map that owns its objects, several growable arrays and an intrusive list. Many tests read public
 * fields such as `entries`, `capacity` and `buckets` directly, so they pin down the layout as well
 * as the results. Callbacks and destructors report through the globals `g_freed` and
 * `Owned::deleted`, which a test resets before it counts. The memory manager's figures are shared
 * by the whole process, so the tests compare them with a reading taken earlier instead of with
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ByteArray.h"
#include "core/ChainedMap.h"
#include "core/IntArray.h"
#include "core/IntMap.h"
#include "core/IntrusiveInstanceList.h"
#include "core/Murmur3.h"
#include "core/NameMap.h"
#include "core/PointerArray.h"
#include "core/PropertyMap.h"
#include "core/PtrArray.h"
#include "core/PtrMap.h"
#include "core/PtrVector.h"

namespace {

// ---- MurmurHash3 ----

// The standard verification: hash keys {0}, {0,1}, ... {0..254} with seeds 256, 255, ... 1, then hash
// the 256 little-endian results with seed 0.
TEST(Murmur3, VerificationValue) {
    uint8_t key[256];
    uint8_t hashes[256 * 4];
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        // The length is i, so the byte just stored is not hashed until the next round: the first
        // round hashes no bytes with seed 256, the last 255 bytes with seed 1.
        const uint32_t h = Hash_Murmur3(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i));
        std::memcpy(hashes + 4 * i, &h, 4);
    }
    EXPECT_EQ(Hash_Murmur3(hashes, sizeof hashes, 0), 0xB0F57EE3u);
}

TEST(Murmur3, StringVectors) {
    EXPECT_EQ(Hash_Murmur3String(""), 0u);
    // A null text hashes like an empty one.
    EXPECT_EQ(Hash_Murmur3String(nullptr), 0u);
    EXPECT_EQ(Hash_Murmur3String("hello"), 0x248BFA47u);
    EXPECT_EQ(Hash_Murmur3String("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
    // Tails of one, two and three bytes.
    EXPECT_EQ(Hash_Murmur3String("a"), Hash_Murmur3("a", 1, 0));
    EXPECT_EQ(Hash_Murmur3("abc", 3, 0), 0xB3DD93FAu);
}

// ---- The open-addressing family ----

// Keys whose stored hash the test chooses: the hash is the key's high 16 bits, so keys with the same
// high half share a home.
struct HomeTraits {
    static uint32_t Hash(uint32_t key) { return HashMap_StoredHash(key >> 16); }
    // Keys 0x20001 and 0x20002 have the same hash, so only this comparison of the whole key tells
    // them apart.
    static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};
using HomeMap = HashMap<uint32_t, uint32_t, HomeTraits>;

// The callback is a plain function with no context argument, so its count has to live in a global.
// Each test that uses it starts by setting it to 0.
int g_freed;
void CountFree(uint32_t*, uint32_t*) { ++g_freed; }

TEST(HashMap, DoublesWhenTheCountPassesSixTenths) {
    IntMap<> map(8);
    EXPECT_EQ(map.capacity, 8);
    // Six tenths of 8 is 4.8, cut to 4; after doubling, 9.6 is cut to 9.
    EXPECT_EQ(map.growThreshold, 4);
    for (uint32_t k = 1; k <= 5; ++k)
        ASSERT_TRUE(map.Insert(k, k * 10));
    EXPECT_EQ(map.capacity, 8);
    EXPECT_EQ(map.count, 5);
    // The fifth insert still found four entries, which is not above the threshold of 4. This one
    // finds five, so the table doubles first.
    ASSERT_TRUE(map.Insert(6, 60));
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.growThreshold, 9);
    EXPECT_EQ(map.count, 6);
    // Doubling changes the positions, so every key is looked up again. An index from Find must not
    // be kept across an insert.
    for (uint32_t k = 1; k <= 6; ++k) {
        const int32_t i = map.Find(k);
        ASSERT_GE(i, 0);
        EXPECT_EQ(map.entries[i].value, k * 10);
    }
    EXPECT_EQ(map.Find(7), -1);
}

TEST(HashMap, ReplaceCallsTheFreeCallbackOnceAndKeepsTheCount) {
    g_freed = 0;
    IntMap<> map(8, CountFree);
    map.Insert(3, 30);
    map.Insert(4, 40);
    // Replacing releases the old pair, 3 and 30, and leaves the count alone.
    map.Insert(3, 31);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.entries[map.Find(3)].value, 31u);
    EXPECT_TRUE(map.Remove(4));
    EXPECT_EQ(g_freed, 2);
    EXPECT_FALSE(map.Remove(4));
    EXPECT_EQ(g_freed, 2);
    // The callback has now run once each for the replacement, the removal and this last entry, key
    // 3.
    map.Destroy();  // one live entry left
    EXPECT_EQ(g_freed, 3);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.Find(3), -1);
    // Usable again after Destroy.
    EXPECT_TRUE(map.Insert(9, 90));
    EXPECT_GE(map.Find(9), 0);
}

TEST(HashMap, RobinHoodPlacementAndBackwardShiftRemoval) {
    // At most six entries are ever stored, below the threshold of 9 for 16 slots, so no growth
    // disturbs the positions checked here.
    HomeMap map(16);
    // Three keys at home 2, then one at home 3: it is pushed to position 5.
    map.Insert(0x20001, 1);
    map.Insert(0x20002, 2);
    map.Insert(0x20003, 3);
    map.Insert(0x30001, 4);
    EXPECT_EQ(map.FindIndex(0x20001), 2);
    EXPECT_EQ(map.FindIndex(0x20002), 3);
    EXPECT_EQ(map.FindIndex(0x20003), 4);
    EXPECT_EQ(map.FindIndex(0x30001), 5);
    // A key of home 2 inserted later takes the place of the richer home-3 entry.
    map.Insert(0x20004, 5);
    // At position 5 the new key is 3 places from its home and 0x30001 only 2, so the new key takes
    // the slot and the other moves on to 6.
    EXPECT_EQ(map.FindIndex(0x20004), 5);
    EXPECT_EQ(map.FindIndex(0x30001), 6);
    // Removing an absent key changes nothing.
    EXPECT_FALSE(map.Remove(0x20009));
    EXPECT_EQ(map.count, 5);
    // Removing the first moves every follower back one place.
    EXPECT_TRUE(map.Remove(0x20001));
    EXPECT_EQ(map.FindIndex(0x20002), 2);
    EXPECT_EQ(map.FindIndex(0x20003), 3);
    EXPECT_EQ(map.FindIndex(0x20004), 4);
    EXPECT_EQ(map.FindIndex(0x30001), 5);
    // A hash of 0 marks an empty slot. The shift closes the gap and leaves no deletion marker
    // behind.
    EXPECT_EQ(map.entries[6].hash, 0u);
    // An entry at its home stops the shift.
    map.Insert(0x70001, 7);
    EXPECT_TRUE(map.Remove(0x30001));
    EXPECT_EQ(map.FindIndex(0x70001), 7);
    EXPECT_EQ(map.entries[5].hash, 0u);
    EXPECT_EQ(map.count, 4);
}

TEST(HashMap, WrapsAroundTheEndOfTheTable) {
    HomeMap map(8);
    // All three keys have home 7, the last slot, so the second and third continue at 0 and 1.
    map.Insert(0x70001, 1);
    map.Insert(0x70002, 2);
    map.Insert(0x70003, 3);
    EXPECT_EQ(map.FindIndex(0x70001), 7);
    EXPECT_EQ(map.FindIndex(0x70002), 0);
    EXPECT_EQ(map.FindIndex(0x70003), 1);
    // The backward shift crosses the end too: the entry in slot 0 returns to 7 and the one in slot
    // 1 to 0. Distances from home must therefore be taken modulo the capacity.
    EXPECT_TRUE(map.Remove(0x70001));
    EXPECT_EQ(map.FindIndex(0x70002), 7);
    EXPECT_EQ(map.FindIndex(0x70003), 0);
}

// Random operations against std::unordered_map, over a small key range so that keys collide and return.
TEST(HashMap, AgreesWithAReferenceMapUnderRandomOperations) {
    // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    // Starting this small makes the table grow repeatedly while keys are being replaced and
    // removed.
    IntMap<> map(1);
    std::unordered_map<uint32_t, uint32_t> ref;
    for (int step = 0; step < 50000; ++step) {
        const uint32_t key = rng() % 600;
        switch (rng() % 3) {
        case 0:
            // The step number is different for every insert, so a stale value left by an earlier
            // one would show.
            map.Insert(key, static_cast<uint32_t>(step));
            ref[key] = static_cast<uint32_t>(step);
            break;
        case 1:
            EXPECT_EQ(map.Remove(key), ref.erase(key) == 1);
            break;
        default: {
            const int32_t i = map.Find(key);
            auto it = ref.find(key);
            // Presence is compared first, because the value can be read only when both maps have
            // the key.
            ASSERT_EQ(i >= 0, it != ref.end()) << key;
            if (i >= 0) {
                ASSERT_EQ(map.entries[i].value, it->second);
            }
        }
        }
        ASSERT_EQ(map.count, static_cast<int32_t>(ref.size()));
    }
    int live = 0;
    map.ForEach([&](const auto& e) {
        ++live;
        // `at` throws for a key the reference does not hold, so a stray entry fails the test as
        // well.
        EXPECT_EQ(ref.at(e.key), e.value);
    });
    EXPECT_EQ(live, map.count);
}

TEST(NameMap, KeysAreComparedAfterTheHashes) {
    // Two texts with one 31-bit MurmurHash3 value.
    const char* a = "name_24149";
    const char* b = "name_60718";
    // The mask drops the top bit, since the map stores 31-bit hashes. If the hash function
    // changed, this would stop the test before it passed without a real collision.
    ASSERT_EQ(Hash_Murmur3String(a) & 0x7FFFFFFF, Hash_Murmur3String(b) & 0x7FFFFFFF);
    NameMap<> map;
    map.Insert(a, 1);
    // The search meets an entry with an equal hash and must still reject it by its text.
    EXPECT_EQ(map.Find(b), nullptr);
    map.Insert(b, 2);
    EXPECT_EQ(map.count, 2);
    ASSERT_NE(map.Find(a), nullptr);
    ASSERT_NE(map.Find(b), nullptr);
    EXPECT_EQ(map.Find(a)->value, 1u);
    EXPECT_EQ(map.Find(b)->value, 2u);
    // Removal has to pick the right one of two entries with equal hashes.
    EXPECT_TRUE(map.Remove(a));
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(map.Find(b)->value, 2u);
}

TEST(NameMap, TheEmptyTextIsAKeyLikeAnyOther) {
    NameMap<> map;
    map.Insert("", 7);
    map.Insert("x", 8);
    ASSERT_NE(map.Find(""), nullptr);
    EXPECT_EQ(map.Find("")->value, 7u);
    // The empty text hashes to 0, the mark of a free slot, so a different value must be stored for
    // it.
    EXPECT_NE(map.Find("")->hash, 0u);
    EXPECT_EQ(map.count, 2);
}

TEST(NameMap, StoresTheKeyPointerAndTakesTheNewOneOnReplace) {
    // Equal texts at two addresses. The map keeps the pointer and not a copy, so each string must
    // stay alive and unchanged while it serves as a key.
    std::string first = "player_score";
    std::string second = "player_score";
    NameMap64 map;
    // 2^40 does not fit in 32 bits, so this also checks the width of the stored value.
    map.Insert(first.c_str(), 1ull << 40);
    EXPECT_EQ(map.Find("player_score")->key, first.c_str());
    EXPECT_EQ(map.Find("player_score")->value, 1ull << 40);
    map.InsertChunked(second.c_str(), 5);
    EXPECT_EQ(map.count, 1);
    EXPECT_EQ(map.Find("player_score")->key, second.c_str());
    EXPECT_EQ(map.Find("player_score")->value, 5u);
    EXPECT_EQ(map.Find("player"), nullptr);
}

TEST(NameMap, ManyNamesSurviveGrowth) {
    // All names are built before the first insert. Growing the vector later could move the
    // strings, and the map would be left with dangling key pointers.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("var_" + std::to_string(i));
    NameMap<> map(8);
    for (size_t i = 0; i < names.size(); ++i)
        map.Insert(names[i].c_str(), static_cast<uint32_t>(i));
    EXPECT_EQ(map.count, 3000);
    // 4096 slots allow about 2457 entries before growth, fewer than 3000, so one more doubling is
    // needed.
    EXPECT_EQ(map.capacity, 8192);
    for (size_t i = 0; i < names.size(); ++i) {
        auto* e = map.Find(names[i].c_str());
        ASSERT_NE(e, nullptr) << names[i];
        ASSERT_EQ(e->value, i);
    }
    EXPECT_EQ(map.Find("var_3000"), nullptr);
}

// Keys whose computed hash would be the empty marker are still stored and found.
TEST(HashMap, KeysWhoseHashWouldBeZero) {
    // PropertyMap: (id + 1) & 0x7FFFFFFF is 0 for 0x7FFFFFFF and 0xFFFFFFFF.
    PropertyMap props;
    // Made-up addresses that serve as distinct markers; the test compares them and never reads
    // through them.
    RValue* slotA = reinterpret_cast<RValue*>(uintptr_t{0x1000});
    RValue* slotB = reinterpret_cast<RValue*>(uintptr_t{0x2000});
    RValue* slotC = reinterpret_cast<RValue*>(uintptr_t{0x3000});
    props.Insert(0x7FFFFFFFu, slotA);
    props.Insert(0xFFFFFFFFu, slotB);
    // Id 0 hashes to 1, so all three ids share one stored hash and differ only in the key
    // comparison.
    props.Insert(0u, slotC);  // same stored hash after the fold
    EXPECT_EQ(props.Find(0x7FFFFFFFu), slotA);
    EXPECT_EQ(props.Find(0xFFFFFFFFu), slotB);
    EXPECT_EQ(props.Find(0u), slotC);
    EXPECT_EQ(props.Find(1u), nullptr);
    EXPECT_TRUE(props.Remove(0x7FFFFFFFu));
    EXPECT_EQ(props.Find(0x7FFFFFFFu), nullptr);
    EXPECT_EQ(props.Find(0xFFFFFFFFu), slotB);

    // IntMap: key x 0x1E3779B1 + 1 = 0 (mod 2^31) for key = -inverse(0x1E3779B1).
    uint32_t inverse = 1;
    // Newton's iteration for the inverse of an odd number modulo 2^32. The start value 1 is right
    // in the lowest bit and each round doubles the number of correct bits: 2, 4, 8, 16, 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 0x1E3779B1u * inverse;
    // Multiplying the negated inverse by the constant gives -1, and the added 1 makes it 0.
    // Dropping the top bit does not matter modulo 2^31.
    const uint32_t zeroKey = (0u - inverse) & 0x7FFFFFFFu;
    ASSERT_EQ((zeroKey * 0x1E3779B1u + 1u) & 0x7FFFFFFFu, 0u);
    IntMap<> ints;
    ints.Insert(zeroKey, 11);
    ASSERT_GE(ints.Find(zeroKey), 0);
    EXPECT_EQ(ints.entries[ints.Find(zeroKey)].value, 11u);

    // PtrMap: ((key >> 6) x 7 + 1) = 0 (mod 2^31).
    uint32_t inv7 = 1;
    for (int i = 0; i < 5; ++i)
        inv7 *= 2 - 7u * inv7;
    // This gives 0x49249249; times 7 that is 2^33 - 1, and adding 1 leaves the low 31 bits at
    // zero.
    const uint32_t k = (0u - inv7) & 0x7FFFFFFFu;
    // The shift left undoes the map's shift right by 6. The resulting address is above 4 GB, so it
    // needs 64-bit pointers.
    void* zeroPtr = reinterpret_cast<void*>(static_cast<uintptr_t>(k) << 6);
    ASSERT_EQ(((k * 7u) + 1u) & 0x7FFFFFFFu, 0u);
    PtrMap<> ptrs;
    ptrs.Insert(zeroPtr, zeroPtr);
    EXPECT_GE(ptrs.Find(zeroPtr), 0);
}

TEST(PtrMap, RootSetLikeUse) {
    // The vector is never resized, so the addresses used as keys stay valid. Sixteen neighbouring
    // 4-byte ints can share one address >> 6, which gives long runs of equal hashes.
    std::vector<int> objects(200);
    PtrMap<int*, int*> roots(8);
    for (int& o : objects)
        roots.InsertSet(&o, &o);
    EXPECT_EQ(roots.count, 200);
    // Removing every second object takes entries out of the middle of those runs, and the rest
    // must still be found.
    for (size_t i = 0; i < objects.size(); i += 2)
        EXPECT_TRUE(roots.Remove(&objects[i]));
    EXPECT_EQ(roots.count, 100);
    for (size_t i = 0; i < objects.size(); ++i) {
        const int32_t at = roots.Find(&objects[i]);
        if (i % 2) {
            ASSERT_GE(at, 0);
            EXPECT_EQ(roots.entries[at].value, &objects[i]);
        } else {
            ASSERT_EQ(at, -1);
        }
    }
}

TEST(IntMap, FreeFunctions) {
    IntMap<> map;
    EXPECT_EQ(IntMap_Find(map, 5), -1);  // no table yet
    EXPECT_TRUE(IntMap_Alloc(map));
    EXPECT_TRUE(IntMap_Insert(map, 5u, 50u));
    ASSERT_GE(IntMap_Find(map, 5), 0);
    EXPECT_EQ(map.entries[IntMap_Find(map, 5)].value, 50u);
}

// ---- Chained owning map ----

struct Owned {
    // Records ids in the order of destruction. It is shared by all objects, so a test clears it
    // before the deletions it wants to see.
    static inline std::vector<int> deleted;
    int id;
    explicit Owned(int i) : id(i) {}
    virtual ~Owned() { deleted.push_back(id); }
};

TEST(ChainedMap, FindAddRemoveAndClear) {
    Owned::deleted.clear();
    ChainedMap<Owned> map(4);
    // The mask is the bucket count less one, and a key's bucket is key & mask: 100001 & 3 = 1.
    EXPECT_EQ(map.mask, 3);
    Owned* a = new Owned(100001);  // bucket 1
    Owned* b = new Owned(100005);  // bucket 1, after a
    Owned* c = new Owned(100002);  // bucket 2
    map.Add(a->id, a);
    map.Add(b->id, b);
    map.Add(c->id, c);
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(map.Find(100005), b);
    // 100009 belongs to bucket 1 as well, so the whole chain is walked before the miss is
    // reported.
    EXPECT_EQ(map.Find(100009), nullptr);
    EXPECT_EQ(map.buckets[1].first->object, a);
    EXPECT_EQ(map.buckets[1].last->object, b);
    // Remove hands the object back without deleting it, so the caller owns it again and deletes it
    // below.
    EXPECT_EQ(map.Remove(100001), a);
    EXPECT_EQ(map.buckets[1].first->object, b);
    EXPECT_EQ(map.buckets[1].first->link, nullptr);
    delete a;
    // Drops the id recorded by the delete above, so that the list shows only what Clear destroys.
    Owned::deleted.clear();
    a = new Owned(100009);  // bucket 1 again, after b
    map.Add(a->id, a);
    map.Clear();
    EXPECT_EQ(map.count, 0);
    // From the last bucket down, each bucket in order.
    EXPECT_EQ(Owned::deleted, (std::vector<int>{100002, 100005, 100009}));
    EXPECT_EQ(map.Find(100005), nullptr);
}

// ---- Pointer arrays ----

class RecordingArray : public PointerArray {
  public:
    std::vector<uint64_t> released;
    // Clear has to be called here: once the base destructor runs, virtual calls no longer reach
    // this class's ReleaseElement.
    ~RecordingArray() override { Clear(); }
    bool ReleaseElement(uint64_t i) override {
        if (i >= count || items == nullptr)
            return false;
        // Only the index is recorded and nothing is freed, so the elements may point to static
        // storage.
        released.push_back(i);
        items[i] = nullptr;
        return true;
    }
};

TEST(PointerArray, ShrinkingReleasesTheDroppedElementsInOrder) {
    RecordingArray array;
    static int things[5];
    ASSERT_TRUE(array.SetLength(5));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(array.items[i], nullptr);
        array.items[i] = &things[i];
    }
    ASSERT_TRUE(array.SetLength(2));
    EXPECT_EQ(array.released, (std::vector<uint64_t>{2, 3, 4}));
    EXPECT_EQ(array.count, 2u);
    EXPECT_EQ(array.items[1], &things[1]);
    // Slots 2 and 3 held pointers before the shrink; after growing again they must read as null.
    ASSERT_TRUE(array.SetLength(4));
    EXPECT_EQ(array.items[2], nullptr);
    EXPECT_EQ(array.items[3], nullptr);
    array.released.clear();
    array.Clear();
    // Null elements are passed to ReleaseElement too: 2 and 3 were never filled again, yet they
    // appear here.
    EXPECT_EQ(array.released, (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_FALSE(array.ReleaseElement(0));
}

SmallBlockStats ClassStats(int index) {
    SmallBlockStats s{};
    MemoryManager_GetClassStats(index, &s);
    return s;
}
// Positions in the memory manager's list of size classes, which must be kept in step with it.
constexpr int kClass32 = 2, kClass16384 = 7;

TEST(PointerArray, OwningArrayFreesItsElements) {
    MemoryManager::EnablePools();
    // The three pointers of array storage take 24 bytes and fall in another class, so this figure
    // moves only with the elements.
    const uint32_t inUse = ClassStats(kClass16384).inUse;
    {
        OwningPointerArray array;
        array.SetLength(3);
        for (int i = 0; i < 3; ++i)
            array.items[i] = MemoryManager::AllocRaw(16384);
        EXPECT_EQ(ClassStats(kClass16384).inUse, inUse + 3);
        array.SetLength(1);
        EXPECT_EQ(ClassStats(kClass16384).inUse, inUse + 1);
    }
    // Leaving the block ran the destructor, which freed the one element still held.
    EXPECT_EQ(ClassStats(kClass16384).inUse, inUse);
}

TEST(PtrArray, SetLengthZeroFreesOnlyHeapBlocks) {
    MemoryManager::EnablePools();
    // A name inside a loaded data file: other bytes of the file lie before it.
    static char loadedFile[128] = "....header....";
    char* loadedData = loadedFile + 64;
    std::strcpy(loadedData, "name inside the game data");
    PtrArray names;
    ASSERT_TRUE(names.SetLength(5));  // 40 bytes of storage: not the 32-byte class
    names.items[0] = MemoryManager::AllocRaw(1000);  // heap path
    names.items[1] = loadedData;  // points into loaded data
    names.items[2] = MemoryManager::AllocRaw(24);    // pooled element of the 32-byte class
    // Kept aside because SetLength(0) drops the array's storage but leaves this block allocated;
    // the test has to free it at the end.
    void* pooled = names.items[2];
    // Both readings are taken after all allocations, so any change comes from SetLength(0) alone.
    // The heap figure must fall by exactly the 1000 bytes of element 0.
    const int64_t held = MemoryManager::HeapBytesHeld();
    const uint32_t inUse = ClassStats(kClass32).inUse;
    names.SetLength(0);
    EXPECT_EQ(names.count, 0);
    EXPECT_EQ(names.items, nullptr);
    EXPECT_EQ(MemoryManager::HeapBytesHeld(), held - 1000);
    EXPECT_EQ(ClassStats(kClass32).inUse, inUse);
    EXPECT_STREQ(loadedData, "name inside the game data");
    MemoryManager::Free(pooled);
}

TEST(PtrArray, InsertAtShiftsTheRestUp) {
    PtrArray a;
    // SetLength(0) tests every element for a heap header in the bytes before it.
    static int pool[64];
    // Pointing into the middle leaves 128 zero bytes of the same array in front of the first
    // element.
    int* v = pool + 32;
    EXPECT_TRUE(a.InsertAt(0, &v[0]));
    // An index equal to the count appends. The contents go from v0 to v0 v2, then v0 v1 v2, and
    // finally v3 v0 v1 v2.
    EXPECT_TRUE(a.InsertAt(1, &v[2]));
    EXPECT_TRUE(a.InsertAt(1, &v[1]));
    EXPECT_TRUE(a.InsertAt(0, &v[3]));
    // 6 lies beyond the count of 4. A refused insert leaves the array as it was.
    EXPECT_FALSE(a.InsertAt(6, &v[3]));
    EXPECT_FALSE(a.InsertAt(-1, &v[3]));
    ASSERT_EQ(a.count, 4);
    EXPECT_EQ(a.items[0], &v[3]);
    EXPECT_EQ(a.items[1], &v[0]);
    EXPECT_EQ(a.items[2], &v[1]);
    EXPECT_EQ(a.items[3], &v[2]);
    a.SetLength(0);
}

// Growth is zero-filled even when the storage once held other bytes (shrink, then grow again).
TEST(GrowableRecords, GrowthIsZeroFilled) {
    MemoryManager::EnablePools();
    ByteArray bytes;
    ASSERT_TRUE(bytes.SetLength(30));
    // A non-zero fill makes leftovers visible: bytes 10 to 13 hold 0xEE until the array shrinks to
    // 10 and grows to 14.
    std::memset(bytes.data, 0xEE, 30);
    ASSERT_TRUE(bytes.SetLength(10));
    ASSERT_TRUE(bytes.SetLength(14));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bytes.data[i], 0xEE);
    for (int i = 10; i < 14; ++i)
        EXPECT_EQ(bytes.data[i], 0) << i;
    ASSERT_TRUE(bytes.SetLength(0));
    EXPECT_EQ(bytes.data, nullptr);

    IntArray ints;
    ASSERT_TRUE(ints.SetLength(3));
    ints.items[0] = 0xFFFFFFFF;
    ints.items[1] = 0xFFFFFFFF;
    ints.items[2] = 0xFFFFFFFF;
    ASSERT_TRUE(ints.SetLength(1));
    ASSERT_TRUE(ints.SetLength(5));
    EXPECT_EQ(ints.items[0], 0xFFFFFFFFu);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(ints.items[i], 0u) << i;
    ints.Free();
    EXPECT_EQ(ints.count, 0);
    EXPECT_EQ(ints.items, nullptr);

    PtrVector vec;
    ASSERT_TRUE(vec.SetCapacity(4));
    vec.items[3] = &vec;
    // The test sets the count by hand; SetCapacity(2) then has to cut it down to the new capacity.
    vec.count = 4;
    ASSERT_TRUE(vec.SetCapacity(2));
    EXPECT_EQ(vec.count, 2u);
    // Slot 3 held a pointer before the shrink and must come back as null.
    ASSERT_TRUE(vec.SetCapacity(6));
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(vec.items[i], nullptr);
    ASSERT_TRUE(vec.SetCapacity(0));
    EXPECT_EQ(vec.items, nullptr);
    EXPECT_EQ(vec.count, 0u);
}

// ---- Intrusive instance list ----

TEST(IntrusiveInstanceList, MoveToEnd) {
    IntrusiveInstanceList list;
    IntrusiveInstanceNode a, b, c;
    // False means that the node was not in the list and has been appended; true means that it was
    // already a member.
    EXPECT_FALSE(InstanceList_MoveToEnd(list, &a));
    EXPECT_FALSE(InstanceList_MoveToEnd(list, &b));
    EXPECT_FALSE(InstanceList_MoveToEnd(list, &c));
    auto order = [&] {
        std::vector<IntrusiveInstanceNode*> v;
        for (IntrusiveInstanceNode* n = list.First(); n; n = list.Next(n))
            v.push_back(n);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<IntrusiveInstanceNode*>{&a, &b, &c}));
    EXPECT_TRUE(InstanceList_MoveToEnd(list, &a));  // first moves to the end
    EXPECT_EQ(order(), (std::vector<IntrusiveInstanceNode*>{&b, &c, &a}));
    EXPECT_TRUE(InstanceList_MoveToEnd(list, &a));  // already last: stays
    EXPECT_EQ(order(), (std::vector<IntrusiveInstanceNode*>{&b, &c, &a}));
    EXPECT_TRUE(InstanceList_MoveToEnd(list, &c));  // middle
    EXPECT_EQ(order(), (std::vector<IntrusiveInstanceNode*>{&b, &a, &c}));
    EXPECT_EQ(list.Last(), &c);
    EXPECT_EQ(c.list, &list);
    // Walking backwards agrees.
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(a.prev, &b);
    // The first node's `prev` is the list's own head node, not null, so a backward walk has to
    // stop there.
    EXPECT_EQ(b.prev, &list.head);
}

} // namespace
