// Games run through the built player that draw rooms through views: each view's part of the room lands in its
// port, the draw events come in their fixed order with views on and off, the application surface is composed
// into a wider window with its aspect kept, cameras follow an instance, and the camera and view built-ins answer
// (and refuse) as they should.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datafile/GEN8.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/input/InputGame.h"

namespace fs = std::filesystem;

namespace {

// Draw event numbers.
constexpr int kDraw = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kGuiBegin = 74, kGuiEnd = 75, kPreDraw = 76,
              kPostDraw = 77;

const std::string kRaw = "#asm\n";

struct ViewGame {
    uint32_t windowW = 200, windowH = 100;
    int32_t roomW = 200, roomH = 100;
    bool views = false;
    std::vector<RoomViewSpec> viewSpecs;
    uint32_t windowFlags = 0;
    // (event type, number) -> script text of the one object.
    std::map<std::pair<uint32_t, uint32_t>, std::string> events;
    int32_t instanceX = 0, instanceY = 0;
    // Script code blocks (assembler text with .script), numbered from 0 in their order.
    std::string scripts;
};

class ViewGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_views");
    }
    void TearDown() override { fs::remove_all(dir_); }

    EntryRunResult Run(const ViewGame& g, std::vector<std::string> env = {}) {
        GameDataWriter w;
        w.general.gameName = "ViewGame";
        w.general.windowWidth = g.windowW;
        w.general.windowHeight = g.windowH;
        w.general.windowFlags |= g.windowFlags;
        std::string text;
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> labels;
        int n = 0;
        try {
            for (const auto& [key, script] : g.events) {
                const std::string label = "ev_" + std::to_string(n++);
                // A script of assembler text (the counting helpers) stands as it is.
                const bool raw = script.rfind(kRaw, 0) == 0;
                text += ".code " + label + "\n" + (raw ? script.substr(kRaw.size()) : ScriptText::Body(script));
                labels.push_back({key, label});
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        text += g.scripts;
        std::string error;
        std::map<std::string, int> code;
        if (!Assembler_Assemble(text, w, &error, &code)) {
            ADD_FAILURE() << error << "\n" << text;
            return {};
        }
        ObjectSpec o;
        o.name = "obj_view";
        for (const auto& [key, label] : labels)
            o.events.push_back({key.first, key.second, code[label]});
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_view";
        room.width = g.roomW;
        room.height = g.roomH;
        room.enableViews = g.views;
        room.views = g.viewSpecs;
        room.instances = {{g.instanceX, g.instanceY, 0, 100001}};
        room.creationOrder = {100001};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        const std::string path = (dir_ / "view.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        env.push_back("TAVELL_TEST_FRAME=" + FramePath());
        env.push_back("TAVELL_GL_DEBUG=1");
        env.push_back("HOME=" + dir_.string());
        return EntryRun({"-noaudio", "-game", path}, dir_, env);
    }
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }
    PlayerFrame Frame() const { return PlayerFrame_Read(FramePath()); }

    static void ExpectClean(const EntryRunResult& r) {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    }

    fs::path dir_;
};

// The room's left half red (0-99) and its right half blue (100-199).
const char* const kTwoHalves = "draw_rectangle_colour(0, 0, 99, 99, 255, 255, 255, 255, false)\n"
                               "draw_rectangle_colour(100, 0, 199, 99, 16711680, 16711680, 16711680, 16711680, "
                               "false)";

// Frames counted in the Step, which ends the game at the given frame (extra assembler text runs before).
ViewGame Counting(int frames, const std::string& extra = "") {
    ViewGame g;
    g.events[{EVENT_CREATE, 0}] = "frames = 0";
    g.events[{EVENT_STEP, 0}] = kRaw + extra + Asm_Count("frames") + Asm_EndAt("frames", frames, "go_on");
    return g;
}

// The Draw event draws the script, except while the GUI pass runs (between Draw GUI Begin and Draw GUI End), whose
// walk of GUI-space layers may run it again.
void DrawOutsideGui(ViewGame& g, const std::string& script) {
    std::string& create = g.events[{EVENT_CREATE, 0}];
    create += create.rfind(kRaw, 0) == 0 ? "    push.i 0\n    conv.i.v\n    pop.v.v global.gui\n" : "\ngui = 0";
    g.events[{EVENT_DRAW, kGuiBegin}] = "gui = 1";
    g.events[{EVENT_DRAW, kGuiEnd}] = "gui = 0";
    g.events[{EVENT_DRAW, kDraw}] =
        kRaw + "    push.v global.gui\n    push.i 0\n    set.i.v eq\n    bf in_gui\n" + ScriptText::Body(script) +
        "in_gui:\n";
}

TEST_F(ViewGameRun, TwoViewsDrawEachTheirPartOfTheRoomIntoTheirPorts) {
    ViewGame g = Counting(3);
    DrawOutsideGui(g, kTwoHalves);
    // The room's halves swapped: view 0 shows the right half in the left port, view 1 the left half in the right.
    g.views = true;
    g.viewSpecs = {RoomView(100, 0, 100, 100, 0, 0, 100, 100), RoomView(0, 0, 100, 100, 100, 0, 100, 100)};
    EntryRunResult r = Run(g);
    ExpectClean(r);
    const PlayerFrame f = Frame();
    ASSERT_EQ(f.width, 200u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 2, 2, 98, 98, 0xFF0000)) << "the right half in view 0's port";
    EXPECT_TRUE(PlayerFrame_Block(f, 102, 2, 198, 98, 0x0000FF)) << "the left half in view 1's port";

    // A zoomed view: a quarter of the red half fills the whole window.
    g.viewSpecs = {RoomView(0, 0, 50, 25, 0, 0, 200, 100)};
    r = Run(g);
    ExpectClean(r);
    EXPECT_TRUE(PlayerFrame_Block(Frame(), 0, 0, 200, 100, 0x0000FF)) << "view 0 shows only red";

    // Views off: the whole room over the whole application surface.
    g.views = false;
    r = Run(g);
    ExpectClean(r);
    EXPECT_TRUE(PlayerFrame_Block(Frame(), 2, 2, 98, 98, 0x0000FF));
    EXPECT_TRUE(PlayerFrame_Block(Frame(), 102, 2, 198, 98, 0xFF0000));
}

