// The life of a particle: birth from its type, emission over regions, emitter timers, and one update of a system
// (ageing, death, spawning, motion with gravity and wiggles, size, colour, alpha and image). Every random value
// comes from the one random generator, in a fixed order, so a seed reproduces the same particles.
#include <algorithm>
#include <cmath>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleColour.h"
#include "script/Error.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr float kDegToRad = 0.017453292f;
// Particle arrays grow with this margin so that streams do not reallocate on every emission.
constexpr int32_t kParticleArrayMargin = 100;

inline double Unit() { return Random_Next() / kTwoTo32; }

// A value from min to max, or min when the range is empty or reversed (no draw is made then).
inline float RandomRange(float min, float max) {
    return max > min ? min + float(Random_Real(1.0)) * (max - min) : min;
}

// The sign and magnitude rule of spawn counts: a negative n spawns one with a chance of 1 in |n|.
int32_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    const double u = Unit();
    return int64_t(double(-int64_t(n)) * u) == 0 ? 1 : 0;
}

bool EnsureCapacity(CParticleEmitter* e, int32_t extra) {
    if (e->particleCapacity > e->particleCount + extra) return true;
    // At least the margin beyond what is needed, and half again the capacity, so that a large burst made of many
    // small additions (spawning) does not copy the array at every hundredth particle.
    const int64_t wanted = std::max(int64_t(e->particleCount) + extra + kParticleArrayMargin,
                                    int64_t(e->particleCapacity) + e->particleCapacity / 2);
    if (wanted > INT32_MAX / 2) return false;
    auto* grown = static_cast<Particle**>(MemoryManager::Realloc(e->particles, uint64_t(wanted) * sizeof(Particle*)));
    if (!grown) return false;
    for (int64_t i = e->particleCapacity; i < wanted; ++i) grown[i] = nullptr;
    e->particles = grown;
    e->particleCapacity = int32_t(wanted);
    return true;
}

double TimerStep(int32_t unit) {
    if (unit == kTimeUnit_Frames) return 1.0;
    const int64_t dt = g_ParticleHooks.deltaTime ? g_ParticleHooks.deltaTime() : 0;
    return double(float(double(dt) * 0.000001));
}

double ResetTimer(double min, double max, int32_t unit) {
    const double lo = std::fmin(min, max), hi = std::fmax(min, max), range = hi - lo;
    if (range == 0) return lo;
    if (unit == kTimeUnit_Frames) {
        const uint32_t m = uint32_t(std::fmin(std::fabs(std::trunc(range)), 4294967295.0));
        if (m == 0) return lo; // a range below one frame: the lower bound
        return lo + double(Random_Next() % m);
    }
    return lo + Random_Real(range);
}

} // namespace

float Particle_RandomDistributed(float min, float max, int32_t distribution) {
    const float range = max - min;
    if (!(range > 0)) return min;
    if (distribution == kDistribution_Gaussian || distribution == kDistribution_InverseGaussian) {
        double g, p;
        do {
            g = (Unit() - 0.5) * 6;
            p = Unit();
        } while (!(std::exp(-g * g / 2) > p));
        if (distribution == kDistribution_Gaussian) return float(min + (g + 3) / 6 * range);
        if (g < 0) g += 6;
        return float(min + g / 6 * range);
    }
    return min + float(Random_Real(1.0)) * range;
}

void Particle_UpdateColour(Particle* p) {
    const uint32_t* c = p->colours;
    if (p->age > 0 && p->life > 0) {
        switch (p->color_mode) {
        case kParticleColour_One: p->colour = c[0]; break;
        case kParticleColour_Two:
            p->colour = Colour_Merge(c[0], c[1], std::fmin(1.0f, float(p->age) / float(p->life)));
            break;
        case kParticleColour_Three: {
            const float t = std::fmin(2.0f, 2.0f * float(p->age) / float(p->life));
            p->colour = t < 1 ? Colour_Merge(c[0], c[1], t) : Colour_Merge(c[1], c[2], t - 1);
            break;
        }
        default: break;
        }
        return;
    }
    switch (p->color_mode) {
    case kParticleColour_One:
    case kParticleColour_Two:
    case kParticleColour_Three: p->colour = c[0]; break;
    case kParticleColour_RGB: {
        // Colour values are stored as given: a value past 255 keeps its low 8 bits.
        auto channel = [](uint32_t lo, uint32_t hi) {
            return uint32_t(int64_t(Particle_RandomDistributed(float(lo), float(hi), 0))) & 0xFF;
        };
        const uint32_t r = channel(c[0], c[1]), g = channel(c[2], c[3]), b = channel(c[4], c[5]);
        p->colour = r + g * 256 + b * 65536;
        break;
    }
    case kParticleColour_HSV: {
        auto channel = [](uint32_t lo, uint32_t hi) {
            const int64_t v = int64_t(Particle_RandomDistributed(float(lo), float(hi), 0));
            return float(v < 0 ? 0 : v > 255 ? 255 : v);
        };
        const float h = channel(c[0], c[1]), s = channel(c[2], c[3]), v = channel(c[4], c[5]);
        p->colour = Colour_FromHSV(h, s, v);
        break;
    }
    case kParticleColour_Mix: p->colour = Colour_Merge(c[0], c[1], float(Random_Real(1.0))); break;
    default: break;
    }
}

