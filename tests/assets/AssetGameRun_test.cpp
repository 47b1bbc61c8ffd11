// A game with sprites, paths, fonts, timelines, object types, rooms and asset tags, run through the built player:
// each group's getters answer as the chunks say, line by line; room_add names its rooms after their ids; a
// duplicated room with an instance record of its own is entered with room_goto; tags of the TAGS chunk and tags
// added by the script read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/AssetTagsChunkWriter.h"
#include "tools/lib/FontChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/PathChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// The lines the game printed after "begin", up to "end".
std::vector<std::string> Printed(const std::string& output) {
    std::vector<std::string> lines;
    bool on = false;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line == "end") on = false;
        if (on) lines.push_back(line);
        if (line == "begin") on = true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

class AssetGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_assets");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The game: objects obj_main (in rm_a, runs `main` in its Create), obj_child (parent obj_main, solid),
    // obj_grand (parent obj_child), obj_end (runs `end` in its Create); rooms rm_a .. rm_e; sprite spr_ball
    // (16 x 12, origin 3, 4, two frames); path pth_l; font fnt_main; timeline tl_a; tags on spr_ball and
    // obj_child.
    EntryRunResult Run(const std::string& main, const std::string& end,
                       const std::function<void(GameDataWriter&, AssetTagsSpec&)>& more = {},
                       const std::function<void(std::vector<RoomSpec>&)>& editRooms = {}) {
        GameDataWriter w;
        std::string text;
        try {
            text = ".code ev_main\n" + ScriptText::Body(main) + ".code ev_end\n" + ScriptText::Body(end) +
                   ".code ev_moment\n" + ScriptText::Body("print(\"moment\")");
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
        std::vector<uint32_t> px(32 * 16, 0xFF0000FFu);
        const int page = w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
        const TexturePageEntries list = TexturePageEntries_Add(
            w, {TPESpec::Rect(0, 0, 16, 12, int16_t(page)), TPESpec::Rect(16, 0, 16, 12, int16_t(page)),
                TPESpec::Rect(0, 12, 32, 4, int16_t(page))});
        SpriteSpec s = SpriteSpec::Bitmap("spr_ball", 16, 12, {0, 1});
        s.originX = 3;
        s.originY = 4;
        s.bboxRight = 15;
        s.bboxBottom = 11;
        s.collisionKind = 0;
        SpriteChunk_Add(w, list, {s});
        FontSpec f = FontSpec::Make("fnt_main", "Blocks", 2);
        f.size = 14;
        f.bold = true;
        f.range = 32;
        f.last = 90;
        f.glyphs = {FontGlyphSpec::Cell('A', 0, 12, 4, 4, 5)};
        FontChunk_Add(w, list, {f});
        PathSpec p;
        p.name = "pth_l";
        p.points = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};
        PathChunk_Add(w, {p});
        TimelineSpec tl;
        tl.name = "tl_a";
        tl.moments = {{5, code["ev_moment"]}, {10, code["ev_moment"]}};
        TimelineChunk_Add(w, {tl});
        ObjectSpec a, b, c, d;
        a.name = "obj_main";
        a.spriteWord = 0;
        a.events = {{EVENT_CREATE, 0, code["ev_main"]}};
        b.name = "obj_child";
        b.parent = 0;
        b.solid = true;
        c.name = "obj_grand";
        c.parent = 1;
        d.name = "obj_end";
        d.events = {{EVENT_CREATE, 0, code["ev_end"]}};
        ObjectChunk_Add(w, {a, b, c, d});
        std::vector<RoomSpec> rooms;
        for (const char* name : {"rm_a", "rm_b", "rm_c", "rm_d", "rm_e"}) {
            RoomSpec r;
            r.name = name;
            r.width = 64;
            r.height = 48;
            rooms.push_back(r);
        }
        rooms[0].instances = {{8, 6, 0, 100001}};
        rooms[0].creationOrder = {100001};
        rooms[1].width = 320;
        rooms[1].persistent = true;
        RoomViewSpec v;
        v.visible = true;
        v.xport = 2;
        v.yport = 3;
        v.wport = 40;
        v.hport = 30;
        v.object = 1;
        rooms[1].views = {v};
        rooms[1].instances = {{10, 20, 2, 100002}};
        RoomLayerSpec tiles, assets;
        tiles.name = "Tiles";
        tiles.id = 5;
        tiles.kind = 4;
        tiles.width = 2;
        tiles.height = 2;
        tiles.cells = {7, 7, 7, 1};
        tiles.tileset = 0;
        assets.name = "Assets";
        assets.id = 6;
        assets.kind = 3;
        assets.depth = 10;
        RoomSpriteSpec element;
        element.name = "ball";
        element.sprite = 0;
        element.x = 4;
        element.y = 5;
        assets.sprites = {element};
        rooms[1].layers = {tiles, assets};
        if (editRooms) editRooms(rooms);
        RoomChunk_Add(w, rooms);
        AssetTagsSpec tags;
        tags.tags = {"enemy", "boss", "level1"};
        tags.assets = {{AssetTagsSpec::Key(1, 0), {"enemy", "boss"}}, {AssetTagsSpec::Key(0, 1), {"level1"}}};
        if (more) more(w, tags);
        AssetTagsChunk_Add(w, tags);
        w.general.roomOrder = {0, 1, 2, 3, 4};
        w.general.lastInstanceId = 100010;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "assets.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_, {"TAVELL_TEST_END_WHEN_LOADED=30"});
    }
    fs::path dir_;
};

