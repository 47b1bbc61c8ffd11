// Games with vector sprites run through the built player: instances draw a first-layout sprite whose clip shape
// lets the placements at depths 2 and 3 through inside it only while the one at depth 4 covers everything (into a
// surface, into the application surface and straight into the frame), a first-layout rectangle filled from a
// linear gradient ramp, and a second-layout shape in exact colours; the anti-aliasing built-ins keep their levels
// within 0 to 1.
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace {

using namespace sprite_game_run;

// A first-layout shape item of one solid or gradient rectangle, in pixels (written in twentieths).
VectorItemSpec Rect(uint32_t id, float x0, float y0, float x1, float y1, VectorFillSpec fill) {
    return VectorItemSpec::Shape(
        id, {VectorStyleGroupSpec::One(std::move(fill), VectorSubshape_Rect(x0 * 20, y0 * 20, x1 * 20, y1 * 20, 0))});
}

SpriteSpec VectorSprite(const std::string& name, int32_t w, int32_t h, std::vector<uint8_t> data, int32_t kind) {
    SpriteSpec s;
    s.name = name;
    s.kind = kind;
    s.width = w;
    s.height = h;
    s.bboxRight = w - 1;
    s.bboxBottom = h - 1;
    s.collisionKind = 0;
    s.vectorVersion = kind == 1 ? 8 : 1;
    s.vectorData = std::move(data);
    return s;
}

// Clip: the left half of a 64 x 24 band; red top and green bottom under it, a blue band across at depth 4.
SpriteSpec ClipSprite() {
    VectorSpriteSpec clip;
    clip.items = {Rect(1, 0, 0, 32, 24, VectorFillSpec::Solid(0xFFFFFFFF)),
                  Rect(2, 0, 0, 64, 12, VectorFillSpec::Solid(0xFF0000FF)),
                  Rect(3, 0, 12, 64, 24, VectorFillSpec::Solid(0xFF00FF00)),
                  Rect(4, 0, 8, 64, 16, VectorFillSpec::Solid(0xFFFF0000))};
    clip.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1, 3), VectorPlacementSpec::Of(1, 2),
                                        VectorPlacementSpec::Of(2, 3), VectorPlacementSpec::Of(3, 4)})};
    clip.bounds = {0, 1280, 0, 480};
    return VectorSprite("spr_clip", 64, 24, VectorSprite_Write(clip), 1);
}

// Whether the block [x0, x1) x [y0, y1) shows the channel full and the other two dark. Opaque white through the
// first layout's factors makes each byte and the alpha 254, so a full channel shows as 253 or 254 after blending.
::testing::AssertionResult Full(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                int channel) {
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = (f.At(x, y) >> (8 * k)) & 0xFF;
                if (k == channel ? v < 0xFB : v > 4)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y);
            }
    return ::testing::AssertionSuccess();
}

// The clip sprite drawn at (0, 0): the placements at depths 2 and 3 inside the clip shape only, the one at 4
// everywhere, the clip shape itself nowhere.
void ExpectClipped(const PlayerFrame& f, const std::string& where) {
    EXPECT_TRUE(Full(f, 1, 1, 31, 7, 0)) << where << ": depth 2 inside the clip: red";
    EXPECT_TRUE(Full(f, 1, 17, 31, 23, 1)) << where << ": depth 3 inside the clip: green";
    EXPECT_TRUE(PlayerFrame_Block(f, 33, 1, 63, 7, 0)) << where << ": depth 2 outside the clip";
    EXPECT_TRUE(PlayerFrame_Block(f, 33, 17, 63, 23, 0)) << where << ": depth 3 outside the clip";
    EXPECT_TRUE(Full(f, 1, 9, 63, 15, 2)) << where << ": depth 4 everywhere: blue";
}

