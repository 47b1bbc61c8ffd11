// Loads a mutated writer-made game (object types, rooms, timelines, time sources) and runs it for a bounded number
// of frames with fixed branch and frame budgets, as the player runs a game: every error must end the run through
// the error report, never escape it or crash.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "tools/lib/FrameFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzHarness_Init(nullptr);
        FrameFuzz_Init();
        return true;
    }();
    (void)ready;
    FrameFuzz_Run(data, size);
    return 0;
}
