#include "particles/ParticleUpdate.h"

// No run-time particle systems exist yet: the table is empty.
int32_t ParticleSystem_Count() { return 0; }
bool ParticleSystem_Exists(int32_t) { return false; }
bool ParticleSystem_AutoUpdates(int32_t) { return false; }
void ParticleSystem_Update(int32_t) {}
float ParticleSystem_GetDepth(int32_t) { return 0.0f; }
int32_t ParticleSystem_GetElementId(int32_t) { return -1; }
void ParticleSystem_SetElementId(int32_t, int32_t) {}
