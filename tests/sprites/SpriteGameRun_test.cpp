// Games with sprites run through the built player: instances without a Draw event draw their sprites (entries of
// each layout) at their position, frame, scale, angle and blend, and the frame the player wrote shows those pixels,
// also of sprites that cross the window's edges;
// instance_place and instance_position between instances whose sprites have precise masks of the game data,
// sphere_is_visible against the view, and sprites whose frames are a sequence (instances, sprite elements and
// graphic tracks playing it, its messages, speed and info); tiled and four-corner drawing, the box queries, and a
// saved strip loaded back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu,
                   kYellow = 0xFF00FFFFu;

// A 32 x 16 page: four 8 x 8 frames (red, green, blue, white) in its top row, a 16 x 4 yellow bar below them.
int AddPage(GameDataWriter& w) {
    std::vector<uint32_t> px(32 * 16, 0);
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y) * 32 + size_t(x)] = colours[x / 8];
    for (int y = 8; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y) * 32 + size_t(x)] = kYellow;
    return w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
}

TexturePageEntries AddEntries(GameDataWriter& w, int page) {
    const int16_t p = int16_t(page);
    return TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, p), TPESpec::Rect(8, 0, 8, 8, p),
                                      TPESpec::Rect(16, 0, 8, 8, p), TPESpec::Rect(24, 0, 8, 8, p),
                                      TPESpec::Rect(0, 8, 16, 4, p)});
}

TEST_F(SpriteGameRun, InstancesDrawTheirSpritesByDefault) {
    GameDataWriter w;
    w.general.gameName = "SpriteDraw";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteSpec frames = SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2, 3}); // the extended layout, version 3
    frames.originX = frames.originY = 4;
    SpriteSpec old = SpriteSpec::Bitmap("spr_old", 8, 8, {2});
    old.layout = kSpriteLayout_CountAt56;
    SpriteSpec bar = SpriteSpec::Bitmap("spr_bar", 16, 4, {4});
    bar.layout = 1;
    SpriteChunk_Add(w, list, {frames, old, bar});
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl");
    const ObjectSpec f = GameRun_Object("obj_frames", {}, 0);
    const ObjectSpec o = GameRun_Object("obj_old", {}, 1);
    const ObjectSpec b = GameRun_Object("obj_bar", {}, 2);
    RoomInstanceSpec blue = At(1, 10, 10, 100002);
    blue.imageIndex = 2;
    RoomInstanceSpec doubled = At(1, 40, 20, 100003);
    doubled.xscale = doubled.yscale = 2;
    RoomInstanceSpec tinted = At(1, 20, 36, 100004);
    tinted.imageIndex = 3;
    tinted.colour = kGreen;
    RoomInstanceSpec turned = At(3, 60, 30, 100006);
    turned.angle = 90;
    EntryRunResult r =
        Run(w, "", {ctrl, f, o, b}, {At(0, 0, 0, 100001), blue, doubled, tinted, At(2, 2, 30, 100005), turned});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error attempting to draw"), std::string::npos) << r.output;
    ExpectDrawn(r, {{6, 6, 14, 14, kBlue, "frame 2 about its centre"},
                    {32, 12, 48, 28, kRed, "frame 0 doubled"},
                    {16, 32, 24, 40, kGreen, "white frame 3 blended green"},
                    {2, 30, 10, 38, kBlue, "the oldest layout's sprite"},
                    {60, 14, 64, 30, kYellow, "the bar turned a quarter"},
                    {0, 0, 64, 6, 0, "nothing above"},
                    {14, 6, 32, 12, 0, "nothing between"}});
}

TEST_F(SpriteGameRun, SpritesCrossingEveryWindowEdgeShowTheirPartsInside) {
    // A 16 x 16 sprite of four quarters (red, green over blue, white), drawn from its corner by instances on
    // every edge and corner of the 64 x 48 window, one inside and two wholly outside; with the application surface
    // on and off. Each pixel of the frame is the quarter of the one sprite over it, or the clear colour.
    struct Case {
        const char* name;
        bool surface;
    };
    for (const Case& c : {Case{"application surface on", true}, Case{"application surface off", false}}) {
        SCOPED_TRACE(c.name);
        GameDataWriter w;
        w.general.gameName = "SpriteEdges";
        std::vector<uint32_t> px(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[size_t(y) * 16 + size_t(x)] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
        const int page = w.AddTexturePage(16, 16, PNG_EncodeRGBA(px.data(), 16, 16));
        const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, int16_t(page))});
        SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_quarters", 16, 16, {0})});
        std::string error;
        std::map<std::string, int> code;
        ASSERT_TRUE(Assembler_Assemble(".code ev_create\n" + ScriptText::Body("application_surface_enable(false)"), w,
                                       &error, &code))
            << error;
        ObjectSpec ctrl, quarters;
        ctrl.name = "obj_ctrl";
        if (!c.surface)
            ctrl.events = {{EVENT_CREATE, 0, code["ev_create"]}};
        quarters.name = "obj_quarters";
        quarters.spriteWord = 0;
        const int32_t xs[3] = {-8, 24, 56}, ys[3] = {-8, 16, 40};
        std::vector<RoomInstanceSpec> instances = {At(0, 0, 0, 100001)};
        for (int32_t y : ys)
            for (int32_t x : xs)
                instances.push_back(At(1, x, y, int32_t(100002 + instances.size() - 1)));
        instances.push_back(At(1, 70, 10, 100011));
        instances.push_back(At(1, -30, 60, 100012));
        EntryRunResult r = Run(w, "", {ctrl, quarters}, instances);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
        ASSERT_EQ(f.width, 64u) << r.output;
        ASSERT_EQ(f.height, 48u);
        int wrong = 0;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                uint32_t expected = 0;
                for (size_t i = 1; i < instances.size(); ++i) {
                    const int32_t dx = int32_t(x) - instances[i].x, dy = int32_t(y) - instances[i].y;
                    if (dx >= 0 && dx < 16 && dy >= 0 && dy < 16)
                        expected = px[size_t(dy) * 16 + size_t(dx)] & 0xFFFFFFu;
                }
                if (f.At(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y) << ", not "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Texture pages of texture blocks, one inside the game data and one in its own file beside the game (read by the
// texture loader), drawn by sprites of the game data: each instance shows the colours of the blocks under its entry.
TEST_F(SpriteGameRun, SpritesDrawFromTexturePagesOfTextureBlocks) {
    GameDataWriter w;
    w.general.gameName = "BlockPages";
    // 16 x 8 in 4 x 4 blocks: red, green, blue, white above yellow, white, red, green; the entry covers x 4-11.
    const uint32_t inside[8] = {kRed, kGreen, kBlue, kWhite, kYellow, kWhite, kRed, kGreen};
    const int embedded = w.AddTexturePage(16, 8, TextureBlock_Encode(inside, 16, 8, 4, 4));
    // 8 x 8 in 6 x 6 blocks: yellow, blue above green, red; the right and bottom blocks hold two texels of it.
    const int external = w.AddTexturePage(8, 8);
    const uint32_t beside[4] = {kYellow, kBlue, kGreen, kRed};
    ImageTools_Write(dir_ / ("texture_" + std::to_string(external) + ".zqtex"),
                     TextureBlock_Encode(beside, 8, 8, 6, 6));
    const TexturePageEntries list = TexturePageEntries_Add(
        w, {TPESpec::Rect(4, 0, 8, 8, int16_t(embedded)), TPESpec::Rect(0, 0, 8, 8, int16_t(external))});
    SpriteChunk_Add(w, list,
                    {SpriteSpec::Bitmap("spr_inside", 8, 8, {0}), SpriteSpec::Bitmap("spr_beside", 8, 8, {1})});
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl");
    const ObjectSpec a = GameRun_Object("obj_inside", {}, 0);
    const ObjectSpec b = GameRun_Object("obj_beside", {}, 1);
    EntryRunResult r =
        Run(w, "", {ctrl, a, b}, {At(0, 0, 0, 100001), At(1, 10, 10, 100002), At(2, 30, 10, 100003)}, true, 3);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Texture block:"), std::string::npos) << r.output;
    ExpectDrawn(r, {{10, 10, 14, 14, kGreen},
                    {14, 10, 18, 14, kBlue},
                    {10, 14, 14, 18, kWhite},
                    {14, 14, 18, 18, kRed},
                    {30, 10, 36, 16, kYellow, "the page read beside the game"},
                    {36, 10, 38, 16, kBlue},
                    {30, 16, 36, 18, kGreen},
                    {36, 16, 38, 18, kRed},
                    {18, 10, 30, 18, 0, "nothing between"},
                    {38, 10, 64, 18, 0, "nothing past the second"}});
}

TEST_F(SpriteGameRun, InstancePlaceUsesThePreciseMasksOfTheGameData) {
    GameDataWriter w;
    w.general.gameName = "SpriteCollide";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    // A 16 x 16 ring (hollow inside radius 5) and a 2 x 2 dot, both with precise masks.
    SpriteSpec ring = SpriteSpec::Bitmap("spr_ring", 16, 16, {0});
    ring.masks = {SpriteMask_Make(ring, [](int32_t x, int32_t y) {
        const float dx = float(x) + 0.5f - 8, dy = float(y) + 0.5f - 8, d = dx * dx + dy * dy;
        return d >= 25 && d < 64;
    })};
    SpriteSpec dot = SpriteSpec::Bitmap("spr_dot", 2, 2, {1});
    dot.masks = {SpriteMask_Solid(dot)};
    SpriteSpec box = SpriteSpec::Bitmap("spr_box", 16, 16, {0}); // the box alone
    box.collisionKind = 0;
    SpriteChunk_Add(w, list, {ring, dot, box});
    const ObjectSpec probe = GameRun_Object("obj_probe", {}, 1);
    const ObjectSpec r1 = GameRun_Object("obj_ring", {}, 0);
    const ObjectSpec b1 = GameRun_Object("obj_box", {}, 2);
    const std::string step =
        "print(instance_place(27, 27, 1))\n"    // inside the ring's hole: the boxes meet, the masks do not
        "print(instance_place(21, 27, 1))\n"    // on the ring
        "print(instance_position(28, 28, 1))\n" // a point in the hole
        "print(instance_position(21, 28, 1))\n"
        "print(instance_place(47, 27, 2))\n"        // the middle of a box-only sprite
        "print(instance_place(60, 27, 2))\n"        // beside it
        "print(sphere_is_visible(-5, 20, 0, 6))\n"  // outside the view's left edge by less than the radius
        "print(sphere_is_visible(-5, 20, 0, 4))\n"; // by more
    EntryRunResult r =
        Run(w, step, {probe, r1, b1}, {At(0, 0, 0, 100001), At(1, 20, 20, 100002), At(2, 40, 20, 100003)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ref instance -4\nref instance 100002\nref instance -4\nref instance 100002\n"
                            "ref instance 100003\nref instance -4\n1\n0\n"),
              std::string::npos)
        << r.output;
}

} // namespace

namespace {

// draw_self and the draw_sprite built-ins from a Draw event: each puts its frame where its arguments say, and a
// bad sprite id ends the game with the resolver's message.
// cursor_sprite draws over the frame at the mouse position (the window's corner under the offscreen driver), its
// image the count of frames drawn before: frame 1 (green) in the second frame.
TEST_F(SpriteGameRun, TheCursorSpriteIsDrawnAtTheMouse) {
    GameDataWriter w;
    w.general.gameName = "SpriteCursor";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2, 3})});
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_create\n    push.i 0\n    conv.i.v\n    pop.v.v builtin.cursor_sprite\n",
                                   w, &error, &code))
        << error;
    const ObjectSpec o = GameRun_Object("obj_cursor", {{EVENT_CREATE, 0, code["ev_create"]}});
    EntryRunResult r = Run(w, "", {o}, {At(0, 0, 0, 100001)});
    ExpectDrawn(r, {{0, 0, 8, 8, kGreen, "the cursor's frame 1 at the mouse"}, {8, 0, 16, 8, 0, "nothing beside it"}});
}