TEST_F(ViewGameRun, TheDrawEventsComeInTheirOrderPerViewAndOnce) {
    ViewGame g;
    g.events[{EVENT_DRAW, kPreDraw}] = kRaw + Asm_Print("pre draw {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kDrawBegin}] = kRaw + Asm_Print("draw begin {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kDraw}] = kRaw + Asm_Print("draw {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kDrawEnd}] = kRaw + Asm_Print("draw end {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kPostDraw}] = kRaw + Asm_Print("post draw {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kGuiBegin}] = kRaw + Asm_Print("gui begin {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kDrawGui}] = kRaw + Asm_Print("gui {0}", {Asm_Builtin("view_current")});
    g.events[{EVENT_DRAW, kGuiEnd}] =
        kRaw + Asm_Print("gui end {0}", {Asm_Builtin("view_current")}) + Asm_Call("game_end", {});
    g.views = true;
    RoomViewSpec hidden = RoomView(0, 0, 10, 10, 0, 0, 10, 10);
    hidden.visible = false;
    g.viewSpecs = {RoomView(0, 0, 100, 100, 0, 0, 100, 100), hidden, RoomView(100, 0, 100, 100, 100, 0, 100, 100)};
    EntryRunResult r = Run(g);
    ExpectClean(r);
    // After the view loop the current view index stays at the last slot until the frame ends.
    const std::vector<std::string> viewsOn = {"pre draw 0\n",  "draw begin 0\n", "draw 0\n",  "draw end 0\n",
                                              "draw begin 2\n", "draw 2\n",       "draw end 2\n", "post draw 7\n",
                                              "gui begin 7\n",  "gui 7\n",        "gui end 7\n"};
    for (size_t p : EntryRun_FindInOrder(r.output, viewsOn))
        EXPECT_NE(p, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("draw 1\n"), std::string::npos) << "a hidden view draws nothing\n" << r.output;
    EXPECT_EQ(r.output.find("draw begin 0\n", r.output.find("draw begin 0\n") + 1), std::string::npos) << r.output;

    g.views = false;
    r = Run(g);
    ExpectClean(r);
    for (size_t p : EntryRun_FindInOrder(r.output, {"pre draw 0\n", "draw begin 0\n", "draw 0\n", "draw end 0\n",
                                                    "post draw 0\n", "gui begin 0\n", "gui 0\n", "gui end 0\n"}))
        EXPECT_NE(p, std::string::npos) << r.output;
}

