// A game with a GUI-space UI layer run through the built player: the UILR chunk's panels are laid out at the first
// room start and before the GUI pass, and their sprite elements draw where the layout put their panels (anchored,
// stretched), read back from the frame the player wrote; instance elements make instances that run their events
// at their panels, sequence elements play, and text elements take the size of their text.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/graphics/GameRunFixture.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tests/ui/UILayerSprites.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/UILayerChunkWriter.h"

namespace {

using namespace sprite_game_run;
using namespace ui_layer_sprites;

// An element of the type (3 instance, 4 sequence, 5 sprite, 6 text) showing the asset.
UIElementSpec Element(int32_t type, int32_t index) {
    UIElementSpec e;
    e.type = type;
    e.index = index;
    return e;
}

UIElementSpec Sprite(int32_t index) {
    return Element(5, index);
}

// The GUI-space layer "ui_hud" holding the children; as a row, its children are laid out left to right, centred
// across, with 4 of padding at the top and left.
UILayerSpec Hud(std::vector<UIChildSpec> children, bool row = false) {
    UILayerSpec layer;
    layer.name = "ui_hud";
    layer.kind = 1;
    if (row) {
        layer.style.flexDirection = 2;
        layer.style.alignItems = 1;
        layer.style.padding[0] = {4, 1};
        layer.style.padding[2] = {4, 1};
    }
    layer.children = std::move(children);
    return layer;
}

UIPanelSpec Box(float w, float h) {
    UIPanelSpec p;
    p.width = {w, 1};
    p.height = {h, 1};
    return p;
}

TEST_F(SpriteGameRun, SpriteElementsOfAGUILayerDrawAtTheirLaidOutPanels) {
    GameDataWriter w;
    w.general.gameName = "UILayerDraw";
    AddSprites(w);
    // A row padded 4 from the top left: a 10 x 10 panel with a red sprite at its top left; a 20 x 20 panel 6 to the
    // right of it with a blue sprite anchored at its centre; a 16 x 8 panel whose red sprite stretches over it;
    // and a panel without a size that takes its sprite's.
    UIPanelSpec a = Box(10, 10);
    a.children = {UIChildSpec::Element(Sprite(0))};
    UIPanelSpec b = Box(20, 20);
    b.margin[0] = {6, 1};
    UIElementSpec centred = Sprite(1);
    centred.anchor = 4;
    b.children = {UIChildSpec::Element(centred)};
    UIPanelSpec c = Box(16, 8);
    UIElementSpec stretched = Sprite(0);
    stretched.stretchWidth = stretched.stretchHeight = true;
    c.children = {UIChildSpec::Element(stretched)};
    UIPanelSpec d;
    d.children = {UIChildSpec::Element(Sprite(1))};
    UIPanelSpec holder;  // an unnamed panel around the row's last panel: nested panels lay out inside theirs
    holder.children = {UIChildSpec::Panel(d)};
    UILayerChunk_Add(
        w,
        {Hud({UIChildSpec::Panel(a), UIChildSpec::Panel(b), UIChildSpec::Panel(c), UIChildSpec::Panel(holder)}, true)});
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl");
    EntryRunResult r = Run(w, "", {ctrl}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    ExpectDrawn(r, {{4, 4, 12, 12, kRed, "the first panel's sprite at its top left"},
                    {30, 14, 38, 22, kBlue, "anchored at the centre of (20, 4)-(39, 23)"},
                    {40, 4, 56, 12, kRed, "stretched over the 16 x 8 panel at x 40"},
                    {56, 4, 64, 12, kBlue, "the panel sized by its sprite"},
                    {0, 0, 64, 4, 0, "the padding stays empty"},
                    {12, 4, 30, 12, 0, "nothing between the panels"},
                    {0, 24, 64, 48, 0, "nothing below"}});
}

// Every step the controller prints what the layer holds; the game ends after its second frame.
TEST_F(SpriteGameRun, InstanceSequenceAndTextElementsOfAGUILayer) {
    GameDataWriter w;
    w.general.gameName = "UILayerElements";
    AddSprites(w);
    // Sequence 0: 30 frames at one frame per step, showing the blue sprite at its origin.
    SequenceSpec seq;
    seq.name = "seq_blue";
    seq.length = 30;
    seq.width = seq.height = 8;
    SeqTrackSpec blue{"GraphicTrack", "spr_blue"};
    blue.keyframes.push_back({0, 30, false, {SeqChannelSpec::Index(0, 1)}});
    seq.tracks = {blue};
    SequenceChunks_Add(w, {}, {seq});
    // A row padded 4: a panel sized by its text "Hi" (the built-in font), a 10 x 10 panel 6 to the right of it
    // holding an instance of obj_ui (red sprite), and a panel sized by the sequence's 8 x 8, 2 further right.
    UIElementSpec text = Element(6, -1);
    text.text = "Hi";
    UIPanelSpec t;
    t.name = "txt";
    t.children = {UIChildSpec::Element(text)};
    UIPanelSpec i = Box(10, 10);
    i.name = "inst";
    i.margin[0] = {6, 1};
    i.children = {UIChildSpec::Element(Element(3, 1))};
    UIPanelSpec q;
    q.name = "seq";
    q.margin[0] = {2, 1};
    q.children = {UIChildSpec::Element(Element(4, 0))};
    UILayerSpec layer = Hud({UIChildSpec::Panel(t), UIChildSpec::Panel(i), UIChildSpec::Panel(q)}, true);

    const std::string ctrl =
        "root = layer_get_flexpanel_node(\"ui_hud\")\n"
        "p = flexpanel_node_layout_get_position(flexpanel_node_get_child(root, \"txt\"))\n"
        "print(\"text\")\n"
        "print(variable_struct_get(p, \"width\"))\n"
        "print(string_width(\"Hi\"))\n"
        "print(variable_struct_get(p, \"height\"))\n"
        "print(string_height(\"Hi\"))\n"
        "ui = instance_find(1, 0)\n"
        "print(\"instance\")\n"
        "print(instance_number(1))\n"
        "print(variable_instance_get(ui, \"x\"))\n"
        "print(variable_instance_get(ui, \"y\"))\n"
        "e = array_get(variable_struct_get(flexpanel_node_get_struct(flexpanel_node_get_child(root, \"inst\")), "
        "\"layerElements\"), 0)\n"
        "print(variable_struct_get(e, \"type\"))\n"
        "print(variable_struct_get(variable_struct_get(e, \"instanceVariables\"), \"level\"))\n"
        "s = array_get(variable_struct_get(flexpanel_node_get_struct(flexpanel_node_get_child(root, \"seq\")), "
        "\"layerElements\"), 0)\n"
        "print(variable_struct_get(s, \"type\"))\n"
        "print(\"head\")\n"
        "print(layer_sequence_get_headpos(variable_struct_get(s, \"elementId\")))\n";
    const std::string uiStep = "print(\"ui step\")\n";
    std::string error;
    std::map<std::string, int> code;
    // The instance's pre-creation code sets level = 3: the struct form runs it on its "instanceVariables".
    const std::string text_ = ".code ev_ctrl\n" + ScriptText::Body(ctrl) + ".code ev_ui\n" + ScriptText::Body(uiStep) +
                              ".code pre_ui\n    push.i 3\n    pop.v.i self.level\n";
    ASSERT_TRUE(Assembler_Assemble(text_, w, &error, &code)) << error << "\n" << text_;
    layer.children[1].panel[0].children[0].element.preCreateCode = code["pre_ui"];
    UILayerChunk_Add(w, {layer});
    const ObjectSpec c = GameRun_Object("obj_ctrl", {{EVENT_STEP, 0, code["ev_ctrl"]}});
    const ObjectSpec u = GameRun_Object("obj_ui", {{EVENT_STEP, 0, code["ev_ui"]}}, 0);
    EntryRunResult r = Run(w, "", {c, u}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ui step\n"), std::string::npos) << "the UI layer's instance runs its Step\n" << r.output;
    // The lines after "text": the panel's width, the text's, the panel's height, the text's; after "instance":
    // the count, x and y.
    const size_t at = r.output.find("text\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::istringstream lines(r.output.substr(at + 5));
    double pw = 0, tw = 0, ph = 0, th = 0, count = 0, x = 0, y = 0;
    std::string word, type1, type2;
    double level = 0;
    lines >> pw >> tw >> ph >> th >> word >> count >> x >> y >> type1 >> level >> type2;
    EXPECT_EQ(level, 3) << "the pre-creation code's variable\n" << r.output;
    EXPECT_GT(tw, 4) << r.output;
    EXPECT_EQ(pw, tw) << "the text panel is as wide as its text";
    EXPECT_EQ(ph, th) << "and as high";
    EXPECT_EQ(word, "instance");
    EXPECT_EQ(count, 1) << "one instance of obj_ui";
    EXPECT_EQ(x, 4 + tw + 6) << "at its panel's left, after the text panel and the margin";
    EXPECT_EQ(y, 4);
    EXPECT_EQ(type1, "Instance");
    EXPECT_EQ(type2, "Sequence");
    // The second step's head position: the sequence has played on.
    const size_t second = r.output.rfind("head\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_GE(std::atof(r.output.c_str() + second + 5), 1.0) << r.output;

    const PlayerFrame fr = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(fr.width, 64u) << r.output;
    // Where the layout put the instance and the sequence: the text's width decides.
    uint32_t redX = 0, blueX = 0;
    for (uint32_t x = 0; x < 64; ++x) {
        if (!redX && fr.At(x, 6) == (kRed & 0xFFFFFFu)) redX = x;
        if (!blueX && fr.At(x, 6) == (kBlue & 0xFFFFFFu)) blueX = x;
    }
    ASSERT_GT(redX, 10u) << "the instance's sprite right of the text";
    EXPECT_TRUE(PlayerFrame_Block(fr, redX, 4, redX + 8, 12, kRed)) << "the instance drawn at its panel";
    EXPECT_EQ(blueX, redX + 10 + 2) << "the sequence's sprite in the next panel";
    EXPECT_TRUE(PlayerFrame_Block(fr, blueX, 4, blueX + 8, 12, kBlue)) << "the sequence drawn at its panel";
}

// The instance element of the game data's UI layer is made at the first room start and runs its Pre-create and
// Create events there, once, before the room's own instances run theirs.
TEST_F(SpriteGameRun, AUILayersInstanceElementRunsItsCreateEventAtTheFirstRoomStart) {
    GameDataWriter w;
    w.general.gameName = "UILayerFirstCreate";
    AddSprites(w);
    UIPanelSpec box = Box(10, 10);
    box.children = {UIChildSpec::Element(Element(3, 1))};
    UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(box)})});
    std::string error;
    std::map<std::string, int> code;
    const std::string text = ".code ev_ctrl\n" + ScriptText::Body("print(\"ctrl create\")\n") + ".code ev_step\n" +
                             ScriptText::Body("print(\"step\")\ngame_end()") + ".code ev_pre\n" +
                             ScriptText::Body("print(\"ui precreate\")\n") + ".code ev_create\n" +
                             ScriptText::Body("print(\"ui create\")\nprint(instance_number(1))\n");
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    const ObjectSpec c =
        GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code["ev_ctrl"]}, {EVENT_STEP, 0, code["ev_step"]}});
    const ObjectSpec u =
        GameRun_Object("obj_ui", {{EVENT_PRECREATE, 0, code["ev_pre"]}, {EVENT_CREATE, 0, code["ev_create"]}}, 0);
    EntryRunResult r = Run(w, "", {c, u}, {At(0, 0, 0, 100001)}, false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ui precreate\nui create\n1\nctrl create\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ui create", r.output.find("ui create") + 1), std::string::npos) << "once\n"
                                                                                           << r.output;
}

