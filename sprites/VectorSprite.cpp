// Drawing vector shapes and vector sprites. A shape arrives triangulated: its vertices are transformed by the
// caller's matrix into fixed scratch arrays, coloured through the placement's colour transform, and written as
// triangle lists straight into the batch, with an anti-aliasing fringe (a band along the outline whose outer edge
// fades out a fixed number of screen pixels outside). A first-layout frame is a display list: clipping
// placements are drawn into the stencil buffer only, and what lies under them passes only where they drew.
#include "sprites/VectorSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "sprites/CSprite.h"

// Read at draw time as two on/level pairs: swfOn and swfLevel for placements of a first-layout
// timeline, svgOn and svgLevel for a mesh. A change takes effect with the next draw, because
// nothing derived from it is kept.
VectorAAState g_VectorAA;

namespace {

constexpr float kDegToRad = 0.017453292f;
// First-layout coordinates run twenty to the pixel, so 200 units span 10 pixels.
constexpr float kTwipsToPixels = 0.05f;
// Sampler addressing values.
constexpr uint32_t kAddress_Repeat = 0;
constexpr uint32_t kAddress_Clamp = 1;
// Stencil functions and operations (the device's numbering).
constexpr uint32_t kCompare_Equal = 3;
constexpr uint32_t kCompare_Always = 8;
constexpr uint32_t kStencilOp_Keep = 1;
// Counting up and down must be exact inverses, because every clip drawn with the first is later
// taken out by drawing it again with the second. Wrapping keeps that true at the ends of the
// stencil's range, where a saturating pair would lose counts.
constexpr uint32_t kStencilOp_IncrementWrap = 7;
constexpr uint32_t kStencilOp_DecrementWrap = 8;

using UntexturedVertex = GR_BatchVertex16;
using TexturedVertex = GR_BatchVertex24;

// Scratch shared by every draw (main thread only), made once: positions and colours of one subshape.
struct Scratch {
    // Each array has room for kVector_MaxVertices points. The contents last only until the next
    // subshape is transformed, so a subshape's vertices must be emitted before another one is
    // begun.
    std::vector<float> fill, fillFringe, line, lineFringe; // pairs
    std::vector<uint32_t> colours, fringeColours;
    Scratch()
        : fill(2 * kVector_MaxVertices), fillFringe(2 * kVector_MaxVertices), line(2 * kVector_MaxVertices),
          lineFringe(2 * kVector_MaxVertices), colours(kVector_MaxVertices), fringeColours(kVector_MaxVertices) {}
};
// The arrays are allocated on the first call, not at program start, and are then reused without
// any allocation per draw.
Scratch& TheScratch() {
    static Scratch s;
    return s;
}

// Products and sums are taken in 64 bits: multipliers and offsets come from the data and may be of any size; for
// the values of real data the result is that of 32-bit arithmetic.
inline uint32_t Clamp255(int64_t v) {
    // The range test comes before the narrowing, so a large negative or positive value ends at 0
    // or 255 and does not wrap into some other channel value.
    return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v);
}

// Positions through the 2-D affine part of the matrix.
void TransformPoints(const Matrix& m, const float* in, size_t count, float* out) {
    // Points are row vectors: the translation sits in row 3, and x' = a*x + b*y + c. It follows
    // that in a product of matrices the left one acts on the point first, an order all the matrix
    // building below depends on.
    const float a = m(0, 0), b = m(1, 0), c = m(3, 0), d = m(0, 1), e = m(1, 1), f = m(3, 1);
    for (size_t i = 0; i < count; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        out[2 * i] = a * x + b * y + c;
        out[2 * i + 1] = d * x + e * y + f;
    }
}

// Fringe vertex i = transformed vertex i + the offset turned (not moved) by the matrix, times the factor.
void FringePoints(const Matrix& m, const float* transformed, const float* offsets, size_t count, float factor,
                  float* out) {
    // The translation is left out because the transformed vertex already contains it; an offset is
    // a direction, and adding row 3 again would throw the outer edge far from the shape.
    const float a = m(0, 0), b = m(1, 0), d = m(0, 1), e = m(1, 1);
    for (size_t i = 0; i < count; ++i) {
        const float ox = offsets[2 * i], oy = offsets[2 * i + 1];
        out[2 * i] = transformed[2 * i] + (a * ox + b * oy) * factor;
        out[2 * i + 1] = transformed[2 * i + 1] + (d * ox + e * oy) * factor;
    }
}

// Where the vertices of one draw go and what they look like.
struct Output {
    // Selects the vertex layout, 24 bytes with texture coordinates or 16 without, for a whole
    // list. The stride passed to the sink and the struct written by Put both follow from it, so
    // they cannot disagree.
    bool textured;
    D3DTexture* texture;
    float z;
};

// A source of vertices by index: position, colour and texture coordinate of inner (false) and outer (true)
// vertices. The layout is a template argument so that the per-vertex writes carry no test of it.
template <bool Textured, typename Source>
inline void Put(float z, uint8_t* at, const Source& src, uint32_t index, bool outer) {
    float x, y, u, v;
    uint32_t colour;
    // The source must set all five values, whatever the layout; for untextured vertices u and v
    // are simply dropped.
    src(index, outer, &x, &y, &colour, &u, &v);
    if constexpr (Textured)
        *reinterpret_cast<TexturedVertex*>(at) = TexturedVertex{u, v, colour, x, y, z};
    else
        *reinterpret_cast<UntexturedVertex*>(at) = UntexturedVertex{x, y, z, colour};
}

