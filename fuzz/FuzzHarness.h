#pragma once
// Set-up shared by the loader-based fuzz targets: errors are suppressed rather than shown, the player is
// headless, and standard output (every console line) goes nowhere so the fuzzer's own output stays readable.
#include <cstdio>

#include "game/CommandLine.h"
#include "script/Error.h"

inline bool FuzzHarness_Init(void (*registerReaders)()) {
    g_ErrorSuppress = true;
    g_CommandLine.headless = true;
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    if (registerReaders) registerReaders();
    return true;
}
