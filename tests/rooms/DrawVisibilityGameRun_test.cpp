// Which instances a game's draw events reach, and in what order: layers from the deepest to the nearest, so an
// instance on a layer at depth 100 draws before one on a layer at -100 in each draw event; an instance whose
// visible is 0 gets no draw event but still steps; an instance on a layer made invisible gets none either.
// obj_a is on layer Front (-100), obj_b on Back (100), obj_c on Front with visible 0; the Step of frame 2 hides
// Back, and the Begin Step of frame 3 ends the game; Draw Begin, Draw and Draw GUI print "frame event object",
// and obj_c's Step prints that it stepped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using DrawVisibility = GameRun;

std::string Say(const std::string& text) {
    return "    push.v self.object_index\n    call.i object_get_name 1\n    push.v global.frame\n"
           "    push.s \"> {0} " +
           text + " {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n";
}

TEST_F(DrawVisibility, LayersDrawDeepestFirstAndInvisibleOnesAreLeftOut) {
    std::string layout;
    std::string source = ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                         ".code ctl_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                         "    pop.v.v global.frame\n" +
                         gamesrc::InFrame("end", 3, gamesrc::End()) + ".code ctl_step\n" +
                         gamesrc::InFrame("hide", 2,
                                          "    push.i 0\n    conv.i.v\n    push.s \"Back\"\n    conv.s.v\n"
                                          "    call.i layer_get_id 1\n    call.i layer_set_visible 2\n    popz.v\n") +
                         ".code c_create\n    push.i 0\n    conv.i.v\n    pop.v.v self.visible\n"
                         ".code c_step\n" + Say("step");
    for (const char* o : {"a", "b", "c"}) {
        layout += std::string("object obj_") + o + "\n";
        if (std::string(o) == "c") layout += "  event 0 0 c_create\n  event 3 0 c_step\n";
        for (const auto& [number, name] : {std::pair{72, "draw begin"}, {0, "draw"}, {64, "draw gui"}}) {
            const std::string block = std::string(o) + "_draw" + std::to_string(number);
            layout += "  event 8 " + std::to_string(number) + " " + block + "\n";
            source += ".code " + block + "\n" + Say(name);
        }
    }
    layout += "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n  event 3 0 ctl_step\n"
              "room rm 64 48 30\n  layer Front -100\n  instance obj_a 0 0\n  instance obj_c 0 0\n"
              "  layer Back 100\n  instance obj_b 0 0\n  instance obj_ctl 0 0\n";
    const EntryRunResult r = Play(Game("draw.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"1 step obj_c", "1 draw begin obj_b", "1 draw begin obj_a", "1 draw obj_b",
                                        "1 draw obj_a", "1 draw gui obj_b", "1 draw gui obj_a", "2 step obj_c",
                                        "2 draw begin obj_a", "2 draw obj_a", "2 draw gui obj_a"}))
        << r.output;
}

}  // namespace
