// Two loads in one process: the object types, rooms, timelines and global scope of the first file are gone after
// loading a second file that has none.
#include "GameDataTest.h"
#include "core/MemoryManager.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "script/Variable.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

class GameDataResetTest : public GameDataTest {
  protected:
    void SetUp() override {
        Object_RegisterChunk();
        Room_RegisterChunk();
        TimeLine_RegisterChunk();
        GameDataTest::SetUp();
    }
};

TEST_F(GameDataResetTest, SecondLoadWithoutTheChunksLeavesNoStaleTables) {
    GameDataWriter first;
    const int code = first.AddCode("bvl_Object_obj_a_Step_0", {kExit});
    ObjectSpec a;
    a.name = "obj_a";
    a.events.push_back({3, 0, code});
    ObjectChunk_Add(first, {a});
    TimelineSpec tl;
    tl.name = "tl_a";
    tl.moments = {{0, code}};
    TimelineChunk_Add(first, {tl});
    RoomSpec room;
    room.name = "rm_a";
    RoomChunk_Add(first, {room});
    ASSERT_TRUE(Load(first)) << GameData_FailText();
    ASSERT_NE(Object_FindByIndex(0), nullptr);
    ASSERT_GT(Object_Count(), 0);
    ASSERT_EQ(g_TimeLines.count, 1u);
    ASSERT_EQ(RoomList.count, 1u);
    // An instance of the first game's object type, freed with it.
    CInstance* inst = new CInstance(0, 0, 100301, 0, true);
    Instance_IdHashAdd(inst);
    ASSERT_EQ(Object_FindByIndex(0)->instances.count, 1);

    GameDataWriter second;
    second.AddCode("bvl_Script_s", {kExit});
    ASSERT_TRUE(Load(second)) << GameData_FailText();
    EXPECT_EQ(Object_Count(), 0);
    EXPECT_EQ(Object_FindByIndex(0), nullptr) << "no object type of the first file is left";
    EXPECT_EQ(Instance_FindById(100301), nullptr) << "its instances went with it";
    EXPECT_EQ(g_TimeLines.count, 0u);
    EXPECT_EQ(TimeLine_Find(0), nullptr);
    EXPECT_EQ(RoomList.count, 0u);
}

// A file's global scope is sized by its variable counts (up to 16 MB of slots): the next load releases it at once,
// so that loads one after another without a collection between them (a tool, a test or a fuzzer loading file
// after file) hold one game's globals, not every game's.
TEST_F(GameDataResetTest, NextLoadReleasesTheGlobalScope) {
    GameDataWriter small;
    small.AddCode("bvl_Script_s", {kExit});
    ASSERT_TRUE(Load(small)) << GameData_FailText();
    const int64_t base = MemoryManager::HeapBytesHeld();
    GameDataWriter large;
    large.AddCode("bvl_Script_s", {kExit});
    large.AddVariable("g");
    large.thirdVariableCount = kGlobalObjectSlotLimit;
    ASSERT_TRUE(Load(large)) << GameData_FailText();
    EXPECT_GE(MemoryManager::HeapBytesHeld() - base, int64_t(kGlobalObjectSlotLimit) * 16)
        << "the large file's global scope is its own";
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(Load(small)) << GameData_FailText();
        EXPECT_LT(MemoryManager::HeapBytesHeld() - base, int64_t(1) << 20) << "load " << i;
        ASSERT_TRUE(Load(large)) << GameData_FailText();
    }
}
