// Games with text run through the built player: a font of the game data draws "Hello, world" with each glyph where
// the layout puts it; the built-in font draws and measures, also with a separation near the 32-bit limit; font_add
// of a system TrueType face draws through the glyph cache, also when one line holds more distinct characters than
// the cache has cells. Every draw_text form places, scales, turns, wraps and shades its lines; sprite fonts are added
// and replaced in their slot; the anti-aliasing switch decides whether a file font's edges have shades; the
// highscore table is drawn in rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tests/game/FrameScript.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/FontChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ShaderChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 96, kH = 64;

// The characters of "Hello, world" with a colour each: a glyph is a 3 x 8 block of its colour, 4 apart on the page.
const std::map<char, uint32_t> kGlyphColours = {
    {'H', 0xFF0000FFu}, {'e', 0xFF00FF00u}, {'l', 0xFFFF0000u}, {'o', 0xFF00FFFFu},
    {',', 0xFFFFFF00u}, {'w', 0xFFFF00FFu}, {'r', 0xFFFFFFFFu}, {'d', 0xFF0080FFu}};

// Script: draws the text at (x, y) in white, opaque.
std::string WhiteText(int x, int y, const std::string& text) {
    return "draw_text_colour(" + std::to_string(x) + ", " + std::to_string(y) + ", \"" + text +
           "\", 16777215, 16777215, 16777215, 16777215, 1)\n";
}

class FontGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_fonts");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One object whose Create and Step run the scripts; the Step ends the game after drawing.
    // With frames set, the game runs that many frames instead, the second script being the Draw event (the frame
    // file holds the last).
    // extraEnv adds "NAME=value" entries to the player's environment.
    EntryRunResult Run(GameDataWriter& w, const std::string& create, const std::string& step, int frames = 0,
                       const std::vector<std::string>& extraEnv = {}) {
        if (!GameRun_AddOneObject(w, create, step, frames == 0, kW, kH, frames != 0))
            return {};
        const std::string game = (dir_ / "text.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> env = {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1"};
        if (frames)
            env.push_back("TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return EntryRun({"-noaudio", "-game", game}, dir_, env);
    }
    PlayerFrame Read() const { return PlayerFrame_Read(dir_ / "frame.ppm"); }
    // The game ended clean and the last frame it drew, of the window's size, is read into f.
    ::testing::AssertionResult Drawn(const EntryRunResult& r, PlayerFrame& f) const {
        if (::testing::AssertionResult clean = GameRun_EndedClean(r); !clean)
            return clean;
        f = Read();
        if (f.width != uint32_t(kW) || f.height != uint32_t(kH))
            return ::testing::AssertionFailure() << "the frame is " << f.width << " x " << f.height << "\n" << r.output;
        return ::testing::AssertionSuccess();
    }

    static bool AnyLit(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (f.At(x, y) != 0)
                    return true;
        return false;
    }
    fs::path dir_;
};

// A FONT record whose glyphs are coloured blocks on a page of their own; the space has no image.
void AddHelloFont(GameDataWriter& w, int32_t sdfSpread = 0) {
    std::vector<uint32_t> px(64 * 16, 0);
    FontSpec f = FontSpec::Make("fnt_hello", "Blocks", 0);
    f.sdfSpread = sdfSpread;
    f.glyphs.push_back(FontGlyphSpec::Cell(' ', 0, 0, 0, 0, 4));
    uint16_t x = 1;
    for (const auto& [c, colour] : kGlyphColours) {
        for (int yy = 1; yy < 9; ++yy)
            for (int xx = x; xx < x + 3; ++xx)
                px[size_t(yy) * 64 + size_t(xx)] = colour;
        f.glyphs.push_back(FontGlyphSpec::Cell(uint16_t(c), x, 1, 3, 8, 4));
        x += 5;
    }
    std::sort(f.glyphs.begin(), f.glyphs.end(),
              [](const FontGlyphSpec& a, const FontGlyphSpec& b) { return a.character < b.character; });
    const int page = w.AddTexturePage(64, 16, PNG_EncodeRGBA(px.data(), 64, 16));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 64, 16, int16_t(page))});
    FontChunk_Add(w, list, {f});
}

