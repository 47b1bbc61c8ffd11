// Drawing sprite frames: the frame an image index picks, culling against the view frustum, vector, skeleton and
// nine-slice sprites handed to their own drawing, and the plain quad of the frame's texture page entry (or, for
// sprites with textures of their own and no entries, the frame's texture). Failures print a numbered line and the
// game goes on.
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "script/ProfileHooks.h"
#include "graphics/GR_Draw.h"
#include "graphics/TexturePage.h"
#include "instances/CInstance.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteBuiltins.h"
#include "sprites/VectorSprite.h"

// Most draws share one path: leave early when there is no frame, pick a frame from the image
// index, cull by a sphere around the draw position, then branch by kind to vector, skeleton or
// nine-slice drawing before the plain quad. The two instance routines put a short path in front of
// this and fall back to their general versions before anything has been drawn, so a fallback can
// simply start over. Culling reads the frustum and world matrix from g_GRState, and the depth and
// culling switch from g_DrawState. This pointer is set only while an instance's skeleton is drawn
// and put back afterwards.
CInstance* g_CurrentSkeletonInstance = nullptr;

namespace {

// The entry and texture drawing take radians, while the vector, skeleton and nine-slice drawing
// get the angle in degrees as it came in. Converting twice, or not at all, is the easy mistake
// when a branch is added.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr uint32_t kWhite = 0xFFFFFF;

bool IsVector(int32_t kind) {
    return kind == kSpriteKind_Vector || kind == kSpriteKind_Vector2;
}

// The draw of a vector kind: the display list of the first layout, or the one shape of the second.
using VectorDrawFn = void (*)(CSprite*, int32_t, float, float, float, float, float, float, float, uint32_t, float);
// Any kind other than the first vector kind yields the mesh routine, so callers must have checked
// IsVector first.
VectorDrawFn VectorDraw(int32_t kind) {
    return kind == kSpriteKind_Vector ? VectorSprite_Draw : VectorMesh_Draw;
}

// The instance recorded for the skeleton drawing while its sprite is drawn.
struct SkeletonInstanceScope {
    // Kept so that a scope opened inside another gives the outer instance back instead of clearing
    // it.
    CInstance* previous;
    explicit SkeletonInstanceScope(CInstance* inst) : previous(g_CurrentSkeletonInstance) {
        g_CurrentSkeletonInstance = inst;
    }
    ~SkeletonInstanceScope() { g_CurrentSkeletonInstance = previous; }
};

} // namespace