// Six vertices per edge (a, b): a, b, a', a', b, b'; whole edges per reservation.
template <bool Textured, typename Source>
void EmitEdgesAs(const Output& out, const std::vector<uint16_t>& edges, const Source& src) {
    constexpr size_t stride = Textured ? sizeof(TexturedVertex) : sizeof(UntexturedVertex);
    const size_t count = edges.size() / 2;
    // The six vertices form the triangles (a, b, a') and (a', b, b'), which fill the band between
    // the inner and outer edge. The colour is interpolated across it, and that is what makes the
    // fade. An empty list makes no reservation, and an odd index at the end is ignored by the
    // division above.
    for (size_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(count - done, kVector_EdgesPerReservation);
        uint8_t* p =
            static_cast<uint8_t*>(g_QuadSink(kPrimitive_TriangleList, out.texture, uint32_t(stride), int32_t(n * 6)));
        // Without room from the sink the rest of the list is dropped; reservations already filled
        // stay in the batch.
        if (!p)
            return;
        for (size_t i = 0; i < n; ++i) {
            // One index serves both rings: vertex a of the shape and fringe vertex a are partners,
            // so the offsets must be stored in the order of the vertices.
            const uint16_t a = edges[2 * (done + i)], b = edges[2 * (done + i) + 1];
            Put<Textured>(out.z, p, src, a, false);
            Put<Textured>(out.z, p + stride, src, b, false);
            Put<Textured>(out.z, p + 2 * stride, src, a, true);
            Put<Textured>(out.z, p + 3 * stride, src, a, true);
            Put<Textured>(out.z, p + 4 * stride, src, b, false);
            Put<Textured>(out.z, p + 5 * stride, src, b, true);
            p += 6 * stride;
        }
        done += n;
    }
}

// Three vertices per triangle; whole triangles per reservation.
template <bool Textured, typename Source>
void EmitTrianglesAs(const Output& out, const std::vector<uint16_t>& triangles, const Source& src) {
    constexpr size_t stride = Textured ? sizeof(TexturedVertex) : sizeof(UntexturedVertex);
    const size_t count = triangles.size() / 3;
    for (size_t done = 0; done < count;) {
        // Long lists are split only between triangles, so that no triangle has its corners in two
        // reservations. `done` counts triangles, hence the factor 3 where the index list is read.
        const size_t n = std::min<size_t>(count - done, kVector_TrianglesPerReservation);
        uint8_t* p =
            static_cast<uint8_t*>(g_QuadSink(kPrimitive_TriangleList, out.texture, uint32_t(stride), int32_t(n * 3)));
        if (!p)
            return;
        for (size_t i = 0; i < 3 * n; ++i, p += stride)
            Put<Textured>(out.z, p, src, triangles[3 * done + i], false);
        done += n;
    }
}

// The layout is tested once per list here, and the loops are instantiated separately for each
// case.
template <typename Source> void EmitEdges(const Output& out, const std::vector<uint16_t>& edges, const Source& src) {
    if (out.textured)
        EmitEdgesAs<true>(out, edges, src);
    else
        EmitEdgesAs<false>(out, edges, src);
}

template <typename Source>
void EmitTriangles(const Output& out, const std::vector<uint16_t>& triangles, const Source& src) {
    if (out.textured)
        EmitTrianglesAs<true>(out, triangles, src);
    else
        EmitTrianglesAs<false>(out, triangles, src);
}

// Appends a step: the result applies the old m first and `by` after it. The product is built in a
// temporary because m is also an input.
void Multiply(Matrix* m, const Matrix& by) {
    Matrix r;
    Matrix_Multiply(&r, m, &by);
    *m = r;
}
Matrix Scale(float sx, float sy) {
    Matrix m;
    Matrix_Identity(&m);
    m(0, 0) = sx;
    m(1, 1) = sy;
    return m;
}
Matrix Translate(float tx, float ty) {
    Matrix m;
    Matrix_Identity(&m);
    m(3, 0) = tx;
    m(3, 1) = ty;
    return m;
}

// The texture page entry of the sprite's TPE list at index, or none.
TexturePage* PageOf(const CSprite* sprite, int32_t index, TPE** tpe) {
    *tpe = index >= 0 && size_t(index) < sprite->tpes.size() ? sprite->tpes[size_t(index)] : nullptr;
    // A null page can come with a TPE that was found or with none, so callers must test the page
    // before they use either. An index outside the list, negative ones included, gives null for
    // both.
    return *tpe ? GR_Texture_Get((*tpe)->texture, false, false, false, true) : nullptr;
}

} // namespace

// Releases only what is held by texture id: the decoded bitmap and the gradient ramps. Pages
// reached through a tpeIndex are left alone. Ids go back to -1 and pointers to null, so a second
// call releases nothing twice.
void VectorItem_ReleaseTextures(VectorItem& item) {
    if (item.bitmap.textureId >= 0)
        GR_Texture_Release(item.bitmap.textureId);
    item.bitmap.textureId = -1;
    item.bitmap.texture = nullptr;
    for (VectorStyleGroup& g : item.shape.styleGroups)
        for (auto& f : g.fills)
            if (f && f->rampTextureId >= 0) {
                GR_Texture_Release(f->rampTextureId);
                f->rampTextureId = -1;
                f->rampTexture = nullptr;
            }
}

// The items and the mesh hold texture ids as plain numbers, which their own destruction would not
// give back to the texture table; they have to be released while the items still exist.
VectorSpriteData::~VectorSpriteData() {
    for (VectorItem& item : items)
        VectorItem_ReleaseTextures(item);
    if (mesh)
        VectorItem_ReleaseTextures(*mesh);
}

// Works channel by channel from the lowest byte: colour times factor f, then times multiplier m,
// both with 256 as one, then plus offset o. Example: 255 with f = 128, m = 256, o = 10 gives 127,
// 127, then 137. Clamping happens only at the end, so a negative offset can still cancel a
// multiplier above 256.
uint32_t Vector_TransformColour(uint32_t colour, const int32_t f[4], const int32_t m[4], const int32_t o[4]) {
    uint32_t out = 0;
    for (int b = 0; b < 4; ++b) {
        const int64_t c = int64_t((colour >> (8 * b)) & 0xFF);
        const int64_t t = (c * f[b]) >> 8;
        out |= Clamp255(((t * m[b]) >> 8) + o[b]) << (8 * b);
    }
    return out;
}

