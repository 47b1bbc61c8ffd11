/*
 * Serialises an AssetTagsSpec as a TAGS chunk: the version, the tag list, then a table of record
 * offsets followed by the records themselves.
 */
#include "tools/lib/AssetTagsChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

void AssetTagsChunk_Add(GameDataWriter& writer, const AssetTagsSpec& spec) {
    ChunkBuilder& c = writer.AddChunk("TAGS");
    c.U32(spec.version);
    c.I32(spec.tagCountOverride >= 0 ? spec.tagCountOverride : int32_t(spec.tags.size()));
    for (const std::string& t : spec.tags) c.NameOrNull(t);
    c.I32(int32_t(spec.assets.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < spec.assets.size(); ++i) c.U32(0);
    for (size_t i = 0; i < spec.assets.size(); ++i) {
        const AssetTagsSpec::Asset& a = spec.assets[i];
        // Fills the slot reserved above, as a record's position is known only once the records
        // before it are written.
        c.SetOffset(table + 4 * i, c.Size());
        c.U32(a.key);
        c.I32(a.countOverride >= 0 ? a.countOverride : int32_t(a.tags.size()));
        for (const std::string& t : a.tags) c.NameOrNull(t);
    }
}
