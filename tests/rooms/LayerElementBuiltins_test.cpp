// The element built-ins over the fixture room: backgrounds, sprites, tiles and activation, tilemaps and tile
// words, sequences (over a stand-in player) and texts.
#include "tests/rooms/LayerBuiltinsFixture.h"

#include <cmath>

#include "rooms/RoomHooks.h"

namespace {

// Every getter of an element kind given an id that names no element of its kind answers its own default.
TEST_F(LayerBuiltinsTest, GettersAnswerTheirDefaultsForMissingElements) {
    // An element that exists but has the wrong kind is a harder case than a missing id: a getter
    // that looked up the id alone would go on to read fields of another element type.
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    ASSERT_GE(sprite, 0);
    // The expected text holds the type as well as the value, so a plain -1 and a sprite reference
    // of -1 count as different answers.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"layer_background_get_visible", "number:1"},
        {"layer_background_get_sprite", "ref:sprite:-1"},
        {"layer_background_get_htiled", "number:0"},
        {"layer_background_get_vtiled", "number:0"},
        {"layer_background_get_stretch", "number:0"},
        {"layer_background_get_xscale", "number:1"},
        {"layer_background_get_yscale", "number:1"},
        {"layer_background_get_blend", "number:0"},
        {"layer_background_get_alpha", "number:0"},
        {"layer_background_get_index", "number:-1"},
        {"layer_background_get_speed", "number:0"},
        {"layer_sprite_get_sprite", "number:-1"},
        {"layer_sprite_get_index", "number:-1"},
        {"layer_sprite_get_speed", "number:0"},
        {"layer_sprite_get_xscale", "number:1"},
        {"layer_sprite_get_yscale", "number:1"},
        {"layer_sprite_get_angle", "number:0"},
        {"layer_sprite_get_blend", "number:0"},
        {"layer_sprite_get_alpha", "number:0"},
        {"layer_sprite_get_x", "number:0"},
        {"layer_sprite_get_y", "number:0"},
        {"layer_tile_get_sprite", "number:-1"},
        {"layer_tile_get_blend", "number:-1"},
        {"layer_tile_get_visible", "number:-1"},
        {"layer_tile_get_region", "number:-1"},
        {"layer_instance_get_instance", "ref:instance:-4"},
        {"layer_sequence_get_x", "number:-1"},
        {"layer_sequence_get_headdir", "number:1"},
        {"layer_sequence_get_instance", "number:-1"},
        {"layer_sequence_is_paused", "number:-1"},
        {"layer_text_get_x", "number:0"},
        {"layer_text_get_font", "number:0"},
        {"layer_text_get_text", "number:0"},
        {"layer_text_get_halign", "number:0"},
        {"layer_text_get_xscale", "number:-1"},
        {"layer_text_get_blend", "number:-1"},
        {"tilemap_get_width", "number:-1"},
        {"tilemap_get_mask", "number:-1"},
    };
    // The sprite element's id for all but the sprite getters, a missing id for those.
    for (const Case& c : cases) {
        // rfind with start 0 can match only at the beginning, which makes this a prefix test. The
        // sprite getters need the id 99999 because the real id would be an element of their own
        // kind.
        const bool spriteGetter = std::string(c.name).rfind("layer_sprite_", 0) == 0;
        EXPECT_EQ(Show(c.name, {Num(spriteGetter ? 99999 : sprite)}), c.expected) << c.name;
    }
    EXPECT_EQ(Err(), "");
    // Empties the console without checking it, as only the answers and the absence of errors
    // matter for the getters.
    TakeConsole();
    // The setters answer alike whether or not the element exists; layer_sprite_index answers 0.
    EXPECT_EQ(Show("layer_sprite_x", {Num(99999), Num(1)}), "number:-1");
    EXPECT_EQ(Show("layer_sprite_index", {Num(99999), Num(1)}), "number:0");
    // The answer for a missing element depends on the setter, even within one family: layer_text_x
    // gives 0 and layer_text_angle gives -1.
    EXPECT_EQ(Show("layer_text_x", {Num(99999), Num(1)}), "number:0");
    EXPECT_EQ(Show("layer_text_angle", {Num(99999), Num(1)}), "number:-1");
}

