// Feeds arbitrary bytes to the game data loader with the PATH reader registered, then looks up positions along
// every path and frees the table. A malformed path chunk must fail the load cleanly, never read outside the image
// and never build an unbounded polyline.
#include <cstdint>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "fuzz/FuzzHarness.h"
#include "game/PATH.h"
#include "physics/CPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Path_RegisterChunk);
    static volatile float sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    for (size_t i = 0; i < g_PathTable.items.size(); ++i) {
        const CPath* p = g_PathTable.items[i];
        if (p == nullptr) continue;
        float x, y, s;
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            p->GetPosition(t, &x, &y, &s);
            sink = sink + x + y + s;
        }
        p->GetCentre(&x, &y);
        sink = sink + x + static_cast<float>(Path_GetName(static_cast<int32_t>(i))[0]);
    }
    Path_FreeAll();
    FuzzHarness_Reset();
    return 0;
}
