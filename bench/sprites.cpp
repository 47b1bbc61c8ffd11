// Sprites: 10,000 instances, each with a Step that moves it and the default drawing of its 32 x 32 sprite, in a
// 1024 x 768 room, run as a game through the player on the software rasterizer, frame time against the same scene
// in LÖVE 11.4 (10,000 sprites moved and drawn each frame) run in the same way: on SDL's offscreen driver and in a
// window under Xvfb, each with the application surface on (LÖVE drawing through a canvas of the window's size) and
// off, and with the surface on and a HUD (four sprites and a text) drawn in Draw GUI over it (LÖVE drawing the same
// after its canvas); with the player's OpenGL calls and framebuffer switches per frame. And the CPU cost of one
// drawn sprite without rasterisation (vertices go to a capture sink), against the page-entry emitter called alone.
//
// Frame times come from two runs of each program that end after different frame counts (10 and 310): the
// difference of their wall times over the difference of their frames, so start-up, shut-down and the first ten
// frames cancel out.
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
#include "tests/ds/ScriptText.h"
#include "tests/window/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInstances = 10000;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kSide = 32, kOrigin = 16;
constexpr int kShortRun = 10, kLongRun = 310;

// Positions spread over the window the same way in both programs.
int StartX(int i) {
    return (i * 7919) % 1000;
}
int StartY(int i) {
    return (i * 104729) % 760;
}

std::vector<uint32_t> SpritePixels() {
    std::vector<uint32_t> px(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            px[size_t(y) * kSide + size_t(x)] = (x + y) % 4 ? 0xFF3080F0u : 0xFFFFFFFFu;
    return px;
}

// ---- the two programs ----

// Step: x = (x + 1) mod 1024. The room's creation code turns the application surface off.
const char* kCode = R"(
.code obj_step
    push.v self.x
    push.i.e 1
    add.i.v
    push.i.e 1024
    mod.i.v
    pop.v.v self.x
.code room_surface_off
    push.b false
    conv.b.v
    call.i application_surface_enable 1
    popz.v
)";

// The HUD: the room's creation code makes one instance of the object that draws four sprites and a text in its
// Draw GUI event.
std::string HudCode() {
    return ".code room_hud\n" + ScriptText::Body("instance_create_depth(0, 0, 0, 1)") + ".code hud_gui\n" +
           ScriptText::Body("draw_sprite(0, 0, 40, 40)\ndraw_sprite(0, 0, 80, 40)\ndraw_sprite(0, 0, 120, 40)\n"
                            "draw_sprite(0, 0, 160, 40)\ndraw_text(200, 64, \"SCORE 12345\")");
}

// The three games: the application surface on, off, and on with a HUD drawn in Draw GUI.
enum class Variant { Surface, Direct, Hud };

std::string WriteGame(const fs::path& dir, Variant variant) {
    GameDataWriter w;
    w.general.gameName = "SpriteBench";
    w.general.windowWidth = kWidth;
    w.general.windowHeight = kHeight;
    const std::vector<uint32_t> px = SpritePixels();
    const int page = w.AddTexturePage(kSide, kSide, PNG_EncodeRGBA(px.data(), kSide, kSide));
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, kSide, kSide, int16_t(page))});
    SpriteSpec s = SpriteSpec::Bitmap("spr_bench", kSide, kSide, {0});
    s.originX = s.originY = kOrigin;
    SpriteChunk_Add(w, list, {s});
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(kCode + HudCode(), w, &error, &code)) {
        std::fprintf(stderr, "assembler: %s\n", error.c_str());
        std::exit(1);
    }
    ObjectSpec o;
    o.name = "obj_mover";
    o.spriteWord = 0;
    o.events = {{EVENT_STEP, 0, code["obj_step"]}};
    ObjectSpec hud;
    hud.name = "obj_hud";
    hud.events = {{EVENT_DRAW, 64, code["hud_gui"]}};
    ObjectChunk_Add(w, {o, hud});
    const char* names[] = {"sprites.win", "sprites_direct.win", "sprites_hud.win"};
    const int creation[] = {-1, code["room_surface_off"], code["room_hud"]};
    const std::string path = (dir / names[int(variant)]).string();
    BenchGame_WriteRoomOfInstances(w, kWidth, kHeight, kInstances, StartX, StartY, path, creation[int(variant)]);
    return path;
}

