// The registration of the layer built-ins and every built-in's wrong argument counts, in one table over the
// registrar; the general layer built-ins, the target room, enumeration, element moves and forced depth.
#include "tests/rooms/LayerBuiltinsFixture.h"

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

namespace {

// Every entry with its registered count, in registration order.
const char* const kRegistration =
    "layer_get_id:1 layer_get_id_at_depth:1 layer_get_depth:1 layer_create:2 layer_destroy:1 "
    "layer_destroy_instances:1 layer_add_instance:2 layer_has_instance:2 layer_set_visible:2 "
    "layer_get_visible:1 layer_exists:1 layer_x:2 layer_y:2 layer_get_x:1 layer_get_y:1 layer_hspeed:2 "
    "layer_vspeed:2 layer_get_hspeed:1 layer_get_vspeed:1 layer_get_flexpanel_node:1 "
    "layer_script_begin:2 layer_script_end:2 layer_shader:2 layer_get_script_begin:1 "
    "layer_get_script_end:1 layer_get_shader:1 layer_set_target_room:1 layer_get_target_room:0 "
    "layer_reset_target_room:0 layer_get_all:0 layer_get_all_elements:1 layer_get_name:1 layer_depth:2 "
    "layer_get_element_layer:1 layer_get_element_type:1 layer_element_move:2 layer_force_draw_depth:2 "
    "layer_is_draw_depth_forced:0 layer_get_forced_depth:0 layer_get_type:1 layer_background_get_id:1 "
    "layer_background_exists:2 layer_background_create:2 layer_background_destroy:1 "
    "layer_background_visible:2 layer_background_htiled:2 layer_background_vtiled:2 "
    "layer_background_xscale:2 layer_background_yscale:2 layer_background_stretch:2 "
    "layer_background_blend:2 layer_background_alpha:2 layer_background_index:2 layer_background_speed:2 "
    "layer_background_sprite:2 layer_background_change:2 layer_background_get_visible:1 "
    "layer_background_get_sprite:1 layer_background_get_htiled:1 layer_background_get_vtiled:1 "
    "layer_background_get_xscale:1 layer_background_get_yscale:1 layer_background_get_stretch:1 "
    "layer_background_get_blend:1 layer_background_get_alpha:1 layer_background_get_index:1 "
    "layer_background_get_speed:1 layer_sprite_get_id:2 layer_sprite_exists:2 layer_sprite_create:4 "
    "layer_sprite_destroy:1 layer_sprite_change:2 layer_sprite_index:2 layer_sprite_speed:2 "
    "layer_sprite_xscale:2 layer_sprite_yscale:2 layer_sprite_angle:2 layer_sprite_blend:2 "
    "layer_sprite_alpha:2 layer_sprite_x:2 layer_sprite_y:2 layer_sprite_get_sprite:1 "
    "layer_sprite_get_index:1 layer_sprite_get_speed:1 layer_sprite_get_xscale:1 "
    "layer_sprite_get_yscale:1 layer_sprite_get_angle:1 layer_sprite_get_blend:1 "
    "layer_sprite_get_alpha:1 layer_sprite_get_x:1 layer_sprite_get_y:1 instance_activate_layer:1 "
    "instance_deactivate_layer:1 layer_tilemap_get_id:1 layer_tilemap_exists:2 layer_tilemap_create:6 "
    "layer_tilemap_destroy:1 tilemap_tileset:2 tilemap_x:2 tilemap_y:2 tilemap_set:4 "
    "tilemap_set_at_pixel:4 tileset_get_texture:1 tileset_get_uvs:1 tileset_get_name:1 "
    "tileset_get_info:1 tilemap_get_tileset:1 tilemap_get_tile_width:1 tilemap_get_tile_height:1 "
    "tilemap_get_width:1 tilemap_get_height:1 tilemap_set_width:2 tilemap_set_height:2 tilemap_get_x:1 "
    "tilemap_get_y:1 tilemap_get:3 tilemap_get_at_pixel:3 tilemap_get_cell_x_at_pixel:3 "
    "tilemap_get_cell_y_at_pixel:3 tilemap_clear:2 draw_tilemap:3 draw_tile:5 tilemap_set_global_mask:1 "
    "tilemap_get_global_mask:0 tilemap_set_mask:2 tilemap_get_mask:1 tilemap_get_frame:1 "
    "tile_set_empty:1 tile_set_index:2 tile_set_flip:2 tile_set_mirror:2 tile_set_rotate:2 "
    "tile_get_empty:1 tile_get_index:1 tile_get_flip:1 tile_get_mirror:1 tile_get_rotate:1 "
    "layer_tile_exists:2 layer_tile_create:8 layer_tile_destroy:1 layer_tile_change:2 "
    "layer_tile_xscale:2 layer_tile_yscale:2 layer_tile_blend:2 layer_tile_alpha:2 layer_tile_x:2 "
    "layer_tile_y:2 layer_tile_region:5 layer_tile_visible:2 layer_tile_get_sprite:1 "
    "layer_tile_get_xscale:1 layer_tile_get_yscale:1 layer_tile_get_blend:1 layer_tile_get_alpha:1 "
    "layer_tile_get_x:1 layer_tile_get_y:1 layer_tile_get_region:1 layer_tile_get_visible:1 "
    "layer_instance_get_instance:1 layer_sequence_create:4 layer_sequence_destroy:1 "
    "layer_sequence_exists:2 layer_sequence_x:2 layer_sequence_y:2 layer_sequence_angle:2 "
    "layer_sequence_xscale:2 layer_sequence_yscale:2 layer_sequence_headpos:2 layer_sequence_headdir:2 "
    "layer_sequence_pause:1 layer_sequence_play:1 layer_sequence_speedscale:2 layer_sequence_get_x:1 "
    "layer_sequence_get_y:1 layer_sequence_get_angle:1 layer_sequence_get_xscale:1 "
    "layer_sequence_get_yscale:1 layer_sequence_get_headpos:1 layer_sequence_get_headdir:1 "
    "layer_sequence_get_sequence:1 layer_sequence_get_instance:1 layer_sequence_is_paused:1 "
    "layer_sequence_is_finished:1 layer_sequence_get_speedscale:1 layer_sequence_get_length:1 "
    "sequence_instance_exists:1 layer_text_get_id:2 layer_text_exists:2 layer_text_create:5 "
    "layer_text_destroy:1 layer_text_x:2 layer_text_y:2 layer_text_angle:2 layer_text_xscale:2 "
    "layer_text_yscale:2 layer_text_blend:2 layer_text_alpha:2 layer_text_font:2 layer_text_xorigin:2 "
    "layer_text_yorigin:2 layer_text_text:2 layer_text_halign:2 layer_text_valign:2 "
    "layer_text_charspacing:2 layer_text_linespacing:2 layer_text_framew:2 layer_text_frameh:2 "
    "layer_text_wrap:2 layer_text_get_x:1 layer_text_get_y:1 layer_text_get_xscale:1 "
    "layer_text_get_yscale:1 layer_text_get_angle:1 layer_text_get_blend:1 layer_text_get_alpha:1 "
    "layer_text_get_font:1 layer_text_get_xorigin:1 layer_text_get_yorigin:1 layer_text_get_text:1 "
    "layer_text_get_halign:1 layer_text_get_valign:1 layer_text_get_charspacing:1 "
    "layer_text_get_linespacing:1 layer_text_get_framew:1 layer_text_get_frameh:1 layer_text_get_wrap:1 ";

// Splits the list at whitespace and each token at its colon, so "layer_get_id:1" becomes the pair
// {"layer_get_id", 1}. The list is one string joined from adjacent literals, so a piece without
// its closing space would fuse two entries into one token. The order of the list is kept, because
// the registration test compares by position.
std::vector<std::pair<std::string, int32_t>> Entries() {
    std::vector<std::pair<std::string, int32_t>> v;
    std::istringstream in(kRegistration);
    std::string token;
    while (in >> token) {
        // A token must hold a colon. Without one, find gives npos, npos + 1 wraps to 0, and stoi
        // is handed the whole name and throws.
        const size_t colon = token.find(':');
        v.push_back({token.substr(0, colon), std::stoi(token.substr(colon + 1))});
    }
    return v;
}

// The list is compared with the table as one unbroken block that starts at layer_get_id. An entry
// added in the middle of the registrar has to be added at the same place in the list, or the
// entries after it mismatch.
TEST_F(LayerBuiltinsTest, RegistrationEntersEveryNameInOrderWithItsCount) {
    const auto entries = Entries();
    // Stops here on a wrong total, since the loop below indexes the table by the list's length and
    // would compare entries that belong to other registrars.
    ASSERT_EQ(entries.size(), 226u);
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("layer_get_id", &first));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entry i of the list sits at id first + i, so layer_create, the fourth name, is expected
        // at first + 3.
        const BuiltinFunctionEntry& e = BuiltinFunctionTable[first + int32_t(i)];
        EXPECT_EQ(e.name, entries[i].first) << i;
        EXPECT_EQ(e.argCount, entries[i].second) << e.name;
    }
    int32_t sprite = -1, change = -1;
    ASSERT_TRUE(Function_Find("layer_background_sprite", &sprite));
    ASSERT_TRUE(Function_Find("layer_background_change", &change));
    // The two names have ids of their own but share one function, so a change to that function's
    // behaviour shows under both names.
    EXPECT_NE(sprite, change);
    EXPECT_EQ(BuiltinFunctionTable[sprite].function, BuiltinFunctionTable[change].function);
    int32_t id;
    // Function names are matched with their case, unlike the layer and element names looked up in
    // the tests below.
    EXPECT_FALSE(Function_Find("Layer_Get_Id", &id));
}

