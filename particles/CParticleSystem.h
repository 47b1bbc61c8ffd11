#pragma once
// Particle systems, their emitters and the particles the emitters own. Systems live in one global table whose
// slot index is the script-visible id ("particle_system_instance"); an emitter's id is its slot in its system's
// emitter array ("particle_emitter"). Every system belongs to one particle-system element of the current room,
// which decides when it is drawn; systems are destroyed at room end unless they are persistent.
//
//   int32_t s = ParticleSystem_Create(-1, true, element);    // element placed by the caller
//   int32_t e = ParticleSystem_AddEmitter(s);
//   ParticleEmitter_AddParticles(sys, sys->emitters[e], x, y, type, 10, false, 0);
//   ParticleSystem_Update(s);                                 // one update: age, spawn, move, appearance, timers
#include <cstdint>

#include "core/Matrix.h"

struct CLayerParticleSystemElement;

struct Particle {
    uint8_t alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xprevious, yprevious;
    float speed;
    float direction;
    float angle;
    int32_t color_mode;
    uint32_t colours[6];
    uint32_t colour;
    float alpha;
    float xsize, ysize;
    int32_t startImage;
    float image; // the sprite's image; for a skeleton sprite, seconds into its animation
    uint32_t phase;
};

struct CParticleEmitter {
    int32_t particleCapacity;
    Particle** particles;
    int32_t particleCount;
    uint8_t inUse;
    uint8_t dying;
    const char* name;
    uint8_t enabled;
    int32_t mode;
    float number;
    uint8_t relative;
    double delay_min, delay_max;
    double delayRemaining;
    int32_t delay_unit;
    double interval_min, interval_max;
    double intervalRemaining;
    int32_t interval_unit;
    float xmin, xmax, ymin, ymax;
    int32_t distribution;
    int32_t shape;
    int32_t particleType;
};

struct CParticleSystem {
    int32_t assetIndex;
    int32_t emitterCapacity;
    CParticleEmitter** emitters;
    int32_t emitterCount;
    uint8_t oldtonew;
    float depth;
    float x, y;
    uint8_t automaticUpdate;
    uint8_t automaticDraw;
    uint32_t colour;
    float alpha;
    float angle;
    uint8_t global_space;
    Matrix transform;
    int32_t elementId;
    uint8_t destroyAtRoomEnd;
    uint64_t serial;  // unique to this system: one made later in the same slot has another
};

// Emitter modes, region shapes, distributions and the time unit of frames.
enum : int32_t { kEmitterMode_Stream = 0, kEmitterMode_Burst = 1 };
enum : int32_t { kEmitterShape_Rectangle = 0, kEmitterShape_Ellipse = 1, kEmitterShape_Diamond = 2, kEmitterShape_Line = 3 };
enum : int32_t { kDistribution_Linear = 0, kDistribution_Gaussian = 1, kDistribution_InverseGaussian = 2 };
constexpr int32_t kTimeUnit_Frames = 1;

// What the particles ask of the frame loop above them (filled at start-up; null entries give the defaults):
// the game speed in frames per second (30), the frame's delta time in microseconds (0) and the measured
// frames per second (the game speed).
struct ParticleHooks {
    double (*gameSpeed)() = nullptr;
    int64_t (*deltaTime)() = nullptr;
    double (*measuredFps)() = nullptr;
};
extern ParticleHooks g_ParticleHooks;
double Particle_GameSpeed();
double Particle_MeasuredFps();

struct ParticleSystemTable {
    CParticleSystem** items = nullptr;
    int32_t count = 0;
};
extern ParticleSystemTable g_ParticleSystems;
// Emitters in use across every system.
extern int32_t g_ParticleEmittersInUse;

inline CParticleSystem* ParticleSystem_Get(int32_t index) {
    return index >= 0 && index < g_ParticleSystems.count ? g_ParticleSystems.items[index] : nullptr;
}
// The system in the slot when it is still the one of that serial, else null.
inline CParticleSystem* ParticleSystem_GetSame(int32_t index, uint64_t serial) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    return ps && ps->serial == serial ? ps : nullptr;
}
inline CParticleEmitter* ParticleSystem_GetEmitter(const CParticleSystem* ps, int32_t index) {
    return ps && index >= 0 && index < ps->emitterCount ? ps->emitters[index] : nullptr;
}

// ---- systems and emitters ----
CLayerParticleSystemElement* ParticleSystem_GetLayerElement(int32_t layerId);
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleSystemElement* element);
void ParticleSystem_Clear(int32_t index, bool moveToDepthZero);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_FreeAll();
void ParticleSystem_ClearParticles(int32_t index);
void ParticleSystem_DestroyEmitters(int32_t index);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
void ParticleSystem_SetDepth(int32_t index, float depth);
// Applies the queued depth changes (the active-list update between step phases) and empties the queue.
void ParticleSystem_ApplyDepthChanges();
int32_t ParticleSystem_DepthChangeCount();
int32_t ParticleSystem_AddEmitter(int32_t index);
void ParticleEmitter_Reset(int32_t system, int32_t emitter);
// Marks an emitter in use as destroyed (dying while it has particles).
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
int32_t ParticleSystem_ParticleCount(int32_t index);

// ---- simulation ----
// The wiggle wave: a triangle wave of period p over n, from -1 to 1.
inline float Particle_Wiggle(double n, double p) {
    double t = __builtin_fmod(n, p) / (p / 4);
    if (t > 2) t = 4 - t;
    return float(t - 1);
}
// amplitude x the wave, without computing the wave for an amplitude of 0 (the common case).
inline float Particle_WiggleBy(float amplitude, double n, double p) {
    return amplitude == 0 ? 0.0f : Particle_Wiggle(n, p) * amplitude;
}
float Particle_RandomDistributed(float min, float max, int32_t distribution);
void Particle_Init(CParticleSystem* ps, float x, float y, int32_t type, Particle* p);
void Particle_UpdateColour(Particle* p);
void ParticleEmitter_AddParticles(CParticleSystem* ps, CParticleEmitter* e, float x, float y, int32_t type,
                                  int32_t count, bool setColour, uint32_t colour);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t count);
void ParticleEmitter_EmitRegion(CParticleSystem* ps, CParticleEmitter* e, float x, float y, float width, float height,
                                int32_t shape, int32_t distribution, int32_t type, float number);
void ParticleEmitter_Emit(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleEmitter_ResetDelay(CParticleEmitter* e);
void ParticleEmitter_ResetInterval(CParticleEmitter* e);
void ParticleSystem_SpawnOnStepAndDeath(int32_t system, int32_t emitter);
void ParticleSystem_MoveParticles(int32_t system, int32_t emitter);
void ParticleSystem_UpdateAppearance(int32_t system, int32_t emitter);
void ParticleSystem_Update(int32_t system);

// ---- drawing ----
void Particle_CreateShapeTextures();
void Particle_FindShapeTextures();
void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha);
void ParticleSystem_DrawCore(CParticleSystem* ps, CParticleEmitter* e, int32_t first, int32_t end, int32_t step,
                             uint32_t colour, float alpha);
// Draws a system's element with the element's transform (the room's layer drawing).
void Layer_DrawParticleSystem(CLayerParticleSystemElement* element);
