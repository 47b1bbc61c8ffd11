// The room id map: robin-hood insertion, growth past 0.6 of the capacity, replacement, backward-shift removal.
#include <gtest/gtest.h>

#include <vector>

#include "rooms/layers/IntHashMap.h"

namespace {

struct MapFixture : ::testing::Test {
    RoomIdMap map;
    void SetUp() override { IntHashMap_Init(&map); }
    void TearDown() override { IntHashMap_Destroy(&map); }
};

TEST_F(MapFixture, GrowsWhenTheSixthKeyIsInsertedAndKeepsEveryKey) {
    EXPECT_EQ(map.growThreshold, 4);
    for (uint32_t k = 1; k <= 5; k++) IntHashMap_Insert(&map, k, k * 10);
    EXPECT_EQ(map.capacity, 8);
    IntHashMap_Insert(&map, 6, 60);
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.growThreshold, 9);
    for (uint32_t k = 1; k <= 6; k++) {
        IntHashMapEntry* e = IntHashMap_Find(&map, k);
        ASSERT_NE(e, nullptr) << k;
        EXPECT_EQ(e->value, k * 10);
    }
    EXPECT_EQ(IntHashMap_Find(&map, 7), nullptr);
}

TEST_F(MapFixture, ReplacingAKeyKeepsTheCount) {
    IntHashMap_Insert(&map, 42, 1);
    IntHashMap_Insert(&map, 42, 2);
    EXPECT_EQ(map.count, 1);
    EXPECT_EQ(IntHashMap_Find(&map, 42)->value, 2u);
}

TEST_F(MapFixture, RemovalShiftsTheFollowingEntriesBack) {
    // Many keys in a small table make long probe runs; removing any one must leave all others findable.
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < 200; k++) keys.push_back(k * 7919u);
    for (uint32_t k : keys) IntHashMap_Insert(&map, k, k + 1);
    for (size_t i = 0; i < keys.size(); i += 3) IntHashMap_Remove(&map, keys[i]);
    for (size_t i = 0; i < keys.size(); i++) {
        IntHashMapEntry* e = IntHashMap_Find(&map, keys[i]);
        if (i % 3 == 0) {
            EXPECT_EQ(e, nullptr) << keys[i];
        } else {
            ASSERT_NE(e, nullptr) << keys[i];
            EXPECT_EQ(e->value, keys[i] + 1);
        }
    }
    EXPECT_EQ(map.count, 200 - 67);
}

TEST_F(MapFixture, TheKeyWhoseHashIsZeroIsStillStored) {
    // (k x 506952113 + 1) & 0x7fffffff == 0 for exactly one 31-bit k; find it and use it as a key.
    uint32_t inv = 1;
    for (int i = 0; i < 5; i++) inv *= 2 - 506952113u * inv;  // inverse of the multiplier mod 2^32
    uint32_t k = (0x7fffffffu * inv) & 0x7fffffffu;
    ASSERT_EQ((k * 506952113u + 1u) & 0x7fffffffu, 0u);
    IntHashMap_Insert(&map, k, 99);
    IntHashMap_Insert(&map, 5, 55);
    ASSERT_NE(IntHashMap_Find(&map, k), nullptr);
    EXPECT_EQ(IntHashMap_Find(&map, k)->value, 99u);
    IntHashMap_Remove(&map, k);
    EXPECT_EQ(IntHashMap_Find(&map, k), nullptr);
    EXPECT_EQ(IntHashMap_Find(&map, 5)->value, 55u);
}

TEST_F(MapFixture, DestroyKeepsTheCapacityForTheNextInit) {
    for (uint32_t k = 0; k < 20; k++) IntHashMap_Insert(&map, k, k);
    int32_t cap = map.capacity;
    IntHashMap_Destroy(&map);
    EXPECT_EQ(map.entries, nullptr);
    IntHashMap_Init(&map);
    EXPECT_EQ(map.capacity, cap);
    EXPECT_EQ(IntHashMap_Find(&map, 3), nullptr);
}

}  // namespace
