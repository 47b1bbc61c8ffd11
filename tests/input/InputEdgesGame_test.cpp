// Games run through the player at the edges of the input services: codes and states that change nothing must
// leave what was there before.
#include "tests/input/InputGame.h"

namespace {

std::string Print(const std::string& label, const std::string& fn, const std::vector<std::string>& args = {}) {
    return Asm_Call(fn, args, "v") + Asm_Print(label + "={0}", {Asm_Global("v")});
}

}  // namespace

TEST(InputEdgesGame, AnUnknownCursorCodeWhileTheMouseIsLockedKeepsTheCursorOfTheUnlock) {
    InputGame g;
    // The cross (-3) is set, the mouse locked, an unknown code (-20) given; after the unlock the cross is the
    // cursor again.
    g.Global(Asm_Call("window_set_cursor", {Asm_Num(-3)}) + Asm_Call("window_mouse_set_locked", {Asm_Num(1)}) +
             Asm_Call("window_set_cursor", {Asm_Num(-20)}) + Print("locked", "window_get_cursor") +
             Asm_Call("window_set_cursor", {Asm_Num(-4)}) + Asm_Call("window_set_cursor", {Asm_Num(7)}) +
             Asm_Call("window_mouse_set_locked", {Asm_Num(0)}) + Print("unlocked", "window_get_cursor"));
    EntryRunResult r = g.Run({"-headless", "-noaudio"});
    EXPECT_NE(r.output.find("locked=-3\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unlocked=-4\n"), std::string::npos) << r.output;
}