TEST_F(LayerBuiltinsTest, BackgroundElements) {
    // Room data's background is named after its layer; a created one has no name.
    const double roomBg = Real("layer_background_get_id", {Str("background")});
    // Stops the test on -1, since the calls below would otherwise run against an id that names no
    // element.
    ASSERT_GE(roomBg, 0);
    // The layer is found as "background" above and as "Background" here, so layer names match
    // without regard to case. The next check shows that the element must also lie on the layer
    // named.
    EXPECT_EQ(Real("layer_background_exists", {Str("Background"), Num(roomBg)}), 1);
    EXPECT_EQ(Real("layer_background_exists", {Str("Dup"), Num(roomBg)}), 0);
    const double made = Real("layer_background_create", {Str("Dup"), Num(0)});
    EXPECT_EQ(Real("layer_background_get_id", {Str("Dup")}), -1);
    // A new background's blend has all 32 bits set and reads back unsigned, as 4294967295 rather
    // than -1. A blend set by script comes back as given.
    EXPECT_EQ(Real("layer_background_get_blend", {Num(made)}), 4294967295.0);
    EXPECT_EQ(Real("layer_background_get_speed", {Num(made)}), 1);
    Do("layer_background_blend", {Num(made), Num(16777215)});
    EXPECT_EQ(Real("layer_background_get_blend", {Num(made)}), 16777215);

    // The frame index wraps into the sprite's frames; without a sprite it is stored as given.
    g_RoomHooks.spriteAnimation = [](int32_t sprite, SpriteAnimation* out) {
        // Only sprite 0, which the element was created with, has frames here. For other sprites
        // the hook returns false, and the index setter has no frame count to wrap by.
        if (sprite != 0)
            return false;
        out->frameCount = 4;
        return true;
    };
    // With 4 frames, 5.5 wraps to 5.5 - 4 = 1.5, -1 to -1 + 4 = 3, and 4 to 0, while 2 is already
    // in range. The fraction survives the wrap.
    const struct { double index, stored; } wraps[] = {{5.5, 1.5}, {-1, 3}, {2, 2}, {4, 0}};
    for (const auto& w : wraps) {
        Do("layer_background_index", {Num(made), Num(w.index)});
        EXPECT_EQ(Real("layer_background_get_index", {Num(made)}), w.stored) << w.index;
    }
    // Sprite 7 is unknown to the hook, so 9.25 is kept whole, where wrapping by 4 would have made
    // it 1.25.
    Do("layer_background_sprite", {Num(made), Num(7)});
    Do("layer_background_index", {Num(made), Num(9.25)});
    EXPECT_EQ(Real("layer_background_get_index", {Num(made)}), 9.25);
    g_RoomHooks.spriteAnimation = nullptr;

    Do("layer_background_change", {Num(made), Ref(REF_Sprite, 3)});
    EXPECT_EQ(Show("layer_background_get_sprite", {Num(made)}), "ref:sprite:3");
    // Changing the sprite leaves the frame index alone: the 9.25 set under sprite 7 is still there
    // under sprite 3.
    EXPECT_EQ(Real("layer_background_get_index", {Num(made)}), 9.25);
    Do("layer_background_sprite", {Num(made), Ref(REF_Font, 1)});
    EXPECT_EQ(Err(), "layer_background_sprite argument 2 incorrect type (font) expecting a sprite");
    // A refused reference does more than raise the error: the element ends up with sprite -1 and
    // does not keep the sprite 3 it had.
    EXPECT_EQ(Show("layer_background_get_sprite", {Num(made)}), "ref:sprite:-1");
    Do("layer_background_htiled", {Num(made), Num(1)});
    Do("layer_background_alpha", {Num(made), Num(3)});
    EXPECT_EQ(Real("layer_background_get_htiled", {Num(made)}), 1);
    // Alpha is stored without being clamped to 1.
    EXPECT_EQ(Real("layer_background_get_alpha", {Num(made)}), 3);

    Do("layer_background_create", {Str("nothing"), Num(0)});
    // Where a missing layer is reported, and the exact text, differ by built-in. This one raises
    // an error without a final newline, layer_sprite_create raises one with it, and
    // layer_tile_create writes to the console instead.
    EXPECT_EQ(Err(), "layer_background_create() - could not find specified layer in current room");
    // layer_background_destroy removes an element of any kind.
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    Do("layer_background_destroy", {Num(sprite)});
    EXPECT_EQ(Real("layer_get_element_type", {Num(sprite)}), -1);
}

TEST_F(LayerBuiltinsTest, SpriteElements) {
    // Both the layer name and the element name are matched without regard to case.
    const double id = Real("layer_sprite_get_id", {Str("ASSETS"), Str("Spr_A")});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Real("layer_sprite_get_x", {Num(id)}), 5);
    EXPECT_EQ(Real("layer_sprite_get_id", {Str("Assets"), Str("txt_a")}), -1); // a text element of that name
    EXPECT_EQ(Real("layer_sprite_exists", {Str("Assets"), Num(id)}), 1);
    EXPECT_EQ(Real("layer_sprite_exists", {Str("Dup"), Num(id)}), 0);

    // The arguments after the layer are x, y and the sprite, so the new element shows sprite 2.
    const double made = Real("layer_sprite_create", {Str("Dup"), Num(3), Num(4), Num(2)});
    EXPECT_EQ(Real("layer_sprite_get_sprite", {Num(made)}), 2);
    EXPECT_EQ(Real("layer_sprite_get_blend", {Num(made)}), 4294967295.0);
    Do("layer_sprite_blend", {Num(made), Num(255)});
    EXPECT_EQ(Real("layer_sprite_get_blend", {Num(made)}), 255);
    // No frame sequence hook is set yet, so 7.25 is stored as given, and the change to sprite 1
    // keeps it. The same call is repeated below with the hook in place.
    Do("layer_sprite_index", {Num(made), Num(7.25)});
    Do("layer_sprite_change", {Num(made), Num(1)});
    EXPECT_EQ(Real("layer_sprite_get_index", {Num(made)}), 7.25);
    EXPECT_EQ(Real("layer_sprite_get_sprite", {Num(made)}), 1);

    // A sprite with a frame sequence: the index wraps and the head follows the keyframe.
    g_LayerBuiltinHooks.spriteFrameSequence = [](int32_t sprite, int32_t* frames) {
        *frames = 4;
        return sprite == 1;
    };
    // Keyframe k starts at 2 * k and lasts 2, so the four frames cover the head positions 0 to 8.
    g_LayerBuiltinHooks.spriteFrameKey = [](int32_t, int32_t k, float* key, float* length) {
        *key = float(k) * 2;
        *length = 2;
        return true;
    };
    // The index 7.25 wraps by 4 frames to 3.25. The head then lies a quarter into keyframe 3: 6 +
    // 0.25 * 2 = 6.5, the value checked on the element below.
    Do("layer_sprite_index", {Num(made), Num(7.25)});
    EXPECT_EQ(Real("layer_sprite_get_index", {Num(made)}), 3.25);
    auto* e = static_cast<CLayerSpriteElement*>(Room_FindElement(Current(), int32_t(made), nullptr));
    EXPECT_FLOAT_EQ(e->headPosition, 6.5f);

    Do("layer_sprite_create", {Str("nothing"), Num(0), Num(0), Num(0)});
    EXPECT_EQ(Err(), "layer_sprite_create() - could not find specified layer in current room\n");
    // layer_tilemap_get_id answers a reference, not a plain number, so the element id is taken out
    // of its bits. Destroying it through the sprite built-in shows that the element's kind is not
    // checked.
    const double tilemap = RefHandle_Index(Call("layer_tilemap_get_id", {Str("Tiles")}).bits);
    Do("layer_sprite_destroy", {Num(tilemap)});
    EXPECT_EQ(Real("layer_get_element_type", {Num(tilemap)}), -1);
}

