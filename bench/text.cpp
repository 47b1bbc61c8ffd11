// Text: the CPU cost of one glyph laid out and submitted (draw_text of 100 lines of 100 characters, 10,000 glyphs a
// frame, vertices into a capture sink) with a file font whose glyph cache is warm and with the built-in font, against
// the page-entry emitter writing the same number of quads alone; and the cold case (every glyph rendered into the
// cache again) against FreeType's own loading and rendering of the same glyphs.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "sprites/CFont.h"
#include "sprites/GlyphCache.h"
#include "sprites/TextDraw.h"

namespace {

constexpr int kLines = 100, kColumns = 100, kGlyphs = kLines * kColumns;
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

alignas(16) uint8_t g_sinkBuffer[64 * 1024];
void* CaptureSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    return size_t(count) * format <= sizeof g_sinkBuffer ? g_sinkBuffer : nullptr;
}

struct Scene {
    int32_t fileFont = -1;
    std::string text; // kLines lines of kColumns printable characters, no spaces
    TPE entry{};
};

Scene* Started() {
    static Scene* scene = [] {
        if (!BenchGraphics_Start(640, 480))
            return static_cast<Scene*>(nullptr);
        TextureLoadManager::Create();
        Font_InitFreeType();
        auto* s = new Scene;
        s->fileFont = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
        for (int l = 0; l < kLines; ++l) {
            for (int c = 0; c < kColumns; ++c)
                s->text += char('!' + (l * 7 + c) % 94);
            s->text += '\n';
        }
        const int32_t id = GR_Texture_CreateTarget(256, 256, false, kTexFormat_RGBA8);
        s->entry = TPE{0, 0, 8, 16, 0, 0, 8, 16, 8, 16, int16_t(id)};
        GR_SetView(0, 0, 640, 480, 0);
        Start_Frame();
        g_QuadSink = CaptureSink;
        return s;
    }();
    return scene;
}

void BM_TextFileFontWarm(benchmark::State& state) {
    Scene* s = Started();
    if (!s || s->fileFont < 0)
        return state.SkipWithError("no graphics device or no font");
    g_TextState.font = s->fileFont;
    GR_Text_Draw(0, 0, s->text.c_str(), 4, -1); // warms the cache
    for (auto _ : state)
        GR_Text_Draw(0, 0, s->text.c_str(), 4, -1);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_TextFileFontWarm);

void BM_TextBuiltinFont(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    g_TextState.font = -1;
    for (auto _ : state)
        GR_Text_Draw(0, 0, s->text.c_str(), 4, -1);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_TextBuiltinFont);

// The peer of the warm case: the page-entry emitter writing one quad per glyph at the same positions.
void BM_QuadEmitterAlone(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (auto _ : state)
        for (int l = 0; l < kLines; ++l)
            for (int c = 0; c < kColumns; ++c)
                GR_TPE_Draw(&s->entry, float(c * 7), float(l * 4));
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_QuadEmitterAlone);

// The cold case: every glyph of one 94-character line rendered into the cache again (the cells are laid out anew
// before each pass), per glyph.
void BM_TextFileFontCold(benchmark::State& state) {
    Scene* s = Started();
    if (!s || s->fileFont < 0)
        return state.SkipWithError("no graphics device or no font");
    g_TextState.font = s->fileFont;
    CFont* f = Font_Get(s->fileFont);
    std::string line;
    for (int c = 0; c < 94; ++c)
        line += char('!' + c);
    for (auto _ : state) {
        f->cache.Reset();
        GR_Text_Draw(0, 0, line.c_str(), 4, -1);
    }
    state.SetItemsProcessed(state.iterations() * 94);
}
BENCHMARK(BM_TextFileFontCold);

// The peer of the cold case: FreeType loading and rendering the same glyphs (antialiased, as font_add renders them
// while its antialias switch is on, as it is at start).
void BM_FreeTypeRenderAlone(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFace, 0, &face))
        return state.SkipWithError("no face");
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
    for (auto _ : state)
        for (int c = 0; c < 94; ++c) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong('!' + c)), FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(state.iterations() * 94);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderAlone);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("text (per glyph, against the peer in the same run):\n");
    reporter.PrintRatio("file font warm", "BM_TextFileFontWarm", "BM_QuadEmitterAlone");
    reporter.PrintRatio("built-in font", "BM_TextBuiltinFont", "BM_QuadEmitterAlone");
    reporter.PrintRatio("cold cache", "BM_TextFileFontCold", "BM_FreeTypeRenderAlone");
    return 0;
}
