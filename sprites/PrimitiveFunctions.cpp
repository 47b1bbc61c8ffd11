// The primitive drawing built-ins: clearing, points, lines (thin and wide), rectangles, rounded rectangles,
// triangles, circles, ellipses, arrows, buttons, health bars, paths, and the script's own primitives built
// vertex by vertex.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "script/BuiltinAdd.h"
#include "graphics/GR_Draw.h"
#include "graphics/TextureArgument.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/RValue.h"
#include "sprites/Colour.h"
#include "sprites/DrawFunctions.h"

namespace {

// Turns script drawing calls into batched vertices or into calls of the GR_ drawing functions, and
// binds them to their script names. The built-ins read their arguments by index and take colour,
// depth and the white texture from the shared g_DrawState. A script's own primitive spans several
// calls: a begin call resets the kind, texture and count in g_DrawState, the vertex calls append
// to g_PrimitiveVertices, and the end call copies what was stored into the batch. Depth, stencil
// and extended clears bypass the batch, so they flush it first.
#define PRIMITIVE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)

constexpr uint32_t kClearColour = 1, kClearDepth = 2, kClearStencil = 4;
constexpr uint32_t kButtonLight = 0xFFFFFF, kButtonDark = 0x808080;

// The batch's two built-in layouts: untextured, and textured (the script primitive's vertices).
using Vertex16 = GR_BatchVertex16;
using Vertex24 = GR_BatchVertex24;

// The script primitive's vertices; its kind, texture and count are the draw state's.
constexpr int32_t kPrimitiveMaxVertices = 1001;
// One array serves all scripts and lives between calls, so only one primitive can be under
// construction at a time; beginning another drops the stored vertices.
Vertex24 g_PrimitiveVertices[kPrimitiveMaxVertices];

// Returns batch memory that the caller must fill with exactly count vertices. The 16 is the stride
// in bytes and has to match Vertex16: three floats and a colour word.
Vertex16* Reserve16(int32_t type, int32_t count) {
    return static_cast<Vertex16*>(GR_Batch_Alloc(type, g_DrawState.whiteTexture, 16, count));
}

float F(RValue* args, int32_t i) { return Arg_GetFloat(args, i); }
// Reads a signed integer and keeps its bits, so -1 becomes 0xFFFFFFFF.
uint32_t C(RValue* args, int32_t i) { return uint32_t(Arg_GetInt32(args, i)); }
bool B(RValue* args, int32_t i) { return Arg_GetBool(args, i); }
// Outlines read as a number: true above 0.
bool Above0(RValue* args, int32_t i) { return Arg_GetFloat(args, i) > 0; }

// The colour word of (colour, alpha 0 to 1); a NaN alpha gives 0.
uint32_t AlphaWord(uint32_t colour, float alpha) {
    // The alpha is capped at 1 and its fraction cut off: 0.5 gives 127.5, so the byte is 0x7F, and
    // with colour 0x0000FF the word is 0x7F0000FF.
    const uint32_t byte = alpha > 0.0f ? uint32_t(std::min(alpha, 1.0f) * 255.0f) : 0u;
    return byte << 24 | (colour & 0xFFFFFFu);
}

// The index is checked first so that nothing past the passed arguments is read; an undefined or
// unset argument counts as left out.
bool Given(RValue* args, int32_t argc, int32_t i) {
    return i < argc && RValue_GetKind(&args[i]) != RVK_Undefined && !RValue_IsUnset(&args[i]);
}

PRIMITIVE_BUILTIN(F_DrawClear) {
    (void)result, (void)argc;
    GR_ClearColour(C(args, 0) | 0xFF000000u);
}

PRIMITIVE_BUILTIN(F_DrawClearAlpha) {
    (void)result, (void)argc;
    GR_ClearColourAlpha(C(args, 0), F(args, 1));
}

PRIMITIVE_BUILTIN(F_DrawClearDepth) {
    (void)result;
    if (argc != 1) {
        Error_Raise("draw_clear_depth() - should be passed a single parameter");
        return;
    }
    // Drawing still waiting in the batch has to be sent before the clear, or it would come out
    // after it.
    GR_Batch_Flush();
    GR_D3D_Clear(0, F(args, 0), 0, kClearDepth);
}

PRIMITIVE_BUILTIN(F_DrawClearStencil) {
    (void)result;
    if (argc != 1) {
        Error_Raise("draw_clear_stencil() - should be passed a single parameter");
        return;
    }
    GR_Batch_Flush();
    GR_D3D_Clear(0, 1.0f, Arg_GetInt32(args, 0), kClearStencil);
}

PRIMITIVE_BUILTIN(F_DrawClearExt) {
    (void)result;
    const bool col = Given(args, argc, 0), alpha = Given(args, argc, 1);
    const bool depth = Given(args, argc, 2), stencil = Given(args, argc, 3);
    if (col && !alpha) {
        Error_Raise("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
        return;
    }
    if (alpha && !col) {
        Error_Raise("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
        return;
    }
    // Only the alpha byte comes from AlphaWord; the colour is added with all its bits, so a colour
    // above 0xFFFFFF would also set alpha bits. Colour 0x0000FF with alpha 0.5 gives 0x7F0000FF.
    const uint32_t colour = col ? AlphaWord(0, F(args, 1)) | C(args, 0) : 0;
    const float d = depth ? F(args, 2) : 0.0f;
    const int32_t s = stencil ? Arg_GetInt32(args, 3) : 0;
    GR_Batch_Flush();
    const uint32_t flags = (col ? kClearColour : 0) | (depth ? kClearDepth : 0) | (stencil ? kClearStencil : 0);
    // With no argument given there is nothing to clear, though the batch has been flushed.
    if (flags)
        GR_D3D_Clear(colour, d, s, flags);
}

void Point(float x, float y, uint32_t colour) {
    Vertex16* v = Reserve16(kPrimitive_PointList, 1);
    // The shift by one pixel is the same as for the line vertices built below, so points and lines
    // at equal coordinates stay aligned.
    v[0] = Vertex16{x + 1, y + 1, g_DrawState.depth, colour};
}

PRIMITIVE_BUILTIN(F_DrawPoint) {
    (void)result, (void)argc;
    Point(F(args, 0), F(args, 1), g_DrawState.colour);
}

PRIMITIVE_BUILTIN(F_DrawPointColour) {
    (void)result, (void)argc;
    Point(F(args, 0), F(args, 1), GR_WithDrawAlpha(C(args, 2)));
}

PRIMITIVE_BUILTIN(F_DrawLine) {
    (void)result, (void)argc;
    GR_DrawLine(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}

PRIMITIVE_BUILTIN(F_DrawLineColour) {
    (void)result, (void)argc;
    Vertex16* v = Reserve16(kPrimitive_LineList, 2);
    const float z = g_DrawState.depth;
    v[0] = Vertex16{F(args, 0) + 1, F(args, 1) + 1, z, GR_WithDrawAlpha(C(args, 4))};
    v[1] = Vertex16{F(args, 2) + 1, F(args, 3) + 1, z, GR_WithDrawAlpha(C(args, 5))};
}

// A line of width w as two triangles, colourA at the start and colourB at the end; nothing for coincident ends
// (the line has no direction to be widened across).
void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t colourA, uint32_t colourB) {
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // This comes before the reservation, so no batch vertices are reserved and left unfilled.
    // Infinite or NaN coordinates are dropped along with a zero length.
    if (len == 0 || !std::isfinite(len))
        return;
    // The unit direction turned by a quarter, (-uy, ux), times half the width leads to the two
    // long sides. From (0, 0) to (10, 0) with width 4, h is 2 and the corners are (1, 3), (11, 3),
    // (11, -1) and (1, -1), the shift by one included.
    const float ux = (x2 - x1) / len, uy = (y2 - y1) / len, h = w * 0.5f;
    const float ax = x1 + 1, ay = y1 + 1, bx = x2 + 1, by = y2 + 1;
    const float z = g_DrawState.depth;
    Vertex16* v = Reserve16(kPrimitive_TriangleList, 6);
    v[0] = Vertex16{ax - h * uy, ay + h * ux, z, colourA};
    v[1] = Vertex16{bx - h * uy, by + h * ux, z, colourB};
    v[2] = Vertex16{bx + h * uy, by - h * ux, z, colourB};
    // The second triangle reuses two corners of the first, so they share the diagonal exactly.
    v[3] = v[2];
    v[4] = Vertex16{ax + h * uy, ay - h * ux, z, colourA};
    v[5] = v[0];
}

PRIMITIVE_BUILTIN(F_DrawLineWidth) {
    (void)result, (void)argc;
    const uint32_t c = g_DrawState.colour;
    WideLine(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), c, c);
}

PRIMITIVE_BUILTIN(F_DrawLineWidthColour) {
    (void)result, (void)argc;
    WideLine(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), GR_WithDrawAlpha(C(args, 5)),
             GR_WithDrawAlpha(C(args, 6)));
}

PRIMITIVE_BUILTIN(F_DrawRectangle) {
    (void)result, (void)argc;
    const uint32_t c = g_DrawState.colour;
    GR_DrawRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), c, c, c, c, B(args, 4));
}