// Each built-in called with a count it does not take reports its own text and does nothing else.
TEST_F(LayerBuiltinsTest, WrongArgumentCountsReportEachBuiltinsText) {
    // The exceptions to the usual text, name + "() - wrong number of arguments". Some built-ins
    // report under another name, such as tile_get_flip as tilemap_tile_get_flip. The text of
    // tilemap_set ends in a line break of its own: Err() takes off one break, the report's, so
    // this one is still there to compare.
    const std::map<std::string, std::string> texts = {
        {"layer_get_id", "layer_get_id() - takes a single argument"},
        {"layer_get_id_at_depth", "layer_get_id_at_depth() - takes a single argument"},
        {"layer_create", "layer_create() - must have at least 1 argument"},
        {"layer_destroy_instances", "layer_destroy_instances() - takes one argument"},
        {"layer_get_all", "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", "layer_depth() - wrong number of parameters"},
        {"layer_get_element_layer", "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", "layer_force_draw_depth() - takes two parameters"},
        {"layer_tile_exists", "layer_tile_exists() - takes one or two parameters"},
        {"tilemap_set", "tilemap_set() - wrong number of arguments\n"},
        {"tile_get_empty", "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_index", "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_flip", "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_mirror", "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_rotate", "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"layer_text_create", "layer_textitem_create() - wrong number of arguments"},
    };
    // These test no count (the tileset built-ins read their one argument and take any count).
    const std::set<std::string> untested = {
        "layer_set_target_room",  "layer_get_target_room", "layer_reset_target_room", "layer_is_draw_depth_forced",
        "layer_get_forced_depth", "layer_get_type",        "tilemap_get_global_mask", "tileset_get_texture",
        "tileset_get_uvs",        "tileset_get_name",      "tileset_get_info"};
    // The expected text is settled in steps, and a later step overrides an earlier one: the usual
    // text, then the table of exceptions, then the quoted form, then the empty text for built-ins
    // that test no count.
    for (const auto& [name, count] : Entries()) {
        // One argument too many is the wrong count in general: layer_get_id is called with 2,
        // layer_get_all with 1. layer_create is registered with 2 but also takes 1, and its text
        // asks for at least 1, so it is called with none.
        const int32_t argc = name == "layer_create" ? 0 : count + 1;
        std::string expected = name + "() - wrong number of arguments";
        if (auto it = texts.find(name); it != texts.end())
            expected = it->second;
        // The tile element setters and getters quote their name.
        if (name.rfind("layer_tile_", 0) == 0 && name != "layer_tile_exists" && name != "layer_tile_create" &&
            name != "layer_tile_destroy" && name != "layer_tile_region" && name != "layer_tile_get_region")
            expected = "\"" + name + "\"() - wrong number of arguments";
        // Comes last so that it wins over the usual text set above. An empty expectation means
        // that the call must report no error at all.
        if (untested.count(name))
            expected = "";
        // The id counter shows whether a refused call still made something: a create built-in that
        // went on after its report would move it.
        const int32_t before = NextElementId;
        // The arguments are zeros and not undefined values, because an argument reader given
        // undefined reports a type error, which would take the place of the text compared here.
        RValue r = CallN(name.c_str(), argc, {}, true);
        RValue_Free(&r);
        EXPECT_EQ(Err(), expected) << name;
        EXPECT_EQ(NextElementId, before) << name;
        // layer_set_target_room tests no count, so it really runs with 0 and leaves room 0 as the
        // target. Without the reset, the built-ins after it would work on that room.
        LayerTargetRoom = -1;
    }
    // TakeConsole drops the reports of shown errors, so a line left here would come from a
    // built-in that went past its count test.
    EXPECT_EQ(TakeConsole(), "");
}

// A layer argument can be text, a layer handle or a plain number, and the built-ins differ in how
// they take the number: layer_get_id reads it as a name, while the others tried here read it as a
// layer id.
TEST_F(LayerBuiltinsTest, LayerNamesMatchWithoutCaseAndTheFirstInTheListWins) {
    EXPECT_EQ(Show("layer_get_id", {Str("background")}), "ref:layer:11");
    EXPECT_EQ(Show("layer_get_id", {Str("DUP")}), "ref:layer:14"); // depth 10 before depth 20
    EXPECT_EQ(Show("layer_get_id", {Str("nothing")}), "ref:layer:-1");
    // A number is looked up as its text.
    RValue made = Call("layer_create", {Num(-5), Str("5")});
    EXPECT_EQ(Show("layer_get_id", {Num(5)}), Describe(made));
    // The same 5 is an id here. The layer just made is called "5" but has another id, so the call
    // finds nothing, gives -1 and prints a console line. The handle two checks below does reach it
    // and gives -5.
    EXPECT_EQ(Show("layer_get_depth", {Num(5)}), "number:-1");
    EXPECT_EQ(TakeConsole(), "layer_get_depth() - layer not found in current room\n");
    EXPECT_EQ(Show("layer_get_depth", {made}), "number:-5");
    EXPECT_EQ(Show("layer_get_depth", {Str("tiles")}), "number:60");
    // A handle of another type is refused with the type error and finds nothing.
    EXPECT_EQ(Show("layer_exists", {Ref(REF_Sprite, 10)}), "number:0");
    EXPECT_EQ(Err(), "layer_exists argument 1 incorrect type (sprite) expecting a layer");
    // The bare number 10 passes as the id of "Instances", although the sprite handle with the same
    // index was refused just above.
    EXPECT_EQ(Show("layer_exists", {Num(10)}), "number:1");
    EXPECT_EQ(Show("layer_exists", {Undef()}), "number:0");
    EXPECT_EQ(Err(), "layer_exists argument 1 incorrect type (undefined) expecting a layer");
}

// Dynamic layers are made by the room for a depth and are hidden from this query, so a script sees
// just the layers that were placed or created by name.
TEST_F(LayerBuiltinsTest, LayersAtADepthLeaveDynamicLayersOut) {
    CLayer* dyn = Room_CreateDynamicLayer(Current(), 77);
    ASSERT_NE(dyn, nullptr);
    // With no layer to report, the result is an array of one handle with index -1, not an empty
    // array, so a script cannot take the array's length as the number of layers found.
    EXPECT_EQ(Show("layer_get_id_at_depth", {Num(77)}), "array:[ref:layer:-1]");
    RValue a = Call("layer_create", {Num(77), Str("a")});
    RValue b = Call("layer_create", {Num(77), Str("b")});
    // Two layers at one depth are both returned, in the order in which they were created; the
    // dynamic layer at 77 is still left out.
    EXPECT_EQ(Show("layer_get_id_at_depth", {Num(77)}), "array:[" + Describe(a) + "," + Describe(b) + "]");
    EXPECT_EQ(Show("layer_get_id_at_depth", {Num(0)}), "array:[ref:layer:10]");
}

// layer_create without a name builds one from the new id, and a given name also decides the
// layer's type, which later rules on visibility, position and depth depend on.
TEST_F(LayerBuiltinsTest, CreatedLayersAreNamedFromTheirIdAndTypedByTheirName) {
    RValue plain = Call("layer_create", {Num(100)});
    // The result is a handle whose index is the layer id, so the index is what the lookup in the
    // room needs.
    CLayer* l = LayerById(RefHandle_Index(plain.bits));
    ASSERT_NE(l, nullptr);
    char expected[32];
    // The id is written in lower-case hexadecimal: a layer with id 26 would be called "_layer_1a".
    snprintf(expected, sizeof expected, "_layer_%x", unsigned(l->id));
    EXPECT_STREQ(l->name, expected);
    EXPECT_EQ(l->type, kLayerType_Room);
    EXPECT_FALSE(l->dynamic);
    // The type comes from text found inside the name: "gui_layer" gives 2 and "gui_gui_layer"
    // gives 4. "gui_gui_layer_top" contains both, so the longer text has to win. "GUI_LAYER" stays
    // at 1, which shows that this match minds the case although looking up a layer by name does
    // not.
    struct Case {
        const char* name;
        uint32_t type;
    } cases[] = {{"my_gui_layer", 2}, {"gui_gui_layer_top", 4}, {"GUI_LAYER", 1}, {"x", 1}};
    for (const Case& c : cases) {
        RValue r = Call("layer_create", {Num(0), Str(c.name)});
        EXPECT_EQ(Real("layer_get_type", {r}), c.type) << c.name;
        EXPECT_EQ(Show("layer_get_name", {Ref(REF_Layer, RefHandle_Index(r.bits))}), std::string("string:") + c.name);
    }
    // A layer that does not exist has type -1, and the check after this one shows that nothing is
    // printed for it.
    EXPECT_EQ(Real("layer_get_type", {Str("none")}), -1);
    EXPECT_EQ(TakeConsole(), "");
}

// The order of the steps matters: obj_child is moved to the dynamic layer and destroyed there,
// which leaves "Instances" with 100002 alone for the last part.
TEST_F(LayerBuiltinsTest, DestroyingLayersAndTheirInstances) {
    EXPECT_EQ(Show("layer_destroy", {Str("nothing")}), "number:-1");
    EXPECT_EQ(TakeConsole(), "layer_destroy() - layer not found in current room\n");
    // The result is -1 for a layer that was destroyed as well as for one not found, so the console
    // line is what tells the two apart. The name reaches "Dup", id 14, because it comes before
    // "dup", id 15, in the list.
    EXPECT_EQ(Show("layer_destroy", {Str("dup")}), "number:-1");
    EXPECT_EQ(LayerById(14), nullptr);
    EXPECT_EQ(TakeConsole(), "");

    // On a dynamic layer that holds only instances, the emptied layer stays.
    CLayer* dyn = Room_CreateDynamicLayer(Current(), 300);
    CInstance* child = Instance_FindById(100001);
    ASSERT_NE(child, nullptr);
    // Adding an instance to a layer also takes it off its old one and gives it the new layer's
    // depth, here 300.
    Do("layer_add_instance", {Ref(REF_Layer, dyn->id), Num(100001)});
    EXPECT_EQ(child->layer, dyn->id);
    EXPECT_EQ(child->depth, 300);
    Do("layer_destroy_instances", {Ref(REF_Layer, dyn->id)});
    // Compared by address, and as an ASSERT, because dyn is read in the next check and must not be
    // used if the layer was freed.
    ASSERT_EQ(LayerById(dyn->id), dyn);
    EXPECT_EQ(dyn->elements.count, 0);
    // Destroying marks the instance and leaves its memory in place for now, which is why child can
    // still be read here.
    EXPECT_TRUE(child->instanceFlags & kInstanceFlag_Destroyed);
    Do("layer_destroy_instances", {Str("nothing")});
    EXPECT_EQ(TakeConsole(), "layer_destroy_instances() - can't find specified layer\n");
    // Every instance of the layer goes, the other elements stay.
    Do("layer_sprite_create", {Str("Instances"), Num(0), Num(0), Num(0)});
    // The layer holds two elements at this point, instance 100002 and the new sprite, so the count
    // of 1 below means that just the instance went.
    Do("layer_destroy_instances", {Str("Instances")});
    ASSERT_NE(LayerById(10), nullptr);
    EXPECT_EQ(LayerById(10)->elements.count, 1);
    EXPECT_EQ(LayerById(10)->elements.head->kind, kLayerElement_Sprite);
    // Either outcome counts as destroyed: the instance is no longer found by id, or it is still
    // found and carries the destroyed flag.
    EXPECT_TRUE(Instance_FindById(100002) == nullptr ||
                (Instance_FindById(100002)->instanceFlags & kInstanceFlag_Destroyed));
}

// Follows one pair of built-ins through a missing layer, a missing instance, the kinds of value
// that name an instance, and a move between layers.
TEST_F(LayerBuiltinsTest, AddingAndAskingForInstances) {
    // A layer that is not there: a run-time error for layer_add_instance, a console line for layer_has_instance.
    Do("layer_add_instance", {Str("nothing"), Num(100001)});
    EXPECT_EQ(Err(), "layer_add_instance() - could not find specified layer in current room");
    EXPECT_EQ(Show("layer_has_instance", {Str("nothing"), Num(100001)}), "bool:0");
    EXPECT_EQ(TakeConsole(), "layer_has_instance() - could not find specified layer in current room\n");
    EXPECT_EQ(Err(), "");
    // "Dup" exists, so the call gets past the layer and fails on the instance, with an error text
    // of its own.
    Do("layer_add_instance", {Str("Dup"), Num(123456)});
    EXPECT_EQ(Err(), "layer_add_instance() - could not find specified instance");

    // The second argument can be an instance id or an object index, and an object also stands for
    // its children: 0 is obj_parent, which has no instance of its own here, yet it matches through
    // 100001, an obj_child. The negative values match nothing.
    struct Case {
        const char* layer;
        double which;
        bool expected;
    } cases[] = {
        {"Instances", 100001, true}, {"Instances", 1, true}, // its object
        {"Instances", 0, true},                              // the parent of its object
        {"Instances", 2, true},      {"Dup", 100001, false},   {"Dup", 0, false},
        {"Instances", -1, false},    {"Instances", -3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show("layer_has_instance", {Str(c.layer), Num(c.which)}), c.expected ? "bool:1" : "bool:0")
            << c.layer << " " << c.which;
    // An instance id that is not in the room gives false and a console line. The exact match below
    // also shows that none of the cases in the loop printed anything, not even those with -1 and
    // -3.
    EXPECT_EQ(Show("layer_has_instance", {Str("Instances"), Num(199999)}), "bool:0");
    EXPECT_EQ(TakeConsole(), "layer_has_instance() - could not find specified instance\n");

    // The instance leaves its old layer with the move, so asking "Instances" for object 2 turns
    // from true in the loop above to false, and the depth becomes that of "Dup", 10.
    Do("layer_add_instance", {Str("Dup"), Num(100002)});
    EXPECT_EQ(Show("layer_has_instance", {Str("Dup"), Num(100002)}), "bool:1");
    EXPECT_EQ(Show("layer_has_instance", {Str("Instances"), Num(2)}), "bool:0");
    EXPECT_EQ(Instance_FindById(100002)->depth, 10);
}

// Room layers and UI-typed layers share these built-ins but react differently: hiding a UI-typed
// layer deactivates its instances, and its position is not kept in the layer itself.
TEST_F(LayerBuiltinsTest, VisibilityAndPositionOfRoomAndUILayers) {
    CInstance* child = Instance_FindById(100001);
    Do("layer_set_visible", {Str("Instances"), Num(0)});
    EXPECT_EQ(Real("layer_get_visible", {Str("Instances")}), 0);
    // Hiding a room layer leaves its instances active; they keep running and are just not drawn
    // with the layer.
    EXPECT_FALSE(child->instanceFlags & kInstanceFlag_Deactivated);
    // A UI-typed layer (none of the UI layers owns it): its instances follow its visibility.
    RValue gui = Call("layer_create", {Num(0), Str("my_gui_layer")});
    // The instance joins while the layer is visible, so the deactivated flag seen after the next
    // call can come only from layer_set_visible.
    Do("layer_add_instance", {gui, Num(100001)});
    Do("layer_set_visible", {gui, Num(0)});
    EXPECT_TRUE(child->instanceFlags & kInstanceFlag_Deactivated);
    Do("layer_set_visible", {gui, Num(1)});
    EXPECT_FALSE(child->instanceFlags & kInstanceFlag_Deactivated);
    Do("layer_set_visible", {Str("nothing"), Num(1)});
    // A missing layer reads as 0, the same as a hidden one, and only the console line tells them
    // apart.
    EXPECT_EQ(Real("layer_get_visible", {Str("nothing")}), 0);
    EXPECT_EQ(TakeConsole(), "layer_set_visible() - could not find specified layer in current room\n"
                             "layer_get_visible() - could not find specified layer in current room\n");

    // The fraction is kept, so the position is not rounded to whole pixels, and setting one speed
    // leaves the other at 0.
    Do("layer_x", {Str("Dup"), Num(12.5)});
    Do("layer_vspeed", {Str("Dup"), Num(-2)});
    EXPECT_EQ(Real("layer_get_x", {Str("Dup")}), 12.5);
    EXPECT_EQ(Real("layer_get_vspeed", {Str("Dup")}), -2);
    EXPECT_EQ(Real("layer_get_hspeed", {Str("Dup")}), 0);
    // On the UI layer the x goes to the owning UI layer's offset; with none, nothing changes and x reads 0.
    Do("layer_x", {gui, Num(40)});
    EXPECT_EQ(LayerById(RefHandle_Index(gui.bits))->x, 0);
    EXPECT_EQ(Real("layer_get_x", {gui}), 0);
    // For a missing layer the position getter gives 0 without a word, unlike layer_get_visible;
    // the empty console at the end of the test covers this call too.
    EXPECT_EQ(Real("layer_get_y", {Str("nothing")}), 0);
    EXPECT_EQ(Show("layer_get_flexpanel_node", {Str("Instances")}), "undefined");
    EXPECT_EQ(TakeConsole(), "");
}

// The hidden instance for layer scripts is made when a script is first set and is then shared by
// the begin and end scripts of a layer.
TEST_F(LayerBuiltinsTest, ScriptsAndShaderOfALayer) {
    // With no script set the result is the plain number -1, while a missing layer gives a script
    // handle with index -1. The shader getter gives a handle even when none is set.
    EXPECT_EQ(Show("layer_get_script_begin", {Str("Dup")}), "number:-1");
    EXPECT_EQ(Show("layer_get_shader", {Str("Dup")}), "ref:shader:-1");
    EXPECT_EQ(Show("layer_get_script_end", {Str("nothing")}), "ref:script:-1");
    // Starts from a known state, so that the null after the next call shows that setting -1 makes
    // no instance.
    LayerScriptInstance_Forget();
    Do("layer_script_begin", {Str("Dup"), Num(-1)});
    EXPECT_EQ(LayerScriptInstance_Get(), nullptr);
    Do("layer_script_begin", {Str("Dup"), Ref(REF_Script, 3)});
    CInstance* made = LayerScriptInstance_Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 0);
    // Finds "Dup" through the other spelling, which is why the end script can be read back below
    // from id 14. The instance made for the begin script is used again.
    Do("layer_script_end", {Str("dup"), Num(2)});
    EXPECT_EQ(LayerScriptInstance_Get(), made);
    // A script comes back in the form in which it was given: the handle as a handle, the number 2
    // as a number.
    EXPECT_EQ(Show("layer_get_script_begin", {Str("Dup")}), "ref:script:3");
    EXPECT_EQ(Show("layer_get_script_end", {Num(14)}), "number:2");
    Do("layer_script_end", {Str("Dup"), Str("scr")});
    EXPECT_EQ(Err(), "layer_script_end :: invalid script reference");
    // The refused text left the earlier value in place: a bad argument does not clear the script.
    EXPECT_EQ(Show("layer_get_script_end", {Num(14)}), "number:2");
    Do("layer_shader", {Str("Dup"), Ref(REF_Shader, 4)});
    EXPECT_EQ(Show("layer_get_shader", {Str("Dup")}), "ref:shader:4");
    // Room end forgets the hidden instance; the next script makes another.
    Room_UninitElements();
    EXPECT_EQ(LayerScriptInstance_Get(), nullptr);
}

// A target room redirects the layer built-ins to a room asset until it is reset; -1 stands for no
// target, and then they work on the current room.
TEST_F(LayerBuiltinsTest, TargetRoomChoosesTheRoomAssetOrTheCurrentRoom) {
    EXPECT_EQ(Real("layer_get_target_room", {}), -1);
    Do("layer_set_target_room", {Num(1)});
    EXPECT_EQ(Real("layer_get_target_room", {}), 1);
    // Lists the layer of room 1, which shows that enumeration follows the target and not the
    // running room.
    EXPECT_EQ(Show("layer_get_all", {}), "array:[ref:layer:20]");
    // An element made in the room asset is not initialised; the room asset shows it.
    const double id = Real("layer_sprite_create", {Str("far"), Num(1), Num(2), Num(0)});
    CLayerElement* e = Room_FindElement(RoomList.At(1), int32_t(id), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->initialised);
    EXPECT_EQ(Room_FindElement(Current(), int32_t(id), nullptr), nullptr);
    // The current room's own index gives its asset while it is not persistent.
    Do("layer_set_target_room", {Num(0)});
    EXPECT_EQ(Layer_GetTargetRoom(), RoomList.At(0));
    // The getter of the target room falls back to the current room when the index names no room,
    // so callers still have a room to work on.
    Do("layer_set_target_room", {Num(12345)});
    EXPECT_EQ(Layer_GetTargetRoom(), Current());
    Do("layer_reset_target_room", {});
    EXPECT_EQ(Real("layer_get_target_room", {}), -1);
}

// The list runs from the smallest depth to the largest and leaves dynamic layers out. Depths 0,
// 10, 20, 50, 60 and 100 give the ids 10, 14, 15, 12, 13 and 11, without the layer at 500.
TEST_F(LayerBuiltinsTest, EnumerationOfLayersAndElements) {
    Room_CreateDynamicLayer(Current(), 500);
    EXPECT_EQ(Show("layer_get_all", {}), "array:[ref:layer:10,ref:layer:14,ref:layer:15,ref:layer:12,ref:layer:13,"
                                         "ref:layer:11]");
    RValue all = Call("layer_get_all_elements", {Str("Instances")});
    ASSERT_EQ(RValue_GetKind(&all), RVK_Array);
    EXPECT_EQ(all.arr->length, 2);
    // A destroyed instance's element is left out.
    Instance_FindById(100002)->instanceFlags |= kInstanceFlag_Destroyed;
    RValue fewer = Call("layer_get_all_elements", {Str("Instances")});
    EXPECT_EQ(fewer.arr->length, 1);
    EXPECT_EQ(Describe(fewer.arr->items[0]), Describe(all.arr->items[0]));
    Instance_FindById(100002)->instanceFlags &= ~uint32_t(kInstanceFlag_Destroyed);
    // A missing layer gives the number -1 and not an empty array, so a caller must check the
    // result before it reads a length.
    EXPECT_EQ(Show("layer_get_all_elements", {Str("nothing")}), "number:-1");
    EXPECT_EQ(TakeConsole(), "layer_get_all_elements() - can't find specified layer\n");
    RValue_Free(&all);
    RValue_Free(&fewer);

    CLayer* unnamed = Room_CreateDynamicLayer(Current(), 7);
    // A dynamic layer has no name and gives an empty text, which keeps it apart from a missing
    // layer, whose result is -1.
    EXPECT_EQ(Show("layer_get_name", {Num(unnamed->id)}), "string:");
    EXPECT_EQ(Show("layer_get_name", {Str("nothing")}), "number:-1");
    EXPECT_EQ(TakeConsole(), "layer_get_name() - can't find specified layer\n");
}

TEST_F(LayerBuiltinsTest, LayerDepthMovesTheLayerAndItsInstances) {
    // The layer is at depth 0 already, so nothing is queued for its instances.
    Do("layer_depth", {Str("Instances"), Num(0)});
    EXPECT_EQ(DepthChangeQueueCount, 0);
    Do("layer_depth", {Str("Instances"), Num(70)});
    EXPECT_EQ(Real("layer_get_depth", {Str("Instances")}), 70);
    EXPECT_EQ(Instance_FindById(100001)->depth, 70);
    // One entry for each of the two instances on the layer; the sorted list below shows that the
    // layer itself has already moved to its new place.
    EXPECT_EQ(DepthChangeQueueCount, 2);
    // After the Tiles layer (60) now.
    EXPECT_EQ(Show("layer_get_all", {}), "array:[ref:layer:14,ref:layer:15,ref:layer:12,ref:layer:13,ref:layer:10,"
                                         "ref:layer:11]");
    // UI layers refuse a new depth with a run-time error, while a missing layer below gets just a
    // console line.
    RValue gui = Call("layer_create", {Num(0), Str("gui_layer")});
    Do("layer_depth", {gui, Num(5)});
    EXPECT_EQ(Err(), "Can't set depth on a UI layer");
    Do("layer_depth", {Str("nothing"), Num(5)});
    EXPECT_EQ(TakeConsole(), "layer_depth() - can't find specified layer\n");
}

// Covers elements in general with a sprite, then the extra work for an instance element, whose
// instance has to follow it in layer and flags.
TEST_F(LayerBuiltinsTest, ElementsTellTheirLayerAndTypeAndMove) {
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("SPR_A")});
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(Real("layer_get_element_type", {Num(sprite)}), kLayerElement_Sprite);
    EXPECT_EQ(Real("layer_get_element_layer", {Num(sprite)}), 12);
    EXPECT_EQ(Real("layer_get_element_type", {Num(99999)}), -1);
    EXPECT_EQ(TakeConsole(), "layer_get_element_type() - can't find specified element\n");
    Do("layer_element_move", {Num(sprite), Str("dup")});
    // The move went to id 14, "Dup", although layer 15 is spelled exactly "dup": the first match
    // in the list wins and the exact spelling has no priority.
    EXPECT_EQ(Real("layer_get_element_layer", {Num(sprite)}), 14);
    // The layer began with a sprite, a text and a tile, so two elements are left.
    EXPECT_EQ(LayerById(12)->elements.count, 2);
    Do("layer_element_move", {Num(sprite), Str("nothing")});
    Do("layer_element_move", {Num(99999), Str("dup")});
    EXPECT_EQ(TakeConsole(), "layer_element_move() - can't find target layer\n"
                             "layer_element_move() - can't find specified element\n");

    // An instance element moved to a GUI-space layer carries both UI flags; its depth stays.
    CInstance* child = Instance_FindById(100001);
    // The array holds element ids, not instance ids, so the loop has to find the element whose
    // instance is child. The cast to an instance element holds because "Instances" has no other
    // kind of element in this test.
    RValue elements = Call("layer_get_all_elements", {Str("Instances")});
    double childElement = -1;
    for (int32_t i = 0; i < elements.arr->length; ++i) {
        const double id = RValue_GetReal(&elements.arr->items[i]);
        auto* e = static_cast<CLayerInstanceElement*>(Room_FindElement(Current(), int32_t(id), nullptr));
        if (e->instance == child)
            childElement = id;
    }
    RValue_Free(&elements);
    RValue top = Call("layer_create", {Num(-50), Str("gui_gui_layer_top")});
    const uint32_t before = child->instanceFlags;
    // Moving an element to the layer it is already on must leave the instance's flags unchanged.
    Do("layer_element_move", {Num(childElement), Str("Instances")});
    EXPECT_EQ(child->instanceFlags, before);
    Do("layer_element_move", {Num(childElement), top});
    EXPECT_TRUE(child->instanceFlags & kInstanceFlag_OnUILayer);
    EXPECT_TRUE(child->instanceFlags & kInstanceFlag_LayerMark);
    EXPECT_EQ(child->layer, RefHandle_Index(top.bits));
    EXPECT_EQ(child->depth, 0);
    Do("layer_element_move", {Num(childElement), Str("Dup")});
    // Back on a room layer, both UI flags are cleared; the combined mask makes the check fail if
    // either of them is left.
    EXPECT_FALSE(child->instanceFlags & (kInstanceFlag_OnUILayer | kInstanceFlag_LayerMark));
    EXPECT_EQ(Show("layer_has_instance", {Str("Dup"), Num(100001)}), "bool:1");
}

