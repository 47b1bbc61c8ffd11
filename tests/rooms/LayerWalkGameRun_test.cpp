// Scripts that change the layers while the room draws them, run through the built player: an instance's Draw event
// destroys, moves or makes elements and layers in the third frame; the frames the player wrote show what was
// drawn in that frame and in the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

// Three layers, drawn from the deepest: Ctl (100) holds the controller, Walk (0) the actor that changes things,
// Other (-100) a white box at (0, 40). The controller's Create makes a layer at depth 1000 whose black background
// covers what the frame before drew, puts a red sprite element at (0, 0) and a green one at (16, 0) on Walk, then
// runs the case's setup; its Step counts the frames in global.frame. A room layer lists
// its instances first, then its other elements, the newest first: Walk holds the actor, the case's own element,
// green, red. The actor's Draw event runs the case's action in frame 3. A case may put more instances on Walk
// after the actor (in the list too); the instance ids count from 100001 in the order of the lines.
std::string Layout(const std::string& walkInstances) {
    return R"(
window 64 48
sprite spr_red 8 8 box FF0000
sprite spr_green 8 8 box 00FF00
sprite spr_blue 8 8 box 0000FF
sprite spr_white 8 8 box FFFFFF
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_actor
  event 8 0 actor_draw
object obj_box sprite=spr_white
room rm 64 48 30
  layer Ctl 100
  instance obj_ctl 0 0
  layer Walk 0
  instance obj_actor 0 0
)" + walkInstances +
           R"(
  layer Other -100
  instance obj_box 0 40
)";
}

std::string Source(const std::string& setup, const std::string& action) {
    return ".code ctl_create\n" +
           ScriptText::Body("frame = 0\nback = layer_background_create(layer_create(1000, \"Back\"), -1)\n"
                            "layer_background_blend(back, 0)\na = layer_sprite_create(\"Walk\", 0, 0, 0)\n"
                            "b = layer_sprite_create(\"Walk\", 16, 0, 1)\n" +
                            setup) +
           ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
           ".code actor_draw\n" +
           gamesrc::InFrame("act", 3, ScriptText::Body(action));
}

class LayerWalkGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_layer_walk");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the game for five frames; frames[0] is frame 3, frames[1] frame 4.
    std::vector<PlayerFrame> Run(const std::string& walkInstances, const std::string& setup,
                                 const std::string& action) {
        std::string error;
        const std::vector<uint8_t> bytes =
            GameLayout_BuildFile("LayerWalk", Source(setup, action), Layout(walkInstances), &error);
        if (bytes.empty()) {
            ADD_FAILURE() << error;
            return {};
        }
        const fs::path game = dir_ / "walk.win";
        ImageTools_Write(game, bytes);
        const EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, dir_,
                                          {"TAVELL_TEST_FRAME=" + (dir_ / "frame#.ppm").string(),
                                           "TAVELL_TEST_END_WHEN_LOADED=5"});
        EXPECT_TRUE(GameRun_EndedClean(r));
        output_ = r.output;
        return {PlayerFrame_Read(dir_ / "frame3.ppm"), PlayerFrame_Read(dir_ / "frame4.ppm")};
    }
    fs::path dir_;
    std::string output_;
};

// What a block of the two frames shows: its colour in frame 3 and in frame 4.
struct Shown {
    uint32_t x0, y0, colour3, colour4;
    const char* what;
};

void ExpectShown(const std::vector<PlayerFrame>& frames, const std::vector<Shown>& blocks, const std::string& output) {
    ASSERT_EQ(frames.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(frames[size_t(i)].width, 64u) << output;
        for (const Shown& b : blocks)
            EXPECT_TRUE(PlayerFrame_Block(frames[size_t(i)], b.x0, b.y0, b.x0 + 8, b.y0 + 8, i ? b.colour4 : b.colour3))
                << "frame " << 3 + i << ": " << b.what << "\n" << output;
    }
}

