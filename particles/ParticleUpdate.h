#pragma once
// The particle system table as the step and the active lists use it.
#include <cstdint>

// The number of slots of the particle system table.
int32_t ParticleSystem_Count();
// True when the index names an existing particle system.
bool ParticleSystem_Exists(int32_t index);
// True when the system updates itself every step.
bool ParticleSystem_AutoUpdates(int32_t index);
// One step of the system.
void ParticleSystem_Update(int32_t index);
// Moves the systems whose depth changed onto layers of their depth (between step phases).
void ParticleSystem_ApplyDepthChanges();
int32_t ParticleSystem_DepthChangeCount();
