// Games run through the built player whose UI layer draws under the depth test and depth writes the game switched
// on: a view-space UI layer is drawn into the application surface at its layer's depth, behind what a nearer room
// layer drew and in front of what a farther one draws after it, and writes its depth like any layer; a GUI-space
// UI layer is drawn into the window, which has no depth buffer, over everything.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tests/ui/UILayerSprites.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/UILayerChunkWriter.h"

namespace {

using namespace sprite_game_run;
using namespace ui_layer_sprites;

constexpr uint32_t kGreen = 0xFF00FF00u;

// The room: the controller and a red sprite at (0, 0) on a room layer at depth -100, nearer than the UI layer
// (depth 1, the first UI layer's); an instance on a room layer at depth 100, farther, whose Draw End fills (0, 0)
// to (23, 7) green after the layers are drawn. The UI layer of the kind (1 GUI space, 2 view space) stretches the
// blue sprite over a 16 x 8 panel at its top left. The controller's Create sets the depth test and depth writes.
struct DepthCase {
    int32_t uiKind;
    bool ztest, zwrite;
    uint32_t first, second, third;  // (0, 0)-(8, 8), (8, 0)-(16, 8), (16, 0)-(24, 8)
    const char* what;
};

TEST_F(SpriteGameRun, AUILayerDrawsUnderTheDepthStatesAtItsLayersDepth) {
    const std::vector<DepthCase> cases = {
        {2, true, true, kRed, kBlue, kGreen,
         "view space: hidden behind the nearer red, hiding the farther green where it wrote its depth"},
        {2, true, false, kGreen, kGreen, kGreen, "view space without depth writes: the green drawn last shows"},
        {2, false, true, kGreen, kGreen, kGreen, "view space without the depth test: the green drawn last shows"},
        {1, true, true, kBlue, kBlue, kGreen, "GUI space: drawn into the window over the application surface"},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataWriter w;
        w.general.gameName = "UILayerDepth";
        AddSprites(w);
        UIPanelSpec box;
        box.width = {16, 1};
        box.height = {8, 1};
        UIElementSpec blue;
        blue.type = 5;
        blue.index = 1;
        blue.stretchWidth = blue.stretchHeight = true;
        box.children = {UIChildSpec::Element(blue)};
        UILayerSpec layer;
        layer.name = "ui_depth";
        layer.kind = c.uiKind;
        layer.children = {UIChildSpec::Panel(box)};
        UILayerChunk_Add(w, {layer});
        std::string error;
        std::map<std::string, int> code;
        const std::string text =
            ".code ev_create\n" +
            ScriptText::Body(std::string("gpu_set_ztestenable(") + (c.ztest ? "true" : "false") +
                             ")\ngpu_set_zwriteenable(" + (c.zwrite ? "true" : "false") + ")\n") +
            ".code ev_end\n" +
            ScriptText::Body("draw_rectangle_colour(0, 0, 23, 7, 65280, 65280, 65280, 65280, false)\n");
        ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        const ObjectSpec ctrl = GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code["ev_create"]}});
        const ObjectSpec red = GameRun_Object("obj_red", {}, 0);
        const ObjectSpec far = GameRun_Object("obj_far", {{EVENT_DRAW, 73, code["ev_end"]}});
        const EntryRunResult r =
            Run(w, "", {ctrl, red, far}, {At(0, 0, 0, 100001), At(1, 0, 0, 100002), At(2, 0, 0, 100003)}, true, 2,
                [](RoomSpec& room) {
                    room.layers = {RoomLayerSpec::Instances("lay_near", 1, -100, {100001, 100002}),
                                   RoomLayerSpec::Instances("lay_far", 2, 100, {100003})};
                });
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        ExpectDrawn(r, {{0, 0, 8, 8, c.first, "where the red sprite and the UI layer's blue meet"},
                        {8, 0, 16, 8, c.second, "the UI layer's blue alone"},
                        {16, 0, 24, 8, c.third, "the green alone"},
                        {0, 8, 64, 48, 0, "nothing below"}});
    }
}

}  // namespace
