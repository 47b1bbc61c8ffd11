/*
 * Answers the step's questions about the particle system table straight from the table; an index
 * without a system gives false.
 */
#include "particles/ParticleUpdate.h"

#include "particles/CParticleSystem.h"

int32_t ParticleSystem_Count() { return g_ParticleSystems.count; }
bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }
bool ParticleSystem_AutoUpdates(int32_t index) {
    const CParticleSystem* ps = ParticleSystem_Get(index);
    return ps && ps->automaticUpdate;
}