TEST_F(FontGameRun, AFontOfTheGameDataDrawsEveryGlyphWhereTheLayoutPutsIt) {
    GameDataWriter w;
    AddHelloFont(w);
    // Left-aligned at (10, 8); centred on x = 48 at y = 30 (width 48: starts at 24); one line below the first
    // through draw_text_ext with a separation of 12.
    const std::string step = "draw_set_font(0)\n"
                             "print(string_width(\"Hello, world\"))\n"
                             "print(string_height(\"Hello, world\"))\n" +
                             WhiteText(10, 8, "Hello, world") + "draw_set_halign(1)\n" +
                             WhiteText(48, 30, "Hello, world") + "draw_set_halign(0)\n" +
                             "draw_text_ext_colour(10, 44, \"Hi\", 12, -1, 16777215, 16777215, 16777215, 16777215, 1)";
    EntryRunResult r = Run(w, "", step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_NE(r.output.find("\n48\n8\n"), std::string::npos) << r.output;
    const std::string text = "Hello, world";
    for (int row = 0; row < 2; ++row) {
        const uint32_t x0 = row == 0 ? 10 : 24, y0 = row == 0 ? 8 : 30;
        for (size_t i = 0; i < text.size(); ++i) {
            const uint32_t at = x0 + uint32_t(4 * i);
            if (text[i] == ' ') {
                EXPECT_TRUE(PlayerFrame_Block(fr, at, y0, at + 4, y0 + 8, 0)) << "the space draws nothing";
                continue;
            }
            EXPECT_TRUE(PlayerFrame_Block(fr, at, y0, at + 3, y0 + 8, kGlyphColours.at(text[i])))
                << "'" << text[i] << "' of row " << row;
            EXPECT_TRUE(PlayerFrame_Block(fr, at + 3, y0, at + 4, y0 + 8, 0)) << "the gap after '" << text[i] << "'";
        }
        EXPECT_TRUE(PlayerFrame_Block(fr, 0, y0 - 1, kW, y0, 0)) << "nothing above row " << row;
        EXPECT_TRUE(PlayerFrame_Block(fr, 0, y0 + 8, kW, y0 + 9, 0)) << "nothing below row " << row;
    }
    // "H" falls back to U+25AF for 'i' (absent, and no U+25AF either): only the H is drawn.
    EXPECT_TRUE(PlayerFrame_Block(fr, 10, 44, 13, 52, kGlyphColours.at('H')));
    EXPECT_TRUE(PlayerFrame_Block(fr, 13, 44, 30, 52, 0));
}

TEST_F(FontGameRun, TheBuiltInFontDrawsAndMeasuresWithoutAFont) {
    GameDataWriter w;
    EntryRunResult r = Run(w, "",
                           "print(string_width(\"Hello\"))\n"
                           "print(string_height(\"a\"))\n" +
                               WhiteText(4, 4, "Hello") +
                               "draw_text_transformed_colour(4, 30, \"Hi\", 2, 2, 0, 255, 255, 255, 255, 1)\n"
                               "print(draw_get_font())");
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    // A monospaced sheet: five advances of 9 pixels; one line of 18.
    EXPECT_NE(r.output.find("\n45\n18\n"), std::string::npos) << r.output;
    EXPECT_TRUE(AnyLit(fr, 4, 4, 49, 22)) << "the text is drawn";
    EXPECT_FALSE(AnyLit(fr, 50, 0, kW, 28)) << "nothing right of its width";
    EXPECT_FALSE(AnyLit(fr, 0, 23, kW, 29)) << "nothing below its line";
    // Doubled and red: every lit pixel of the second text is red.
    bool red = false, other = false;
    for (uint32_t y = 30; y < uint32_t(kH); ++y)
        for (uint32_t x = 0; x < uint32_t(kW); ++x) {
            const uint32_t c = fr.At(x, y);
            if (c == 0)
                continue;
            ((c & 0xFFFF00u) == 0 ? red : other) = true;
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(other);
}

// A separation of two thousand million: the height is the largest 32-bit value, not a wrapped one, and the
// middle-aligned three lines put the second exactly at y = 0 (4 less the half height of about 2e9, plus 2e9).
TEST_F(FontGameRun, AHugeSeparationMeasuresAndPlacesLinesWithoutOverflow) {
    GameDataWriter w;
    EntryRunResult r = Run(w, "",
                           "t = string_concat(\"a\", chr(10), \"b\", chr(10), \"c\")\n"
                           "print(string_height_ext(t, 2000000000, -1))\n"
                           "draw_set_valign(1)\n"
                           "draw_text_ext(4, 4, t, 2000000000, -1)\n"
                           "draw_set_valign(0)");
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_NE(r.output.find("\n2147483647\n"), std::string::npos) << r.output;
    EXPECT_TRUE(AnyLit(fr, 4, 0, 13, 18)) << "the middle line is drawn at the top";
    EXPECT_FALSE(AnyLit(fr, 0, 19, kW, kH)) << "the other lines are far off";
}

TEST_F(FontGameRun, AFileFontDrawsTheSameTextWithACacheTooSmallForOneFrame) {
    GameDataWriter w;
    // The first font's cache holds far fewer cells than the line has distinct characters, so cells drawn in this
    // frame are reused within it; the second font's cache holds them all. Both rows must show the same pixels.
    const std::string line = "abcdefghijklmnopqrstuvwxyz";
    EntryRunResult r = Run(w,
                           "font_texture_page_size = 64\n"
                           "small = font_add(\"DejaVuSans.ttf\", 10, false, false, 32, 127)\n"
                           "font_texture_page_size = 1024\n"
                           "big = font_add(\"DejaVuSans.ttf\", 10, false, false, 32, 127)\n"
                           "print(small)\nprint(big)\n"
                           "print(font_add(\"no-such-font.ttf\", 10, false, false, 32, 127))",
                           "draw_set_font(small)\n" + WhiteText(0, 4, line) + "draw_set_font(big)\n" +
                               WhiteText(0, 34, line) + "print(string_width(\"" + line + "\"))");
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_EQ(r.output.find("Font cache too small"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FreeType :: unable to find font file no-such-font.ttf"), std::string::npos) << r.output;
    EXPECT_TRUE(AnyLit(fr, 0, 4, kW, 30)) << r.output;
    size_t differing = 0;
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < uint32_t(kW); ++x)
            differing += fr.At(x, y) != fr.At(x, y + 30);
    EXPECT_EQ(differing, 0u) << "the row drawn through the small cache differs from the other";
}

// A file font whose size is NaN or beyond the integers in 26.6 fixed point asks the rasteriser for the most
// negative size: the game goes on, and text in the font draws without a fault.
TEST_F(FontGameRun, AFileFontOfANanOrHugeSizeLeavesTheGameRunning) {
    GameDataWriter w;
    EntryRunResult r = Run(w,
                           "asm push.d nan\nasm conv.d.v\nasm pop.v.v global.n\n"
                           "asm push.d 1e300\nasm conv.d.v\nasm pop.v.v global.h\n"
                           "a = font_add(\"DejaVuSans.ttf\", n, false, false, 32, 127)\n"
                           "b = font_add(\"DejaVuSans.ttf\", h, false, false, 32, 127)\n"
                           "print(\"made\")",
                           "draw_set_font(a)\n" + WhiteText(0, 4, "ab") + "draw_set_font(b)\n" +
                               WhiteText(0, 34, "ab") + "print(string_width(\"ab\"))");
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_NE(r.output.find("\nmade\n"), std::string::npos) << r.output;
}

// A game asking in every frame for a font from a file that is not one: each call reports the file and gives -1,
// and no call leaves anything behind (the file's bytes, a slot of the font table), so the player holds as much at
// frame 2,000 as at frame 200.
TEST_F(FontGameRun, AFontAskedForEveryFrameFromAFileThatIsNotOneLeavesNothingBehind) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "this line is not a font\n";
    std::ofstream(dir_ / "notafont.ttf") << text;
    GameDataWriter w;
    using framescript::AtFrame;
    using framescript::kShowMemory;
    EntryRunResult r = Run(w, "game_set_speed(100000, 0)\nframe = 0\n",
                           framescript::kCountFrame +
                               std::string("f = font_add(\"notafont.ttf\", 12, false, false, 32, 127)\n") +
                               AtFrame(1, "print(f)\n") + AtFrame(200, kShowMemory) +
                               AtFrame(2000, kShowMemory + std::string("print(f)\nprint(font_exists(0))\n")),
                           2000);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Unable to open font file notafont.ttf"), std::string::npos) << r.output;
    const std::vector<size_t> at =
        EntryRun_FindInOrder(r.output, {"ref font -1\n", "> memory", "> memory", "ref font -1\n0\n"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "line " << i << " of\n" << r.output;
    EXPECT_TRUE(framescript::MemoryFlat(r.output, 200, 2000));
}

TEST_F(FontGameRun, TheFontBuiltInsReportAndSwitchAFileFont) {
    GameDataWriter w;
    AddHelloFont(w);
    EntryRunResult r = Run(w,
                           "print(font_add_get_enable_aa())\n"
                           "f = font_add(\"DejaVuSans.ttf\", 12, false, false, 32, 127)\n"
                           "info = font_get_info(f)\n"
                           "print(variable_struct_get(info, \"name\"))\n"
                           "print(variable_struct_get(info, \"size\"))\n"
                           "font_sdf_spread(f, 1)\n"
                           "font_sdf_spread(f, 32)\n"
                           "print(font_get_sdf_spread(f))\n"
                           "font_enable_sdf(f, true)\n"
                           "print(font_get_sdf_enabled(f))\n"
                           "g = font_cache_glyph(f, 65)\n"
                           "print(variable_struct_get(g, \"x\"))\n"
                           "print(font_cache_glyph(0, 113))\n"
                           "d = variable_struct_get(font_get_info(0), \"glyphs\")\n"
                           "print(variable_struct_get(variable_struct_get(d, \"H\"), \"w\"))\n"
                           "font_enable_effects(f, true)\n"
                           "print(variable_struct_get(font_get_info(f), \"effectsEnabled\"))\n"
                           "draw_set_halign(3)\n"
                           "print(draw_get_halign())",
                           "draw_set_font(f)\n" + WhiteText(2, 2, "SDF"));
    ASSERT_TRUE(GameRun_EndedClean(r));
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"\n1\n", "DejaVuSans.ttf\n", "12\n",
                   "font_sdf_spread() - specified spread value 1 out of range (must be between 2 and 32)", "32\n",
                   "1\n", "undefined\n", "3\n", "1\n", "0\n"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "line " << i << " of\n" << r.output;
    EXPECT_EQ(r.output.find("65535"), std::string::npos) << "the glyph has a cell: " << r.output;
    EXPECT_EQ(r.output.find("not allowing file operation"), std::string::npos) << r.output;
    EXPECT_TRUE(AnyLit(Read(), 2, 2, 40, 24)) << "the SDF glyphs draw without the game's SDF shaders";
}

TEST_F(FontGameRun, ASpriteFontDrawsTheFrameOfEachCharacter) {
    GameDataWriter w;
    // Four 8 x 8 frames side by side: red, green, blue, white.
    const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    std::vector<uint32_t> px(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y) * 32 + size_t(x)] = colours[x / 8];
    const int page = w.AddTexturePage(32, 8, PNG_EncodeRGBA(px.data(), 32, 8));
    const int16_t p = int16_t(page);
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, p), TPESpec::Rect(8, 0, 8, 8, p),
                                   TPESpec::Rect(16, 0, 8, 8, p), TPESpec::Rect(24, 0, 8, 8, p)});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_glyphs", 8, 8, {0, 1, 2, 3})});
    // "WXYZ" maps the frames in order; a separation of 2 leaves a gap; the added space advances as the widest.
    EntryRunResult r = Run(w, "f = font_add_sprite_ext(0, \"WXYZ\", false, 2)\nprint(f)",
                           "draw_set_font(f)\n"
                           "print(string_width(\"Z W\"))\n" +
                               WhiteText(2, 4, "ZYXW") + WhiteText(2, 20, "Z W"));
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_EQ(r.output.find("Error attempting to draw"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n30\n"), std::string::npos) << r.output;
    for (int i = 0; i < 4; ++i) {
        const uint32_t x = 2 + 10 * uint32_t(i);
        EXPECT_TRUE(PlayerFrame_Block(fr, x, 4, x + 8, 12, colours[3 - i])) << "character " << i;
        EXPECT_TRUE(PlayerFrame_Block(fr, x + 8, 4, x + 10, 12, 0)) << "the separation after " << i;
    }
    EXPECT_TRUE(PlayerFrame_Block(fr, 2, 20, 10, 28, colours[3]));
    EXPECT_TRUE(PlayerFrame_Block(fr, 10, 20, 22, 28, 0)) << "the space draws nothing and advances 10";
    EXPECT_TRUE(PlayerFrame_Block(fr, 22, 20, 30, 28, colours[0]));
}

TEST_F(FontGameRun, AnSDFFontDrawsThroughTheGamesSDFShader) {
    // The game's plain SDF shader writes its distance-scale uniform as the colour: (64 x 0.4 / 8, 16 x 0.4 / 8) for
    // the 64 x 16 page and spread 8, so red saturates and green is 0.8. Blending is off so that the colour lands
    // as written. The same font without a spread draws its glyph colours through the built-in shader.
    for (const int32_t spread : {8, 0}) {
        GameDataWriter w;
        AddHelloFont(w, spread);
        ShaderSpec sdf;
        sdf.name = "__zq_sdf_shader";
        sdf.type = 1;
        sdf.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
        sdf.pixel = ProgramContainer_Build(ShaderFixture_ColourPS("bv_SDF_Dist_UV"));
        ShaderChunk_Add(w, {sdf});
        EntryRunResult r = Run(w, "",
                               "draw_set_font(0)\n"
                               "gpu_set_blendenable(false)\n" +
                                   WhiteText(10, 8, "He") + "gpu_set_blendenable(true)",
                               3);
        PlayerFrame fr;
        ASSERT_TRUE(Drawn(r, fr));
        if (spread) {
            // Each cell (the glyph widened by a pixel) is moved up and left by the spread: H's from (1, -1), e's
            // from (5, -1), each 5 x 10; the shader colours the whole cell.
            EXPECT_TRUE(PlayerFrame_Block(fr, 1, 0, 10, 9, 0x00CCFFu));
            EXPECT_TRUE(PlayerFrame_Block(fr, 10, 0, kW, kH, 0)) << "nothing where the glyphs would be unmoved";
        } else {
            EXPECT_TRUE(PlayerFrame_Block(fr, 10, 8, 13, 16, kGlyphColours.at('H')));
            EXPECT_TRUE(PlayerFrame_Block(fr, 14, 8, 17, 16, kGlyphColours.at('e')));
        }
    }
}

// A font's texture handle is its glyph sheet's page entry: font_get_uvs gives the first four of that entry's UVs
// (the sheet spans its whole 64 x 16 page); a font id past the table raises the reference error.
TEST_F(FontGameRun, TheFontsTextureHandleIsItsSheetsEntry) {
    GameDataWriter w;
    AddHelloFont(w);
    EntryRunResult r = Run(w, "",
                           "print(array_length(font_get_uvs(0)))\n"
                           "print(array_get(font_get_uvs(0), 2))\n"
                           "print(array_get(texture_get_uvs(font_get_texture(0)), 2))\n"
                           "print(array_get(font_get_uvs(0), 3))\n"
                           "print(array_get(texture_get_uvs(font_get_texture(0)), 3))");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n4\n1\n1\n1\n1\n"), std::string::npos) << r.output;

    GameDataWriter bad;
    AddHelloFont(bad);
    r = Run(bad, "", "print(font_get_texture(7))");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("font_get_texture argument 1 invalid reference to (font) - requested 7 max is 1"),
              std::string::npos)
        << r.output;
}


// Every channel of the pixel within the tolerance of the colour's (both 0xBBGGRR).
::testing::AssertionResult Shade(const PlayerFrame& f, uint32_t x, uint32_t y, uint32_t colour, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((f.At(x, y) >> shift) & 255) - int((colour >> shift) & 255)) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y) << ", not near " << colour;
    return ::testing::AssertionSuccess();
}