// For textured fills, where the texture supplies the colour and the vertex only tints it. The
// factor itself stands in for white times factor, so one multiplication is saved: f = 256 and m =
// 256 give 256, which the clamp takes to 255.
uint32_t Vector_TransformWhite(const int32_t f[4], const int32_t m[4], const int32_t o[4]) {
    uint32_t out = 0;
    for (int b = 0; b < 4; ++b)
        out |= Clamp255(((int64_t(f[b]) * m[b]) >> 8) + o[b]) << (8 * b);
    return out;
}

// Draws the subshapes in stored order, each with its fill first and its lines over it, so later
// ones cover earlier ones. M takes shape units to drawing coordinates, and factor scales the
// fringe offsets in shape units. The caller saves and restores the sampler states, which textured
// fills change here. The sprite is needed for its TPE list and for the items bitmap fills refer
// to.
void VectorShape_Draw(const CSprite* sprite, const VectorItem* item, const Matrix& M, float factor, bool fringeOn,
                      bool textured, const Matrix& gradientSpace, const VectorDrawColours& k, D3DTexture* texture,
                      float cu, float cv) {
    if (!item || item->kind != kVectorItem_Shape)
        return;
    Scratch& s = TheScratch();
    const float z = g_DrawState.depth;
    // Used for solid and vertex-coloured fills and for lines. They carry a texture only when
    // FlatTexture asked for one; otherwise the batch must see a null texture with the smaller
    // layout.
    const Output plain{textured, textured ? texture : nullptr, z};
    for (const VectorStyleGroup& group : item->shape.styleGroups) {
        for (const VectorSubshape& sub : group.subshapes) {
            // ---- fill ----
            if (sub.fillIndex >= 0 && sub.TriangleCount() > 0) {
                // The scratch arrays have a fixed size, so the count is checked before anything is
                // written to them. An oversized subshape is left out whole, its lines as well, and
                // the loop goes on with the next one.
                if (sub.VertexCount() > size_t(kVector_MaxVertices)) {
                    g_DebugConsole.Output("SWF/Vector subshape has too many verts!!\n");
                    continue;
                }
                TransformPoints(M, sub.vertices.data(), sub.VertexCount(), s.fill.data());
                const bool fringe = fringeOn && sub.FringeOffsetCount() > 0;
                if (fringe) {
                    if (sub.FringeOffsetCount() > size_t(kVector_MaxVertices)) {
                        g_DebugConsole.Output("SWF/Vector subshape has too many aa verts!!\n");
                        continue;
                    }
                    FringePoints(M, s.fill.data(), sub.fringeOffsets.data(), sub.FringeOffsetCount(), factor,
                                 s.fillFringe.data());
                }
                // A fill index past the group's list gives no fill: nothing is drawn for the
                // interior, but the lines of the subshape still are.
                const VectorFillStyle* fill =
                    size_t(sub.fillIndex) < group.fills.size() ? group.fills[size_t(sub.fillIndex)].get() : nullptr;
                const bool edges = fringe && sub.FringeEdgeCount() > 0;
                bool abandonGroup = false;
                if (!fill) {
                } else if (fill->type == kVectorFill_Solid ||
                           (fill->type == kVectorFill_Gradient && !sub.colours.empty())) {
                    // Colours of the list: the one solid colour, or the baked vertex colours.
                    const bool perVertex = fill->type == kVectorFill_Gradient;
                    // A solid fill needs one colour, and all its vertices read entry 0; a baked
                    // gradient has one per vertex, limited to what the scratch holds.
                    const size_t n = perVertex ? std::min<size_t>(sub.colours.size(), kVector_MaxVertices) : 1;
                    const uint32_t* list = perVertex ? sub.colours.data() : &fill->colour;
                    for (size_t i = 0; i < n; ++i) {
                        s.colours[i] = Vector_TransformColour(list[i], k.k, k.m, k.o);
                        // Inner and outer colours differ only in factor and offset (k and o
                        // against ka and oa); the multipliers are the same, so the fringe keeps
                        // the hue of the fill while its alpha drops.
                        if (fringe)
                            s.fringeColours[i] = Vector_TransformColour(list[i], k.ka, k.m, k.oa);
                    }
                    auto src = [&](uint32_t i, bool outer, float* x, float* y, uint32_t* c, float* u, float* v) {
                        const float* p = outer ? s.fillFringe.data() : s.fill.data();
                        *x = p[2 * i];
                        *y = p[2 * i + 1];
                        const uint32_t ci = perVertex ? i : 0;
                        *c = outer ? s.fringeColours[ci] : s.colours[ci];
                        *u = cu;
                        *v = cv;
                    };
                    // The fringe goes into the batch before the interior, so the full-strength
                    // triangles are drawn over the band where the two meet.
                    if (edges)
                        EmitEdges(plain, sub.fringeEdges, src);
                    EmitTriangles(plain, sub.triangles, src);
                } else if (fill->type == kVectorFill_Gradient || fill->type == kVectorFill_Bitmap) {
                    D3DTexture* fillTexture = nullptr;
                    // A copy, because the steps appended below depend on the page and must not
                    // build up in the stored fill from draw to draw.
                    Matrix uv = fill->matrix;
                    bool drawable = true;
                    if (fill->type == kVectorFill_Gradient) {
                        if (fill->tpeIndex >= 0) {
                            TPE* tpe;
                            TexturePage* page = PageOf(sprite, fill->tpeIndex, &tpe);
                            // A ramp whose page cannot be had ends the whole style group: this
                            // subshape's lines and the group's remaining subshapes are not drawn,
                            // while the next group is.
                            if (!page) {
                                abandonGroup = true;
                                drawable = false;
                            } else {
                                fillTexture = page->texture;
                                const float W = float(std::max<int>(page->backendWidth, 1)),
                                            H = float(std::max<int>(page->backendHeight, 1));
                                Multiply(&uv, gradientSpace);
                                // The ramp is one entry on a shared page, so 0..1 is squeezed onto
                                // its first to last texel and then moved to its place. With x =
                                // 64, width = 256 and a page 1024 wide, 0 maps to 64/1024 and 1 to
                                // 319/1024. The `- 1` keeps the end of the ramp from reaching into
                                // the neighbouring entry.
                                Multiply(&uv, Scale(float(tpe->width - 1) / W, float(tpe->height - 1) / H));
                                Multiply(&uv, Translate(float(tpe->x) / W, float(tpe->y) / H));
                            }
                        } else {
                            // A ramp made at load time fills its own texture, so the 0..1 of
                            // gradient space already is the texture coordinate. The pointer may be
                            // null, in which case the test before drawing skips the fill.
                            fillTexture = fill->rampTexture;
                            Multiply(&uv, gradientSpace);
                        }
                        if (drawable) {
                            // Beyond the ends of the ramp the first and last colour must carry on;
                            // with repeat the gradient would start over.
                            RenderStateManager::SetSamplerState(0, kSS_AddressU, kAddress_Clamp);
                            RenderStateManager::SetSamplerState(0, kSS_AddressV, kAddress_Clamp);
                        }
                    } else {
                        const VectorItem* bitmapItem =
                            fill->itemIndex >= 0 && size_t(fill->itemIndex) < sprite->vector->items.size()
                                ? &sprite->vector->items[size_t(fill->itemIndex)]
                                : nullptr;
                        // A missing item, or one that is not a bitmap, loses only this fill.
                        // Unlike a missing page it does not end the group.
                        if (!bitmapItem || bitmapItem->kind != kVectorItem_Bitmap) {
                            drawable = false;
                        } else if (bitmapItem->bitmap.tpeIndex >= 0) {
                            TPE* tpe;
                            TexturePage* page = PageOf(sprite, bitmapItem->bitmap.tpeIndex, &tpe);
                            if (!page) {
                                abandonGroup = true;
                                drawable = false;
                            } else {
                                fillTexture = page->texture;
                                const float W = float(std::max<int>(page->backendWidth, 1)),
                                            H = float(std::max<int>(page->backendHeight, 1));
                                // The entry may be stored smaller than the bitmap it stands for:
                                // 128 texels for a frame width of 256 give sx = 0.5. A frame size
                                // of 0 counts as unscaled, which avoids the division.
                                const float sx = tpe->frameWidth ? float(tpe->width) / float(tpe->frameWidth) : 1,
                                            sy = tpe->frameHeight ? float(tpe->height) / float(tpe->frameHeight) : 1;
                                // The offset is divided by sx because the scale that follows
                                // multiplies it again. With x = 64, sx = 0.5 and a page 1024 wide,
                                // bitmap column 256 becomes (256 + 128) * 0.5 / 1024 = 0.1875,
                                // which is texel 192 = 64 + 128.
                                Multiply(&uv, Translate(float(tpe->x) / sx, float(tpe->y) / sy));
                                Multiply(&uv, Scale(sx / W, sy / H));
                            }
                        } else {
                            fillTexture = bitmapItem->bitmap.texture;
                            // The fill matrix yields bitmap pixels here, so dividing by the
                            // texture's size gives 0..1. The test guards against a null texture
                            // and a division by zero.
                            if (fillTexture && fillTexture->width > 0 && fillTexture->height > 0)
                                Multiply(&uv,
                                         Scale(1.0f / float(fillTexture->width), 1.0f / float(fillTexture->height)));
                        }
                        if (drawable) {
                            // Kinds 0 and 2 tile the bitmap over the shape; the others stretch its
                            // border texels outward. The mode is set on both axes and stays until
                            // the next textured fill or until the states are restored.
                            const uint32_t mode =
                                fill->bitmapKind == 0 || fill->bitmapKind == 2 ? kAddress_Repeat : kAddress_Clamp;
                            RenderStateManager::SetSamplerState(0, kSS_AddressU, mode);
                            RenderStateManager::SetSamplerState(0, kSS_AddressV, mode);
                        }
                    }
                    if (drawable && fillTexture) {
                        const uint32_t inner = Vector_TransformWhite(k.k, k.m, k.o);
                        const uint32_t outer = Vector_TransformWhite(k.ka, k.m, k.oa);
                        const float a = uv(0, 0), b = uv(1, 0), c = uv(3, 0), d = uv(0, 1), e = uv(1, 1), f = uv(3, 1);
                        const std::vector<float>& pos = sub.vertices;
                        const std::vector<float>& off = sub.fringeOffsets;
                        const size_t nv = sub.VertexCount(), no = sub.FringeOffsetCount();
                        auto src = [&](uint32_t i, bool out, float* x, float* y, uint32_t* col, float* u, float* v) {
                            const float* p = out ? s.fillFringe.data() : s.fill.data();
                            *x = p[2 * i];
                            *y = p[2 * i + 1];
                            *col = out ? outer : inner;
                            // The texture coordinate follows the untransformed position (an index past the
                            // subshape's arrays maps the origin).
                            float px = i < nv ? pos[2 * i] : 0, py = i < nv ? pos[2 * i + 1] : 0;
                            // The coordinate moves by the same scaled offset, in shape space, that
                            // FringePoints gave the position. Since both mappings are linear, the
                            // image runs on through the band without stretching.
                            if (out && i < no) {
                                px += off[2 * i] * factor;
                                py += off[2 * i + 1] * factor;
                            }
                            *u = a * px + b * py + c;
                            *v = d * px + e * py + f;
                        };
                        // These fills need the textured layout whether or not a user shader is
                        // set, so they do not go through `plain`.
                        const Output tex{true, fillTexture, z};
                        if (edges)
                            EmitEdges(tex, sub.fringeEdges, src);
                        EmitTriangles(tex, sub.triangles, src);
                    }
                }
                // Leaves the loop over subshapes, not the one over groups.
                if (abandonGroup)
                    break;
            }
            // ---- lines ----
            if (sub.lineIndex < 0 || sub.LineTriangleCount() == 0)
                continue;
            // A line index without a colour draws no line; the fill above has already been
            // emitted.
            if (size_t(sub.lineIndex) >= group.lineColours.size())
                continue;
            const size_t nl = std::min<size_t>(sub.LineVertexCount(), kVector_MaxVertices);
            TransformPoints(M, sub.lineVertices.data(), nl, s.line.data());
            const bool lineFringe = fringeOn && sub.LineFringeOffsetCount() > 0;
            if (lineFringe)
                FringePoints(M, s.line.data(), sub.lineFringeOffsets.data(),
                             std::min<size_t>(sub.LineFringeOffsetCount(), kVector_MaxVertices), factor,
                             s.lineFringe.data());
            const uint32_t colour = group.lineColours[size_t(sub.lineIndex)];
            // All vertices of a line share one colour, so the transform runs twice per subshape,
            // for the inner and the outer edge, and not once per vertex.
            const uint32_t inner = Vector_TransformColour(colour, k.k, k.m, k.o);
            const uint32_t outer = Vector_TransformColour(colour, k.ka, k.m, k.oa);
            auto src = [&](uint32_t i, bool out, float* x, float* y, uint32_t* c, float* u, float* v) {
                const float* p = out ? s.lineFringe.data() : s.line.data();
                *x = p[2 * i];
                *y = p[2 * i + 1];
                *c = out ? outer : inner;
                *u = cu;
                *v = cv;
            };
            if (lineFringe && sub.LineFringeEdgeCount() > 0)
                EmitEdges(plain, sub.lineFringeEdges, src);
            EmitTriangles(plain, sub.lineTriangles, src);
        }
    }
}

