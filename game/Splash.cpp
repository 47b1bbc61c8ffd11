/*
 * Shows the bundled splash.png for five frames, fitted into the window on black. DrawSplash loads
 * the image when it first has to draw and keeps the bytes and the texture in file statics for the
 * calls after it. A negative argument frees both, so a run of drawing calls must end with one.
 */
#include "game/Splash.h"

#include <string>

#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "datafile/GEN8.h"
#include "game/PumpMessages.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_View.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

uint8_t* s_image = nullptr;  // the bytes of "splash.png"
int32_t s_texture = -1;
int32_t s_drawn = 0;  // calls that drew, never reset

std::string SplashPath() {
    const std::string path = File_GetBundlePath("splash.png");
    return !path.empty() && File_Exists(path.c_str()) ? path : std::string();
}

}  // namespace

bool Splash_Exists() { return !SplashPath().empty(); }

void DrawSplash(int32_t n) {
    if (n < 0) {
        if (s_texture >= 0) GR_Texture_Release(s_texture);
        s_texture = -1;
        MemoryManager::Free(s_image);
        s_image = nullptr;
        return;
    }
    if (s_texture < 0) {
        const std::string path = SplashPath();
        if (path.empty()) return;
        uint32_t size = 0;
        // Bytes are still held here when an earlier call read the file but got no texture from it.
        MemoryManager::Free(s_image);
        s_image = File_ReadAll(path.c_str(), &size);
        if (!s_image) return;
        s_texture = GR_Texture_CreateFromImageData(s_image, size);
        if (s_texture < 0) return;
    }
    TexturePage* page = GR_Texture_Get(s_texture, false, true, true, false);
    if (page && page->texture && page->width > 0 && page->height > 0) {
        // Fitted with its aspect kept: bars left and right when the window is relatively wider, above and below
        // when it is relatively taller.
        const float ww = float(g_GRDisplay.windowWidth > 0 ? g_GRDisplay.windowWidth : 640);
        const float wh = float(g_GRDisplay.windowHeight > 0 ? g_GRDisplay.windowHeight : 480);
        const float imageAspect = float(page->width) / float(page->height), windowAspect = ww / wh;
        float x0 = 0, y0 = 0, x1 = ww, y1 = wh;
        if (windowAspect > imageAspect) {
            // For a 4:3 image in a 1920 by 1080 window, 1.333 / 1.778 is 0.75, so the bar is 0.125
            // * 1920 = 240 and the image spans 240 to 1680.
            const float bar = (1 - imageAspect / windowAspect) / 2 * ww;
            x0 = bar;
            x1 = ww - bar;
        } else if (windowAspect < imageAspect) {
            // An image of aspect 2 in an 800 by 800 window gets bars of 200 and spans 200 to 600.
            const float bar = (1 - windowAspect / imageAspect) / 2 * wh;
            y0 = bar;
            y1 = wh - bar;
        }
        GR_D3D_SetViewport(0, 0, int32_t(ww), int32_t(wh));
        GR_SetView(0, 0, ww, wh, 0);
        constexpr uint32_t kWhite = 0xFFFFFFFFu;
        GR_DrawTexturedQuad(page->texture, x0, y0, x1, y0, x1, y1, x0, y1, 0, 0, 1, 1, kWhite, kWhite, kWhite, kWhite);
    }
    // The first call to get here goes on without a wait and later ones pause before their frame is
    // ended, so the first show waits four times in five frames.
    if (s_drawn++ > 0) Timing_Sleep(500000, false);
}

void Splash_Show() {
    if (!Splash_Exists()) return;
    RenderStateManager::SetAllFilters(true);
    for (int32_t n = 0; n < 5; ++n) {
        Start_Frame();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1 | 2);  // colour and depth
        DrawSplash(n);
        End_Frame(true);
        PumpMessages();
    }
    // The filters are set from the game's own option, not from what was in force before the
    // splash.
    RenderStateManager::SetAllFilters((g_GeneralInfo.windowFlags & kWindowFlag_Interpolate) != 0);
    DrawSplash(-1);
}