TEST_F(SpriteGameRun, DrawBuiltinsPutTheirFramesWhereAsked) {
    GameDataWriter w;
    w.general.gameName = "SpriteBuiltins";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2, 3})});
    const std::string draw = "draw_self()\n"
                             "draw_sprite(0, 1, 20, 4)\n"
                             "draw_sprite_ext(0, 3, 36, 4, 2, 2, 0, 65280, 1)\n"
                             "draw_sprite_stretched(0, 3, 4, 24, 16, 8)\n"
                             "draw_sprite_part(0, 2, 0, 0, 4, 4, 24, 24)\n"
                             "draw_sprite_general(0, 3, 0, 0, 8, 8, 40, 32, 1, 1, 0, 255, 255, 255, 255, 1)\n";
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_draw\n" + ScriptText::Body(draw), w, &error, &code)) << error;
    const ObjectSpec drawer = GameRun_Object("obj_drawer", {{EVENT_DRAW, 0, code["ev_draw"]}}, 0);
    RoomInstanceSpec self = At(0, 4, 4, 100001);
    self.imageIndex = 2;
    EntryRunResult r = Run(w, "", {drawer}, {self});
    ExpectDrawn(r, {{4, 4, 12, 12, kBlue, "draw_self: the instance's frame 2"},
                    {20, 4, 28, 12, kGreen, "draw_sprite frame 1"},
                    {36, 4, 52, 20, kGreen, "white frame 3 blended green, doubled"},
                    {4, 24, 20, 32, kWhite, "stretched to 16 x 8"},
                    {24, 24, 28, 28, kBlue, "a 4 x 4 part"},
                    {28, 24, 32, 32, 0, "nothing beside the part"},
                    {40, 32, 48, 40, kRed, "white frame 3 with red corners"}});

    GameDataWriter bad;
    bad.general.gameName = "SpriteBuiltinsBad";
    const TexturePageEntries badList = AddEntries(bad, AddPage(bad));
    SpriteChunk_Add(bad, badList, {SpriteSpec::Bitmap("spr_frames", 8, 8, {0})});
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl");
    r = Run(bad, "draw_sprite(7, 0, 0, 0)\nprint(\"drawn\")", {ctrl}, {At(0, 0, 0, 100001)});
    EXPECT_NE(r.output.find("draw_sprite argument 1 invalid reference to (sprite) - requested 7 max is 1"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("drawn"), std::string::npos) << r.output;
}