// What the actor destroys in its Draw event is not drawn after that, and the walk goes on with what followed it.
TEST_F(LayerWalkGameRun, WhatADrawEventDestroysIsNotDrawnAndTheRestIs) {
    struct Case {
        const char* name;
        std::string walkInstances, setup, action;
        std::vector<Shown> blocks;
    };
    const Shown red = {0, 0, kRed, kRed, "red after the destroyed element"};
    const Shown green = {16, 0, kGreen, kGreen, "green after the destroyed element"};
    const Shown other = {0, 40, kWhite, kWhite, "the layer after Walk"};
    const Case cases[] = {
        {"a sprite element", "", "x = layer_sprite_create(\"Walk\", 32, 0, 2)", "layer_sprite_destroy(x)",
         {red, green, other, {32, 0, kBlack, kBlack, "the destroyed sprite"}}},
        {"a background element", "", "x = layer_background_create(\"Walk\", 2)\nlayer_background_htiled(x, true)",
         "layer_background_destroy(x)", {red, green, other, {32, 0, kBlack, kBlack, "the destroyed background"}}},
        {"a particle system", "", "x = part_system_create_layer(\"Walk\", false)", "part_system_destroy(x)",
         {red, green, other}},
        // The box (id 100003) comes right after the actor; instance_destroy leaves its element until the step ends.
        {"an instance", "  instance obj_box 48 0\n", "", "instance_destroy(100003)",
         {red, green, other, {48, 0, kBlack, kBlack, "the destroyed box"}}},
        // The layer the actor stands on, with the actor, red and green: the layers after it are still drawn.
        {"the layer being drawn", "", "", "layer_destroy(\"Walk\")",
         {{0, 0, kBlack, kBlack, "red went with its layer"}, {16, 0, kBlack, kBlack, "green went with its layer"},
          other}},
        {"a layer still to be drawn", "", "", "layer_destroy(\"Other\")",
         {red, green, {0, 40, kBlack, kBlack, "the destroyed layer's box"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlayerFrame> frames = Run(c.walkInstances, c.setup, c.action);
        ExpectShown(frames, c.blocks, output_);
    }
}

// What the actor moves to another layer is drawn there, and the walk of its old layer goes on with what followed it;
// a layer whose depth changes while the room is drawn is drawn once in that frame, where it stood, and in its new
// place from the next frame on.
TEST_F(LayerWalkGameRun, WhatADrawEventMovesIsDrawnOnceAndTheRestIsDrawn) {
    struct Case {
        const char* name;
        std::string walkInstances, setup, action;
        std::vector<Shown> blocks;
    };
    const Shown red = {0, 0, kRed, kRed, "red"};
    const Shown green = {16, 0, kGreen, kGreen, "green"};
    const Shown other = {0, 40, kWhite, kWhite, "Other's box"};
    const Case cases[] = {
        {"a sprite element to a layer still to be drawn", "", "x = layer_sprite_create(\"Walk\", 32, 0, 2)",
         "layer_element_move(x, \"Other\")", {red, green, other, {32, 0, kBlue, kBlue, "the moved sprite"}}},
        {"an instance to a layer still to be drawn", "  instance obj_box 48 0\n", "",
         "layer_add_instance(\"Other\", 100003)", {red, green, other, {48, 0, kWhite, kWhite, "the moved box"}}},
        // Walk moves in front of Other: in frame 3 Other is still drawn after it.
        {"the layer being drawn, in front of the rest", "", "", "layer_depth(\"Walk\", -200)", {red, green, other}},
        // Other moves behind Walk, which is being drawn.
        {"a layer still to be drawn, behind the one being drawn", "", "", "layer_depth(\"Other\", 50)",
         {red, green, other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlayerFrame> frames = Run(c.walkInstances, c.setup, c.action);
        ExpectShown(frames, c.blocks, output_);
    }
}

// What a Draw event makes: an element put behind the walk's next element on the layer being drawn, or a new layer,
// is drawn from the next frame on; an element made on a layer still to be drawn is drawn in the same frame.
TEST_F(LayerWalkGameRun, WhatADrawEventMakesIsDrawnWhenItsLayerIsWalked) {
    struct Case {
        const char* name;
        std::string action;
        Shown made;
    };
    const Case cases[] = {
        {"a sprite on the layer being drawn", "layer_sprite_create(\"Walk\", 32, 0, 2)",
         {32, 0, kBlack, kBlue, "the new sprite"}},
        {"a sprite on a layer still to be drawn", "layer_sprite_create(\"Other\", 32, 0, 2)",
         {32, 0, kBlue, kBlue, "the new sprite"}},
        {"a new layer with a sprite", "n = layer_create(-50, \"New\")\nlayer_sprite_create(n, 32, 0, 2)",
         {32, 0, kBlack, kBlue, "the new layer's sprite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlayerFrame> frames = Run("", "", c.action);
        ExpectShown(frames, {{0, 0, kRed, kRed, "red"}, {16, 0, kGreen, kGreen, "green"}, c.made}, output_);
    }
}

// The walks of the other draw events: painters draw their white sprite in Draw End (their Draw draws nothing) and
// print their x in Pre Draw, in frame 3. On Walk the actor (its Draw End runs the case's action in frame 3) comes
// first, then painters at x 16 and 32 (ids 100003 and 100004); Other holds a painter at (0, 40). With layer
// scripts set, every pass runs them: the first call in frame 3 comes from Pre Draw.
const char* kPassLayout = R"(
window 64 48
sprite spr_white 8 8 box FFFFFF
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_actor
  event 8 73 actor_draw
object obj_painter sprite=spr_white
  event 8 0 painter_draw
  event 8 73 painter_draw_end
  event 8 76 painter_pre_draw
room rm 64 48 30
  layer Ctl 100
  instance obj_ctl 0 0
  layer Walk 0
  instance obj_actor 0 0
  instance obj_painter 16 0
  instance obj_painter 32 0
  layer Other -100
  instance obj_painter 0 40
)";

TEST_F(LayerWalkGameRun, TheOtherDrawEventsAndTheLayerScriptsWalkSoundlyToo) {
    struct Case {
        const char* name;
        std::string setup, action, layerScript;
        std::vector<Shown> blocks;
        std::vector<std::string> preDrawn;  // the x of each painter whose Pre Draw ran in frame 3, in order
    };
    const Shown left = {16, 0, kWhite, kWhite, "the painter at 16"}, right = {32, 0, kWhite, kWhite, "at 32"};
    const Shown other = {0, 40, kWhite, kWhite, "the painter on Other"};
    const Case cases[] = {
        // The painter right after the actor moves to Other: the one after it is still drawn in Draw End.
        {"Draw End moves an instance", "", "layer_add_instance(\"Other\", 100003)", "", {left, right, other},
         {"16", "32", "0"}},
        // Walk's begin script destroys Walk, with its painters, in Pre Draw: Other's Pre Draw still runs.
        {"a layer's begin script destroys it", "layer_script_begin(\"Walk\", 0)", "", "layer_destroy(\"Walk\")",
         {{16, 0, kBlack, kBlack, "the painter at 16 went with Walk"}, {32, 0, kBlack, kBlack, "at 32"}, other},
         {"0"}},
        {"a layer's end script destroys it", "layer_script_end(\"Walk\", 0)", "", "layer_destroy(\"Walk\")",
         {{16, 0, kBlack, kBlack, "the painter at 16 went with Walk"}, {32, 0, kBlack, kBlack, "at 32"}, other},
         {"16", "32", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string once = "asm push.v global.done\nasm push.i 0\nasm set.i.v eq\nasm bf ran\ndone = 1\n" +
                                 c.layerScript + "\nasm ran:\n";
        const std::string source =
            ".code ctl_create\n" +
            ScriptText::Body("frame = 0\ndone = 0\nback = layer_background_create(layer_create(1000, \"Back\"), -1)\n"
                             "layer_background_blend(back, 0)\n" +
                             c.setup) +
            ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
            ".code actor_draw\n" +
            gamesrc::InFrame("act", 3, ScriptText::Body(c.action)) + ".code painter_draw\n    exit.i\n" +
            ".code painter_draw_end\n" + ScriptText::Body("draw_self()") + ".code painter_pre_draw\n" +
            gamesrc::InFrame("pre", 3, "    push.v self.x\n    call.i show_debug_message 1\n    popz.v\n") +
            ".code bvl_Script_layer_script\n.script bvl_Script_layer_script\n" +
            gamesrc::InFrame("ls", 3, ScriptText::Body(once));
        std::string error;
        const std::vector<uint8_t> bytes = GameLayout_BuildFile("LayerPasses", source, kPassLayout, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        ImageTools_Write(dir_ / "passes.win", bytes);
        const EntryRunResult r = EntryRun({"-noaudio", "-game", (dir_ / "passes.win").string()}, dir_,
                                          {"TAVELL_TEST_FRAME=" + (dir_ / "frame#.ppm").string(),
                                           "TAVELL_TEST_END_WHEN_LOADED=5"});
        EXPECT_TRUE(GameRun_EndedClean(r));
        ExpectShown({PlayerFrame_Read(dir_ / "frame3.ppm"), PlayerFrame_Read(dir_ / "frame4.ppm")}, c.blocks,
                    r.output);
        RoomRun_ExpectLines(r, c.preDrawn);
    }
}

}  // namespace
