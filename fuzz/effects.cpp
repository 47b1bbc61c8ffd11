// Feeds arbitrary bytes to the game data loader with the FEDS reader registered, then asks for every cached
// definition again. A malformed chunk must fail the load cleanly and never read outside the image; malformed
// definition JSON must give the parse error or an empty definition, never a fault.
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "fuzz/FuzzHarness.h"
#include "game/GameLoad.h"
#include "particles/EffectInfo.h"
#include "script/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(EffectInfo_RegisterChunk);
    (void)ready;
    {
        ErrorSuppressScope quiet;  // "JSON parse error" of a malformed definition
        if (GameData_LoadBuffer(data, size)) {
            int32_t values = 0;
            for (const char* name : {"_filter_tint", "_effect_glow", "_filter_array", "effect_x"}) {
                const EffectInfo* info = EffectInfo_Get(name);
                for (const EffectParamInfo& p : info->params)
                    values += int32_t(p.defaults.size() + p.min.size() + p.max.size());
            }
            (void)values;
        }
    }
    FuzzHarness_Reset();
    EffectInfo_ClearCache();
    return 0;
}
