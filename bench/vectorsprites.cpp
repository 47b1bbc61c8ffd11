// Vector sprites: a disc of 64 triangles with an anti-aliasing fringe of 64 edges, as a first-layout sprite.
// The CPU cost of drawing it (transform, colour transform, fringe and reservations; vertices go to a capture sink)
// against a plain loop writing the same 64 triangles into the sink; and the frame time of a game of 500
// instances drawing it through the player on the software rasterizer (SDL's offscreen driver) against LÖVE 11.4
// drawing the same disc as a 64-triangle mesh 500 times a frame, run in the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "graphics/backend/VertexBuilder.h"
#include "bench/BenchGame.h"
#include "bench/BenchGraphics.h"
#include "bench/ProgramRun.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "sprites/CSprite.h"
#include "sprites/VectorSprite.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace fs = std::filesystem;

namespace {

// Disc, the plain loop and the LÖVE script all take their triangle count from this value, so
// changing it keeps the three in step.
constexpr int kSegments = 64;
constexpr float kRadius = 16.0f; // pixels
constexpr int kSprites = 1000;   // per CPU iteration
constexpr int kInstances = 500;  // per game frame
constexpr int kWidth = 640, kHeight = 480;
constexpr int kShortRun = 30, kLongRun = 230;

// The disc about (r, r) in twentieths: a fan of triangles from the centre, with a fringe along the rim.
VectorSpriteSpec Disc() {
    // One pixel is 20 units here, so a radius of 16 pixels gives r = 320 and the disc spans 0 to
    // 640 on both axes, which is the box set in spec.bounds below.
    const float r = kRadius * 20;
    VectorSubshapeSpec s;
    s.fill = 0;
    // Vertex 0 is the centre. Its zero fringe offset keeps the two arrays in step, as both hold
    // one x, y pair per vertex.
    s.vertices = {r, r};
    s.fringeOffsets = {0, 0};
    for (int i = 0; i < kSegments; ++i) {
        // Point 16 lies at a quarter turn, so it lands at about (320, 640) with the offset (0, 1),
        // the unit vector pointing away from the centre.
        const float a = float(i) * 6.2831853f / kSegments;
        s.vertices.push_back(r + r * std::cos(a));
        s.vertices.push_back(r + r * std::sin(a));
        s.fringeOffsets.push_back(std::cos(a));
        s.fringeOffsets.push_back(std::sin(a));
        // Rim point i is vertex 1 + i because the centre takes 0. The modulo closes the disc: for
        // i = 63, v is 64 and w is 1 + 64 % 64 = 1. Without it w would be 65, one past the last
        // vertex.
        const uint16_t v = uint16_t(1 + i), w = uint16_t(1 + (i + 1) % kSegments);
        s.triangles.insert(s.triangles.end(), {0, v, w});
        // Only the rim edge gets a fringe; the spokes from the centre are shared by neighbouring
        // triangles and lie inside the fill.
        s.fringeEdges.insert(s.fringeEdges.end(), {v, w});
    }
    VectorSpriteSpec spec;
    spec.items = {VectorItemSpec::Shape(1, {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF3080F0), s)})};
    spec.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1)})};
    spec.bounds = {0, 2 * r, 0, 2 * r};
    return spec;
}

// Scatters the sprites in a fixed way, so both sides of a comparison draw at the same places. The
// result lies within 0 to 607: i = 1 gives 7919 % 608 = 15. WriteLove repeats the formula in Lua,
// so the two must change together.
int StartX(int i) {
    return (i * 7919) % (kWidth - 32);
}
// The same scheme for y, within 0 to 447: i = 1 gives 104729 % 448 = 345.
int StartY(int i) {
    return (i * 104729) % (kHeight - 32);
}

// ---- the CPU cost ----

