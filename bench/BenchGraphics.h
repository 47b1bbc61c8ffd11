#pragma once
// Shared start of the benchmarks that draw: a window record of the benchmark's own, the back end over a display
// of the given size, and frames presented without waiting for vertical sync.
#include <cstdint>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/GR_D3D.h"

struct BenchWindowRecord {
    int32_t width = 640, height = 480;
    uint8_t active = 1, fullscreen = 0, exclusive = 0, borderless = 0, noVsync = 1;
    int32_t savedW = -1, savedH = -1, restoreW = -1, restoreH = -1, countdown = 0;
};
inline BenchWindowRecord g_BenchWindowRecord;

inline GR_WindowRecord BenchWindowRecordHook() {
    BenchWindowRecord& r = g_BenchWindowRecord;
    return GR_WindowRecord{&r.width,   &r.height, &r.active, &r.fullscreen, &r.exclusive, &r.borderless,
                           &r.noVsync, &r.savedW, &r.savedH, &r.restoreW,   &r.restoreH,  &r.countdown};
}

// Starts the back end over a width x height display; false when no device could be made.
inline bool BenchGraphics_Start(int32_t width, int32_t height) {
    g_BenchWindowRecord.width = width;
    g_BenchWindowRecord.height = height;
    g_GraphicsHooks.windowRecord = BenchWindowRecordHook;
    g_GameWindowInfo = GR_GameWindowInfo{width, height, 0};
    if (!GR_D3D_Init())
        return false;
    g_DisplayTiming.vsync = false;
    return true;
}
