// File fonts through FreeType on the rasterizer: the glyph table of DejaVu Sans against FreeType's own metrics, the
// kerning pairs of Liberation Sans moving the pen, the cache's size and cells, eviction with the flush of cells used
// in this frame, SDF glyphs, and files FreeType refuses or cannot find.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "graphics/backend/Shaders.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "game/GlobalVariables.h"
#include "sprites/GlyphCache.h"
#include "sprites/CFont.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"
#include "sprites/FontEffects.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ShaderChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

using Vertex = GR_BatchVertex24;
struct Capture {
    static inline std::vector<std::vector<Vertex>> calls;
    static void* Sink(int32_t, D3DTexture*, uint32_t, int32_t count) {
        calls.emplace_back(size_t(count));
        return calls.back().data();
    }
};

int32_t Up(FT_Pos v) {
    return int32_t((v + 63) >> 6);
}

// FreeType's own face at the size the player asks for, for cross-checks.
struct Reference {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Reference(const char* path, float size) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, path, 0, &face);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 96, 96);
    }
    ~Reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    int32_t Advance(uint32_t c) {
        FT_Load_Char(face, c, FT_LOAD_DEFAULT);
        return Up(face->glyph->metrics.horiAdvance);
    }
    int32_t Kerning(uint32_t a, uint32_t b) {
        FT_Vector k{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &k);
        return Up(k.x);
    }
};

class FontFreeType : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Font_InitFreeType();
        g_TextState = TextState{};
        g_FontTexturePageSize = 1024;
        Capture::calls.clear();
    }
    void TearDown() override {
        g_QuadSink = GR_Batch_Alloc;
        Font_Shutdown();
        g_FontTexturePageSize = 1024;
        GraphicsTest::TearDown();
    }
    // A font of a system face by file name; the test fails when it is not valid.
    static CFont* Add(const char* name, float size, int32_t first = 32, int32_t last = 127) {
        const int32_t id = Font_Add(name, size, false, false, first, last);
        EXPECT_GE(id, 0) << name;
        return Font_Get(id);
    }
    // The quads of one line drawn with the font: the left x of each.
    static std::vector<float> QuadLefts(CFont* f, const char* text) {
        g_CurrentFont = f;
        std::vector<uint32_t> cps;
        Text_Decode(text, &cps);
        Capture::calls.clear();
        g_QuadSink = Capture::Sink;
        Font_DrawLine(0, 0, cps.data(), 0xFFFFFF, 1);
        g_QuadSink = GR_Batch_Alloc;
        std::vector<float> out;
        for (const auto& q : Capture::calls)
            out.push_back(q[0].x);
        return out;
    }
};

TEST_F(FontFreeType, DejaVuSansGlyphsMatchFreeTypesMetrics) {
    CFont* f = Add("DejaVuSans.ttf", 12);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFileFont());
    EXPECT_EQ(f->first, 32);
    EXPECT_EQ(f->last, 127);
    Reference ref(kDejaVu, 12);
    EXPECT_EQ(f->lineHeight, Up(ref.face->size->metrics.height));
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t('W'), 0x00E9u, 0x0416u}) {
        const FontGlyph* g = f->FindGlyph(c);
        ASSERT_NE(g, nullptr) << c;
        EXPECT_EQ(g->character, c);
        EXPECT_EQ(g->shift, ref.Advance(c)) << c;
        EXPECT_EQ(g->x, kGlyphNotCached) << "not cached before it is drawn";
    }
    // Drawing caches: the glyph gets a cell with its rendered bitmap inside, and the cache texture is its page.
    FontGlyph* a = f->GetGlyph('A', true);
    EXPECT_NE(a->x, kGlyphNotCached);
    EXPECT_GT(a->width, 0);
    EXPECT_EQ(f->cache.textureWidth, 1024);
    const TexturePage* page = GR_Texture_Entry(f->textureId);
    ASSERT_NE(page, nullptr);
    const auto* px = reinterpret_cast<const uint32_t*>(page->texture->pixels);
    uint32_t inked = 0;
    for (int32_t y = a->y; y < a->y + a->height; ++y)
        for (int32_t x = a->x; x < a->x + a->width; ++x)
            inked += (px[size_t(y) * 1024 + size_t(x)] >> 24) == 255;
    EXPECT_GT(inked, 0u) << "the glyph's inside is fully covered";
    // A glyph reaching above the ascender gets a negative y offset of that height, and an image from the cell's top.
    uint32_t tallChar = 0;
    int32_t above = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(ref.face, &index); index != 0 && c < 0x10000 && above >= 0;
         c = FT_Get_Next_Char(ref.face, c, &index)) {
        FT_Load_Glyph(ref.face, index, FT_LOAD_DEFAULT);
        above = Up(ref.face->size->metrics.ascender - ref.face->glyph->metrics.horiBearingY);
        tallChar = uint32_t(c);
    }
    ASSERT_LT(above, 0) << "some glyph of the face reaches above its ascender";
    const FontGlyph* tall = f->GetGlyph(tallChar, true);
    EXPECT_EQ(tall->yOffset, above) << tallChar;
    EXPECT_GT(tall->height, 0);
    // A space never takes a cell.
    const FontGlyph* space = f->GetGlyph(' ', true);
    EXPECT_EQ(space->width, 0);
    // Characters above 255 keep their glyphs but get no kerning pairs (last is clamped to 255).
    EXPECT_EQ(Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, -5, 4000))->last, 255);
}