void Particle_Init(CParticleSystem* ps, float x, float y, int32_t type, Particle* p) {
    const CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->alive = 1;
    p->type = type;
    p->speed = RandomRange(t->speed_min, t->speed_max);
    p->direction = RandomRange(t->dir_min, t->dir_max);
    p->angle = RandomRange(t->ang_min, t->ang_max);
    p->age = 0;
    // In double: a float would round a draw close to 1 up to the maximum, and lives past 2^24 to other lives.
    p->life = t->life_max > t->life_min
                  ? Particle_TruncToInt32(double(t->life_min) +
                                          Random_Real(1.0) * double(int64_t(t->life_max) - t->life_min))
                  : t->life_min;
    p->color_mode = t->color_mode;
    for (int k = 0; k < 6; ++k) p->colours[k] = t->colour[k];
    Particle_UpdateColour(p);
    p->alpha = t->alpha1;
    const float u = float(Unit());
    p->xsize = t->size_xmin + u * (t->size_xmax - t->size_xmin);
    p->ysize = t->size_ymin + u * (t->size_ymax - t->size_ymin);
    p->startImage = t->random ? int32_t(Random_Next() % 10000) : t->frame;
    p->image = float(p->startImage);
    if (ps && ps->global_space)
        p->direction += float(std::atan2(ps->transform(1, 0), ps->transform(0, 0)) * 57.29577951308232);
    p->phase = Random_Next() % 100000;
}

void ParticleEmitter_AddParticles(CParticleSystem* ps, CParticleEmitter* e, float x, float y, int32_t type,
                                  int32_t count, bool setColour, uint32_t colour) {
    if (!e || count < 1 || !ParticleType_Exists(type)) return;
    if (!EnsureCapacity(e, count)) return;
    for (int32_t i = 0; i < count; ++i) {
        Particle*& slot = e->particles[e->particleCount];
        if (!slot) slot = static_cast<Particle*>(MemoryManager::Alloc(sizeof(Particle), __FILE__, __LINE__, true));
        if (!slot) return;
        Particle_Init(ps, x, y, type, slot);
        if (setColour) {
            slot->color_mode = kParticleColour_One;
            slot->colours[0] = colour;
            slot->colour = colour;
        }
        ++e->particleCount;
    }
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t count) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        g_DebugConsole.Output("part_particles_create :: particle system does not exist!");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_DebugConsole.Output("part_particles_create :: particle type does not exist!");
        return;
    }
    int32_t target = -1;
    for (int32_t i = 0; i < ps->emitterCount && target < 0; ++i)
        if (ps->emitters[i] && ps->emitters[i]->inUse && ps->emitters[i]->enabled) target = i;
    if (target < 0) target = ParticleSystem_AddEmitter(system);
    if (target < 0) return;
    ParticleEmitter_AddParticles(ps, ps->emitters[target], x, y, type, count, true, colour);
}

