// Feeds arbitrary bytes to the game data loader with the BGND reader registered, then looks up every tile of
// every tileset and frees the table. A malformed tileset chunk must fail the load cleanly and never read outside
// the image.
#include <cstdint>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "fuzz/FuzzHarness.h"
#include "rooms/CTileset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Tileset_RegisterChunk);
    static volatile uint32_t sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    for (int32_t i = 0; i < Tileset_Count(); ++i) {
        const CTileset* t = Tileset_Get(i);
        sink = sink + uint32_t(Tileset_GetName(i)[0]);
        if (!t) continue;
        for (uint32_t k = 0; k < uint32_t(t->tile_count) + 2 && k < 4096; ++k)
            for (int32_t f = -1; f <= t->frame_count && f < 64; ++f) sink = sink + t->TileNumber(k, f);
        sink = sink + uint32_t(t->width) + uint32_t(t->height);
    }
    Tileset_FreeAll();
    FuzzHarness_Reset();
    return 0;
}
