#pragma once
// Particle systems as rooms use them (installed in the rooms' hook record at start-up): systems made from
// particle system assets for layer elements, and the room-change handling of systems.
#include <cstdint>

struct CLayerParticleSystemElement;

// True when the index names a particle system asset of the game.
bool ParticleSystemAsset_Exists(int32_t asset);
// Makes a particle system from an asset for a layer element (or, without one, on the layer of that id; -1 a
// dynamic layer of depth 0); its index, or -1.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleSystemElement* element);
// The system of a room's particle-system element (not persistent); -1 when the asset names nothing.
int32_t ParticleSystem_CreateForElement(int32_t asset, int32_t layerId, CLayerParticleSystemElement* element);
// Room start, at its very beginning: the shared effect systems are emptied of particles.
void ParticleSystem_RoomBegin();
// Room end: systems that are not persistent are destroyed, the persistent ones leave the room's layers.
void ParticleSystem_RoomEnd();
// Room start: the systems kept across rooms get their elements in the new room.
void ParticleSystem_RoomStart();
// Fills the rooms' hook record and the room drawing's particle-system entry.
void ParticleSystem_InstallRoomHooks();