// A node made from a struct with an Instance element and inserted into the UI layer makes its instance at once,
// with the struct's variables and its Create event run.
TEST_F(SpriteGameRun, AnInsertedNodesInstanceElementRunsItsCreateEvent) {
    GameDataWriter w;
    w.general.gameName = "UILayerInsert";
    AddSprites(w);
    UILayerSpec layer = Hud({});
    layer.style.padding[0] = {4, 1};
    layer.style.padding[2] = {6, 1};
    UILayerChunk_Add(w, {layer});
    // \x22 is a double quote inside the script's string.
    const std::string q = "\\x22";
    const std::string json = "{" + q + "width" + q + ":10," + q + "height" + q + ":10," + q + "layerElements" + q +
                             ":[{" + q + "type" + q + ":" + q + "Instance" + q + "," + q + "instanceObjectIndex" + q +
                             ":1," + q + "instanceVariables" + q + ":{" + q + "hp" + q + ":7}}]}";
    const std::string step = "n = flexpanel_create_node(json_parse(\"" + json + "\"))\n"
                             "print(\"inserting\")\n"
                             "flexpanel_node_insert_child(layer_get_flexpanel_node(\"ui_hud\"), n, 0)\n"
                             "print(instance_number(1))\n"
                             "ui = instance_find(1, 0)\n"
                             "print(variable_instance_get(ui, \"hp\"))\n"
                             "print(variable_instance_get(ui, \"x\"))\n"
                             "print(variable_instance_get(ui, \"y\"))\n"
                             "e = array_get(variable_struct_get(flexpanel_node_get_struct(n), \"layerElements\"), 0)\n"
                             "print(variable_struct_get(variable_struct_get(e, \"instanceVariables\"), \"hp\"))\n"
                             "print(variable_struct_get(e, \"instanceImageIndex\"))\n"
                             "print(variable_instance_get(ui, \"image_index\"))\n";
    std::string error;
    std::map<std::string, int> code;
    const std::string create = ".code ev_create\n" + ScriptText::Body("print(\"ui create\")\n");
    ASSERT_TRUE(Assembler_Assemble(create, w, &error, &code)) << error;
    const ObjectSpec c = GameRun_Object("obj_ctrl");
    const ObjectSpec u = GameRun_Object("obj_ui", {{EVENT_CREATE, 0, code["ev_create"]}}, 0);
    EntryRunResult r = Run(w, step, {c, u}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("inserting\nui create\n1\n7\n4\n6\n7\n1\n1\n"), std::string::npos) << r.output;
}