TEST_F(AssetGameRun, EachGroupsGettersAnswerAsItsChunksSay) {
    const EntryRunResult r = Run(R"(print("begin")
print(asset_get_type("spr_ball"))
print(sprite_get_name(asset_get_index("spr_ball")))
print(sprite_exists(0))
print(sprite_exists(1))
print(sprite_get_number(0))
print(sprite_get_width(0))
print(sprite_get_height(0))
print(sprite_get_xoffset(0))
print(sprite_get_yoffset(0))
print(sprite_get_bbox_right(0))
print(sprite_get_number(-5))
print(asset_get_type("pth_l"))
print(path_get_number(0))
print(path_get_length(0))
print(path_get_point_x(0, 1))
print(path_get_point_speed(0, 1))
print(path_get_point_speed(0, 99))
print(path_get_x(0, 0.5))
print(asset_get_type("fnt_main"))
print(font_get_name(0))
print(font_get_fontname(0))
print(font_get_size(0))
print(font_get_bold(0))
print(font_get_first(0))
print(font_get_last(0))
print(asset_get_type("tl_a"))
print(timeline_get_name(0))
print(timeline_size(0))
print(timeline_max_moment(0))
print(object_get_name(1))
print(object_get_solid(1))
print(object_get_solid(0))
print(object_is_ancestor(2, 0))
print(object_is_ancestor(0, 2))
print(asset_get_type("obj_grand"))
print(asset_get_type("show_debug_message"))
print(asset_get_type("rm_c"))
print(asset_get_type("nothing_has_this_name"))
print(room_get_name(1))
print(room_exists(4))
print(room_exists(5))
print(room_get_viewport(1, 0))
print(room_get_camera(1, 0))
print(variable_struct_get(room_get_info(1), "width"))
print(variable_struct_get(room_get_info(1), "persistent"))
print(array_get(variable_struct_get(room_get_info(1), "instances"), 0))
print(variable_struct_get(room_get_info(0, false, false, false), "views"))
info = room_get_info(1)
layers = variable_struct_get(info, "layers")
print(array_length(layers))
print(variable_struct_get(array_get(layers, 0), "name"))
cells = array_get(variable_struct_get(array_get(layers, 0), "elements"), 0)
print(variable_struct_get(cells, "tiles"))
sprite = array_get(variable_struct_get(array_get(layers, 1), "elements"), 0)
print(variable_struct_get(sprite, "sprite_index"))
print(variable_struct_get(sprite, "x"))
print(variable_struct_get(array_get(variable_struct_get(info, "views"), 0), "object"))
print(variable_struct_get(array_get(variable_struct_get(info, "views"), 1), "object"))
print(variable_struct_get(array_get(variable_struct_get(room_get_info(1, true, false, true, false), "layers"), 0), "elements"))
print(array_length(asset_get_ids(3)))
print(array_length(asset_get_ids(0)))
print(asset_get_tags("spr_ball"))
print(asset_get_tags(1, 0))
print(tag_get_assets("level1"))
print(asset_add_tags("spr_ball", "hero"))
print(asset_add_tags("spr_ball", "hero"))
print(asset_has_tags("spr_ball", "hero"))
print(asset_has_any_tag("rm_a", "hero"))
print(asset_remove_tags("spr_ball", "enemy"))
print(asset_get_tags("spr_ball"))
r5 = room_add()
r6 = room_add()
print(room_get_name(r5))
print(room_get_name(r6))
copy = room_duplicate(0)
print(room_get_name(copy))
room_instance_clear(copy)
room_instance_add(copy, 4, 4, 3)
print("end")
room_goto(copy)
)",
                                 R"(asm push.v builtin.room
asm pop.v.v global.here
print(room_get_name(here))
game_end()
)");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {
        "1", "spr_ball", "1", "0", "2", "16", "12", "3", "4", "15", "-1",   // sprites
        "4", "3", "200", "100", "50", "1", "100",                           // paths
        "6", "fnt_main", "Blocks", "14", "1", "32", "90",                   // fonts
        "7", "tl_a", "2", "10",                                             // timelines
        "obj_child", "1", "0", "1", "0", "0", "5", "3", "-1",               // objects and lookup
        "rm_b", "1", "0", "[ 1,2,3,40,30 ]", "1", "320", "1",               // rooms (the view's template camera)
        "*object_index : \"obj_grand\"",                                    // (the record holds this)
        "undefined",                                                        // views left out
        "2", "Tiles", "[ 7,7,7,1 ]", "ref sprite spr_ball", "4",            // layers and elements
        "72057594037927937", "72057598332895231", "undefined",              // followed object; none; no elements
        "5", "4",                                                           // ids
        "[ \"enemy\",\"boss\" ]", "[ \"level1\" ]", "[ \"obj_child\" ]",    // tags of the file
        "1", "0", "1", "0", "1", "[ \"hero\",\"boss\" ]",                   // tags of the script
        "__newroom5", "__newroom6", "__newroom7"};
    const std::vector<std::string> printed = Printed(r.output);
    ASSERT_EQ(printed.size(), expected.size()) << r.output;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i][0] == '*')
            EXPECT_NE(printed[i].find(expected[i].substr(1)), std::string::npos) << "line " << i << ": " << printed[i];
        else
            EXPECT_EQ(printed[i], expected[i]) << "line " << i;
    }
    // obj_end's Create runs in the copy: the room entered is the duplicate.
    EXPECT_NE(r.output.find("end\n__newroom7\n"), std::string::npos) << r.output;
}

// A name shared by a sequence or an animation curve and a particle system finds the sequence or the curve, which
// the lookup tries first; a layer's sequence argument past the sequence table raises the invalid-reference error.
TEST_F(AssetGameRun, SequencesAndCurvesAreFoundBeforeParticleSystemsOfTheSameName) {
    const auto assets = [](GameDataWriter& w, AssetTagsSpec&) {
        SequenceSpec s;
        s.name = "fx_twin";
        s.length = 10;
        SequenceChunks_Add(w, {AnimCurveSpec{"fx_pair", {{"x", 0, 16, {{0, 0}, {1, 1}}}}}}, {s});
        ParticleEmitterSpec e;
        e.name = "em_any";
        ParticleSystemSpec twin, pair;
        twin.name = "fx_twin";
        twin.emitters = {0};
        pair.name = "fx_pair";
        pair.emitters = {0};
        ParticleChunks_Add(w, {e}, {twin, pair});
    };
    EntryRunResult r = Run(R"(print("begin")
print(asset_get_type("fx_twin"))
print(asset_get_type("fx_pair"))
print(asset_get_index("fx_twin"))
print(asset_get_index("fx_pair"))
print(array_length(asset_get_ids(11)))
print("end")
l = layer_create(0)
layer_sequence_create(l, 0, 0, 1000)
)",
                           "", assets);
    const std::vector<std::string> expected = {"9", "10", "ref sequence fx_twin", "ref animcurve fx_pair", "2"};
    EXPECT_EQ(Printed(r.output), expected) << r.output;
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("layer_sequence_create argument 1 invalid reference to (sequence) - requested 1000 max is 1"),
              std::string::npos)
        << r.output;
}

