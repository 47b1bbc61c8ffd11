/*
 * Produces the ready-made effects, from explosions to snow, by writing settings into preset
 * particle types and emitting particles of them. Effect_Create leads the way: it makes sure the
 * shared systems and the types exist, works out a time factor and hands over to the function for
 * the kind asked for. The factor scales speeds and growth while lifetimes are divided by it, so an
 * effect covers about the same distance in the same time at a higher frame rate. System and type
 * indices live in one static state that setup fills and the forget functions invalidate.
 */
#include "particles/ParticleEffects.h"

#include <cmath>

#include "core/Random.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleSystem.h"
#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"

namespace {

constexpr int32_t kPresetTypeCount = 35;
// Where each effect's types start in the preset list (the explosion has two per size).
enum : int32_t {
    // Nine groups of three, the explosion's six and one slot each for rain and snow make up the 35
    // of kPresetTypeCount. A new group must extend both.
    kExplosionTypes = 0,
    kRingTypes = 6,
    kEllipseTypes = 9,
    kFireworkTypes = 12,
    kSmokeTypes = 15,
    kRisingSmokeTypes = 18,
    kStarTypes = 21,
    kSparkTypes = 24,
    kFlareTypes = 27,
    kCloudTypes = 30,
    kRainType = 33,
    kSnowType = 34,
};

struct EffectState {
    int32_t below = -1;
    int32_t above = -1;
    // The systems' serials: the game may destroy one and make its own in the freed slot.
    uint64_t belowSerial = 0;
    uint64_t aboveSerial = 0;
    int32_t types[kPresetTypeCount] = {};
    // While false, the numbers in types must not be used; the next Effect_SetupPresets creates a
    // new set.
    bool typesMade = false;
};
EffectState s_effects;

// 0 small, 1 medium, 2 large (every value but 0 and 2 is medium).
int32_t SizeIndex(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// Turns a lifetime n into whole steps at time factor f: 15 at 0.5 gives 30. In the default
// rounding mode halves go to the even number, so 25 at 2 gives 12.
double L(double n, double f) { return std::nearbyint(n / f); }

// Dividing by 2 to the power of 32 keeps the result below 1 even for the largest 32-bit number.
double Unit() { return Random_Next() / 4294967296.0; }

// The settings every preset writes first, then the ones it lists.
CParticleType* Prepare(int32_t preset, int32_t shape) {
    // The type may no longer exist. Callers must test for null and then leave out that part of the
    // effect.
    CParticleType* t = ParticleType_Get(s_effects.types[preset]);
    if (!t) return nullptr;
    // Drawing prefers a valid sprite to a shape, so the sprite has to be cleared for the shape to
    // show.
    t->sprite = -1;
    t->shape = shape;
    return t;
}
// Both axes get the same range. The ellipse and the cloud get their flat form from yscale, which
// this leaves alone.
void Size(CParticleType* t, float min, float max, float incr) {
    t->size_xmin = t->size_ymin = min;
    t->size_xmax = t->size_ymax = max;
    t->size_xincr = t->size_yincr = incr;
    t->size_xwiggle = t->size_ywiggle = 0;
}
void AnyAngle(CParticleType* t) {
    t->ang_min = 0;
    t->ang_max = 360;
    t->ang_incr = t->ang_wiggle = 0;
    t->ang_relative = 0;
}
void Direction(CParticleType* t, float min, float max, float wiggle = 0) {
    t->dir_min = min;
    t->dir_max = max;
    t->dir_incr = 0;
    t->dir_wiggle = wiggle;
}
void Speed(CParticleType* t, float min, float max, float incr) {
    t->speed_min = min;
    t->speed_max = max;
    t->speed_incr = incr;
    t->speed_wiggle = 0;
}
void Alpha(CParticleType* t, float a1, float a2, float a3) {
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
}
void Life(CParticleType* t, double min, double max) {
    t->life_min = Particle_TruncToInt32(min);
    t->life_max = Particle_TruncToInt32(max);
}

// The index while it still names the system made for it, else -1.
int32_t Live(int32_t index, uint64_t serial) { return ParticleSystem_GetSame(index, serial) ? index : -1; }

uint64_t SerialOf(int32_t index) {
    const CParticleSystem* ps = ParticleSystem_Get(index);
    return ps ? ps->serial : 0;
}

// Combines 20 coloured particles that fly out in all directions and slow down with one black
// particle that grows twice as fast. At medium size a factor of 1 gives speed 4 and 12 to 17 steps
// of life; a factor of 0.5 gives speed 2 and 24 to 34 steps.
void Explosion(int32_t s, float x, float y, int32_t size, uint32_t colour, double f) {
    const int32_t k = SizeIndex(size);
    const float sizes[3] = {0.1f, 0.3f, 0.4f}, incr1[3] = {0.05f, 0.1f, 0.2f}, incr2[3] = {0.1f, 0.2f, 0.4f};
    const float speed[3] = {2, 4, 7}, slow[3] = {-0.1f, -0.18f, -0.2f};
    const double lifeMin[3] = {10, 12, 15}, lifeMax[3] = {15, 17, 20}, life2[3] = {15, 17, 20};
    if (CParticleType* t = Prepare(kExplosionTypes + 2 * k, 10)) {
        Size(t, sizes[k], sizes[k], float(incr1[k] * f));
        AnyAngle(t);
        Direction(t, 0, 360);
        Speed(t, float(speed[k] * f), float(speed[k] * f), float(slow[k] * f));
        Alpha(t, 0.6f, 0.3f, 0);
        Life(t, L(lifeMin[k], f), L(lifeMax[k], f));
        ParticleSystem_CreateParticles(s, x, y, s_effects.types[kExplosionTypes + 2 * k], colour, 20);
    }
    if (CParticleType* t = Prepare(kExplosionTypes + 2 * k + 1, 10)) {
        Size(t, sizes[k], sizes[k], float(incr2[k] * f));
        AnyAngle(t);
        Alpha(t, 0.8f, 0.4f, 0);
        Life(t, L(life2[k], f), L(life2[k], f));
        ParticleSystem_CreateParticles(s, x, y, s_effects.types[kExplosionTypes + 2 * k + 1], 0, 1);
    }
}

// One particle grows from size 0 while it fades out. A medium ring at factor 1 gains 0.25 a step
// over 13 to 15 steps, ending at about 3.25 to 3.75. The ellipse flag also picks the row of incr.
void RingOrEllipse(int32_t s, float x, float y, int32_t size, uint32_t colour, double f, bool ellipse) {
    const int32_t k = SizeIndex(size);
    const float incr[2][3] = {{0.15f, 0.25f, 0.4f}, {0.2f, 0.35f, 0.6f}};
    const double lifeMin[3] = {10, 13, 18}, lifeMax[3] = {12, 15, 20};
    const int32_t preset = (ellipse ? kEllipseTypes : kRingTypes) + k;
    CParticleType* t = Prepare(preset, 6);
    if (!t) return;
    Size(t, 0, 0, float(incr[ellipse][k] * f));
    Alpha(t, 1, 0.5f, 0);
    Life(t, L(lifeMin[k], f), L(lifeMax[k], f));
    if (ellipse) {
        t->xscale = 1;
        t->yscale = 0.5f;
    }
    ParticleSystem_CreateParticles(s, x, y, s_effects.types[preset], colour, 1);
}

void Firework(int32_t s, float x, float y, int32_t size, uint32_t colour, double f) {
    const int32_t k = SizeIndex(size);
    const float speed[3] = {3, 6, 8}, gravity[3] = {0.1f, 0.15f, 0.17f};
    const double lifeMin[3] = {15, 20, 30}, lifeMax[3] = {25, 30, 40};
    const int32_t count[3] = {75, 150, 250};
    CParticleType* t = Prepare(kFireworkTypes + 1, 8);
    if (!t) return;
    Size(t, 0.1f, 0.2f, 0);
    Direction(t, 0, 360);
    // The wide speed range, 0.5 to 8 at large size and factor 1, spreads the particles over the
    // whole disc instead of leaving a thin ring.
    Speed(t, float(0.5 * f), float(speed[k] * f), 0);
    Alpha(t, 1, 0.7f, 0.4f);
    t->grav_amount = float(gravity[k] * f);
    // Gravity pulls downwards at 270, opposite to the 90 that rising smoke moves along.
    t->grav_dir = 270;
    Life(t, L(lifeMin[k], f), L(lifeMax[k], f));
    ParticleSystem_CreateParticles(s, x, y, s_effects.types[kFireworkTypes + 1], colour, count[k]);
}

void Smoke(int32_t s, float x, float y, int32_t size, uint32_t colour, double f, bool rising) {
    const int32_t k = SizeIndex(size);
    const float sizeMin[3] = {0.2f, 0.4f, 0.4f}, sizeMax[3] = {0.4f, 0.7f, 1.0f};
    const double life[3] = {25, 30, 50};
    const int32_t d[3] = {5, 15, 30}, count[3] = {6, 11, 16};
    const float speedMin[3] = {3, 5, 6}, speedMax[3] = {4, 6, 7};
    const int32_t preset = (rising ? kRisingSmokeTypes : kSmokeTypes) + k;
    CParticleType* t = Prepare(preset, 10);
    if (!t) return;
    // The negative growth makes the puffs shrink as they fade.
    Size(t, sizeMin[k], sizeMax[k], float(-0.01 * f));
    Alpha(t, 0.4f, 0.2f, 0);
    Life(t, L(life[k], f), L(life[k], f));
    if (rising) {
        Direction(t, 90, 90);
        Speed(t, float(speedMin[k] * f), float(speedMax[k] * f), 0);
    }
    // Offsets are whole numbers from -d to d - 1: at medium size d is 15, the span is 30, and a
    // remainder of 0 to 29 gives -15 to 14.
    const uint32_t span = uint32_t(2 * d[k]);
    for (int32_t i = 0; i < count[k]; ++i) {
        // The numbers are drawn into variables first because the language does not fix the order
        // in which arguments are evaluated. The first goes to y, the second to x.
        const uint32_t r1 = Random_Next(), r2 = Random_Next();
        ParticleSystem_CreateParticles(s, x - float(d[k]) + float(r2 % span), y - float(d[k]) + float(r1 % span),
                                       s_effects.types[preset], colour, 1);
    }
}

// Shared by star, spark and flare. The increment is matched to the life: a medium one at factor 1
// starts at 0.75 and loses 0.03 a step, reaching 0 after 25 steps, exactly its lifetime. Changing
// one of these values calls for changing the others.
void Flash(int32_t s, float x, float y, int32_t size, uint32_t colour, double f, int32_t first, int32_t shape) {
    const int32_t k = SizeIndex(size);
    float sizeMin[3] = {0.4f, 0.75f, 1.2f}, sizeMax[3] = {0.4f, 0.75f, 1.2f};
    if (first == kStarTypes) sizeMax[0] = 0.3f;
    const float incr[3] = {-0.02f, -0.03f, -0.04f};
    const double life[3] = {20, 25, 30};
    CParticleType* t = Prepare(first + k, shape);
    if (!t) return;
    Size(t, sizeMin[k], sizeMax[k], float(incr[k] * f));
    AnyAngle(t);
    Life(t, L(life[k], f), L(life[k], f));
    ParticleSystem_CreateParticles(s, x, y, s_effects.types[first + k], colour, 1);
}

void Cloud(int32_t s, float x, float y, int32_t size, uint32_t colour, double f) {
    const int32_t k = SizeIndex(size);
    const float sizes[3] = {2, 4, 8};
    CParticleType* t = Prepare(kCloudTypes + k, 10);
    if (!t) return;
    Size(t, sizes[k], sizes[k], 0);
    t->xscale = 1;
    t->yscale = 0.5f;
    // The cloud starts and ends invisible, with 0.3 as its middle alpha, so it neither pops in nor
    // cuts off.
    Alpha(t, 0, 0.3f, 0);
    Life(t, L(100, f), L(100, f));
    ParticleSystem_CreateParticles(s, x, y, s_effects.types[kCloudTypes + k], colour, 1);
}

// Takes no position: particles start at random places above the current room, so nothing happens
// without one. The size chooses how many are made per call.
void Weather(int32_t s, int32_t size, uint32_t colour, double f, bool snow) {
    CRoom* room = Room_Current();
    if (!room) return;
    const int32_t k = SizeIndex(size);
    CParticleType* t = Prepare(snow ? kSnowType : kRainType, snow ? 13 : 3);
    if (!t) return;
    int32_t count;
    if (snow) {
        Size(t, 0.1f, 0.25f, 0);
        Alpha(t, 0.6f, 0.6f, 0.6f);
        AnyAngle(t);
        Speed(t, float(2.5 * f), float(3 * f), 0);
        Direction(t, 240, 300, 20);
        // The life follows the room's height so that flakes reach the bottom. A height of 800 at
        // factor 1 gives 400 steps; at speed 2.5 and 30 degrees off vertical that is about 866
        // down, wiggle aside, more than the 830 from the highest start.
        const double life = std::nearbyint(room->height * 0.5 / f);
        Life(t, life, life);
        const int32_t n[3] = {1, 3, 7};
        count = n[k];
    } else {
        Size(t, 0.2f, 0.3f, 0);
        t->ang_min = t->ang_max = t->ang_incr = t->ang_wiggle = 0;
        // Drawing adds the direction to the angle, so the drops point along their fall.
        t->ang_relative = 1;
        Speed(t, float(7 * f), float(7 * f), 0);
        Direction(t, 260, 260);
        Alpha(t, 0.4f, 0.4f, 0.4f);
        // Rain is faster and needs less time: 800 high at factor 1 gives 160 steps of 7, or 1120
        // units.
        const double life = std::nearbyint(room->height * 0.2 / f);
        Life(t, life, life);
        const int32_t n[3] = {2, 5, 9};
        count = n[k];
    }
    for (int32_t i = 0; i < count; ++i) {
        const double u1 = Unit(), u2 = Unit();
        // Starts from 30 to 10 above the room's top edge, so particles do not appear in plain
        // view.
        const float y = float(20 * u1 - 30);
        // In a room 1000 wide, rain starts between 0 and 1200 and snow between -60 and 1140.
        const float x = snow ? float(room->width * 1.2 * u2 - 60) : float(room->width * 1.2 * u2);
        ParticleSystem_CreateParticles(s, x, y, s_effects.types[snow ? kSnowType : kRainType], colour, 1);
    }
}

} // namespace

// Gives -1 once the system is gone, even if another has taken its slot, so effects do not end up
// in a system the game made itself.
int32_t Effect_SystemBelow() { return Live(s_effects.below, s_effects.belowSerial); }
int32_t Effect_SystemAbove() { return Live(s_effects.above, s_effects.aboveSerial); }

// The factor is relative to 30 steps a second: a speed of 60 gives 0.5. If the game asks for 120
// but only 60 are measured, 120 is at least 1.2 times 60, so the measured rate decides and the
// result is again 0.5.
double Effect_TimeFactor() {
    const double speed = Particle_GameSpeed(), fps = Particle_MeasuredFps();
    // The speed is truncated before the test, so 30.9 still counts as 30. Returning here also
    // keeps zero out of both divisions.
    if (int64_t(speed) < 31 || fps < 31) return 1.0;
    if (speed >= 1.2 * fps) return 30.0 / fps;
    return 30.0 / speed;
}

// Can be called before every effect: a system or the set of types is made only when it is missing.
void Effect_SetupPresets() {
    if (Effect_SystemBelow() == -1) {
        CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
        // An element that finds no place goes back to the pool, and the pointer is cleared so that
        // the system is not created with a freed element.
        if (Layer_AddElementAtDepth(0, e) == -1) {
            LayerElementPool_Free(e);
            e = nullptr;
        }
        s_effects.below = ParticleSystem_Create(-1, true, e);
        s_effects.belowSerial = SerialOf(s_effects.below);
        // A larger depth lies further back, so 50 puts this system behind and -15000 puts the
        // other in front.
        ParticleSystem_SetDepth(s_effects.below, 50);
    }
    if (Effect_SystemAbove() == -1) {
        CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
        CRoom* room = Room_Current();
        bool placed = false;
        if (room) {
            CLayer* layer = Room_FindLayerAtDepth(room, 0, true);
            if (!layer) layer = Room_CreateDynamicLayer(room, 0);
            placed = Layer_AddElement(room, layer, e, true) != -1;
        }
        if (!placed) {
            LayerElementPool_Free(e);
            e = nullptr;
        }
        s_effects.above = ParticleSystem_Create(-1, true, e);
        s_effects.aboveSerial = SerialOf(s_effects.above);
        ParticleSystem_SetDepth(s_effects.above, -15000);
    }
    if (!s_effects.typesMade) {
        for (int32_t& t : s_effects.types) t = ParticleType_Create();
        s_effects.typesMade = true;
    }
}

// The system can be any the caller chooses, not just the two shared ones. An unknown kind emits
// nothing, though the setup has run by then.
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    Effect_SetupPresets();
    const double f = Effect_TimeFactor();
    switch (kind) {
    case kEffect_Explosion: Explosion(system, x, y, size, colour, f); break;
    case kEffect_Ring: RingOrEllipse(system, x, y, size, colour, f, false); break;
    case kEffect_Ellipse: RingOrEllipse(system, x, y, size, colour, f, true); break;
    case kEffect_Firework: Firework(system, x, y, size, colour, f); break;
    case kEffect_Smoke: Smoke(system, x, y, size, colour, f, false); break;
    case kEffect_RisingSmoke: Smoke(system, x, y, size, colour, f, true); break;
    case kEffect_Star: Flash(system, x, y, size, colour, f, kStarTypes, 4); break;
    case kEffect_Spark: Flash(system, x, y, size, colour, f, kSparkTypes, 9); break;
    case kEffect_Flare: Flash(system, x, y, size, colour, f, kFlareTypes, 8); break;
    case kEffect_Cloud: Cloud(system, x, y, size, colour, f); break;
    case kEffect_Rain: Weather(system, size, colour, f, false); break;
    case kEffect_Snow: Weather(system, size, colour, f, true); break;
    default: break;
    }
}

// Belongs with emptying the type table: otherwise effects would write their settings through
// indices that no longer name the presets.
void Effect_ForgetPresetTypes() { s_effects.typesMade = false; }

// Destroys nothing; it drops the indices, and the next Effect_SetupPresets makes new systems.
void Effect_ForgetSystems() { s_effects.below = s_effects.above = -1; }

// Effect particles do not carry over into the new room, but the systems stay. Before the first
// effect both indices are -1 and are passed on as such.
void ParticleSystem_RoomBegin() {
    ParticleSystem_ClearParticles(Effect_SystemBelow());
    ParticleSystem_ClearParticles(Effect_SystemAbove());
}