PRIMITIVE_BUILTIN(F_DrawRectangleColour) {
    (void)result, (void)argc;
    // The corner colours are handed on as read, whereas the circle and ellipse forms put theirs
    // through GR_WithDrawAlpha before the call.
    GR_DrawRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6), C(args, 7),
                     B(args, 8));
}

PRIMITIVE_BUILTIN(F_DrawRoundRect) {
    (void)result, (void)argc;
    GR_DrawRoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4));
}

PRIMITIVE_BUILTIN(F_DrawRoundRectExt) {
    (void)result, (void)argc;
    // This form and F_DrawTriangle read the outline with Above0, so 0.25 asks for an outline and
    // -1 does not; the other shapes use B.
    GR_DrawRoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Above0(args, 6));
}

PRIMITIVE_BUILTIN(F_DrawRoundRectColour) {
    (void)result, (void)argc;
    GR_DrawRoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, C(args, 4), C(args, 5),
                           B(args, 6));
}

PRIMITIVE_BUILTIN(F_DrawRoundRectColourExt) {
    (void)result, (void)argc;
    GR_DrawRoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                           C(args, 7), B(args, 8));
}

PRIMITIVE_BUILTIN(F_DrawTriangle) {
    (void)result, (void)argc;
    GR_DrawTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Above0(args, 6));
}

