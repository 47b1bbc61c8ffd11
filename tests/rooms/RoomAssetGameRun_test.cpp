// The room-order and room-asset built-ins in games run through the built player: a persistent controller walks the
// room order (also from a room added at run time), changes a room asset before it enters the room and finds the
// changes there, and makes one room a copy of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class RoomAssetGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_room_assets");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a game of a persistent controller (object 0) whose events run the script texts and a plain object (1)
    // without events, in the rooms given (room order 0, 1, ...).
    // With frames, the game ends once that many frames are drawn, the last kept as frame.ppm.
    EntryRunResult RunRooms(const std::vector<RoomRunEvent>& events, const std::vector<RoomSpec>& rooms,
                            int frames = 0) {
        GameDataWriter w;
        w.general.gameName = "roomassets";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        if (!RoomRun_AddControllerAndPlain(w, events)) return {};
        RoomRun_AddRooms(w, rooms);
        const std::string path = (dir_ / "rooms.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> env;
        if (frames > 0)
            env = {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames),
                   "TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string()};
        return EntryRun({"-noaudio", "-game", path}, dir_, env);
    }
    static RoomSpec Room(const std::string& name) {
        RoomSpec room;
        room.name = name;
        room.width = 64;
        room.height = 48;
        return room;
    }
    fs::path dir_;
};

// Sets alarm n of the instance to fire at the next frame.
std::string AlarmNext(int n) {
    return "asm push.i 1\nasm conv.i.v\nasm push.i " + std::to_string(n) + "\nasm pop.v.v self.alarm[]\n";
}

// Prints a built-in variable of the instance.
std::string PrintBuiltin(const std::string& name) {
    return "asm push.v builtin." + name + "\nasm call.i show_debug_message 1\nasm popz.v\n";
}