// room_get_info gives a sequence element's head position truncated toward zero, however far from zero it lies
// (the float of the room data, not a conversion of it that overflows).
TEST_F(AssetGameRun, RoomInfoTruncatesSequenceHeadPositionsTowardZero) {
    const auto heads = [](std::vector<RoomSpec>& rooms) {
        RoomLayerSpec layer;
        layer.name = "Sequences";
        layer.id = 9;
        layer.kind = 3;
        for (float head : {12.75f, -3.5f, 1e20f, -1e20f}) {
            RoomSequenceSpec s;
            s.sequence = 0;
            s.headPosition = head;
            layer.sequences.push_back(s);
        }
        rooms[2].layers = {layer};
    };
    const EntryRunResult r = Run(R"(print("begin")
elements = variable_struct_get(array_get(variable_struct_get(room_get_info(2), "layers"), 0), "elements")
print(variable_struct_get(array_get(elements, 0), "head_position"))
print(variable_struct_get(array_get(elements, 1), "head_position"))
print(variable_struct_get(array_get(elements, 2), "head_position"))
print(variable_struct_get(array_get(elements, 3), "head_position"))
print("end")
game_end()
)",
                                 "", {}, heads);
    ASSERT_EQ(r.status, 0) << r.output;
    // The layer lists its elements from the last one read.
    const std::vector<std::string> expected = {"-100000002004087734272.00", "100000002004087734272.00", "-3", "12"};
    EXPECT_EQ(Printed(r.output), expected) << r.output;
}

// A sprite's box changed under a still instance reaches the collision tests that search the collision trees at
// once: the instance of obj_end at (100, 100) shows spr_ball (16 x 12, origin 3, 4), whose manual box is cut to
// x 97..100, grown to 97..112 by sprite_set_bbox, cut again, grown to the full image by sprite_set_bbox_mode, and
// moved to 108..123 by sprite_set_offset.
TEST_F(AssetGameRun, AChangedSpriteBoxReachesTheCollisionTestsOfStillInstances) {
    const EntryRunResult r = Run(R"(print("begin")
object_set_sprite(3, 0)
sprite_set_bbox_mode(0, 2)
sprite_set_bbox(0, 0, 0, 3, 11)
wall = instance_create_depth(100, 100, 0, 3)
print(wall)
print(collision_rectangle(110, 100, 111, 101, 3, false, false))
sprite_set_bbox(0, 0, 0, 15, 11)
print(collision_rectangle(110, 100, 111, 101, 3, false, false))
sprite_set_bbox(0, 0, 0, 3, 11)
print(collision_rectangle(110, 100, 111, 101, 3, false, false))
sprite_set_bbox_mode(0, 1)
print(sprite_get_bbox_right(0))
print(collision_rectangle(110, 100, 111, 101, 3, false, false))
sprite_set_offset(0, -8, 4)
print(collision_rectangle(120, 100, 121, 101, 3, false, false))
print("end")
game_end()
)",
                                 "");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Printed(r.output);
    ASSERT_EQ(printed.size(), 7u) << r.output;
    const std::string wall = printed[0], none = "ref instance -4";
    const std::vector<std::string> expected = {wall, none, wall, none, "15", wall, wall};
    EXPECT_EQ(printed, expected) << r.output;
}

// An instance record added to the running room's asset comes to life at once (its Create runs inside the call,
// at the truncated position, under the record's id); one added to another room stays a record.
TEST_F(AssetGameRun, AnInstanceAddedToTheRunningRoomIsCreatedAtOnce) {
    const EntryRunResult r = Run(R"(print("begin")
print(instance_number(3))
i = room_instance_add(0, 12.7, -5.2, 3)
print("added")
print(instance_exists(i))
print(instance_number(3))
print(instance_find(3, 0))
print(i)
j = room_instance_add(1, 1, 1, 3)
print(instance_exists(j))
print(instance_number(3))
k = room_instance_add(0, 1, 1, 99)
print(instance_exists(k))
print("end")
game_end()
)",
                                 R"(print("created")
asm push.v self.x
asm pop.v.v global.cx
asm push.v self.y
asm pop.v.v global.cy
print(cx)
print(cy)
)");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> printed = Printed(r.output);
    ASSERT_EQ(printed.size(), 12u) << r.output;
    // The instance found is the one whose ref the call gave.
    EXPECT_EQ(printed[7], printed[8]) << r.output;
    printed.erase(printed.begin() + 7, printed.begin() + 9);
    const std::vector<std::string> expected = {"0", "created", "12", "-5", "added", "1", "1", "0", "1", "0"};
    EXPECT_EQ(printed, expected) << r.output;
}

// A record's position of NaN or beyond the integers truncates to the most negative integer, in the record and in
// the instance made from it.
TEST_F(AssetGameRun, AnInstanceAddedAtNanOrAHugePositionTakesTheMostNegativeInteger) {
    const EntryRunResult r = Run(R"(print("begin")
asm push.d nan
asm conv.d.v
asm pop.v.v global.n
asm push.d 1e300
asm conv.d.v
asm pop.v.v global.h
i = room_instance_add(0, n, h, 3)
print(instance_exists(i))
print("end")
game_end()
)",
                                 R"(print("created")
asm push.v self.x
asm pop.v.v global.cx
asm push.v self.y
asm pop.v.v global.cy
print(cx)
print(cy)
)");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {"created", "-2147483648", "-2147483648", "1"};
    EXPECT_EQ(Printed(r.output), expected) << r.output;
}

