/*
 * Writes timeline records behind a table of offsets. Each record holds a run of time and offset
 * pairs, and the action lists written after them are patched into those pairs.
 */
#include "tools/lib/TimelineChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

void TimelineChunk_Add(GameDataWriter& writer, const std::vector<TimelineSpec>& timelines) {
    ChunkBuilder& c = writer.AddChunk("TMLN");
    c.U32(static_cast<uint32_t>(timelines.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < timelines.size(); ++i) c.U32(0);

    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineSpec& t = timelines[i];
        if (!t.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(t.name);
        c.U32(static_cast<uint32_t>(t.moments.size()));
        const size_t momentTable = c.Size();
        // All pairs come before the first action list. A pair is 8 bytes, so the offset of moment
        // j lies at 8 * j + 4.
        for (const TimelineMomentSpec& m : t.moments) {
            c.I32(m.time);
            c.U32(0);
        }
        for (size_t j = 0; j < t.moments.size(); ++j) {
            const TimelineMomentSpec& m = t.moments[j];
            // The moment stays in the table with its time and an offset of 0.
            if (m.noActionList) continue;
            c.SetOffset(momentTable + 8 * j + 4, c.Size());
            // An action list of one action record; the code index is the word at byte 32 of the record.
            c.U32(1);
            const size_t actionAt = c.Size();
            c.U32(0);
            c.SetOffset(actionAt, c.Size());
            for (int w = 0; w < 8; ++w) c.U32(0);
            // A code of -1 is stored as 0xFFFFFFFF.
            c.U32(static_cast<uint32_t>(m.code));
            c.U32(0);
        }
    }
}
