// seed_timeline DIR: writes writer-made game data files with timelines into DIR as the timeline fuzzer's corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

namespace {

bool Put(const std::string& path, const std::vector<uint8_t>& d) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    int n = 0;
    auto add = [&](const std::vector<TimelineSpec>& timelines, bool withCode) {
        GameDataWriter w;
        int code = withCode ? w.AddCode("bvl_Timeline_tl_0", {0x9D000000u}) : -1;
        std::vector<TimelineSpec> specs = timelines;
        for (TimelineSpec& t : specs)
            for (TimelineMomentSpec& m : t.moments)
                if (m.code >= 0) m.code = code;
        TimelineChunk_Add(w, specs);
        ok = Put(dir + "/seed_" + std::to_string(n++), w.Build()) && ok;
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
    return ok ? 0 : 1;
}
