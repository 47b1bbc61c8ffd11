// seed_particles DIR: writes writer-made game data files with particle assets (PSEM and PSYS) into DIR as the
// particle fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

// Describes a few emitters and systems once, then combines them into four game files through the
// add lambda, which starts a fresh writer for each. Systems refer to emitters by position, so the
// order of the lists given to add decides what an index means.
int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<ParticleEmitterSpec>& emitters, const std::vector<ParticleSystemSpec>& systems) {
        GameDataWriter w;
        ParticleChunks_Add(w, emitters, systems);
        files.push_back(w.Build());
    };
    ParticleEmitterSpec stream;
    stream.name = "em_stream";
    stream.number = 3;
    stream.width = stream.height = 20;
    stream.lifeMin = 5;
    stream.lifeMax = 9;
    stream.motion[0] = 1;
    stream.motion[1] = 2;
    stream.motion[4] = 0.2f;
    // Starts as a copy, so size, life and motion set on stream above carry over; later changes to
    // stream would not.
    ParticleEmitterSpec burst = stream;
    burst.name = "em_burst";
    burst.mode = 1;
    burst.number = 12;
    burst.regionShape = 1;
    burst.distribution = 2;
    burst.delayMin = 2;
    burst.delayMax = 6;
    burst.deathNumber = 2;
    ParticleEmitterSpec hole;
    hole.present = false;
    ParticleSystemSpec sys;
    sys.name = "ps_both";
    sys.emitters = {0, 1};
    ParticleSystemSpec global = sys;
    global.name = "ps_global";
    global.globalSpace = true;
    global.drawOrder = 1;
    // In the second file 1 is burst, 2 is the absent emitter and 7 lies beyond the list of three.
    global.emitters = {1, 2, 7};
    ParticleSystemSpec gap;
    gap.present = false;
    add({stream, burst}, {sys});
    add({stream, burst, hole}, {gap, sys, global});
    // A file whose emitter and system lists are both empty.
    add({}, {});
    add({burst}, {gap});
    return SeedCorpus_Main(argc, argv, files);
}
