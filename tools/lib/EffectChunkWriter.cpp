/*
 * Serialises effect definitions as the value 1, a count, a table of entry offsets and then the
 * entries, and builds sample files with that same routine. The table starts as zeros and each slot
 * is patched when its entry's position is known, so a definition marked not present simply keeps
 * its zero.
 */
#include "tools/lib/EffectChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

void EffectChunk_Add(GameDataWriter& writer, const std::vector<EffectDefinitionSpec>& definitions) {
    ChunkBuilder& c = writer.AddChunk("FEDS");
    c.U32(1);
    c.U32(uint32_t(definitions.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < definitions.size(); ++i) c.U32(0);
    for (size_t i = 0; i < definitions.size(); ++i) {
        const EffectDefinitionSpec& d = definitions[i];
        if (!d.present) continue;
        // Patched before anything of the entry is appended, because only now is the chunk's size
        // the entry's start. With three slots the first present entry lies at table + 12.
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(d.name);
        c.NameOrNull(d.json);
    }
}

std::vector<std::vector<uint8_t>> EffectChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<EffectDefinitionSpec>& defs) {
        GameDataWriter w;
        EffectChunk_Add(w, defs);
        files.push_back(w.Build());
    };
    const std::string tint = R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter", "parameters": [
        {"name": "g_tint", "type": "float", "elements": 4, "defaults": [1, 0.5, 0.25, 1], "min": [0, 0, 0, 0]},
        {"name": "g_count", "type": "int", "elements": 1, "default": 3, "max": 9},
        {"name": "g_on", "type": "bool", "elements": 1, "default": true},
        {"name": "g_tex", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "filter|repeat"},
        {"name": "g_wave", "type": "float", "elements": 1, "default": 2, "convertValueToTimeModulated": 1}]})";
    add({{"_filter_tint", tint}});
    // Covers a stray 7 among the parameters, empty strings, an absent slot and text that is not
    // JSON.
    add({{"_effect_glow", R"({"name": "_effect_glow", "type": "effect", "scriptname": "GlowEffect",
        "parameters": [{"name": "g_level", "type": "float", "elements": 2, "arraysize": 3, "defaults": [1, 2]}, 7]})"},
         {"", ""}, {"x", "", false}, {"_filter_bad", "{not json"}});
    add({{"_filter_array", R"([1, 2, 3])"}, {"_filter_tint", tint}, {"_filter_tint", R"({"type": "Filter"})"}});
    // No definitions: the count is 0 and no table follows.
    add({});
    return files;
}
