#include "particles/ParticleSystem.h"

// No particle system assets are read yet and no run-time systems exist: nothing to make or to move.
bool ParticleSystemAsset_Exists(int32_t) { return false; }
int32_t ParticleSystem_CreateFromAsset(int32_t, int32_t, int32_t) { return -1; }
void ParticleSystem_RoomEnd() {}
void ParticleSystem_RoomStart() {}