// ---- sprites ----

void Vector_SpriteTransform(Matrix* out, bool firstLayout, float originX, float originY, float x, float y, float xscale,
                            float yscale, float angle) {
    // Steps in order: bring the origin to zero, scale, rotate, move to (x, y). The origin is given
    // in pixels and is converted to shape units first. With first-layout data, origin 10 and
    // xscale 2, a vertex at 400 units gives (400 - 200) * 0.1 = 20 pixels right of x before
    // rotation.
    const float unit = firstLayout ? kTwipsToPixels : 1.0f;
    Matrix m = Translate(-originX / unit, -originY / unit);
    Multiply(&m, Scale(xscale * unit, yscale * unit));
    const float a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
    Matrix r;
    Matrix_Identity(&r);
    r(0, 0) = ca;
    // With row vectors and y pointing down the screen, this sign turns positive angles
    // counter-clockwise: at 90 degrees the point (1, 0) goes to (0, -1), which is up.
    r(0, 1) = -sa;
    r(1, 0) = sa;
    r(1, 1) = ca;
    Multiply(&m, r);
    Multiply(&m, Translate(x, y));
    *out = m;
}

// Finds how long one shape unit is on screen by projecting the origin and the two unit points, and
// returns the factor that makes a unit offset `level` pixels long. It reads the current
// world-view-projection, viewport and depth, so these must already be the ones the shape is drawn
// with.
float Vector_FringeFactor(const Matrix& transform, float level) {
    Matrix F;
    Matrix_Multiply(&F, &transform, &g_GRState.matrices[kMatrix_WorldViewProjection]);
    const float d = g_DrawState.depth;
    const float vw = float(g_GRDisplay.viewport.width), vh = float(g_GRDisplay.viewport.height);
    float px[3], py[3];
    const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float x = pts[i][0], y = pts[i][1];
        const float X = x * F(0, 0) + y * F(1, 0) + d * F(2, 0) + F(3, 0);
        const float Y = x * F(0, 1) + y * F(1, 1) + d * F(2, 1) + F(3, 1);
        float W = x * F(0, 3) + y * F(1, 3) + d * F(2, 3) + F(3, 3);
        // A point with W = 0 has no projection; dividing by 1 keeps the result finite.
        if (W == 0)
            W = 1;
        px[i] = X / W * vw;
        py[i] = Y / W * vh;
    }
    auto length = [&](int i) {
        const float dx = px[i] - px[0], dy = py[i] - py[0], sq = dx * dx + dy * dy;
        return sq > 0 ? std::sqrt(sq) : 0.0f;
    };
    // The longer axis decides, so under uneven scaling the band stays within the level on that
    // axis and is thinner along the other.
    const float s = std::max(length(1), length(2));
    // Projected coordinates span 2 across the viewport, hence the half. If a unit covers 0.05
    // pixel on a viewport 1000 wide, s is 0.1 and the factor is 20 * level. A transform collapsed
    // to nothing gives just the level.
    return (s * 0.5f > 0 ? 1.0f / (s * 0.5f) : 1.0f) * level;
}