// The draw_text family with the blocks font, whose 'r' is a white 3 x 8 block advancing 4: each call draws "rr"
// (or "r r", wrapped at the space by a width of 5) in a place of its own, in the colours it is given.
TEST_F(FontGameRun, TheTextDrawersPlaceScaleTurnWrapAndShadeTheirLines) {
    GameDataWriter w;
    AddHelloFont(w);
    const std::string white4 = "16777215, 16777215, 16777215, 16777215";
    const std::string step = "draw_set_font(0)\ndraw_set_colour(255)\n"
                             "draw_text(2, 2, \"rr\")\n"
                             // Red on the left of the line to blue on its right, top and bottom alike.
                             "draw_text_colour(2, 14, \"rrrr\", 255, 16711680, 16711680, 255, 1)\n"
                             "draw_text_color(22, 14, \"rr\", " + white4 + ", 0.5)\n"
                             "draw_text_ext_colour(2, 26, \"r r\", 10, 5, 65280, 65280, 65280, 65280, 1)\n"
                             "draw_text_ext_color(14, 26, \"r r\", 10, 5, 65535, 65535, 65535, 65535, 1)\n"
                             "draw_text_transformed(40, 2, \"rr\", 2, 2, 0)\n"
                             "draw_text_transformed_colour(40, 22, \"rr\", 1, 1, 0, 65280, 65280, 65280, 65280, 1)\n"
                             "draw_text_transformed_color(52, 22, \"rr\", 1, 1, 0, " + white4 + ", 0.5)\n"
                             "draw_text_ext_transformed(70, 40, \"rr\", -1, -1, 1, 1, 90)\n"
                             "draw_text_ext_transformed_colour(26, 46, \"r r\", 9, 5, 2, 1, 0, 16711680, 16711680, "
                             "16711680, 16711680, 1)\n"
                             "draw_text_ext_transformed_color(40, 46, \"r r\", 9, 5, 1, 1, 0, " + white4 + ", 1)\n"
                             "draw_set_valign(2)\n"
                             "print(draw_get_valign())\n"
                             "draw_text(84, 20, \"r\")\n"
                             "draw_set_valign(7)\n"
                             "print(draw_get_valign())\n"
                             "draw_set_valign(1)\n"
                             "print(draw_get_valign())\n"
                             "draw_text(90, 30, \"r\")\n"
                             "draw_set_valign(0)";
    EntryRunResult r = Run(w, "", step);
    PlayerFrame f;
    ASSERT_TRUE(Drawn(r, f));
    EXPECT_NE(r.output.find("\n2\n0\n1\n"), std::string::npos) << r.output;
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {2, 2, 5, 10, 0x0000FF, "draw_text in the draw colour"},
        {5, 2, 6, 10, 0, "the gap after the first glyph"},
        {6, 2, 9, 10, 0x0000FF, "the second glyph, 4 on"},
        {2, 26, 5, 34, 0x00FF00, "the first wrapped line"},
        {6, 26, 12, 34, 0, "nothing after its space"},
        {2, 36, 5, 44, 0x00FF00, "the second line, the separation below"},
        {14, 26, 17, 34, 0x00FFFF, "the other spelling's first line"},
        {14, 36, 17, 44, 0x00FFFF, "its second line"},
        {40, 2, 46, 18, 0x0000FF, "the first glyph scaled by 2"},
        {46, 2, 48, 18, 0, "the scaled gap"},
        {48, 2, 54, 18, 0x0000FF, "the second scaled glyph, 8 on"},
        {40, 22, 43, 30, 0x00FF00, "the transformed colour form"},
        {44, 22, 47, 30, 0x00FF00, "its second glyph"},
        {70, 37, 78, 40, 0x0000FF, "turned a quarter: the first glyph runs right from the pen"},
        {70, 36, 78, 37, 0, "the gap, above it"},
        {70, 33, 78, 36, 0x0000FF, "the second glyph, 4 up"},
        {26, 46, 32, 54, 0xFF0000, "a wrapped, scaled line"},
        {26, 55, 32, 63, 0xFF0000, "its second line"},
        {40, 46, 43, 54, 0xFFFFFF, "the other spelling's first line"},
        {40, 55, 43, 63, 0xFFFFFF, "its second line"},
        {84, 12, 87, 20, 0x0000FF, "bottom-aligned: the line ends at y"},
        {84, 20, 87, 28, 0, "nothing below y"},
        {90, 26, 93, 34, 0x0000FF, "middle-aligned: half the line above y"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(f, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
    EXPECT_TRUE(Shade(f, 3, 18, 0x0000FF, 64)) << "the gradient's first glyph, near its left colour";
    EXPECT_TRUE(Shade(f, 15, 18, 0xFF0000, 64)) << "its last glyph, near its right colour";
    EXPECT_TRUE(Shade(f, 23, 18, 0x7F7F7F, 3)) << "white at the alpha argument of 0.5";
    EXPECT_TRUE(Shade(f, 53, 26, 0x7F7F7F, 3)) << "the transformed colour form's alpha";
}


// Sprite 0: four 8 x 8 frames, red, green, blue and white.
void AddFourFrameSprite(GameDataWriter& w) {
    const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    std::vector<uint32_t> px(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y) * 32 + size_t(x)] = colours[x / 8];
    const int16_t p = int16_t(w.AddTexturePage(32, 8, PNG_EncodeRGBA(px.data(), 32, 8)));
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, p), TPESpec::Rect(8, 0, 8, 8, p),
                                   TPESpec::Rect(16, 0, 8, 8, p), TPESpec::Rect(24, 0, 8, 8, p)});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_glyphs", 8, 8, {0, 1, 2, 3})});
}

