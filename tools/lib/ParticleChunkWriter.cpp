/*
 * Appends two chunks to a game data file, PSEM for emitters and PSYS for systems, both laid out as
 * the word 1, a count, one offset slot per entry, then the records. Slots start as zeros and are
 * patched when their record begins, so an absent entry keeps 0 and still uses up its index.
 * Systems name emitters by that index.
 */
#include "tools/lib/ParticleChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

void ParticleChunks_Add(GameDataWriter& writer, const std::vector<ParticleEmitterSpec>& emitters,
                        const std::vector<ParticleSystemSpec>& systems) {
    ChunkBuilder& e = writer.AddChunk("PSEM");
    e.U32(1);
    e.U32(uint32_t(emitters.size()));
    const size_t table = e.Size();
    for (size_t i = 0; i < emitters.size(); ++i) e.U32(0);
    for (size_t i = 0; i < emitters.size(); ++i) {
        const ParticleEmitterSpec& s = emitters[i];
        if (!s.present) continue;
        // With emitters 0 and 2 present and 1 absent, the slots at table and table + 8 are patched
        // and table + 4 stays 0.
        e.SetOffset(table + 4 * i, e.Size());
        e.NameOrNull(s.name);
        e.U32(s.enabled);
        e.I32(s.mode);
        e.F32(s.number);
        e.U32(s.relative);
        e.F32(s.delayMin);
        e.F32(s.delayMax);
        e.I32(s.delayUnit);
        e.F32(s.intervalMin);
        e.F32(s.intervalMax);
        e.I32(s.intervalUnit);
        e.I32(s.distribution);
        e.I32(s.regionShape);
        e.F32(s.centreX);
        e.F32(s.centreY);
        e.F32(s.width);
        e.F32(s.height);
        e.U32(0);
        e.I32(s.sprite);
        e.I32(s.shape);
        e.F32(s.frame);
        e.U32(s.animate);
        e.U32(s.stretch);
        e.U32(s.random);
        // The three arrays go out without a count, so resizing one in the spec shifts the fields
        // that follow it in the record.
        for (uint32_t c : s.colours) e.U32(c);
        e.U32(s.additive);
        e.F32(s.lifeMin);
        e.F32(s.lifeMax);
        e.F32(s.xscale);
        e.F32(s.yscale);
        for (float v : s.sizes) e.F32(v);
        for (float v : s.motion) e.F32(v);
        e.U32(s.angleRelative);
        e.I32(s.deathType);
        e.I32(s.deathNumber);
        e.I32(s.stepType);
        e.I32(s.stepNumber);
    }

    ChunkBuilder& p = writer.AddChunk("PSYS");
    p.U32(1);
    p.U32(uint32_t(systems.size()));
    const size_t list = p.Size();
    for (size_t i = 0; i < systems.size(); ++i) p.U32(0);
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemSpec& s = systems[i];
        if (!s.present) continue;
        p.SetOffset(list + 4 * i, p.Size());
        p.NameOrNull(s.name);
        p.I32(s.xorigin);
        p.I32(s.yorigin);
        p.I32(s.drawOrder);
        p.U32(s.globalSpace);
        p.U32(uint32_t(s.emitters.size()));
        for (int32_t k : s.emitters) p.I32(k);
    }
}
