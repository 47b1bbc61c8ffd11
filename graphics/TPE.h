// Texture page entries and the quad emitters: a TPE names a rectangle on a texture page (a sprite frame, a glyph
// sheet, a tile); the emitters turn a texture or a TPE plus position, origin, scale, rotation, colours and tiling
// into textured vertices of the batch (24 bytes each: u, v, colour, x, y, z).
//
//   GR_TPE_DrawExt(tpe, 16, 16, x, y, 2, 2, angle * 0.017453292f, 0xFFFFFF, 1.0f);   // about its origin
//
// Angles are in radians here; colours are 24-bit (red in the low byte), alphas 0 to 1.
#pragma once

#include <cstdint>

struct D3DTexture;

// The 22-byte record of the game data file, used in place (little-endian; the file keeps it unaligned).
struct __attribute__((packed)) TPE {
    int16_t x, y;                   // the image's pixels on the page
    int16_t width, height;          // their size on the page
    int16_t xOffset, yOffset;       // where the cropped image starts inside the full frame
    uint16_t cropWidth, cropHeight; // the cropped image in frame pixels
    uint16_t frameWidth, frameHeight;
    int16_t texture; // the texture id (a page index in the file until the pages are made)
};
static_assert(sizeof(TPE) == 22, "the file's record is 22 bytes");

// Where the emitters reserve their vertices (the batch; a test puts a capture here).
using GR_VertexSink = void* (*)(int32_t type, D3DTexture* texture, uint32_t format, int32_t count);
extern GR_VertexSink g_QuadSink;
// Where the vertices reserved at the sink but not filled are given back (the batch; a capture beside its sink).
using GR_VertexReturn = void (*)(int32_t count);
extern GR_VertexReturn g_QuadReturn;

// Vertices one run of tiles reserves at most.
constexpr int32_t kTiledRunVertices = 16384;

// One quad of four corners (x, y pairs: top-left, top-right, bottom-right, bottom-left) as it is.
bool GR_DrawTexturedQuad(D3DTexture* texture, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                         float y3, float uLeft, float vTop, float uRight, float vBottom, uint32_t c0, uint32_t c1,
                         uint32_t c2, uint32_t c3);

bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_TPE_Draw(TPE* tpe, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawExt(TPE* tpe, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                    uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TPE* tpe, float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                            float alpha);
bool GR_TPE_DrawGeneral(TPE* tpe, float left, float top, float width, float height, float x, float y, float xScale,
                        float yScale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha);
// Tiles over the current visible area.
bool GR_TPE_DrawTiled(TPE* tpe, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha);
