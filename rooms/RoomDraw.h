#pragma once
// Drawing the current room: the application surface, the draw events in their fixed order per view, the
// composition of the application surface into the window, the GUI pass and the cursor.
//
//   Room_Draw();   // once per drawn frame, after dead instances are removed
#include <cstdint>

class CInstance;
struct CLayer;
struct CLayerElement;
struct CLayerParticleSystemElement;
struct CLayerTilemapElement;
struct LayerCullRect;
struct LegacyTile;
struct Matrix;

// What the room drawing asks of the drawing subsystems above it and the game (filled at start-up). A null entry
// does nothing (a getter leaves its output as it is).
struct RoomDrawHooks {
    // An instance's default drawing of its sprite, for instances without a Draw event.
    void (*drawInstanceSprite)(CInstance* instance) = nullptr;
    // A particle-system element of a visible layer.
    void (*drawParticleSystem)(CLayerParticleSystemElement* element) = nullptr;
    // The cursor sprite at the mouse, over everything (nothing when cursor_sprite names no sprite).
    void (*drawCursor)(int32_t windowWidth, int32_t windowHeight) = nullptr;
    // The element drawers of the layer walk: background, tilemap, sprite, tile, one legacy tile (the layer's
    // offset added), sequence and text elements.
    void (*drawBackground)(const LayerCullRect& rect, CLayer* layer, CLayerElement* element) = nullptr;
    void (*drawTilemap)(const LayerCullRect& rect, CLayer* layer, CLayerElement* element) = nullptr;
    // A tilemap at a position and depth of its own (draw_tilemap).
    void (*drawTilemapAt)(const LayerCullRect& rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                          float depth) = nullptr;
    void (*drawSprite)(const LayerCullRect& rect, CLayer* layer, CLayerElement* element) = nullptr;
    void (*drawTile)(CLayer* layer, CLayerElement* element) = nullptr;
    void (*drawLegacyTile)(CLayer* layer, const LegacyTile* tile) = nullptr;
    void (*drawSequence)(const LayerCullRect& rect, CLayer* layer, CLayerElement* element) = nullptr;
    void (*drawText)(CLayerElement* element) = nullptr;
    // The renderer's state that the walk sets per layer: draw depth, the batch, the scissor rectangle
    // (x, y, width, height when read; left, top, right, bottom when set), the viewport and the layer shader
    // (apply: -1 does nothing; reset: flush and clear the pending shader).
    void (*setDrawDepth)(float depth) = nullptr;
    void (*flushBatch)() = nullptr;
    void (*getScissor)(int32_t out[4]) = nullptr;
    void (*setScissor)(int32_t left, int32_t top, int32_t right, int32_t bottom) = nullptr;
    void (*getViewport)(int32_t out[4]) = nullptr;
    // The renderer's current view matrix (row vectors), which places GUI-space layers in the window.
    void (*getViewMatrix)(Matrix* out) = nullptr;
    void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
    void (*applyShader)(int32_t shaderId) = nullptr;
    void (*resetShader)(int32_t shaderId) = nullptr;
    // The Pre Draw clear of the current target: the window colour, depth 1, stencil 0.
    void (*clearTarget)() = nullptr;
    // Lays out the UI layers of a room-layer type (4 GUI space, 2 view space) in the rectangle
    // {left, top, right, bottom} before their layers are drawn.
    void (*layoutUILayers)(const float rect[4], uint32_t layerType) = nullptr;
};
extern RoomDrawHooks g_RoomDrawHooks;

// The application surface: on or off (application_surface_enable), whether it is used in the frame being
// drawn, drawn into the window automatically, its id (kNoAppSurface while there is none), its size, the size
// kept while it is off, and a resize asked for by surface_resize for the next frame.
constexpr int32_t kNoAppSurface = int32_t(0xFEEEDEAD);
struct AppSurfaceState {
    int32_t id = kNoAppSurface;
    int32_t width = -1, height = -1;
    int32_t requestedWidth = -1, requestedHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;
    bool enabled = true;
    bool inUseThisFrame = true;
    bool autoDraw = true;
    bool resizePending = false;
};
extern AppSurfaceState g_AppSurfaceState;
// The window colour (window_set_colour): the low 24 bits clear the window.
extern uint32_t g_WindowColour;
// The size the display was last given (window creation and resize, the application surface's creation).
extern int32_t g_NominalDisplayWidth, g_NominalDisplayHeight;

// What the camera update of the last frame saw of each view slot: the mouse mapping reads it during the step.
struct ViewSnapshot {
    uint8_t inUse = 0;
    float x = 0, y = 0, w = 0, h = 0;
    float portX = 0, portY = 0, portW = 0, portH = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
extern ViewSnapshot g_ViewSnapshots[8];
extern int32_t g_ViewSnapshotsInUse;
// Stretches the box of the visible ports, from the origin to their far edges, over the application surface; 1 x 1
// while views are off.
struct PortScale {
    float x = 1, y = 1;
};
extern PortScale g_PortScale;
// Set for the duration of the GUI pass.
extern bool g_InGUIPass;

// Draws the current room for this frame.
void Room_Draw();
// One view's Draw Begin, Draw and Draw End passes over the cull rectangle; width and height lay out the UI layers
// drawn in view space.
void Room_DrawView(const float rect[4], float width, float height);
// The cameras of the visible views follow or run their update scripts; the snapshot table and port scale.
void Room_UpdateCameras();
// The application surface into the window rectangle (kept aspect when the game asks for it).
void AppSurface_DrawToWindow(int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle the application surface of the given size fills when drawn into the window rectangle.
void AppSurface_FitRect(float surfaceW, float surfaceH, bool keepAspect, float x, float y, float width,
                        float height, float out[4]);
// Sets the display size from the visible views' ports (the room's size with views off), clamped.
void Room_SizeDisplayToViews();
