// Feeds arbitrary bytes to the game data loader with the UILR reader registered, then lays every UI layer's tree
// out in a GUI-sized rectangle and writes it back as a struct. A malformed chunk must fail the load cleanly and
// never read outside the image; whatever loads must lay out without fault and in bounded time.
#include <cstdint>

#include "datafile/GameData.h"
#include "fuzz/FuzzHarness.h"
#include "game/GameLoad.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "ui/FlexpanelNode.h"
#include "ui/UILayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(UILayer_RegisterChunk);
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        ErrorSuppressScope quiet;
        for (UILayer* l : g_UILayerArray) {
            try {
                UIPanel_UpdateMeasureFuncs(l);
                FlexNode_CalculateLayout(l->node, 1920, 1080, uint8_t(l->style.words[15]));
            } catch (const FlexError&) {
            }
            const float r[4] = {0, 0, 1920, 1080};
            UIPanel_Place(l, r, r, false);
            RValue s = RValue_Undefined();
            FlexpanelNodeToStruct(l->node, &s);
            RValue_Free(&s);
        }
    }
    FuzzHarness_Reset();
    return 0;
}
