// The start of the first room, in the order a game sees it: for each instance of the room's creation list in turn,
// its Pre-create event, its pre-creation code, its Create event and its creation code; then Game Start for every
// instance; then the room's creation code (run with event_type -2 and event_number -1); then Room Start for every
// instance. Two instances of one object, each with both codes, print what runs with their id.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace {

using RoomStartOrder = GameRun;

// Prints "> text" and self's id as a number.
std::string Say(const std::string& text) {
    return "    push.v self.id\n    conv.v.i\n    conv.i.v\n    push.s \"> " + text +
           " {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}

TEST_F(RoomStartOrder, InstancesAndTheirCodesThenGameStartRoomCodeAndRoomStart) {
    const std::string text = ".code a_pre\n" + Say("pre-create") + ".code a_create\n" + Say("create") +
                             ".code a_game\n" + Say("game start") + ".code a_room\n" + Say("room start") +
                             ".code a_step\n" + gamesrc::End() + ".code pre1\n" + Say("pre-creation code") +
                             ".code code1\n" + Say("creation code") + ".code pre2\n" + Say("pre-creation code") +
                             ".code code2\n" + Say("creation code") +
                             ".code room_code\n    push.v builtin.event_number\n    push.v builtin.event_type\n"
                             "    push.s \"> room creation code {0} {1}\"\n    conv.s.v\n"
                             "    call.i show_debug_message 3\n    popz.v\n";
    GameDataWriter w;
    w.general.gameName = "RoomStartOrder";
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error;
    ObjectSpec a;
    a.name = "obj_a";
    a.events = {{14, 0, code["a_pre"]}, {0, 0, code["a_create"]}, {7, 2, code["a_game"]},
                {7, 4, code["a_room"]}, {3, 0, code["a_step"]}};
    ObjectChunk_Add(w, {a});
    RoomSpec room;
    room.name = "rm";
    room.width = 64;
    room.height = 48;
    room.creationCode = code["room_code"];
    RoomInstanceSpec first{10, 10, 0, 100001, code["code1"]};
    first.preCreationCode = code["pre1"];
    RoomInstanceSpec second{20, 20, 0, 100002, code["code2"]};
    second.preCreationCode = code["pre2"];
    room.instances = {first, second};
    room.creationOrder = {100001, 100002};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100002;
    const std::string game = (dir / "start.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    const EntryRunResult r = Play(game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"pre-create 100001", "pre-creation code 100001", "create 100001",
                                        "creation code 100001", "pre-create 100002", "pre-creation code 100002",
                                        "create 100002", "creation code 100002", "game start 100001",
                                        "game start 100002", "room creation code -2 -1", "room start 100001",
                                        "room start 100002"}))
        << r.output;
}

}  // namespace
