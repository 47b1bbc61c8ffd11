/*
 * Lets environment variables steer the player: TestHooks_Init stores them in g_hooks and g_clock,
 * and the draw and frame-end calls act on what it stored. The clock works by replacing two
 * functions in g_TimingHooks. A variable that is not set leaves its part idle.
 */
#include "game/TestHooks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/Timing.h"
#include "datafile/GameData.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "os/kernel32/OS_Time.h"
#include "rooms/RoomGoto.h"

namespace {

struct Draw {
    uint32_t entry;
    float x, y;
};

struct TestHooks {
    std::vector<Draw> draws;
    uint32_t endWhenLoaded = 0;
    uint32_t frame = 0;
};
constexpr uint32_t kLastFrame = 20000;
TestHooks g_hooks;

// The clock of TAVELL_TEST_CLOCK.
struct TestClock {
    std::atomic<int64_t> now{0};
    int64_t readCost = 1;
    std::thread::id main;
};
TestClock g_clock;

// fetch_add returns the time before the step: at 5000000 with a cost of 10, this reading gives
// 5000000 and the next 5000010.
int64_t TestClock_Read() {
    if (std::this_thread::get_id() != g_clock.main)
        return g_clock.now.load();
    return g_clock.now.fetch_add(g_clock.readCost);
}

void TestClock_Wait(int64_t microseconds) {
    if (std::this_thread::get_id() != g_clock.main) {
        // The sleep counts in units of 100 ns, 10 to the microsecond.
        OS_SleepRelative100ns(microseconds * 10);
        return;
    }
    g_clock.now += microseconds;
}

} // namespace

void TestHooks_Init() {
    g_hooks = TestHooks{};
    if (const char* draw = std::getenv("TAVELL_TEST_DRAW")) {
        for (const char* p = draw; *p;) {
            unsigned entry = 0;
            float x = 0, y = 0;
            int used = 0;
            // The first malformed entry ends the parsing and the entries before it stay. %n is not
            // counted in the 3.
            if (std::sscanf(p, "%u:%f:%f%n", &entry, &x, &y, &used) != 3)
                break;
            g_hooks.draws.push_back({entry, x, y});
            p += used;
            if (*p == ',')
                ++p;
        }
    }
    if (const char* end = std::getenv("TAVELL_TEST_END_WHEN_LOADED"))
        g_hooks.endWhenLoaded = uint32_t(std::atoi(end));
    if (const char* clock = std::getenv("TAVELL_TEST_CLOCK")) {
        g_clock.readCost = std::max(1, std::atoi(clock));
        g_clock.main = std::this_thread::get_id();
        // The next whole second of the machine's clock, so that the clock never runs back.
        g_clock.now = (Timing_Microseconds() / 1000000 + 1) * 1000000;
        // The hooks go in last, since the start time above is taken from the machine's clock.
        g_TimingHooks.microseconds = TestClock_Read;
        g_TimingHooks.waitMicroseconds = TestClock_Wait;
    }
}

void TestHooks_Draw() {
    if (g_hooks.draws.empty() || !g_TPAGChunk || g_TPAGSize < 4)
        return;
    const uint32_t count = GameData_U32(g_TPAGChunk);
    for (const Draw& d : g_hooks.draws) {
        // Entry 2 needs 4 + 4 * 3 = 16 bytes of chunk; the 64-bit sum cannot wrap for a huge entry
        // number.
        if (d.entry >= count || 4 + 4ull * (d.entry + 1) > g_TPAGSize)
            continue;
        const uint32_t at = GameData_U32(g_TPAGChunk + 4 + 4ull * d.entry);
        if (!GameData_InFile(at, sizeof(TPE)))
            continue;
        GR_TPE_Draw(reinterpret_cast<TPE*>(g_GameFile.base + at), d.x, d.y);
    }
}

void TestHooks_FrameEnd() {
    if (!g_hooks.endWhenLoaded) return;
    const uint32_t frame = ++g_hooks.frame;
    if (frame < g_hooks.endWhenLoaded) return;
    const bool pending = g_TextureLoadManager && g_TextureLoadManager->pages.count > 0;
    if (!pending || frame >= kLastFrame) Game_End();
}
