// Games run through the built player that draw sprites with sprite culling on and off: culling drops only what
// lies outside the frustum of where the sprite is drawn, so a surface wider than the room's view keeps the
// sprites drawn beyond the view, and a sprite half outside the window is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// A 24 x 8 page of three 8 x 8 frames: red, green, blue.
TexturePageEntries AddFrames(GameDataWriter& w) {
    std::vector<uint32_t> px(24 * 8);
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            px[size_t(y) * 24 + size_t(x)] = colours[x / 8];
    const int16_t page = int16_t(w.AddTexturePage(24, 8, PNG_EncodeRGBA(px.data(), 24, 8)));
    return TexturePageEntries_Add(
        w, {TPESpec::Rect(0, 0, 8, 8, page), TPESpec::Rect(8, 0, 8, 8, page), TPESpec::Rect(16, 0, 8, 8, page)});
}

TEST_F(SpriteGameRun, SpriteCullingDropsOnlyWhatLiesOutsideWhereItDraws) {
    GameDataWriter w;
    w.general.gameName = "SpriteCull";
    SpriteChunk_Add(w, AddFrames(w), {SpriteSpec::Bitmap("spr_frames", 8, 8, {0, 1, 2})});
    const std::string step = R"(
s = surface_create(128, 16)
surface_set_target(s)
draw_clear(0)
gpu_set_sprite_cull(true)
draw_sprite(0, 0, 100, 4)
draw_sprite(0, 1, 2, 4)
gpu_set_sprite_cull(false)
draw_sprite(0, 2, 112, 4)
surface_reset_target()
gpu_set_sprite_cull(true)
print("begin")
print(surface_getpixel(s, 104, 8))
print(surface_getpixel(s, 6, 8))
print(surface_getpixel(s, 116, 8))
print(gpu_get_sprite_cull())
print("end")
draw_clear(0)
draw_sprite(0, 1, -4, 30)
draw_sprite_ext(0, 2, 60, 20, 2, 2, 0, 16777215, 1)
)";
    const ObjectSpec o = GameRun_Object("obj_cull");
    EntryRunResult r = Run(w, step, {o}, {At(0, 0, 0, 100001)}, false);
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("begin\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(at, r.output.find("end\n", at) + 4 - at),
              "begin\n255\n65280\n16711680\n1\nend\n")
        << "the sprites drawn into the surface beyond the room's view, culling on and off";
    ExpectDrawn(r, {{0, 30, 4, 38, kGreen & 0xFFFFFFu, "the right half of a sprite half outside the window"},
                    {60, 20, 64, 36, kBlue & 0xFFFFFFu, "the visible part of a doubled sprite at the right edge"}});
}

}  // namespace