TEST_F(ViewGameRun, AnApplicationSurfaceKeepsItsAspectInAWiderWindow) {
    // The application surface exists from the first drawn frame on; from the second Step it is asked to be
    // 640 x 480, which it becomes at the start of the next drawn frame.
    ViewGame g = Counting(4, "    push.v global.frames\n    push.i 1\n    set.i.v ge\n    bf no_resize\n" +
                                 Asm_Call("surface_resize", {Asm_Builtin("application_surface"), Asm_Num(640),
                                                             Asm_Num(480)}) +
                                 "no_resize:\n");
    g.windowW = 1000;
    g.windowH = 480;
    g.roomW = 640;
    g.roomH = 480;
    g.windowFlags = kWindowFlag_KeepAspect;
    DrawOutsideGui(g, "draw_rectangle_colour(0, 0, 640, 480, 65280, 65280, 65280, 65280, false)");
    EntryRunResult r = Run(g);
    ExpectClean(r);
    const PlayerFrame f = Frame();
    ASSERT_EQ(f.width, 1000u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 180, 480, 0x000000)) << "the left bar keeps the clear colour";
    EXPECT_TRUE(PlayerFrame_Block(f, 820, 0, 1000, 480, 0x000000)) << "the right bar keeps the clear colour";
    EXPECT_TRUE(PlayerFrame_Block(f, 181, 1, 819, 479, 0x00FF00)) << "the surface between them";
}

// The Step's drawing at frame n (counted in global.frames): the script runs only in that frame.
std::string AtFrame(int n, const std::string& script, const std::string& label) {
    return "    push.v global.frames\n    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" +
           ScriptText::Body(script) + label + ":\n";
}

TEST_F(ViewGameRun, AGameDrawsIntoTheApplicationSurfaceResizesItAndReadsItBack) {
    // The surface exists from the first drawn frame on. Frame 2 draws into it outside the drawing, reads it back
    // and asks for half its size, which it has from the start of that frame's drawing; frame 3 draws into the
    // smaller surface and reads it back; the frame drawn then shows it stretched over the window. The room clears
    // only the window (views off), so what the Steps drew is what the frames show.
    ViewGame g;
    g.events[{EVENT_CREATE, 0}] = "frames = 0";
    g.events[{EVENT_STEP, 0}] =
        kRaw + Asm_Count("frames") + Asm_Builtin("application_surface") + "    pop.v.v global.app\n" +
        AtFrame(2,
                "surface_set_target(app)\n"
                "draw_clear(65280)\n"
                "draw_rectangle_colour(10, 10, 29, 29, 255, 255, 255, 255, false)\n"
                "surface_reset_target()\n"
                "print(surface_get_width(app))\n"
                "print(surface_getpixel(app, 5, 5))\n"
                "print(surface_getpixel(app, 20, 20))\n"
                "print(surface_getpixel(app, 199, 99))\n"
                "surface_resize(app, 100, 50)\n"
                "print(surface_get_width(app))",
                "not_two") +
        AtFrame(3,
                "print(surface_get_width(app))\n"
                "print(surface_get_height(app))\n"
                "surface_set_target(app)\n"
                "draw_clear(16711680)\n"
                "draw_rectangle_colour(0, 0, 9, 9, 16777215, 16777215, 16777215, 16777215, false)\n"
                "surface_reset_target()\n"
                "print(surface_getpixel(app, 5, 5))\n"
                "print(surface_getpixel(app, 99, 49))",
                "not_three") +
        Asm_EndAt("frames", 4, "go_on");
    EntryRunResult r = Run(g);
    ExpectClean(r);
    // Green with a red square at full size; the size asked for waits for the next drawn frame; then blue with a
    // white corner at half size.
    for (size_t p : EntryRun_FindInOrder(r.output, {"200\n", "65280\n", "255\n", "65280\n", "200\n", "100\n",
                                                    "50\n", "16777215\n", "16711680\n"}))
        EXPECT_NE(p, std::string::npos) << r.output;
    const PlayerFrame f = Frame();
    ASSERT_EQ(f.width, 200u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 20, 20, 0xFFFFFF)) << "the white corner, doubled";
    EXPECT_TRUE(PlayerFrame_Block(f, 20, 0, 200, 100, 0xFF0000)) << "the blue right of the corner, doubled";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 20, 20, 100, 0xFF0000)) << "the blue below the corner, doubled";
}

