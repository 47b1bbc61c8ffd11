// The message pump: an empty pump (it runs after every tick and inside long scripts), and key messages from the
// queue through the window procedure into the input state. Runs on SDL's offscreen driver unless another is set.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "datafile/GEN8.h"
#include "game/ProgramEntry.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "game/Window.h"
#include "input/InputState.h"
#include "os/user32/User32.h"

namespace {

bool MakeWindow() {
    static bool made = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        g_GeneralInfo.windowWidth = 640;
        g_GeneralInfo.windowHeight = 480;
        g_GeneralInfo.displayName = "Tavell Bench";
        Window_Create(480, 640);
        for (int i = 0; i < 4; ++i) PumpMessages();
        return g_Window.handle != nullptr;
    }();
    return made;
}

void BM_PumpEmpty(benchmark::State& state) {
    if (!MakeWindow()) {
        state.SkipWithError("no usable video driver");
        return;
    }
    for (auto _ : state) PumpMessages();
}
BENCHMARK(BM_PumpEmpty);

void BM_KeyMessages(benchmark::State& state) {
    if (!MakeWindow()) {
        state.SkipWithError("no usable video driver");
        return;
    }
    for (auto _ : state) {
        PostMessageW(g_Window.handle, WM_KEYDOWN, VK_LEFT, 1 | (1 << 24));
        PostMessageW(g_Window.handle, WM_KEYUP, VK_LEFT, 1 | (1 << 24) | (3u << 30));
        PumpMessages();
    }
    benchmark::DoNotOptimize(g_InputState.live.keyReleased[VK_LEFT]);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_KeyMessages);

}  // namespace

BENCHMARK_MAIN();
