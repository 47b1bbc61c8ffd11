#pragma once
// Set-up and reset shared by the loader-based fuzz targets: errors are suppressed rather than shown, the player is
// headless, and standard output (every console line) goes nowhere so the fuzzer's own output stays readable.
#include <cstdint>
#include <cstdio>

#include "core/MemoryManager.h"
#include "game/CommandLine.h"
#include "game/GameLoad.h"
#include "script/Error.h"
#include "script/GC.h"

inline bool FuzzHarness_Init(void (*registerReaders)()) {
    g_ErrorSuppress = true;
    g_CommandLine.headless = true;
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    if (registerReaders) registerReaders();
    return true;
}

// Collects every 512th time, or sooner once the heap holds more than this: what each input made and dropped waits
// for the collector, which no frame runs here, and one load may leave tens of MB (a curve channel's samples, a
// global scope).
constexpr int64_t kFuzzHarnessHeldBytes = int64_t(256) << 20;
inline void FuzzHarness_Collect() {
    static uint32_t runs = 0;
    if (++runs % 512 == 0 || MemoryManager::HeapBytesHeld() > kFuzzHarnessHeldBytes) GC_CollectAll();
}

// Forgets the input's game data, then FuzzHarness_Collect.
inline void FuzzHarness_Reset() {
    GameData_Reset();
    FuzzHarness_Collect();
}
