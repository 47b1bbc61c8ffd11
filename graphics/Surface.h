// Surfaces: off-screen render targets that scripts create, draw into, draw with, read back and free (the
// application surface is one of them). The records live in a map keyed by surface id; each holds a colour texture
// and, while depth buffers are enabled, a depth texture of the texture table. Setting a surface as the target of
// stage 0 pushes an entry of the script-level stack (17 deep, holding the viewport, view and camera in force) over
// the back end's own target stack (8 levels above the frame target).
//
//   int32_t id = GR_Surface_Create(64, 64, -1, kTexFormat_RGBA8);
//   GR_Surface_SetTarget(0, id, -1);   // drawing goes into the surface, its 2-D view is (0, 0, 64, 64)
//   ... drawing ...
//   GR_Surface_ResetTarget();          // the previous target, viewport and view come back
//   GR_Surface_DrawExt(id, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
#pragma once

#include <cstdint>

#include "core/Matrix.h"

class CBitmap32;

struct SurfaceEntry {
    int32_t id;
    int32_t colourTexture; // texture id
    int32_t depthTexture;  // texture id; -1 without a depth buffer
    int32_t width, height;
};

constexpr int32_t kSurfaceStages = 4;
constexpr int32_t kSurfaceStackSize = 17;
constexpr int32_t kSurfaceMapBuckets = 128;
// The application surface id while there is none.
constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);

// What a stage-0 target saves of the state it replaces.
struct SurfaceStackEntry {
    int32_t viewportX, viewportY, viewportWidth, viewportHeight;
    float viewX, viewY, viewWidth, viewHeight, viewAngle;
    Matrix view, projection;
    int32_t camera; // -1: there was no current camera
    uint8_t spriteCullingOff;
    int32_t stageTargets[kSurfaceStages];
    int32_t depthSurface;
};

// The surface state, one instance.
struct GR_SurfaceState {
    struct Node {
        Node* previous;
        Node* next;
        int32_t id;
        SurfaceEntry* record; // none: the node counts as free
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };
    Bucket buckets[kSurfaceMapBuckets] = {};
    int32_t count = 0;
    int32_t nextId = 0;
    uint8_t depthEnabled = 1;
    int32_t stageTargets[kSurfaceStages] = {-1, -1, -1, -1};
    int32_t depthSurface = -1;
    SurfaceStackEntry stack[kSurfaceStackSize] = {};
    int32_t stackCount = 0;
};
extern GR_SurfaceState g_Surfaces;

// The format's name ("surface_rgba8unorm" ..., "surface_unknown" for other codes), and whether it is one of the
// eight surface formats.
const char* GR_Surface_FormatName(uint32_t format);
bool GR_Surface_FormatIsValid(uint32_t format);
// Whether the device can sample, render to and blend a 2-D texture of the format; without a device every surface
// format but 11.
bool GR_Texture_FormatSupported(uint32_t format);

// id < 0 makes a new surface; otherwise the existing record of id gets new textures. The id, or -1 (a failed
// creation removes the record).
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format);
SurfaceEntry* GR_Surface_Get(int32_t id);
bool GR_Surface_Exists(int32_t id);
// The application surface's kept size for its id, else the record's; -1 when missing.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTextureId(int32_t id);
int32_t GR_Surface_GetDepthTextureId(int32_t id);
// The colour texture's format code, 0 when missing.
uint32_t GR_Surface_GetFormat(int32_t id);
// Releases both textures (after one target reset when the surface is a current target); the record stays.
SurfaceEntry* GR_Surface_Free(int32_t id);
void GR_Surface_Insert(int32_t id, SurfaceEntry* record);
// Unlinks the node and frees it and its record.
void GR_Surface_Remove(int32_t id);
void GR_Surface_ClearMap();
// Whether the surface is a current target (or depth surface) or saved as one in the stack.
bool GR_Surface_IsOnStack(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// Frees every surface and empties the map (display reset, lost device, shut-down).
void GR_Surface_FreeAll();

// Stage 0 to 3; depth -1 with stage 0 uses the surface's own depth buffer.
bool GR_Surface_SetTarget(int32_t stage, int32_t id, int32_t depthId);
bool GR_Surface_ResetTarget();

// Drawing the colour texture (angles in degrees; colours 24-bit, alphas 0 to 1).
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, float areaLeft, float areaTop,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha);
// A new 32-bit bitmap of the rectangle (zeros where it lies outside the surface), or none.
CBitmap32* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// The surfaces' pixels to and from memory, for the buffer transfers. The width, height and bytes per pixel of the
// colour texture (depth: the depth texture, one float per pixel); false when the surface or that texture is
// missing.
bool GR_Surface_GetPixelLayout(int32_t id, bool depth, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
// A new block (MemoryManager; the caller frees it) of the texture's pixels, rows top to bottom; null when they
// cannot be read.
uint8_t* GR_Surface_ReadPixels(int32_t id, bool depth);
// Writes width x height pixels of the layout from memory into the texture; false when nothing was written.
bool GR_Surface_WritePixels(int32_t id, bool depth, const uint8_t* pixels);
