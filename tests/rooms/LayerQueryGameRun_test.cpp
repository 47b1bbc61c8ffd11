// The layer built-ins that find, list and steer layers and their elements, in games run through the built player:
// a controller's Room Start looks up layers by depth and type, hides and shows them, gives one a shader, forces the
// draw depth, points the layer built-ins at another room, destroys a layer's instances, finds the elements the room
// data named and the ones the game made, and sets and reads a text element.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class LayerQueryGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_layer_query");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A game whose controller (object 0, instance 100001 on layer "Instances") runs the script at Room Start, with
    // two plain instances (object 1, 100002 and 100003) on layer "Plain", in a room of these layers:
    //   Instances (id 1, depth 0), Plain (2, depth 5), Assets (3, depth 10: a sprite element spr_a, a sprite and a
    //   text element both named same, a text element txt_a), Assets2 (4, an instance layer at depth 10), Back (5, a
    //   background layer at depth 100) and Tiles (6, a tilemap layer without a tileset at depth 50);
    // and a second room holding the layer Far (7).
    // With frames, the game ends once that many frames are drawn, the last kept as frame.ppm.
    EntryRunResult Run(const std::string& roomStart, int frames = 0) {
        std::string text;
        try {
            text = ".code ctl_roomstart\n" + ScriptText::Body(roomStart);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        GameDataWriter w;
        w.general.gameName = "LayerQuery";
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec ctl, plain;
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_OTHER, 4, code["ctl_roomstart"]}};
        plain.name = "obj_plain";
        ObjectChunk_Add(w, {ctl, plain});
        RoomSpec room;
        room.name = "rm_main";
        room.width = 64;
        room.height = 48;
        room.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}, {8, 8, 1, 100003}};
        room.creationOrder = {100001, 100002, 100003};
        RoomLayerSpec assets = RoomLayerSpec::Of("Assets", 3, 3, 10);
        RoomSpriteSpec sprite, sameSprite;
        sprite.name = "spr_a";
        sameSprite.name = "same";
        assets.sprites = {sprite, sameSprite};
        RoomTextSpec sameText, textA;
        sameText.name = "same";
        sameText.text = "not found by its name";
        textA.name = "txt_a";
        textA.text = "from the room";
        assets.texts = {sameText, textA};
        // A tilemap layer without a tileset has no element: the game makes its tilemap.
        RoomLayerSpec tiles = RoomLayerSpec::Of("Tiles", 6, 4, 50);
        room.layers = {RoomLayerSpec::Instances("Instances", 1, 0, {100001}),
                       RoomLayerSpec::Instances("Plain", 2, 5, {100002, 100003}),
                       assets,
                       RoomLayerSpec::Instances("Assets2", 4, 10, {}),
                       RoomLayerSpec::Background("Back", 5, 100, 0xFF0000FFu),
                       tiles};
        RoomSpec other;
        other.name = "rm_other";
        other.layers = {RoomLayerSpec::Instances("Far", 7, 0, {})};
        RoomChunk_Add(w, {room, other});
        w.general.roomOrder = {0, 1};
        w.general.lastInstanceId = 100003;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "layers.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> env;
        if (frames > 0)
            env = {"TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames),
                   "TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string()};
        return EntryRun({"-noaudio", "-game", game}, dir_, env);
    }
    fs::path dir_;
};

