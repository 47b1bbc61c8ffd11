#pragma once
// Writes the particle asset chunks into a game data file made by GameDataWriter: PSEM (emitters, each with the
// particle type it emits) and PSYS (particle-system assets naming lists of PSEM emitters).
//
//   ParticleEmitterSpec e;
//   e.name = "em_sparks";
//   e.mode = 1;            // burst
//   e.number = 10;
//   ParticleSystemSpec s;
//   s.name = "ps_sparks";
//   s.emitters = {0};
//   ParticleChunks_Add(w, {e}, {s});
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct ParticleEmitterSpec {
    bool present = true;  // false: an offset of 0 in the list
    std::string name;     // empty: name offset 0
    bool enabled = true;
    int32_t mode = 0;  // 0 stream, 1 burst
    float number = 1;
    bool relative = false;
    float delayMin = 0, delayMax = 0;
    int32_t delayUnit = 1;
    float intervalMin = 0, intervalMax = 0;
    int32_t intervalUnit = 1;
    int32_t distribution = 0;
    int32_t regionShape = 0;
    float centreX = 0, centreY = 0, width = 0, height = 0;
    // The particle type.
    int32_t sprite = -1;
    int32_t shape = 0;
    float frame = 0;
    bool animate = true, stretch = false, random = false;
    uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // alpha in the top byte
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float sizes[8] = {1, 1, 1, 1, 0, 0, 0, 0};  // x min, x max, y min, y max, x incr, y incr, x wiggle, y wiggle
    // speed min, max, incr, wiggle, gravity amount, gravity direction, direction min, max, incr, wiggle, angle
    // min, max, incr, wiggle
    float motion[14] = {0, 0, 0, 0, 0, 270, 0, 0, 0, 0, 0, 0, 0, 0};
    bool angleRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemSpec {
    bool present = true;  // false: an offset of 0 in the list
    std::string name;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0 old to new
    bool globalSpace = false;
    std::vector<int32_t> emitters;  // indices into the PSEM list
};

void ParticleChunks_Add(GameDataWriter& writer, const std::vector<ParticleEmitterSpec>& emitters,
                        const std::vector<ParticleSystemSpec>& systems);
