// Feeds arbitrary bytes to the game data loader with the SEQN and ACRV readers registered, then evaluates every curve
// channel and plays every sequence for a few steps through a sequence element of no room. A malformed chunk must fail
// the load cleanly and never read outside the image; whatever loads must evaluate without fault.
#include <cstdint>

#include "datafile/GameData.h"
#include "fuzz/FuzzHarness.h"
#include "game/GameLoad.h"
#include "rooms/layers/CLayer.h"
#include "sequences/Sequence.h"
#include "sequences/SequencePlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Sequence_RegisterChunks);
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        Sequence_Prepare();
        for (AnimationCurve* c : g_AnimCurves.slots)
            if (c)
                for (AnimationCurveChannel* ch : c->channels)
                    if (ch)
                        for (float x : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) AnimCurveChannel_Evaluate(ch, x);
        for (size_t i = 0; i < g_Sequences.slots.size() && i < 8; ++i) {
            if (!g_Sequences.slots[i]) continue;
            CLayerSequenceElement e;
            e.id = 1;
            e.sequence = int32_t(i);
            e.instanceIndex = SequenceInstance_Create(e.sequence);
            for (int step = 0; step < 4; ++step) SequenceInstance_UpdateElement(&e, false);
        }
    }
    FuzzHarness_Reset();
    return 0;
}