TEST_F(SpriteGameRun, VectorSpritesDrawWithClipsGradientsAndExactColours) {
    GameDataWriter w;
    w.general.gameName = "VectorDraw";
    TexturePageEntries none = TexturePageEntries_Add(w, {});

    // A 32 x 12 rectangle whose gradient runs from black at its left to white at its right: the gradient square
    // (-16384 to 16384) spans the 640 twentieths.
    VectorSpriteSpec ramp;
    ramp.items = {Rect(
        1, 0, 0, 32, 12,
        VectorFillSpec::Gradient(0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, {32768.0f / 640.0f, 0, -16384, 0, 1, 0}))};
    ramp.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1)})};
    ramp.bounds = {0, 640, 0, 240};

    // The second layout keeps colour bytes: yellow stays 0xFFFF00.
    VectorMeshSpec mesh;
    mesh.bounds = {0, 16, 0, 12};
    mesh.groups = {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF00FFFF), VectorSubshape_Rect(0, 0, 16, 12, 0))};

    SpriteChunk_Add(w, none,
                    {ClipSprite(),
                     VectorSprite("spr_ramp", 32, 12, VectorSprite_Write(ramp), 1),
                     VectorSprite("spr_mesh", 16, 12, VectorMesh_Write(mesh), 3)});
    // The clip needs a stencil buffer: the frame is drawn into a surface (which has its depth and stencil) between
    // the Draw events of an object of the highest depth and one of the lowest, then drawn to the frame.
    std::string error;
    std::map<std::string, int> code;
    const std::string text = ".code ev_target\n" +
                             ScriptText::Body("s = surface_create(64, 48)\nsurface_set_target(s)") + ".code ev_show\n" +
                             ScriptText::Body("surface_reset_target()\ndraw_surface(s, 0, 0)\nsurface_free(s)");
    ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error;
    ObjectSpec target, show, a, b, c;
    target.name = "obj_target";
    target.depth = 100;
    target.events = {{EVENT_DRAW, 0, code["ev_target"]}};
    show.name = "obj_show";
    show.depth = -100;
    show.events = {{EVENT_DRAW, 0, code["ev_show"]}};
    a.name = "obj_clip";
    a.spriteWord = 0;
    b.name = "obj_ramp";
    b.spriteWord = 1;
    c.name = "obj_mesh";
    c.spriteWord = 2;
    EntryRunResult r = Run(
        w, "", {target, show, a, b, c},
        {At(0, 0, 0, 100001), At(1, 0, 0, 100005), At(2, 0, 0, 100002), At(3, 0, 24, 100003), At(4, 40, 30, 100004)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    ExpectClipped(f, "a surface");
    // The ramp: dark at the left, light at the right, rising across.
    const uint32_t left = f.At(1, 30) & 0xFF, middle = f.At(16, 30) & 0xFF, right = f.At(30, 30) & 0xFF;
    EXPECT_LT(left, 24u);
    EXPECT_GT(right, 220u);
    EXPECT_GT(middle, left);
    EXPECT_LT(middle, right);
    EXPECT_EQ(f.At(16, 30) & 0xFF, (f.At(16, 30) >> 16) & 0xFF) << "grey";
    EXPECT_TRUE(PlayerFrame_Block(f, 41, 31, 55, 41, 0xFFFF)) << "the second layout's yellow, exact";
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 37, 38, 48, 0)) << "nothing below the ramp";
}

// Straight to the screen the clip holds too: in the Draw GUI pass and in the Draw event with the application
// surface off the sprite is drawn into the frame, in the Draw event with it on into the application surface.
TEST_F(SpriteGameRun, ClippedVectorSpritesClipOnTheScreenAndTheApplicationSurface) {
    struct Case {
        const char* where;
        int32_t event;
        bool applicationSurface;
    };
    const Case cases[] = {{"the Draw GUI pass", 64, true},
                          {"the frame (application surface off)", 0, false},
                          {"the application surface", 0, true}};
    for (const Case& c : cases) {
        GameDataWriter w;
        w.general.gameName = "VectorClipScreen";
        SpriteChunk_Add(w, TexturePageEntries_Add(w, {}), {ClipSprite()});
        std::string error;
        std::map<std::string, int> code;
        const std::string text = ".code ev_create\n" + ScriptText::Body("application_surface_enable(false)") +
                                 ".code ev_draw\n" + ScriptText::Body("draw_sprite(0, 0, 0, 0)");
        ASSERT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error;
        ObjectSpec o;
        o.name = "obj_clip";
        if (!c.applicationSurface)
            o.events.push_back({EVENT_CREATE, 0, code["ev_create"]});
        o.events.push_back({EVENT_DRAW, c.event, code["ev_draw"]});
        EntryRunResult r = Run(w, "", {o}, {At(0, 0, 0, 100001)});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
        ASSERT_EQ(f.width, 64u) << c.where << "\n" << r.output;
        ExpectClipped(f, c.where);
        EXPECT_TRUE(PlayerFrame_Block(f, 0, 25, 64, 48, 0)) << c.where << ": nothing below the sprite";
    }
}

TEST_F(SpriteGameRun, VectorAntiAliasingLevelsStayWithinZeroAndOne) {
    GameDataWriter w;
    w.general.gameName = "VectorAA";
    SpriteChunk_Add(w, TexturePageEntries_Add(w, {}), {});
    ObjectSpec ctrl;
    ctrl.name = "obj_ctrl";
    const std::string step = "print(draw_get_swf_aa_level())\n"
                             "draw_set_swf_aa_level(2.5)\n"
                             "print(draw_get_swf_aa_level())\n"
                             "draw_set_svg_aa_level(-1)\n"
                             "print(draw_get_svg_aa_level())\n"
                             "draw_set_svg_aa_level(0.25)\n"
                             "draw_enable_svg_aa(true)\n"
                             "draw_enable_swf_aa(false)\n"
                             "print(draw_get_svg_aa_level())\n";
    EntryRunResult r = Run(w, step, {ctrl}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n1\n0\n0.25\n"), std::string::npos) << r.output;
}

} // namespace