PRIMITIVE_BUILTIN(F_DrawTriangleColour) {
    (void)result, (void)argc;
    GR_DrawTriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                          C(args, 7), C(args, 8), B(args, 9));
}

PRIMITIVE_BUILTIN(F_DrawCircle) {
    (void)result, (void)argc;
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    const uint32_t c = g_DrawState.colour;
    // A circle is an ellipse given by its bounding box: centre (50, 40) with radius 10 becomes 40,
    // 30, 60, 50.
    GR_DrawEllipse(x - r, y - r, x + r, y + r, c, c, B(args, 3));
}

PRIMITIVE_BUILTIN(F_DrawCircleColour) {
    (void)result, (void)argc;
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    GR_DrawEllipse(x - r, y - r, x + r, y + r, GR_WithDrawAlpha(C(args, 3)), GR_WithDrawAlpha(C(args, 4)),
                   B(args, 5));
}

PRIMITIVE_BUILTIN(F_DrawEllipse) {
    (void)result, (void)argc;
    const uint32_t c = g_DrawState.colour;
    GR_DrawEllipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), c, c, B(args, 4));
}

PRIMITIVE_BUILTIN(F_DrawEllipseColour) {
    (void)result, (void)argc;
    GR_DrawEllipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), GR_WithDrawAlpha(C(args, 4)),
                   GR_WithDrawAlpha(C(args, 5)), B(args, 6));
}

