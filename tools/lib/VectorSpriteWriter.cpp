/*
 * Serialises vector sprites and meshes into a byte buffer of 32-bit words, with raw blocks padded
 * to whole words. The format version decides which counts and fields are present, so it is passed
 * down from the two write functions through Groups to Subshape. Sprites and meshes share the style
 * group and mask code, and the seed functions at the end build specs that run through many of its
 * branches. Masks are expected already run-length encoded, which VectorMask_Encode does.
 */
#include "tools/lib/VectorSpriteWriter.h"

#include <cmath>
#include <cstring>

namespace {

// Builds the output byte by byte, lowest byte first, so the layout does not depend on the host:
// 0x11223344 becomes 44 33 22 11.
struct Words {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // Copies the bit pattern of the float; a cast would convert the value to an integer.
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Pads by the size of the whole buffer. That aligns the block just written, because everything
    // before it has been kept to whole words.
    void Pad() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Matrix(const VectorMatrixSpec& m) {
        for (float f : m)
            F32(f);
    }
};

// All counts come first, then the arrays in the same order. Counts are in pairs or triples while
// the arrays are written whole, so coordinate, edge and offset lists need an even length and
// triangle lists a multiple of 3. A rectangle's 8 floats and 6 indices give the counts 4 and 2.
void Subshape(Words& w, const VectorSubshapeSpec& s, int32_t version) {
    w.U32(s.stored);
    w.I32(s.fill);
    w.I32(s.line);
    w.U32(uint32_t(s.vertices.size() / 2));
    w.U32(uint32_t(s.colours.size()));
    w.U32(uint32_t(s.pairs.size() / 2));
    w.U32(uint32_t(s.triangles.size() / 3));
    w.U32(uint32_t(s.lineVertices.size() / 2));
    w.U32(uint32_t(s.lineTriangles.size() / 3));
    // The counts and the arrays further down test the same two flags, so an older version carries
    // neither. Version 5 has fill fringes only.
    const bool fringes = version >= 5, lineFringes = version >= 6;
    if (fringes) {
        w.U32(uint32_t(s.fringeEdges.size() / 2));
        w.U32(uint32_t(s.fringeOffsets.size() / 2));
    }
    if (lineFringes) {
        w.U32(uint32_t(s.lineFringeEdges.size() / 2));
        w.U32(uint32_t(s.lineFringeOffsets.size() / 2));
    }
    for (float f : s.vertices)
        w.F32(f);
    for (uint32_t c : s.colours)
        w.U32(c);
    // Indices are 16-bit in the spec but take a full word each in the data.
    for (uint16_t i : s.pairs)
        w.U32(i);
    for (uint16_t i : s.triangles)
        w.U32(i);
    for (float f : s.lineVertices)
        w.F32(f);
    for (uint16_t i : s.lineTriangles)
        w.U32(i);
    if (fringes) {
        for (uint16_t i : s.fringeEdges)
            w.U32(i);
        for (float f : s.fringeOffsets)
            w.F32(f);
    }
    if (lineFringes) {
        for (uint16_t i : s.lineFringeEdges)
            w.U32(i);
        for (float f : s.lineFringeOffsets)
            w.F32(f);
    }
}

// Writes the number of groups, then for each group its three counts followed by fills, line
// colours and subshapes. Fills have no stored length, so their size follows from the type and the
// version alone.
void Groups(Words& w, const std::vector<VectorStyleGroupSpec>& groups, int32_t version) {
    w.U32(uint32_t(groups.size()));
    for (const VectorStyleGroupSpec& g : groups) {
        w.U32(uint32_t(g.fills.size()));
        w.U32(uint32_t(g.lineColours.size()));
        w.U32(uint32_t(g.subshapes.size()));
        for (const VectorFillSpec& f : g.fills) {
            // A type other than 1, 2 or 3 is written as this word alone.
            w.U32(f.type);
            if (f.type == 1) {
                w.U32(f.colour);
            } else if (f.type == 2) {
                w.U32(f.gradientKind);
                // Earlier versions have no such word, and the matrix follows the gradient kind
                // directly.
                if (version >= 8)
                    w.I32(f.tpeIndex);
                w.Matrix(f.matrix);
                // Three zero words follow each matrix that is written, here as in bitmap fills and
                // placements.
                w.U32(0);
                w.U32(0);
                w.U32(0);
                w.I32(int32_t(f.stops.size()));
                for (const auto& s : f.stops) {
                    w.I32(s.first);
                    w.U32(s.second);
                }
            } else if (f.type == 3) {
                w.U32(f.bitmapKind);
                w.U32(f.bitmapId);
                w.Matrix(f.matrix);
                w.U32(0);
                w.U32(0);
                w.U32(0);
            }
        }
        for (uint32_t c : g.lineColours)
            w.U32(c);
        for (const VectorSubshapeSpec& s : g.subshapes)
            Subshape(w, s, version);
    }
}

// The stored length leaves out the padding: a mask of 6 bytes is written as 6, its bytes and two
// zeros. The number of masks is not written here, so the caller must have stored it.
void Masks(Words& w, const std::vector<std::vector<uint8_t>>& masks) {
    for (const std::vector<uint8_t>& m : masks) {
        w.I32(int32_t(m.size()));
        w.Raw(m);
        w.Pad();
    }
}

} // namespace

VectorFillSpec VectorFillSpec::Solid(uint32_t colour) {
    VectorFillSpec f;
    f.type = 1;
    f.colour = colour;
    return f;
}

// Each stop is a position and a colour, written in the order given without sorting.
VectorFillSpec VectorFillSpec::Gradient(uint32_t kind, std::vector<std::pair<int32_t, uint32_t>> stops,
                                        VectorMatrixSpec matrix) {
    VectorFillSpec f;
    f.type = 2;
    f.gradientKind = kind;
    f.stops = std::move(stops);
    f.matrix = matrix;
    return f;
}

VectorFillSpec VectorFillSpec::Bitmap(uint32_t kind, uint32_t id, VectorMatrixSpec matrix) {
    VectorFillSpec f;
    f.type = 3;
    f.bitmapKind = kind;
    f.bitmapId = id;
    f.matrix = matrix;
    return f;
}

VectorStyleGroupSpec VectorStyleGroupSpec::One(VectorFillSpec fill, VectorSubshapeSpec subshape) {
    VectorStyleGroupSpec g;
    g.fills = {std::move(fill)};
    g.subshapes = {std::move(subshape)};
    return g;
}

VectorItemSpec VectorItemSpec::Shape(uint32_t id, std::vector<VectorStyleGroupSpec> groups) {
    VectorItemSpec i;
    i.kind = 1;
    i.id = id;
    i.groups = std::move(groups);
    return i;
}

VectorItemSpec VectorItemSpec::Bitmap(uint32_t id, uint32_t format, int32_t width, int32_t height,
                                      std::vector<uint8_t> block1, std::vector<uint8_t> block2,
                                      std::vector<uint8_t> block3) {
    VectorItemSpec i;
    i.kind = 2;
    i.id = id;
    i.format = format;
    i.width = width;
    i.height = height;
    i.blocks[0] = std::move(block1);
    i.blocks[1] = std::move(block2);
    i.blocks[2] = std::move(block3);
    return i;
}

VectorPlacementSpec VectorPlacementSpec::Of(int32_t item, int32_t depth, int32_t clipDepth) {
    VectorPlacementSpec p;
    p.item = item;
    p.depth = depth;
    p.clipDepth = clipDepth;
    return p;
}

VectorFrameSpec VectorFrameSpec::Of(std::vector<VectorPlacementSpec> placements) {
    VectorFrameSpec f;
    f.placements = std::move(placements);
    return f;
}