// An alpha above 1 draws opaque however large it is, one below 0 draws nothing, in every routine that takes one.
TEST_F(SpriteGameRun, AlphasOutOfRangeAreClamped) {
    GameDataWriter w;
    w.general.gameName = "SpriteAlphas";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2, 3})});
    const std::string draw = "draw_sprite_ext(0, 0, 4, 4, 1, 1, 0, 16777215, 2)\n"
                             "draw_sprite_ext(0, 0, 20, 4, 1, 1, 0, 16777215, 1e9)\n"
                             "draw_sprite_ext(0, 3, 36, 4, 1, 1, 0, 255, 1e12)\n"
                             "draw_sprite_ext(0, 0, 52, 4, 1, 1, 0, 16777215, -3)\n"
                             "draw_sprite_stretched_ext(0, 2, 4, 24, 8, 8, 16777215, 1e10)\n"
                             "draw_sprite_part_ext(0, 1, 0, 0, 8, 8, 20, 24, 1, 1, 16777215, 5e9)\n"
                             "draw_sprite_general(0, 3, 0, 0, 8, 8, 36, 24, 1, 1, 0, 255, 255, 255, 255, 3e9)\n";
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_draw\n" + ScriptText::Body(draw), w, &error, &code)) << error;
    const ObjectSpec drawer = GameRun_Object("obj_drawer", {{EVENT_DRAW, 0, code["ev_draw"]}}, -1);
    EntryRunResult r = Run(w, "", {drawer}, {At(0, 0, 0, 100001)});
    ExpectDrawn(r, {{4, 4, 12, 12, kRed, "alpha 2"},
                    {20, 4, 28, 12, kRed, "alpha 1e9"},
                    {36, 4, 44, 12, kRed, "white frame blended red, alpha 1e12"},
                    {52, 4, 60, 12, 0, "alpha -3: nothing"},
                    {4, 24, 12, 32, kBlue, "stretched, alpha 1e10"},
                    {20, 24, 28, 32, kGreen, "part, alpha 5e9"},
                    {36, 24, 44, 32, kRed, "red corners, alpha 3e9"}});
}

// One nine-slice settings object given to two sprites of one page: each draws its own frame, though the geometry
// the first built is cached in the object they share for the same size and frame.
TEST_F(SpriteGameRun, SpritesSharingNineSliceSettingsEachDrawTheirOwnFrame) {
    GameDataWriter w;
    w.general.gameName = "SharedNineSlice";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_red", 8, 8, {0}), SpriteSpec::Bitmap("spr_green", 8, 8, {1})});
    const std::string create = "ns = sprite_nineslice_create()\n"
                               "struct_set(ns, \"left\", 2)\n"
                               "struct_set(ns, \"top\", 2)\n"
                               "struct_set(ns, \"right\", 2)\n"
                               "struct_set(ns, \"bottom\", 2)\n"
                               "struct_set(ns, \"tilemode\", array_create(5, 1))\n"
                               "struct_set(ns, \"enabled\", true)\n"
                               "sprite_set_nineslice(0, ns)\n"
                               "sprite_set_nineslice(1, ns)\n";
    const std::string draw = "draw_sprite_stretched(0, 0, 4, 4, 16, 16)\n"
                             "draw_sprite_stretched(1, 0, 28, 4, 16, 16)\n";
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_create\n" + ScriptText::Body(create) + ".code ev_draw\n" +
                                       ScriptText::Body(draw),
                                   w, &error, &code))
        << error;
    const ObjectSpec drawer =
        GameRun_Object("obj_drawer", {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_DRAW, 0, code["ev_draw"]}});
    EntryRunResult r = Run(w, "", {drawer}, {At(0, 0, 0, 100001)});
    ExpectDrawn(r, {{4, 4, 20, 20, kRed, "the first sprite, its centre repeated"},
                    {28, 4, 44, 20, kGreen, "the second sprite's own frame"},
                    {20, 4, 28, 20, 0, "nothing between them"}});
}

} // namespace