namespace {

// The eight states a sprite draw changes, saved on entry and put back on the way out.
struct SavedStates {
    uint32_t zwrite, colourWrite, stencilEnable, stencilPass, stencilFunc, stencilRef, addressU, addressV;
    // Construct this before the first state change of a draw. Nothing is put back automatically:
    // there is no destructor for it, so every way out after this point has to call Restore.
    SavedStates() {
        zwrite = RenderStateManager::GetRenderState(kRS_DepthWrite);
        colourWrite = RenderStateManager::GetRenderState(kRS_ColourWriteMask);
        stencilEnable = RenderStateManager::GetRenderState(kRS_StencilEnable);
        stencilPass = RenderStateManager::GetRenderState(kRS_StencilPass);
        stencilFunc = RenderStateManager::GetRenderState(kRS_StencilFunc);
        stencilRef = RenderStateManager::GetRenderState(kRS_StencilRef);
        addressU = RenderStateManager::GetSamplerState(0, kSS_AddressU);
        addressV = RenderStateManager::GetSamplerState(0, kSS_AddressV);
    }
    void Restore() const {
        RenderStateManager::SetSamplerState(0, kSS_AddressU, addressU);
        RenderStateManager::SetSamplerState(0, kSS_AddressV, addressV);
        RenderStateManager::SetRenderState(kRS_StencilRef, stencilRef);
        RenderStateManager::SetRenderState(kRS_StencilEnable, stencilEnable);
        RenderStateManager::SetRenderState(kRS_StencilFunc, stencilFunc);
        RenderStateManager::SetRenderState(kRS_StencilPass, stencilPass);
        RenderStateManager::SetRenderState(kRS_ColourWriteMask, colourWrite);
        RenderStateManager::SetRenderState(kRS_DepthWrite, zwrite);
    }
    // Clip shapes change only the stencil.
    static void StencilOnly(uint32_t op) {
        // The comparison always passes, so a clip adds its count even where an outer clip did not
        // draw. The counts of separate clips are then independent, and any of them can be removed
        // without regard to the order they were opened in.
        RenderStateManager::SetRenderState(kRS_StencilFunc, kCompare_Always);
        RenderStateManager::SetRenderState(kRS_StencilPass, op);
        RenderStateManager::SetRenderState(kRS_ColourWriteMask, 0);
        RenderStateManager::SetRenderState(kRS_DepthWrite, 0);
    }
    // Drawing passes where all n open clips drew.
    void InsideClips(int32_t n) const {
        // Each open clip adds one where it covers, so with two open clips the value is 2 only in
        // their overlap, and comparing for equality with n passes just there. This counts on the
        // stencil being zero in the area before the sprite is drawn.
        RenderStateManager::SetRenderState(kRS_StencilRef, uint32_t(n));
        RenderStateManager::SetRenderState(kRS_StencilFunc, kCompare_Equal);
        RenderStateManager::SetRenderState(kRS_StencilPass, kStencilOp_Keep);
        // The caller's own masks come back, not full writes, so a draw made with some channels
        // masked off stays masked between clips.
        RenderStateManager::SetRenderState(kRS_ColourWriteMask, colourWrite);
        RenderStateManager::SetRenderState(kRS_DepthWrite, zwrite);
    }
};

// First layout: k = (r, g, b, A), ka = (r, g, b, 0); second: each plus one, and 1 for the fringe's alpha.
void ColourFactors(bool firstLayout, uint32_t colour, float alpha, int32_t k[4], int32_t ka[4]) {
    const int32_t r = int32_t(colour & 0xFF), g = int32_t((colour >> 8) & 0xFF), b = int32_t((colour >> 16) & 0xFF);
    float af = alpha * 255.0f;
    // Written as a negated test so that a NaN alpha becomes 0 too. An alpha of 0.5 gives 127.5,
    // cut to 127.
    const int32_t A = !(af > 0) ? 0 : af >= 255 ? 255 : int32_t(af);
    // The products are shifted down by 8, so a factor of 256 keeps a channel exact, (255 * 256) >>
    // 8 = 255, while 255 gives 254. The fringe's alpha factor of 1 still ends at 0 for a coloured
    // vertex, since (255 * 1) >> 8 = 0.
    const int32_t add = firstLayout ? 0 : 1;
    k[0] = ka[0] = r + add;
    k[1] = ka[1] = g + add;
    k[2] = ka[2] = b + add;
    k[3] = A + add;
    ka[3] = add;
}

// Maps the gradient square from -16384..16384 to 0..1: 16384 / 32768 + 0.5 = 1, and the centre
// falls on 0.5.
Matrix GradientSpace() {
    Matrix m = Scale(1.0f / 32768.0f, 1.0f / 32768.0f);
    Multiply(&m, Translate(0.5f, 0.5f));
    return m;
}

// The texture for untextured fills when a user shader is set: the sprite's first TPE, or the white texture.
bool FlatTexture(const CSprite* sprite, D3DTexture** texture, float* u, float* v) {
    *texture = nullptr;
    *u = *v = 0;
    // One coordinate, the top left corner of the entry, serves every vertex. The white texture is
    // tried only when the sprite has no first TPE, not when that TPE's page is unavailable.
    if (!sprite->tpes.empty() && sprite->tpes[0]) {
        const TPE* tpe = sprite->tpes[0];
        if (TexturePage* page = GR_Texture_Get(tpe->texture, false, false, false, true))
            if (page->texture) {
                *texture = page->texture;
                *u = page->texture->width > 0 ? float(tpe->x) / float(page->texture->width) : 0;
                *v = page->texture->height > 0 ? float(tpe->y) / float(page->texture->height) : 0;
            }
    } else if (TexturePage* page = GR_Texture_Get(g_WhiteTexture.id, false, false, false, true)) {
        *texture = page->texture;
    }
    // Both must hold. Without a user shader the flat shapes keep the smaller untextured layout
    // even though a texture was found.
    return *texture != nullptr && g_ShaderState.pending != nullptr;
}

} // namespace

