// Feeds arbitrary bytes to the game data loader with the ROOM reader registered, then builds a run-time copy
// of every room's layers and frees everything. A malformed ROOM chunk must fail cleanly, never crash or read
// outside the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/layers/LayerBuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Room_RegisterChunk);
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        // Copying the layers unpacks every tilemap and copies every element of the templates.
        for (uint64_t i = 0; i < RoomList.count && i < 64; i++) {
            CRoom* src = RoomList.At(static_cast<int64_t>(i));
            if (!src) continue;
            CRoom* copy = Room_New();
            Room_BuildLayers(copy, src);
            Room_Delete(copy);
        }
    }
    Room_FreeAll();
    LayerList_Clear(&KeptUILayers);
    FuzzHarness_Reset();
    return 0;
}
