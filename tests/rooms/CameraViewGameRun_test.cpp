// The camera and view built-ins in a game run through the built player: a camera made by the game is given begin,
// end and update scripts and put into a view, which runs them around its drawing while the camera is the active
// one; the camera's view matrix, its border, and the view's ports and surface are set and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class CameraViewGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_camera_view");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One instance whose events run the script texts, in a 64 x 48 room with views on: view 0 visible with the
    // port (0, 0, 64, 48), view 1 hidden. scripts is assembler text of further code entries (the first .script is
    // function 100000). The game ends when `frames` frames are drawn; with writeFrame the last is kept as frame.ppm.
    // adjust may change the room before it is written.
    EntryRunResult Run(const std::vector<RoomRunEvent>& events, const std::string& scripts, int frames,
                       bool writeFrame = false, const std::function<void(RoomSpec&)>& adjust = nullptr) {
        GameDataWriter w;
        w.general.gameName = "CameraView";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        ObjectSpec o;
        o.name = "obj_camera";
        if (!RoomRun_AddEvents(w, events, &o.events, scripts)) return {};
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_views";
        room.width = 64;
        room.height = 48;
        room.enableViews = true;
        RoomViewSpec shown, hidden;
        shown.visible = true;
        shown.wview = shown.wport = 64;
        shown.hview = shown.hport = 48;
        hidden.wport = 20;
        hidden.hport = 10;
        room.views = {shown, hidden};
        room.instances = {{0, 0, 0, 100001}};
        room.creationOrder = {100001};
        if (adjust) adjust(room);
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        const std::string game = (dir_ / "views.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> env = {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)};
        if (writeFrame) env.push_back("TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string());
        return EntryRun({"-noaudio", "-game", game}, dir_, env);
    }
    fs::path dir_;
};

// A script that prints the text and returns 0.
std::string SayScript(const std::string& name, const std::string& text) {
    return ".code bvl_Script_" + name + "\n.script bvl_Script_" + name + "\n" +
           ScriptText::Body("print(\"" + text + "\")\nasm push.i 0\nasm conv.i.v\nasm ret.v\n");
}

// The scripts and the view's camera: each frame the update script runs with the view's cameras, then the begin
// script, the drawing (where the view's camera is the active one) and the end script. camera_apply does not make
// a camera active.
TEST_F(CameraViewGameRun, AViewsCameraRunsItsScriptsAroundTheDrawingItIsActiveFor) {
    const std::string create = R"(
cam = camera_create_view(0, 0, 64, 48, 0, -1, -1, -1, 3, 7)
print(camera_get_view_border_y(cam))
print(camera_get_begin_script(cam))
print(camera_get_end_script(cam))
print(camera_get_update_script(cam))
camera_set_begin_script(cam, 0)
camera_set_end_script(cam, 1)
camera_set_update_script(cam, 2)
print(camera_get_begin_script(cam))
print(camera_get_end_script(cam))
print(camera_get_update_script(cam))
print(camera_get_view_mat(cam))
camera_set_view_pos(cam, 8, 4)
print(camera_get_view_mat(cam))
camera_set_view_pos(cam, 0, 0)
view_set_camera(0, cam)
asm push.i 0
asm conv.i.v
asm call.i view_get_camera 1
asm push.v global.cam
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
print("made")
)";
    const std::string step = R"(
print("step")
before = camera_get_active()
camera_apply(cam)
asm push.v global.before
asm call.i camera_get_active 0
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
)";
    const std::string draw = R"(
print("draw")
asm call.i camera_get_active 0
asm push.v global.cam
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
)";
    const std::string scripts =
        SayScript("begin", "begin") + SayScript("end", "end") + SayScript("update", "update");
    const EntryRunResult r =
        Run({{EVENT_CREATE, 0, create}, {EVENT_STEP, 0, step}, {EVENT_DRAW, 0, draw}}, scripts, 2);
    EXPECT_EQ(r.status, 0) << r.output;
    // The view matrix of a view centred on (32, 24): the look from (32, 24, -16000) towards the room plane.
    RoomRun_ExpectBlock(r, {"7", "-1", "-1", "-1", "0", "1", "2", "[ 1,0,0,0,0,1,0,0,0,0,1,0,-32,-24,16000,1 ]",
                            "[ 1,0,0,0,0,1,0,0,0,0,1,0,-40,-28,16000,1 ]", "1", "made"});
    RoomRun_ExpectBlock(r, {"Entering main loop.", "**********************************.", "step", "1", "update",
                            "begin", "draw", "1", "end", "step", "1", "update", "begin", "draw", "1", "end"});
}