// With BENCH_CANVAS set, the sprites are drawn into a canvas of the window's size that is then drawn to the
// window, as the player's application surface is; with BENCH_HUD set too, four sprites and a text are drawn over it.
void WriteLove(const fs::path& dir) {
    const std::vector<uint32_t> px = SpritePixels();
    const std::vector<uint8_t> png = PNG_EncodeRGBA(px.data(), kSide, kSide);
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
           "local xs, ys, img, canvas = {}, {}, nil, nil\n"
           "local drawn = 0\n"
           "function love.load()\n"
           "  img = love.graphics.newImage('sprite.png')\n"
           "  if os.getenv('BENCH_CANVAS') then canvas = love.graphics.newCanvas() end\n"
           "  for i = 0, N - 1 do xs[i] = (i * 7919) % 1000; ys[i] = (i * 104729) % 760 end\n"
           "end\n"
           "function love.update(dt)\n"
           "  for i = 0, N - 1 do xs[i] = (xs[i] + 1) % 1024 end\n"
           "end\n"
           "function love.draw()\n"
           "  if canvas then love.graphics.setCanvas(canvas); love.graphics.clear(0, 0, 0, 1) end\n"
           "  for i = 0, N - 1 do love.graphics.draw(img, xs[i], ys[i], 0, 1, 1, "
        << kOrigin << ", " << kOrigin
        << ") end\n"
           "  if canvas then love.graphics.setCanvas(); love.graphics.draw(canvas, 0, 0) end\n"
           "  if os.getenv('BENCH_HUD') then\n"
           "    for k = 1, 4 do love.graphics.draw(img, 40 * k, 40, 0, 1, 1, "
        << kOrigin << ", " << kOrigin
        << ") end\n"
           "    love.graphics.print('SCORE 12345', 200, 64)\n"
           "  end\n"
           "  drawn = drawn + 1\n"
           "  if drawn >= frames then love.event.quit() end\n"
           "end\n";
}

void CompareFrames(const std::string& self) {
    const fs::path dir = fs::temp_directory_path() / ("tavell_bench_sprites_" + std::to_string(getpid()));
    fs::create_directories(dir / "love");
    const std::string games[] = {WriteGame(dir, Variant::Surface), WriteGame(dir, Variant::Direct),
                                 WriteGame(dir, Variant::Hud)};
    WriteLove(dir / "love");
    XServer server;
    const bool x11 = OnPath("Xvfb") && server.Start();
    struct Video {
        const char* name;
        std::vector<std::string> env;
    };
    std::vector<Video> videos = {{"SDL's offscreen driver", {"SDL_VIDEODRIVER=offscreen"}}};
    if (x11)
        videos.push_back({"a window under Xvfb", {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.Display()}});
    else
        std::printf("a window under Xvfb: not measured (Xvfb is missing or did not start)\n");
    const char* rows[] = {"application surface on", "application surface off",
                          "application surface on, HUD in Draw GUI"};
    const std::vector<std::string> loveEnv[] = {{"BENCH_CANVAS=1"}, {}, {"BENCH_CANVAS=1", "BENCH_HUD=1"}};
    for (const Video& v : videos)
        for (const Variant variant : {Variant::Surface, Variant::Direct, Variant::Hud})
            ComparePlayerWithLove(self, dir, games[int(variant)],
                                  "frame of " + std::to_string(kInstances) + " moving sprites, " + v.name + ", " +
                                      rows[int(variant)] + " (target: at or below the peer's, goal half)",
                                  kShortRun, kLongRun, v.env, loveEnv[int(variant)], true);
    if (!std::getenv("BENCH_KEEP")) fs::remove_all(dir);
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
        const int32_t id = GR_Texture_CreateFromData(kSide, kSide, px.data(), px.size() * 4, kTexFormat_RGBA8);
        s->entry = TPE{0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, int16_t(id)};
        s->sprite.width = s->sprite.height = kSide;
        s->sprite.originX = s->sprite.originY = kOrigin;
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
            GR_TPE_Draw(&s->entry, i->x - kOrigin, i->y - kOrigin);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_TPEDrawAlone);

void BM_TPEDrawExtAlone(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    for (auto _ : state)
        for (CInstance* i : s->instances)
            GR_TPE_DrawExt(&s->entry, kOrigin, kOrigin, i->x, i->y, 1.5f, 1, 30 * 0.017453292f, 0xFFFFFF, 1);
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
