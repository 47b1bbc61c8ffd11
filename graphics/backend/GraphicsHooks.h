// What the graphics back end asks of the layers above it. The graphics layer fills the render-state, surface,
// view and error entries when graphics start (Graphics_InstallBackEndHooks); the game fills the window, clock and message
// entries at start-up. An entry left null does nothing (a getter gives the value written beside it).
#pragma once

#include <cstdint>

#include "os/user32/WinUser.h"

struct D3DTexture;
struct VertexFormat;

// The fields of the game's shared window record that the back end reads and writes, and the window part's
// pending size and display-reset countdown.
struct GR_WindowRecord {
    int32_t* width;                 // client width and height the window keeps
    int32_t* height;
    uint8_t* windowActive;
    uint8_t* fullscreen;            // fullscreen requested
    uint8_t* exclusiveFullscreen;   // exclusive fullscreen active
    uint8_t* borderlessFullscreen;  // fullscreen is a borderless window
    uint8_t* noVsync;
    int32_t* savedWidth;            // windowed size remembered while fullscreen, -1 none
    int32_t* savedHeight;
    int32_t* restoreWidth;          // pending windowed client size, -1 none
    int32_t* restoreHeight;
    int32_t* displayResetCountdown;
};

struct GraphicsHooks {
    // The render-state manager: apply the dirty states, its any-dirty word, the stage records.
    void (*applyStates)();
    const uint64_t* stateDirty;
    void (*setBoundTexture)(int32_t stage, D3DTexture* texture);
    void (*forgetTexture)(D3DTexture* texture);
    // Surfaces, the 2-D view, the vertex-format table and the vertex buffers' GPU halves (released with the
    // device's resources).
    void (*freeAllSurfaces)();
    void (*setView)(float x, float y, float width, float height, float angle);
    const VertexFormat* (*findVertexFormat)(uint32_t id);
    void (*releaseVertexBuffers)();
    // A run-time error of the script that called into the back end (the uniform setters' refusals), raised with
    // the text as it stands; it may not return.
    void (*raiseError)(const char* text);

    // The game's window: the record above (null without one), its handle, its styles and icons, whether it was
    // handed over by the player that started this one, live-wallpaper mode; one pass of the message pump; the
    // presentation about to be made (the window part un-cloaks a handed-over window at the second of a run and
    // raises the record's presented counter).
    GR_WindowRecord (*windowRecord)();
    HWND (*window)();
    uint32_t (*windowedStyle)();
    uint32_t (*fullscreenStyle)();
    void (*windowIcons)(HICON* big, HICON* small);
    bool (*inheritedWindow)();
    bool (*wallpaper)();
    void (*pumpMessages)();
    void (*presenting)();

    // Frame pacing: the microsecond clock, the precise sleep, deferred deletions within a budget (returns what is
    // left), and the wait for the vertical blank of the swap chain's output (false when there is no output).
    int64_t (*now)();
    void (*sleep)(int64_t microseconds);
    int64_t (*runDeferredDeletes)(int64_t budget);
    bool (*waitForVBlank)();

    // The profiler: whether it measures, and an engine section (kind, id) opened and closed around work.
    bool (*profiling)();
    void (*profileBegin)(int32_t kind, int32_t id);
    void (*profileEnd)();

    // Whether the game's code names the function (its function table lists it); null: every function counts as
    // named.
    bool (*codeNames)(const char* name);
    // Whether every frame that draws a room begins with a clear of the whole window (every room clears the display
    // buffer); null: not known, so no.
    bool (*framesBeginCleared)();
};
extern GraphicsHooks g_GraphicsHooks;

// The same hooks with the back end's own defaults: the platform's clock and sleep, the vertical blank of the
// swap chain's output, no state ever dirty, no window, nothing else.
GraphicsHooks GraphicsHooks_Defaults();