// Writes the JPEG tables, the items, the sprite's header values, the frames and last the masks.
// Nothing is patched afterwards, so each count has to be written ahead of its data.
std::vector<uint8_t> VectorSprite_Write(const VectorSpriteSpec& spec) {
    Words w;
    const uint32_t tables = uint32_t(spec.jpegTables.size());
    if (spec.versionWord) {
        // The top bit of the length word says that a version word follows, which leaves 31 bits
        // for the length. Without tables, version 8 starts with 0x80000000 and then 8.
        w.U32(tables | 0x80000000u);
        w.I32(spec.version);
    } else {
        w.U32(tables);
    }
    // Without a version word the layout is that of version 4, whatever spec.version holds.
    const int32_t version = spec.versionWord ? spec.version : 4;
    w.Raw(spec.jpegTables);
    w.Pad();
    w.I32(int32_t(spec.items.size()));
    for (const VectorItemSpec& item : spec.items) {
        w.U32(item.kind);
        w.U32(item.id);
        // Items of a kind other than 1 and 2 consist of the kind and id words only.
        if (item.kind == 1) {
            for (uint32_t b : item.bounds)
                w.U32(b);
            Groups(w, item.groups, version);
        } else if (item.kind == 2) {
            w.U32(item.format);
            w.I32(item.width);
            w.I32(item.height);
            // From version 8 a bitmap names a texture entry in place of its pixel blocks, and the
            // blocks in the spec are left out.
            if (version >= 8) {
                w.I32(item.tpeIndex);
            } else {
                // The three lengths come first, then the blocks joined without gaps, with padding
                // only after the last. Blocks of 3, 0 and 4 bytes take 7 bytes and one zero.
                for (const std::vector<uint8_t>& b : item.blocks)
                    w.I32(int32_t(b.size()));
                for (const std::vector<uint8_t>& b : item.blocks)
                    w.Raw(b);
                w.Pad();
            }
        }
    }
    w.U32(spec.timelineWord);
    w.I32(int32_t(spec.frames.size()));
    for (float b : spec.bounds)
        w.F32(b);
    // The mask count and size stand before the frames, but the mask data itself comes after them.
    w.I32(int32_t(spec.masks.size()));
    w.I32(spec.maskWidth);
    w.I32(spec.maskHeight);
    for (const VectorFrameSpec& f : spec.frames) {
        w.I32(int32_t(f.placements.size()));
        for (float b : f.bounds)
            w.F32(b);
        for (const VectorPlacementSpec& p : f.placements) {
            w.U32(p.present);
            w.I32(p.item);
            w.I32(p.depth);
            w.I32(p.clipDepth);
            // The first and third channels swap places in the data, for multipliers and offsets
            // alike: multipliers[0] is the third word written.
            for (int b : {2, 1, 0, 3})
                w.I32(p.multipliers[b]);
            for (int b : {2, 1, 0, 3})
                w.I32(p.offsets[b]);
            for (float s : p.stored)
                w.F32(s);
            w.Matrix(p.matrix);
            w.U32(0);
            w.U32(0);
            w.U32(0);
        }
    }
    Masks(w, spec.masks);
    return w.bytes;
}

// Holds one set of groups without items or frames. No version is stored, so the groups take the
// layout of version 8, fringes and gradient entry index included.
std::vector<uint8_t> VectorMesh_Write(const VectorMeshSpec& spec) {
    Words w;
    w.U32(0);
    for (float b : spec.bounds)
        w.F32(b);
    Groups(w, spec.groups, 8);
    w.I32(int32_t(spec.masks.size()));
    w.I32(spec.maskWidth);
    w.I32(spec.maskHeight);
    Masks(w, spec.masks);
    return w.bytes;
}

// Packs runs of equal bits into bytes: the top bit is the value and the low seven bits are the
// length minus 1. Bits are read from the highest of each byte and runs cross byte borders, so
// eight bytes of 0xFF, 64 set bits, become the single byte 0xBF. An empty mask gives an empty
// result.
std::vector<uint8_t> VectorMask_Encode(const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> out;
    const size_t bits = mask.size() * 8;
    size_t i = 0;
    while (i < bits) {
        const bool v = (mask[i / 8] >> (7 - i % 8)) & 1;
        size_t run = 1;
        // The limit of 128 keeps run - 1 within seven bits, and the bounds test must precede the
        // read of the mask. A run of 200 set bits is split into 128 and 72, the bytes 0xFF and
        // 0xC7.
        while (run < 128 && i + run < bits && (((mask[(i + run) / 8] >> (7 - (i + run) % 8)) & 1) != 0) == v)
            ++run;
        out.push_back(uint8_t((v ? 0x80 : 0) | (run - 1)));
        i += run;
    }
    return out;
}

// Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1), and both triangles share the diagonal from
// corner 0 to corner 2. The fringe edges close the loop with 3, 0. The offsets, one per corner,
// point outwards only when x0 < x1 and y0 < y1.
VectorSubshapeSpec VectorSubshape_Rect(float x0, float y0, float x1, float y1, int32_t fill) {
    VectorSubshapeSpec s;
    s.fill = fill;
    s.vertices = {x0, y0, x1, y0, x1, y1, x0, y1};
    s.triangles = {0, 1, 2, 0, 2, 3};
    s.fringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    // Makes each diagonal offset one unit long, as r * r + r * r = 1.
    const float r = std::sqrt(0.5f);
    s.fringeOffsets = {-r, -r, r, -r, r, r, -r, r};
    return s;
}