// The view ports and surface: a port is set rounded to the nearest integer, ties to even; an index outside 0..7
// reads view 0; the surface id reads back as a surface handle, -1 when none.
TEST_F(CameraViewGameRun, ViewPortsAndSurfacesAreSetAndReadBack) {
    const std::string create = R"(
print(view_get_wport(0))
print(view_get_hport(0))
print(view_get_wport(1))
print(view_get_hport(1))
print(view_get_wport(12))
view_set_yport(1, 2.5)
print(view_get_yport(1))
view_set_yport(1, 3.5)
print(view_get_yport(1))
view_set_yport(-1, 6)
print(view_get_yport(0))
view_set_yport(0, 0)
print(view_get_surface_id(1))
s = surface_create(16, 16)
view_set_surface_id(1, s)
print(view_get_surface_id(1))
print(s)
view_set_surface_id(1, -1)
print(view_get_surface_id(1))
print("done")
game_end()
)";
    const EntryRunResult r = Run({{EVENT_CREATE, 0, create}}, "", 3);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"64", "48", "20", "10", "64", "2", "4", "6", "ref surface -1"});
    // The surface the view was given is the one made.
    const size_t at = r.output.find("ref surface -1\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::vector<std::string> after;
    size_t from = at;
    for (int i = 0; i < 4; ++i) {
        from = r.output.find('\n', from) + 1;
        after.push_back(r.output.substr(from, r.output.find('\n', from) - from));
    }
    EXPECT_EQ(after[0], after[1]) << r.output;
    EXPECT_EQ(after[2], "ref surface -1") << r.output;
    EXPECT_EQ(after[3], "done") << r.output;
}

// An update script given as a method lives through collections while its camera does. A view camera destroyed
// during play leaves its view drawn without a camera: none is active while it draws.
TEST_F(CameraViewGameRun, AMethodScriptOutlivesCollectionsAndADestroyedCameraLeavesItsView) {
    const std::string create = R"(
cam = camera_create_view(0, 0, 64, 48)
camera_set_update_script(cam, method(-1, 100000))
print(camera_get_update_script(cam))
view_set_camera(0, cam)
n = 0
gc_collect()
)";
    const std::string step = R"(
gc_collect()
asm push.v global.n
asm push.i 1
asm add.i.v
asm pop.v.v global.n
asm push.v global.n
asm push.i 2
asm set.i.v eq
asm bf kept
camera_destroy(cam)
print("destroyed")
asm kept:
)";
    const std::string draw = R"(
asm call.i camera_get_active 0
asm push.v global.cam
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
)";
    const EntryRunResult r = Run({{EVENT_CREATE, 0, create}, {EVENT_STEP, 0, step}, {EVENT_DRAW, 0, draw}},
                                 SayScript("update", "update"), 4);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"function update", "**********************************.", "Entering main loop.",
                            "**********************************.", "update", "1", "destroyed", "0", "0", "0"});
}

// A view given a surface draws into that surface instead of the window: the red square the instance draws through
// view 0 is not in the window until the GUI layer draws the surface beside it.
TEST_F(CameraViewGameRun, AViewWithASurfaceDrawsIntoIt) {
    const std::string create = "s = surface_create(64, 48)\nview_set_surface_id(0, s)\n";
    const std::string draw = "draw_set_colour(255)\ndraw_rectangle(0, 0, 15, 15, false)\n";
    const std::string gui = "draw_surface(s, 32, 16)\n";
    const EntryRunResult r = Run({{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}, {EVENT_DRAW, 64, gui}}, "", 2,
                                 true);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{34, 18, 46, 30, 0x0000FF, "the view's drawing, on the surface drawn at (32, 16)"},
                         {0, 0, 32, 16, 0, "nothing drawn into the window at the view's port"}});
}

