// The layer built-ins in a game run through the built player: at Room Start a controller moves a layer in front of
// another, makes a layer and moves an instance onto it, deactivates a layer's instances, makes, changes and destroys
// elements (a tilemap cell with bit 31 set, a sprite element, a layer) and prints what the built-ins answer; the
// frame drawn afterwards shows the new order of the rectangles that the instances draw. A second game puts an
// instance again onto the dynamic layer it is alone on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class LayerGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_layers");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

std::string DrawRect(const char* colour, int x0, int y0, int x1, int y1) {
    return ScriptText::Body(std::string("draw_set_colour(") + colour + ")\ndraw_rectangle(" + std::to_string(x0) +
                            ", " + std::to_string(y0) + ", " + std::to_string(x1) + ", " + std::to_string(y1) +
                            ", false)");
}

TEST_F(LayerGameRun, LayersAndElementsChangeAtRunTimeAndTheFrameShowsIt) {
    const std::string roomStart = R"(
front = layer_get_id("FRONT")
print(layer_get_name(front))
layer_depth("Back", -20)
print(layer_get_depth("back"))
top = layer_create(-30, "Top")
layer_add_instance(top, 100004)
print(layer_has_instance(top, 100004))
print(layer_has_instance("back", 100004))
instance_deactivate_layer("Hidden")
t = layer_tilemap_create(top, 0, 0, -1, 2, 2)
d = tile_set_empty(-1)
print(d)
print(tilemap_set(t, d, 1, 1))
print(tilemap_get(t, 1, 1))
print(tile_get_index(tilemap_get(t, 1, 1)))
print(tilemap_get(t, 0, 0))
s = layer_sprite_create(top, 1, 2, 0)
layer_sprite_x(s, 7)
print(layer_sprite_get_x(s))
print(layer_sprite_exists(top, s))
layer_sprite_destroy(s)
print(layer_sprite_exists(top, s))
gone = layer_create(5, "gone")
layer_destroy(gone)
print(layer_exists(gone))
print(array_length(layer_get_all()))
)";
    GameDataWriter w;
    w.general.gameName = "Layers";
    std::string text;
    try {
        text = ".code ctl_roomstart\n" + ScriptText::Body(roomStart) + ".code red_draw\n" +
               DrawRect("255", 8, 8, 39, 39) + ".code blue_draw\n" + DrawRect("16711680", 24, 8, 55, 39) +
               ".code yellow_draw\n" + DrawRect("65535", 30, 20, 45, 30) + ".code green_draw\n" +
               DrawRect("65280", 0, 42, 63, 47);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    ObjectSpec ctl, red, blue, yellow, green;
    ctl.name = "obj_ctl";
    ctl.events = {{EVENT_OTHER, 4, code["ctl_roomstart"]}};
    red.name = "obj_red";
    red.events = {{EVENT_DRAW, 0, code["red_draw"]}};
    blue.name = "obj_blue";
    blue.events = {{EVENT_DRAW, 0, code["blue_draw"]}};
    yellow.name = "obj_yellow";
    yellow.events = {{EVENT_DRAW, 0, code["yellow_draw"]}};
    green.name = "obj_green";
    green.events = {{EVENT_DRAW, 0, code["green_draw"]}};
    ObjectChunk_Add(w, {ctl, red, blue, yellow, green});
    RoomSpec room;
    room.name = "rm_layers";
    room.width = 64;
    room.height = 48;
    room.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}, {0, 0, 2, 100003}, {0, 0, 3, 100004}, {0, 0, 4, 100005}};
    room.creationOrder = {100001, 100002, 100003, 100004, 100005};
    RoomLayerSpec front, back, hidden;
    front.name = "Front";
    front.id = 1;
    front.depth = -10;
    front.instanceIds = {100001, 100002};
    back.name = "Back";
    back.id = 2;
    back.depth = 10;
    back.instanceIds = {100003, 100004};
    hidden.name = "Hidden";
    hidden.id = 3;
    hidden.depth = 0;
    hidden.instanceIds = {100005};
    room.layers = {front, back, hidden};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100005;
    w.general.windowWidth = 64;
    w.general.windowHeight = 48;
    const std::string game = (dir_ / "layers.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    EntryRunResult r = EntryRun(
        {"-noaudio", "-game", game}, dir_,
        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1", "TAVELL_TEST_END_WHEN_LOADED=2"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // Bit 31: tile_set_empty answers the word signed, tilemap_get unsigned.
    const std::string expected = "Front\n-20\n1\n0\n-524288\n1\n4294443008\n0\n0\n7\n1\n0\n0\n4\n";
    EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;

    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 10, 10, 20, 20, 0x0000FF)) << "red alone";
    EXPECT_TRUE(PlayerFrame_Block(f, 25, 10, 38, 18, 0xFF0000)) << "blue's layer now in front of red's";
    EXPECT_TRUE(PlayerFrame_Block(f, 31, 21, 44, 29, 0x00FFFF)) << "yellow moved onto the new top layer";
    EXPECT_NE(f.At(2, 44), 0x00FF00u) << "green's layer deactivated";
    EXPECT_NE(f.At(60, 46), 0x00FF00u);
}

