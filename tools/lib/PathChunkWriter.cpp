/*
 * Writes the PATH chunk as a count, a table of offset slots and one record per present path, whose
 * points follow inline.
 */
#include "tools/lib/PathChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

void PathChunk_Add(GameDataWriter& writer, const std::vector<PathSpec>& paths) {
    ChunkBuilder& c = writer.AddChunk("PATH");
    c.U32(static_cast<uint32_t>(paths.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < paths.size(); ++i) c.U32(0);
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathSpec& p = paths[i];
        if (!p.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(p.name);
        c.I32(p.kind);
        c.U32(p.closed);
        c.I32(p.precision);
        // Only the count word is overridden: 3 points with an override of 5 still write 3 points
        // after a 5.
        c.I32(p.pointCountOverride >= 0 ? p.pointCountOverride : static_cast<int32_t>(p.points.size()));
        for (const PathPointSpec& q : p.points) {
            c.F32(q.x);
            c.F32(q.y);
            c.F32(q.speed);
        }
    }
}
