// The input work of every frame: the latch and update of the input state (against a copy of the frame state,
// the least a latch must do), the gesture pass with two touches moving, and the mapped poll of one DirectInput
// device through its mapping.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "input/DirectInput.h"
#include "input/GamepadDevice.h"
#include "input/GamepadMapping.h"
#include "input/Gesture.h"
#include "input/IO.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "instances/ObjectLists.h"

namespace {

uint64_t g_now = 0;
uint64_t Clock() { return g_now; }

void BM_InputUpdate(benchmark::State& state) {
    InputState_Reset();
    g_InputState.firstLatch = false;
    int32_t x = 0;
    for (auto _ : state) {
        Input_KeyDown('A', true);
        IO_MouseMove(x & 511, 100);
        ++x;
        IO_Update();
    }
    benchmark::DoNotOptimize(g_InputState.frame.keyDown['A']);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_InputUpdate);

// The peer: copying the frame state once, as any latch of this state must.
void BM_FrameStateCopy(benchmark::State& state) {
    static InputFrameState from, to;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&from);
        from.mouseX += 1;
        std::memcpy(&to, &from, sizeof to);
        benchmark::DoNotOptimize(&to);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FrameStateCopy);

void BM_GesturePassTwoTouches(benchmark::State& state) {
    InputState_Reset();
    g_InputState.firstLatch = false;
    Gesture_Reset();
    g_InputHooks.microseconds = Clock;
    // A game with a global gesture event (whose object list names no live object: nothing is dispatched).
    static uint32_t none[1] = {0x7fffffff};
    g_ObjectEventLists[kEventGesture][64 + 6].objects = none;
    g_ObjectEventCounts[kEventGesture][64 + 6] = 1;
    IO_TouchDown(1, 100, 100);
    IO_TouchDown(2, 300, 100);
    int32_t step = 0;
    for (auto _ : state) {
        g_now += 16667;
        ++step;
        IO_TouchMove(1, 100 - (step & 63), 100 + (step & 15));
        IO_TouchMove(2, 300 + (step & 63), 100 - (step & 15));
        IO_Update();
        Gesture_Process();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    g_ObjectEventCounts[kEventGesture][64 + 6] = 0;
    g_ObjectEventLists[kEventGesture][64 + 6].objects = nullptr;
    Gesture_Reset();
}
BENCHMARK(BM_GesturePassTwoTouches);

void BM_MappedPoll(benchmark::State& state) {
    GamepadMapping_FreeDatabase();
    GamepadMapping_AddFromText(GamepadMapping_BuiltinText(), std::strlen(GamepadMapping_BuiltinText()));
    GamepadDevice slot(128, 40);
    slot.SetMapping(GamepadMapping_Find("03000000300f00000a01000000000000"));
    DInputDevice record;
    record.slot = &slot;
    record.buttonCount = 12;
    record.axisCount = 4;
    record.hatCount = 1;
    std::vector<float> axes(4, 0.25f), buttons(12, 0.0f);
    std::vector<int32_t> hats(1, 1);
    int32_t i = 0;
    for (auto _ : state) {
        buttons[size_t(i++ % 12)] = 1.0f - buttons[size_t(i % 12)];
        DInput_PollDevice(&record, axes.data(), buttons.data(), hats.data());
    }
    benchmark::DoNotOptimize(slot.buttons[0]);
    state.SetItemsProcessed(int64_t(state.iterations()));
    slot.SetMapping(nullptr);
    GamepadMapping_FreeDatabase();
}
BENCHMARK(BM_MappedPoll);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    reporter.PrintRatio("update/copy", "BM_InputUpdate", "BM_FrameStateCopy");
    return 0;
}
