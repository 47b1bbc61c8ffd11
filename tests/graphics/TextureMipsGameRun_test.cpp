// Games run through the built player that draw texture pages of the game data minified under the mip-map and
// anisotropy states and read the pixels back from a surface: which textures get mip levels (mip enable 0, 1 and
// 2 for pages with and without a mip-map limit), the bias and the lowest and highest levels choosing the level,
// point and linear mip filtering between two levels, and anisotropic filtering of a texture squashed one way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// Sprites 0 to 2, each a whole 16 x 16 page: a checkerboard of 2 x 2 blocks, white at the top left, on a page
// with a mip-map limit (marked for mip-mapping); the same checkerboard on a page without one; and columns one
// texel wide, white ones at even x, on a page with a mip-map limit. The checkerboard's levels are the blocks, then
// a checkerboard of single texels, then grey (127) from level 2 on; the columns are grey from level 1 on.
void AddPages(GameDataWriter& w) {
    std::vector<uint32_t> blocks(16 * 16), columns(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            blocks[size_t(y) * 16 + size_t(x)] = (x / 2 + y / 2) % 2 ? kBlack : kWhite;
            columns[size_t(y) * 16 + size_t(x)] = x % 2 ? kBlack : kWhite;
        }
    const int16_t marked = int16_t(w.AddTexturePage(16, 16, PNG_EncodeRGBA(blocks.data(), 16, 16), 0, 8));
    const int16_t plain = int16_t(w.AddTexturePage(16, 16, PNG_EncodeRGBA(blocks.data(), 16, 16), 0, 0));
    const int16_t stripes = int16_t(w.AddTexturePage(16, 16, PNG_EncodeRGBA(columns.data(), 16, 16), 0, 8));
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, marked), TPESpec::Rect(0, 0, 16, 16, plain),
                                   TPESpec::Rect(0, 0, 16, 16, stripes)});
    SpriteChunk_Add(w, list,
                    {SpriteSpec::Bitmap("spr_marked", 16, 16, {0}), SpriteSpec::Bitmap("spr_plain", 16, 16, {1}),
                     SpriteSpec::Bitmap("spr_columns", 16, 16, {2})});
}

// Draws the whole texture of sprite `sprite` as a w x h quad at (x, y), its u running from u0 to u1.
std::string Quad(int sprite, int x, int y, int w, int h, double u0 = 0, double u1 = 1) {
    const std::string tex = "sprite_get_texture(" + std::to_string(sprite) + ", 0)";
    const auto v = [](int px, int py, double u, double vv) {
        return "draw_vertex_texture(" + std::to_string(px) + ", " + std::to_string(py) + ", " + std::to_string(u) +
               ", " + std::to_string(vv) + ")\n";
    };
    return "draw_primitive_begin_texture(5, " + tex + ")\n" + v(x, y, u0, 0) + v(x + w, y, u1, 0) +
           v(x, y + h, u0, 1) + v(x + w, y + h, u1, 1) + "draw_primitive_end()\n";
}

// A quarter-size (4 x 4) drawing of the 16 x 16 texture whose pixel centres fall on texel centres of level 0
// (u from -0.5 to 15.5 texels), so that a drawing without mip levels shows whole texels: all white.
std::string Quarter(int sprite, int x, int y) {
    return Quad(sprite, x, y, 4, 4, -0.5 / 16, 15.5 / 16);
}

// What two neighbouring pixels of a drawing show, as their red values.
enum class Seen { White, Grey, Mixed, Stripes };

const char* Name(Seen s) {
    switch (s) {
    case Seen::White: return "white (level 0 sampled whole)";
    case Seen::Grey: return "grey (a level of averaged texels)";
    case Seen::Mixed: return "about 95 and 159 (a quarter of level 1 with three quarters of level 2)";
    case Seen::Stripes: return "a dark and a light column (the columns kept apart)";
    }
    return "";
}

bool Shows(Seen s, int a, int b) {
    switch (s) {
    case Seen::White: return a >= 250 && b >= 250;
    case Seen::Grey: return a >= 115 && a <= 140 && b >= 115 && b <= 140;
    case Seen::Mixed: return std::min(a, b) >= 80 && std::min(a, b) <= 110 && std::max(a, b) >= 144 &&
                             std::max(a, b) <= 174;
    case Seen::Stripes: return std::max(a, b) - std::min(a, b) >= 40;
    }
    return false;
}

class TextureMipsGameRun : public OneObjectGameRun {
  protected:
    TextureMipsGameRun() : OneObjectGameRun("mips", "TextureMips") {}

    // A drawing made after the state lines, and the pixel pair at (x, y) and (x + 1, y) of the surface.
    struct Case {
        std::string states, draw;
        int x, y;
        Seen seen;
        const char* what;
    };

    // The Step draws the cases in order into a 64 x 48 surface, then prints each case's two pixels.
    void Expect(const std::vector<Case>& cases) {
        GameDataWriter w;
        w.general.gameName = gameName_;
        AddPages(w);
        std::string step = "surface_set_target(s)\ndraw_clear(16711680)\n";
        for (const Case& c : cases) step += c.states + c.draw;
        step += "surface_reset_target()\nprint(\"begin\")\n";
        for (const Case& c : cases)
            for (int dx = 0; dx < 2; ++dx)
                step += "print(surface_getpixel(s, " + std::to_string(c.x + dx) + ", " + std::to_string(c.y) +
                        "))\n";
        step += "print(\"end\")\n";
        ASSERT_TRUE(GameRun_AddOneObject(w, "s = surface_create(64, 48)\n", step));
        const std::string game = (dir_ / "mips.win").string();
        ASSERT_TRUE(w.WriteFile(game));
        const EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir_, {"TAVELL_GL_DEBUG=1"});
        EXPECT_TRUE(GameRun_EndedClean(r));
        const std::vector<std::string> got = GameRun_LinesBetween(r.output);
        ASSERT_EQ(got.size(), cases.size() * 2) << r.output;
        for (size_t i = 0; i < cases.size(); ++i) {
            const int a = std::stoi(got[i * 2]) & 0xFF, b = std::stoi(got[i * 2 + 1]) & 0xFF;
            EXPECT_TRUE(Shows(cases[i].seen, a, b))
                << cases[i].what << ": pixels (" << cases[i].x << ", " << cases[i].y << ") and the next show red "
                << a << " and " << b << ", not " << Name(cases[i].seen);
        }
    }
};

// Sprite 0 has a mip-map limit, sprite 1 has none. A texture made resident under mip enable 1 gets levels, with or
// without a limit; under 2 (the default) only marked textures have them, so a texture that has levels without being
// marked is made again without; under 0 none has them. A texture already resident without levels keeps them when
// the mip enable becomes 1 (only 0 and 2 remake textures), and gets them again under 2 when it is marked. A
// quarter-size drawing with levels shows level 2 (grey), without them level 0 (white). The two textures alternate so
// that each drawing binds its texture again under the state just set.
TEST_F(TextureMipsGameRun, MipEnableDecidesWhichTexturesAreDrawnFromTheirMipLevels) {
    Expect({
        {"gpu_set_tex_mip_enable(1)\n", Quarter(1, 0, 0), 0, 1, Seen::Grey, "mip enable 1, a page without a limit"},
        {"", Quarter(0, 8, 0), 8, 1, Seen::Grey, "mip enable 1, a page with a mip-map limit"},
        {"gpu_set_tex_mip_enable(2)\n", Quarter(1, 16, 0), 16, 1, Seen::White, "mip enable 2, without a limit"},
        {"", Quarter(0, 24, 0), 24, 1, Seen::Grey, "mip enable 2, with a limit"},
        {"gpu_set_tex_mip_enable(0)\n", Quarter(1, 32, 0), 32, 1, Seen::White, "mip enable 0, without a limit"},
        {"", Quarter(0, 40, 0), 40, 1, Seen::White, "mip enable 0, with a limit"},
        {"gpu_set_tex_mip_enable(1)\n", Quarter(1, 48, 0), 48, 1, Seen::White,
         "mip enable 1 again, without a limit: kept as it was made under 0"},
        {"", Quarter(0, 56, 0), 56, 1, Seen::White, "mip enable 1 again, with a limit: kept as it was made under 0"},
        {"gpu_set_tex_mip_enable_ext(0, 2)\n", Quarter(1, 0, 8), 0, 9, Seen::White,
         "stage 0 back to mip enable 2, without a limit"},
        {"", Quarter(0, 8, 8), 8, 9, Seen::Grey, "stage 0 back to mip enable 2, with a limit: made again with levels"},
    });
}

// With levels, the level drawn follows the bias and the lowest and highest levels: a quarter-size drawing is level 2
// (grey), biased by -2 it is level 0 (white), and with the highest level 0 it is level 0 too; a full-size drawing
// is level 0 unless the lowest level is 2. Point mip filtering takes the nearer of two levels, linear mixes them:
// a half-size drawing biased by 0.75 lies at level 1.75, three quarters of the way from the single-texel
// checkerboard to the grey.
TEST_F(TextureMipsGameRun, BiasLevelsAndMipFilterChooseWhatIsDrawn) {
    Expect({
        {"gpu_set_tex_mip_bias(-2)\n", Quarter(0, 0, 0), 0, 1, Seen::White, "bias -2 at a quarter of the size"},
        {"gpu_set_tex_mip_bias(0)\n", Quarter(0, 8, 0), 8, 1, Seen::Grey, "bias 0 again"},
        {"gpu_set_tex_max_mip(0)\n", Quarter(0, 16, 0), 16, 1, Seen::White, "highest level 0"},
        {"gpu_set_tex_max_mip(16)\n", Quad(0, 0, 8, 16, 16), 4, 12, Seen::White, "full size: level 0"},
        {"gpu_set_tex_min_mip_ext(0, 2)\n", Quad(0, 16, 8, 16, 16), 18, 12, Seen::Grey, "full size, lowest level 2"},
        {"gpu_set_tex_min_mip(0)\ngpu_set_tex_mip_bias(0.75)\ngpu_set_tex_mip_filter(0)\n", Quad(0, 0, 32, 8, 8), 2,
         35, Seen::Grey, "half size biased by 0.75, point mip filter: level 2"},
        {"gpu_set_tex_mip_filter_ext(0, 1)\n", Quad(0, 16, 32, 8, 8), 18, 35, Seen::Mixed,
         "half size biased by 0.75, linear mip filter: levels 1 and 2 mixed"},
    });
}

// The columns drawn at full width and a quarter of their height: isotropic filtering takes the level of the larger
// squash (level 2, grey); anisotropic filtering (mip filter 2) samples a finer level along the squashed direction
// and keeps the columns apart, unless the maximum anisotropy is 1. (How much of level 0 it keeps is the driver's:
// the rasterizer the tests run on mixes in some of level 1.)
TEST_F(TextureMipsGameRun, AnisotropicFilteringKeepsATextureSquashedOneWay) {
    Expect({
        {"", Quad(2, 0, 0, 16, 4), 4, 1, Seen::Grey, "mip filter 1"},
        {"gpu_set_tex_mip_filter(2)\n", Quad(2, 0, 8, 16, 4), 4, 9, Seen::Stripes,
         "mip filter 2, maximum anisotropy 16"},
        {"gpu_set_tex_max_aniso(1)\n", Quad(2, 0, 16, 16, 4), 4, 17, Seen::Grey,
         "mip filter 2, maximum anisotropy 1"},
        {"gpu_set_tex_max_aniso_ext(0, 4)\n", Quad(2, 0, 24, 16, 4), 4, 25, Seen::Stripes,
         "mip filter 2, maximum anisotropy 4"},
    });
}

}  // namespace
