// The rollback game-state readers on outside bytes: the detached read of an instance section and the diff report
// of a state against a changed copy of itself, or the single-value reader of the preferences. The first byte
// chooses (bit 0 a single value).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "io/Buffer.h"
#include "multiplayer/RollbackGameState.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/GC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(nullptr) && GCRoots_Init() != nullptr;
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    ErrorSuppressScope quiet;
    const uint8_t selector = data[0];
    const uint8_t* bytes = data + 1;
    const int32_t length = static_cast<int32_t>(size - 1);
    if (selector & 1) {
        RValue v = RValue_Undefined();
        Rollback_ReadStandalone(bytes, length, &v);
        RValue_Free(&v);
    } else {
        std::vector<uint8_t> changed(bytes, bytes + length);
        if (!changed.empty()) changed[changed.size() / 2] ^= selector;
        Rollback_DiffStates(bytes, length, changed.data(), static_cast<int32_t>(changed.size()));
    }
    static int runs = 0;
    if (++runs % 256 == 0) GC_CollectAll();
    return 0;
}
