// A game with a skeleton sprite run through the built player: instances of a writer-made skeleton sprite (two
// bones, a region attachment, a bounding box, one animation) draw their posed skeletons at their frames, and the
// skeleton built-ins answer from the calling instance's skeleton; path constraints carry bones along their paths,
// and particles drawing a skeleton sprite play its animation; run-time skeleton sprites keep their skeleton under
// sprite_set_alpha_from_sprite, and instances showing one draw the skeleton that sprite_replace put in its place;
// draw_skeleton_collision outlines the bounds, and skeleton blend modes replace the game's blend while one draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "tests/game/ScriptedObject.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SkeletonSamples.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// The pixels of the 16 x 16 atlas page: red above, green below.
std::vector<uint32_t> SquarePixels() {
    std::vector<uint32_t> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y) * 16 + size_t(x)] = y < 8 ? kRed : kGreen;
    return px;
}

// The sprites, on the atlas page (texture entry 0) and a 4 x 4 corner of it (entry 1).
void AddSprites(GameDataWriter& w, const std::vector<SpriteSpec>& sprites) {
    const int page = w.AddTexturePage(16, 16, PNG_EncodeRGBA(SquarePixels().data(), 16, 16));
    const TexturePageEntries list = TexturePageEntries_Add(
        w, {TPESpec::Rect(0, 0, 16, 16, int16_t(page)), TPESpec::Rect(0, 0, 4, 4, int16_t(page))});
    SpriteChunk_Add(w, list, sprites);
}

SpriteSpec SkeletonSprite() {
    SpriteSpec s;
    s.name = "spr_skeleton";
    s.kind = 2;
    s.width = s.height = 20;
    s.skeletonTextures = {0};
    s.skeletonJson = SkeletonSample_Json();
    s.atlasText = SkeletonSample_Atlas();
    s.atlasPages = {{16, 16, 0}};
    return s;
}

class SkeletonGameRun : public SpriteGameRun {
  protected:
    // Writes the game of this name, its sprites on the atlas page and its objects with their scripts assembled, and
    // runs it with the instances as Run does.
    EntryRunResult RunGame(const std::string& name, const std::vector<SpriteSpec>& sprites,
                           const std::vector<ScriptedObject>& objects, const std::vector<RoomInstanceSpec>& instances,
                           bool endAfterDraw = true, int frames = 2,
                           const std::function<void(RoomSpec&)>& editRoom = nullptr) {
        GameDataWriter w;
        w.general.gameName = name;
        if (!sprites.empty())
            AddSprites(w, sprites);
        return Run(w, "", GameRun_ScriptedObjects(w, objects), instances, endAfterDraw, frames, editRoom);
    }
};

