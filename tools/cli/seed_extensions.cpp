// seed_extensions DIR: writes writer-made game data files with extensions into DIR as the extension fuzzer's
// corpus.
#include <vector>

#include "tools/lib/ExtensionChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SeedCorpus.h"

// Describes a few extensions as specs, then turns each chosen combination into a complete game
// data file through the add lambda, which uses a fresh GameDataWriter per call so nothing carries
// over between seeds. SeedCorpus_Main receives the finished files.
int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<ExtensionSpec>& extensions) {
        GameDataWriter w;
        ExtensionChunk_Add(w, extensions);
        files.push_back(w.Build());
    };
    ExtensionSpec native;
    native.name = "SeedExt";
    native.version = "1.2.3";
    ExtensionFileSpec lib;
    lib.fileName = "seed.dll";
    lib.initializationName = "seed_init";
    lib.finalizationName = "seed_final";
    lib.functions = {{"seed_add", 1, 12, 0, "seed_add", {0, 0}},
                     {"seed_text", 2, 12, 1, "seed_text", {1}},
                     {"seed_many", 3, 12, 0, "seed_many", std::vector<uint32_t>(18, 0)}};
    // An entry marked as not present sits after three real functions, so the list has four
    // entries. It must be pushed before lib is copied into native and maker.
    ExtensionFunctionSpec hole;
    hole.present = false;
    lib.functions.push_back(hole);
    ExtensionFileSpec script;
    script.fileName = "seed.bvl";
    script.functions = {{"seed_script", 4, 2, 0, "seed_script", {}}};
    native.files = {lib, script};
    native.options = {{"flag", "VHJ1ZQ==", 0}, {"speed", "MC4x", 1}, {"greeting", "aGVsbG8=", 2}};
    ExtensionSpec maker;
    maker.originName = "NuboGames";
    maker.name = "MakerExt";
    maker.files = {lib};
    ExtensionSpec empty;
    ExtensionSpec missing;
    missing.present = false;
    add({native});
    // The absent extension stands between two present ones.
    add({native, missing, maker});
    // One extension with default fields, unlike the next call, which passes an empty list.
    add({empty});
    add({});
    return SeedCorpus_Main(argc, argv, files);
}
