#include "game/TestHooks.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datafile/GameData.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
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

} // namespace

void TestHooks_Init() {
    g_hooks = TestHooks{};
    if (const char* draw = std::getenv("TAVELL_TEST_DRAW")) {
        for (const char* p = draw; *p;) {
            unsigned entry = 0;
            float x = 0, y = 0;
            int used = 0;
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
}

void TestHooks_Draw() {
    if (g_hooks.draws.empty() || !g_TPAGChunk || g_TPAGSize < 4)
        return;
    const uint32_t count = GameData_U32(g_TPAGChunk);
    for (const Draw& d : g_hooks.draws) {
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