// Tests a sphere against the view frustum's planes. A null centre means a sphere around the origin
// with the radius as given, and the world matrix is then ignored even when asked for.
bool GR_SphereInFrustum(const float* centre, float radius, bool useWorldMatrix) {
    float c[3] = {0, 0, 0};
    float r = radius;
    if (centre) {
        c[0] = centre[0];
        c[1] = centre[1];
        c[2] = centre[2];
        // The world matrix is most often the identity, which moves and scales nothing.
        const GR_StateManager& st = g_GRState;
        // The shortcut needs both flags: an identity flag without worldKnown says nothing, so the
        // matrix is then applied in full.
        if (useWorldMatrix && !(st.worldKnown && st.worldIdentity)) {
            const float* m = st.matrices[kMatrix_World].m;
            // Column j holds the weights that make up output coordinate j, and its length is how
            // far that coordinate stretches. The largest of the three scales the radius: a matrix
            // scaling by 2, 3 and 1 turns a radius of 10 into 30. The cached worldScale saves the
            // square roots when it is known.
            auto column = [&](int j) { return std::sqrt(m[j] * m[j] + m[4 + j] * m[4 + j] + m[8 + j] * m[8 + j]); };
            const float scale = st.worldKnown ? st.worldScale : std::fmax(column(0), std::fmax(column(1), column(2)));
            const float x = centre[0], y = centre[1], z = centre[2];
            c[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
            c[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
            c[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
            r = radius * scale;
        }
    }
    const GR_Frustum* f = GR_GetViewFrustum();
    // The sphere is rejected only when it lies wholly behind one plane; touching counts as
    // visible. For the plane (1, 0, 0, 0) and radius 5, a centre at x = -5 gives -5, which is not
    // below -5 and stays, while x = -6 is rejected. A NaN sum compares false, so such a sphere
    // counts as visible.
    for (const auto& p : f->planes)
        if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] < -r)
            return false;
    return true;
}

namespace {

// The sphere test above for a centre at the draw depth, in line for the common case of an identity world matrix
// and current planes: four planes at a time, each lane the same sums in the same order as the test's own loop
// (and the same ordered compare), so the answer is the same bit for bit. Anything else takes the general test.
inline bool SphereVisible(float x, float y, float radius) {
    const GR_StateManager& st = g_GRState;
    const float z = g_DrawState.depth;
    // The lanes may be used only while this flag is set; without it they need not match the
    // current view or world matrix.
    if (!st.planesInLanes) [[unlikely]] {
        const float centre[3] = {x, y, z};
        return GR_SphereInFrustum(centre, radius, true);
    }
    // Rows 0 to 3 hold the x, y, z and constant terms, one plane per lane, so lane i across the
    // four rows is plane i.
    const auto& rows = st.frustumLanes.rows;
#if defined(__SSE__)
    const __m128 vx = _mm_set1_ps(x), vy = _mm_set1_ps(y), vz = _mm_set1_ps(z), limit = _mm_set1_ps(-radius);
    __m128 outside = _mm_setzero_ps();
    // Both halves are tested, lanes 6 and 7 included, though the scalar loop below stops at six
    // planes. The two spare lanes must therefore hold values whose sum never falls below -radius,
    // or visible sprites would vanish. The aligned loads also need each row on a 16-byte boundary.
    for (int half = 0; half < 8; half += 4) {
        const __m128 ax = _mm_mul_ps(_mm_load_ps(rows[0] + half), vx);
        __m128 sum = _mm_add_ps(ax, _mm_mul_ps(_mm_load_ps(rows[1] + half), vy));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(rows[2] + half), vz));
        sum = _mm_add_ps(sum, _mm_load_ps(rows[3] + half));
        outside = _mm_or_ps(outside, _mm_cmplt_ps(sum, limit));
    }
    // Each failed compare sets its lane's sign bit, so a mask of 0 means that no plane rejected
    // the sphere.
    return _mm_movemask_ps(outside) == 0;
#else
    for (int i = 0; i < 6; ++i)
        if (rows[0][i] * x + rows[1][i] * y + rows[2][i] * z + rows[3][i] < -radius)
            return false;
    return true;
#endif
}

// CSprite::Culled, in line in the instance routines.
[[gnu::always_inline]] inline bool CulledAt(const CSprite* s, float x, float y, float radius) {
    // Skeleton sprites are never culled here, whatever their radius. For the others the sphere is
    // centred on the draw position rather than on the middle of the image, so the radius has to
    // reach from the origin to the farthest corner to hold at every angle.
    if (g_DrawState.spriteCullingOff || s->kind == kSpriteKind_Skeleton)
        return false;
    return !SphereVisible(x, y, radius);
}

} // namespace

bool CSprite::Culled(float x, float y, float radius) const {
    return CulledAt(this, x, y, radius);
}

// Gives a frame from 0 to frameCount - 1, wrapping in both directions, or -1 when there are no
// frames. With 4 frames, 5.7 becomes 5 and then 1; -1.5 floors to -2 and gives 2, but truncates to
// -1 and gives 3.
int32_t CSprite::FrameOf(float imageIndex, bool truncate) const {
    if (frameCount < 1)
        return -1;
    // The two modes differ only for negative fractions: with 4 frames, -0.5 floors to -1 and picks
    // frame 3, while truncated it is -0 and picks frame 0.
    const float whole = truncate ? std::trunc(imageIndex) : std::floor(imageIndex);
    // NaN and the infinities have no remainder: they draw the first frame.
    if (!std::isfinite(whole))
        return 0;
    // The common case: a whole number within the frames, which the remainder below gives back as it is.
    if (whole >= 0 && whole < float(frameCount))
        return int32_t(whole);
    // The remainder is taken before the conversion to an integer, because a huge index would not
    // fit in an int32_t.
    const double w = std::fmod(double(whole), double(frameCount));
    int32_t f = int32_t(w);
    // fmod keeps the sign of the index, so a negative remainder is moved up by one round of
    // frames.
    if (f < 0)
        f += frameCount;
    return f;
}