// An instance put again onto the dynamic layer it is alone on, by layer_add_instance or by its layer variable, stays
// there: taking it off must not destroy the layer it goes back onto. The room's layer ids end at 1, so the dynamic
// layer made for the new instance has id 2.
TEST_F(LayerGameRun, AnInstanceAddedToTheDynamicLayerItIsAloneOnKeepsThatLayer) {
    for (const std::string put : {"layer_add_instance(2, box)",
                                   "asm push.i 2\nasm conv.i.v\nasm push.v global.box\nasm pop.v.v stacktop.layer"}) {
        SCOPED_TRACE(put);
        const std::string roomStart = R"(
box = instance_create_depth(0, 0, -100, 1)
)" + put + "\n" + put + R"(
print(layer_exists(2))
print(layer_has_instance(2, box))
print(layer_get_depth(2))
fresh = layer_create(5)
print(array_length(layer_get_all_elements(fresh)))
)";
        GameDataWriter w;
        w.general.gameName = "DynamicLayer";
        std::string text;
        try {
            text = ".code ctl_roomstart\n" + ScriptText::Body(roomStart) + ".code box_draw\n" +
                   DrawRect("255", 8, 8, 39, 39);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        std::string error;
        std::map<std::string, int> code;
        ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec ctl, box;
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_OTHER, 4, code["ctl_roomstart"]}};
        box.name = "obj_box";
        box.events = {{EVENT_DRAW, 0, code["box_draw"]}};
        ObjectChunk_Add(w, {ctl, box});
        RoomSpec room;
        room.name = "rm_dynamic";
        room.width = 64;
        room.height = 48;
        room.instances = {{0, 0, 0, 100001}};
        room.creationOrder = {100001};
        RoomLayerSpec main;
        main.name = "Main";
        main.id = 1;
        main.instanceIds = {100001};
        room.layers = {main};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "dynamic.win").string();
        ASSERT_TRUE(w.WriteFile(game));
        EntryRunResult r =
            EntryRun({"-noaudio", "-game", game}, dir_,
                     {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_TEST_END_WHEN_LOADED=2"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("1\n1\n-100\n0\n"), std::string::npos) << r.output;
        const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
        ASSERT_EQ(f.width, 64u) << r.output;
        EXPECT_TRUE(PlayerFrame_Block(f, 10, 10, 37, 37, 0x0000FF)) << "the instance is still drawn";
    }
}

// A game of one room whose controller runs the Room Start script; scripts is assembler text of further code entries
// (the first .script is function 100000). It ends when the script calls game_end.
EntryRunResult RunRoomStart(const fs::path& dir, const std::string& roomStart, const std::string& scripts) {
    GameDataWriter w;
    w.general.gameName = "LayerSetters";
    std::string text;
    try {
        text = ".code ctl_roomstart\n" + ScriptText::Body(roomStart) + scripts;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(text, w, &error, &code)) {
        ADD_FAILURE() << error << "\n" << text;
        return {};
    }
    ObjectSpec ctl;
    ctl.name = "obj_ctl";
    ctl.events = {{EVENT_OTHER, 4, code["ctl_roomstart"]}};
    ObjectChunk_Add(w, {ctl});
    RoomSpec room;
    room.name = "rm_setters";
    room.width = 64;
    room.height = 48;
    room.instances = {{0, 0, 0, 100001}};
    room.creationOrder = {100001};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001;
    const std::string game = (dir / "setters.win").string();
    EXPECT_TRUE(w.WriteFile(game));
    return EntryRun({"-noaudio", "-game", game}, dir);
}