// The texture groups of the TGIN chunk by name in either case, the refusals of a Default group, prefetching and
// flushing a group and a sprite with their results, and a TAGS chunk of an unknown version (no tags, one line).
TEST_F(AssetGameRun, TextureGroupsAnswerByNameAndAnUnknownTagsVersionLeavesNoTags) {
    const EntryRunResult r = Run(R"(print("begin")
print(texturegroup_get_names())
print(texturegroup_get_sprites("DEFAULT"))
print(texturegroup_get_fonts("default"))
print(texturegroup_get_textures("grp_level"))
print(texturegroup_get_sprites("nothing"))
print(texturegroup_load("Default"))
print(texturegroup_unload("Default"))
print(texturegroup_get_status("nothing"))
print(texture_prefetch("Default"))
print(texture_is_ready("Default"))
print(texturegroup_get_status("Default"))
print(sprite_prefetch(0))
print(sprite_flush(0))
print(texture_flush("Default"))
print(sprite_prefetch_multi(5))
print(sprite_flush_multi(asset_get_ids(1)))
print(texturegroup_set_mode(true, false, 100000))
print(asset_get_tags("spr_ball"))
print("end")
game_end()
)",
                                 "", [](GameDataWriter& w, AssetTagsSpec& tags) {
                                     TextureGroups_Add(w, {{"Default", "", "", 0, {0}, {0}, {0}, {}},
                                                           {"grp_level", "", ".png", 1, {}, {}, {}, {}}});
                                     tags.version = 2;
                                 });
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {
        "[ \"Default\",\"grp_level\" ]", "[ 0 ]", "[ 0 ]", "[  ]", "[  ]", "0", "-1", "-1", "-1", "1", "3",
        "0", "0", "-1", "-1", "0", "-1", "[  ]"};
    // The console lines of the calls come before their results; the output console's line comes at load.
    const std::vector<std::string> lines = {
        "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"Default\" "
        "is of type Default",
        "TextureLoadManager::UnloadGroup(): Texture group Default is in WAD and can't be unloaded",
        "texturegroup_load(): Texture group nothing not found",
        "sprite_prefetch_multi: parameter should be array of sprite indices",
        "texturegroup_mode: Specified sprite 100000 does not exist, switching back to default"};
    std::vector<std::string> results;
    size_t next = 0;
    for (const std::string& line : Printed(r.output)) {
        if (next < lines.size() && line == lines[next]) {
            ++next;
            continue;
        }
        results.push_back(line);
    }
    EXPECT_EQ(next, lines.size()) << r.output;
    EXPECT_EQ(results, expected) << r.output;
    EXPECT_NE(r.output.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << r.output;
}

// A texture group's tilesets in list order, found by a name in any case; an unknown name gives an empty array, and
// a call without exactly one argument is refused.
TEST_F(AssetGameRun, TextureGroupsListTheirTilesetsByName) {
    const auto groups = [](GameDataWriter& w, AssetTagsSpec&) {
        TextureGroups_Add(w, {{"Default", "", "", 0, {0}, {0}, {0}, {}},
                              {"grp_level", "", ".png", 1, {}, {}, {}, {3, 1, 2}}});
    };
    EntryRunResult r = Run(R"(print("begin")
print(texturegroup_get_tilesets("GRP_LEVEL"))
print(texturegroup_get_tilesets("Default"))
print(texturegroup_get_tilesets("nothing"))
print("end")
game_end()
)",
                           "", groups);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {"[ 3,1,2 ]", "[  ]", "[  ]"};
    EXPECT_EQ(Printed(r.output), expected) << r.output;

    r = Run("texturegroup_get_tilesets(\"grp_level\", 1)\nprint(\"went on\")\ngame_end()", "", groups);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("texturegroup_get_tilesets() - needs the name of the texture group"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
}