// Callers return straight after this, so a missing entry skips the sprite for this draw and the
// next draw tries again.
void CSprite::ReportNotLoaded() const {
    g_DebugConsole.Output("Error: Texture page for %s is not loaded\n", name ? name : "");
}

// The number tells which drawing call failed. A short instance path and its general version share
// one number for the same call (3 and 9), so both report alike.
void CSprite::ReportFailure(int32_t number) const {
    g_DebugConsole.Output("Error attempting to draw sprite (%d) %s\n", number, name ? name : "");
}

// In line in every caller: one tail for the common and the general paths, at no cost to the common one.
[[gnu::always_inline]] inline void CSprite::DrawEntry(TPE* tpe, float x, float y, int32_t failure) const {
    if (!GR_TPE_Draw(tpe, x, y))
        ReportFailure(failure);
}

// Unlike DrawEntry, which expects the origin already subtracted from the position, this passes the
// origin on separately. The angle comes in degrees.
[[gnu::always_inline]] inline void CSprite::DrawEntryExt(TPE* tpe, float x, float y, float xscale, float yscale,
                                                         float angle, uint32_t colour, float alpha,
                                                         int32_t failure) const {
    if (!GR_TPE_DrawExt(tpe, float(originX), float(originY), x, y, xscale, yscale, angle * kDegreesToRadians, colour,
                        alpha))
        ReportFailure(failure);
}

// Called before anything is drawn, and callers return with it, so a refused sprite leaves nothing
// on the screen.
void CSprite::RefuseNineSlice() const {
    Error_Raise("This function can't be used to draw sprites that have nine-slice drawing enabled");
}

void CSprite::DrawExt(float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_SpriteDraw);
    // With a sequence, a negative index means nothing is drawn; without one it wraps back from the
    // last frame. The instance routines have no such check.
    if (frameCount < 1 || (HasSequence() && imageIndex < 0))
        return;
    const int32_t frame = FrameOf(imageIndex, false);
    // The larger scale by size, ignoring its sign, keeps the sphere big enough for mirrored and
    // uneven scales: a radius of 20 with scales -3 and 2 is tested as 60.
    if (Culled(x, y, float(cullRadius) * std::fmax(std::fabs(xscale), std::fabs(yscale))))
        return;
    if (IsVector(kind)) {
        VectorDraw(kind)(this, frame, float(originX), float(originY), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (kind == kSpriteKind_Skeleton) {
        // The skeleton drawing gets the raw index, fraction and all, not the wrapped frame. With
        // no hook set, nothing is drawn and nothing is reported.
        if (g_SkeletonSpriteHooks.draw)
            g_SkeletonSpriteHooks.draw(skeleton, imageIndex, x, y, xscale, yscale, angle, colour, alpha, this);
        return;
    }
    if (NineSliceEnabled()) {
        // Nine-slice drawing takes a target size instead of scales, so a width of 32 at a scale of
        // 3 is passed as 96.
        NineSlice_Draw(nineSlice, x, y, float(width) * xscale, float(height) * yscale, angle, colour, alpha, frame,
                       this, false);
        return;
    }
    bool ok;
    // Entries take precedence; the frame's own texture is used only when the sprite has no entries
    // at all, not when a single entry is missing.
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        ok = GR_TPE_DrawExt(tpe, float(originX), float(originY), x, y, xscale, yscale, angle * kDegreesToRadians,
                            colour, alpha);
    } else {
        ok = GR_Texture_DrawExt(FrameTexture(frame), float(originX), float(originY), x, y, xscale, yscale,
                                angle * kDegreesToRadians, colour, alpha);
    }
    if (!ok)
        g_DebugConsole.Output("Error attempting to draw sprite %s\n", name ? name : "");
}