// Draws one entry of the display list under the sprite's transform, and serves equally for
// drawing, stencilling and undrawing. The three give the same coverage only if the same transform
// is passed and the fringe is off for clips.
void VectorSprite_DrawPlacement(CSprite* sprite, const VectorPlacement& p, const Matrix& transform,
                                const Matrix& gradientSpace, const int32_t k[4], const int32_t ka[4], bool fringeOn) {
    Matrix M;
    // The placement's matrix acts first, within the sprite, then the sprite's transform. The
    // fringe factor is taken from the product, so a placement that enlarges its shape does not get
    // a wider fringe.
    Matrix_Multiply(&M, &p.matrix, &transform);
    const float factor = fringeOn ? Vector_FringeFactor(M, g_VectorAA.swfLevel) : 1.0f;
    D3DTexture* texture;
    float u, v;
    const bool textured = FlatTexture(sprite, &texture, &u, &v);
    if (!p.present)
        return;
    const std::vector<VectorItem>& items = sprite->vector->items;
    // The index comes from the data and may lie outside the items; such a placement draws nothing.
    if (p.itemIndex < 0 || size_t(p.itemIndex) >= items.size())
        return;
    VectorDrawColours c;
    for (int b = 0; b < 4; ++b) {
        c.k[b] = k[b];
        c.ka[b] = ka[b];
        c.m[b] = p.multipliers[b];
        c.o[b] = p.offsets[b];
        c.oa[b] = p.fringeOffsets[b];
    }
    VectorShape_Draw(sprite, &items[size_t(p.itemIndex)], M, factor, fringeOn, textured, gradientSpace, c, texture, u,
                     v);
}

