// Two loads in one process: the object types, rooms and timelines of the first file are gone after loading a
// second file that has none.
#include "GameDataTest.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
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
