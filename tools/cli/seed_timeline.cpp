// seed_timeline DIR: writes writer-made game data files with timelines into DIR as the timeline fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/TimelineChunkWriter.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<TimelineSpec>& timelines, bool withCode) {
        GameDataWriter w;
        int code = withCode ? w.AddCode("bvl_Timeline_tl_0", {0x9D000000u}) : -1;
        // The specs are copied because the loop below rewrites their code numbers, while steps is
        // used for three files.
        std::vector<TimelineSpec> specs = timelines;
        // A code of 0 or more in a spec just marks a moment as having code; the real index
        // replaces it. For steps, 0, 0, -1, 0 becomes -1 throughout when the file has no code
        // entry.
        for (TimelineSpec& t : specs)
            for (TimelineMomentSpec& m : t.moments)
                if (m.code >= 0) m.code = code;
        TimelineChunk_Add(w, specs);
        files.push_back(w.Build());
    };
    TimelineSpec steps;
    steps.name = "tl_steps";
    steps.moments = {{0, 0}, {5, 0}, {10, -1}, {20, 0, true}};
    TimelineSpec hole;
    hole.present = false;
    TimelineSpec empty;
    add({steps}, true);
    add({steps, hole, empty}, true);
    add({empty}, false);
    add({steps}, false);
    return SeedCorpus_Main(argc, argv, files);
}