// Walks the frame's placements in list order. Each one first closes the clips it lies beyond, then
// either opens a clip of its own or is drawn inside those still open. At the end the remaining
// clips are undrawn and the device states put back.
void VectorSprite_Draw(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha) {
    if (!sprite || !sprite->vector || !sprite->vector->timeline || sprite->vector->timeline->frames.empty())
        return;
    const SavedStates saved;
    const std::vector<VectorFrame>& frames = sprite->vector->timeline->frames;
    // Wraps in both directions: with 10 frames, 10 shows frame 0 and -1 shows frame 9, since the
    // remainder of a negative number is negative or zero.
    int32_t f = frame % int32_t(frames.size());
    if (f < 0)
        f += int32_t(frames.size());
    int32_t k[4], ka[4];
    ColourFactors(true, colour, alpha, k, ka);
    Matrix transform;
    Vector_SpriteTransform(&transform, true, originX, originY, x, y, xscale, yscale, angle);
    const Matrix gradientSpace = GradientSpace();

    const std::vector<VectorPlacement>& placements = frames[size_t(f)].placements;
    // The open clips, in the order they were opened: on the stack for frames of few placements.
    constexpr size_t kStackClips = 32;
    const VectorPlacement* stackClips[kStackClips];
    std::vector<const VectorPlacement*> heapClips;
    const VectorPlacement** clips = stackClips;
    // A placement opens at most one clip, so room for as many clips as placements is always
    // enough.
    if (placements.size() > kStackClips) {
        heapClips.resize(placements.size());
        clips = heapClips.data();
    }
    size_t open = 0;
    int32_t n = 0;
    for (const VectorPlacement& p : placements) {
        for (size_t i = 0; i < open;) {
            // A clip covers placements up to and including its clipDepth: one with clipDepth 7
            // still holds for depth 7 and is closed by the first placement of depth 8 or more.
            if (clips[i]->clipDepth < p.depth) {
                SavedStates::StencilOnly(kStencilOp_DecrementWrap);
                // Drawing the same shape again with the decrementing operation removes exactly the
                // counts it added. The reference value then has to drop along with n, or the clips
                // still open would let nothing pass.
                VectorSprite_DrawPlacement(sprite, *clips[i], transform, gradientSpace, k, ka, false);
                --n;
                saved.InsideClips(n);
                // Moves the later clips down one place. i is not advanced, because the next clip
                // now sits at this index.
                std::copy(clips + i + 1, clips + open, clips + i);
                --open;
            } else {
                ++i;
            }
        }
        const bool opens = p.clipDepth > 0;
        if (opens) {
            // Clips are kept as pointers into the frame's placements, which stay unchanged for the
            // whole draw.
            clips[open++] = &p;
            // Counted whether or not the shape draws anything. A clip whose item is missing
            // therefore lets nothing through until it is closed.
            ++n;
            RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
            SavedStates::StencilOnly(kStencilOp_IncrementWrap);
        }
        // With no clip open the stencil test is switched off, so unclipped placements do not
        // depend on what the stencil holds.
        if (n == 0)
            RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
        // A clip is drawn without a fringe: the stencil knows no partial coverage, and the band
        // would widen the clipped area by its full width.
        VectorSprite_DrawPlacement(sprite, p, transform, gradientSpace, k, ka, !opens && g_VectorAA.swfOn);
        // Only after the clip's own shape is in the stencil may the comparison for its contents be
        // set.
        if (opens)
            saved.InsideClips(n);
    }
    if (open > 0) {
        // Undraw the clips still open so that the stencil holds what it held before.
        SavedStates::StencilOnly(kStencilOp_DecrementWrap);
        for (size_t i = 0; i < open; ++i)
            VectorSprite_DrawPlacement(sprite, *clips[i], transform, gradientSpace, k, ka, false);
    }
    saved.Restore();
}

// Does not save any device state; VectorMesh_Draw does that around the call, and any other caller
// must take care of it likewise.
void VectorMesh_DrawShape(CSprite* sprite, const Matrix& transform, const Matrix& gradientSpace, const int32_t k[4],
                          const int32_t ka[4], bool fringeOn) {
    const float factor = fringeOn ? Vector_FringeFactor(transform, g_VectorAA.svgLevel) : 1.0f;
    D3DTexture* texture;
    float u, v;
    const bool textured = FlatTexture(sprite, &texture, &u, &v);
    VectorDrawColours c;
    for (int b = 0; b < 4; ++b) {
        c.k[b] = k[b];
        c.ka[b] = ka[b];
        // A mesh has no placement and so no colour transform: 256 is one and 0 adds nothing, which
        // leaves the factors alone to decide the colour.
        c.m[b] = 256;
        c.o[b] = c.oa[b] = 0;
    }
    VectorShape_Draw(sprite, sprite->vector->mesh.get(), transform, factor, fringeOn, textured, gradientSpace, c,
                     texture, u, v);
}