PRIMITIVE_BUILTIN(F_DrawArrow) {
    (void)result, (void)argc;
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), size = F(args, 4);
    const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return;
    // The head is never longer than the line itself. The zero length has already returned, because
    // the next line divides by it.
    const float s = std::min(len, size);
    const float px = dx * s / len, py = dy * s / len;
    GR_DrawLine(x1, y1, x2, y2);
    // (px, py) points along the line with the head's length, and a third of it, turned sideways,
    // gives each half of the base. From (0, 0) to (30, 0) with size 9 the corners are (21, 3), the
    // tip (30, 0) and (21, -3).
    GR_DrawTriangle(x2 - px - py / 3, y2 - py + px / 3, x2, y2, x2 - px + py / 3, y2 - py - px / 3, false);
}

PRIMITIVE_BUILTIN(F_DrawButton) {
    (void)result, (void)argc;
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const bool up = B(args, 4);
    const uint32_t light = up ? kButtonLight : kButtonDark, dark = up ? kButtonDark : kButtonLight;
    // Two triangles split the button along a diagonal, one in each shade, and the face drawn after
    // them covers all but a rim of 2 pixels. Swapping the shades makes it look pressed. For (0, 0)
    // to (40, 20) the face runs from (2, 2) to (38, 18).
    GR_DrawTriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_DrawTriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    const uint32_t c = g_DrawState.colour;
    GR_DrawRectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

PRIMITIVE_BUILTIN(F_DrawHealthbar) {
    (void)result, (void)argc;
    const uint32_t minimum = C(args, 6), maximum = C(args, 7);
    // The script gives only the two end colours; the middle one is merged halfway between them.
    GR_DrawHealthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), minimum,
                     Colour_Merge(minimum, maximum, 0.5f), maximum, Arg_GetInt32(args, 8), B(args, 9), B(args, 10));
}

PRIMITIVE_BUILTIN(F_DrawPath) {
    (void)result, (void)argc;
    // The index is the low 32 bits of a ref (or the number itself, or -1 for anything else).
    const int32_t path = int32_t(uint32_t(uint64_t(Arg_GetRef(args, 0, REF_Path, true))));
    const bool absolute = B(args, 3);
    // An absolute path ignores arguments 1 and 2 and gets an offset of 0. A hook that is not set
    // and a hook that returns false raise the same error.
    if (!g_DrawPathHook || !g_DrawPathHook(path, absolute ? 0 : F(args, 1), absolute ? 0 : F(args, 2), absolute))
        Error_Raise("Trying to drawn non-existing path.");
}

PRIMITIVE_BUILTIN(F_DrawSetCirclePrecision) {
    (void)result, (void)argc;
    GR_SetCirclePrecision(Arg_GetInt32(args, 0));
}

PRIMITIVE_BUILTIN(F_DrawGetCirclePrecision) {
    (void)args, (void)argc;
    result = RValue_Real(double(g_DrawState.circlePrecision));
}

PRIMITIVE_BUILTIN(F_DrawPrimitiveBegin) {
    (void)result, (void)argc;
    // Must come before the vertex calls, since it sets the count back to 0. Texture and entry are
    // cleared too, so nothing of an earlier textured primitive carries over. The kind is not
    // checked here; an unknown one draws nothing at the end.
    GR_DrawState& s = g_DrawState;
    s.primitiveKind = Arg_GetInt32(args, 0);
    s.primitiveVertexCount = 0;
    s.primitiveEntry = nullptr;
    s.primitiveTexture = -1;
}

PRIMITIVE_BUILTIN(F_DrawPrimitiveBeginTexture) {
    (void)result, (void)argc;
    GR_PrimitiveBeginTexture(Arg_GetInt32(args, 0), Arg_GetPtrOrNumber(args, 1));
}