// room_next and room_previous answer the neighbours in the room order and -1 past its ends; a room added at run
// time is in no entry, so the scans end at their last step (the second entry forwards, the next-to-last
// backwards). room_goto_next and room_goto_previous go to the same rooms, and going back from the first room is
// an error that ends the game.
TEST_F(RoomAssetGameRun, TheRoomOrderIsWalkedByItsNeighboursAndEndsAtTheFirstRoom) {
    const std::string create = R"(
print(room_next(0))
print(room_previous(0))
print(room_next(1))
print(room_previous(1))
print(room_next(2))
print(room_previous(2))
added = room_add()
print(added)
print(room_next(added))
print(room_previous(added))
room_goto_next()
)" + AlarmNext(5);
    const EntryRunResult r = RunRooms(
        {{EVENT_CREATE, 0, create},
         {EVENT_ALARM, 5, PrintBuiltin("room") + "room_goto_next()\n" + AlarmNext(4)},
         {EVENT_ALARM, 4, PrintBuiltin("room") + "room_goto_previous()\n" + AlarmNext(3)},
         {EVENT_ALARM, 3, PrintBuiltin("room") + "room_goto(added)\n" + AlarmNext(2)},
         {EVENT_ALARM, 2, PrintBuiltin("room") + "room_goto_previous()\n" + AlarmNext(1)},
         {EVENT_ALARM, 1, PrintBuiltin("room") + "room_goto_previous()\n" + AlarmNext(0)},
         {EVENT_ALARM, 0, PrintBuiltin("room") + "print(\"back at the first\")\nroom_goto_previous()\n"
                                                 "print(\"not reached\")\n"}},
        {[] {
             RoomSpec r = Room("rm_a");
             r.instances = {{0, 0, 0, 100001}};
             r.creationOrder = {100001};
             return r;
         }(),
         Room("rm_b"), Room("rm_c")});
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"ref room rm_b", "ref room -1", "ref room rm_c", "ref room rm_a", "ref room -1",
                            "ref room rm_b", "ref room __newroom3", "ref room rm_b", "ref room rm_b"});
    // The rooms entered.
    RoomRun_ExpectBlock(r, {"**********************************.", "ref room rm_b", "ref room rm_c", "ref room rm_b",
                            "ref room __newroom3", "ref room rm_b", "ref room rm_a", "back at the first"});
    EXPECT_NE(r.output.find("Moving to previous room before the first room."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// A room asset changed before the room is entered: the room then has the new size, views on with the port set on
// view 2 and the camera set for it (a copy of it: the room's views get cameras of their own), and it keeps its
// instances once made persistent. A view outside 0..7 changes nothing; the background colour setters are stubs
// that answer 0.
TEST_F(RoomAssetGameRun, ARoomAssetChangedBeforeItIsEnteredIsEnteredChanged) {
    const std::string create = R"(
room_set_width(1, 200)
room_set_height(1, 150)
room_set_persistent(1, true)
room_set_view_enabled(1, true)
room_set_viewport(1, 2, true, 10, 20, 30, 40)
room_set_viewport(1, -1, true, 1, 1, 1, 1)
room_set_viewport(1, 8, true, 1, 1, 1, 1)
print(room_get_viewport(1, 2))
print(room_get_viewport(1, 0))
cam = camera_create_view(5, 6, 30, 40)
room_set_camera(1, 2, cam)
print(cam)
print(room_get_camera(1, 2))
print(room_set_background_colour(1, 255, true))
print(room_set_background_color(1, 255, true))
room_goto(1)
)" + AlarmNext(3);
    const std::string inB = PrintBuiltin("room_width") + PrintBuiltin("room_height") +
                            PrintBuiltin("view_enabled") + R"(
print(view_get_visible(2))
print(view_get_xport(2))
print(view_get_yport(2))
print(view_get_wport(2))
print(view_get_hport(2))
print(camera_get_view_x(view_get_camera(2)))
print(camera_get_view_height(view_get_camera(2)))
instance_create_depth(0, 0, 0, 1)
print(instance_number(1))
room_goto(0)
)" + AlarmNext(2);
    const EntryRunResult r =
        RunRooms({{EVENT_CREATE, 0, create},
                  {EVENT_ALARM, 3, inB},
                  {EVENT_ALARM, 2, "print(instance_number(1))\nroom_goto(1)\n" + AlarmNext(1)},
                  {EVENT_ALARM, 1,
                   "print(instance_number(1))\nprint(struct_get(room_get_info(1, false), \"persistent\"))\n"
                   "game_end()"}},
                 {[] {
                      RoomSpec r = Room("rm_a");
                      r.instances = {{0, 0, 0, 100001}};
                      r.creationOrder = {100001};
                      return r;
                  }(),
                  Room("rm_b")});
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("\n[ 1,10,20,30,40 ]\n[ 0,0,0,640,480 ]\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::istringstream after(r.output.substr(at));
    std::string line, cam, got;
    std::getline(after, line);
    std::getline(after, line);
    std::getline(after, line);
    std::getline(after, cam);
    std::getline(after, got);
    EXPECT_EQ(cam, got) << "room_get_camera answers the camera room_set_camera set\n" << r.output;
    RoomRun_ExpectBlock(r, {"0", "0", "**********************************.", "Entering main loop.",
                            "**********************************.", "200", "150", "1", "1", "10", "20", "30", "40",
                            "5", "40", "1", "0", "1", "1", "###game_end###0"});
}

// room_assign makes the destination a copy of the source that keeps its own name and place in the room order: the
// destination is entered with the source's size; a missing room is refused.
TEST_F(RoomAssetGameRun, AnAssignedRoomIsACopyOfItsSourceUnderItsOwnName) {
    const std::string create = R"(
room_assign(1, 2)
print(room_get_name(1))
print(room_get_name(2))
print(struct_get(room_get_info(1, false), "width"))
print(room_next(0))
room_goto(1)
)" + AlarmNext(1);
    RoomSpec a = Room("rm_a"), b = Room("rm_b"), c = Room("rm_c");
    a.instances = {{0, 0, 0, 100001}};
    a.creationOrder = {100001};
    c.width = 300;
    c.height = 200;
    const EntryRunResult r = RunRooms(
        {{EVENT_CREATE, 0, create},
         {EVENT_ALARM, 1, PrintBuiltin("room") + PrintBuiltin("room_width") + PrintBuiltin("room_height") +
                              "print(room_get_name(1))\nroom_assign(1, 7)\nprint(\"not reached\")\n"}},
        {a, b, c});
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"rm_b", "rm_c", "300", "ref room rm_b", "**********************************.",
                            "Entering main loop.", "**********************************.", "ref room rm_b", "300",
                            "200", "rm_b"});
    EXPECT_NE(r.output.find("room_assign argument 2 invalid reference to (room) - requested 7 max is 3"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// The source's instances come to life in the destination when it is entered, once each, as in any room: none of
// them lives while another room runs, where instance_number, instance_exists and the layers would meet it.
TEST_F(RoomAssetGameRun, AnAssignedRoomsInstancesLiveOnlyWhenItIsEntered) {
    const std::string create = R"(
room_assign(1, 2)
print(instance_number(1))
print(instance_exists(100005))
room_goto(1)
)" + AlarmNext(1);
    RoomSpec a = Room("rm_a"), b = Room("rm_b"), c = Room("rm_c");
    a.instances = {{0, 0, 0, 100001}};
    a.creationOrder = {100001};
    c.instances = {{5, 5, 1, 100005}, {9, 5, 1, 100006}};
    c.creationOrder = {100005, 100006};
    const EntryRunResult r = RunRooms(
        {{EVENT_CREATE, 0, create},
         {EVENT_ALARM, 1, "print(instance_number(1))\nprint(instance_exists(100005))\n"
                          "print(variable_instance_get(100006, \"x\"))\nroom_goto(0)\n" + AlarmNext(0)},
         {EVENT_ALARM, 0, "print(instance_number(1))\ngame_end()"}},
        {a, b, c});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"0", "0"});
    RoomRun_ExpectBlock(r, {"**********************************.", "2", "1", "9", "0", "###game_end###0"});
    EXPECT_EQ(r.output.find("multiple times"), std::string::npos) << r.output;
}