// The frame number is accepted so that the signature matches LayoutDraw, but it is ignored: a mesh
// is a single picture without a timeline.
void VectorMesh_Draw(CSprite* sprite, int32_t, float originX, float originY, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha) {
    if (!sprite || !sprite->vector || !sprite->vector->mesh)
        return;
    const SavedStates saved;
    int32_t k[4], ka[4];
    ColourFactors(false, colour, alpha, k, ka);
    Matrix transform;
    Vector_SpriteTransform(&transform, false, originX, originY, x, y, xscale, yscale, angle);
    VectorMesh_DrawShape(sprite, transform, GradientSpace(), k, ka, g_VectorAA.svgOn);
    saved.Restore();
}

namespace {

using LayoutDraw = void (*)(CSprite*, int32_t, float, float, float, float, float, float, float, uint32_t, float);

// Finds the position of the first tile at or before the area's start, then draws a grid from
// there. Common to both layouts, with the draw function as an argument.
void DrawTiled(LayoutDraw draw, CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
               bool across, bool down, float areaLeft, float areaTop, float areaWidth, float areaHeight,
               uint32_t colour, float alpha) {
    if (!sprite || xscale == 0 || yscale == 0)
        return;
    const float tw = float(sprite->width) * std::fabs(xscale), th = float(sprite->height) * std::fabs(yscale);
    // Distance from a tile's left or top edge to its origin, measured on the scaled tile. When
    // mirrored, origin 8 in a width of 32 gives -8 + 32 = 24.
    float ox = float(sprite->originX) * xscale, oy = float(sprite->originY) * yscale;
    if (ox < 0)
        ox += tw;
    if (oy < 0)
        oy += th;
    const float ax = across ? areaLeft : 0, ay = down ? areaTop : 0;
    float x1 = x - ax - ox, y1 = y - ay - oy;
    // The second fmod is needed because the first keeps the sign: -5 with a tile of 32 stays -5,
    // and adding 32 gives 27. The result lies between 0 and the tile size.
    if (tw > 0 && !(x1 >= 0 && x1 < tw))
        x1 = std::fmod(std::fmod(x1, tw) + tw, tw);
    if (th > 0 && !(y1 >= 0 && y1 < th))
        y1 = std::fmod(std::fmod(y1, th) + th, th);
    // Steps back one tile unless it already starts on the edge, so no gap is left at the start.
    // With x = 100, tile 32 and area and origin at 0, the remainder is 4 and the first tile starts
    // at -28. The origin is added again because the draw function subtracts it.
    const float sx = (x1 > 0 ? x1 - tw : x1) + ox + ax, sy = (y1 > 0 ? y1 - th : y1) + oy + ay;
    // A tile of no size, or an area no tiling could cover, draws one tile rather than looping without end.
    auto count = [](bool tiling, float area, float tile) -> int64_t {
        if (!tiling || !(tile > 0))
            return 1;
        const double c = std::ceil(double(area) / double(tile));
        // The extra tile makes up for the first one starting early: an area of 640 with tiles of
        // 32 takes 20 + 1, and from -28 these reach 644. A negative or NaN quotient fails the test
        // and gives one tile.
        return c >= 0 && c < 65536 ? int64_t(c) + 1 : 1;
    };
    const int64_t cols = count(across, areaWidth, tw), rows = count(down, areaHeight, th);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            draw(sprite, frame, float(sprite->originX), float(sprite->originY), sx + float(c) * tw, sy + float(r) * th,
                 xscale, yscale, 0, colour, alpha);
}

} // namespace

void VectorSprite_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, bool across,
                            bool down, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                            uint32_t colour, float alpha) {
    DrawTiled(VectorSprite_Draw, sprite, frame, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth,
              areaHeight, colour, alpha);
}

void VectorMesh_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, bool across,
                          bool down, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
    DrawTiled(VectorMesh_Draw, sprite, frame, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth,
              areaHeight, colour, alpha);
}

// Appends one vertex, keeping positions and uvs in step under a single count. A list must start
// with count and capacity 0 and both pointers null. Growing replaces the arrays, so pointers taken
// from the list earlier are no longer valid after a call.
void NineSliceVertexList_Add(NineSliceVertexList* list, float x, float y, float u, float v) {
    if (list->count == list->capacity) {
        // Doubling (1, 2, 4, 8, ...) keeps the total copying proportional to the number of
        // vertices added.
        const int32_t capacity = list->capacity == 0 ? 1 : list->capacity * 2;
        float* positions = new float[size_t(capacity) * 2];
        float* uvs = new float[size_t(capacity) * 2];
        // A new list has null arrays, which must not be handed to memcpy; deleting them below does
        // no harm.
        if (list->count > 0) {
            std::memcpy(positions, list->positions, size_t(list->count) * 2 * sizeof(float));
            std::memcpy(uvs, list->uvs, size_t(list->count) * 2 * sizeof(float));
        }
        delete[] list->positions;
        delete[] list->uvs;
        list->positions = positions;
        list->uvs = uvs;
        list->capacity = capacity;
    }
    list->positions[2 * list->count] = x;
    list->positions[2 * list->count + 1] = y;
    list->uvs[2 * list->count] = u;
    list->uvs[2 * list->count + 1] = v;
    ++list->count;
}

// Leaves the list empty and ready for use again; calling it twice, or on a list never filled, does
// nothing more.
void NineSliceVertexList_Free(NineSliceVertexList* list) {
    delete[] list->positions;
    delete[] list->uvs;
    list->positions = list->uvs = nullptr;
    list->capacity = list->count = 0;
}
