// seed_assettags DIR: writes writer-made game data files with TAGS chunks into DIR as the asset-tag fuzzer's
// corpus: tags on several kinds, a repeated key, an unknown version, and counts larger than the records.
#include <vector>

#include "tools/lib/AssetTagsChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const AssetTagsSpec& spec) {
        GameDataWriter w;
        AssetTagsChunk_Add(w, spec);
        files.push_back(w.Build());
    };
    AssetTagsSpec tags;
    tags.tags = {"enemy", "boss", "level1"};
    tags.assets = {{AssetTagsSpec::Key(1, 0), {"enemy", "boss"}},
                   {AssetTagsSpec::Key(0, 3), {"level1"}},
                   {AssetTagsSpec::Key(13, 2), {"enemy", ""}}};
    add(tags);
    AssetTagsSpec repeated = tags;
    repeated.assets.push_back({AssetTagsSpec::Key(1, 0), {"level1"}});
    add(repeated);
    AssetTagsSpec version = tags;
    version.version = 2;
    add(version);
    AssetTagsSpec counts = tags;
    counts.tagCountOverride = 1000;
    counts.assets[0].countOverride = 0x7FFFFFFF;
    add(counts);
    add(AssetTagsSpec{});
    return SeedCorpus_Main(argc, argv, files);
}