TEST_F(FontFreeType, LiberationSansKerningMovesThePen) {
    CFont* f = Add("LiberationSans-Regular.ttf", 16);
    ASSERT_NE(f, nullptr);
    Reference ref(kLiberation, 16);
    const int32_t k = ref.Kerning('A', 'V');
    ASSERT_NE(k, 0) << "the face kerns A V";
    const FontGlyph* v = f->FindGlyph('V');
    const KerningPair* pair = CFont::GetKerning('A', v);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->amount, k);
    // The V after A sits k pixels from where it sits after a letter without a pair of the same advance.
    const std::vector<float> av = QuadLefts(f, "AV"), hv = QuadLefts(f, "HV");
    ASSERT_EQ(av.size(), 2u);
    ASSERT_EQ(hv.size(), 2u);
    const float shiftA = f->FindGlyph('A')->shift, shiftH = f->FindGlyph('H')->shift;
    ASSERT_EQ(CFont::GetKerning('H', v), nullptr);
    EXPECT_FLOAT_EQ((av[1] - shiftA) - (hv[1] - shiftH), float(k));
    // Measurement leaves kerning out.
    g_TextState.font = 0;
    ASSERT_EQ(Font_Get(0), f);
    const int32_t width = GR_Text_Width("AV", -1, -1);
    EXPECT_EQ(width, int32_t(shiftA) + f->FindGlyph('V')->shift);
}

TEST_F(FontFreeType, TheCacheIsHalvedForSmallFontsAndEvictsLeastRecentlyUsed) {
    // The halving rule: while 4 x glyphs < T x T / cell estimate.
    g_FontTexturePageSize = 64;
    CFont* small = Add("DejaVuSans.ttf", 10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->cache.textureWidth, 64);
    // Draw more distinct characters than cells in one frame: every glyph drawn keeps its own pixels on the screen,
    // so each one must have been submitted before its cell was reused.
    g_CurrentFont = small;
    std::vector<uint32_t> text;
    Text_Decode("abcdefghijklmnopqrstuvwxyz", &text);
    ++g_FontFrameCounter;
    const int64_t before = g_BatchStats.drawCalls;
    Font_DrawLine(0, 0, text.data(), 0xFFFFFF, 1);
    ASSERT_GT(small->cache.slotCount, 0);
    EXPECT_LT(small->cache.slotCount, 26);
    EXPECT_GT(g_BatchStats.drawCalls - before, 0) << "cells of this frame were flushed before reuse";
    // The cells are in use most recent first; 'z' is cached, 'a' was evicted.
    EXPECT_EQ(small->cache.head->glyph, small->FindGlyph('z'));
    EXPECT_EQ(small->FindGlyph('a')->x, kGlyphNotCached);
    // Laying the cells out again forgets every glyph.
    small->cache.Reset();
    EXPECT_EQ(small->FindGlyph('z')->x, kGlyphNotCached);
}

TEST_F(FontFreeType, SDFGlyphsAreDistanceFields) {
    CFont* f = Add("DejaVuSans.ttf", 24);
    ASSERT_NE(f, nullptr);
    f->sdf = 1;
    f->cache.sdf = 1;
    f->cache.Reset();
    const FontGlyph* o = f->GetGlyph('o', true);
    ASSERT_NE(o->x, kGlyphNotCached);
    const auto* px = reinterpret_cast<const uint32_t*>(GR_Texture_Entry(f->textureId)->texture->pixels);
    // A distance field has intermediate values all over the glyph, not only at its edges.
    int32_t middle = 0;
    for (int32_t y = o->y; y < o->y + o->height; ++y)
        for (int32_t x = o->x; x < o->x + o->width; ++x) {
            const uint32_t a = px[size_t(y) * size_t(f->cache.textureWidth) + size_t(x)] >> 24;
            middle += a > 20 && a < 235;
        }
    EXPECT_GT(middle, o->width * o->height / 4);
}

