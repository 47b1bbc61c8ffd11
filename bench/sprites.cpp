// Sprites: 10,000 instances, each with a Step that moves it and the default drawing of its 16 x 16 sprite, run as a
// game through the player on the software rasterizer (SDL's offscreen driver), frame time against the same scene in
// LÖVE 11.4 (10,000 sprites moved and drawn each frame) run in the same way; and the CPU cost of one drawn sprite
// without rasterisation (vertices go to a capture sink), against the page-entry emitter called alone.
//
// Frame times come from two runs of each program that end after different frame counts: the difference of their
// wall times over the difference of their frames, so start-up and shut-down cancel out.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/Textures.h"
#include "bench/BenchGame.h"
#include "bench/BenchGraphics.h"
#include "bench/ProgramRun.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "sprites/CSprite.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInstances = 10000;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kShortRun = 30, kLongRun = 330;

// Positions spread over the window the same way in both programs.
int StartX(int i) {
    return (i * 7919) % 1000;
}
int StartY(int i) {
    return (i * 104729) % 760;
}

std::vector<uint32_t> SpritePixels() {
    std::vector<uint32_t> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y) * 16 + size_t(x)] = (x + y) % 4 ? 0xFF3080F0u : 0xFFFFFFFFu;
    return px;
}

// ---- the two programs ----

// Step: x = (x + 1) mod 1024.
const char* kStep = R"(
.code obj_step
    push.v self.x
    push.i.e 1
    add.i.v
    push.i.e 1024
    mod.i.v
    pop.v.v self.x
)";

std::string WriteGame(const fs::path& dir) {
    GameDataWriter w;
    w.general.gameName = "SpriteBench";
    w.general.windowWidth = kWidth;
    w.general.windowHeight = kHeight;
    const std::vector<uint32_t> px = SpritePixels();
    const int page = w.AddTexturePage(16, 16, PNG_EncodeRGBA(px.data(), 16, 16));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, int16_t(page))});
    SpriteSpec s = SpriteSpec::Bitmap("spr_bench", 16, 16, {0});
    s.originX = s.originY = 8;
    SpriteChunk_Add(w, list, {s});
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(kStep, w, &error, &code)) {
        std::fprintf(stderr, "assembler: %s\n", error.c_str());
        std::exit(1);
    }
    ObjectSpec o;
    o.name = "obj_mover";
    o.spriteWord = 0;
    o.events = {{EVENT_STEP, 0, code["obj_step"]}};
    ObjectChunk_Add(w, {o});
    const std::string path = (dir / "sprites.win").string();
    BenchGame_WriteRoomOfInstances(w, kWidth, kHeight, kInstances, StartX, StartY, path);
    return path;
}

void WriteLove(const fs::path& dir) {
    const std::vector<uint32_t> px = SpritePixels();
    const std::vector<uint8_t> png = PNG_EncodeRGBA(px.data(), 16, 16);
    std::ofstream(dir / "sprite.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(dir / "conf.lua") << "function love.conf(t)\n"
                                       "  t.window.width = "
                                    << kWidth << "\n  t.window.height = " << kHeight
                                    << "\n  t.window.vsync = 0\n"
                                       "  t.modules.audio = false\n  t.modules.sound = false\n"
                                       "  t.modules.joystick = false\n  t.modules.physics = false\nend\n";
    std::ofstream(dir / "main.lua")
        << "local N = " << kInstances << "\n"
        << "local frames = tonumber(os.getenv('BENCH_FRAMES'))\n"
           "local xs, ys, img = {}, {}, nil\n"
           "local drawn = 0\n"
           "function love.load()\n"
           "  img = love.graphics.newImage('sprite.png')\n"
           "  for i = 0, N - 1 do xs[i] = (i * 7919) % 1000; ys[i] = (i * 104729) % 760 end\n"
           "end\n"
           "function love.update(dt)\n"
           "  for i = 0, N - 1 do xs[i] = (xs[i] + 1) % 1024 end\n"
           "end\n"
           "function love.draw()\n"
           "  for i = 0, N - 1 do love.graphics.draw(img, xs[i], ys[i], 0, 1, 1, 8, 8) end\n"
           "  drawn = drawn + 1\n"
           "  if drawn >= frames then love.event.quit() end\n"
           "end\n";
}

void CompareFrames(const std::string& self) {
    const fs::path dir = fs::temp_directory_path() / ("tavell_bench_sprites_" + std::to_string(getpid()));
    fs::create_directories(dir / "love");
    const std::string game = WriteGame(dir);
    WriteLove(dir / "love");
    ComparePlayerWithLove(self, dir, game,
                          "frame of " + std::to_string(kInstances) +
                              " moving sprites on the software rasterizer (target: at or below the peer's, goal half)",
                          kShortRun, kLongRun);
}

// ---- the CPU cost of one drawn sprite ----

alignas(16) uint8_t g_sinkBuffer[64 * 1024];
void* CaptureSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    return size_t(count) * format <= sizeof g_sinkBuffer ? g_sinkBuffer : nullptr;
}

struct Scene {
    TPE entry{};
    CSprite sprite;
    std::vector<CInstance*> instances;
};

Scene* Started() {
    static Scene* scene = [] {
        if (!BenchGraphics_Start(640, 480))
            return static_cast<Scene*>(nullptr);
        TextureLoadManager::Create();
        auto* s = new Scene;
        const std::vector<uint32_t> px = SpritePixels();
        const int32_t id = GR_Texture_CreateFromData(16, 16, px.data(), px.size() * 4, kTexFormat_RGBA8);
        s->entry = TPE{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(id)};
        s->sprite.width = s->sprite.height = 16;
        s->sprite.originX = s->sprite.originY = 8;
        s->sprite.frameCount = 1;
        s->sprite.tpes = {&s->entry};
        s->sprite.UpdateBounds();
        GR_SetView(0, 0, 640, 480, 0);
        for (int i = 0; i < kInstances; ++i)
            s->instances.push_back(
                new CInstance(float(StartX(i) % 640), float(StartY(i) % 480), 100001 + i, -1, false));
        Start_Frame();
        g_QuadSink = CaptureSink;
        return s;
    }();
    return scene;
}

void BM_DrawInstanceSimple(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (auto _ : state)
        for (CInstance* i : s->instances)
            s->sprite.DrawInstanceSimple(i);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_DrawInstanceSimple);

void BM_DrawInstanceScaledTurned(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (CInstance* i : s->instances) {
        i->image_xscale = 1.5f;
        i->image_angle = 30;
    }
    for (auto _ : state)
        for (CInstance* i : s->instances)
            s->sprite.DrawInstance(i);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_DrawInstanceScaledTurned);

// The peers: the page-entry emitters called directly with the same values (no frame choice, culling or dispatch).
void BM_TPEDrawAlone(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (auto _ : state)
        for (CInstance* i : s->instances)
            GR_TPE_Draw(&s->entry, i->x - 8, i->y - 8);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_TPEDrawAlone);

void BM_TPEDrawExtAlone(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (auto _ : state)
        for (CInstance* i : s->instances)
            GR_TPE_DrawExt(&s->entry, 8, 8, i->x, i->y, 1.5f, 1, 30 * 0.017453292f, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_TPEDrawExtAlone);

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("CPU per drawn sprite, vertices captured (sprite routine vs the emitter alone):\n");
    reporter.PrintRatio("simple", "BM_DrawInstanceSimple", "BM_TPEDrawAlone");
    reporter.PrintRatio("scaled, turned", "BM_DrawInstanceScaledTurned", "BM_TPEDrawExtAlone");
    CompareFrames(fs::absolute(self).string());
    return 0;
}