namespace {

// The common case of both instance routines: no profiler, and a bitmap of entries without nine-slice drawing at a
// whole frame within its count (the frame the general routine picks for the index). It takes the same steps as the
// general routine in the same order, so that only the checks that pick it are added.
[[gnu::always_inline]] inline bool PlainEntries(const CSprite* s) {
    // An active profiler rules the short path out because that path opens no profile marker.
    // Entries are not checked here, so callers must still compare the frame with tpes.size().
    return !g_ProfileActive && s->kind == kSpriteKind_Bitmap && s->frameCount >= 1 &&
           !(s->nineSlice && s->nineSlice->enabled);
}

} // namespace

void CSprite::DrawInstance(CInstance* inst) {
    // NaN fails both compares and a negative index fails the first, so both go to the general
    // routine, which wraps them or picks frame 0.
    const float index = inst->image_index;
    // The index floored: at or above 0 and below the count is exactly a floor of 0 up to the count less one.
    if (!PlainEntries(this) || !(index >= 0.0f && index < float(frameCount))) [[unlikely]]
        return DrawInstanceGeneral(inst);
    const float xs = inst->image_xscale, ys = inst->image_yscale;
    if (CulledAt(this, inst->x, inst->y, float(cullRadius) * std::fmax(std::fabs(xs), std::fabs(ys))))
        return;
    // For an index at or above 0 the conversion's truncation equals the floor: 2.9 gives 2 either
    // way.
    const size_t frame = size_t(int32_t(index));
    // A frame beyond the entries (or a sprite without entries) takes the general routine.
    if (frame >= tpes.size()) [[unlikely]]
        return DrawInstanceGeneral(inst);
    TPE* tpe = tpes[frame];
    if (!tpe) [[unlikely]]
        return ReportNotLoaded();
    DrawEntryExt(tpe, inst->x, inst->y, xs, ys, inst->image_angle, inst->image_blend, inst->image_alpha, 3);
}

// Accepts any index and kind. It repeats the culling test, since it may be entered before the
// short path has made it.
void CSprite::DrawInstanceGeneral(CInstance* inst) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_SpriteDraw);
    if (frameCount < 1)
        return;
    const float xs = inst->image_xscale, ys = inst->image_yscale;
    if (CulledAt(this, inst->x, inst->y, float(cullRadius) * std::fmax(std::fabs(xs), std::fabs(ys))))
        return;
    const int32_t frame = FrameOf(inst->image_index, false);
    const uint32_t colour = inst->image_blend;
    const float alpha = inst->image_alpha;
    if (IsVector(kind)) {
        VectorDraw(kind)(this, frame, float(originX), float(originY), inst->x, inst->y, xs, ys, inst->image_angle,
                          colour, alpha);
        return;
    }
    if (kind == kSpriteKind_Skeleton) {
        // Must stay alive across the hook call, because the hook can reach the instance through
        // the global only while this scope lasts.
        SkeletonInstanceScope scope(inst);
        // The pending offset is used once: it is added to this draw's index and cleared before the
        // hook runs, even if no hook is set. Leaving it in place would add it again on the next
        // draw.
        const float index = inst->image_index + inst->pendingFrameOffset;
        inst->pendingFrameOffset = 0;
        if (g_SkeletonSpriteHooks.draw)
            g_SkeletonSpriteHooks.draw(skeleton, index, inst->x, inst->y, xs, ys, inst->image_angle, colour, alpha, this);
        return;
    }
    if (NineSliceEnabled()) {
        NineSlice_Draw(nineSlice, inst->x, inst->y, float(width) * xs, float(height) * ys, inst->image_angle, colour,
                       alpha, frame, this, false);
        return;
    }
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        DrawEntryExt(tpe, inst->x, inst->y, xs, ys, inst->image_angle, colour, alpha, 3);
    } else if (!GR_Texture_DrawExt(FrameTexture(frame), float(originX), float(originY), inst->x, inst->y, xs, ys,
                                   inst->image_angle * kDegreesToRadians, colour, alpha)) {
        ReportFailure(4);
    }
}

