#pragma once
// Particle types: the recipes particles are made from, in one global table whose slot index is the type's
// script-visible id ("particle_type" handles). Particles hold only the index of their type and read its settings
// again at every update and draw, except the colour settings and the values drawn at birth.
//
//   int32_t t = ParticleType_Create();         // lowest empty slot, defaults set
//   ParticleType_SetSize(t, 0.5f, 1.0f, 0, 0);
//   CParticleType* pt = ParticleType_Get(t);    // null for an index that names no type
#include <cstdint>

struct CParticleType {
    int32_t sprite;
    int32_t frame;
    uint8_t animate;
    uint8_t stretch;
    uint8_t random;
    int32_t shape;
    float size_xmin, size_xmax, size_ymin, size_ymax;
    float size_xincr, size_yincr;
    float size_xwiggle, size_ywiggle;
    float xscale, yscale;
    int32_t life_min, life_max;
    int32_t death_type, death_number;
    int32_t step_type, step_number;
    float speed_min, speed_max, speed_incr, speed_wiggle;
    float dir_min, dir_max, dir_incr, dir_wiggle;
    float grav_amount, grav_dir;
    float ang_min, ang_max, ang_incr, ang_wiggle;
    uint8_t ang_relative;
    int32_t color_mode;
    uint32_t colour[6];
    float alpha1, alpha2, alpha3;
    uint8_t additive;
};

// Colour modes of a type (how its six colour values are used).
enum : int32_t {
    kParticleColour_One = 0,
    kParticleColour_Two = 1,
    kParticleColour_Three = 2,
    kParticleColour_RGB = 3,
    kParticleColour_HSV = 4,
    kParticleColour_Mix = 5,
};

struct ParticleTypeTable {
    CParticleType** items = nullptr;
    int32_t count = 0;
};
extern ParticleTypeTable g_ParticleTypes;

int32_t ParticleType_Create();
void ParticleType_Clear(int32_t index);
// Clears, frees and empties the slot; an index that names no type does nothing.
void ParticleType_Destroy(int32_t index);
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
// Frees every type and the table; the effect presets' types are made again on the next effect.
void ParticleType_FreeAll();

// A value cut toward zero to a whole number, saturated to the 32-bit range (NaN gives 0): settings read from the
// game data or scripts may hold any float.
inline int32_t Particle_TruncToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

inline CParticleType* ParticleType_Get(int32_t index) {
    return index >= 0 && index < g_ParticleTypes.count ? g_ParticleTypes.items[index] : nullptr;
}
inline bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }
