#pragma once
// What the cameras and the room drawing ask of the renderer and the window, filled by the graphics start-up (the
// rooms sit below the graphics). Every entry may be null: without a renderer the matrices are still built and the
// draw passes still run their events.
#include <cstdint>

struct Matrix;

struct CameraRenderHooks {
    bool (*deviceExists)() = nullptr;
    void (*flush)() = nullptr;
    // Index 0 view, 1 projection: stored, the products recomputed and uploaded.
    void (*setMatrix)(int32_t index, const Matrix* matrix) = nullptr;
    // The renderer's current 2-D view and cull rectangle follow from the matrices.
    void (*extractView)(const Matrix* view, const Matrix* projection, const Matrix* inverseView,
                        const Matrix* inverseViewProjection) = nullptr;
    // The renderer's current 2-D view rectangle and its cull rectangle, without touching the matrices.
    void (*recordView)(float x, float y, float width, float height, float angle) = nullptr;
    // The cull rectangle {x0, y0, x1, y1} the element drawers read.
    float* cullRect = nullptr;
    void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
    // Clears the current target; flags bit 0 colour, 1 depth, 2 stencil.
    void (*clear)(uint32_t colour, float depth, int32_t stencil, uint32_t flags) = nullptr;
    // The window's size as room drawing uses it (the back buffer), and the size kept in the window record.
    void (*windowSize)(int32_t* width, int32_t* height) = nullptr;
    void (*windowRecordSize)(int32_t* width, int32_t* height) = nullptr;
    bool (*keepAspect)() = nullptr;
    // The largest display size.
    void (*maxDisplaySize)(int32_t* width, int32_t* height) = nullptr;
    void (*setDisplaySize)(int32_t width, int32_t height) = nullptr;
    // Surfaces: existence, size, creation of a new one (its id or -1), freeing and removing, resizing, pushing as
    // the stage-0 target without a depth surface, popping, and the depth of the script-level stack.
    bool (*surfaceExists)(int32_t id) = nullptr;
    void (*surfaceSize)(int32_t id, int32_t* width, int32_t* height) = nullptr;
    int32_t (*surfaceCreate)(int32_t width, int32_t height) = nullptr;
    void (*surfaceDelete)(int32_t id) = nullptr;
    void (*surfaceResize)(int32_t id, int32_t width, int32_t height) = nullptr;
    bool (*pushTarget)(int32_t id) = nullptr;
    void (*popTarget)() = nullptr;
    int32_t (*surfaceStackDepth)() = nullptr;
    // Draws the application surface stretched over the window rectangle with the device states the composition
    // needs, restoring the script's states and shader afterwards.
    void (*composeSurface)(int32_t id, float x, float y, float width, float height) = nullptr;
    // What the window holds now is cleared whole before anything looks at it again.
    void (*discardWindow)() = nullptr;
    // That clear: the whole window to the colour word, depth 1 and stencil 0.
    void (*clearWindow)(uint32_t colour) = nullptr;
    void (*setDepth)(float depth) = nullptr;
    // A destroyed camera's id left saved in the surface stack becomes -2.
    void (*cameraDestroyed)(int32_t id) = nullptr;
};
extern CameraRenderHooks g_CameraRenderHooks;
// Increased by every drawn frame; stamps the built-view cache.
extern uint32_t g_CameraFrameStamp;