TEST_F(LayerBuiltinsTest, TileElementsAndLayerActivation) {
    // The last four arguments, 4 to 7, are the region that layer_tile_get_region returns as an
    // array.
    const double tile = Real("layer_tile_create", {Str("Dup"), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(7)});
    ASSERT_GE(tile, 0);
    EXPECT_EQ(Show("layer_tile_get_region", {Num(tile)}), "array:[number:4,number:5,number:6,number:7]");
    EXPECT_EQ(Real("layer_tile_get_blend", {Num(tile)}), 4294967295.0);
    EXPECT_EQ(Real("layer_tile_get_visible", {Num(tile)}), 1);
    Do("layer_tile_visible", {Num(tile), Num(0)});
    EXPECT_EQ(Real("layer_tile_get_visible", {Num(tile)}), 0);
    // 0.001 still makes the tile visible, so the argument is neither truncated to an integer nor
    // compared with 0.5.
    Do("layer_tile_visible", {Num(tile), Num(0.001)});
    EXPECT_EQ(Real("layer_tile_get_visible", {Num(tile)}), 1);
    Do("layer_tile_region", {Num(tile), Num(-1), Num(0), Num(8), Num(8)});
    // The region is stored as given: a left edge of -1 is not clamped to 0.
    EXPECT_EQ(Show("layer_tile_get_region", {Num(tile)}), "array:[number:-1,number:0,number:8,number:8]");
    EXPECT_EQ(Show("layer_instance_get_instance", {Num(tile)}), "ref:instance:-4");
    // One argument: any element of that id; two: a tile element on that layer.
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    EXPECT_EQ(Real("layer_tile_exists", {Num(sprite)}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {Str("Assets"), Num(sprite)}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {Str("Dup"), Num(tile)}), 1);
    Do("layer_tile_create", {Str("nothing"), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(7)});
    // The missing layer is reported on the console only, which is why the error text is checked to
    // be empty right after.
    EXPECT_EQ(TakeConsole(), "layer_tile_create() - could not find specified layer in current room\n");
    EXPECT_EQ(Err(), "");

    RValue elements = Call("layer_get_all_elements", {Str("Instances")});
    // The id has to be read before the array is freed on the next line.
    const double instanceElement = RValue_GetReal(&elements.arr->items[0]);
    RValue_Free(&elements);
    // Comparing only the prefix accepts either of the instances 100001 and 100002, so the test
    // does not fix which of them comes first on the layer.
    EXPECT_EQ(Show("layer_instance_get_instance", {Num(instanceElement)}).rfind("ref:instance:10000", 0), 0u);

    CInstance* a = Instance_FindById(100001);
    CInstance* b = Instance_FindById(100002);
    // The list is emptied before each counted call, so the size shows what that call alone has
    // added.
    DeactivatedInstances::Clear();
    Do("instance_deactivate_layer", {Str("Instances")});
    EXPECT_TRUE((a->instanceFlags & kInstanceFlag_Deactivated) && (b->instanceFlags & kInstanceFlag_Deactivated));
    EXPECT_EQ(DeactivatedInstances::Size(), 2);
    // Clearing the list leaves the flags on the instances, so the next call meets an instance that
    // is already deactivated and adds nothing.
    DeactivatedInstances::Clear();
    Do("instance_deactivate_layer", {Str("Instances")});
    EXPECT_EQ(DeactivatedInstances::Size(), 0); // the first element met is already deactivated
    Do("instance_activate_layer", {Str("Instances")});
    // The two flag words are joined with OR, so the test passes only if the bit is clear in both
    // instances.
    EXPECT_FALSE((a->instanceFlags | b->instanceFlags) & kInstanceFlag_Deactivated);
    // Activation enters the instances in this same list: its size was 0 before the call and is 2
    // after it, although neither instance is deactivated any more.
    EXPECT_EQ(DeactivatedInstances::Size(), 2);
    Do("instance_activate_layer", {Str("nothing")});

    Do("layer_tile_destroy", {Num(RefHandle_Index(Call("layer_tilemap_get_id", {Str("Tiles")}).bits))});
    // With the room's tilemap removed through the tile built-in, the lookup still answers a
    // tilemap reference, now with the id -1.
    EXPECT_EQ(Show("layer_tilemap_get_id", {Str("Tiles")}), "ref:tilemap:-1");
}

