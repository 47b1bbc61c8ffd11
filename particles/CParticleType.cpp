/*
 * Keeps the global table of particle types: creating, resetting, setting and freeing them. A
 * type's id is its slot, which stays fixed while the table grows by one entry at a time, and a
 * destroyed type leaves a null slot that the next ParticleType_Create fills. The setters do
 * nothing for an index that names no type.
 */
#include "particles/CParticleType.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "particles/ParticleEffects.h"

ParticleTypeTable g_ParticleTypes;

int32_t ParticleType_Create() {
    int32_t index = 0;
    while (index < g_ParticleTypes.count && g_ParticleTypes.items[index]) ++index;
    if (index == g_ParticleTypes.count) {
        auto* grown = static_cast<CParticleType**>(
            MemoryManager::Realloc(g_ParticleTypes.items, uint64_t(g_ParticleTypes.count + 1) * sizeof(CParticleType*)));
        if (!grown) return -1;
        g_ParticleTypes.items = grown;
        g_ParticleTypes.items[g_ParticleTypes.count++] = nullptr;
    }
    g_ParticleTypes.items[index] =
        static_cast<CParticleType*>(MemoryManager::Alloc(sizeof(CParticleType), __FILE__, __LINE__, true));
    // The slot stays null on failure, so the next call tries it again.
    if (!g_ParticleTypes.items[index]) return -1;
    ParticleType_Clear(index);
    return index;
}

// Resets in place: the id and the pointer stay valid, and particles of this type meet the defaults
// at their next update. Whatever is not set below stays 0, so the colour mode is
// kParticleColour_One.
void ParticleType_Clear(int32_t index) {
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    std::memset(t, 0, sizeof *t);
    t->sprite = -1;
    t->animate = 1;
    t->size_xmin = t->size_xmax = t->size_ymin = t->size_ymax = 1.0f;
    t->xscale = t->yscale = 1.0f;
    t->life_min = t->life_max = 100;
    t->grav_dir = 270.0f;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

void ParticleType_Destroy(int32_t index) {
    if (!ParticleType_Exists(index)) return;
    ParticleType_Clear(index);
    MemoryManager::Free(g_ParticleTypes.items[index]);
    g_ParticleTypes.items[index] = nullptr;
}

// Gives both axes the same range: 0.5 and 1 set x and y alike to 0.5..1. The separate xscale and
// yscale are left alone.
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle) {
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->size_xmin = t->size_ymin = min;
    t->size_xmax = t->size_ymax = max;
    t->size_xincr = t->size_yincr = incr;
    t->size_xwiggle = t->size_ywiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative) {
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->ang_min = min;
    t->ang_max = max;
    t->ang_incr = incr;
    t->ang_wiggle = wiggle;
    t->ang_relative = relative;
}

void ParticleType_FreeAll() {
    for (int32_t i = 0; i < g_ParticleTypes.count; ++i) MemoryManager::Free(g_ParticleTypes.items[i]);
    MemoryManager::Free(g_ParticleTypes.items);
    g_ParticleTypes.items = nullptr;
    g_ParticleTypes.count = 0;
    // The presets hold ids into the table just emptied, which new types would soon take over.
    Effect_ForgetPresetTypes();
}