// The root node of a UI layer outlives a tree it was inserted into: deleting that tree with its subtree lets the
// root go as a root again, and a layer's root taken into another layer stays its own layer's when the game ends.
TEST_F(SpriteGameRun, AUILayersRootNodeOutlivesATreeItWasInsertedInto) {
    GameDataWriter w;
    w.general.gameName = "UILayerRootKept";
    AddSprites(w);
    UIPanelSpec box = Box(10, 10);
    box.name = "box";
    UILayerSpec top = Hud({});
    top.name = "ui_top";
    UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(box)}), top});
    const std::string step = "hud = layer_get_flexpanel_node(\"ui_hud\")\n"
                             "n = flexpanel_create_node()\n"
                             "flexpanel_node_insert_child(n, hud, 0)\n"
                             "flexpanel_delete_node(n, true)\n"
                             "print(\"deleted\")\n"
                             "print(flexpanel_node_get_parent(hud))\n"
                             "print(flexpanel_node_get_name(flexpanel_node_get_child(hud, 0)))\n"
                             "flexpanel_node_insert_child(hud, layer_get_flexpanel_node(\"ui_top\"), 1)\n"
                             "print(flexpanel_node_get_num_children(hud))\n";
    EntryRunResult r = Run(w, step, {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("deleted\nundefined\nbox\n2\n"), std::string::npos) << r.output;
}

// A UI layer whose room layer the game destroyed is no longer laid out, and a node inserted into its tree makes
// no elements (its sprite holder says so on the debug console): nothing is put on the destroyed layer, whose
// record a layer made afterwards reuses.
TEST_F(SpriteGameRun, AUILayerWhoseRoomLayerIsDestroyedMakesNoElements) {
    GameDataWriter w;
    w.general.gameName = "UILayerDestroyed";
    AddSprites(w);
    UIPanelSpec box = Box(10, 10);
    box.children = {UIChildSpec::Element(Sprite(0))};
    UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(box)})});
    const std::string q = "\\x22";
    const std::string json = "{" + q + "width" + q + ":10," + q + "height" + q + ":10," + q + "layerElements" + q +
                             ":[{" + q + "type" + q + ":" + q + "Sprite" + q + "," + q + "spriteIndex" + q + ":1}]}";
    const std::string step = "layer_destroy(\"ui_hud\")\n"
                             "print(layer_exists(\"ui_hud\"))\n"
                             "n = flexpanel_create_node(json_parse(\"" + json + "\"))\n"
                             "flexpanel_node_insert_child(layer_get_flexpanel_node(\"ui_hud\"), n, 0)\n"
                             "print(\"inserted\")\n"
                             "l = layer_create(5, \"fresh\")\n"
                             "print(array_length(layer_get_all_elements(l)))\n";
    EntryRunResult r = Run(w, step, {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0\nAttempting to add a sprite element with an index of -1\ninserted\n0\n"),
              std::string::npos)
        << r.output;
    ExpectDrawn(r, {{0, 0, 64, 48, 0, "nothing of the UI layer is drawn"}});
}