// A setter's number read from a struct runs its valueOf. Here that destroys the tilemap, element or layer the
// setter names (old) and makes another of its kind (made), which the pools give the destroyed one's record: the
// setting goes nowhere, and the new one keeps what it was made with. A setter that kept the record it looked up
// before the read would write 7 into the new one.
TEST_F(LayerGameRun, ASetterWhoseNumberDestroysWhatItNamesLeavesTheNextOneMadeAlone) {
    struct Case {
        const char* make;     // old = ..., and made = ... in the valueOf
        const char* destroy;  // what the valueOf destroys
        const char* set;
        const char* get;
        const char* untouched;
    };
    const char* tilemap = "layer_tilemap_create(lay, 0, 0, 0, 20, 20)";
    const char* sprite = "layer_sprite_create(lay, 0, 0, 0)";
    const char* tile = "layer_tile_create(lay, 0, 0, 0, 0, 0, 4, 4)";
    const char* background = "layer_background_create(lay, -1)";
    const char* layer = "layer_create(10)";
    const char* text = "layer_text_create(lay, 0, 0, fnt, \"a\")";
    const Case cases[] = {
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_x(old, M)", "tilemap_get_x(made)", "0"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_tileset(old, M)", "tilemap_get_tileset(made)", "0"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_set_mask(old, M)", "tilemap_get_mask(made)",
         "2147483647"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_set_width(old, M)", "tilemap_get_width(made)", "20"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_clear(old, M)", "tilemap_get(made, 0, 0)", "0"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_set(old, M, 0, 0)", "tilemap_get(made, 0, 0)", "0"},
        {tilemap, "layer_tilemap_destroy(old)", "tilemap_set(old, 1, M, 0)", "tilemap_get(made, 7, 0)", "0"},
        {sprite, "layer_sprite_destroy(old)", "layer_sprite_x(old, M)", "layer_sprite_get_x(made)", "0"},
        {sprite, "layer_sprite_destroy(old)", "layer_sprite_blend(old, M)", "layer_sprite_get_blend(made)",
         "4294967295"},
        {tile, "layer_tile_destroy(old)", "layer_tile_alpha(old, M)", "layer_tile_get_alpha(made)", "1"},
        {tile, "layer_tile_destroy(old)", "layer_tile_region(old, 0, 0, M, 4)", "layer_tile_get_region(made)",
         "[ 0,0,4,4 ]"},
        {background, "layer_background_destroy(old)", "layer_background_xscale(old, M)",
         "layer_background_get_xscale(made)", "1"},
        {text, "layer_text_destroy(old)", "layer_text_x(old, M)", "layer_text_get_x(made)", "0"},
        {text, "layer_text_destroy(old)", "layer_text_alpha(old, M)", "layer_text_get_alpha(made)", "1"},
        {layer, "layer_destroy(old)", "layer_x(old, M)", "layer_get_x(made)", "0"},
        {layer, "layer_destroy(old)", "layer_hspeed(old, M)", "layer_get_hspeed(made)", "0"},
        {layer, "layer_destroy(old)", "layer_depth(old, M)", "layer_get_depth(made)", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                    ScriptText::Body(std::string(c.destroy) + "\nmade = " + c.make +
                                                     "\nasm push.i 7\nasm conv.i.v\nasm ret.v\n");
        const std::string roomStart =
            std::string("lay = layer_create(0)\nfnt = font_add(\"DejaVuSans.ttf\", 12, false, false, 32, 127)\n") +
            "old = " + c.make +
                                      "\nM = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" + c.set +
                                      "\nprint(" + c.get + ")\nprint(\"done\")\ngame_end()\n";
        const EntryRunResult r = RunRoomStart(dir_, roomStart, scripts);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("\n") + c.untouched + "\ndone\n"), std::string::npos) << r.output;
    }
}

// effect_create_layer reads its kind, place, size and colour after it has found the layer; a valueOf among them
// that destroys the layer leaves the call with the missing layer's error instead of the freed layer.
TEST_F(LayerGameRun, AnEffectWhoseNumberDestroysItsLayerIsRefusedAsOnAMissingLayer) {
    const std::string scripts = ".code bvl_Script_destroy\n.script bvl_Script_destroy\n" +
                                ScriptText::Body("layer_destroy(lay)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n");
    const EntryRunResult r = RunRoomStart(dir_,
                                          "lay = layer_create(0)\nV = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                                          "effect_create_layer(lay, 0, V, 0, 1, 255)\nprint(\"not reached\")\n",
                                          scripts);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("invalid argument 1 layer ID"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

} // namespace

