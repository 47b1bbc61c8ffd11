// Feeds arbitrary bytes to the game data loader with the TAGS reader registered, then reads every asset's tags and
// clears the maps. A malformed chunk must fail the load cleanly and never read outside the image.
#include <cstdint>
#include <cstring>

#include "builtins/AssetTags.h"
#include "datafile/GameData.h"
#include "fuzz/FuzzHarness.h"
#include "game/GameLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(AssetTags_RegisterChunk);
    static volatile uint64_t sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    for (int32_t kind = 0; kind <= 13; ++kind)
        for (int32_t index = 0; index < 8; ++index)
            if (const AssetTagList* l = AssetTags_Find(AssetTags_Key(index, kind)))
                for (const char* t : l->tags) sink = sink + std::strlen(t);
    sink = sink + AssetTags_GetAssetIds({"enemy", "boss"}, -1).size();
    AssetTags_Clear();
    FuzzHarness_Reset();
    return 0;
}
