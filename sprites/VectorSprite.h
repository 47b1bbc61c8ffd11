#pragma once
// Vector sprites: frames drawn from shapes that arrive already triangulated. Kind 1 is an animation whose frames
// are display lists of placements of shape and bitmap items (coordinates in twentieths of a pixel); kind 3 is one
// still shape in pixels. The loaders copy every array out of the data into records the sprite owns, make the
// textures of gradient ramps and embedded bitmaps, and decode the run-length coded masks that follow the shapes.
//
//   sprite->LoadVectorShapes(data, size, 0, 0);          // first-layout bytes (a sprite entry or a ".zqs" file)
//   VectorSprite_Draw(sprite, frame, ox, oy, x, y, 1, 1, 0, 0xFFFFFF, 1);
//
// Every count and length is checked against the bytes that remain before anything is allocated or read: data that
// do not fit fail the load. Indices are checked where they are used (drawing), never trusted to stay inside arrays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Matrix.h"

class CSprite;
struct D3DTexture;

// Item kinds of the first layout.
enum : uint32_t {
    kVectorItem_Empty = 0,
    kVectorItem_Shape = 1,
    kVectorItem_Bitmap = 2,
};
// Fill style types.
enum : uint32_t {
    kVectorFill_Solid = 1,
    kVectorFill_Gradient = 2,
    kVectorFill_Bitmap = 3,
};
enum : uint32_t {
    kVectorGradient_Linear = 0,
    kVectorGradient_Radial = 1,
};

struct VectorGradientStop {
    int32_t ratio = 0; // 0 to 255
    uint32_t colour = 0;
};

// One fill style: the fields of its type are used, the others stay at their defaults.
struct VectorFillStyle {
    uint32_t type = kVectorFill_Solid;
    uint32_t colour = 0;       // solid
    uint32_t gradientKind = 0; // gradient
    int32_t tpeIndex = -1;     // gradient: index into the sprite's TPE list, -1 none
    Matrix matrix{};           // gradient: shape to gradient space; bitmap: shape to bitmap pixels
    std::vector<VectorGradientStop> stops;
    int32_t rampTextureId = -1;
    D3DTexture* rampTexture = nullptr;
    uint32_t bitmapKind = 0; // bitmap: 0 and 2 repeat, 1 and 3 clamp
    uint32_t bitmapId = 0;
    int32_t itemIndex = -1; // bitmap: the first earlier item with that id, -1 none
};

// A pre-triangulated piece of a shape. Positions are (x, y) pairs; index arrays hold triples (triangles) or pairs
// (edges) of 16-bit vertex indices.
struct VectorSubshape {
    uint32_t stored = 0;
    int32_t fillIndex = -1; // negative: no fill
    int32_t lineIndex = -1; // negative: no lines
    std::vector<float> vertices;
    std::vector<uint32_t> colours; // per fill vertex, a gradient baked into the vertices
    std::vector<uint16_t> pairs;   // kept, not drawn
    std::vector<uint16_t> triangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fringeEdges;
    std::vector<float> fringeOffsets; // one outward vector per fill vertex
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeOffsets;

    size_t VertexCount() const { return vertices.size() / 2; }
    size_t TriangleCount() const { return triangles.size() / 3; }
    size_t LineVertexCount() const { return lineVertices.size() / 2; }
    size_t LineTriangleCount() const { return lineTriangles.size() / 3; }
    size_t FringeEdgeCount() const { return fringeEdges.size() / 2; }
    size_t FringeOffsetCount() const { return fringeOffsets.size() / 2; }
    size_t LineFringeEdgeCount() const { return lineFringeEdges.size() / 2; }
    size_t LineFringeOffsetCount() const { return lineFringeOffsets.size() / 2; }
};

struct VectorStyleGroup {
    std::vector<VectorSubshape> subshapes;
    std::vector<std::unique_ptr<VectorFillStyle>> fills; // null for a fill type other than 1, 2 and 3
    std::vector<uint32_t> lineColours;
};

struct VectorShape {
    uint32_t boundWords[4] = {0, 0, 0, 0};          // first layout: kept as stored
    float left = 0, right = 0, top = 0, bottom = 0; // second layout: pixels
    std::vector<VectorStyleGroup> styleGroups;
};

struct VectorBitmap {
    int32_t textureId = -1;
    D3DTexture* texture = nullptr;
    int32_t tpeIndex = -1; // into the sprite's TPE list, -1 when embedded
    int32_t width = 0, height = 0;
};

// An item of the first layout (shape, bitmap, or empty for any other kind); the second layout's shape is an item
// of kind 1 too.
struct VectorItem {
    uint32_t kind = kVectorItem_Empty;
    uint32_t id = 0;
    VectorShape shape;
    VectorBitmap bitmap;
};

struct VectorPlacement {
    uint32_t present = 0;
    int32_t itemIndex = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;                         // above 0: a clipping mask for the placements up to that depth
    int32_t multipliers[4] = {256, 256, 256, 256}; // per colour byte 0 to 3
    int32_t offsets[4] = {0, 0, 0, 0};
    int32_t fringeOffsets[4] = {0, 0, 0, 0};
    float stored[4] = {0, 0, 0, 0};
    Matrix matrix{};
};

struct VectorFrame {
    std::vector<VectorPlacement> placements;
    float bounds[4] = {0, 0, 0, 0};
};

struct VectorTimeline {
    uint32_t stored = 0;
    std::vector<VectorFrame> frames;
    float left = 0, right = 0, top = 0, bottom = 0; // pixels
};