TEST_F(ViewGameRun, ACameraFollowsItsInstanceInsideTheRoom) {
    ViewGame g = Counting(3);
    g.roomW = 400;
    g.roomH = 100;
    g.instanceX = 390;
    g.instanceY = 50;
    g.views = true;
    RoomViewSpec v = RoomView(0, 0, 100, 100, 0, 0, 200, 100);
    v.object = 0;  // follows obj_view
    v.hborder = 20;
    v.vborder = 20;
    g.viewSpecs = {v};
    // The view jumps (speed -1) to the room's right edge: x = 400 - 100.
    g.events[{EVENT_DRAW, kDrawGui}] = "print(camera_get_view_x(view_get_camera(0)))\nprint(camera_get_view_y(view_get_camera(0)))";
    EntryRunResult r = Run(g);
    ExpectClean(r);
    EXPECT_NE(r.output.find("\n300\n0\n"), std::string::npos) << r.output;
}

TEST_F(ViewGameRun, CameraAndViewBuiltInsAnswer) {
    ViewGame g;
    g.views = true;
    g.viewSpecs = {RoomView(0, 0, 100, 100, 10, 20, 100, 100)};
    g.events[{EVENT_CREATE, 0}] = R"(
c = camera_create_view(1, 2, 30, 40)
print(camera_get_view_x(c))
print(camera_get_view_y(c))
print(camera_get_view_width(c))
print(camera_get_view_height(c))
print(camera_get_view_speed_x(c))
print(camera_get_view_target(c))
d = camera_create()
print(camera_get_view_speed_y(d))
camera_set_view_target(d, 3)
print(camera_get_view_target(d))
camera_destroy(d)
print(camera_get_view_x(d))
print(camera_set_view_pos(d, 1, 1))
print(view_get_xport(12))
print(view_get_yport(0))
print(view_get_visible(0))
view_set_visible(0, 0.5)
print(view_get_visible(0))
view_set_visible(0, 1.5)
print(view_get_visible(0))
camera_set_default(c)
print(camera_get_default())
camera_destroy(c)
print(camera_get_default())
print(camera_get_proj_mat(view_get_camera(0)))
game_end()
)";
    EntryRunResult r = Run(g);
    ExpectClean(r);
    // Speeds -1 for camera_create_view, 0 for camera_create; a destroyed camera answers -1; view 12 reads view 0;
    // 0.5 rounds to 0 (hidden) and 1.5 to 2 (shown); the default camera gone, camera_get_default is -1.
    const std::vector<std::string> lines = {"\n1\n2\n30\n40\n-1\n-1\n0\n", "\n-1\n-1\n10\n20\n1\n0\n1\n",
                                            "\n-1\n"};
    for (size_t p : EntryRun_FindInOrder(r.output, lines))
        EXPECT_NE(p, std::string::npos) << r.output;
    // The target, an object index, comes back as an instance handle.
    EXPECT_NE(r.output.find("\n0\nref instance 3\n"), std::string::npos) << r.output;
    // The projection of a 100 x 100 view comes back with its second column negated.
    EXPECT_NE(r.output.find("[ 0.02,0,0,0,0,-0.02,0,0,0,0,"), std::string::npos) << r.output;
}