// A clipping panel of the GUI layer holds a red sprite at its top left, an instance and a blue sprite 16 to the
// right, drawn in that order (the layer draws its elements from the last in the data to the first) with one clip.
// In its first Draw event the instance destroys the red sprite, whose clip rectangle the walk had applied: the
// blue sprite is still drawn in that clip, and from the next frame on the red one is not.
TEST_F(SpriteGameRun, AnElementThatSetTheClipCanBeDestroyedWhileTheClipIsInUse) {
    GameDataWriter w;
    w.general.gameName = "UILayerClipDestroyed";
    AddSprites(w);
    UIPanelSpec clip = Box(64, 48);
    clip.name = "clip";
    clip.clip = true;
    UIElementSpec blue = Sprite(1);
    blue.offsetX = 16;
    clip.children = {UIChildSpec::Element(blue), UIChildSpec::Element(Element(3, 1)), UIChildSpec::Element(Sprite(0))};
    UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(clip)})});
    const std::string destroy = R"(asm push.v global.done
asm push.i 0
asm set.i.v eq
asm bf ran
done = 1
root = layer_get_flexpanel_node("ui_hud")
els = variable_struct_get(flexpanel_node_get_struct(flexpanel_node_get_child(root, "clip")), "layerElements")
layer_sprite_destroy(variable_struct_get(array_get(els, 2), "elementId"))
print("destroyed")
asm ran:
)";
    std::string error;
    std::map<std::string, int> code;
    const std::string text = ".code ev_create\n" + ScriptText::Body("done = 0") + ".code ev_draw\n" +
                             ScriptText::Body(destroy);
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code["ev_create"]}});
    const ObjectSpec killer = GameRun_Object("obj_killer", {{EVENT_DRAW, 0, code["ev_draw"]}});
    EntryRunResult r = Run(w, "", {ctrl, killer}, {At(0, 0, 0, 100001)}, true, 3);
    EXPECT_NE(r.output.find("destroyed\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    ExpectDrawn(r, {{16, 0, 24, 8, kBlue, "the blue sprite in the clip"},
                    {0, 0, 8, 8, 0, "the red sprite destroyed"}});
}