TEST_F(SkeletonGameRun, InstancesDrawTheirPosedSkeletonsAndScriptsReadThem) {
    const std::string step = "print(skeleton_animation_get())\n"
                             "print(skeleton_animation_get_duration(\"move\"))\n"
                             "print(skeleton_animation_get_frames(\"nothing\"))\n"
                             "print(skeleton_skin_get())\n"
                             "print(skeleton_attachment_get(\"body\"))\n"
                             "print(skeleton_get_num_bounds())\n"
                             "print(skeleton_get_minmax())\n"
                             "print(skeleton_slot_colour_get(\"body\"))\n"
                             "print(skeleton_slot_alpha_get(\"missing\"))\n"
                             "l = ds_list_create()\n"
                             "skeleton_bone_list(0, l)\n"
                             "print(ds_list_size(l))\n"
                             "print(ds_list_find_value(l, 1))\n"
                             "print(skeleton_animation_set(\"nothing\"))\n"
                             "print(skeleton_animation_get_ext(-1))\n";
    RoomInstanceSpec b = At(1, 44, 24, 100002);
    b.imageIndex = 15; // half of the 1-second animation at 30 frames a second: the arm 4 to the right
    EntryRunResult r =
        RunGame("SkeletonDraw", {SkeletonSprite()}, {{"obj_still", {{EVENT_STEP, 0, step}}, 0}, {"obj_moved", {}, 0}},
                {At(0, 20, 24, 100001), b});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error Detected"), std::string::npos) << r.output;
    for (const char* line : {"move\n", "\n1\n", "WARNING: Could not find animation \"nothing\"\n", "default\n",
                             "square\n", "[ 10,14,30,34 ]\n", "4294967295\n", "2\narm\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in\n" << r.output;
    ExpectDrawn(r, {{12, 16, 28, 24, kRed, "the square's top half about the root"},
                    {12, 24, 28, 32, kGreen, "its bottom half"},
                    {40, 16, 56, 24, kRed, "half way through the animation: 4 to the right"},
                    {40, 24, 56, 32, kGreen},
                    {28, 16, 40, 32, 0, "nothing between them"},
                    {0, 0, 64, 16, 0, "nothing above"}});
}

TEST_F(SkeletonGameRun, DrawSkeletonBuiltinsPoseTheSpriteWhereAsked) {
    // Frame 15 of "move" at (14, 24): the arm 4 to the right; 0.25 seconds at (44, 24) turned a half, tinted.
    const std::string draw = "draw_skeleton(0, \"move\", \"\", 15, 14, 24, 1, 1, 0, 16777215, 1)\n"
                             "draw_skeleton_time(0, \"\", \"default\", 0, 44, 24, 1, 1, 180, 65280, 1)\n"
                             "print(draw_get_enable_skeleton_blendmodes())\n"
                             "draw_skeleton_instance(-1, \"\", \"\", 0, 0, 0, 1, 1, 0, 0, 1)\n";
    EntryRunResult r = RunGame("SkeletonBuiltinDraw", {SkeletonSprite()}, {{"obj_painter", {{EVENT_DRAW, 0, draw}}}},
                               {At(0, 0, 0, 100001)});
    EXPECT_NE(r.output.find("0\nskeleton_draw_instance: could not find specified instance -1\n"), std::string::npos)
        << r.output;
    ExpectDrawn(r, {{10, 16, 26, 24, kRed, "the frame asked for"},
                    {10, 24, 26, 32, kGreen},
                    {36, 16, 52, 24, kGreen, "turned a half: green above, tinted green"},
                    {36, 24, 52, 32, 0xFF000000u, "red tinted green is black"}});
}

// draw_skeleton_collision outlines the bounding box about the root (20 x 20 at (20, 24)) in the draw colour, not in
// its colour argument, and draws no attachment.
TEST_F(SkeletonGameRun, DrawSkeletonCollisionOutlinesTheBoundsInTheDrawColour) {
    const std::string draw = "draw_set_colour(65280)\n"
                             "draw_skeleton_collision(0, \"move\", 0, 20, 24, 1, 1, 0, 255)\n"
                             "draw_set_colour(16777215)\n";
    EntryRunResult r = RunGame("SkeletonCollisionDraw", {SkeletonSprite()}, {{"obj_painter", {{EVENT_DRAW, 0, draw}}}},
                               {At(0, 0, 0, 100001)});
    ASSERT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    const auto greenIn = [&f](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (f.At(x, y) == 0x00FF00u)
                    return true;
        return false;
    };
    EXPECT_TRUE(greenIn(9, 18, 13, 30)) << "the box's left side, at x = 10";
    EXPECT_TRUE(greenIn(29, 18, 33, 30)) << "its right side, at x = 30";
    EXPECT_TRUE(greenIn(14, 13, 26, 17)) << "its top, at y = 14";
    EXPECT_TRUE(greenIn(14, 33, 26, 37)) << "its bottom, at y = 34";
    EXPECT_TRUE(PlayerFrame_Block(f, 14, 18, 26, 30, 0)) << "no attachment inside";
    size_t other = 0;
    for (uint32_t c : f.pixels)
        other += c != 0 && c != 0x00FF00u;
    EXPECT_EQ(other, 0u) << "every line in the draw colour";
}

// With skeleton blend modes on, the slot's normal blend replaces the additive mode the game set while the skeleton
// draws and the additive mode is back for what follows; with them off the skeleton is added like the rest.
TEST_F(SkeletonGameRun, SkeletonBlendModesReplaceTheGamesBlendWhileTheSkeletonDraws) {
    const std::string draw = "draw_clear(4210752)\n"
                             "gpu_set_blendmode(1)\n"
                             "draw_enable_skeleton_blendmodes(true)\n"
                             "print(draw_get_enable_skeleton_blendmodes())\n"
                             "draw_skeleton(0, \"\", \"\", 0, 20, 24, 1, 1, 0, 16777215, 1)\n"
                             "draw_rectangle_colour(0, 40, 63, 47, 64, 64, 64, 64, false)\n"
                             "draw_enable_skeleton_blendmodes(false)\n"
                             "print(draw_get_enable_skeleton_blendmodes())\n"
                             "draw_skeleton(0, \"\", \"\", 0, 44, 24, 1, 1, 0, 16777215, 1)\n"
                             "gpu_set_blendmode(0)\n";
    EntryRunResult r = RunGame("SkeletonBlendModes", {SkeletonSprite()}, {{"obj_painter", {{EVENT_DRAW, 0, draw}}}},
                               {At(0, 0, 0, 100001)});
    EXPECT_NE(r.output.find("\n1\n0\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{12, 16, 28, 24, kRed, "the slot's normal blend: red over the grey"},
                    {12, 24, 28, 32, kGreen, "and green"},
                    {0, 41, 64, 47, 0x404080, "the game's additive mode again after the skeleton"},
                    {36, 16, 52, 24, 0x4040FF, "blend modes off: red added to the grey"},
                    {36, 24, 52, 32, 0x40FF40, "and green"},
                    {0, 0, 64, 14, 0x404040, "the grey elsewhere"}});
}

TEST_F(SkeletonGameRun, SkeletonMasksCollideThroughTheirBoundingBoxes) {
    SpriteSpec skeleton = SkeletonSprite();
    skeleton.collisionKind = 3; // the skeleton's bounding boxes
    SpriteSpec block = SpriteSpec::Bitmap("spr_block", 4, 4, {1});
    block.masks = {SpriteMask_Solid(block)};
    // The skeleton stands at (20, 24): its 20 x 20 box about the root covers 10..30 x 14..34.
    const std::string step = "print(collision_point(20, 24, 0, true, false))\n"
                             "print(collision_point(5, 5, 0, true, false))\n"
                             "print(collision_point(29, 33, 0, true, false))\n"
                             "print(instance_place(20, 24, 1))\n"
                             "print(instance_place(80, 24, 1))\n";
    // One block inside the skeleton's box (touching its polygon), one beside it.
    EntryRunResult r =
        RunGame("SkeletonCollide", {skeleton, block}, {{"obj_body", {{EVENT_STEP, 0, step}}, 0}, {"obj_block", {}, 1}},
                {At(0, 20, 24, 100001), At(1, 28, 30, 100002), At(1, 46, 30, 100003)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ref instance 100001\nref instance -4\nref instance 100001\nref instance 100002\n"
                            "ref instance -4\n"),
              std::string::npos)
        << r.output;
}

// A skeleton whose bounding box rides on the bone "arm", which its animation carries 40 to the right in its 30
// frames: a frame set by a script moves the box that collision tests meet, though the box was read at the frame
// before and nothing else changed.
TEST_F(SkeletonGameRun, ASkeletonMaskIsPosedAtTheFrameItIsTestedAt) {
    SpriteSpec skeleton = SkeletonSprite();
    skeleton.collisionKind = 3;
    skeleton.skeletonJson = R"({"skeleton": {"width": 20, "height": 20},
"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
"slots": [{"name": "hit", "bone": "arm", "attachment": "box"}],
"skins": [{"name": "default", "attachments": {
  "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-4, -4, 4, -4, 4, 4, -4, 4]}}}}],
"animations": {"move": {"bones": {"arm": {"translate": [
  {"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 40, "y": 0}]}}}}})";
    // At (20, 24), half way through the animation the box lies about (40, 24).
    const std::string step = "asm push.v self.bbox_right\nasm pop.v.v global.edge\nprint(edge)\n"
                             "asm push.i 15\nasm conv.i.v\nasm pop.v.v self.image_index\n"
                             "print(collision_point(40, 24, 0, true, false))\n"
                             "print(collision_point(20, 24, 0, true, false))\n"
                             "asm push.v self.bbox_left\nasm pop.v.v global.edge\nprint(edge)\n"
                             "game_end()\n";
    EntryRunResult r = RunGame("SkeletonPosedAtFrame", {skeleton}, {{"obj_body", {{EVENT_STEP, 0, step}}, 0}},
                               {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("24\nref instance 100001\nref instance -4\n36\n"), std::string::npos)
        << "the box's right edge at the first frame, then the box and polygon at frame 15 and its left edge:\n"
        << r.output;
}

TEST_F(SkeletonGameRun, SkeletonMasksMeetRectanglesEllipsesAndLinesThroughTheirPolygons) {
    SpriteSpec skeleton = SkeletonSprite();
    skeleton.collisionKind = 3;
    // At (20, 24) turned by 45 degrees the 20 x 20 box is a diamond of half-diagonal 14.1 about (20, 24); the
    // instance's box is the diamond's square, so the corner (6..9, 10..13) lies in the box but off the diamond.
    const std::string step = "asm push.i 45\nasm conv.i.v\nasm pop.v.v self.image_angle\n"
                             "print(collision_rectangle(0, 20, 8, 28, 0, true, false))\n"
                             "print(collision_rectangle(16, 20, 24, 28, 0, true, false))\n"
                             "print(collision_rectangle(6, 10, 9, 13, 0, true, false))\n"
                             "print(collision_rectangle(6, 10, 9, 13, 0, false, false))\n"
                             "print(collision_ellipse(15, 19, 25, 29, 0, true, false))\n"
                             "print(collision_ellipse(6, 10, 9, 13, 0, true, false))\n"
                             "print(collision_line(0, 24, 40, 24, 0, true, false))\n"
                             "print(collision_line(18, 22, 22, 26, 0, true, false))\n"
                             "print(collision_line(6, 10, 9, 13, 0, true, false))\n";
    EntryRunResult r =
        RunGame("SkeletonShapes", {skeleton}, {{"obj_body", {{EVENT_STEP, 0, step}}, 0}}, {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string hit = "ref instance 100001\n", miss = "ref instance -4\n";
    EXPECT_NE(r.output.find(hit + hit + miss + hit + hit + miss + hit + hit + miss), std::string::npos)
        << "edge crossing, rectangle inside, off the diamond, imprecise box, ellipse inside, ellipse off, line "
           "across, line inside, line off:\n"
        << r.output;
}

// A skeleton whose bone "rider" (showing the square) is held on the path of the slot "rail", 40 long from (-20, 0)
// to (20, 0) about the root, turned a quarter from its tangent; the animation "ride" keys its position from the
// path's start to its end in 1 second. The slot "tip" on the rider shows the point "muzzle"; the skin "alt" gives it
// the point "flash".
SpriteSpec RiderSprite() {
    SpriteSpec s = SkeletonSprite();
    s.name = "spr_rider";
    s.skeletonJson = R"({"skeleton": {"width": 20, "height": 20},
"bones": [{"name": "root"}, {"name": "rider", "parent": "root", "length": 8}],
"slots": [{"name": "body", "bone": "rider", "attachment": "square"},
          {"name": "rail", "bone": "root", "attachment": "line"},
          {"name": "tip", "bone": "rider", "attachment": "muzzle"}],
"skins": [{"name": "default", "attachments": {
  "body": {"square": {"width": 16, "height": 16}},
  "rail": {"line": {"type": "path", "vertexCount": 6,
                    "vertices": [-30, 0, -20, 0, -6.666667, 0, 6.666667, 0, 20, 0, 30, 0]}},
  "tip": {"muzzle": {"type": "point", "x": 8}}}},
  {"name": "alt", "attachments": {"tip": {"flash": {"type": "point"}}}}],
"path": [{"name": "track", "bones": ["rider"], "target": "rail", "rotation": 90}],
"animations": {"ride": {"path": {"track": {"position": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}}}}})";
    return s;
}

TEST_F(SkeletonGameRun, PathConstraintsCarryBonesAlongTheirPathAndPointsAreShownByName) {
    const std::string create = "print(skeleton_attachment_get(\"rail\"))\n"
                               "print(skeleton_attachment_get(\"tip\"))\n"
                               "print(skeleton_attachment_set(\"tip\", \"flash\"))\n"
                               "print(skeleton_attachment_get(\"tip\"))\n"
                               "l = ds_list_create()\n"
                               "skeleton_slot_data_instance(l)\n"
                               "print(ds_map_find_value(ds_list_find_value(l, 2), \"attachment\"))\n"
                               "slots = variable_struct_get(sprite_get_info(0), \"slots\")\n"
                               "print(variable_struct_get(array_get(slots, 2), \"attachments\"))\n";
    // Drawn, then read back: the rider's world place and its applied angle from the path's tangent.
    const std::string draw = "draw_self()\n"
                             "m = ds_map_create()\n"
                             "skeleton_bone_state_get(\"rider\", m)\n"
                             "print(\"rider\")\n"
                             "print(ds_map_find_value(m, \"worldX\"))\n"
                             "print(ds_map_find_value(m, \"worldY\"))\n"
                             "print(ds_map_find_value(m, \"appliedAngle\"))\n"
                             "print(ds_map_find_value(m, \"angle\"))\n"
                             "ds_map_destroy(m)\n";
    RoomInstanceSpec b = At(1, 32, 36, 100002);
    b.imageIndex = 15; // half of the 1-second animation at 30 frames a second: the middle of the path
    EntryRunResult r =
        RunGame("SkeletonPath", {RiderSprite()},
                {{"obj_start", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}, 0}, {"obj_half", {}, 0}},
                {At(0, 32, 12, 100001), b});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("line\nmuzzle\n1\nflash\nflash\n"), std::string::npos)
        << "the path and the points by name, one found in the other skin\n"
        << r.output;
    EXPECT_NE(r.output.find("[ \"flash\",\"muzzle\" ]\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("rider\n12\n12\n90\n0\n"), std::string::npos)
        << "at the path's start, 20 left of the instance, turned up from the tangent\n"
        << r.output;
    // Turned a quarter: the square's red top half on the left, its green bottom half on the right.
    ExpectDrawn(r, {{5, 5, 11, 19, kRed, "the start of the path"},
                    {13, 5, 19, 19, kGreen},
                    {25, 29, 31, 43, kRed, "half way along it"},
                    {33, 29, 39, 43, kGreen},
                    {21, 0, 64, 24, 0, "not where the instance stands"},
                    {41, 24, 64, 48, 0}});
}

TEST_F(SkeletonGameRun, ParticlesOfASkeletonSpritePlayItsAnimation) {
    // One particle spreads the 1-second animation over its life of 20 steps, one plays it as time passes (30 steps
    // a second); after 15 steps the first shows three quarters of it (the arm 6 to the right), the second half (4).
    const std::string create = "ps = part_system_create()\n"
                               "stretched = part_type_create()\n"
                               "part_type_sprite(stretched, 0, true, true, false)\n"
                               "part_type_life(stretched, 20, 20)\n"
                               "playing = part_type_create()\n"
                               "part_type_sprite(playing, 0, true, false, false)\n"
                               "part_type_life(playing, 100, 100)\n"
                               "part_particles_create(ps, 16, 12, stretched, 1)\n"
                               "part_particles_create(ps, 16, 36, playing, 1)\n";
    // A black background layer clears every frame, so that only the last one shows.
    EntryRunResult r = RunGame("SkeletonParticles", {SkeletonSprite()}, {{"obj_maker", {{EVENT_CREATE, 0, create}}}},
                               {At(0, 0, 0, 100001)}, true, 15, [](RoomSpec& room) {
                                   room.layers = {RoomLayerSpec::Background("bg", 1, 1000, 0xFF000000u),
                                                  RoomLayerSpec::Instances("things", 2, 0, {100001})};
                               });
    ExpectDrawn(r, {{15, 5, 29, 11, kRed, "the stretched particle's arm 6 to the right"},
                    {15, 13, 29, 19, kGreen},
                    {0, 0, 13, 24, 0, "not where its first image stands"},
                    {13, 29, 27, 35, kRed, "the playing particle's arm 4 to the right"},
                    {13, 37, 27, 43, kGreen},
                    {0, 24, 11, 48, 0}});
}

// Background and sprite elements showing a skeleton sprite count its frames as the 1-second animation lasts at the
// sprite's 30 frames a second: an index of 10 stays 10 when set and through the layer updates of two steps, and an
// index below 0 wraps to the end of the 30 frames.
TEST_F(SkeletonGameRun, LayerElementsOfASkeletonSpriteWrapAtItsAnimationLength) {
    const std::string create = "l = layer_create(100, \"skeletons\")\n"
                               "bg = layer_background_create(l, 0)\n"
                               "layer_background_speed(bg, 0)\n"
                               "layer_background_index(bg, 10)\n"
                               "print(layer_background_get_index(bg))\n"
                               "sp = layer_sprite_create(l, 0, 0, 0)\n"
                               "layer_sprite_speed(sp, 0)\n"
                               "layer_sprite_index(sp, 10)\n"
                               "back = layer_sprite_create(l, 0, 0, 0)\n"
                               "layer_sprite_speed(back, 0)\n"
                               "layer_sprite_index(back, -0.5)\n"
                               "asm push.i 2\nasm conv.i.v\nasm push.i 0\nasm pop.v.v self.alarm[]\n";
    const std::string alarm = "print(layer_background_get_index(bg))\n"
                              "print(layer_sprite_get_index(sp))\n"
                              "print(layer_sprite_get_index(back))\n"
                              "game_end()\n";
    EntryRunResult r = RunGame("SkeletonLayers", {SkeletonSprite()},
                               {{"obj_maker", {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 0, alarm}}}},
                               {At(0, 0, 0, 100001)}, false);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder("\n" + r.output, {"\n10\n", "\n10\n10\n29.50\n"});
    EXPECT_NE(at[1], std::string::npos) << r.output;
}

// Writes a file of the given bytes.
void WriteFile(const fs::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// hero.json and hero.atlas in the folder, with the atlas's page square.png: the given bytes, or the 16 x 16 image
// red above and green below.
void WriteHero(const fs::path& dir, const std::string& page = "") {
    fs::create_directories(dir);
    WriteFile(dir / "hero.json", SkeletonSample_Json());
    WriteFile(dir / "hero.atlas", SkeletonSample_Atlas());
    if (!page.empty()) {
        WriteFile(dir / "square.png", page);
        return;
    }
    const std::vector<uint8_t> png = PNG_EncodeRGBA(SquarePixels().data(), 16, 16);
    WriteFile(dir / "square.png", std::string(png.begin(), png.end()));
}

TEST_F(SkeletonGameRun, SpriteAddReadsASkeletonWithItsAtlasAndPageImage) {
    // broken.json has no atlas, so it is read as an image and fails; a page in a format no decoder knows draws
    // nothing.
    WriteHero(dir_);
    WriteFile(dir_ / "broken.json", SkeletonSample_Json());
    WriteHero(dir_ / "odd", "not an image at all");
    // The same page as raw pixels: "RAW ", width and height, four bytes, then RGBA rows.
    std::string raw = "RAW ";
    const int32_t side[3] = {16, 16, 0};
    raw.append(reinterpret_cast<const char*>(side), sizeof side);
    const std::vector<uint32_t> px = SquarePixels();
    raw.append(reinterpret_cast<const char*>(px.data()), px.size() * 4);
    WriteHero(dir_ / "raw", raw);
    const std::string create = "hero = sprite_add(\"hero.json\", 1, false, false, 0, 0)\n"
                               "odd = sprite_add(\"odd/hero.json\", 1, false, false, 0, 0)\n"
                               "plain = sprite_add(\"raw/hero.json\", 1, false, false, 0, 0)\n"
                               "print(sprite_get_width(hero))\n"
                               "print(sprite_get_height(hero))\n"
                               "print(sprite_add(\"broken.json\", 1, false, false, 0, 0))\n"
                               "print(sprite_add(\"missing.json\", 1, false, false, 0, 0))\n"
                               "l = ds_list_create()\n"
                               "skeleton_animation_list(hero, l)\n"
                               "print(ds_list_find_value(l, 0))\n";
    const std::string draw = "draw_sprite(hero, 0, 12, 12)\n"
                             "draw_sprite(plain, 0, 36, 12)\n"
                             "draw_sprite(odd, 0, 52, 36)\n";
    EntryRunResult r = RunGame("SkeletonAdd", {}, {{"obj_painter", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}}},
                               {At(0, 0, 0, 100001)});
    for (const char* line : {"First region name: square, x: 0, y: 0\n", "First page name: square.png, size: 16, 16\n",
                             "Default skin name: default\n", "\n20\n20\n-1\n-1\nmove\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in\n" << r.output;
    EXPECT_EQ(r.output.find("not allowing"), std::string::npos) << "files beside a found path are read there\n"
                                                                << r.output;
    ExpectDrawn(r, {{4, 4, 20, 12, kRed, "the page image's top half about the root\n"},
                    {4, 12, 20, 20, kGreen, "its bottom half"},
                    {28, 4, 44, 12, kRed, "the raw page"},
                    {28, 12, 44, 20, kGreen},
                    {44, 28, 60, 44, 0, "a page without a texture draws nothing"},
                    {0, 24, 44, 48, 0, "nothing else"}});
}

// sprite_set_alpha_from_sprite has no frame images of a skeleton sprite to change: the sprite is left as it is,
// without an array of textures for its 2147483647 frames.
TEST_F(SkeletonGameRun, SpriteSetAlphaFromSpriteLeavesASkeletonSpriteAsItIs) {
    WriteHero(dir_);
    const std::string create = "hero = sprite_add(\"hero.json\", 1, false, false, 0, 0)\n"
                               "print(struct_get(debug_event(\"GetUsedMem\", true), \"usedMem\"))\n"
                               "sprite_set_alpha_from_sprite(hero, hero)\n"
                               "print(struct_get(debug_event(\"GetUsedMem\", true), \"usedMem\"))\n"
                               "print(sprite_get_width(hero))\n";
    const std::string draw = "draw_sprite(hero, 0, 12, 12)\n";
    EntryRunResult r = RunGame("SkeletonAlpha", {},
                               {{"obj_painter", {{EVENT_CREATE, 0, create}, {EVENT_DRAW, 0, draw}}}},
                               {At(0, 0, 0, 100001)});
    ASSERT_EQ(r.status, 0) << r.output;
    // The two figures of used memory, then the width.
    std::vector<double> figures;
    std::istringstream lines(r.output.substr(r.output.find("About to startroom")));
    for (std::string line; std::getline(lines, line) && figures.size() < 3;)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            figures.push_back(std::stod(line));
    ASSERT_EQ(figures.size(), 3u) << r.output;
    EXPECT_LT(figures[1] - figures[0], 64.0 * 1024 * 1024) << r.output;
    EXPECT_EQ(figures[2], 20) << r.output;
    ExpectDrawn(r, {{4, 4, 20, 12, kRed, "the page image's top half about the root\n"}, {4, 12, 20, 20, kGreen}});
}

// sprite_replace of a skeleton sprite with another skeleton, every step, while an instance shows it: the instance
// poses and draws the new skeleton (its page all blue), not the freed one.
TEST_F(SkeletonGameRun, SpriteReplaceOfASkeletonSpriteShownByAnInstanceDrawsTheNewSkeleton) {
    WriteHero(dir_);
    const std::vector<uint32_t> blue(16 * 16, kBlue);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(blue.data(), 16, 16);
    WriteHero(dir_ / "blue", std::string(png.begin(), png.end()));
    const std::string create = "hero = sprite_add(\"hero.json\", 1, false, false, 0, 0)\n"
                               "asm push.g.v global.hero\n"
                               "asm pop.v.v self.sprite_index\n";
    const std::string step = "sprite_replace(hero, \"blue/hero.json\", 1, false, false, 0, 0)\n";
    EntryRunResult r = RunGame("SkeletonReplace", {},
                               {{"obj_posed", {{EVENT_CREATE, 0, create}, {EVENT_STEP, 0, step}}}},
                               {At(0, 20, 24, 100001)}, true, 4);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectDrawn(r, {{12, 16, 28, 32, kBlue, "the new skeleton's page"}});
}

TEST_F(SkeletonGameRun, ImageIndexFollowsTheFrameCountAndScriptsChangeAttachmentsSkinsAndBones) {
    SpriteSpec skeleton = SkeletonSprite();
    // A second animation, "long", of 2 seconds: 60 frames where "move" has 30.
    std::string json = skeleton.skeletonJson;
    json.replace(json.rfind("]}}}"), 4, R"(]}, "long": {"bones": {"arm": {"translate": [{"time": 2, "x": 0}]}}}}})");
    skeleton.skeletonJson = json;
    SpriteSpec block = SpriteSpec::Bitmap("spr_block", 4, 4, {1});
    const std::string readIndex = "asm push.v self.image_index\nasm pop.v.v global.ii\nprint(ii)\n";
    const std::string step =
        "asm push.i 15\nasm conv.i.v\nasm pop.v.v self.image_index\n" + readIndex +
        // Posed once, so that the next animation mixes in rather than replacing one never applied.
        "print(skeleton_animation_get_frame(0))\n"
        "skeleton_animation_mix(\"move\", \"long\", 0.5)\n"
        "print(skeleton_animation_set(\"long\"))\n" +
        readIndex +  // half way through 30 frames is half way through 60
        "print(skeleton_attachment_set(\"body\", -1))\n"
        "print(skeleton_attachment_get(\"body\"))\n"
        "print(skeleton_attachment_set(\"body\", \"square\"))\n"
        "print(skeleton_attachment_get(\"body\"))\n"
        "print(skeleton_attachment_create(\"patch\", 1, 0, 2, 3, 1, 1, 0))\n"
        "print(skeleton_attachment_exists(\"patch\"))\n"
        "print(skeleton_attachment_set(\"body\", \"patch\"))\n"
        "print(skeleton_attachment_get(\"body\"))\n"
        "skeleton_attachment_destroy(\"patch\")\n"
        "print(skeleton_attachment_exists(\"patch\"))\n"
        "print(skeleton_attachment_get(\"body\"))\n"
        "skin = skeleton_skin_create(\"mixed\", array_create(1, \"default\"))\n"
        "skeleton_skin_set(skin)\n"
        "print(skeleton_skin_get())\n"
        "m = ds_map_create()\n"
        "print(skeleton_bone_data_get(\"arm\", m))\n"
        "print(ds_map_find_value(m, \"length\"))\n"
        "print(ds_map_find_value(m, \"parent\"))\n"
        "ds_map_replace(m, \"x\", 6)\n"
        "print(skeleton_bone_data_set(\"arm\", m))\n"
        "print(skeleton_bone_data_get(\"arm\", m))\n"
        "print(ds_map_find_value(m, \"x\"))\n"
        "s = ds_map_create()\n"
        "print(skeleton_bone_state_get(\"root\", s))\n"
        "print(ds_map_exists(s, \"parent\"))\n"
        "ds_map_replace(s, \"angle\", 90)\n"
        "print(skeleton_bone_state_set(\"root\", s))\n"
        "print(skeleton_bone_state_get(\"root\", s))\n"
        "print(ds_map_find_value(s, \"angle\"))\n";
    EntryRunResult r = RunGame("SkeletonScripts", {skeleton, block},
                               {{"obj_body", {{EVENT_STEP, 0, step + "\ngame_end()"}}, 0}}, {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = {
        "15\n15\n1\n30\n",               // image_index rescaled from 30 to 60 frames
        "1\n\n1\nsquare\n",              // cleared, then set by name
        "1\n1\n1\npatch\n0\n\n",         // a custom attachment made, shown, destroyed (and gone from the slot)
        "mixed\n",                       // a skin made of skins
        "1\n8\nroot\n1\n1\n6\n",         // bone setup data read and written
        "1\n0\n1\n1\n90\n",              // bone state of a root: no parent; its angle written
    };
    const std::vector<size_t> at = EntryRun_FindInOrder(r.output, lines);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << lines[i] << " in\n" << r.output;
}

TEST_F(SkeletonGameRun, KeyFrameEventsReachOtherEvent59WithTheirData) {
    // Frame 20 of 30 at the first drawing: the animation passes 0.5 seconds, where "step" is keyed.
    const std::string create = "asm push.i 20\nasm conv.i.v\nasm pop.v.v self.image_index\n";
    const std::string event = "asm push.v builtin.event_data\nasm pop.v.v global.e\n"
                              "print(ds_map_find_value(e, \"name\"))\n"
                              "print(ds_map_find_value(e, \"integer\"))\n"
                              "print(ds_map_find_value(e, \"track\"))\n";
    EntryRunResult r =
        RunGame("SkeletonEvents", {SkeletonSprite()},
                {{"obj_body", {{EVENT_CREATE, 0, create}, {EVENT_OTHER, 59, event}}, 0}}, {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("step\n1\n0\n");
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("step\n1\n0\n", at + 1), std::string::npos) << "once\n" << r.output;
}

// An attachment's number read from a struct runs its valueOf, which here deletes the bitmap sprite the call names
// (script 100000, after the event's own code): the call makes no attachment and reads nothing of the freed sprite,
// which a call that kept the sprite it looked up before the read would take for one that is not a bitmap.
TEST_F(SkeletonGameRun, AnAttachmentWhoseNumberDeletesItsSpriteIsNotMade) {
    SpriteSpec block = SpriteSpec::Bitmap("spr_block", 4, 4, {1});
    const std::string valueOf = "asm .code bvl_Script_kill\nasm .script bvl_Script_kill\nsprite_delete(1)\n"
                                "asm push.i 0\nasm conv.i.v\nasm ret.v\n";
    const char* calls[] = {
        "skeleton_attachment_create(\"patch\", 1, V, 2, 3, 1, 1, 0)",
        "skeleton_attachment_create(\"patch\", 1, 0, V, 3, 1, 1, 0)",
        "skeleton_attachment_create(\"patch\", 1, 0, 2, 3, 1, 1, V)",
        "skeleton_attachment_create_colour(\"patch\", 1, 0, 2, 3, 1, 1, 0, V, 1)",
        "skeleton_attachment_create_colour(\"patch\", 1, 0, 2, 3, 1, 1, 0, 255, V)",
    };
    for (const char* call : calls) {
        const std::string step = "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\nprint(" + std::string(call) +
                                 ")\nprint(skeleton_attachment_exists(\"patch\"))\nprint(\"done\")\ngame_end()\n" +
                                 valueOf;
        EntryRunResult r = RunGame("SkeletonAttachmentValueOf", {SkeletonSprite(), block},
                                   {{"obj_body", {{EVENT_STEP, 0, step}}, 0}}, {At(0, 20, 24, 100001)});
        EXPECT_EQ(r.status, 0) << call << "\n" << r.output;
        EXPECT_NE(r.output.find("\n-1\n0\ndone\n"), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not valid for use as an attachment"), std::string::npos) << call << "\n" << r.output;
    }
}

class SkeletonAddExtGameRun : public SkeletonGameRun {
  protected:
    // A game whose one instance loads the file with sprite_add_ext and draws it; the "Image Loaded" event prints
    // the file name, the status and the sprite's width and sets alarm 0 to end the game frames later (alarm 1
    // ends it should no event come).
    EntryRunResult RunFile(const std::string& file) {
        const std::string setAlarm = "asm push.i 3\nasm conv.i.v\nasm push.i 0\nasm pop.v.v self.alarm[]\n";
        const std::string create = "asm push.i 200\nasm conv.i.v\nasm push.i 1\nasm pop.v.v self.alarm[]\n"
                                   "hero = sprite_add_ext(\"" + file + "\", 1, 0, 0, true)\n";
        const std::string loaded = "asm push.v builtin.async_load\nasm pop.v.v global.al\n"
                                   "print(ds_map_find_value(al, \"filename\"))\n"
                                   "print(ds_map_find_value(al, \"status\"))\n"
                                   "print(sprite_get_width(hero))\n" +
                                   setAlarm;
        const std::string draw = "draw_sprite(hero, 0, 20, 24)\n";
        return RunGame("SkeletonAddExt", {},
                       {{"obj_painter",
                         {{EVENT_CREATE, 0, create},
                          {EVENT_OTHER, 60, loaded},
                          {EVENT_DRAW, 0, draw},
                          {EVENT_ALARM, 0, "game_end()"},
                          {EVENT_ALARM, 1, "game_end()"}}}},
                       {At(0, 0, 0, 100001)}, false);
    }
};

TEST_F(SkeletonAddExtGameRun, SpriteAddExtLoadsASkeletonAndItsPagesInTheBackground) {
    WriteHero(dir_ / "later");
    EntryRunResult r = RunFile("later/hero.json");
    EXPECT_NE(r.output.find("later/hero.json\n0\n20\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{12, 16, 28, 24, kRed}, {12, 24, 28, 32, kGreen}});
}

TEST_F(SkeletonAddExtGameRun, SpriteAddExtOfASkeletonWithoutItsAtlasFails) {
    fs::create_directories(dir_ / "lonely");
    WriteFile(dir_ / "lonely" / "hero.json", SkeletonSample_Json());
    EntryRunResult r = RunFile("lonely/hero.json");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("lonely/hero.json\n-4\n"), std::string::npos) << "a text that is not there\n"
                                                                          << r.output;
}

// The Animation Update event (Other 58) runs when an instance's skeleton is posed to be drawn: in the Draw phase,
// between Draw Begin and Draw End, once per drawing whether or not the pose changed, inside draw_self for an
// instance with a Draw event of its own; an invisible instance, one with a bitmap sprite and one whose Draw
// event does not draw it get none.
TEST_F(SkeletonGameRun, AnimationUpdateRunsWhenTheSkeletonIsPosedForDrawing) {
    auto say = [](const std::string& text) { return "print(\"" + text + "\")\n"; };
    SpriteSpec block = SpriteSpec::Bitmap("spr_block", 4, 4, {1});
    const std::vector<ScriptedObject> objects = {
        {"obj_drawn",
         {{EVENT_STEP, 0, say("drawn step")},
          {EVENT_DRAW, 72, say("drawn begin")},
          {EVENT_DRAW, 73, say("drawn end")},
          {EVENT_OTHER, 58, say("drawn update")}},
         0},
        {"obj_self",
         {{EVENT_DRAW, 0, say("self draw") + "draw_self()\n" + say("self drawn")},
          {EVENT_OTHER, 58, say("self update")}},
         0},
        {"obj_hidden",
         {{EVENT_CREATE, 0, "asm push.i 0\nasm conv.i.v\nasm pop.v.v self.visible\n"},
          {EVENT_OTHER, 58, say("hidden update")}},
         0},
        {"obj_bitmap", {{EVENT_OTHER, 58, say("bitmap update")}}, 1},
        // A Draw event of its own that does not draw the instance: its skeleton is never posed for drawing.
        {"obj_undrawn", {{EVENT_DRAW, 0, say("undrawn draw")}, {EVENT_OTHER, 58, say("undrawn update")}}, 0},
    };
    RoomInstanceSpec moving = At(0, 20, 24, 100001);
    moving.imageSpeed = 1;  // the pose changes every frame; the others stand still at frame 0
    const EntryRunResult r = RunGame("SkeletonUpdate", {SkeletonSprite(), block}, objects,
                                     {moving, At(1, 44, 24, 100002), At(2, 20, 40, 100003), At(3, 44, 40, 100004),
                                      At(4, 8, 8, 100005)},
                                     true, 3);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("hidden update"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("bitmap update"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("undrawn draw"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("undrawn update"), std::string::npos) << r.output;
    // Each frame in order (the game ends after its third drawn frame, or later while textures load); the two
    // skeletons draw in the order the room gives them, so each one's lines are checked on their own.
    std::vector<std::string> drawn, self;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("drawn ", 0) == 0) drawn.push_back(line);
        if (line.rfind("self ", 0) == 0) self.push_back(line);
    }
    const long frames = std::count(drawn.begin(), drawn.end(), "drawn step");
    EXPECT_GE(frames, 3) << r.output;
    std::vector<std::string> drawnFrames, selfFrames;
    for (long f = 0; f < frames; ++f) {
        drawnFrames.insert(drawnFrames.end(), {"drawn step", "drawn begin", "drawn update", "drawn end"});
        selfFrames.insert(selfFrames.end(), {"self draw", "self update", "self drawn"});
    }
    EXPECT_EQ(drawn, drawnFrames) << r.output;
    EXPECT_EQ(self, selfFrames) << r.output;
}

} // namespace