// A sprite font of consecutive characters, then the same slot replaced by a run from another character and by a
// string map: each answer printed, and a line of each drawn with the frames its characters map to.
TEST_F(FontGameRun, SpriteFontsAreAddedAndReplacedInTheirSlot) {
    GameDataWriter w;
    AddHelloFont(w);
    AddFourFrameSprite(w);
    const std::string create = "f = font_add_sprite(0, 65, false, 2)\n"
                               "print(font_exists(f))\n"
                               "print(font_get_first(f))\n"
                               "print(font_get_italic(f))\n"
                               "print(font_get_italic(0))\n"
                               "print(font_exists(0))\n"
                               "print(font_exists(9))\n"
                               "print(font_exists(-1))\n"
                               "print(font_set_cache_size(f, 16))\n"
                               "print(font_get_name(f))\n";
    const std::string step = "draw_set_font(f)\n" + WhiteText(2, 2, "DCBA") +
                             "print(font_replace_sprite(f, 0, 87, true, 0))\n" + WhiteText(2, 14, "WZ") +
                             "print(font_replace_sprite_ext(f, 0, \"QRST\", false, 4))\n" + WhiteText(2, 26, "TQ") +
                             "print(font_get_name(f))\n";
    EntryRunResult r = Run(w, create, step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    // Exists; the added space is the first character; neither italic; the blocks font exists, 9 and -1 do not;
    // the cache size answers 0; the name is kept by both replacements.
    EXPECT_NE(r.output.find("\n1\n32\n0\n0\n1\n0\n0\n0\n__newfont1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1\n1\n__newfont1\n###game_end"), std::string::npos) << r.output;
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {2, 2, 10, 10, white, "D: frame 3"},      {10, 2, 12, 10, 0, "the separation of 2"},
        {12, 2, 20, 10, blue, "C: frame 2"},      {22, 2, 30, 10, green, "B: frame 1"},
        {32, 2, 40, 10, red, "A: frame 0"},       {2, 14, 10, 22, red, "W: frame 0 of the run from 87"},
        {10, 14, 18, 22, white, "Z: frame 3, proportional with no separation"},
        {2, 26, 10, 34, white, "T: the map's fourth character"}, {10, 26, 14, 34, 0, "the separation of 4"},
        {14, 26, 22, 34, red, "Q: the map's first"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(fr, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
}

// Three lines of the blocks font (line height 8) with a separation of 10. Middle-aligned, draw_text_ext moves them
// up by 8 / 2 + (2 x 10) / 2 = 14; draw_text_ext_transformed at y scale 2 by half of three steps of 2 x 10 = 30.
// Bottom-aligned, by 8 + 2 x 10 = 28 and by three whole steps, 60.
TEST_F(FontGameRun, AlignedLinesMoveByTheirHeightInPlainAndTransformedText) {
    GameDataWriter w;
    AddHelloFont(w);
    const std::string t = "t = string_concat(\"r\", chr(10), \"r\", chr(10), \"r\")\n";
    const std::string step = "draw_set_font(0)\ndraw_set_colour(16777215)\n" + t +
                             "draw_set_valign(1)\n"
                             "draw_text_ext(4, 40, t, 10, -1)\n"
                             "draw_text_ext_transformed(20, 40, t, 10, -1, 1, 2, 0)\n"
                             "draw_set_valign(2)\n"
                             "draw_text_ext(36, 40, t, 10, -1)\n"
                             "draw_text_ext_transformed(52, 80, t, 10, -1, 1, 2, 0)\n"
                             "draw_set_valign(0)\n";
    EntryRunResult r = Run(w, "", step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    const struct {
        uint32_t x, y0, y1;
        const char* what;
    } lines[] = {
        {4, 26, 34, "middle: the first line 14 up"},    {4, 36, 44, "its second"},
        {4, 46, 54, "its third"},                       {20, 10, 26, "middle, scaled: 30 up"},
        {20, 30, 46, "its second line, 20 on"},          {36, 12, 20, "bottom: 28 up"},
        {36, 32, 40, "its third line"},                 {52, 20, 36, "bottom, scaled: 60 up"},
        {52, 40, 56, "its second line"},                 {52, 60, 64, "its third, cut by the window"},
    };
    for (const auto& l : lines)
        EXPECT_TRUE(PlayerFrame_Block(fr, l.x, l.y0, l.x + 3, l.y1, 0xFFFFFF)) << l.what;
    const struct {
        uint32_t x, y0, y1;
        const char* what;
    } gaps[] = {
        {4, 24, 26, "above the middle lines"},          {4, 34, 36, "between them"},
        {20, 26, 30, "between the scaled lines"},        {36, 20, 22, "between the bottom lines"},
        {36, 40, 48, "below the bottom lines"},          {52, 0, 20, "above the scaled bottom lines"},
    };
    for (const auto& g : gaps)
        EXPECT_TRUE(PlayerFrame_Block(fr, g.x, g.y0, g.x + 3, g.y1, 0)) << g.what;
}

// The game data's font, current while it is replaced by a sprite font: the slot keeps its name, and the text drawn
// next with the current font shows the frames. Deleted, it stays the current font's id, and text is drawn in the
// built-in font.
TEST_F(FontGameRun, AFontOfTheGameDataReplacedWhileCurrentDrawsTheSpriteFont) {
    GameDataWriter w;
    AddHelloFont(w);
    AddFourFrameSprite(w);
    const std::string step = "draw_set_font(0)\n"
                             "print(font_replace_sprite(0, 0, 65, false, 0))\n"
                             "print(font_get_name(0))\n" +
                             WhiteText(2, 2, "DA") + "print(font_delete(0))\nprint(draw_get_font())\n" +
                             "print(font_exists(0))\n" + WhiteText(2, 30, "DA");
    EntryRunResult r = Run(w, "", step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_NE(r.output.find("\n1\nfnt_hello\n1\nref font 0\n0\n"), std::string::npos) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(fr, 2, 2, 10, 10, 0xFFFFFF)) << "D: frame 3";
    EXPECT_TRUE(PlayerFrame_Block(fr, 10, 2, 18, 10, 0x0000FF)) << "A: frame 0, 8 on";
    EXPECT_TRUE(AnyLit(fr, 2, 30, 22, 50)) << "the built-in font's text";
    EXPECT_FALSE(AnyLit(fr, 2, 12, kW, 28)) << "nothing between";
}

// Two 16-pixel-wide frames cropped to 10 columns from x offset 3 (red and green). Proportional, each glyph advances
// by its crop width and the separation (10 + 2) and is drawn 3 to the left, so its first column is on the pen; the
// added space advances as the widest glyph. Otherwise each advances by the sprite's width (16 + 2) and its columns
// start 3 after the pen.
TEST_F(FontGameRun, ProportionalSpriteFontsAdvanceByTheCroppedWidth) {
    GameDataWriter w;
    std::vector<uint32_t> px(20 * 8);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i % 20 < 10 ? 0xFF0000FFu : 0xFF00FF00u;
    const int16_t page = int16_t(w.AddTexturePage(20, 8, PNG_EncodeRGBA(px.data(), 20, 8)));
    TPESpec a = TPESpec::Rect(0, 0, 10, 8, page), b = TPESpec::Rect(10, 0, 10, 8, page);
    for (TPESpec* e : {&a, &b}) {
        e->xOffset = 3;
        e->frameWidth = 16;
    }
    SpriteChunk_Add(w, TexturePageEntries_Add(w, {a, b}), {SpriteSpec::Bitmap("spr_cropped", 16, 8, {0, 1})});
    const std::string step = "p = font_add_sprite_ext(0, \"AB\", true, 2)\n"
                             "q = font_add_sprite_ext(0, \"AB\", false, 2)\n"
                             "draw_set_font(p)\nprint(string_width(\"AB\"))\n" +
                             WhiteText(2, 2, "AB") + WhiteText(2, 14, "A B") +
                             "draw_set_font(q)\nprint(string_width(\"AB\"))\n" + WhiteText(2, 26, "AB");
    EntryRunResult r = Run(w, "", step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    EXPECT_NE(r.output.find("\n24\n36\n"), std::string::npos) << r.output;
    const uint32_t red = 0x0000FF, green = 0x00FF00;
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {0, 2, 2, 10, 0, "nothing left of the pen"},          {2, 2, 12, 10, red, "A's columns from the pen"},
        {12, 2, 14, 10, 0, "the separation"},                 {14, 2, 24, 10, green, "B, 12 on"},
        {2, 14, 12, 22, red, "A"},                            {12, 14, 26, 22, 0, "the space, as wide as A"},
        {26, 14, 36, 22, green, "B after the space"},         {2, 26, 5, 34, 0, "not proportional: 3 empty columns"},
        {5, 26, 15, 34, red, "A's columns"},                  {15, 26, 23, 34, 0, "the rest of its 16 and the 2"},
        {23, 26, 33, 34, green, "B, 18 on"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(fr, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
}

// A sprite font ("WXYZ" on the red, green, blue and white frames, 8 wide, separation 2) drawn scaled and turned: a
// quarter turn runs the line up the frame from the pen, each frame turned with it; the colour form draws the same
// frames blended yellow; right-aligned, the turned line is moved along itself by its width, so that it ends at the
// pen.
TEST_F(FontGameRun, TransformedTextInASpriteFontTurnsAndScalesItsFrames) {
    GameDataWriter w;
    AddFourFrameSprite(w);
    const std::string step = "f = font_add_sprite_ext(0, \"WXYZ\", false, 2)\ndraw_set_font(f)\n"
                             "draw_set_colour(16777215)\n"
                             "draw_text_transformed(4, 40, \"ZW\", 2, 1, 0)\n"
                             "draw_text_transformed(50, 40, \"ZW\", 1, 1, 90)\n"
                             "draw_text_transformed_colour(70, 40, \"ZW\", 1, 1, 90, 65535, 65535, 65535, 65535, 1)\n"
                             "draw_set_halign(2)\n"
                             "draw_text_transformed(86, 20, \"ZW\", 1, 1, 90)\n"
                             "draw_set_halign(0)\n";
    EntryRunResult r = Run(w, "", step);
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    const uint32_t red = 0x0000FF, white = 0xFFFFFF, yellow = 0x00FFFF;
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {4, 40, 20, 48, white, "Z doubled in width"},     {20, 40, 24, 48, 0, "the doubled separation"},
        {24, 40, 40, 48, red, "W, 20 on"},                {50, 32, 58, 40, white, "turned: Z above the pen"},
        {50, 30, 58, 32, 0, "the separation above it"},   {50, 22, 58, 30, red, "W, 10 further up"},
        {50, 40, 58, 48, 0, "nothing below the pen"},     {70, 32, 78, 40, yellow, "the colour form: Z blended"},
        {70, 22, 78, 30, red, "W: red blended yellow stays red"},
        {86, 32, 94, 40, white, "right-aligned and turned: Z starts 20 below the pen"},
        {86, 22, 94, 30, red, "W above Z"},           {86, 10, 94, 22, 0, "nothing above W"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(fr, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
}

TEST_F(FontGameRun, SpriteFontBuiltInsRefuseMissingFontsAndSprites) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"font_add_sprite(7, 65, false, 0)", "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext(-1, \"AB\", false, 0)", "Trying to create font from non-existing sprite."},
        {"font_replace_sprite(5, 0, 65, false, 0)", "Trying to replace non-existing font."},
        {"font_replace_sprite(0, 7, 65, false, 0)", "Trying to replace font from non-existing sprite."},
        {"font_replace_sprite_ext(5, 0, \"AB\", false, 0)", "Trying to replace non-existing font."},
        {"font_replace_sprite_ext(0, 7, \"AB\", false, 0)", "Trying to replace font from non-existing sprite."},
        {"font_get_italic(9)", "font_get_italic argument 1 invalid reference to (font) - requested 9 max is 1"},
    };
    for (const auto& [script, message] : refusals) {
        GameDataWriter w;
        AddHelloFont(w);
        AddFourFrameSprite(w);
        EntryRunResult r = Run(w, script + "\nprint(\"went on\")", "");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("went on"), std::string::npos) << script << "\n" << r.output;
    }
}

// With the switch off a file font's glyphs are drawn in whole pixels only: every pixel of the text is black or
// white; with it on their edges are shades between.
TEST_F(FontGameRun, TheAntiAliasingSwitchDecidesWhetherAFileFontHasShadesBetween) {
    for (const bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "on" : "off");
        GameDataWriter w;
        const std::string create = std::string("font_add_enable_aa(") + (aa ? "true" : "false") +
                                   ")\nprint(font_add_get_enable_aa())\n"
                                   "f = font_add(\"DejaVuSans.ttf\", 14, false, false, 32, 127)\n";
        EntryRunResult r = Run(w, create, "draw_set_font(f)\n" + WhiteText(2, 2, "Qgs&@"));
        PlayerFrame fr;
        ASSERT_TRUE(Drawn(r, fr));
        EXPECT_NE(r.output.find(aa ? "\n1\n" : "\n0\n"), std::string::npos) << r.output;
        size_t lit = 0, between = 0;
        for (uint32_t y = 0; y < uint32_t(kH); ++y)
            for (uint32_t x = 0; x < uint32_t(kW); ++x) {
                const uint32_t c = fr.At(x, y);
                lit += c == 0xFFFFFFu;
                between += c != 0 && c != 0xFFFFFFu;
            }
        EXPECT_GT(lit, 20u);
        if (aa)
            EXPECT_GT(between, 10u);
        else
            EXPECT_EQ(between, 0u);
    }
}


// The table in a sprite font of the digits 0 to 3 (red, green, blue, white, 8 wide): rows 80 / 10 = 8 apart, each
// name at the left edge and each score ending at the right one; "<nobody>" has no glyph in the font.
TEST_F(FontGameRun, TheHighscoreTableIsDrawnRowByRowNamesLeftScoresRight) {
    GameDataWriter w;
    AddFourFrameSprite(w);
    fs::create_directories(dir_ / "xdg");
    EntryRunResult r = Run(w, "f = font_add_sprite(0, 48, false, 0)\nhighscore_clear()\nhighscore_add(\"1\", 3)\n"
                              "highscore_add(\"2\", 21)\n",
                           "draw_set_font(f)\ndraw_set_colour(16777215)\ndraw_highscore(2, 0, 90, 80)", 0,
                           {"XDG_DATA_HOME=" + (dir_ / "xdg").string(), "HOME=" + dir_.string()});
    PlayerFrame fr;
    ASSERT_TRUE(Drawn(r, fr));
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;
    const struct {
        uint32_t x0, y0, x1, y1, colour;
        const char* what;
    } blocks[] = {
        {2, 0, 10, 8, blue, "row 1: the name \"2\""},      {74, 0, 82, 8, blue, "its score 21 ends at x = 90"},
        {82, 0, 90, 8, green, "its last digit"},            {10, 0, 74, 8, 0, "between name and score"},
        {2, 8, 10, 16, green, "row 2, 8 below: \"1\""},    {82, 8, 90, 16, white, "its score 3"},
        {74, 8, 82, 16, 0, "left of a score of one digit"}, {2, 16, 82, 24, 0, "row 3: nothing of \"<nobody>\""},
        {82, 16, 90, 24, red, "its score 0"},               {82, 56, 90, 64, red, "row 8's score 0"},
        {90, 0, 96, 64, 0, "right of the table"},
    };
    for (const auto& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(fr, b.x0, b.y0, b.x1, b.y1, b.colour)) << b.what;
}

} // namespace
