// A layer whose instances draw nothing (no sprite, no Draw event) is walked once and then left alone while nothing
// changes. Each case here starts such a layer, lets a few frames pass, then makes something on it draw in the
// fourth step: the frame the player wrote after that step shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GameLayout.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kBlack = 0xFF000000u;

// obj_blank (no sprite) counts its steps in n; in its fourth step it runs the case's action; in its sixth the game
// ends, so that the last frame drawn is the fifth's. obj_box has the red 8 x 8 box sprite; obj_drawer has no
// sprite but a Draw event that draws the box at its position, and counts on with obj_blank's Step.
const char* kLayout = R"(
window 64 48
sprite spr_box 8 8 box FF0000
object obj_blank
  event 0 0 blank_create
  event 3 0 blank_step
object obj_box sprite=spr_box
object obj_drawer
  event 3 0 blank_step
  event 8 0 drawer_draw
room rm 64 48 30
  layer Instances 0
  instance obj_blank 16 16
  instance obj_blank 40 8
)";

std::string Source(const std::string& action) {
    return R"(
.code blank_create
    push.i 0
    conv.i.v
    pop.v.v self.n
.code drawer_draw
    push.v self.y
    push.v self.x
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    call.i draw_sprite 4
    popz.v
.code blank_step
    push.v self.n
    push.i 1
    add.i.v
    pop.v.v self.n
    push.v self.n
    push.i 4
    set.i.v eq
    bf not_yet
)" + action + R"(
not_yet:
    push.v self.n
    push.i 6
    set.i.v eq
    bf done
)" + gamesrc::End() + R"(
done:
)";
}

class LayerQuietDrawGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_quiet");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    PlayerFrame Run(const std::string& action) {
        GameDataWriter w;
        w.general.gameName = "QuietLayer";
        std::string error;
        std::map<std::string, int> code;
        const std::string source = Source(action);
        if (!Assembler_Assemble(source, w, &error, &code)) {
            ADD_FAILURE() << error << "\n" << source;
            return {};
        }
        if (!GameLayout_Add(kLayout, code, w, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        const std::string game = (dir_ / "quiet.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        EntryRunResult r =
            EntryRun({"-noaudio", "-game", game}, dir_, {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string()});
        EXPECT_EQ(r.status, 0) << r.output;
        return PlayerFrame_Read(dir_ / "frame.ppm");
    }
    std::filesystem::path dir_;
};

TEST_F(LayerQuietDrawGameRun, WhatStartsToDrawOnALayerThatDrewNothingIsDrawn) {
    struct Case {
        const char* name;
        std::string action;  // run by each obj_blank instance in its fourth step
    };
    const Case cases[] = {
        {"its sprite is set", "    push.i 0\n    conv.i.v\n    pop.v.v self.sprite_index\n"},
        // Created at the instance's place on its layer (obj_box is object 1).
        {"an instance with a sprite joins the layer",
         "    push.i 1\n    conv.i.v\n    push.s \"Instances\"\n    conv.s.v\n    push.v self.y\n    push.v self.x\n"
         "    call.i instance_create_layer 4\n    popz.v\n"},
        // instance_change(obj_drawer, false): the new type draws in its Draw event.
        {"it becomes an object type with a Draw event",
         "    push.i 0\n    conv.i.v\n    push.i 2\n    conv.i.v\n    call.i instance_change 2\n    popz.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerFrame f = Run(c.action);
        ASSERT_EQ(f.width, 64u);
        EXPECT_TRUE(PlayerFrame_Block(f, 16, 16, 24, 24, kRed));
        EXPECT_TRUE(PlayerFrame_Block(f, 40, 8, 48, 16, kRed));
        EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kBlack)) << "nothing else is drawn";
    }
}

}  // namespace