// Tilemap cells, masks and positions over the room's 3 x 2 map of tileset 0 (16 x 8 pixels, 10 tiles), as one
// table of calls and answers in order.
TEST_F(LayerBuiltinsTest, TilemapCellsMasksAndPositions) {
    RValue ref = Call("layer_tilemap_get_id", {Str("tiles")});
    ASSERT_EQ(Describe(ref).rfind("ref:tilemap:", 0), 0u);
    const double t = RefHandle_Index(ref.bits);
    auto* e = static_cast<CLayerTilemapElement*>(Room_FindElement(Current(), int32_t(t), nullptr));
    ASSERT_NE(e, nullptr);
    // The steps share one map, so an answer depends on the sets, masks and sizes of the rows
    // before it, and moving a row can change later answers. The empty defaults are checked too: a
    // row without console or error text must produce neither.
    struct Step {
        const char* name;
        std::vector<double> args; // after the tilemap id
        const char* expected;
        const char* console = "";
        const char* error = "";
    };
    // Tile 9 is the last of the 10, so 10 and 12 are refused. Pixel (20, 9) is cell (20 / 16, 9 /
    // 8) = (1, 1), which holds the 9 set earlier; (47.99, 15.99) is cell (2, 1). The clear fills
    // the map with 3, and then (2, 1) becomes 5. Widening to 4 keeps that 5 and adds (3, 1) as 0,
    // and height 0 leaves one row. Once x is 100, pixel 100 is cell 0.
    const Step steps[] = {
        {"tilemap_get", {0, 0}, "number:1"},
        {"tilemap_get", {2, 1}, "number:2147483649"}, // bit 31 reads back unsigned
        {"tilemap_get", {3, 0}, "number:-1"},
        {"tilemap_get", {0, -1}, "number:-1"},
        {"tilemap_set", {9, 1, 1}, "bool:1"},
        {"tilemap_get", {1, 1}, "number:9"},
        {"tilemap_set", {10, 1, 1}, "bool:0", "tilemap_set() - tile index outside tile set size\n"},
        {"tilemap_set", {1, 3, 0}, "bool:0"},
        {"tilemap_get_width", {}, "number:3"},
        {"tilemap_get_tile_width", {}, "number:16"},
        {"tilemap_get_tile_height", {}, "number:8"},
        {"tilemap_get_mask", {}, "number:2147483647"},
        // Positions: the map lies at the layer's (0, 0); a cell is 16 x 8.
        {"tilemap_get_cell_x_at_pixel", {47.9, 0}, "number:2"},
        {"tilemap_get_cell_x_at_pixel", {48, 0}, "number:-1"},
        {"tilemap_get_cell_x_at_pixel", {-0.1, 0}, "number:-1"},
        {"tilemap_get_cell_y_at_pixel", {0, 15.99}, "number:1"},
        {"tilemap_get_at_pixel", {20, 9}, "number:9"},
        {"tilemap_set_at_pixel", {7, 47.99, 15.99}, "bool:1"},
        {"tilemap_get", {2, 1}, "number:7"},
        {"tilemap_set_at_pixel", {7, 48, 0}, "bool:0"},
        // A NaN position lies in no cell.
        {"tilemap_get_cell_x_at_pixel", {NAN, 0}, "number:-1"},
        {"tilemap_get_cell_y_at_pixel", {0, NAN}, "number:-1"},
        {"tilemap_set_at_pixel", {7, NAN, 0}, "bool:0"},
        {"tilemap_get_at_pixel", {0, NAN}, "number:-1"},
        {"tilemap_set_at_pixel", {12, 0, 0}, "bool:0", "tilemap_set_at_pixel() - tile index outside tile set count\n"},
        // A mask that clears the index lets a large index through, stored with all its bits.
        {"tilemap_set_mask", {0}, "number:-1"},
        {"tilemap_set", {0x7ffff, 0, 0}, "bool:1"},
        {"tilemap_get", {0, 0}, "number:524287"},
        {"tilemap_set_mask", {2147483647}, "number:-1"},
        {"tilemap_clear", {3}, "number:-1"},
        {"tilemap_get", {1, 0}, "number:3"},
        // Resizing keeps the overlap; the new cells are empty; 0 makes one cell.
        {"tilemap_set", {5, 2, 1}, "bool:1"},
        {"tilemap_set_width", {4}, "number:-1"},
        {"tilemap_get", {2, 1}, "number:5"},
        {"tilemap_get", {3, 1}, "number:0"},
        {"tilemap_set_height", {0}, "number:-1"},
        {"tilemap_get_height", {}, "number:1"},
        {"tilemap_get", {0, 0}, "number:3"},
        {"tilemap_set_width", {0}, "number:-1"},
        {"tilemap_get_width", {}, "number:1"},
        {"tilemap_x", {100}, "number:-1"},
        {"tilemap_get_x", {}, "number:100"},
        {"tilemap_get_cell_x_at_pixel", {100, 0}, "number:0"},
        {"tilemap_get_frame", {}, "number:0"},
        {"draw_tilemap", {0, 0}, "number:-1"},
    };
    for (const Step& s : steps) {
        // The tilemap id comes first in every call and is not part of the table, hence the extra
        // one.
        const int32_t argc = int32_t(s.args.size()) + 1;
        std::vector<RValue> values = {Num(t)};
        for (double d : s.args)
            values.push_back(Num(d));
        RValue r = RValue_Undefined();
        int32_t fid = -1;
        // Must stop the test on an unknown name, since the next line would otherwise index the
        // function table with -1.
        ASSERT_TRUE(Function_Find(s.name, &fid));
        CurrentBuiltin = &BuiltinFunctionTable[fid];
        BuiltinFunctionTable[fid].function(r, nullptr, nullptr, argc, values.data());
        CurrentBuiltin = nullptr;
        EXPECT_EQ(Describe(r), s.expected) << s.name;
        // Taking the console and the error after each step empties them, so a message is charged
        // to the row that caused it and not to the next.
        EXPECT_EQ(TakeConsole(), s.console) << s.name;
        EXPECT_EQ(Err(), s.error) << s.name;
        RValue_Free(&r);
    }

    // A map whose width in pixels passes 2^31 still holds the positions inside it.
    CTileset* tileset = g_TilesetTable.items[0];
    tileset->tile_width = 1 << 20;
    // 4096 cells of 2^20 pixels make 2^32 pixels, which would wrap to 0 in 32 bits and leave every
    // position outside. The probe starts at the map's x of 100 and goes 3.5 cells in, so it must
    // land in cell 3.
    Do("tilemap_set_width", {Num(t), Num(4096)});
    EXPECT_EQ(Show("tilemap_get_cell_x_at_pixel", {Num(t), Num(100 + 3.5 * (1 << 20)), Num(0)}), "number:3");
    // The tileset is a shared table entry, not a copy, so its real width is put back for the calls
    // that follow.
    tileset->tile_width = 16;

    // The tileset and the cells decide the errors of the position built-ins.
    Do("tilemap_tileset", {Num(t), Num(1)}); // an empty slot
    // Slot 1 passes as an index but holds no tileset. The position built-in then both raises an
    // error and answers -1, unlike a position outside the map, which answers -1 silently.
    EXPECT_EQ(Show("tilemap_get_at_pixel", {Num(t), Num(100), Num(0)}), "number:-1");
    EXPECT_EQ(Err(), "tilemap_get_at_pixel() - could not find tileset for this map");
    Do("tilemap_get_tile_width", {Num(t)});
    EXPECT_EQ(Err(), "tilemap_get_tile_width() - could not find tileset for this map");
    Do("tilemap_set_at_pixel", {Num(t), Num(1), Num(100), Num(0)});
    EXPECT_EQ(Err(), "tilemap_set_at_pixel() - could not find tileset for this map\n");
    // Without a valid tileset any word is stored.
    Do("tilemap_tileset", {Num(t), Num(-1)});
    // With tileset -1 there is no tile count to check against, so 999999 is stored, although 10
    // was refused under tileset 0.
    EXPECT_EQ(Show("tilemap_set", {Num(t), Num(999999), Num(0), Num(0)}), "bool:1");
    EXPECT_EQ(Show("tilemap_get_tileset", {Num(t)}), "number:-1");

    // A map made 0 wide has no cells.
    RValue empty = Call("layer_tilemap_create", {Str("Dup"), Num(0), Num(0), Num(0), Num(0), Num(5)});
    const double et = RefHandle_Index(empty.bits);
    EXPECT_EQ(Describe(empty).rfind("ref:tilemap:", 0), 0u);
    EXPECT_EQ(Show("tilemap_set", {Num(et), Num(1), Num(0), Num(0)}), "bool:0");
    // The text says 0 by 0 although the map was created 0 wide and 5 high: one empty dimension is
    // enough. The set only writes to the console, while the get and the clear below raise errors
    // for the same map.
    EXPECT_EQ(TakeConsole(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    Do("tilemap_get", {Num(et), Num(0), Num(0)});
    EXPECT_EQ(Err(), "tilemap_get() - tilemap element corrupted");
    Do("tilemap_clear", {Num(et), Num(0)});
    EXPECT_EQ(Err(), "tilemap_clear() - tilemap element corrupted");
    // A map without cells is still an element of its layer.
    EXPECT_EQ(Real("layer_tilemap_exists", {Str("Dup"), Num(et)}), 1);
    // Of two tilemaps on a layer, the one nearer the tail: a new element goes before the older ones of a room layer.
    RValue second = Call("layer_tilemap_create", {Str("Dup"), Num(0), Num(0), Num(0), Num(2), Num(2)});
    // The newer map must be at the head for the lookup below to prove anything: it answers the
    // older one, so it takes the map nearer the tail and not the first from the head.
    ASSERT_EQ(LayerById(14)->elements.head, Room_FindElement(Current(), RefHandle_Index(second.bits), nullptr));
    EXPECT_EQ(Show("layer_tilemap_get_id", {Str("Dup")}), Describe(empty));
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    EXPECT_EQ(Real("layer_tilemap_exists", {Str("Assets"), Num(sprite)}), 0);
    Do("layer_tilemap_create", {Str("nothing"), Num(0), Num(0), Num(0), Num(2), Num(2)});
    EXPECT_EQ(Err(), "layer_tilemap_create() - could not find specified layer in current room\n");
    Do("tilemap_get", {Num(sprite), Num(0), Num(0)});
    // An element of another kind is reported like a missing one, on the console and not as an
    // error.
    EXPECT_EQ(TakeConsole(), "tilemap_get() - couldn't find specified tilemap\n");
    Do("layer_tilemap_destroy", {Num(sprite)});
    // The tilemap destroy call has removed the sprite element, so it does not check the kind
    // either.
    EXPECT_EQ(Real("layer_sprite_exists", {Str("Assets"), Num(sprite)}), 0);
}

TEST_F(LayerBuiltinsTest, TilemapOfARoomAssetIsDecodedBeforeUse) {
    // Points the layer built-ins at room asset 0 instead of the current room, which is why the
    // element is looked up in RoomList below.
    Do("layer_set_target_room", {Num(0)});
    RValue ref = Call("layer_tilemap_get_id", {Str("Tiles")});
    const double t = RefHandle_Index(ref.bits);
    auto* e = static_cast<CLayerTilemapElement*>(Room_FindElement(RoomList.At(0), int32_t(t), nullptr));
    ASSERT_NE(e, nullptr);
    // The cells no longer point into the loaded room data once the id has been handed out, so the
    // tilemap_set below writes to memory outside that data.
    EXPECT_FALSE(RoomData_Contains(e->cells));
    EXPECT_EQ(Show("tilemap_get", {Num(t), Num(2), Num(0)}), "number:3");
    EXPECT_EQ(Show("tilemap_set", {Num(t), Num(8), Num(2), Num(0)}), "bool:1");
    // The target room stays in force until it is reset, so leaving it set would send later layer
    // calls to the asset as well.
    Do("layer_reset_target_room", {});
}

// The cases rest on this layout: the index is the low 19 bits (524287), mirror is 0x10000000, flip
// 0x20000000 and rotate 0x40000000. Setting index 7 in 0x10000005 gives 0x10000007, so the mirror
// bit stays. A flag is set only above 0.5: 0.5 leaves the word at 1, and 0.51 adds the flip bit.
// Emptying -2147483647, which is 0x80000001, leaves 0x80000000, read as -2147483648.
TEST_F(LayerBuiltinsTest, TileWordsTakeTheirBitsApart) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {0, 524288}, 524288}, // the index is not masked: bit 19 is set
        {"tile_set_index", {0x10000005, 7}, 0x10000007},
        {"tile_set_empty", {0x10000005}, 0x10000000},
        {"tile_set_empty", {-2147483647}, -2147483648.0}, // bit 31 kept: a negative number
        {"tile_set_flip", {1, 0.5}, 1},
        {"tile_set_flip", {1, 0.51}, 0x20000001},
        {"tile_set_mirror", {0x10000001, 0}, 1},
        {"tile_set_rotate", {0, 1}, 0x40000000},
        {"tile_get_empty", {268435456}, 1},
        {"tile_get_empty", {3}, 0},
        {"tile_get_index", {-1}, 524287},
        {"tile_get_flip", {0x20000000}, 1},
        {"tile_get_mirror", {0x20000000}, 0},
        {"tile_get_rotate", {0x40000000}, 1},
        {"tilemap_get_global_mask", {}, 2147483647},
    };
    for (const Case& c : cases) {
        std::vector<RValue> values;
        for (double d : c.args)
            values.push_back(Num(d));
        int32_t fid = -1;
        // Stops before the table is indexed with -1 if the name is not registered.
        ASSERT_TRUE(Function_Find(c.name, &fid));
        RValue r = RValue_Undefined();
        CurrentBuiltin = &BuiltinFunctionTable[fid];
        BuiltinFunctionTable[fid].function(r, nullptr, nullptr, int32_t(values.size()), values.data());
        CurrentBuiltin = nullptr;
        EXPECT_EQ(RValue_GetReal(&r), c.expected) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
    }
    Do("tilemap_set_global_mask", {Num(4294967295.0)});
    // A mask with all 32 bits set reads back unsigned, not as -1.
    EXPECT_EQ(Real("tilemap_get_global_mask", {}), 4294967295.0);
    // draw_tile checks its tileset and the unmasked index.
    Do("draw_tile", {Num(1), Num(0), Num(0), Num(0), Num(0)});
    Do("draw_tile", {Num(0), Num(10), Num(0), Num(0), Num(0)});
    EXPECT_EQ(TakeConsole(), "draw_tile() - couldn't find specified tilemap\n"
                             "draw_tile() - tile index outside tile set count\n");
}