// Maps the frame onto four free corners, given clockwise from the top left of the image. There is
// no culling, and sprites without entries draw nothing and report nothing.
void CSprite::DrawPos(float imageIndex, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float alpha) {
    if (NineSliceEnabled())
        return RefuseNineSlice();
    if (frameCount < 1 || (HasSequence() && imageIndex < 0) || tpes.empty())
        return;
    TPE* tpe = FrameTPE(FrameOf(imageIndex, false));
    if (!tpe)
        return ReportNotLoaded();
    // The page is needed for its texel size as well as its texture, so a page without a texture
    // counts as a failure.
    TexturePage* page = GR_Texture_Get(tpe->texture, false, false, false, true);
    if (!page || !page->texture)
        return ReportFailure(5);
    // This is the memory layout handed to the sink, 24 bytes per vertex: texture coordinates,
    // colour, then position. The order and types of the fields must stay as the quad list expects
    // them.
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    // Room for the vertices is reserved in the batch; a null result drops the quad silently.
    auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_QuadList, page->texture, sizeof(Vertex), 4));
    if (!v)
        return;
    // One colour per corner, in the same order as the vertices below.
    const uint32_t* colours = GR_SetQuadColours(kWhite, alpha);
    // Texel positions on the page become texture coordinates. With a texelWidth of 1/256, an entry
    // at x 64 with width 32 runs from 0.25 to 0.375.
    const float uL = float(tpe->x) * page->texelWidth, vT = float(tpe->y) * page->texelHeight;
    const float uR = float(tpe->x + tpe->width) * page->texelWidth;
    const float vB = float(tpe->y + tpe->height) * page->texelHeight;
    const float z = g_DrawState.depth;
    v[0] = {uL, vT, colours[0], x1, y1, z};
    v[1] = {uR, vT, colours[1], x2, y2, z};
    v[2] = {uR, vB, colours[2], x3, y3, z};
    v[3] = {uL, vB, colours[3], x4, y4, z};
}

void CSprite::Draw(float imageIndex, float x, float y) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_SpriteDrawSimple);
    if (frameCount < 1 || (HasSequence() && imageIndex < 0))
        return;
    // Nothing is scaled here, so the sprite's radius is used as it is.
    if (Culled(x, y, float(cullRadius)))
        return;
    const int32_t frame = FrameOf(imageIndex, false);
    if (IsVector(kind)) {
        VectorDraw(kind)(this, frame, float(originX), float(originY), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (kind == kSpriteKind_Skeleton) {
        if (g_SkeletonSpriteHooks.draw)
            g_SkeletonSpriteHooks.draw(skeleton, imageIndex, x, y, 1, 1, 0, 0xFFFFFFFFu, 1, this);
        return;
    }
    if (NineSliceEnabled()) {
        // The global alpha is held as 0 to 255 and nine-slice drawing takes a fraction, so 128
        // becomes about 0.5. The vector and skeleton calls above pass a plain 1 instead.
        NineSlice_Draw(nineSlice, x, y, float(width), float(height), 0, kWhite, float(g_DrawState.alpha) / 255.0f,
                       frame, this, false);
        return;
    }
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        // Without scale or rotation the origin is just an offset, so it is subtracted here.
        DrawEntry(tpe, x - float(originX), y - float(originY), 7);
    } else if (!GR_Texture_Draw(FrameTexture(frame), x - float(originX), y - float(originY))) {
        ReportFailure(6);
    }
}

// The short path for an instance drawn without its scale or angle. It truncates the index where
// DrawInstance floors it, so an index of -0.5 shows frame 0 here and the last frame there.
void CSprite::DrawInstanceSimple(CInstance* inst) {
    const float index = inst->image_index;
    // The index truncated: above -1 and below the count is exactly a truncation to 0 (-0 for the fractions below 0)
    // up to the count less one; the conversion truncates.
    if (!PlainEntries(this) || !(index > -1.0f && index < float(frameCount))) [[unlikely]]
        return DrawInstanceSimpleGeneral(inst);
    if (CulledAt(this, inst->x, inst->y, float(cullRadius)))
        return;
    // The range check above leaves nothing at or below -1, so the conversion gives 0 or more and
    // the cast to size_t cannot wrap to a huge value.
    const size_t frame = size_t(int32_t(index));
    if (frame >= tpes.size()) [[unlikely]]
        return DrawInstanceSimpleGeneral(inst);
    TPE* tpe = tpes[frame];
    if (!tpe) [[unlikely]]
        return ReportNotLoaded();
    DrawEntry(tpe, inst->x - float(originX), inst->y - float(originY), 9);
}