void AddVertex(float x, float y, float u, float v, uint32_t colour) {
    GR_DrawState& s = g_DrawState;
    // Once 1001 vertices are stored, further ones are dropped without an error, which keeps the
    // index within the array.
    if (s.primitiveVertexCount < 0 || s.primitiveVertexCount >= kPrimitiveMaxVertices)
        return;
    g_PrimitiveVertices[s.primitiveVertexCount++] = Vertex24{u, v, colour, x, y, s.depth};
}

PRIMITIVE_BUILTIN(F_DrawVertex) {
    (void)result, (void)argc;
    AddVertex(F(args, 0), F(args, 1), 0, 0, g_DrawState.colour);
}

PRIMITIVE_BUILTIN(F_DrawVertexColour) {
    (void)result, (void)argc;
    // The alpha comes from the script's argument here, not from the draw state as in
    // F_DrawPointColour.
    AddVertex(F(args, 0), F(args, 1), 0, 0, AlphaWord(C(args, 2), F(args, 3)));
}

PRIMITIVE_BUILTIN(F_DrawVertexTexture) {
    (void)result, (void)argc;
    float u = 0, v = 0;
    GR_MapTexCoord(&u, &v, F(args, 2), F(args, 3));
    AddVertex(F(args, 0), F(args, 1), u, v, g_DrawState.colour);
}

PRIMITIVE_BUILTIN(F_DrawVertexTextureColour) {
    (void)result, (void)argc;
    float u = 0, v = 0;
    GR_MapTexCoord(&u, &v, F(args, 2), F(args, 3));
    AddVertex(F(args, 0), F(args, 1), u, v, AlphaWord(C(args, 4), F(args, 5)));
}

// The number of primitives of a kind with n vertices; 0 for a kind the batch does not draw.
int32_t PrimitiveCount(int32_t kind, int32_t n) {
    switch (kind) {
        case kPrimitive_PointList: return n;
        case kPrimitive_LineList: return n / 2;
        case kPrimitive_LineStrip: return n - 1;
        case kPrimitive_TriangleList: return n / 3;
        // In a strip or fan each vertex after the first two adds a triangle, so 5 vertices make 3.
        // With too few vertices the result can be negative, -2 for none, so the caller tests for
        // less than 1.
        case kPrimitive_TriangleStrip:
        case kPrimitive_TriangleFan: return n - 2;
        default: return 0;
    }
}

// Draws the stored vertices; they stay stored, so a second call draws them again.
PRIMITIVE_BUILTIN(F_DrawPrimitiveEnd) {
    (void)result, (void)args, (void)argc;
    const GR_DrawState& s = g_DrawState;
    const int32_t n = s.primitiveVertexCount;
    if (PrimitiveCount(s.primitiveKind, n) < 1)
        return;
    D3DTexture* texture = s.primitiveTexture == -1 ? nullptr : GR_TextureId_Texture(s.primitiveTexture);
    // All n vertices are copied, even those that do not complete a primitive: 7 vertices of a
    // triangle list make 2 triangles and leave one over, which is why the kind and n are also
    // passed on after the copy.
    void* v = GR_Batch_Alloc(s.primitiveKind, texture, 24, n);
    if (v) {
        std::memcpy(v, g_PrimitiveVertices, sizeof(Vertex24) * size_t(n));
        GR_Batch_EndAfterPartPrimitive(s.primitiveKind, n);
    }
}

} // namespace

// Null until other code sets it; draw_path raises its error for as long as it is.
bool (*g_DrawPathHook)(int32_t path, float x, float y, bool absolute) = nullptr;