namespace {

// The last argument of each rectangle is its index in g.fills, so the order of the fills below
// must match.
std::vector<VectorStyleGroupSpec> SeedGroups() {
    VectorSubshapeSpec solid = VectorSubshape_Rect(0, 0, 160, 160, 0);
    // Selects the only entry of lineColours for the 4-unit strip along the top edge.
    solid.line = 0;
    solid.lineVertices = {0, 0, 160, 0, 160, 4, 0, 4};
    solid.lineTriangles = {0, 1, 2, 0, 2, 3};
    solid.lineFringeEdges = {0, 1};
    solid.lineFringeOffsets = {0, -1, 0, -1, 0, 1, 0, 1};
    VectorSubshapeSpec linear = VectorSubshape_Rect(0, 0, 80, 80, 1);
    VectorSubshapeSpec radial = VectorSubshape_Rect(80, 0, 160, 80, 2);
    VectorSubshapeSpec baked = VectorSubshape_Rect(0, 80, 80, 160, 1);
    // Four colours, one for each corner of the rectangle.
    baked.colours = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    VectorSubshapeSpec repeat = VectorSubshape_Rect(80, 80, 160, 160, 3);
    repeat.pairs = {0, 1};
    VectorSubshapeSpec clamp = VectorSubshape_Rect(0, 0, 40, 40, 4);
    VectorSubshapeSpec empty = VectorSubshape_Rect(0, 0, 40, 40, 5);
    VectorStyleGroupSpec g;
    g.fills = {VectorFillSpec::Solid(0xFF2040FF),
               VectorFillSpec::Gradient(0, {{0, 0xFF000000}, {128, 0x80FF00FF}, {255, 0xFFFFFFFF}},
                                        {204.8f, 0, -16384, 0, 204.8f, -16384}),
               VectorFillSpec::Gradient(1, {{0, 0xFFFFFFFF}, {255, 0x00000000}}),
               VectorFillSpec::Bitmap(0, 1, {20, 0, 0, 0, 20, 0}),
               VectorFillSpec::Bitmap(3, 1),
               VectorFillSpec{}};
    g.fills[2].tpeIndex = 0;
    // A type the writer has no branch for, so only its type word is stored; the subshape named
    // empty uses it.
    g.fills[5].type = 9;
    g.lineColours = {0xFF00FFFF};
    g.subshapes = {solid, linear, radial, baked, repeat, clamp, empty};
    return {g};
}

} // namespace

VectorSpriteSpec VectorSprite_SeedSpec(int32_t version) {
    VectorSpriteSpec v;
    v.version = version;
    // Version 4 is what VectorSprite_Write assumes without a version word, so that seed covers the
    // short header.
    v.versionWord = version != 4;
    VectorItemSpec bitmap = VectorItemSpec::Bitmap(
        1, 6, 2, 2, {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x70, 0x80, 0x90, 0xFF, 0xA0, 0xB0, 0xC0, 0x80});
    VectorItemSpec palette = VectorItemSpec::Bitmap(6, 5, 3, 1, {0, 1, 0, 0}, {}, {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF});
    VectorItemSpec other;
    other.kind = 5;
    other.id = 4;
    // The shape has position 2 and also id 2. Placements below name items 0 and 3 as well, which
    // match positions in this list but none of its ids.
    v.items = {bitmap, palette, VectorItemSpec::Shape(2, SeedGroups()), other};
    VectorPlacementSpec tinted = VectorPlacementSpec::Of(2, 2);
    tinted.multipliers[0] = 128;
    tinted.offsets[3] = -20;
    tinted.matrix = {0.5f, 0.2f, 100, -0.2f, 0.5f, 40};
    VectorPlacementSpec hidden = VectorPlacementSpec::Of(2, 5);
    // The placement is still counted and written in full, with 0 in its first word.
    hidden.present = 0;
    v.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(2, 1, 3), tinted, VectorPlacementSpec::Of(2, 3),
                                     VectorPlacementSpec::Of(2, 4, 6), hidden, VectorPlacementSpec::Of(0, 6)}),
                VectorFrameSpec::Of({VectorPlacementSpec::Of(2, 1, 9), VectorPlacementSpec::Of(3, 2)})};
    v.bounds = {0, 160, 0, 160};
    v.maskWidth = v.maskHeight = 8;
    // One byte for each row of 8 pixels: 0xF0, 0x78, 0x3C, 0x1E, then the same again. Encoded, the
    // first rows run together as 4 set, 5 clear and 4 set bits: 0x83, 0x04, 0x83.
    std::vector<uint8_t> mask(8);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(0xF0 >> (i % 4));
    v.masks = {VectorMask_Encode(mask), VectorMask_Encode(std::vector<uint8_t>(8, 0xFF))};
    return v;
}

// Reuses the sprite seed's style groups. Each mask row is 0x3C, so the encoding starts with 2
// clear, 4 set and 4 clear bits, the last run spanning two rows: 0x01, 0x83, 0x03.
VectorMeshSpec VectorMesh_SeedSpec() {
    VectorMeshSpec m;
    m.bounds = {0, 8, 0, 8};
    m.groups = SeedGroups();
    m.maskWidth = m.maskHeight = 8;
    m.masks = {VectorMask_Encode(std::vector<uint8_t>(8, 0x3C))};
    return m;
}