// The cameras made for an assigned room's views stay with it when the room that assigned it ends, as a duplicate's
// do: the destination is entered with its views' cameras, a view 32 wide as in the source.
TEST_F(RoomAssetGameRun, AnAssignedRoomKeepsTheCamerasOfItsViews) {
    const std::string create = R"(
room_assign(1, 2)
print(camera_get_view_width(room_get_camera(1, 0)))
room_goto(1)
)" + AlarmNext(1);
    RoomSpec a = Room("rm_a"), b = Room("rm_b"), c = Room("rm_c");
    a.instances = {{0, 0, 0, 100001}};
    a.creationOrder = {100001};
    c.enableViews = true;
    RoomViewSpec view;
    view.visible = true;
    view.wview = 32;
    c.views = {view};
    const EntryRunResult r =
        RunRooms({{EVENT_CREATE, 0, create},
                  {EVENT_ALARM, 1,
                   "print(camera_get_view_width(room_get_camera(1, 0)))\n"
                   "print(camera_get_view_width(view_get_camera(0)))\ngame_end()"}},
                 {a, b, c});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"32", "**********************************.", "Entering main loop.",
                            "**********************************.", "32", "32", "###game_end###0"});
}

// The id of the camera of an assigned room's view, kept by a game, still names that view's camera after the room is
// assigned again from another source: the camera then shows the new source's view (48 wide, not 32), the view
// keeps the id, and a camera the game makes afterwards is another camera.
TEST_F(RoomAssetGameRun, AKeptCameraIdOfAnAssignedRoomsViewOutlivesTheNextAssignment) {
    const std::string create = R"(
room_assign(1, 2)
kept = room_get_camera(1, 0)
print(camera_get_view_width(kept))
room_assign(1, 3)
now = room_get_camera(1, 0)
asm push.v global.now
asm push.v global.kept
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
print(camera_get_view_width(kept))
mine = camera_create_view(0, 0, 20, 10)
print(camera_get_view_width(kept))
print(camera_get_view_width(mine))
room_goto(1)
)" + AlarmNext(1);
    RoomSpec a = Room("rm_a"), b = Room("rm_b"), c = Room("rm_c"), d = Room("rm_d");
    a.instances = {{0, 0, 0, 100001}};
    a.creationOrder = {100001};
    for (auto [room, width] : {std::pair<RoomSpec*, int32_t>{&c, 32}, {&d, 48}}) {
        room->enableViews = true;
        RoomViewSpec view;
        view.visible = true;
        view.wview = width;
        room->views = {view};
    }
    const EntryRunResult r = RunRooms(
        {{EVENT_CREATE, 0, create},
         {EVENT_ALARM, 1, "print(camera_get_view_width(view_get_camera(0)))\ngame_end()"}},
        {a, b, c, d});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"32", "1", "48", "48", "20", "**********************************.", "Entering main loop.",
                            "**********************************.", "48", "###game_end###0"});
}