// The number beside each function is one more than the highest argument index it reads, or 0 if it
// reads none; F_DrawHealthbar reads up to args[10], hence 11. Change both together. The color and
// colour spellings share one function.
void Primitive_RegisterBuiltins() {
    Builtin_Add<F_DrawClear, 1>("draw_clear");
    Builtin_Add<F_DrawClearAlpha, 2>("draw_clear_alpha");
    Builtin_Add<F_DrawClearDepth, 1>("draw_clear_depth");
    Builtin_Add<F_DrawClearStencil, 1>("draw_clear_stencil");
    // Added with -1 rather than a fixed count, because all four arguments may be left out and the
    // function checks them itself with Given.
    Function_Add("draw_clear_ext", F_DrawClearExt, -1);
    Builtin_Add<F_DrawPoint, 2>("draw_point");
    Builtin_Add<F_DrawLine, 4>("draw_line");
    Builtin_Add<F_DrawLineWidth, 5>("draw_line_width");
    Builtin_Add<F_DrawRectangle, 5>("draw_rectangle");
    Builtin_Add<F_DrawRoundRect, 5>("draw_roundrect");
    Builtin_Add<F_DrawRoundRectExt, 7>("draw_roundrect_ext");
    Builtin_Add<F_DrawTriangle, 7>("draw_triangle");
    Builtin_Add<F_DrawCircle, 4>("draw_circle");
    Builtin_Add<F_DrawEllipse, 5>("draw_ellipse");
    Builtin_Add<F_DrawArrow, 5>("draw_arrow");
    Builtin_Add<F_DrawButton, 5>("draw_button");
    Builtin_Add<F_DrawHealthbar, 11>("draw_healthbar");
    Builtin_Add<F_DrawPath, 4>("draw_path");
    Builtin_Add<F_DrawPointColour, 3>("draw_point_color");
    Builtin_Add<F_DrawPointColour, 3>("draw_point_colour");
    Builtin_Add<F_DrawLineColour, 6>("draw_line_color");
    Builtin_Add<F_DrawLineColour, 6>("draw_line_colour");
    Builtin_Add<F_DrawLineWidthColour, 7>("draw_line_width_color");
    Builtin_Add<F_DrawLineWidthColour, 7>("draw_line_width_colour");
    Builtin_Add<F_DrawRectangleColour, 9>("draw_rectangle_color");
    Builtin_Add<F_DrawRectangleColour, 9>("draw_rectangle_colour");
    Builtin_Add<F_DrawRoundRectColour, 7>("draw_roundrect_color");
    Builtin_Add<F_DrawRoundRectColour, 7>("draw_roundrect_colour");
    Builtin_Add<F_DrawRoundRectColourExt, 9>("draw_roundrect_color_ext");
    Builtin_Add<F_DrawRoundRectColourExt, 9>("draw_roundrect_colour_ext");
    Builtin_Add<F_DrawTriangleColour, 10>("draw_triangle_color");
    Builtin_Add<F_DrawTriangleColour, 10>("draw_triangle_colour");
    Builtin_Add<F_DrawCircleColour, 6>("draw_circle_color");
    Builtin_Add<F_DrawCircleColour, 6>("draw_circle_colour");
    Builtin_Add<F_DrawEllipseColour, 7>("draw_ellipse_color");
    Builtin_Add<F_DrawEllipseColour, 7>("draw_ellipse_colour");
    Builtin_Add<F_DrawGetCirclePrecision, 0>("draw_get_circle_precision");
    Builtin_Add<F_DrawSetCirclePrecision, 1>("draw_set_circle_precision");
    Builtin_Add<F_DrawPrimitiveBegin, 1>("draw_primitive_begin");
    Builtin_Add<F_DrawPrimitiveBeginTexture, 2>("draw_primitive_begin_texture");
    Builtin_Add<F_DrawPrimitiveEnd, 0>("draw_primitive_end");
    Builtin_Add<F_DrawVertex, 2>("draw_vertex");
    Builtin_Add<F_DrawVertexColour, 4>("draw_vertex_color");
    Builtin_Add<F_DrawVertexColour, 4>("draw_vertex_colour");
    Builtin_Add<F_DrawVertexTexture, 4>("draw_vertex_texture");
    Builtin_Add<F_DrawVertexTextureColour, 6>("draw_vertex_texture_color");
    Builtin_Add<F_DrawVertexTextureColour, 6>("draw_vertex_texture_colour");
}