namespace {

using namespace sprite_game_run;

// Sprite 0 "spr_seq": the four frames of the page with a sequence of its own that shows images 0, 1, 2, 3 for two
// sequence frames each, looping at 30 frames per second (one sequence frame per step at the game's 30), with the
// messages "ping" and "pong" at frame 3; sprite 1 a plain sprite.
void AddSequenceSprites(GameDataWriter& w) {
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteSpec seq = SpriteSpec::Bitmap("spr_seq", 8, 8, {0, 1, 2, 3});
    seq.layout = 2;
    seq.sequence = {SpriteSequence_Spec({0, 1, 2, 3}, 2, 30, 0, 1, {{3, {"ping", "pong"}}})};
    SpriteChunk_Add(w, list, {seq, SpriteSpec::Bitmap("spr_plain", 8, 8, {0})});
}

// The controller (object 0) prints the message and kind of each broadcast it receives.
const char* const kMessageCode = ".code ev_message\n    push.v builtin.async_load\n    pop.v.v global.map\n";
std::string MessageBody() {
    return ScriptText::Body("print(ds_map_find_value(map, \"message\"))\nprint(ds_map_find_value(map, \"event_type\"))");
}

TEST_F(SpriteGameRun, ASequenceSpriteAnimatesItsInstancesAndSendsItsMessages) {
    GameDataWriter w;
    w.general.gameName = "SpriteSequence";
    AddSequenceSprites(w);
    // Each step prints both instances' image_index; the animated object prints "end" at its Animation End.
    std::string error;
    std::map<std::string, int> code;
    const std::string text = ".code ev_step\n" +
                             ScriptText::Body("a = instance_find(1, 0)\nb = instance_find(1, 1)\n"
                                              "print(variable_instance_get(a, \"image_index\"))\n"
                                              "print(variable_instance_get(b, \"image_index\"))") +
                             kMessageCode + MessageBody() + ".code ev_end\n" + ScriptText::Body("print(\"end\")");
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    const ObjectSpec ctrl =
        GameRun_Object("obj_ctrl", {{EVENT_STEP, 0, code["ev_step"]}, {EVENT_OTHER, 76, code["ev_message"]}});
    const ObjectSpec anim = GameRun_Object("obj_anim", {{EVENT_OTHER, 7, code["ev_end"]}}, 0);
    RoomInstanceSpec a = At(1, 10, 10, 100002), b = At(1, 40, 20, 100003);
    a.imageSpeed = b.imageSpeed = 1;
    // The game set b's image_index to 2: its head starts where image 2 begins (frame 4).
    b.imageIndex = 2;
    EntryRunResult r = Run(w, "", {ctrl, anim}, {At(0, 0, 0, 100001), a, b}, true, 6);
    // One sequence frame per step, two per image: a goes 0.5, 1, 1.5 ...; b wraps at frame 8 in step 4 (Animation
    // End), and a's head crosses the message keyframe at 3 in step 4, its messages dispatched after the Step.
    EXPECT_NE(r.output.find("0.50\n2.50\n1\n3\n1.50\n3.50\nend\n2\n0\nping\nsprite event\npong\nsprite event\n"
                            "2.50\n0.50\n3\n1\n"),
              std::string::npos)
        << r.output;
    ExpectDrawn(r, {{10, 10, 18, 18, kWhite, "a shows image 3"}, {40, 20, 48, 28, kGreen, "b shows image 1"}});
}

TEST_F(SpriteGameRun, SpeedAndInfoOfASequenceSpriteComeFromItsSequence) {
    GameDataWriter w;
    w.general.gameName = "SpriteSequenceInfo";
    AddSequenceSprites(w);
    const ObjectSpec ctrl = GameRun_Object("obj_ctrl");
    const std::string step = "print(sprite_get_speed(0))\n"
                             "print(sprite_get_speed_type(0))\n"
                             "sprite_set_speed(0, 15, 1)\n"
                             "print(sprite_get_speed(0))\n"
                             "print(sprite_get_speed_type(0))\n"
                             "info = sprite_get_info(0)\n"
                             "print(struct_get(info, \"frame_speed\"))\n"
                             "print(struct_get(info, \"frame_type\"))\n"
                             "frames = struct_get(info, \"frame_info\")\n"
                             "print(array_length(frames))\n"
                             "f = array_get(frames, 2)\n"
                             "print(struct_get(f, \"frame\"))\n"
                             "print(struct_get(f, \"duration\"))\n"
                             "print(struct_get(f, \"image_index\"))\n"
                             "messages = struct_get(info, \"messages\")\n"
                             "print(array_length(messages))\n"
                             "print(struct_get(array_get(messages, 0), \"frame\"))\n"
                             "print(struct_get(array_get(messages, 1), \"message\"))\n"
                             "plain = sprite_get_info(1)\n"
                             "print(struct_get(plain, \"frame_info\"))\n"
                             "print(struct_get(plain, \"messages\"))\n"
                             "print(sprite_get_speed(1))";
    EntryRunResult r = Run(w, step, {ctrl}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("30\n0\n15\n1\n15\n1\n4\n4\n2\n2\n2\n3\npong\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nundefined\nundefined\n30\n"), std::string::npos) << r.output;
}

// A sequence element shows spr_seq on two graphic tracks: one plays the sprite's frames at the time elapsed in its
// keyframe, the other has an image-speed track of 2, whose integral puts the sprite's head twice as far; an
// instance track with the same image speed drives an instance of spr_seq; a sprite element of spr_seq beside them
// advances through the sprite's sequence on its own.
TEST_F(SpriteGameRun, GraphicTracksAndSpriteElementsPlayASequenceSprite) {
    GameDataWriter w;
    w.general.gameName = "SpriteSequenceTrack";
    AddSequenceSprites(w);
    auto position = [](float x, float y) {
        SeqTrackSpec t{"RealTrack", "position"};
        t.subType = 14;
        t.keyframes.push_back({0, 1, false, {SeqChannelSpec::Real(0, x), SeqChannelSpec::Real(1, y)}});
        return t;
    };
    SeqTrackSpec speed{"RealTrack", "image_speed"};
    speed.subType = 17;
    speed.keyframes.push_back({0, 30, false, {SeqChannelSpec::Real(0, 2)}});
    SeqTrackSpec plain{"GraphicTrack", "spr_seq"}, fast{"GraphicTrack", "spr_seq"};
    plain.keyframes.push_back({0, 30, false, {SeqChannelSpec::Index(0, 0)}});
    fast.keyframes = plain.keyframes;
    plain.subTracks = {position(10, 10)};
    fast.subTracks = {position(40, 10), speed};
    SeqTrackSpec driven{"InstanceTrack", "obj_anim"};
    driven.keyframes.push_back({0, 30, false, {SeqChannelSpec::Index(0, 1)}});
    driven.subTracks = {position(40, 30), speed};
    SequenceSpec show;
    show.name = "seq_show";
    show.length = 30;
    show.playbackSpeed = 30;  // frames per second, as the sprite's sequence: one frame per step, a ratio of 1
    show.playbackSpeedType = 0;
    show.tracks = {plain, fast, driven};
    SequenceChunks_Add(w, {}, {show});
    std::string error;
    std::map<std::string, int> code;
    // The controller's End Step prints the driven instance's image_index.
    const std::string text = std::string(kMessageCode) + MessageBody() + ".code ev_end_step\n" +
                             ScriptText::Body("print(variable_instance_get(instance_find(1, 0), \"image_index\"))");
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error;
    const ObjectSpec ctrl =
        GameRun_Object("obj_ctrl", {{EVENT_OTHER, 76, code["ev_message"]}, {EVENT_STEP, 2, code["ev_end_step"]}});
    const ObjectSpec anim = GameRun_Object("obj_anim", {}, 0);
    EntryRunResult r = Run(w, "", {ctrl, anim}, {At(0, 0, 0, 100001)}, true, 2, [](RoomSpec& room) {
        RoomLayerSpec instances = RoomLayerSpec::Instances("Instances", 1, 0, {100001});
        RoomLayerSpec assets = RoomLayerSpec::Of("Assets", 2, 3, 100);
        RoomSequenceSpec element;
        element.name = "el_show";
        element.sequence = 0;
        assets.sequences = {element};
        RoomSpriteSpec sprite;
        sprite.name = "el_sprite";
        sprite.sprite = 0;
        sprite.x = 10;
        sprite.y = 30;
        assets.sprites = {sprite};
        room.layers = {instances, assets};
    });
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // After two steps the head is at 2: the plain track's sprite head is 2 (image 1), the fast one's 4 (image 2),
    // which crossed the messages at 3 on the way.
    ExpectDrawn(r, {{10, 10, 18, 18, kGreen, "image 1 at the elapsed time"},
                    {40, 10, 48, 18, kBlue, "image 2 at the integrated image speed"},
                    {10, 30, 18, 38, kGreen, "the sprite element's head at 2 shows image 1"},
                    {40, 30, 48, 38, kBlue, "the sequence draws its instance track's instance"}});
    // The instance track's instance (made in step 1) would show image 0, then image 1 at image speed 2 by itself;
    // the track puts its head at the integral of the image speed instead: 2 (image 1), then 4 (image 2). Its own
    // animation at the start of step 2 (from 2 to 4) crossed the messages too, as the fast graphic track did.
    EXPECT_NE(r.output.find("\n1\nping\nsprite event\npong\nsprite event\nping\nsprite event\npong\nsprite event\n"
                            "2\n"),
              std::string::npos)
        << r.output;
}


// Sprite 0, 16 x 16, of four quarters: red and green above, blue and white below.
void AddQuarterSprite(GameDataWriter& w, int32_t bboxMode = 0, int32_t bboxTop = 0, int32_t origin = 0) {
    std::vector<uint32_t> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y) * 16 + size_t(x)] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    const int page = w.AddTexturePage(16, 16, PNG_EncodeRGBA(px.data(), 16, 16));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, int16_t(page))});
    SpriteSpec s = SpriteSpec::Bitmap("spr_quarters", 16, 16, {0});
    s.bboxMode = bboxMode;
    s.bboxLeft = 1;
    s.bboxTop = bboxTop;
    s.bboxRight = 14;
    s.bboxBottom = 13;
    s.originX = s.originY = origin;
    SpriteChunk_Add(w, list, {s});
}