TEST_F(LayerBuiltinsTest, ForcedDrawDepthIsClampedAndKept) {
    EXPECT_EQ(Real("layer_is_draw_depth_forced", {}), 0);
    // 20000 is above the upper limit and is kept as 16000.
    Do("layer_force_draw_depth", {Num(1), Num(20000)});
    EXPECT_EQ(Real("layer_is_draw_depth_forced", {}), 1);
    EXPECT_EQ(Real("layer_get_forced_depth", {}), 16000);
    // Switching the forcing off still stores the depth given with it, so 5 can be read back
    // although it is not in force.
    Do("layer_force_draw_depth", {Num(0), Num(5)});
    EXPECT_EQ(Real("layer_is_draw_depth_forced", {}), 0);
    EXPECT_EQ(Real("layer_get_forced_depth", {}), 5);
}

} // namespace

namespace {

// In a room that is not running the instance id is used as it stands: its element moves between layers there.
TEST_F(LayerBuiltinsTest, AddingAnInstanceInAnotherRoomMovesItsElementThere) {
    // From here until the end of the test the built-ins work on the asset of room 1, while room 0
    // keeps running.
    Do("layer_set_target_room", {Num(1)});
    CRoom* asset = RoomList.At(1);
    Do("layer_add_instance", {Str("Far"), Num(100001)});
    RValue second = Call("layer_create", {Num(3), Str("Near")});
    // Looks the element up afresh for each check, so that no pointer is held across the calls that
    // move it. The map is keyed by instance id.
    auto elementOf = [&] { return IntHashMap_FindPtr<CLayerInstanceElement>(&asset->instanceElementMap, 100001u); };
    ASSERT_NE(elementOf(), nullptr);
    EXPECT_EQ(elementOf()->layer->id, 20);
    // An element in an asset that is not running has its instance id but no live instance behind
    // it.
    EXPECT_EQ(elementOf()->instance, nullptr);
    Do("layer_add_instance", {second, Num(100001)});
    EXPECT_EQ(elementOf()->layer->id, RefHandle_Index(second.bits));
    // "Far" stays in the room although the move emptied it, because it is not dynamic.
    EXPECT_EQ(Room_FindLayer(asset, 20)->elements.count, 0);
    // The running instance is not touched.
    EXPECT_EQ(Instance_FindById(100001)->layer, 10);
    // A dynamic layer emptied by the move goes; one that receives the element back stays.
    CLayer* dyn = Room_CreateDynamicLayer(asset, 40);
    Do("layer_add_instance", {Num(dyn->id), Num(100001)});
    // Adds the instance to the layer it is already on: the count of 1 below shows that the element
    // is not entered twice.
    Do("layer_add_instance", {Num(dyn->id), Num(100001)});
    ASSERT_EQ(Room_FindLayer(asset, dyn->id), dyn);
    EXPECT_EQ(dyn->elements.count, 1);
    Do("layer_add_instance", {Str("Far"), Num(100001)});
    // Looked up by id through the room. After this move dyn points to a layer that is gone, so
    // reading its fields from here on would be wrong.
    EXPECT_EQ(Room_FindLayer(asset, dyn->id), nullptr);
    EXPECT_EQ(Err(), "");
}

// A text element of a UI layer keeps its position and scale in its UI text record; the scale getters read the
// element's own laid-out scale.
float g_textEntry[4] = {0, 0, 1, 1};

TEST_F(LayerBuiltinsTest, TextElementsOfUILayersUseTheirTextRecord) {
    // Stands in for the UI side with a record of four numbers, of which field 0 is the x and field
    // 2 the x scale in the checks below. Another entry or a field outside 0 to 3 gives null.
    // TearDown puts the saved hooks back.
    g_LayerBuiltinHooks.uiTextEntryField = [](void* entry, int32_t field) {
        return entry == g_textEntry && field >= 0 && field < 4 ? &g_textEntry[field] : nullptr;
    };
    RValue gui = Call("layer_create", {Num(0), Str("gui_gui_layer_hud")});
    const double id = Real("layer_text_create", {gui, Num(1), Num(2), Num(0), Str("hud")});
    auto* e = static_cast<CLayerTextElement*>(Room_FindElement(Current(), int32_t(id), nullptr));
    ASSERT_NE(e, nullptr);
    // The record is attached after the create call, so the element still holds the x of 1 it was
    // created with.
    e->uiEntry = g_textEntry;
    Do("layer_text_x", {Num(id), Num(30)});
    Do("layer_text_xscale", {Num(id), Num(2)});
    EXPECT_EQ(Real("layer_text_get_x", {Num(id)}), 30);
    EXPECT_EQ(g_textEntry[0], 30);
    // The 30 went to the record and the element's own x is untouched; a setter that wrote both
    // places would fail here.
    EXPECT_EQ(e->x, 1);
    EXPECT_EQ(g_textEntry[2], 2);
    EXPECT_EQ(Real("layer_text_get_xscale", {Num(id)}), 1);
    // Detached before TearDown frees the room, because the record is a static array and not
    // something the element owns.
    e->uiEntry = nullptr;
}

} // namespace