void CSprite::DrawInstanceSimpleGeneral(CInstance* inst) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_SpriteDrawSimple);
    if (frameCount < 1)
        return;
    if (CulledAt(this, inst->x, inst->y, float(cullRadius)))
        return;
    float index = inst->image_index;
    if (kind == kSpriteKind_Skeleton) {
        SkeletonInstanceScope scope(inst);
        // As in DrawInstanceGeneral, the offset is consumed by this one draw. The skeleton branch
        // comes before the index is wrapped, so the hook sees the running value.
        const float advanced = index + inst->pendingFrameOffset;
        inst->pendingFrameOffset = 0;
        if (g_SkeletonSpriteHooks.draw)
            g_SkeletonSpriteHooks.draw(skeleton, advanced, inst->x, inst->y, 1, 1, 0, 0xFFFFFFFFu, 1, this);
        return;
    }
    // The quad's frame comes from the index truncated; the nine-slice drawing is given the index wrapped first.
    const int32_t frame = FrameOf(index, true);
    const float count = float(frameCount);
    // The first fmod can leave a negative remainder; adding the count and taking fmod again brings
    // it into range. With 4 frames, 5.5 gives 1.5, then 5.5, then 1.5. For -0.5 the result is 3.5,
    // so nine-slice drawing shows frame 3 where the quad, using the truncated index, shows frame
    // 0.
    if (!std::isfinite(index))
        index = 0;  // no remainder: the first frame, as the quad draws
    else if (index < 0 || index >= count)
        index = std::fmod(std::fmod(index, count) + count, count);
    if (IsVector(kind)) {
        VectorDraw(kind)(this, frame, float(originX), float(originY), inst->x, inst->y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (NineSliceEnabled()) {
        // Of the simple draws, this branch alone passes on the instance's blend colour and alpha.
        NineSlice_Draw(nineSlice, inst->x, inst->y, float(width), float(height), 0, inst->image_blend,
                       inst->image_alpha, int32_t(index), this, false);
        return;
    }
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        DrawEntry(tpe, inst->x - float(originX), inst->y - float(originY), 9);
    } else if (!GR_Texture_Draw(FrameTexture(frame), inst->x - float(originX), inst->y - float(originY))) {
        ReportFailure(8);
    }
}

