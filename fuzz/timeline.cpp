// Feeds arbitrary bytes to the game data loader with the TMLN reader registered, then reads every timeline's
// moments and frees the tables. A malformed timeline chunk must fail the load cleanly and never read outside
// the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "instances/CEvent.h"
#include "instances/CTimeLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(TimeLine_RegisterChunk);
    static volatile uint64_t sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    for (uint64_t i = 0; i < g_TimeLines.count; ++i) {
        const CTimeLine* t = g_TimeLines.At(i);
        if (t == nullptr) continue;
        for (int32_t m = 0; m < t->MomentCount(); ++m) {
            const CEvent* e = reinterpret_cast<const CEvent*>(t->MomentAction(m));
            sink = sink + static_cast<uint32_t>(t->MomentTime(m)) + (e && e->code ? 1 : 0);
        }
        if (const char* name = TimeLine_GetName(static_cast<int32_t>(i))) sink = sink + static_cast<uint8_t>(name[0]);
    }
    TimeLine_FreeAll();
    FuzzHarness_Reset();
    return 0;
}