// What a vector sprite owns. Releasing it releases the textures made for ramps and embedded bitmaps.
struct VectorSpriteData {
    int32_t version = 0;
    std::vector<VectorItem> items;                  // kind 1
    std::unique_ptr<VectorTimeline> timeline;       // kind 1
    std::unique_ptr<VectorItem> mesh;               // kind 3
    float left = 0, right = 0, top = 0, bottom = 0; // the bounds the bounding box is computed from
    ~VectorSpriteData();
};

// Releases the textures made for an item's ramps and embedded bitmap.
void VectorItem_ReleaseTextures(VectorItem& item);

// Builds the run-time masks from run-length coded masks (each byte: (byte & 127) + 1 bits equal to its bit 7).
// A coded mask that ends early leaves the rest of its mask clear.
void Vector_DecodeMasks(CSprite* sprite, const uint8_t* const* masks, const int32_t* lengths, int32_t count);

// ---- fill textures ----
uint32_t VectorGradient_ColourAt(const VectorFillStyle* gradient, int32_t ratio);
// The ramp: 256 x 1 for linear gradients, 64 x 64 for radial ones, none for other kinds.
void VectorGradient_BuildTexture(VectorFillStyle* gradient);
// Decodes an embedded image (formats 0 to 9) into a texture of the bitmap. Blocks come with their lengths (block
// 3 holds the palette of formats 5 and 8). A block too short for the image, or an image that does not decode,
// leaves the bitmap without texture.
void VectorBitmap_Decode(VectorBitmap* bitmap, uint32_t format, int32_t width, int32_t height, const uint8_t* block1,
                         int32_t length1, const uint8_t* block2, int32_t length2, const uint8_t* block3,
                         int32_t length3, const uint8_t* jpegTables, int32_t tablesLength);

// ---- drawing ----
// The largest vertex count a subshape can index (indices are 16-bit).
constexpr int32_t kVector_MaxVertices = 65536;
// One reservation of the batch holds at most this many vertices: whole edges (6 each) or whole triangles (3).
constexpr int32_t kVector_EdgesPerReservation = 2730;
constexpr int32_t kVector_TrianglesPerReservation = 5461;

struct VectorDrawColours {
    int32_t k[4];  // colour factors per byte
    int32_t ka[4]; // fringe colour factors
    int32_t m[4];  // the placement's multipliers (256 is identity)
    int32_t o[4];  // offsets
    int32_t oa[4]; // fringe offsets
};

// One colour through the colour transform: per byte ((c * f) >> 8) * m >> 8 + o, clamped to 0..255.
uint32_t Vector_TransformColour(uint32_t colour, const int32_t f[4], const int32_t m[4], const int32_t o[4]);
// White for textured fills: per byte (f * m >> 8) + o, clamped.
uint32_t Vector_TransformWhite(const int32_t f[4], const int32_t m[4], const int32_t o[4]);

// Emits one shape's fills, lines and fringes as triangle lists into the batch (through g_QuadSink). Only the 2-D
// affine part of the matrix is used. With textured set, solid fills and lines are textured vertices of the given
// texture at the constant (u, v).
void VectorShape_Draw(const CSprite* sprite, const VectorItem* shape, const Matrix& matrix, float fringeFactor,
                      bool fringeOn, bool textured, const Matrix& gradientSpace, const VectorDrawColours& colours,
                      D3DTexture* texture, float u, float v);

// The anti-aliasing switches and levels of the two layouts (draw_enable_swf_aa, draw_set_svg_aa_level, ...).
struct VectorAAState {
    bool swfOn = false;
    float swfLevel = 1.0f;
    bool svgOn = false;
    float svgLevel = 1.0f;
};
extern VectorAAState g_VectorAA;

// The length in shape units that one unit of fringe offset becomes for the transform, so that a unit offset is
// one viewport pixel on screen at level 1.
float Vector_FringeFactor(const Matrix& transform, float level);
// The sprite transform: translate(-origin) x scale x rotate x translate(x, y) (twentieths for the first layout).
void Vector_SpriteTransform(Matrix* out, bool firstLayout, float originX, float originY, float x, float y, float xscale,
                            float yscale, float angle);

// Kind 1: the display list of a frame (frame taken modulo the frame count), with stencil clipping.
void VectorSprite_Draw(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha);
void VectorSprite_DrawPlacement(CSprite* sprite, const VectorPlacement& placement, const Matrix& transform,
                                const Matrix& gradientSpace, const int32_t k[4], const int32_t ka[4], bool fringeOn);
// Kind 3: its one shape.
void VectorMesh_Draw(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
void VectorMesh_DrawShape(CSprite* sprite, const Matrix& transform, const Matrix& gradientSpace, const int32_t k[4],
                          const int32_t ka[4], bool fringeOn);
// Repeats the layout's draw over an area (left, top, width, height).
void VectorSprite_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha);
void VectorMesh_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross,
                          bool tileDown, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha);

// The vertex list nine-slice drawing fills: positions and texture coordinates, grown by doubling.
struct NineSliceVertexList {
    int32_t capacity = 0;
    int32_t count = 0;
    float* positions = nullptr; // pairs
    float* uvs = nullptr;       // pairs
};
void NineSliceVertexList_Add(NineSliceVertexList* list, float x, float y, float u, float v);
void NineSliceVertexList_Free(NineSliceVertexList* list);