// Fills a rectangle whose top left is x, y; the sprite's origin plays no part. The negated
// compares also turn away a NaN size, and the checks on width and height prevent a division by
// zero in the scales.
void CSprite::DrawStretched(float imageIndex, float x, float y, float w, float h, uint32_t colour, float alpha) {
    if (frameCount < 1 || (HasSequence() && imageIndex < 0) || !(w > 0) || !(h > 0) || width <= 0 || height <= 0)
        return;
    const int32_t frame = FrameOf(imageIndex, false);
    // The scales that stretch the whole sprite to the asked size: a 32 wide sprite drawn 96 wide
    // gets 3.
    const float xs = w / float(width), ys = h / float(height);
    if (kind == kSpriteKind_Vector) {
        // The index truncated (the vector drawing wraps it by its frames, as many as the sprite has).
        VectorSprite_Draw(this, FrameOf(imageIndex, true), 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (kind == kSpriteKind_Vector2) {
        VectorMesh_Draw(this, frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        NineSlice_Draw(nineSlice, x, y, w, h, 0, colour, alpha, frame, this, true);
        return;
    }
    // Skeleton sprites end here and draw nothing.
    if (kind != kSpriteKind_Bitmap)
        return;
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        if (!GR_TPE_DrawExt(tpe, 0, 0, x, y, xs, ys, 0, colour, alpha))
            ReportFailure(10);
    } else if (!GR_Texture_DrawExt(FrameTexture(frame), 0, 0, x, y, xs, ys, 0, colour, alpha)) {
        ReportFailure(11);
    }
}

// Draws a rectangle of the frame, given in the sprite's own pixels, with x and y used as they are
// and no origin applied. Vector and skeleton sprites draw nothing, and there is no culling.
void CSprite::DrawPart(float imageIndex, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
    if (NineSliceEnabled())
        return RefuseNineSlice();
    if (kind != kSpriteKind_Bitmap || frameCount < 1 || (HasSequence() && imageIndex < 0))
        return;
    const int32_t frame = FrameOf(imageIndex, false);
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        if (!GR_TPE_DrawPart(tpe, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha))
            ReportFailure(12);
    } else if (!GR_Texture_DrawPart(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
        ReportFailure(13);
    }
}

void CSprite::DrawGeneral(float imageIndex, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (NineSliceEnabled())
        return RefuseNineSlice();
    if (kind != kSpriteKind_Bitmap || frameCount < 1 || (HasSequence() && imageIndex < 0))
        return;
    // The sprite's own radius does not fit a part of it, so a sphere is built around the part's
    // rectangle: its rotated middle, and half its diagonal as radius. A 40 by 20 part at (100,
    // 100) turned by 90 degrees has its middle at (110, 80) and a radius of about 22.4. Negative
    // scales work too, since the squares drop the sign.
    if (!g_DrawState.spriteCullingOff) {
        const double a = double(angle) * 3.141592653589793 / 180.0;
        const double pw = double(w) * xscale, ph = double(h) * yscale;
        const float centre[3] = {float(x + (pw * std::cos(a) + ph * std::sin(a)) / 2),
                                 float(y + (ph * std::cos(a) - pw * std::sin(a)) / 2), g_DrawState.depth};
        if (!GR_SphereInFrustum(centre, float(std::sqrt(pw * pw + ph * ph) / 2), true))
            return;
    }
    const int32_t frame = FrameOf(imageIndex, false);
    // Only the drawing takes this value; the culling above worked out its own angle in double
    // precision.
    const float radians = angle * kDegreesToRadians;
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        if (!GR_TPE_DrawGeneral(tpe, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha))
            ReportFailure(14);
    } else if (!GR_Texture_DrawGeneral(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3,
                                       c4, alpha)) {
        ReportFailure(15);
    }
}

// Repeats the frame across, down or both. No sphere is tested, since one position and radius do
// not bound the tiles.
void CSprite::DrawTiled(float imageIndex, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                        float left, float top, float right, float bottom, uint32_t colour, float alpha) {
    if (NineSliceEnabled())
        return RefuseNineSlice();
    if (frameCount < 1 || (HasSequence() && imageIndex < 0))
        return;
    const int32_t frame = FrameOf(imageIndex, false);
    // The area arrives as edges but is passed on as a corner and a size, hence right - left and
    // bottom - top here and in the texture call below.
    if (IsVector(kind)) {
        (kind == kSpriteKind_Vector ? VectorSprite_DrawTiled : VectorMesh_DrawTiled)(
            this, frame, x, y, xscale, yscale, tileAcross, tileDown, left, top, right - left, bottom - top, colour,
            alpha);
        return;
    }
    if (kind != kSpriteKind_Bitmap)
        return;
    if (!tpes.empty()) {
        TPE* tpe = FrameTPE(frame);
        if (!tpe)
            return ReportNotLoaded();
        if (!GR_TPE_DrawTiled(tpe, float(originX), float(originY), x, y, xscale, yscale, tileAcross, tileDown, colour,
                              alpha))
            ReportFailure(16);
    } else if (!GR_Texture_DrawTiled(FrameTexture(frame), float(originX), float(originY), x, y, xscale, yscale,
                                     tileAcross, tileDown, left, top, right - left, bottom - top, colour, alpha)) {
        ReportFailure(17);
    }
}

// Draws an instance with its current sprite. An index without a sprite draws nothing, and the flag
// picks the routine that leaves out scale and angle.
void Sprite_DrawInstanceDefault(CInstance* inst) {
    CSprite* s = Sprite_Data(inst->sprite_index);
    if (!s)
        return;
    if (inst->instanceFlags & kInstanceFlag_SimpleDraw)
        s->DrawInstanceSimple(inst);
    else
        s->DrawInstance(inst);
}

// The world matrix is left out, so the centre and radius are taken as world coordinates whatever
// transform is set for drawing.
void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float centre[3] = {float(Arg_GetReal(args, 0)), float(Arg_GetReal(args, 1)), float(Arg_GetReal(args, 2))};
    result = RValue_Bool(GR_SphereInFrustum(centre, float(Arg_GetReal(args, 3)), false));
}