TEST_F(FontFreeType, AlignmentMovesTheLinesAsTheDrawersSay) {
    CFont* f = Add("DejaVuSans.ttf", 11);
    ASSERT_NE(f, nullptr);
    g_TextState.font = 0;
    // The top-left corner of the first quad drawn.
    auto first = [](auto draw) {
        Capture::calls.clear();
        g_QuadSink = Capture::Sink;
        draw();
        g_QuadSink = GR_Batch_Alloc;
        return Capture::calls.empty() ? std::pair<float, float>{-1e9f, -1e9f}
                                      : std::pair<float, float>{Capture::calls[0][0].x, Capture::calls[0][0].y};
    };
    const float L = float(int32_t(float(f->lineHeight) * f->yScale));
    const auto top = first([] { GR_Text_Draw(50, 50, "a\nb\nc", 20, -1); });
    g_TextState.valign = 1;
    const auto middle = first([] { GR_Text_Draw(50, 50, "a\nb\nc", 20, -1); });
    EXPECT_FLOAT_EQ(top.second - middle.second, float(int32_t(L) / 2 + 20)) << "integer halves of L and 2 x 20";
    const auto turnedTop = [&] {
        g_TextState.valign = 0;
        return first([] { GR_Text_DrawTransformed(50, 50, "a\nb\nc", 20, -1, 1, 2, 0); });
    }();
    g_TextState.valign = 1;
    const auto turnedMiddle = first([] { GR_Text_DrawTransformed(50, 50, "a\nb\nc", 20, -1, 1, 2, 0); });
    EXPECT_FLOAT_EQ(turnedTop.second - turnedMiddle.second, 1.5f * 20 * 2) << "three lines of V / 2";
    g_TextState.valign = 0;
    // Centre and right: by half the line's width (integer division) and by all of it.
    std::vector<uint32_t> cps;
    Text_Decode("abc", &cps);
    const int32_t width = Font_LineWidth(f, cps.data(), 0);
    const auto left = first([] { GR_Text_Draw(50, 50, "abc", -1, -1); });
    g_TextState.halign = 1;
    const auto centre = first([] { GR_Text_Draw(50, 50, "abc", -1, -1); });
    g_TextState.halign = 2;
    const auto right = first([] { GR_Text_Draw(50, 50, "abc", -1, -1); });
    g_TextState.halign = 0;
    EXPECT_FLOAT_EQ(left.first - centre.first, float(width / 2));
    EXPECT_FLOAT_EQ(left.first - right.first, float(width));
}

