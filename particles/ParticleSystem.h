#pragma once
// Particle systems as rooms use them: systems made from particle system assets for layer elements, and the
// room-change handling of systems.
#include <cstdint>

// True when the index names a particle system asset of the game.
bool ParticleSystemAsset_Exists(int32_t asset);
// Makes a particle system from an asset on a layer, bound to a layer element; its id, or -1.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, int32_t elementId);
// Room end: systems that are not persistent are destroyed, the persistent ones leave the room's layers.
void ParticleSystem_RoomEnd();
// Room start: the systems kept across rooms get their elements in the new room.
void ParticleSystem_RoomStart();