// A colour of an element struct is a 32-bit word with its alpha in the top byte: it reads and writes back whole,
// also when its alpha is set.
TEST_F(SpriteGameRun, ElementColoursOfAStructKeepAll32Bits) {
    GameDataWriter w;
    w.general.gameName = "UILayerColours";
    AddSprites(w);
    UILayerChunk_Add(w, {Hud({})});
    const std::string q = "\\x22";
    std::string step;
    for (const char* colour : {"4294967295", "4278190335", "16777215"})
        step += "n = flexpanel_create_node(json_parse(\"{" + q + "layerElements" + q + ":[{" + q + "type" + q + ":" +
                q + "Sprite" + q + "," + q + "spriteIndex" + q + ":0," + q + "spriteColour" + q + ":" + colour +
                "}]}\"))\n"
                "e = array_get(variable_struct_get(flexpanel_node_get_struct(n), \"layerElements\"), 0)\n"
                "print(string(variable_struct_get(e, \"spriteColour\")))\n";
    EntryRunResult r = Run(w, step, {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("4294967295\n4278190335\n16777215\n"), std::string::npos) << r.output;
}

} // namespace

// The Create events of the instance elements made at the first room start run scripts that change the tree being
// walked: deleting the panel whose elements are being made, inserting nodes beside the panel being made (the
// root's child list grows and moves), destroying the room layer the elements go on. The walk takes up only what
// is still there: each element left makes its instance once, and the game goes on.
TEST_F(SpriteGameRun, CreateEventsMayChangeTheTreeWhoseElementsAreBeingMade) {
    struct Case {
        const char* what;
        std::vector<int> panels;  // instance elements in each panel below the root
        std::string create;       // obj_ui's Create event
        size_t creates;           // Create events run
        const char* after;        // what the step prints: instance_number(obj_ui), then the root's child count
    };
    const std::vector<Case> cases = {
        {"the panel deleted by its first instance", {2},
         "flexpanel_delete_node(flexpanel_node_get_child(layer_get_flexpanel_node(\"ui_hud\"), \"p0\"), true)", 1,
         "1\n0\n"},
        {"nodes inserted beside the panel being made", {1, 1, 1},
         "root = layer_get_flexpanel_node(\"ui_hud\")\n"
         "flexpanel_node_insert_child(root, flexpanel_create_node(), 0)\n"
         "flexpanel_node_insert_child(root, flexpanel_create_node(), 0)\n"
         "flexpanel_node_insert_child(root, flexpanel_create_node(), 0)\n"
         "flexpanel_node_insert_child(root, flexpanel_create_node(), 0)\n"
         "flexpanel_node_insert_child(root, flexpanel_create_node(), 0)\n",
         3, "3\n18\n"},
        {"the room layer destroyed by the first instance", {2}, "layer_destroy(\"ui_hud\")", 1, "0\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataWriter w;
        w.general.gameName = "UILayerCreateChangesTree";
        AddSprites(w);
        std::vector<UIChildSpec> children;
        for (size_t i = 0; i < c.panels.size(); ++i) {
            UIPanelSpec p = Box(10, 10);
            p.name = "p" + std::to_string(i);
            for (int e = 0; e < c.panels[i]; ++e) p.children.push_back(UIChildSpec::Element(Element(3, 1)));
            children.push_back(UIChildSpec::Panel(p));
        }
        UILayerChunk_Add(w, {Hud(children)});
        std::string error;
        std::map<std::string, int> code;
        const std::string text = ".code ev_create\n" + ScriptText::Body("print(\"ui create\")\n" + c.create);
        ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        const ObjectSpec u = GameRun_Object("obj_ui", {{EVENT_CREATE, 0, code["ev_create"]}}, 0);
        const std::string step = "print(\"after\")\nprint(instance_number(1))\n"
                                 "print(flexpanel_node_get_num_children(layer_get_flexpanel_node(\"ui_hud\")))\n";
        EntryRunResult r = Run(w, step, {GameRun_Object("obj_ctrl"), u}, {At(0, 0, 0, 100001)});
        EXPECT_EQ(r.status, 0) << r.output;
        size_t creates = 0;
        for (size_t at = r.output.find("ui create"); at != std::string::npos; at = r.output.find("ui create", at + 1))
            ++creates;
        EXPECT_EQ(creates, c.creates) << r.output;
        EXPECT_NE(r.output.find(std::string("after\n") + c.after), std::string::npos) << r.output;
    }
}

// A node without a panel that the game puts below a leaf panel of the UI layer is laid out like any child: the
// panel takes its size from that child, no longer from its elements, and the layer is still laid out and drawn
// every frame (a measure function on a node with children is refused by the layout kit).
TEST_F(SpriteGameRun, APanelLessNodeBelowALeafPanelSizesThatPanel) {
    GameDataWriter w;
    w.general.gameName = "UILayerPanelLessChild";
    AddSprites(w);
    UIPanelSpec box;  // sized by its red sprite until the child comes
    box.name = "box";
    box.children = {UIChildSpec::Element(Sprite(0))};
    UIPanelSpec next = Box(10, 10);
    next.children = {UIChildSpec::Element(Sprite(1))};
    UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(box), UIChildSpec::Panel(next)}, true)});
    const std::string insert = "box = flexpanel_node_get_child(layer_get_flexpanel_node(\"ui_hud\"), \"box\")\n"
                               "c = flexpanel_create_node()\n"
                               "flexpanel_node_style_set_width(c, 20, 1)\n"
                               "flexpanel_node_style_set_height(c, 6, 1)\n"
                               "flexpanel_node_insert_child(box, c, 0)\n"
                               "print(\"inserted\")\n";
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_create\n" + ScriptText::Body(insert), w, &error, &code)) << error;
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code["ev_create"]}});
    EntryRunResult r = Run(w, "", {ctrl}, {At(0, 0, 0, 100001)}, true, 3);
    EXPECT_NE(r.output.find("inserted\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{4, 4, 12, 12, kRed, "the box's sprite at its top left"},
                    {12, 4, 24, 12, 0, "the rest of the 20 wide box"},
                    {24, 4, 32, 12, kBlue, "the next panel right of the 20 wide box"}});
}