// A stand-in for the sequence player: one instance in slot 0, sequence 3 of length 10.
SequenceInstanceState g_seq;
// Adds up the types of the events run. One Destroy event, of type 1, makes it 1.
int32_t g_seqEvents = 0;

TEST_F(LayerBuiltinsTest, SequenceElementsSteerTheirInstance) {
    // The hooks below are lambdas without captures, so they reach the instance state and the event
    // sum through globals, which have to be reset here.
    g_seq = {};
    g_seq.sequence = 3;
    g_seqEvents = 0;
    // Accepts sequence 3 alone, so the create call with 4 takes the path of an unknown sequence.
    g_LayerBuiltinHooks.sequenceFromArg = [](RValue* args, int32_t i, int32_t* s) {
        *s = int32_t(RValue_GetReal(&args[i]));
        return *s == 3;
    };
    // Only index 0 leads to the state; any other index gives null, which the element built-ins
    // treat as having no instance.
    g_LayerBuiltinHooks.sequenceInstance = [](int32_t index) { return index == 0 ? &g_seq : nullptr; };
    g_LayerBuiltinHooks.sequenceLength = [](int32_t s, float* length) {
        *length = 10;
        return s == 3;
    };
    g_LayerBuiltinHooks.sequenceRunEvent = [](int32_t, int32_t type) { g_seqEvents += type; };

    Do("layer_sequence_create", {Str("DUP"), Num(0), Num(0), Num(4)});
    EXPECT_EQ(Err(), "layer_sequence_create() - couldn't find specified sequence\n");
    Do("layer_sequence_create", {Str("nothing"), Num(0), Num(0), Num(3)});
    EXPECT_EQ(Err(), "layer_sequence_create() - could not find specified layer in current room");
    const double id = Real("layer_sequence_create", {Str("DUP"), Num(1.5), Num(2), Num(3)});
    const double next = Real("layer_sequence_create", {Str("DUP"), Num(0), Num(0), Num(3)});
    EXPECT_EQ(next, id + 1);
    auto* e = static_cast<CLayerSequenceElement*>(Room_FindElement(Current(), int32_t(id), nullptr));
    ASSERT_NE(e, nullptr);
    // The sequence instance table is not built yet: tie the element to the stand-in's slot.
    e->instanceIndex = 0;
    EXPECT_EQ(Real("layer_sequence_get_x", {Num(id)}), 1.5);
    EXPECT_EQ(Real("layer_sequence_exists", {Str("Dup"), Num(id)}), 1);
    // An undefined id answers 0 and raises no error.
    EXPECT_EQ(Real("layer_sequence_exists", {Str("Dup"), Undef()}), 0);
    EXPECT_EQ(Err(), "");

    Do("layer_sequence_x", {Num(id), Num(4)});
    // A set through the built-in marks the element as changed, each property with its own bit. The
    // bits are joined, so after the angle and the y scale the x bit 0x4000 is still there.
    EXPECT_EQ(e->changeFlags, 0x4000u);
    Do("layer_sequence_angle", {Num(id), Num(90)});
    Do("layer_sequence_yscale", {Num(id), Num(2)});
    EXPECT_EQ(e->changeFlags, 0x4000u | 0x100u | 0x8000u);
    Do("layer_sequence_x", {Num(99999), Num(4)});
    EXPECT_EQ(TakeConsole(), "layer_sequence_x() - invalid sequence element specified");

    e->changeFlags = 0;
    // The head is held between 0 and the length of 10: -5 becomes 0 and 25 becomes 10. NaN
    // compares false with both limits and must still end at 0.
    const struct { double to, stored; } heads[] = {{-5, 0}, {NAN, 0}, {25, 10}, {4.5, 4.5}};
    for (const auto& h : heads) {
        Do("layer_sequence_headpos", {Num(id), Num(h.to)});
        EXPECT_EQ(Real("layer_sequence_get_headpos", {Num(id)}), h.stored) << h.to;
    }
    // Cleared again because the loop has moved the head. The head already stands at 4.5, so
    // setting it there once more must not mark a change.
    e->changeFlags = 0;
    Do("layer_sequence_headpos", {Num(id), Num(4.5)});
    EXPECT_EQ(e->changeFlags, 0u); // already there
    // Only the sign counts, and 0 gives no new direction: it answers 1 before the -3 row and -1
    // after it. The order of the rows therefore matters.
    const struct { double given, direction; } dirs[] = {{0, 1}, {-3, -1}, {0, -1}, {0.001, 1}};
    for (const auto& d : dirs) {
        Do("layer_sequence_headdir", {Num(id), Num(d.given)});
        EXPECT_EQ(Real("layer_sequence_get_headdir", {Num(id)}), d.direction) << d.given;
    }
    // Play restarts a finished instance at 0 forwards, at length - 1 backwards, and only resumes a paused one.
    Do("layer_sequence_pause", {Num(id)});
    EXPECT_EQ(Real("layer_sequence_is_paused", {Num(id)}), 1);
    Do("layer_sequence_play", {Num(id)});
    EXPECT_EQ(Real("layer_sequence_is_paused", {Num(id)}), 0);
    // The instance was paused and not finished, so play goes on from 4.5 and does not return to 0.
    EXPECT_EQ(Real("layer_sequence_get_headpos", {Num(id)}), 4.5);
    // No player runs here to reach the end, so the finished flag is set by hand. Play clears it,
    // as the check after the restart shows.
    g_seq.finished = 1;
    Do("layer_sequence_play", {Num(id)});
    EXPECT_EQ(Real("layer_sequence_get_headpos", {Num(id)}), 0);
    EXPECT_EQ(Real("layer_sequence_is_finished", {Num(id)}), 0);
    g_seq.finished = 1;
    // Going backwards, the restart is at length - 1, here 10 - 1 = 9, and not at 10.
    g_seq.headDirection = -1;
    Do("layer_sequence_play", {Num(id)});
    EXPECT_EQ(Real("layer_sequence_get_headpos", {Num(id)}), 9);
    Do("layer_sequence_speedscale", {Num(id), Num(-2)});
    EXPECT_EQ(Real("layer_sequence_get_speedscale", {Num(id)}), -2);
    EXPECT_EQ(Real("layer_sequence_get_length", {Num(id)}), 10);
    // The uninitialised second element has no instance.
    EXPECT_EQ(Real("layer_sequence_get_headdir", {Num(next)}), 1);
    EXPECT_EQ(Real("layer_sequence_get_headpos", {Num(next)}), -1);

    // Destroy runs the Destroy event (type 1) for an element with an instance, then removes any element.
    Do("layer_sequence_destroy", {Num(id)});
    EXPECT_EQ(g_seqEvents, 1);
    EXPECT_EQ(Real("layer_get_element_type", {Num(id)}), -1);
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    Do("layer_sequence_destroy", {Num(sprite)});
    // Still 1 from the first destroy: a sprite element has no sequence instance, so it is removed
    // without an event.
    EXPECT_EQ(g_seqEvents, 1);
    EXPECT_EQ(Real("layer_get_element_type", {Num(sprite)}), -1);
    // The second element was initialised in the current room (the player made its instance) and plays it.
    EXPECT_EQ(Show("sequence_instance_exists", {Num(3)}), "bool:1");
    EXPECT_EQ(Show("sequence_instance_exists", {Num(4)}), "bool:0");
}