TEST_F(FontFreeType, SDFPassesDrawThroughTheGameShaders) {
    // The game data's plain SDF shader (a colour program whose float4 uniform is the distance scale), its effect
    // shader (a texture program: its base texture at stage 0) and a script shader.
    GameDataWriter w;
    ShaderSpec plain, effect, user;
    plain.name = "__zq_sdf_shader";
    plain.type = 1;
    plain.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
    plain.pixel = ProgramContainer_Build(ShaderFixture_ColourPS("bv_SDF_Dist_UV"));
    effect = plain;
    effect.name = "__zq_sdf_effect_shader";
    effect.pixel = ProgramContainer_Build(ShaderFixture_TexturePS("bv_BaseTexture"));
    user = plain;
    user.name = "sh_user";
    user.pixel = ProgramContainer_Build(ShaderFixture_ColourPS("u_colour"));
    ShaderChunk_Add(w, {user, plain, effect});
    const std::vector<uint8_t> file = w.Build();
    const uint32_t at = w.ChunkOffset("SHDR");
    const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                          uint32_t(file[at + 7]) << 24;
    std::string why;
    ASSERT_TRUE(Shader_Load(file.data(), file.size(), file.data() + at + 8, size, &why)) << why;
    Font_InitSDFShaders();
    CFont* f = Add("DejaVuSans.ttf", 24);
    ASSERT_NE(f, nullptr);
    f->sdf = f->cache.sdf = 1;
    f->sdfSpread = 8;
    f->cache.Reset();
    g_CurrentFont = f;
    Font_BeginDraw(false, nullptr);
    EXPECT_EQ(g_ShaderState.committed, g_Shaders[1]);
    const D3DShader* d = GR_D3DShader_Get(g_Shaders[1]->backend);
    const int32_t u = GR_Shader_GetUniform(g_Shaders[1]->backend, "bv_SDF_Dist_UV");
    ASSERT_TRUE(d && u >= 0);
    float dist[2];
    std::memcpy(dist, d->uniforms[size_t(u)].data, sizeof dist);
    EXPECT_FLOAT_EQ(dist[0], float(f->cache.textureWidth) * 0.4f / 8);
    Font_EndDraw();
    EXPECT_EQ(g_ShaderState.committed, nullptr);

    // With effects: the effect shader, sampling its base stage linearly for the pass only.
    f->effects.enabled = 1;
    const int32_t stage = g_Shaders[2]->baseTexture;
    ASSERT_EQ(stage, 0);
    RenderStateManager::SetSamplerState(stage, 0, 0);
    RenderStateManager::SetSamplerState(stage, 1, 0);
    Font_BeginDraw(false, nullptr);
    EXPECT_EQ(g_ShaderState.committed, g_Shaders[2]);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 0), 1u) << "linear while the pass draws";
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 1), 1u);
    Font_EndDraw();
    EXPECT_EQ(g_ShaderState.committed, nullptr);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 0), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 1), 0u);

    // A drop shadow draws two passes; under a script shader one pass, and the script shader stays.
    f->effects.dropShadowEnable = 1;
    g_TextState.font = 0;
    ASSERT_EQ(Font_Get(0), f);
    g_QuadSink = Capture::Sink;
    Capture::calls.clear();
    GR_Text_Draw(0, 0, "ab", -1, -1);
    EXPECT_EQ(Capture::calls.size(), 4u);
    Shader_SetPending(g_Shaders[0]);
    Capture::calls.clear();
    GR_Text_Draw(0, 0, "ab", -1, -1);
    EXPECT_EQ(Capture::calls.size(), 2u);
    EXPECT_EQ(g_ShaderState.committed, g_Shaders[0]);
    g_QuadSink = GR_Batch_Alloc;
    Shader_SetPending(nullptr);
    Font_ResetSDFShaders();
    Shader_FreeAll();
}

TEST_F(FontFreeType, FilesFreeTypeRefusesOrCannotFindLeaveNoFont) {
    const fs::path home = fs::temp_directory_path() / "tavell_font_home";
    fs::create_directories(home / "fonts");
    std::ofstream(home / "fonts" / "broken.ttf") << "this is not a font";
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Font_Add("broken.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Add("broken", 12, false, false, 32, 127), -1) << "found with .ttf appended, then refused";
    EXPECT_EQ(Font_Add("nowhere-at-all", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Add("../fonts/broken.ttf", 12, false, false, 32, 127), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
    EXPECT_NE(out.find("Unable to open font file broken.ttf"), std::string::npos) << out;
    EXPECT_NE(out.find("FreeType :: unable to find font file nowhere-at-all"), std::string::npos) << out;
    EXPECT_TRUE(g_FontTable.fonts.empty()) << "failed fonts leave the table as it was";
    // The next good one takes the id the failures did not keep.
    EXPECT_EQ(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127), 0);
}

// A file font added while FreeType is not running (its start failed, or nothing started it) starts it and joins
// the table; the fonts already there stay.
TEST_F(FontFreeType, AFontAddedBeforeFreeTypeRunsKeepsTheFontsOfTheTable) {
    ASSERT_EQ(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127), 0);
    CFont* first = Font_Get(0);
    g_CurrentFont = first;
    void* const running = g_FreeType;
    g_FreeType = nullptr;
    EXPECT_EQ(Font_Add("DejaVuSans.ttf", 10, false, false, 32, 127), 1);
    EXPECT_NE(g_FreeType, nullptr);
    EXPECT_EQ(Font_Get(0), first) << "the font added before stays";
    EXPECT_EQ(g_CurrentFont, first);
    EXPECT_STREQ(Font_GetName(0), "__newfont0");
    // Each face closes with the library that opened it; the second library goes before the first comes back.
    Font_FreeAll();
    FT_Done_FreeType(static_cast<FT_Library>(g_FreeType));
    g_FreeType = running;
}

} // namespace
