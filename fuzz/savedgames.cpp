// Outside bytes as a saved game: a writer-made game runs a frame, loads the bytes at the start of its second frame
// and runs on with whatever the load left; a damaged save must fail the load or leave a game that runs, never
// crash or escape the player's guards.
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
    FrameFuzz_RunSave(data, size);
    return 0;
}
