// Image animation as a game sees it: before each step's Begin Step, image_index moves by image_speed times the
// sprite's speed over the game speed (the layout's sprites show 30 frames a second, in one frame), wraps around the
// frame count in either direction, and each wrap runs Animation End. global.frame counts from 1 and grows in End
// Step, so the Animation End of a frame prints that frame's number; Begin Step prints "frame image_index".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

const char* kLayout = "sprite spr 8 8 box ff0000\nobject obj_s sprite=spr\n  event 0 0 s_create\n"
                      "  event 3 1 s_begin\n  event 3 0 s_step\n  event 3 2 s_end\n  event 7 7 s_anim\n"
                      "room rm 64 48 30\n  instance obj_s 0 0\n";

// The game: obj_s (with the sprite) runs create in its Create and step in its Step; it ends in frame `last`.
std::string Source(const std::string& create, const std::string& step, int last) {
    return ".code s_create\n    push.i 1\n    conv.i.v\n    pop.v.v global.frame\n" + create +
           ".code s_begin\n    push.v self.image_index\n    push.v global.frame\n"
           "    push.s \"> {0} {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n"
           ".code s_step\n" +
           step + ".code s_end\n" + gamesrc::InFrame("end", last, gamesrc::End()) +
           "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
           ".code s_anim\n    push.v global.frame\n    push.s \"> {0} end\"\n    conv.s.v\n"
           "    call.i show_debug_message 2\n    popz.v\n";
}

using AnimationEndRun = GameRun;

// Half a frame a step forwards, then from frame 4's Step a quarter frame a step backwards.
TEST_F(AnimationEndRun, TheIndexWrapsBothWaysAndEachWrapEndsTheAnimation) {
    const std::string create = "    push.d 0.5\n    conv.d.v\n    pop.v.v self.image_speed\n";
    const std::string step =
        gamesrc::InFrame("back", 4, "    push.d -0.25\n    conv.d.v\n    pop.v.v self.image_speed\n");
    const EntryRunResult r = Play(Game("anim.win", Source(create, step, 9), kLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"1 0.50", "2 end", "2 0", "3 0.50", "4 end", "4 0", "5 end", "5 0.75",
                                        "6 0.50", "7 0.25", "8 0", "9 end", "9 0.75"}))
        << r.output;
}

// At 60 steps a second the sprite's 30 frames a second are half a frame a step.
TEST_F(AnimationEndRun, TheSpritesSpeedIsTakenOverTheGameSpeed) {
    const std::string create = "    push.i 60\n    conv.i.v\n    pop.v.v builtin.room_speed\n";
    const EntryRunResult r = Play(Game("anim.win", Source(create, "", 4), kLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1 0.50", "2 end", "2 0", "3 0.50", "4 end", "4 0"}))
        << r.output;
}

}  // namespace
