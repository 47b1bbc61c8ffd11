#pragma once
// Particle-system assets of the game data: the PSEM chunk (emitters, each with the particle type it emits) and
// the PSYS chunk (systems naming lists of PSEM emitters), their instantiation into live systems and the one-off
// burst of an asset into a system.
//
//   ParticleAssets_RegisterChunks();                 // before the game data's second pass
//   int32_t s = ParticleSystem_CreateFromAsset(asset, -1, true, nullptr);   // at depth 0 of the current room
//   ParticleSystem_Burst(s, x, y, asset);
#include <cstdint>

#include "datafile/GameData.h"

struct CParticleEmitter;
struct CLayerParticleSystemElement;

struct ParticleSystemAsset {
    char* name;
    int32_t xorigin, yorigin;
    int32_t drawOrder;
    uint8_t global_space;
    int32_t index;
    int32_t* emitters;
    int32_t emitterCount;
};

// Byte sizes of the records.
constexpr uint32_t kPSEMRecordSize = 236;
constexpr uint32_t kPSYSRecordHeaderSize = 24;

struct ParticleAssetTables {
    CParticleEmitter** emitters = nullptr;  // one per PSEM list entry (null for an offset of 0)
    int32_t emitterCount = 0;
    ParticleSystemAsset** systems = nullptr;
    int32_t systemCount = 0;
};
extern ParticleAssetTables g_ParticleAssets;

inline ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index) {
    return index >= 0 && index < g_ParticleAssets.systemCount ? g_ParticleAssets.systems[index] : nullptr;
}
inline CParticleEmitter* ParticleEmitterAsset_Get(int32_t index) {
    return index >= 0 && index < g_ParticleAssets.emitterCount ? g_ParticleAssets.emitters[index] : nullptr;
}

void ParticleAssets_RegisterChunks();
// Frees both asset tables (the types the PSEM records made live in the type table).
void ParticleAssets_FreeAll();
// The readers: false (reported through GameData_Fail) when a count, offset or record lies outside the file.
bool ParticleEmitter_LoadChunk(const ChunkView& chunk);
bool ParticleSystem_LoadChunks(const ChunkView& chunk);
bool ParticleSystem_LoadChunk(const uint8_t* record);

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleSystemElement* element);
void ParticleSystem_Burst(int32_t system, float x, float y, int32_t asset);