// Assigning a room over and over keeps the cameras flat: each assignment's cameras go with the asset it replaces,
// so a camera made afterwards takes a slot near the one a camera freed before took. A camera the game made and
// put into the asset's view, and one that the view of another room shows, stay; the destination is then entered
// with its views' cameras.
TEST_F(RoomAssetGameRun, AssigningARoomAgainReleasesTheCamerasOfTheAssetItReplaces) {
    std::string create = R"(
first = camera_create()
camera_destroy(first)
mine = camera_create_view(0, 0, 20, 10)
room_set_camera(1, 0, mine)
room_assign(1, 2)
shown = room_get_camera(1, 0)
room_set_camera(0, 0, shown)
)";
    for (int i = 0; i < 20; ++i) create += "room_assign(1, 2)\n";
    create += R"(
again = camera_create()
asm push.v global.again
asm push.v global.first
asm push.i 20
asm add.i.v
asm set.v.v lt
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
print(camera_get_view_width(mine))
print(camera_get_view_width(shown))
room_goto(1)
)" + AlarmNext(1);
    RoomSpec a = Room("rm_a"), b = Room("rm_b"), c = Room("rm_c");
    a.instances = {{0, 0, 0, 100001}};
    a.creationOrder = {100001};
    c.enableViews = true;
    RoomViewSpec view;
    view.visible = true;
    view.wview = 32;
    c.views = {view};
    const EntryRunResult r = RunRooms(
        {{EVENT_CREATE, 0, create},
         {EVENT_ALARM, 1, "print(camera_get_view_width(view_get_camera(0)))\ngame_end()"}},
        {a, b, c});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"1", "20", "32", "**********************************.", "Entering main loop.",
                            "**********************************.", "32", "###game_end###0"});
}

// A room whose asset was given views before it is entered draws through its visible views only: its red background
// fills the window through view 0 when room_set_viewport showed it, and nothing is drawn when it hid it.
TEST_F(RoomAssetGameRun, ARoomEnteredAfterItsViewportWasSetDrawsThroughItsVisibleViews) {
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "shown" : "hidden");
        const std::string create = std::string("room_set_view_enabled(1, true)\nroom_set_viewport(1, 0, ") +
                                   (visible ? "true" : "false") + ", 0, 0, 64, 48)\nroom_goto(1)\n";
        RoomSpec a = Room("rm_a"), b = Room("rm_b");
        a.instances = {{0, 0, 0, 100001}};
        a.creationOrder = {100001};
        b.layers = {RoomLayerSpec::Background("Back", 1, 100, 0xFF0000FFu)};
        const EntryRunResult r = RunRooms({{EVENT_CREATE, 0, create}}, {a, b}, 3);
        GameRun_ExpectDrawn(r, dir_, {{0, 0, 64, 48, visible ? 0x0000FFu : 0u, "the room through view 0"}});
    }
}

}  // namespace
