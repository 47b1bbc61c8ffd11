#pragma once
// The in-game debug overlay: a GUI drawn over the game's picture at the end of every graphics frame, with a main
// menu bar and its windows (FPS, console, audio, memory, textures, flex panels and the user views that game code
// builds). The frame loop brackets its phases with timing markers that the FPS window plots.
//
//   DebugOverlay_Init();                        // scene begin: the overlay frame begins (GUI made on first use)
//   DebugOverlay_BeginMarker(0xFF0000FF, "Update"); ... DebugOverlay_EndMarker();
//   DebugOverlay_Update();                      // scene end: frame rate, GUI laid out and drawn when shown
#include <cstdint>
#include <string>
#include <vector>

// Bit 30: the overlay is shown. The other bits are the windows' (below) and 0x80, the texture-group status text.
constexpr uint32_t kDebugOverlay_Shown = 0x40000000u;
constexpr uint32_t kDebugOverlay_FpsBit = 0x2;
constexpr uint32_t kDebugOverlay_LogBit = 0x4;
constexpr uint32_t kDebugOverlay_AudioBit = 0x10;
constexpr uint32_t kDebugOverlay_TextureGroupBit = 0x80;
constexpr uint32_t kDebugOverlay_ViewsBit = 0x100;
constexpr uint32_t kDebugOverlay_MemoryBit = 0x200;
constexpr uint32_t kDebugOverlay_TextureBit = 0x400;
constexpr uint32_t kDebugOverlay_FlexPanelBit = 0x1000;

// Which windows are open, and which are collapsed to their title bar (same bits).
extern uint32_t DebugOverlay_OpenMask;
extern uint32_t DebugOverlay_CollapsedMask;
// The GUI works in a display of window size / scale; its output is multiplied by the scale.
extern float DebugOverlay_Scale;
// Background alpha of every overlay window.
extern float DebugOverlay_Alpha;
// The real frame rate of the last frame (1,000,000 / the µs of its graphics frame), and the frames ended so far.
extern float DebugOverlay_RealFps;
extern uint32_t DebugOverlay_FrameCount;
// Draw counters of the frame, raised by the graphics back end: textures bound, batches submitted, reservations.
extern uint32_t DebugOverlay_TextureSwaps;
extern uint32_t DebugOverlay_VertexBatches;
extern uint32_t DebugOverlay_BatchReservations;

// The frame's input as the overlay reads it: the mouse in window pixels, its left, right and middle buttons, the
// wheel in notches, and the key-down state of every virtual key.
struct DebugOverlayInput {
    int32_t mouseX = 0, mouseY = 0;
    bool buttons[3] = {};
    float wheel = 0, wheelHorizontal = 0;
    uint8_t keyDown[256] = {};
};

// One sprite frame as the overlay shows it: the sprite's name and frame count, and the frame's texture page
// region (page pixels), its cropped size and trim offset inside the frame.
struct DebugOverlaySpriteFrame {
    const char* name = nullptr;
    int32_t frameCount = 0;
    int32_t texture = -1;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t cropWidth = 0, cropHeight = 0, xOffset = 0, yOffset = 0;
};

struct RValue;
struct json_object;

// One node of a laid-out flex-panel tree: its position relative to its parent, its size, and the index of its
// parent in the list (-1 for the root).
struct DebugFlexRect {
    float left = 0, top = 0, width = 0, height = 0;
    int32_t parent = -1;
};

// What the overlay asks of the game, filled at start-up; a null entry gives nothing.
struct DebugOverlayHooks {
    // The frame's input.
    void (*input)(DebugOverlayInput* out);
    // A sprite's frame; false when the sprite does not exist or has no frames.
    bool (*spriteFrame)(int32_t sprite, int32_t frame, DebugOverlaySpriteFrame* out);
    // The clipboard's text ("" when it holds none), and putting a text there.
    bool (*clipboardGet)(std::string* text);
    void (*clipboardSet)(const char* text);
    // A value as a JSON tree (null for JSON null), and a tree back into a value (result holds nothing yet).
    json_object* (*valueToJson)(const char* key, RValue* value);
    void (*jsonToValue)(RValue* result, const char* key, json_object* tree);
    // The game's version numbers (major, minor, revision, build) and name once its general information is read.
    bool (*gameVersion)(int32_t version[4], const char** name);
    // The FlexPanel window's tree, by the handle index of its root node: a new root node (-1 when none could be
    // made); a value applied to it by the flex-panel struct reader (false with the reader's message); the tree laid
    // out in width x height, left to right, and listed depth first, the root first. Apply and layout answer false
    // when the node no longer exists (the node table is emptied when the game data is reset).
    int32_t (*flexCreateRoot)();
    bool (*flexApply)(int32_t root, RValue* value, std::string* error);
    bool (*flexLayout)(int32_t root, float width, float height, std::vector<DebugFlexRect>* out);
};
extern DebugOverlayHooks g_DebugOverlayHooks;

// Begins the overlay frame (creating the GUI and its windows on the first call).
void DebugOverlay_Init();
// Ends the overlay frame: closes "Total", works out the frame rate, lays out and draws the GUI when shown.
void DebugOverlay_Update();
// Opens a timing marker (colour 0xAABBGGRR, a static name); the table holds 1,024 per frame.
void DebugOverlay_BeginMarker(uint32_t colour, const char* name);
// Closes the innermost open marker.
void DebugOverlay_EndMarker();

// A timing marker of this frame.
struct TimingMarker {
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;
};
int32_t DebugOverlay_MarkerCount();
const TimingMarker* DebugOverlay_Marker(int32_t index);

// True while the overlay exists, is shown and the GUI wants the keyboard (or the mouse) this frame.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();
// A typed character for the GUI's text input (the window procedure hands every one over).
void DebugOverlay_AddInputCharacter(uint32_t code);
// The GUI key index a Windows virtual key maps to, 0 for none.
int32_t DebugOverlay_MapVirtualKey(int32_t code);

// Saves the render state and sets an orthographic projection of the window, for drawing in window pixels over
// everything; EndRender draws what is pending and restores what BeginRender saved. Nothing without a device.
void DebugOverlay_BeginRender();
void DebugOverlay_EndRender();
// Text in window pixels with the overlay's font; returns its width in pixels.
int32_t DebugOverlay_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text);
int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Queues a font's glyphs to be merged into the overlay's font before the next GUI frame (the data is owned by the
// queue from now on).
void DebugOverlay_QueueFont(uint8_t* data, int32_t size, int32_t pixelSize, int32_t rangeKind);

// Runs the values queued by the overlay's controls (the asynchronous phase of the step) and empties the queue.
void DebugOverlay_RunCallbacks();

// The console log (every console line, cut to whole lines under 10,240 characters) and the console's command.
void DebugOverlay_LogAppend(const char* text);
const char* DebugOverlay_LogText(); // a copy is not made: main thread, for tests
void DebugOverlay_LogClear();
void DebugOverlay_ExecuteCommand(int32_t count, char** tokens);
// Splits a command line in place at blanks outside double quotes; the token array is the caller's (delete[]).
char** Console_Tokenize(char* line, int32_t* count);
// The completion candidates for a word, in their sorted order.
void Console_BuildCandidates(const char* word, const char*** names, int32_t* count);

// The built-ins of the overlay and its user views ("Graphic.." group).
void DebugOverlay_RegisterBuiltins();

// Test tooling: forgets the GUI, its windows, views and references (a fresh process's state).
void DebugOverlay_ResetForTests();
