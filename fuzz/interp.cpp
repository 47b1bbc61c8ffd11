// Runs arbitrary bytecode through the interpreter after the loader has taken it as a code entry and the
// interpreter has checked it (input form in tools/lib/InterpFuzz.h), once on the stack handlers alone and once
// translated to the register form. No input may crash, hang, reach undefined behaviour or read outside its code,
// stack or values, and both runs must end the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzHarness.h"
#include "tools/lib/InterpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(InterpFuzz_Init);
    (void)ready;
    std::string stack, registers;
    InterpFuzz_RunBothForms(data, size, &stack, &registers);
    if (stack != registers) {
        std::fprintf(stderr, "interp fuzz: the stack handlers give \"%s\", the register form \"%s\"\n", stack.c_str(),
                     registers.c_str());
        std::abort();
    }
    return 0;
}