// Layers by depth and type, visibility, shader, forced depth, the target room and layer_destroy_instances.
TEST_F(LayerQueryGameRun, LayersAreFoundHiddenShadedForcedAndRetargeted) {
    const std::string roomStart = R"(
print(layer_get_type("Instances"))
print(layer_get_type("no such layer"))
print(layer_get_id_at_depth(10))
print(layer_get_id_at_depth(7))
instance_create_depth(0, 0, -50, 1)
print(layer_get_id_at_depth(-50))
print(layer_get_visible("Back"))
layer_set_visible("Back", false)
print(layer_get_visible("Back"))
layer_set_visible("Plain", false)
print(layer_get_visible("Plain"))
print(instance_number(1))
layer_set_visible("Plain", true)
print(layer_get_shader("Back"))
layer_shader("Back", 3)
print(layer_get_shader("Back"))
layer_shader("Back", -1)
print(layer_get_shader("Back"))
print(layer_is_draw_depth_forced())
print(layer_get_forced_depth())
layer_force_draw_depth(true, 20000)
print(layer_is_draw_depth_forced())
print(layer_get_forced_depth())
layer_force_draw_depth(false, -5)
print(layer_is_draw_depth_forced())
print(layer_get_forced_depth())
print(layer_get_target_room())
layer_set_target_room(1)
print(layer_get_target_room())
print(layer_get_id("Far"))
print(layer_get_id("Back"))
layer_reset_target_room()
print(layer_get_target_room())
print(layer_get_id("Far"))
layer_set_target_room(12345)
print(layer_get_id("Back"))
layer_reset_target_room()
layer_destroy_instances("Plain")
print(instance_number(1))
print(layer_exists("Plain"))
print(array_length(layer_get_all_elements("Plain")))
print(instance_exists(100001))
print("done")
game_end()
)";
    const EntryRunResult r = Run(roomStart);
    EXPECT_EQ(r.status, 0) << r.output;
    // The instance made at depth -50 goes onto a dynamic layer, which layer_get_id_at_depth leaves out. A room layer
    // hidden keeps its instances active. The shader is not checked for existence.
    RoomRun_ExpectBlock(r, {"1", "-1", "[ ref layer 3,ref layer 4 ]", "[ ref layer -1 ]", "[ ref layer -1 ]", "1",
                            "0", "0", "3", "ref shader -1", "ref shader 3", "ref shader -1", "0", "0", "1", "16000",
                            "0", "-5", "-1", "1", "ref layer 7", "ref layer -1", "-1", "ref layer -1", "ref layer 5",
                            "1", "1", "0", "1", "done"});
}

// Elements found by their layer and id or name: the room data's named elements are found ignoring letter case and
// only when the first element of the name has the kind asked for; elements the game makes have no name.
TEST_F(LayerQueryGameRun, ElementsAreFoundByTheirLayerIdAndName) {
    const std::string roomStart = R"(
spr = layer_sprite_get_id("Assets", "SPR_A")
print(layer_sprite_exists("Assets", spr))
print(layer_sprite_get_id("Assets", "txt_a"))
txt = layer_text_get_id("Assets", "Txt_A")
print(layer_text_exists("Assets", txt))
print(layer_text_get_text(txt))
print(layer_text_exists("Assets", spr))
print(layer_text_exists("Back", txt))
print(layer_text_get_id("Assets", "same"))
print(layer_sprite_exists("Assets", layer_sprite_get_id("Assets", "same")))
bg = layer_background_get_id("Back")
print(layer_background_exists("Back", bg))
print(layer_background_exists("Assets", bg))
made = layer_background_create("Assets2", -1)
print(layer_background_get_id("Assets2"))
print(layer_background_exists("Assets2", made))
print(layer_background_exists("Back", made))
tm = layer_tilemap_create("Tiles", 0, 0, -1, 2, 2)
got = layer_tilemap_get_id("Tiles")
asm push.v global.tm
asm push.v global.got
asm set.v.v eq
asm conv.b.v
asm call.i show_debug_message 1
asm popz.v
print(layer_tilemap_exists("Tiles", tm))
print(layer_tilemap_exists("Assets", spr))
print(layer_tilemap_exists("Tiles", spr))
print(layer_tile_exists(spr))
print(layer_tile_exists("Assets", spr))
tile = layer_tile_create("Assets", 0, 0, -1, 0, 0, 4, 4)
print(layer_tile_exists("Assets", tile))
print(layer_tile_exists("Back", tile))
print(layer_tile_exists(tile))
print(layer_tile_exists(999999))
first = array_get(layer_get_all_elements("Instances"), 0)
print(layer_instance_get_instance(first))
print(layer_instance_get_instance(tile))
print(layer_instance_get_instance(999999))
print("done")
game_end()
)";
    const EntryRunResult r = Run(roomStart);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"1", "-1", "1", "from the room", "0", "0", "-1", "1", "1", "0", "-1", "1", "0", "1", "1",
                            "0", "0", "1", "0", "1", "0", "1", "0", "ref instance 100001", "ref instance -4",
                            "ref instance -4", "done"});
}

