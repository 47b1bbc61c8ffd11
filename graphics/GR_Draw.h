// The global draw state (depth, colour and alpha, circle precision with its sine and cosine tables) and the
// immediate-mode primitives built on it: lines, triangles, rectangles, ellipses, rounded rectangles and health
// bars, the start of a textured user primitive, quad corner colours, clearing and reading one pixel. Every
// primitive reserves its vertices in the batch and writes them in place; the draw_* built-ins call these.
//
//   GR_SetCirclePrecision(32);
//   GR_DrawEllipse(10, 10, 50, 30, g_DrawState.colour, g_DrawState.colour, false);   // 96 vertices, one batch
//
// Coordinates: unless an operation says otherwise, 1 is added to every x and y before the vertices are built
// (so a primitive given pixel coordinates covers the pixel centres of a view of whole pixels); z is the draw depth.
#pragma once

#include <cstdint>

struct D3DTexture;
struct RValue;

constexpr int32_t kCircleTableSize = 65;  // precision + 1 entries at most

struct GR_DrawState {
    float depth = 0;
    uint32_t colour = 0xFF000000u;  // colour word with the draw alpha in its top byte
    int32_t alpha = 255;
    int32_t circlePrecision = 24;
    float cosine[kCircleTableSize];  // entry i: cos and sin of 2 pi i / precision
    float sine[kCircleTableSize];
    // The textured user primitive: its kind, its texture id (-1 for none), the page entry it was given as, with
    // its rectangle and page size.
    int32_t primitiveKind = 0;
    int32_t primitiveTexture = -1;
    const void* primitiveEntry = nullptr;
    float entryX = 0, entryY = 0, entryCropWidth = 0, entryCropHeight = 0;
    float primitivePageWidth = 0, primitivePageHeight = 0;
    int32_t primitiveVertexCount = 0;
    // Quad corner colours: the colours of the last call, and the white caches for the last alpha.
    bool cornerIds = false;  // shader_enable_corner_id
    float whiteAlpha = 1.0f;
    uint32_t whiteQuad[4];
    uint32_t whiteCornerQuad[4];
    uint32_t quad[4];
    // The white texture untextured primitives are batched with (none: the stage's default texture, white too).
    D3DTexture* whiteTexture = nullptr;
    // The sprite-culling switch: 1 while culling is off (0, on, at start).
    uint8_t spriteCullingOff = 0;

    GR_DrawState();
};
extern GR_DrawState g_DrawState;

// The colour word of a script colour with the draw alpha.
inline uint32_t GR_WithDrawAlpha(uint32_t colour) {
    return (colour & 0xFFFFFFu) | (uint32_t(g_DrawState.alpha) << 24);
}

// Stores the draw depth, kept within -16000 to 16000.
void GR_SetDepth(float depth);
// Stores the precision (at least 4, at most 64, a multiple of 4) and refills the tables.
void GR_SetCirclePrecision(int32_t precision);
void GR_DrawLine(float x1, float y1, float x2, float y2);
void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                           uint32_t colour2, uint32_t colour3, bool outline);
// Corners top-left, top-right, bottom-right, bottom-left, each with the draw alpha. Only the second corner is moved
// by 1; a right or bottom edge on a whole number moves by 0.01 more.
void GR_DrawRectangle(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                      uint32_t colour4, bool outline);
// The ellipse inscribed in the box; colours as given (full words).
void GR_DrawEllipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline);
void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                            uint32_t edge, bool outline);
void GR_DrawRoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                          uint32_t edge, bool outline);
// direction: 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top (others as 0).
void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                      uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder);
// Per-channel mix of red, green and blue, rounded to nearest (ties to even), each channel's low 8 bits kept; the
// top byte is 0.
uint32_t GR_MixColour(uint32_t colour1, uint32_t colour2, float t);
// Starts a textured user primitive: texture is a texture id or a page entry pointer (-1: none).
void GR_PrimitiveBeginTexture(int32_t kind, int64_t texture);
// A user-primitive texture coordinate mapped into the page of the entry the primitive was begun with.
void GR_MapTexCoord(float* outU, float* outV, float u, float v);
// Four colour words (top-left, top-right, bottom-right, bottom-left) for a quad of colour and alpha 0 to 1; valid
// until the next call.
const uint32_t* GR_SetQuadColours(uint32_t colour, float alpha);
// Clears the current target to the colour word (alpha byte as given, or made from alpha), depth 1, stencil 0.
void GR_ClearColour(uint32_t colour);
void GR_ClearColourAlpha(uint32_t colour, float alpha);
// Reads the pixel (x, y) of the current target into result as its format gives it; false when nothing could be
// read.
bool GR_GetPixel(int32_t x, int32_t y, RValue* result);
