// The Other events that an instance's box raises against the room and the views, in the order each step sends
// them: Outside Room once per excursion, Intersect Boundary in every step the box crosses or leaves the room's
// edge, and Outside View 0 and Boundary View 0 against a view with a camera, in every step the box lies outside
// the view or crosses its border. An 8x8 box moves 12 pixels a step to the right through a room 44 pixels wide
// whose view 0 shows its left 32x32 pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using ViewEvents = GameRun;

std::string PrintEvent(const std::string& name) {
    return "    push.v self.x\n    push.v global.frame\n    push.s \"> {0} " + name +
           " {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n";
}

// The game: the mover's Create enables view 0, with a 32x32 camera at (0, 0) when withCamera.
std::string ViewGame(bool withCamera, std::string* layout) {
    *layout = "sprite spr_box 8 8 box 00ff00\n"
              "object obj_mover sprite=spr_box\n"
              "  event 0 0 mover_create\n  event 3 1 mover_begin\n  event 3 2 mover_end\n"
              "  event 7 0 mover_outside\n  event 7 1 mover_boundary\n"
              "  event 7 40 mover_outside_view\n  event 7 50 mover_boundary_view\n"
              "  event 7 41 mover_outside_view1\n"
              "room rm 44 48 30\n  instance obj_mover 4 8\n";
    return ".code mover_create\n"
        "    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
        "    push.i 12\n    conv.i.v\n    pop.v.v self.hspeed\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v builtin.view_enabled\n"
        "    push.i 1\n    conv.i.v\n    push.i 0\n    pop.v.v builtin.view_visible[]\n" +
        std::string(withCamera ? "" : "    b no_camera\n") +
        "    push.i 32\n    conv.i.v\n    push.i 32\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
        "    push.i 0\n    conv.i.v\n    call.i camera_create_view 4\n"
        "    push.i 0\n    pop.v.v builtin.view_camera[]\n"
        "no_camera:\n"
        ".code mover_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
        ".code mover_end\n" +
        gamesrc::InFrame("end", 5, gamesrc::End()) + ".code mover_outside\n" + PrintEvent("outside room") +
        ".code mover_boundary\n" + PrintEvent("intersect boundary") + ".code mover_outside_view\n" +
        PrintEvent("outside view 0") + ".code mover_boundary_view\n" + PrintEvent("boundary view 0") +
        ".code mover_outside_view1\n" + PrintEvent("outside view 1");
}

TEST_F(ViewEvents, TheBoxAgainstTheRoomAndAViewWithACamera) {
    std::string layout;
    const std::string source = ViewGame(true, &layout);
    const EntryRunResult r = Play(Game("views.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    // Frame 1 (x 16): inside everything. Frame 2 (28): across the view's right border. Frame 3 (40): across the
    // room's right edge and out of the view. Frame 4 (52): out of the room, which Outside Room tells once.
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"2 boundary view 0 28", "3 intersect boundary 40", "3 outside view 0 40",
                                        "4 outside room 52", "4 intersect boundary 52", "4 outside view 0 52",
                                        "5 intersect boundary 64", "5 outside view 0 64"}))
        << r.output;
}

// A visible view without a camera has the empty rectangle at (0, 0): the box lies outside it in every step, and
// never across its border.
TEST_F(ViewEvents, AViewWithoutACameraHasAnEmptyRectangleAtTheOrigin) {
    std::string layout;
    const std::string source = ViewGame(false, &layout);
    const EntryRunResult r = Play(Game("views.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"1 outside view 0 16", "2 outside view 0 28", "3 intersect boundary 40",
                                        "3 outside view 0 40", "4 outside room 52", "4 intersect boundary 52",
                                        "4 outside view 0 52", "5 intersect boundary 64", "5 outside view 0 64"}))
        << r.output;
}

}  // namespace