TEST_F(LayerBuiltinsTest, TextElements) {
    // Found although the case differs. The lookup also checks the kind, as the sprite's name gives
    // -1 below.
    const double room = Real("layer_text_get_id", {Str("Assets"), Str("TXT_A")});
    ASSERT_GE(room, 0);
    EXPECT_EQ(Show("layer_text_get_text", {Num(room)}), "string:hello");
    EXPECT_EQ(Real("layer_text_get_id", {Str("Assets"), Str("spr_a")}), -1);
    // Replacing room data's text leaves the game data's copy; a second replacement frees the first.
    auto* re = static_cast<CLayerTextElement*>(Room_FindElement(Current(), int32_t(room), nullptr));
    // Kept before the text is replaced, because afterwards the element no longer points to it.
    const char* shared = re->text;
    Do("layer_text_text", {Num(room), Str("one")});
    // The second call is the one that meets a text allocated by the first, so the two paths of
    // replacement are both run.
    Do("layer_text_text", {Num(room), Str("two")});
    EXPECT_EQ(Show("layer_text_get_text", {Num(room)}), "string:two");
    // The old pointer may be read only if it lies in the room data, which outlives the
    // replacement; otherwise the memory could have been freed.
    if (RoomData_Contains(shared)) {
        EXPECT_STREQ(shared, "hello");
    }

    // The arguments after the layer are x, y, the font and the text. The text is given as the
    // number 42 and comes back as the string "42".
    const double id = Real("layer_text_create", {Str("Dup"), Num(3), Num(4), Num(1), Num(42)});
    ASSERT_GE(id, 0);
    // A new text's blend is 16777215, not the 4294967295 of new backgrounds, sprites and tiles. A
    // frame size of -1 is what an unset frame answers, and the alignment getters return an int32
    // instead of a number.
    const struct {
        const char* name;
        const char* expected;
    } fresh[] = {
        {"layer_text_get_text", "string:42"},        {"layer_text_get_font", "ref:font:1"},
        {"layer_text_get_framew", "number:-1"},      {"layer_text_get_frameh", "number:-1"},
        {"layer_text_get_blend", "number:16777215"}, {"layer_text_get_alpha", "number:1"},
        {"layer_text_get_wrap", "number:0"},         {"layer_text_get_x", "number:3"},
        {"layer_text_get_halign", "int32:0"},
    };
    for (const auto& f : fresh)
        EXPECT_EQ(Show(f.name, {Num(id)}), f.expected) << f.name;
    Do("layer_text_halign", {Num(id), Num(2)});
    Do("layer_text_valign", {Num(id), Num(1)});
    EXPECT_EQ(Show("layer_text_get_halign", {Num(id)}), "int32:2");
    EXPECT_EQ(Show("layer_text_get_valign", {Num(id)}), "int32:1");
    // Only the low byte of the value counts: 258 is 0x102, so the alignment is 2, and the vertical
    // one set before keeps its 1.
    Do("layer_text_halign", {Num(id), Num(258)});
    EXPECT_EQ(Show("layer_text_get_halign", {Num(id)}), "int32:2");
    EXPECT_EQ(Show("layer_text_get_valign", {Num(id)}), "int32:1");
    Do("layer_text_blend", {Num(id), Num(-1)});
    // The blend is read as unsigned 32 bits, so a stored -1 comes back as 4294967295.
    EXPECT_EQ(Real("layer_text_get_blend", {Num(id)}), 4294967295.0);
    Do("layer_text_wrap", {Num(id), Num(1)});
    EXPECT_EQ(Real("layer_text_get_wrap", {Num(id)}), 1);
    EXPECT_EQ(Real("layer_text_exists", {Str("Dup"), Num(id)}), 1);
    EXPECT_EQ(Real("layer_text_exists", {Str("Assets"), Num(id)}), 0);

    // A font index equal to the font count is refused with the reference error naming argument 4 (or 2).
    Do("layer_text_create", {Str("Dup"), Num(0), Num(0), Num(2), Str("x")});
    EXPECT_EQ(Err(), "layer_text_create argument 4 invalid reference to (font) - requested 2 max is 2");
    Do("layer_text_font", {Num(id), Num(-1)});
    EXPECT_EQ(Err(), "layer_text_font argument 2 invalid reference to (font) - requested -1 max is 2");
    Do("layer_text_create", {Str("nothing"), Num(0), Num(0), Num(0), Str("x")});
    // The message says layer_textitem_create, not the name the script called, and ends with a
    // newline. The comparison is exact, so both are part of what is kept.
    EXPECT_EQ(Err(), "layer_textitem_create() - could not find specified layer in current room\n");
    const double sprite = Real("layer_sprite_get_id", {Str("Assets"), Str("spr_a")});
    // As with the other destroy built-ins here, the id may name an element of another kind, and it
    // is removed all the same.
    Do("layer_text_destroy", {Num(sprite)});
    EXPECT_EQ(Real("layer_get_element_type", {Num(sprite)}), -1);
}

} // namespace
