/*
 * Runs one frame as a fixed chain of stages that share the timing globals, the pause flags and
 * g_PendingRoom. Frame_Run hands the frame to the installed hook, or calls the stages in order. A
 * game that pauses while inactive leaves after input, so the clock and the input still advance
 * while step, draw and collection stand still.
 */
#include "game/Frame.h"

#include "sprites/GlyphCache.h"

#include "graphics/backend/FramePacing.h"
#include "core/ConsoleOutput.h"
#include "debug/DebugOverlay.h"
#include "game/ActiveLists.h"
#include "datafile/OPTN.h"
#include "game/RoomFlow.h"
#include "game/SavedGame.h"
#include "game/Step.h"
#include "game/TestHooks.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureLoadManager.h"
#include "input/IO.h"
#include "os/user32/User32.h"
#include "platform/Video.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomInstances.h"
#include "script/GC.h"

void (*g_FrameHook)(void*) = nullptr;
int64_t g_FrameBeginTime = 0;
int32_t g_DrawnFrames = 0;
bool g_Paused = false;

namespace {
constexpr uint32_t kColourGC = 0xFFFF0000;
constexpr uint32_t kColourIO = 0xFF00FF00;
constexpr uint32_t kColourDraw = 0xFF00FFFF;
}  // namespace

void Frame_ResetTiming() { g_FrameBeginTime = Timing_Microseconds(); }

void Frame_Begin() {
    const int64_t now = Timing_Microseconds();
    // The time is measured from begin to begin: begins at 1,000,000 and 1,016,667 give 16,667
    // microseconds. Frame_ResetTiming keeps the time before the loop out of the first one.
    g_DeltaTime = now - g_FrameBeginTime;
    g_FrameBeginTime = now;
    ++g_FontFrameCounter;
    DebugOverlay_BeginMarker(kColourGC, "Garbage Collector");
    DebugOverlay_EndMarker();
    RenderStateManager::MarkAllDirty();
    RenderStateManager::ApplyStates();
}

void Frame_IO() {
    DebugOverlay_BeginMarker(kColourIO, "IO&Nubo");
    IO_Update();
    DebugOverlay_EndMarker();
    if (g_PauseRequested) {
        g_DebugConsole.Output("Pause event has been registered for this frame\n");
        g_Paused = true;
        // Clearing the request makes the next call without a new one take the other branch and
        // drop g_Paused.
        g_PauseRequested = false;
    } else if (g_Paused) {
        g_DebugConsole.Output("Pause event has been unregistered\n");
        g_Paused = false;
    }
}

void Frame_Draw() {
    // A value other than -1, such as the -200 of game_restart, skips the drawing and leaves
    // g_DrawnFrames as it was.
    if (g_PendingRoom != -1) return;
    DebugOverlay_BeginMarker(kColourDraw, "Draw");
    TextureLoadManager::Update();
    Room_RemoveDeadInstances(false);
    if (g_DisplayTiming.drawEventsEnabled) {
        Room_Draw();
        TestHooks_Draw();
        UpdateActiveLists();
    }
    DebugOverlay_EndMarker();
    if (Video_PlayerExists()) Video_Tick();
    UpdateActiveLists();
    ++g_DrawnFrames;
}

void Frame_GCCollect() {
    if (g_PendingRoom != -1) return;
    DebugOverlay_BeginMarker(kColourGC, "Garbage Collector");
    GC_Step(-1);
    DebugOverlay_EndMarker();
}

void Frame_Run() {
    if (g_FrameHook) {
        g_FrameHook(nullptr);
        return;
    }
    Frame_Begin();
    Game_ProcessPendingSaveLoad();
    Frame_IO();
    // Without a window (no display) there is nothing to be inactive.
    if (g_GameOptions.pauseWhenInactive && g_Window.handle != nullptr && GetForegroundWindow() != g_Window.handle)
        return;
    Frame_Update();
    Frame_Draw();
    Frame_GCCollect();
}