alignas(16) uint8_t g_sinkBuffer[16384 * 24];
// Hands out the same buffer for each reservation, so one overwrites the last. The third parameter
// serves as the bytes per vertex. A reservation over 393,216 bytes gets null; the plain loop asks
// for 192 vertices of 16 bytes, 3072 in all.
void* CaptureSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    return size_t(count) * format <= sizeof g_sinkBuffer ? g_sinkBuffer : nullptr;
}

CSprite* Started() {
    // The lambda runs once, on the first call, and both benchmarks share its result. A failed
    // start is remembered as null, so later calls report it again without a second try.
    static CSprite* sprite = []() -> CSprite* {
        if (!BenchGraphics_Start(kWidth, kHeight))
            return nullptr;
        auto* s = new CSprite;
        const std::vector<uint8_t> bytes = VectorSprite_Write(Disc());
        s->fromData = 0;
        if (!s->LoadVectorShapes(bytes.data(), bytes.size(), 16, 16, nullptr))
            return nullptr;
        s->kind = kSpriteKind_Vector;
        GR_SetView(0, 0, kWidth, kHeight, 0);
        Start_Frame();
        // From here on g_QuadSink hands out the capture buffer, which BM_PlainTriangles relies on
        // when it calls the pointer itself.
        g_QuadSink = CaptureSink;
        return s;
    }();
    return sprite;
}

