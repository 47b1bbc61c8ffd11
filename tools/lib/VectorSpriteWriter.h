#pragma once
// Writes vector sprite data: the first layout (the body of a kind-1 sprite entry, and the whole of a ".zqs" file)
// and the second layout (the body of a kind-3 entry), with their items, style groups, pre-triangulated subshapes,
// timeline, placements and run-length coded masks. Put the bytes into SpriteSpec::vectorData.
//
//   VectorSpriteSpec v;                                        // version 8, no JPEG tables
//   v.items.push_back(VectorItemSpec::Shape(1, {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF0000FF),
//                                                  VectorSubshape_Rect(0, 0, 200, 200, 0))}));
//   v.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1)})};
//   v.bounds = {0, 200, 0, 200};                               // twentieths of a pixel: left, right, top, bottom
//   sprite.vectorData = VectorSprite_Write(v);
#include <array>
#include <cstdint>
#include <vector>

struct VectorSubshapeSpec {
    uint32_t stored = 0;
    int32_t fill = -1, line = -1;
    std::vector<float> vertices; // pairs
    std::vector<uint32_t> colours;
    std::vector<uint16_t> pairs, triangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles, fringeEdges;
    std::vector<float> fringeOffsets;
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeOffsets;
};

// The affine matrix a, b, c, d, e, f: (x, y) -> (a x + b y + c, d x + e y + f).
using VectorMatrixSpec = std::array<float, 6>;
constexpr VectorMatrixSpec kVectorIdentity = {1, 0, 0, 0, 1, 0};

struct VectorFillSpec {
    uint32_t type = 1; // 1 solid, 2 gradient, 3 bitmap, anything else an empty slot
    uint32_t colour = 0;
    uint32_t gradientKind = 0;
    int32_t tpeIndex = -1; // written from version 8 (always in the second layout)
    VectorMatrixSpec matrix = kVectorIdentity;
    std::vector<std::pair<int32_t, uint32_t>> stops; // ratio, colour
    uint32_t bitmapKind = 0, bitmapId = 0;

    static VectorFillSpec Solid(uint32_t colour);
    static VectorFillSpec Gradient(uint32_t kind, std::vector<std::pair<int32_t, uint32_t>> stops,
                                   VectorMatrixSpec matrix = kVectorIdentity);
    static VectorFillSpec Bitmap(uint32_t kind, uint32_t id, VectorMatrixSpec matrix = kVectorIdentity);
};

struct VectorStyleGroupSpec {
    std::vector<VectorFillSpec> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorSubshapeSpec> subshapes;
    static VectorStyleGroupSpec One(VectorFillSpec fill, VectorSubshapeSpec subshape);
};

struct VectorItemSpec {
    uint32_t kind = 1, id = 0;
    // Shape (kind 1).
    uint32_t bounds[4] = {0, 0, 0, 0};
    std::vector<VectorStyleGroupSpec> groups;
    // Bitmap (kind 2): from version 8 a TPE index, below it the three blocks (lengths written as their sizes;
    // an empty block has length 0).
    uint32_t format = 6;
    int32_t width = 0, height = 0;
    int32_t tpeIndex = 0;
    std::vector<uint8_t> blocks[3];

    static VectorItemSpec Shape(uint32_t id, std::vector<VectorStyleGroupSpec> groups);
    static VectorItemSpec Bitmap(uint32_t id, uint32_t format, int32_t width, int32_t height,
                                 std::vector<uint8_t> block1, std::vector<uint8_t> block2 = {},
                                 std::vector<uint8_t> block3 = {});
};

struct VectorPlacementSpec {
    uint32_t present = 1;
    int32_t item = 0, depth = 1, clipDepth = 0;
    int32_t multipliers[4] = {256, 256, 256, 256}; // colour bytes 0, 1, 2, 3 (written in the order 2, 1, 0, 3)
    int32_t offsets[4] = {0, 0, 0, 0};
    float stored[4] = {0, 0, 0, 0};
    VectorMatrixSpec matrix = kVectorIdentity;
    static VectorPlacementSpec Of(int32_t item, int32_t depth, int32_t clipDepth = 0);
};

struct VectorFrameSpec {
    float bounds[4] = {0, 0, 0, 0};
    std::vector<VectorPlacementSpec> placements;
    static VectorFrameSpec Of(std::vector<VectorPlacementSpec> placements);
};

struct VectorSpriteSpec {
    bool versionWord = true; // false: the header word is the table length alone (version 4)
    int32_t version = 8;
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItemSpec> items;
    uint32_t timelineWord = 0;
    std::array<float, 4> bounds = {0, 0, 0, 0}; // left, right, top, bottom in twentieths of a pixel
    std::vector<VectorFrameSpec> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks; // coded (VectorMask_Encode)
};

struct VectorMeshSpec {
    std::array<float, 4> bounds = {0, 0, 0, 0}; // left, right, top, bottom in pixels
    std::vector<VectorStyleGroupSpec> groups;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;
};

std::vector<uint8_t> VectorSprite_Write(const VectorSpriteSpec& spec);
std::vector<uint8_t> VectorMesh_Write(const VectorMeshSpec& spec);

// Run-length codes a mask (rows of bytes, most significant bit first, padding bits included): runs of up to 128
// equal bits, one byte each.
std::vector<uint8_t> VectorMask_Encode(const std::vector<uint8_t>& mask);

// A rectangle of two fill triangles (x0, y0)-(x1, y1) with the fill index, fringe edges along its four sides and
// outward offsets of unit length at its corners.
VectorSubshapeSpec VectorSubshape_Rect(float x0, float y0, float x1, float y1, int32_t fill);

// Small data of every part of the layouts (bitmap items embedded below version 8 or on TPE 0 from it, solid,
// gradient, baked-colour and bitmap fills, lines, fringes, an empty item, clips, two frames, a mask): seeds for the
// sprite reader's fuzzer.
VectorSpriteSpec VectorSprite_SeedSpec(int32_t version);
VectorMeshSpec VectorMesh_SeedSpec();