void ParticleEmitter_EmitRegion(CParticleSystem* ps, CParticleEmitter* e, float x, float y, float width, float height,
                                int32_t shape, int32_t distribution, int32_t type, float number) {
    if (!ps || !e) return;
    double n = number;
    if (!(n == n)) return;
    if (e->relative) n = double(width) * double(height) * double(number) * 0.00003;
    if (!(n == n)) return; // an infinite region times 0
    if (n < 0) {
        const uint32_t m = uint32_t(std::fmin(std::fabs(std::trunc(n)), 4294967295.0));
        if (m == 0) return; // a chance above -1 divides by nothing: emit nothing
        if (Random_Next() % m != 0) return;
        n = 1;
    }
    double whole = std::trunc(n);
    if (whole > double(INT32_MAX / 4)) whole = double(INT32_MAX / 4);
    int32_t k = int32_t(whole);
    const double fraction = n - std::trunc(n);
    if (fraction > 0 && !(Unit() > fraction)) ++k;
    if (k <= 0 || !ParticleType_Exists(type)) return;
    if (!EnsureCapacity(e, k)) return;
    float ox = x, oy = y, ux = width, uy = 0, vx = 0, vy = height;
    if (ps->global_space) {
        const Matrix& t = ps->transform;
        const float X = x + ps->x, Y = y + ps->y;
        ox = X * t(0, 0) + Y * t(1, 0) + t(3, 0);
        oy = X * t(0, 1) + Y * t(1, 1) + t(3, 1);
        ux = width * t(0, 0);
        uy = width * t(0, 1);
        vx = height * t(1, 0);
        vy = height * t(1, 1);
    }
    for (int32_t i = 0; i < k;) {
        float u = Particle_RandomDistributed(0, 1, distribution);
        float v = Particle_RandomDistributed(0, 1, distribution);
        if (distribution == kDistribution_InverseGaussian && shape != kEmitterShape_Line) {
            const double p = Unit(), q = Unit();
            if (p < 0.5) u = float(q);
            else v = float(q);
        }
        if (shape == kEmitterShape_Ellipse && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
        if (shape == kEmitterShape_Diamond && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
        if (shape == kEmitterShape_Line) v = u;
        ParticleEmitter_AddParticles(ps, e, ox + u * ux + v * vx, oy + u * uy + v * vy, type, 1, false, 0);
        ++i;
    }
}

void ParticleEmitter_Emit(int32_t system, int32_t emitter, int32_t type, float number) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    CParticleEmitter* e = ParticleSystem_GetEmitter(ps, emitter);
    if (!e || !e->inUse || !e->enabled) return;
    ParticleEmitter_EmitRegion(ps, e, e->xmin, e->ymin, e->xmax - e->xmin, e->ymax - e->ymin, e->shape,
                               e->distribution, type, number);
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, float number) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        g_DebugConsole.Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    CParticleEmitter* e = ParticleSystem_GetEmitter(ps, emitter);
    if (!e) {
        g_DebugConsole.Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    e->particleType = type;
    e->number = number;
}

void ParticleEmitter_ResetDelay(CParticleEmitter* e) {
    if (e) e->delayRemaining = ResetTimer(e->delay_min, e->delay_max, e->delay_unit);
}

void ParticleEmitter_ResetInterval(CParticleEmitter* e) {
    if (e) e->intervalRemaining = ResetTimer(e->interval_min, e->interval_max, e->interval_unit);
}

void ParticleSystem_SpawnOnStepAndDeath(int32_t system, int32_t emitter) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    CParticleEmitter* e = ParticleSystem_GetEmitter(ps, emitter);
    if (!e) return;
    // Particles spawned here are processed in this same pass, but one generation only: those spawned by particles
    // born in this pass wait for the next update, so that types that spawn each other (or a type that spawns
    // itself on death with a life of 1) cannot keep one pass running for ever.
    auto ageOne = [&](int32_t i) {
        Particle* p = e->particles[i];
        ++p->age;
        const float px = p->x, py = p->y;
        const int32_t ownType = p->type;
        if (p->age >= p->life) {
            p->alive = 0;
            if (const CParticleType* t = ParticleType_Get(ownType)) {
                const int32_t n = SpawnCount(t->death_number);
                if (n > 0) ParticleEmitter_AddParticles(ps, e, px, py, t->death_type, n, false, 0);
            }
            return;
        }
        if (const CParticleType* t = ParticleType_Get(ownType)) {
            const int32_t n = SpawnCount(t->step_number);
            if (n > 0) {
                if (t->step_type == ownType) {
                    Error_Raise("Error: a particle cannot spawn another of the same type");
                } else {
                    ParticleEmitter_AddParticles(ps, e, px, py, t->step_type, n, false, 0);
                }
            }
        }
    };
    // Survivors' records move down over the dead ones, so the slots stay in age order without a sort.
    auto removeDead = [e] {
        int32_t alive = 0;
        for (int32_t i = 0; i < e->particleCount; ++i) {
            Particle* p = e->particles[i];
            if (!p->alive) continue;
            if (alive != i) *e->particles[alive] = *p;
            ++alive;
        }
        e->particleCount = alive;
    };
    try {
        for (int32_t generation = 0, begin = 0; generation < 2; ++generation) {
            const int32_t end = e->particleCount;
            for (int32_t i = begin; i < end; ++i) ageOne(i);
            begin = end;
        }
    } catch (...) {
        // The same-type error ends the pass as a script exception: the particles that died before it still go,
        // or a later update would age them again and spawn their death particles once more.
        removeDead();
        throw;
    }
    removeDead();
}