void BM_VectorSpriteDraw(benchmark::State& state) {
    CSprite* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    // This is a global that outlives a run, so each run sets it from its own argument.
    g_VectorAA.swfOn = state.range(0) != 0;
    for (auto _ : state)
        for (int i = 0; i < kSprites; ++i)
            VectorSprite_Draw(s, 0, 16, 16, float(StartX(i)), float(StartY(i)), 1, 1, 0, 0xFFFFFF, 1);
    // Counts discs, not loop passes, with the same factor as the plain loop, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_VectorSpriteDraw)->Arg(0)->Arg(1);

// The peer: the same disc's 64 triangles, moved and coloured by a plain loop into the same sink (no colour
// transform, no matrix beyond the translation, no reservation split).
void BM_PlainTriangles(benchmark::State& state) {
    if (!Started())
        return state.SkipWithError("no graphics device");
    struct V {
        float x, y, z;
        uint32_t colour;
    };
    // One entry more than there are rim points: i % kSegments makes entry 64 repeat entry 0
    // exactly, so the inner loop can read k + 1 without a wrap.
    float xy[kSegments + 1][2];
    for (int i = 0; i <= kSegments; ++i) {
        const float a = float(i % kSegments) * 6.2831853f / kSegments;
        xy[i][0] = kRadius * std::cos(a);
        xy[i][1] = kRadius * std::sin(a);
    }
    for (auto _ : state)
        for (int i = 0; i < kSprites; ++i) {
            const float x = float(StartX(i)), y = float(StartY(i));
            V* v = static_cast<V*>(g_QuadSink(kPrimitive_TriangleList, nullptr, sizeof(V), 3 * kSegments));
            for (int k = 0; k < kSegments; ++k, v += 3) {
                v[0] = V{x, y, 0, 0xFF3080F0u};
                v[1] = V{x + xy[k][0], y + xy[k][1], 0, 0xFF3080F0u};
                v[2] = V{x + xy[k + 1][0], y + xy[k + 1][1], 0, 0xFF3080F0u};
            }
            // Nothing reads the buffer back, so this marks the pointer as used to keep the
            // compiler from dropping the stores.
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_PlainTriangles);

// ---- the frame time against LÖVE ----

std::string WriteGame(const fs::path& dir) {
    GameDataWriter w;
    w.general.gameName = "VectorBench";
    w.general.windowWidth = kWidth;
    w.general.windowHeight = kHeight;
    w.general.gameSpeed = 1000000; // frames as fast as they are drawn
    SpriteSpec s;
    s.name = "spr_disc";
    s.kind = 1;
    s.vectorVersion = 8;
    s.width = s.height = 32;
    s.bboxRight = s.bboxBottom = 31;
    s.collisionKind = 0;
    s.vectorData = VectorSprite_Write(Disc());
    SpriteChunk_Add(w, TexturePageEntries_Add(w, {}), {s});
    ObjectSpec o;
    o.name = "obj_disc";
    o.spriteWord = 0;
    ObjectChunk_Add(w, {o});
    const std::string path = (dir / "vectors.win").string();
    // Passing StartX and StartY puts the instances where the LÖVE script draws its meshes.
    BenchGame_WriteRoomOfInstances(w, kWidth, kHeight, kInstances, StartX, StartY, path);
    return path;
}

void WriteLove(const fs::path& dir) {
    // Each temporary stream closes at the end of its statement, so both scripts are complete on
    // disk before CompareFrames starts the comparison.
    std::ofstream(dir / "conf.lua") << "function love.conf(t)\n  t.window.width = " << kWidth
                                    << "\n  t.window.height = " << kHeight
                                    << "\n  t.window.vsync = 0\n"
                                       "  t.modules.audio = false\n  t.modules.sound = false\n"
                                       "  t.modules.joystick = false\n  t.modules.physics = false\nend\n";
    // The script quits after BENCH_FRAMES frames. Its colour is the 0xFF3080F0 of Disc with red in
    // the lowest byte: 0xF0 / 255 is about 0.94.
    std::ofstream(dir / "main.lua") << "local N, S, R = " << kInstances << ", " << kSegments << ", " << kRadius << "\n"
                                    << "local frames = tonumber(os.getenv('BENCH_FRAMES'))\n"
                                       "local mesh, drawn = nil, 0\n"
                                       "function love.load()\n"
                                       "  local v = {}\n"
                                       "  for i = 0, S - 1 do\n"
                                       "    local a, b = i * 2 * math.pi / S, (i + 1) * 2 * math.pi / S\n"
                                       "    v[#v + 1] = {0, 0}\n"
                                       "    v[#v + 1] = {R * math.cos(a), R * math.sin(a)}\n"
                                       "    v[#v + 1] = {R * math.cos(b), R * math.sin(b)}\n"
                                       "  end\n"
                                       "  mesh = love.graphics.newMesh(v, 'triangles', 'static')\n"
                                       "  love.graphics.setColor(0.94, 0.5, 0.19, 1)\n"
                                       "end\n"
                                       "function love.draw()\n"
                                       "  for i = 0, N - 1 do\n"
                                       "    love.graphics.draw(mesh, (i * 7919) % "
                                    << (kWidth - 32) << ", (i * 104729) % " << (kHeight - 32)
                                    << ")\n"
                                       "  end\n"
                                       "  drawn = drawn + 1\n"
                                       "  if drawn >= frames then love.event.quit() end\n"
                                       "end\n";
}

void CompareFrames(const std::string& self) {
    // The process id keeps two runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("tavell_bench_vectors_" + std::to_string(getpid()));
    fs::create_directories(dir / "love");
    const std::string game = WriteGame(dir);
    WriteLove(dir / "love");
    ComparePlayerWithLove(self, dir, game,
                          "frame of " + std::to_string(kInstances) + " vector discs (" + std::to_string(kSegments) +
                              " triangles each) on the software rasterizer",
                          kShortRun, kLongRun);
}

} // namespace

int main(int argc, char** argv) {
    // Copied before RunAll, which gets argc by pointer along with argv and so can change them.
    const std::string self = argv[0];
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("CPU per drawn disc, vertices captured (vector sprite vs a plain loop writing the same triangles):\n");
    // The names must match the registered ones; the /0 and /1 suffixes are the Arg values that
    // switch the fringe.
    reporter.PrintRatio("no fringe", "BM_VectorSpriteDraw/0", "BM_PlainTriangles");
    reporter.PrintRatio("with fringe", "BM_VectorSpriteDraw/1", "BM_PlainTriangles");
    CompareFrames(fs::absolute(self).string());
    return 0;
}
