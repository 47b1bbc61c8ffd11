// Particles: one update of a system of 100,000 living particles (ageing, motion with gravity and wiggles, size,
// colour over life and alpha) against a plain loop doing the same arithmetic over an array of the same records,
// and the drawing of those particles as built-in shapes into the batch against a plain loop that writes the same
// six vertices per particle. Drawing runs over a context that drops the draw calls themselves, so that what is
// measured is the particles' own CPU work (figures per particle, in one run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/backend/VertexBuilder.h"
#include "bench/BenchGraphics.h"
#include "bench/DrawlessContext.h"
#include "bench/RatioReporter.h"
#include "core/Random.h"
#include "graphics/GR_Draw.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleColour.h"
#include "particles/ParticleShapes.h"

namespace {

constexpr int32_t kParticles = 100000;
constexpr float kDegToRad = 0.017453292f;

// A system on no layer with one emitter holding 100,000 particles that outlive the benchmark.
int32_t MakeSystem() {
    static int32_t system = [] {
        Random_Seed(1);
        const int32_t t = ParticleType_Create();
        CParticleType* type = ParticleType_Get(t);
        type->shape = 1;
        type->size_xmin = type->size_ymin = 0.05f;
        type->size_xmax = type->size_ymax = 0.1f;
        type->size_xincr = type->size_yincr = 0.0001f;
        type->speed_min = 0.5f;
        type->speed_max = 2;
        type->dir_min = 0;
        type->dir_max = 360;
        type->dir_wiggle = 5;
        type->grav_amount = 0.01f;
        type->life_min = type->life_max = 1 << 30;
        type->color_mode = kParticleColour_Two;
        type->colour[0] = 0xFF8040;
        type->colour[1] = 0x4080FF;
        type->alpha1 = 1;
        type->alpha2 = 0.5f;
        type->alpha3 = 0;
        const int32_t s = ParticleSystem_Create(-1, true, nullptr);
        CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(s), ParticleSystem_AddEmitter(s));
        e->xmin = 0;
        e->xmax = 640;
        e->ymin = 0;
        e->ymax = 480;
        ParticleEmitter_Emit(s, 0, t, float(kParticles));
        return s;
    }();
    return system;
}

// The peer: the same fields and the same arithmetic, in a plain array, with the type's settings in locals.
struct PeerParticle {
    int32_t age, life;
    float x, y, speed, direction, angle, xsize, ysize, alpha;
    uint32_t colour, c1, c2, phase;
};

std::vector<PeerParticle>& PeerParticles() {
    static std::vector<PeerParticle> v = [] {
        std::vector<PeerParticle> out;
        const CParticleEmitter* e = ParticleSystem_Get(MakeSystem())->emitters[0];
        for (int32_t i = 0; i < e->particleCount; ++i) {
            const Particle* p = e->particles[i];
            out.push_back({p->age, p->life, p->x, p->y, p->speed, p->direction, p->angle, p->xsize, p->ysize, p->alpha,
                           p->colour, p->colours[0], p->colours[1], p->phase});
        }
        return out;
    }();
    return v;
}

inline float Wave(double n, double period) {
    double t = std::fmod(n, period) / (period / 4);
    if (t > 2) t = 4 - t;
    return float(t - 1);
}

void PeerUpdate(std::vector<PeerParticle>& ps) {
    const float gravity = 0.01f, gravDir = 270, dirWiggle = 5, sizeIncr = 0.0001f;
    const float a1 = 1, a2 = 0.5f, a3 = 0;
    for (PeerParticle& p : ps) {
        if (++p.age >= p.life) continue;
        const float vx = std::cos(p.direction * kDegToRad) * p.speed + std::cos(gravDir * kDegToRad) * gravity;
        const float vy = -std::sin(p.direction * kDegToRad) * p.speed - std::sin(gravDir * kDegToRad) * gravity;
        const float a = std::atan2(vy, vx) * 57.29578f;
        p.direction = a <= 0 ? -a : 360 - a;
        p.direction -= std::floor(p.direction / 360) * 360;
        p.speed = std::sqrt(vx * vx + vy * vy);
        const float dir = p.direction + Wave(double(p.age) + 3.0 * p.phase, 24) * dirWiggle;
        p.x += std::cos(dir * kDegToRad) * p.speed;
        p.y -= std::sin(dir * kDegToRad) * p.speed;
        p.xsize += sizeIncr;
        p.ysize += sizeIncr;
        p.colour = Colour_Merge(p.c1, p.c2, std::fmin(1.0f, float(p.age) / float(p.life)));
        const float t = 2.0f * float(p.age) / float(p.life);
        p.alpha = t < 1 ? (1 - t) * a1 + t * a2 : (t - 1) * a3 + (2 - t) * a2;
    }
}

void BM_ParticleUpdate(benchmark::State& state) {
    const int32_t s = MakeSystem();
    for (auto _ : state) ParticleSystem_Update(s);
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

void BM_PeerUpdate(benchmark::State& state) {
    std::vector<PeerParticle>& ps = PeerParticles();
    for (auto _ : state) {
        PeerUpdate(ps);
        benchmark::DoNotOptimize(ps.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_PeerUpdate)->Unit(benchmark::kMillisecond);

bool DeviceWithShapes() {
    static bool ready = [] {
        if (!BenchGraphics_Start(640, 480) || !Start_Frame()) return false;
        Particle_CreateShapeTextures();
        return Particle_ShapeTexture(1) != nullptr;
    }();
    return ready;
}

using Vertex = GR_BatchVertex24;

// The peer of drawing: one quad of the disk texture per particle, scaled about its centre, in the batch.
void PeerDraw(const std::vector<PeerParticle>& ps) {
    D3DTexture* texture = Particle_ShapeTexture(1);
    for (const PeerParticle& p : ps) {
        auto* v = static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleList, texture, 24, 6));
        const float cx = std::trunc(p.x), cy = std::trunc(p.y), hx = 32 * p.xsize, hy = 32 * p.ysize;
        const uint32_t* c = GR_SetQuadColours(p.colour, p.alpha);
        v[0] = {0, 0, c[0], cx - hx, cy - hy, 0};
        v[1] = {1, 0, c[1], cx + hx, cy - hy, 0};
        v[2] = {1, 1, c[2], cx + hx, cy + hy, 0};
        v[3] = {1, 1, c[2], cx + hx, cy + hy, 0};
        v[4] = {0, 1, c[3], cx - hx, cy + hy, 0};
        v[5] = {0, 0, c[0], cx - hx, cy - hy, 0};
    }
    GR_Batch_Flush();
}

void BM_ParticleDraw(benchmark::State& state) {
    if (!DeviceWithShapes()) {
        state.SkipWithError("no graphics device");
        return;
    }
    const int32_t s = MakeSystem();
    Drawless drawless;
    for (auto _ : state) {
        ParticleSystem_Draw(s, 0xFFFFFF, 1);
        GR_Batch_Flush();
    }
    state.counters["draws/frame"] = double(drawless.context.draws) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond);

void BM_PeerDraw(benchmark::State& state) {
    if (!DeviceWithShapes()) {
        state.SkipWithError("no graphics device");
        return;
    }
    const std::vector<PeerParticle>& ps = PeerParticles();
    Drawless drawless;
    for (auto _ : state) PeerDraw(ps);
    state.counters["draws/frame"] = double(drawless.context.draws) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_PeerDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("per particle, against a plain loop:\n");
    reporter.PrintRatio("update", "BM_ParticleUpdate", "BM_PeerUpdate");
    reporter.PrintRatio("draw", "BM_ParticleDraw", "BM_PeerDraw");
    return 0;
}