namespace {

// The panels of a UI layer's root taken off it by flexpanel_node_remove_all_children keep their elements, which
// go on drawing where they were laid out, until the detached nodes are deleted and their elements with them.
TEST_F(SpriteGameRun, NodesRemovedFromAUILayerKeepTheirElementsUntilDeleted) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "kept");
        GameDataWriter w;
        w.general.gameName = "UIRemoveAll";
        AddSprites(w);
        UIPanelSpec a = Box(10, 10);
        a.name = "pa";
        a.children = {UIChildSpec::Element(Sprite(0))};
        UIPanelSpec b = Box(20, 20);
        b.name = "pb";
        b.children = {UIChildSpec::Element(Sprite(1))};
        UILayerChunk_Add(w, {Hud({UIChildSpec::Panel(a), UIChildSpec::Panel(b)}, true)});
        // The first Step only.
        std::string step = R"(
asm push.v global.done
asm conv.v.b
asm bt over
done = 1
root = layer_get_flexpanel_node("ui_hud")
pa = flexpanel_node_get_child(root, "pa")
pb = flexpanel_node_get_child(root, "pb")
flexpanel_node_remove_all_children(root)
print(flexpanel_node_get_num_children(root))
)";
        if (deleted) step += "flexpanel_delete_node(pa, true)\nflexpanel_delete_node(pb)\nprint(\"deleted\")\n";
        step += "asm over:\n";
        ObjectSpec ctrl = GameRun_Object("obj_ctrl");
        const std::string text =
            ".code ev_create\n" + ScriptText::Body("done = 0") + ".code ev_step\n" + ScriptText::Body(step);
        std::string error;
        std::map<std::string, int> code;
        ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error;
        ctrl.events = {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_STEP, 0, code["ev_step"]}};
        EntryRunResult r = Run(w, "", {ctrl}, {At(0, 0, 0, 100001)}, true, 3);
        EXPECT_NE(r.output.find("\n0\n"), std::string::npos) << r.output;
        if (deleted)
            ExpectDrawn(r, {{0, 0, 64, 48, 0, "no element left"}});
        else
            ExpectDrawn(r, {{4, 4, 12, 12, kRed, "the first panel's sprite where it was laid out"},
                            {14, 4, 22, 12, kBlue, "the second's, right of the first panel"}});
    }
}

}  // namespace