// Games of one Draw event, run by an instance at (0, 0) without a sprite of its own in the 64 x 48 room.
class SpriteDrawGameRun : public SpriteGameRun {
  protected:
    EntryRunResult DrawGame(GameDataWriter& w, const std::string& draw, const std::vector<std::string>& env = {}) {
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(".code ev_draw\n" + ScriptText::Body(draw), w, &error, &code)) << error;
        const ObjectSpec drawer = GameRun_Object("obj_drawer", {{EVENT_DRAW, 0, code["ev_draw"]}});
        return Run(w, "", {drawer}, {At(0, 0, 0, 100001)}, true, 2, nullptr, env);
    }
};

TEST_F(SpriteDrawGameRun, TiledSpritesCoverTheRoomFromTheirPhaseAndFourCornerSpritesMapTheirCorners) {
    const uint32_t red = kRed & 0xFFFFFF, green = kGreen & 0xFFFFFF, blue = kBlue & 0xFFFFFF;
    const uint32_t white = kWhite & 0xFFFFFF;
    struct Case {
        const char* draw;
        std::vector<FrameBlock> blocks;
        int32_t origin = 0;
    };
    const Case cases[] = {
        // Tiles of 16 from x = y = 4: the quarters fall on a grid of 8 from 4, the tile before covers 0 to 4.
        {"draw_sprite_tiled(0, 0, 4, 4)",
         {{4, 4, 12, 12, red, "the tile at (4, 4): red"},
          {12, 4, 20, 12, green, "its green quarter"},
          {4, 12, 12, 20, blue, "its blue quarter"},
          {12, 12, 20, 20, white, "its white quarter"},
          {0, 0, 4, 4, white, "the tile before it, up and left"},
          {52, 36, 60, 44, red, "the last tile at (52, 36)"},
          {60, 44, 64, 48, white, "its white quarter to the room's corner"}}},
        // The sprite's origin plays no part in the tiling: the grid stays at (4, 4).
        {"draw_sprite_tiled(0, 0, 4, 4)",
         {{4, 4, 12, 12, red, "an origin of (8, 8): the tile still at (4, 4)"},
          {12, 4, 20, 12, green, "its green quarter"},
          {0, 0, 4, 4, white, "the tile before it"}},
         8},
        // Halved and blended green: tiles of 8 from (2, 2); red and blue turn black, green and white green.
        {"draw_sprite_tiled_ext(0, 0, 2, 2, 0.5, 0.5, 65280, 1)",
         {{2, 2, 6, 6, 0, "red under green"},
          {6, 2, 10, 6, green, "green under green"},
          {2, 6, 6, 10, 0, "blue under green"},
          {6, 6, 10, 10, green, "white under green"},
          {0, 0, 2, 2, green, "the tile before, its white quarter"},
          {58, 42, 62, 46, 0, "the last tile's red quarter"},
          {62, 42, 64, 46, green, "its green quarter at the room's edge"}}},
        // Mirrored: the tiles keep their pitch of 16 from x = 4, each drawn leftwards from its place, so the grid of
        // quarters stays and each tile shows its right half first.
        {"draw_sprite_tiled_ext(0, 0, 4, 4, -1, 1, 16777215, 1)",
         {{4, 4, 12, 12, green, "the green quarter now on the left"},
          {12, 4, 20, 12, red, "the red one on the right"},
          {4, 12, 12, 20, white, "white below green"},
          {12, 12, 20, 20, blue, "blue below red"}}},
        // The first corner (the image's top-left) at the bottom-right: the sprite is drawn turned half round.
        {"draw_sprite_pos(0, 0, 56, 44, 40, 44, 40, 28, 56, 28, 1)",
         {{48, 36, 56, 44, red, "the top-left quarter at corner 1"},
          {40, 36, 48, 44, green, "the top-right quarter at corner 2"},
          {40, 28, 48, 36, white, "the bottom-right quarter at corner 3"},
          {48, 28, 56, 36, blue, "the bottom-left quarter at corner 4"},
          {0, 0, 40, 28, 0, "nothing outside the corners"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        GameDataWriter w;
        w.general.gameName = "SpriteTiled";
        AddQuarterSprite(w, 0, 0, c.origin);
        ExpectDrawn(DrawGame(w, c.draw), c.blocks);
    }
}

// In a room four windows wide seen through a view at x = 132, the tiles cover the view: room x 132 is on the grid
// of 16 from 4, so the window shows a tile's red quarter from its left edge, 4 down.
TEST_F(SpriteDrawGameRun, TiledSpritesCoverTheViewOfAWiderRoom) {
    GameDataWriter w;
    w.general.gameName = "SpriteTiledView";
    AddQuarterSprite(w);
    std::string error;
    std::map<std::string, int> code;
    ASSERT_TRUE(Assembler_Assemble(".code ev_draw\n" + ScriptText::Body("draw_sprite_tiled(0, 0, 4, 4)"), w, &error,
                                   &code))
        << error;
    const ObjectSpec drawer = GameRun_Object("obj_drawer", {{EVENT_DRAW, 0, code["ev_draw"]}});
    EntryRunResult r = Run(w, "", {drawer}, {At(0, 0, 0, 100001)}, true, 2, [](RoomSpec& room) {
        room.width = 256;
        room.enableViews = true;
        RoomViewSpec v;
        v.visible = true;
        v.xview = 132;
        v.wview = v.wport = 64;
        v.hview = v.hport = 48;
        room.views = {v};
    });
    ExpectDrawn(r, {{0, 4, 8, 12, kRed & 0xFFFFFF, "the red quarter of the tile at room (132, 4)"},
                    {8, 4, 16, 12, kGreen & 0xFFFFFF, "its green quarter"},
                    {0, 0, 8, 4, kBlue & 0xFFFFFF, "the tile above it, its blue quarter"},
                    {48, 36, 56, 44, kRed & 0xFFFFFF, "the tile at room x 180, y 36"},
                    {56, 44, 64, 48, kWhite & 0xFFFFFF, "its white quarter at the window's corner"}});
}

TEST_F(SpriteGameRun, TheSpriteQueriesAnswerFromTheSpritesBox) {
    GameDataWriter w;
    w.general.gameName = "SpriteQueries";
    AddQuarterSprite(w, 2, 3);
    // Manual mode 2 with the box of the game data; full-image mode 1 puts the top at 0; a manual box set again.
    const std::string step = "print(sprite_get_bbox_mode(0))\n"
                             "print(sprite_get_bbox_top(0))\n"
                             "sprite_set_bbox_mode(0, 1)\n"
                             "print(sprite_get_bbox_mode(0))\n"
                             "print(sprite_get_bbox_top(0))\n"
                             "sprite_set_bbox_mode(0, 2)\n"
                             "sprite_set_bbox(0, 2, 5, 9, 11)\n"
                             "print(sprite_get_bbox_top(0))\n"
                             "print(sprite_get_tpe(0, 0))\n"
                             "print(sprite_set_cache_size(0, 8))\n"
                             "print(sprite_set_cache_size_ext(0, 0, 8))\n"
                             "print(\"done\")";
    EntryRunResult r = Run(w, step, {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n2\n3\n1\n0\n5\n0\n0\n0\ndone\n"), std::string::npos) << r.output;

    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"sprite_get_bbox_mode(4)",
         "sprite_get_bbox_mode argument 1 invalid reference to (sprite) - requested 4 max is 1"},
        {"sprite_get_bbox_top(-1)",
         "sprite_get_bbox_top argument 1 invalid reference to (sprite) - requested -1 max is 1"},
        {"sprite_get_tpe(0, \"a\")", "sprite_get_tpe argument 1 should be a Real!"},
    };
    for (const auto& [script, message] : refusals) {
        GameDataWriter bad;
        bad.general.gameName = "SpriteQueriesBad";
        AddQuarterSprite(bad);
        r = Run(bad, script + "\nprint(\"went on\")", {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)});
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("went on"), std::string::npos) << script << "\n" << r.output;
    }
}

// sprite_save_strip writes the frames side by side into the save area, where sprite_add finds the strip and cuts
// it into frames again; a sprite of the game data, whose frames are on the page only, writes nothing.
TEST_F(SpriteDrawGameRun, ASavedStripLoadsBackAsTheSameFrames) {
    GameDataWriter w;
    w.general.gameName = "SpriteStrip";
    const TexturePageEntries list = AddEntries(w, AddPage(w));
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2, 3})});
    const std::string draw = "d = sprite_duplicate(0)\n"
                             "sprite_save_strip(d, \"strip.png\")\n"
                             "sprite_save_strip(0, \"page.png\")\n"
                             "s = sprite_add(\"strip.png\", 4, false, false, 0, 0)\n"
                             "print(sprite_get_number(s))\n"
                             "print(sprite_get_width(s))\n"
                             "print(sprite_add(\"page.png\", 1, false, false, 0, 0))\n"
                             "draw_sprite(s, 0, 4, 4)\n"
                             "draw_sprite(s, 1, 14, 4)\n"
                             "draw_sprite(s, 2, 24, 4)\n"
                             "draw_sprite(s, 3, 34, 4)\n";
    const fs::path xdg = dir_ / "xdg";
    fs::create_directories(xdg);
    EntryRunResult r = DrawGame(w, draw, {"XDG_DATA_HOME=" + xdg.string(), "HOME=" + dir_.string()});
    ExpectDrawn(r, {{4, 4, 12, 12, kRed & 0xFFFFFF, "frame 0 of the loaded strip"},
                    {14, 4, 22, 12, kGreen & 0xFFFFFF, "frame 1"},
                    {24, 4, 32, 12, kBlue & 0xFFFFFF, "frame 2"},
                    {34, 4, 42, 12, kWhite & 0xFFFFFF, "frame 3"},
                    {12, 4, 14, 12, 0, "between frames 0 and 1"}});
    EXPECT_NE(r.output.find("\n4\n8\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("sprite_save_strip() failed - Missing bitmap data"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(xdg / "SpriteStrip" / "strip.png"));
    EXPECT_FALSE(fs::exists(xdg / "SpriteStrip" / "page.png"));
}

} // namespace
