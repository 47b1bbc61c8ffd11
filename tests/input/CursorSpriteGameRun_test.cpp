// cursor_sprite in a played game: the sprite it names is drawn over the frame at the mouse's window position (the
// position window_mouse_get_x and window_mouse_get_y report; no mouse moves here), and -1 draws none. A 4x4 red
// box as the cursor in a black 64x48 window; the frame the player writes last (frame 2's) is read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace {

using CursorSprite = GameRun;

TEST_F(CursorSprite, TheCursorSpriteIsDrawnAtTheMouseAndMinusOneDrawsNone) {
    for (int cursor : {0, -1}) {
        const std::string layout = "window 64 48\nsprite spr_cursor 4 4 box ff0000\n"
                                   "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n"
                                   "room rm 64 48 30\n  instance obj_ctl 0 0\n";
        const std::string source = ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                                   "    push.i " + std::to_string(cursor) +
                                   "\n    conv.i.v\n    pop.v.v builtin.cursor_sprite\n"
                                   ".code ctl_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                                   "    pop.v.v global.frame\n"
                                   "    call.i window_mouse_get_y 0\n    call.i window_mouse_get_x 0\n"
                                   "    push.s \"> {0} {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n"
                                   "    popz.v\n" +
                                   gamesrc::InFrame("end", 3, gamesrc::End());
        std::filesystem::remove(dir / "frame.ppm");
        const EntryRunResult r = EntryRun({"-noaudio", "-game", Game("cursor.win", source, layout)},
                                          dir, {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string()});
        ASSERT_EQ(r.status, 0) << r.output;
        const PlayerFrame f = PlayerFrame_Read(dir / "frame.ppm");
        ASSERT_EQ(f.width, 64u) << r.output;
        const std::vector<std::string> mouse = Marked(r.output);
        ASSERT_EQ(mouse.size(), 3u) << r.output;
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(mouse[1].c_str(), "%d %d", &x, &y), 2) << r.output;
        ASSERT_TRUE(x >= 0 && x <= 60 && y >= 0 && y <= 44) << r.output;
        const uint32_t ux = uint32_t(x), uy = uint32_t(y);
        if (cursor == 0) {
            EXPECT_TRUE(PlayerFrame_Block(f, ux, uy, ux + 4, uy + 4, 0x0000FF)) << "the cursor at the mouse";
            EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, uy, 0)) << "nothing above it";
            EXPECT_TRUE(PlayerFrame_Block(f, 0, uy + 4, 64, 48, 0)) << "nothing below it";
            EXPECT_TRUE(PlayerFrame_Block(f, 0, uy, ux, uy + 4, 0)) << "nothing left of it";
            EXPECT_TRUE(PlayerFrame_Block(f, ux + 4, uy, 64, uy + 4, 0)) << "nothing right of it";
        } else {
            EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 48, 0)) << "no cursor";
        }
    }
}

}  // namespace