TEST_F(ViewGameRun, RefusedCameraCallsEndTheGameWithTheirMessage) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"camera_create(1)", "camera_create() - doesn't take any arguments"},
        {"camera_create_view(0, 0, 10)", "camera_create_view() - must have at least 4 arguments"},
        {"camera_get_view_x()", "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_view_mat(camera_create(), array_create(15))",
         "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_proj_mat(camera_create(), 3)",
         "camera_set_proj_mat() - array invalid (has it been created properly?)"},
        {"camera_copy_transforms(99, camera_create())", "camera_copy_transforms() - camera to copy to doesn't exist"},
        {"camera_copy_transforms(camera_create(), 99)",
         "camera_copy_transforms() - camera to copy from doesn't exist"},
        {"c = camera_create()\ncamera_copy_transforms(c, c)",
         "camera_copy_transforms() - source and destination cameras are the same"},
        {"camera_set_begin_script(camera_create(), \"text\")", "camera_set_begin_script :: invalid script reference"},
        {"surface_set_target(surface_create(8, 8))",
         "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}"},
    };
    for (const auto& [script, message] : refusals) {
        ViewGame g;
        // The surface left set is only seen after the Post Draw pass: it is set in the Draw event.
        const bool inDraw = script.rfind("surface_set_target", 0) == 0;
        g.events[{EVENT_DRAW, kDraw}] = inDraw ? script : "print(\"drawn\")";
        if (!inDraw)
            g.events[{EVENT_CREATE, 0}] = script;
        EntryRunResult r = Run(g);
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        if (!inDraw)
            EXPECT_EQ(r.output.find("drawn"), std::string::npos) << script << "\n" << r.output;
    }
}

// A script of the game: its code block, declared as a script; scripts are numbered from 0 in their order.
std::string Script(const std::string& name, const std::string& body) {
    return ".code bvl_Script_" + name + "\n.script bvl_Script_" + name + "\n" + ScriptText::Body(body);
}