void ParticleSystem_MoveParticles(int32_t system, int32_t emitter) {
    CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
    if (!e) return;
    // The gravity vector of the type met last: particles of one emitter mostly share their type.
    const CParticleType* gravityOf = nullptr;
    float gx = 0, gy = 0;
    for (int32_t i = 0; i < e->particleCount; ++i) {
        Particle* p = e->particles[i];
        const CParticleType* t = ParticleType_Get(p->type);
        if (!t) continue;
        if (t != gravityOf) {
            gx = std::cos(t->grav_dir * kDegToRad) * t->grav_amount;
            gy = std::sin(t->grav_dir * kDegToRad) * t->grav_amount;
            gravityOf = t;
        }
        p->xprevious = p->x;
        p->yprevious = p->y;
        p->speed += t->speed_incr;
        if (p->speed < 0) p->speed = 0;
        p->direction += t->dir_incr;
        p->angle += t->ang_incr;
        if (t->grav_amount != 0) {
            const float vx = std::cos(p->direction * kDegToRad) * p->speed + gx;
            const float vy = -std::sin(p->direction * kDegToRad) * p->speed - gy;
            if (vx != 0) {
                const float a = std::atan2(vy, vx) * 57.29578f;
                p->direction = a <= 0 ? -a : 360 - a;
            } else if (vy > 0) {
                p->direction = 270;
            } else if (vy < 0) {
                p->direction = 90;
            }
            p->direction -= std::floor(p->direction / 360) * 360;
            p->speed = std::sqrt(vx * vx + vy * vy);
        }
        const float dir = p->direction + Particle_WiggleBy(t->dir_wiggle, double(p->age) + 3.0 * p->phase, 24);
        const float speed = p->speed + Particle_WiggleBy(t->speed_wiggle, double(p->age) + 4.0 * p->phase, 20);
        p->x += std::cos(dir * kDegToRad) * speed;
        p->y -= std::sin(dir * kDegToRad) * speed;
    }
}

void ParticleSystem_UpdateAppearance(int32_t system, int32_t emitter) {
    CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
    if (!e) return;
    for (int32_t i = 0; i < e->particleCount; ++i) {
        Particle* p = e->particles[i];
        const CParticleType* t = ParticleType_Get(p->type);
        if (!t) continue;
        p->xsize = std::fmax(0.0f, p->xsize + t->size_xincr);
        p->ysize = std::fmax(0.0f, p->ysize + t->size_yincr);
        Particle_UpdateColour(p);
        const float f = p->life > 0 ? 2.0f * float(p->age) / float(p->life) : 1.0f;
        p->alpha = f < 1 ? (1 - f) * t->alpha1 + f * t->alpha2 : (f - 1) * t->alpha3 + (2 - f) * t->alpha2;
        if (!Sprite_Exists(t->sprite)) continue;
        bool skeleton = false;
        const int32_t frames = Sprite_GetFrames(t->sprite, &skeleton);
        if (!skeleton && frames < 1) continue;
        if (!t->animate) {
            p->image = float(p->startImage);
        } else if (t->stretch) {
            // A skeleton sprite's image counts seconds: its first animation is spread over the particle's life.
            const float length = skeleton ? SkeletonSprite_FirstAnimationDuration(Sprite_Data(t->sprite)->skeleton)
                                          : float(frames);
            if (p->life > 0) p->image = float(p->startImage) + float(p->age) * length / float(p->life);
        } else {
            p->image += skeleton ? float(1.0 / Particle_GameSpeed()) : 1.0f;
        }
    }
}

void ParticleSystem_Update(int32_t system) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        CParticleEmitter* e = ps->emitters[i];
        if (!e || !e->enabled || (!e->inUse && !e->dying)) continue;
        ParticleSystem_SpawnOnStepAndDeath(system, i);
        ParticleSystem_MoveParticles(system, i);
        ParticleSystem_UpdateAppearance(system, i);
        // A script error above may have destroyed the system.
        ps = ParticleSystem_Get(system);
        if (!ps || i >= ps->emitterCount) return;
        e = ps->emitters[i];
        if (e->delayRemaining > 0) {
            e->delayRemaining -= TimerStep(e->delay_unit);
            if (e->delayRemaining <= 0) ParticleEmitter_Emit(system, i, e->particleType, e->number);
            continue;
        }
        if (e->mode != kEmitterMode_Burst) {
            e->intervalRemaining -= TimerStep(e->interval_unit);
            if (e->intervalRemaining <= 0) {
                ParticleEmitter_Emit(system, i, e->particleType, e->number);
                ParticleEmitter_ResetInterval(e);
            }
        }
        if (e->particleCount == 0) e->dying = 0;
    }
}
