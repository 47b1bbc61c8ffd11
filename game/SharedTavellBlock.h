// The shared window-state block: 136 bytes of window and display state in a shared memory mapping
// that a player started by game_change inherits, so that it takes the window over as it was.
//
//   SharedTavellBlock_Init();              // start-up: inherit the parent's block, or make a new one
//   g_SharedBlock->clientWidth = 800;      // read and written by the window and the graphics back end
#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian, fixed layout (offsets in the comments).
struct SharedTavellBlock {
    int32_t windowWidth;            // 0    640
    int32_t windowHeight;           // 4    480
    int32_t clientWidth;            // 8    640 (written by game_change from the client rectangle)
    int32_t clientHeight;           // 12   480
    int32_t clientLeft;             // 16   client area, screen coordinates
    int32_t clientTop;              // 20
    int32_t windowedWidth;          // 24   -1: none remembered while fullscreen
    int32_t windowedHeight;         // 28   -1
    uint32_t handoverStyle;         // 32   the window's style at the handover, without the visible bit
    uint32_t currentStyle;          // 36   style applied by the window module
    uint32_t borderlessStyle;       // 40
    uint32_t borderedStyle;         // 44
    int32_t minWidth;               // 48   -1: none (window_set_min_width)
    int32_t maxWidth;               // 52   -1
    int32_t minHeight;              // 56   -1
    int32_t maxHeight;              // 60   -1
    uint8_t windowActive;           // 64   1: has the focus
    uint8_t fullscreen;             // 65
    uint8_t fullscreenSwitching;    // 66   a fullscreen switch under way (graphics back end)
    uint8_t borderlessFullscreen;   // 67   window_enable_borderless_fullscreen
    uint8_t reserved[4];            // 68
    uint64_t mainWindowHandle;      // 72   written when the window is created
    uint32_t successorThreadId;     // 80   the player process started by game_change
    uint8_t noVsync;                // 84   read by the present; nothing in the player sets it
    uint8_t pad85[3];               // 85
    uint32_t presentCount;          // 88   raised by the present that shows a handed-over window
    uint8_t windowPlacement[44];    // 92   the window placement at the handover (length field 44)
};
static_assert(sizeof(SharedTavellBlock) == 136, "SharedTavellBlock is 136 bytes");
static_assert(offsetof(SharedTavellBlock, mainWindowHandle) == 72, "layout");
static_assert(offsetof(SharedTavellBlock, presentCount) == 88, "layout");
static_assert(offsetof(SharedTavellBlock, windowPlacement) == 92, "layout");

// Environment variable that carries the block's handle (upper-case hexadecimal) to a successor.
constexpr const char* kSharedBlockHandleVariable = "BRICKVANE_TAVELL_BLOCK_HANDLE";

// The default block: the values above.
extern const SharedTavellBlock kSharedTavellBlockDefault;

// The block in use: the shared mapping, or a private copy of the default when it could not be made.
extern SharedTavellBlock* g_SharedBlock;
// The mapping's handle, -1 when the block is private.
extern int g_SharedBlockHandle;
// Set until an inherited block is mapped: window creation places a new window from the defaults.
extern bool g_FirstLaunch;
// game_change can hand the window over (the block is shareable).
extern bool g_GameChangeAvailable;

// Maps the inherited block named by BRICKVANE_TAVELL_BLOCK_HANDLE (and removes the variable), else
// makes a new shared block holding the defaults. A handle that cannot be mapped prints
// "Unable to map inherited SharedTavellBlock (error %u)!\n" and ends the process with status 1.
void SharedTavellBlock_Init();
// Unmaps the block and closes its handle; g_SharedBlock points at a private default block afterwards.
void SharedTavellBlock_Shutdown();
// Raises the present count (the present that shows a handed-over window); atomic, as the process that
// started this one reads it meanwhile.
void SharedTavellBlock_CountPresent();
// Reads the present count.
uint32_t SharedTavellBlock_PresentCount();
// The handle text put into the environment for a successor ("%llX").
void SharedTavellBlock_FormatHandle(int handle, char* out, size_t size);