namespace {

// Every built-in of the registrar, given its registered count of arguments of each odd kind, answers without
// failing (errors of the accessors are reported and taken here).
TEST_F(LayerBuiltinsTest, EveryBuiltinTakesArgumentsOfEveryKind) {
    // Functions and not values, since the arguments are freed after the call and each one needs a
    // fresh value. The kinds include NaN, 1e12, which does not fit a 32-bit integer, a fraction, a
    // handle of the "Tiles" layer and the id of a live instance.
    const std::vector<std::function<RValue()>> kinds = {
        [] { return RValue_Undefined(); }, [] { return RValue_Real(NAN); },
        [] { return RValue_Real(-1); },    [] { return RValue_Real(1e12); },
        [] { return Str("x"); },           [] { return RValue_Real(0.5); },
        [] { return Ref(REF_Layer, 13); }, [] { return RValue_Real(100001); },
    };
    // The 8 kinds times 226 built-ins make 1808 calls in one room without a new set-up, so what
    // one call creates or destroys is what the next one meets.
    for (const auto& make : kinds) {
        for (const auto& [name, count] : Entries()) {
            int32_t id = -1;
            ASSERT_TRUE(Function_Find(name.c_str(), &id));
            // Built here and not through CallN, whose initializer list has a length fixed in the
            // source and whose padding is limited to undefined values and zeros.
            std::vector<RValue> args;
            for (int32_t i = 0; i < count; ++i)
                args.push_back(make());
            RValue r = RValue_Undefined();
            CurrentBuiltin = &BuiltinFunctionTable[id];
            BuiltinFunctionTable[id].function(r, nullptr, nullptr, count, args.data());
            CurrentBuiltin = nullptr;
            RValue_Free(&r);
            for (RValue& a : args)
                RValue_Free(&a);
            // Taken and dropped, so that the error of one call does not carry over to the next.
            Err();
            LayerTargetRoom = -1;
        }
    }
    TakeConsole();
    // The room has to outlive the calls: TearDown ends the run only when there is a current room.
    EXPECT_NE(Current(), nullptr);
}

} // namespace