TEST_F(ViewGameRun, ACameraScriptMayDestroyItsOwnCamera) {
    // The script marks its camera for a rebuild and destroys it; what ran the script uses the camera no further. An
    // update script drops the camera once. A begin script hands its view (or the default) to a new camera with the
    // same script and moves the old camera onto the room's right half first: the view then draws through the view
    // set up before it, the whole room, and not through the freed camera.
    struct Case {
        const char* what;
        bool views;
        std::string create;
        bool outsideViewEvent;
        std::string script;
        bool replaces;
    };
    const std::string drop = "camera_set_view_pos(view_get_camera(0), 5, 5)\ncamera_destroy(view_get_camera(0))\n"
                             "print(\"dropped\")";
    const std::string replaceView = "n = camera_create_view(0, 0, 100, 100)\ncamera_set_begin_script(n, 0)\n"
                                    "camera_set_view_pos(view_get_camera(0), 100, 0)\n"
                                    "camera_destroy(view_get_camera(0))\nview_set_camera(0, n)";
    const std::string replaceDefault = "n = camera_create()\ncamera_set_begin_script(n, 0)\n"
                                       "camera_set_view_pos(camera_get_default(), 100, 0)\n"
                                       "camera_destroy(camera_get_default())\ncamera_set_default(n)";
    const std::vector<Case> cases = {
        {"update script, run by the camera update of the drawing", true,
         "camera_set_update_script(view_get_camera(0), 0)", false, drop, false},
        {"update script, run by the outside-view events for a camera marked for a rebuild", true,
         "camera_set_update_script(view_get_camera(0), 0)\ncamera_set_view_pos(view_get_camera(0), 1, 1)", true,
         drop, false},
        {"begin script of a view's camera", true, "camera_set_begin_script(view_get_camera(0), 0)", false,
         replaceView, true},
        {"begin script of the default camera, views off", false, "camera_set_begin_script(camera_get_default(), 0)",
         false, replaceDefault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewGame g = Counting(4);
        g.views = c.views;
        g.viewSpecs = {RoomView(0, 0, 100, 100, 0, 0, 200, 100)};
        g.scripts = Script("camera", c.script);
        g.events[{EVENT_CREATE, 0}] += "\n" + c.create;
        if (c.outsideViewEvent)
            g.events[{EVENT_OTHER, 40}] = "print(\"outside\")";
        DrawOutsideGui(g, kTwoHalves);
        EntryRunResult r = Run(g);
        ExpectClean(r);
        if (c.replaces) {
            const PlayerFrame f = Frame();
            ASSERT_EQ(f.width, 200u) << r.output;
            EXPECT_TRUE(PlayerFrame_Block(f, 2, 2, 98, 98, 0x0000FF)) << "the room's left half on the left";
            EXPECT_TRUE(PlayerFrame_Block(f, 102, 2, 198, 98, 0xFF0000)) << "its right half on the right";
        } else {
            EXPECT_NE(r.output.find("dropped"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("dropped", r.output.find("dropped") + 1), std::string::npos)
                << "the script ran once, with its camera\n"
                << r.output;
        }
    }
}

TEST_F(ViewGameRun, AViewSpaceUILayerRunsTheCameraScriptsAroundItself) {
    // A layer named as a view-space UI layer is drawn inside the view's begin and end scripts, and runs them again
    // around itself, with views on (the view's camera) and off (the default camera); a room layer does not.
    struct Case {
        const char* what;
        bool views;
        std::string camera;
        std::string layerName;
        int runsPerFrame;
    };
    const std::vector<Case> cases = {
        {"views on", true, "view_get_camera(0)", "hud_gui_layer", 2},
        {"views off", false, "camera_get_default()", "hud_gui_layer", 2},
        {"a room layer", true, "view_get_camera(0)", "hud", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewGame g = Counting(3);
        g.views = c.views;
        g.viewSpecs = {RoomView(0, 0, 200, 100, 0, 0, 200, 100)};
        g.scripts = Script("cam_begin", "print(\"cam begin\")") + Script("cam_end", "print(\"cam end\")");
        g.events[{EVENT_CREATE, 0}] += "\nlayer_create(0, \"" + c.layerName + "\")\ncamera_set_begin_script(" +
                                       c.camera + ", 0)\ncamera_set_end_script(" + c.camera + ", 1)";
        EntryRunResult r = Run(g);
        ExpectClean(r);
        auto count = [&](const std::string& needle) {
            int n = 0;
            for (size_t at = r.output.find(needle); at != std::string::npos; at = r.output.find(needle, at + 1))
                ++n;
            return n;
        };
        std::string frame;
        for (int i = 0; i < c.runsPerFrame; ++i)
            frame = "cam begin\n" + frame + "cam end\n";
        const int begins = count("cam begin\n");
        EXPECT_GT(begins, 0) << r.output;
        EXPECT_EQ(count("cam end\n"), begins) << r.output;
        EXPECT_EQ(count("\n" + frame) * c.runsPerFrame, begins) << "nested per frame\n" << r.output;
    }
}

TEST_F(ViewGameRun, PortsOfNoSizeOfANegativeSizeOrPastTheIntegerRangeAreNotRefusedByTheRenderer) {
    // View 0's port comes from the room data, then the game's Create event may change the ports. The renderer is
    // never handed a viewport it refuses (which would leave the view drawing through the viewport set before it); a
    // view whose port covers no pixel of the application surface draws nothing there.
    const RoomViewSpec window = RoomView(0, 0, 100, 100, 0, 0, 200, 100);
    const RoomViewSpec huge = RoomView(0, 0, 100, 100, 2147483000, 0, 2147483000, 100);
    struct Case {
        const char* what;
        RoomViewSpec port;
        std::string create;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"no width", window, "view_set_wport(0, 0)", true},
        {"no height", window, "view_set_hport(0, 0)", true},
        {"a negative width beside another view", window, "view_set_visible(1, 1)\nview_set_wport(1, -100)", false},
        {"edge plus size past the 32-bit range", window,
         "view_set_xport(0, 2147483000)\nview_set_wport(0, 2147483000)", false},
        {"edge plus size past the 32-bit range in the room data", huge, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewGame g = Counting(3);
        g.views = true;
        RoomViewSpec hidden = RoomView(0, 0, 100, 100, 0, 0, 100, 100);
        hidden.visible = false;
        g.viewSpecs = {c.port, hidden};
        g.events[{EVENT_CREATE, 0}] += "\n" + c.create;
        DrawOutsideGui(g, kTwoHalves);
        EntryRunResult r = Run(g);
        ExpectClean(r);
        const PlayerFrame f = Frame();
        ASSERT_EQ(f.width, 200u) << r.output;
        if (c.empty)
            EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 200, 100, 0x000000)) << "nothing drawn over the clear colour";
    }
}

}  // namespace
