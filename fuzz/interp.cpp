// Runs arbitrary bytecode through the interpreter after the loader has taken it as a code entry and the
// interpreter has checked it (input form in tools/lib/InterpFuzz.h). No input may crash, hang, reach undefined
// behaviour or read outside its code, stack or values.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "tools/lib/InterpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(InterpFuzz_Init);
    (void)ready;
    InterpFuzz_Run(data, size);
    return 0;
}