// A path call's number read from a struct runs its valueOf. Here that deletes the path p the call names and makes
// p2 with one point at (0, 0), which may take the deleted path's record: the call changes nothing and reads
// nothing of p2, so p2 keeps its one point where it was made, and a query of p answers as for a missing path. A
// call that kept the record it looked up before the read would work on p2 (5 is the struct's number).
TEST_F(AssetGameRun, APathCallWhoseNumberDeletesThePathLeavesTheNextPathAlone) {
    const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                ScriptText::Body("path_delete(p)\np2 = path_add()\npath_add_point(p2, 0, 0, 100)\n"
                                                 "asm push.i 5\nasm conv.i.v\nasm ret.v\n");
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"path_add_point(p, V, 0, 100)\nprint(path_get_number(p2))", "1"},
        {"path_insert_point(p, 0, V, 0, 100)\nprint(path_get_number(p2))", "1"},
        {"path_change_point(p, 0, V, 0, 100)\nprint(path_get_point_x(p2, 0))", "0"},
        {"path_shift(p, V, 0)\nprint(path_get_point_x(p2, 0))", "0"},
        {"path_set_precision(p, V)\nprint(path_get_precision(p2))", "4"},
        {"print(path_get_point_x(p, V))", "-1"},
        {"print(path_get_x(p, V))", "-1"},
    };
    const std::string path = (dir_ / "data.win").string();
    for (const Case& c : cases) {
        const std::string script = "p = path_add()\npath_add_point(p, 1, 1, 100)\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" +
                                   std::string(c.call) + "\nprint(\"done\")\n";
        ASSERT_TRUE(ScriptGame_Write(path, script, scripts));
        const EntryRunResult r = EntryRun({"-headless", "-game", path}, dir_);
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("\n") + c.answer + "\ndone\n"), std::string::npos)
            << c.call << "\n" << r.output;
    }
}

// A timeline moment call's number read from a struct runs its valueOf. Here that deletes timeline a, which moves b
// into a's index, and adds c with a moment at 9 (the struct's number), which may take a's freed record; b also has a
// moment at 9. The call changes neither: a's index now names b, another timeline than the one the call was given.
TEST_F(AssetGameRun, ATimelineMomentCallWhoseNumberDeletesTheTimelineLeavesTheOthersAlone) {
    const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                ScriptText::Body("timeline_delete(a)\nc = timeline_add()\n"
                                                 "timeline_moment_add_script(c, 9, 0)\n"
                                                 "asm push.i 9\nasm conv.i.v\nasm ret.v\n");
    const char* calls[] = {"timeline_moment_clear(a, V)", "timeline_moment_add_script(a, 4, V)"};
    const std::string path = (dir_ / "data.win").string();
    for (const char* call : calls) {
        const std::string script = "a = timeline_add()\nb = timeline_add()\ntimeline_moment_add_script(b, 9, 0)\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" +
                                   std::string(call) + "\nprint(timeline_size(a))\nprint(timeline_size(c))\n"
                                   "print(\"done\")\n";
        ASSERT_TRUE(ScriptGame_Write(path, script, scripts));
        const EntryRunResult r = EntryRun({"-headless", "-game", path}, dir_);
        EXPECT_EQ(r.status, 0) << call << "\n" << r.output;
        EXPECT_NE(r.output.find("\n1\n1\ndone\n"), std::string::npos) << call << "\n" << r.output;
    }
}

// The same with a timeline deleted and made again by the struct's valueOf: the new one takes the deleted one's index
// and, as the memory manager hands back the block freed last, its record too. It is still another timeline than
// the call was given, and the call leaves its moment at 9 alone.
TEST_F(AssetGameRun, ATimelineMomentCallWhoseNumberRemakesTheTimelineLeavesTheNewOneAlone) {
    const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                ScriptText::Body("timeline_delete(a)\nc = timeline_add()\n"
                                                 "timeline_moment_add_script(c, 9, 0)\n"
                                                 "asm push.i 9\nasm conv.i.v\nasm ret.v\n");
    const char* calls[] = {"timeline_moment_clear(a, V)", "timeline_moment_add_script(a, 4, V)"};
    const std::string path = (dir_ / "data.win").string();
    for (const char* call : calls) {
        const std::string script = "a = timeline_add()\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" +
                                   std::string(call) + "\nprint(a)\nprint(c)\nprint(timeline_size(c))\n"
                                   "print(\"done\")\n";
        ASSERT_TRUE(ScriptGame_Write(path, script, scripts));
        const EntryRunResult r = EntryRun({"-headless", "-game", path}, dir_);
        EXPECT_EQ(r.status, 0) << call << "\n" << r.output;
        // Both name index 0.
        EXPECT_NE(r.output.find("\nref timeline __newtimeline0\nref timeline __newtimeline0\n1\ndone\n"),
                  std::string::npos)
            << call << "\n" << r.output;
    }
}

} // namespace