// A text element made by the game: its fresh settings, its text and font, blend and wrap set and read back, and a
// font out of range refused naming the font argument. A room text replaced twice keeps the last text.
TEST_F(LayerQueryGameRun, ATextElementIsSetAndReadBack) {
    const std::string roomStart = R"(
fnt = font_add("DejaVuSans.ttf", 12, false, false, 32, 127)
t = layer_text_create("Assets", 1, 2, fnt, 42)
print(layer_text_exists("Assets", t))
print(layer_text_get_text(t))
print(fnt)
print(layer_text_get_font(t))
f2 = font_add("DejaVuSans.ttf", 20, false, false, 32, 127)
layer_text_font(t, f2)
print(f2)
print(layer_text_get_font(t))
print(layer_text_get_blend(t))
print(layer_text_get_wrap(t))
layer_text_text(t, "changed")
print(layer_text_get_text(t))
layer_text_blend(t, -1)
print(layer_text_get_blend(t))
layer_text_blend(t, 255)
print(layer_text_get_blend(t))
layer_text_wrap(t, true)
print(layer_text_get_wrap(t))
layer_text_wrap(t, false)
print(layer_text_get_wrap(t))
room = layer_text_get_id("Assets", "txt_a")
layer_text_text(room, "first")
layer_text_text(room, "second")
print(layer_text_get_text(room))
print(layer_text_get_text(999999))
print(layer_text_get_wrap(999999))
print(layer_text_get_blend(999999))
print("set")
layer_text_font(t, 5)
print("not reached")
)";
    const EntryRunResult r = Run(roomStart);
    EXPECT_EQ(r.status, 1) << r.output;
    RoomRun_ExpectBlock(r, {"1", "42", "ref font __newfont0", "ref font __newfont0", "ref font __newfont1",
                            "ref font __newfont1", "16777215", "0", "changed", "4294967295", "255", "1", "0", "second",
                            "0", "-1", "-1", "set"});
    EXPECT_NE(r.output.find("layer_text_font argument 2 invalid reference to (font) - requested 5 max is 2"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// A layer named as a UI layer is of a UI type, and hiding it deactivates its instances until it is shown again
// (a room layer hidden keeps them, above). Layers and elements made while another room is the target go into that
// room's asset; the current room's own index names its asset too, the room not being persistent. A layer that is
// not found is reported on the console.
TEST_F(LayerQueryGameRun, UILayersHideTheirInstancesAndATargetRoomTakesWhatIsMade) {
    const std::string roomStart = R"(
gui = layer_create(0, "my_gui_layer")
print(layer_get_type(gui))
print(layer_get_type(layer_create(0, "gui_gui_layer_top")))
instance_create_layer(0, 0, gui, 1)
print(instance_number(1))
layer_set_visible(gui, false)
print(instance_number(1))
layer_set_visible(gui, true)
print(instance_number(1))
layer_set_target_room(1)
layer_create(3, "Made")
print(layer_get_depth("Made"))
print(layer_sprite_exists("Far", layer_sprite_create("Far", 1, 2, -1)))
layer_reset_target_room()
print(layer_get_id("Made"))
layer_set_target_room(0)
print(layer_get_id("Made"))
print(layer_get_id("Instances"))
layer_reset_target_room()
print(layer_destroy("nope"))
print(layer_get_visible("nope"))
print("done")
game_end()
)";
    const EntryRunResult r = Run(roomStart);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"2", "4", "3", "2", "3", "3", "1", "ref layer -1", "ref layer -1", "ref layer 1",
                            "layer_destroy() - layer not found in current room", "-1",
                            "layer_get_visible() - could not find specified layer in current room", "0", "done"});
}

// A hidden layer is not drawn: the room's red background layer fills the frame (below the room's texts at the top)
// until layer_set_visible hides it.
TEST_F(LayerQueryGameRun, AHiddenLayerIsNotDrawn) {
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "shown" : "hidden");
        const EntryRunResult r =
            Run(std::string("layer_set_visible(\"Back\", ") + (visible ? "true" : "false") + ")\n", 2);
        GameRun_ExpectDrawn(r, dir_, {{0, 20, 64, 48, visible ? 0x0000FFu : 0u, "the background layer"}});
    }
}

}  // namespace