// camera_apply makes a camera's view the one that later drawing goes through: a camera looking at the room from
// x 32 draws the rectangle at room x 32 at the window's left edge.
TEST_F(CameraViewGameRun, DrawingAfterCameraApplyGoesThroughThatCamera) {
    const std::string create = "cam = camera_create_view(32, 0, 64, 48)\n";
    const std::string draw = "camera_apply(cam)\ndraw_set_colour(255)\ndraw_rectangle(32, 0, 47, 15, false)\n";
    const EntryRunResult r = Run({{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}, "", 2, true);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{1, 1, 15, 15, 0x0000FF, "the rectangle at room x 32, seen from x 32"},
                         {17, 0, 64, 48, 0, "nothing where the room's own view would show it"}});
}

// The display is as large as the ports' far edges, and a port keeps its place in it: a single port that starts
// inside the window is drawn there, scaled by the window over the display, rather than with its left and top
// scaled out of the window.
TEST_F(CameraViewGameRun, APortAwayFromTheCornerIsDrawnAtItsPlace) {
    struct Case {
        int32_t x, y, w, h;
        const char* what;
    } cases[] = {
        {32, 24, 32, 24, "a port reaching the window's far corner, drawn as it is"},
        {16, 12, 16, 12, "a port reaching half the window's size, drawn twice as large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string draw = "draw_set_colour(255)\ndraw_rectangle(0, 0, 63, 47, false)\n";
        const EntryRunResult r = Run({{EVENT_DRAW, 0, draw}}, "", 2, true, [&](RoomSpec& room) {
            RoomViewSpec& v = room.views[0];
            v.wview = c.w;
            v.hview = c.h;
            v.xport = c.x;
            v.yport = c.y;
            v.wport = c.w;
            v.hport = c.h;
        });
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        GameRun_ExpectDrawn(r, dir_,
                            {{32, 24, 64, 48, 0x0000FF, "the view, in the window's bottom right quarter"},
                             {0, 0, 32, 48, 0, "nothing left of the port"},
                             {32, 0, 64, 24, 0, "nothing above the port"}});
    }
}

// A port that starts left of the origin: the ports' box, from that edge to the far edge at the display's width,
// is stretched over the application surface (64 / 96 here), and the port is placed at its x times that scale, so
// its left part lies left of the surface. The view of room x 0 to 95 is drawn from x -21 to 43: its red third is
// off the surface, its blue rest covers x 0 to 42, and the surface is empty to the right of it.
TEST_F(CameraViewGameRun, APortLeftOfTheOriginIsDrawnFromLeftOfTheSurface) {
    const std::string draw = "draw_rectangle_colour(0, 0, 31, 47, 255, 255, 255, 255, false)\n"
                             "draw_rectangle_colour(32, 0, 95, 47, 16711680, 16711680, 16711680, 16711680, false)\n";
    const EntryRunResult r = Run({{EVENT_DRAW, 0, draw}}, "", 2, true, [](RoomSpec& room) {
        room.width = 96;
        RoomViewSpec& v = room.views[0];
        v.wview = v.wport = 96;
        v.xport = -32;
    });
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{0, 0, 42, 48, 0xFF0000, "the view's blue part, from the surface's left edge"},
                         {44, 0, 64, 48, 0, "nothing right of the port"}});
}

// A camera script given as a script index, as a function id or as a method runs the same script: each form of the
// begin script prints "begin" as the view draws.
TEST_F(CameraViewGameRun, ACameraScriptRunsInEachOfItsForms) {
    for (const char* form : {"0", "100000", "method(-1, 100000)"}) {
        SCOPED_TRACE(form);
        const std::string create = std::string("cam = camera_create_view(0, 0, 64, 48)\n") +
                                   "camera_set_begin_script(cam, " + form + ")\nview_set_camera(0, cam)\n";
        const EntryRunResult r = Run({{EVENT_CREATE, 0, create}}, SayScript("begin", "begin"), 2);
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectBlock(r, {"Entering main loop.", "**********************************.", "begin", "begin"});
    }
}

}  // namespace
