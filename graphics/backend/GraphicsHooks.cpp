/*
 * Gives the hook table its starting values, so that the clock, the sleep and the vertical-blank
 * wait work before another layer has filled a single entry.
 */
#include "graphics/backend/GraphicsHooks.h"

#include "graphics/backend/Display.h"
#include "os/kernel32/OS_Time.h"

namespace {

int64_t ClockMicroseconds() {
    int64_t count = 0;
    OS_QueryPerformanceCounter(&count);
    // The division takes the counter as nanoseconds: a count of 2,500,000 gives 2500 microseconds.
    return count / 1000;
}

void SleepMicroseconds(int64_t microseconds) { OS_SleepRelative100ns(microseconds * 10); }

bool SwapChainVBlank() {
    if (!g_SwapChain) return false;
    IDXGIOutput* output = nullptr;
    if (FAILED(g_SwapChain->GetContainingOutput(&output)) || !output) return false;
    output->WaitForVBlank();
    // GetContainingOutput hands over a counted reference, so leaving this out would leak one at
    // each wait.
    output->Release();
    return true;
}

// Nothing above the back end has states to apply.
const uint64_t kNothingDirty = 0;

}  // namespace

GraphicsHooks GraphicsHooks_Defaults() {
    GraphicsHooks h{};
    h.stateDirty = &kNothingDirty;
    h.now = ClockMicroseconds;
    h.sleep = SleepMicroseconds;
    h.waitForVBlank = SwapChainVBlank;
    return h;
}

GraphicsHooks g_GraphicsHooks = GraphicsHooks_Defaults();
