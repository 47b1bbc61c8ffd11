/*
 * Keeps instance geometry current and answers collision questions from it. The motion, path and
 * image setters change fields, flag the box stale and mark the instance moved; Compute_BoundingBox
 * later rebuilds the box from the mask sprite or skeleton, clears the flag and hands the old box
 * to the collision tree. The tests work from coarse to fine: the stored box, then the oriented
 * rectangle, then the skeleton or the mask pixels. Geometry_WholePixel changes the arithmetic
 * throughout: with it, a sprite box's right and bottom name the last covered pixel, so tests add
 * 1; without it they are the edges themselves.
 */
#include "physics/InstanceGeometry.h"

#include <algorithm>
#include <cmath>

#include "script/MathEpsilon.h"
#include "script/ProfileHooks.h"
#include "core/GameClock.h"
#include "datafile/OPTN.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "physics/CPath.h"
#include "physics/Collision.h"
#include "script/Error.h"
#include "sequences/SpriteSequence.h"
#include "sprites/CSprite.h"
#include "sprites/DrawFunctions.h"
#include "skeleton/SkeletonSprite.h"

namespace {

// Single precision, so right angles are not exact: the cosine of Radians(90) is a tiny residue
// rather than 0, which Snap removes from computed speeds.
constexpr float kPi = 3.1415927f;

inline float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Values within 0.0001 of a whole number become that number, so repeated conversions do not drift.
inline float Snap(float v) {
    // Snap(2.99995) gives 3, while 2.9995 is 0.0005 away and stays as it is.
    const float r = std::nearbyint(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}

inline bool Finite(float v) { return std::isfinite(v); }

// Truncation toward zero; NaN and values outside the range give the most negative integer.
inline int32_t ToI32(double v) {
    // The bounds are open and lie one past the integer range, so 2147483647.9 still truncates to
    // 2147483647. The test must come before the cast, which is undefined for a value that does not
    // fit.
    return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : INT32_MIN;
}

// Edges in room coordinates. Whether r and b are the last pixel or the edge past it depends on the
// whole-pixel option.
struct Box {
    float l, t, r, b;
};

// The sprite that gives the instance its geometry: mask_index's when 0 or more (no fallback when it names no
// sprite), else sprite_index's.
CSprite* MaskSprite(const CInstance* inst) {
    return inst->mask_index >= 0 ? Sprite_Data(inst->mask_index) : Sprite_Data(inst->sprite_index);
}

bool HasFrames(const CSprite* s) { return s != nullptr && s->frameCount > 0; }

inline void SetFlag(CInstance* inst, uint32_t bit, bool on) {
    if (on)
        inst->instanceFlags |= bit;
    else
        inst->instanceFlags &= ~bit;
}

// Both steps are needed: the flag makes the next reader of the box compute it again, and the moved
// mark reports the change to the collision module, which the flag alone does not do.
void MarkGeometryChanged(CInstance* inst) {
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    Collision_MarkMoved(inst);
}

// The box of a sprite at angle 0.
void BoxUnrotated(const CInstance* inst, const CSprite* s, bool whole, Box* out) {
    float left, top, right, bottom;
    // A nine-slice sprite supplies a box that is already scaled and relative to the position, so
    // it is only shifted; the rounding below is not applied to it.
    if (s->NineSliceEnabled()) {
        float e[4];
        s->GetInstanceBBox(e, inst->image_xscale, inst->image_yscale);
        *out = {e[0] + inst->x, e[1] + inst->y, e[2] + inst->x, e[3] + inst->y};
        return;
    }
    // The sprite's right and bottom are inclusive pixel indices, hence the + 1 in the sizes. With
    // columns 0 to 31, origin 16, scale 2 and x 100, left is (0 - 16) * 2 + 100 = 68 and right is
    // 2 * 32 + 68 = 132.
    const float l = s->bboxLeft, t = s->bboxTop, r = s->bboxRight, b = s->bboxBottom;
    left = (l - static_cast<float>(s->originX)) * inst->image_xscale + inst->x;
    right = inst->image_xscale * (r - l + 1) + left;
    top = (t - static_cast<float>(s->originY)) * inst->image_yscale + inst->y;
    bottom = inst->image_yscale * (b - t + 1) + top;
    if (whole) {
        left = std::nearbyint(left);
        right = std::nearbyint(right);
        top = std::nearbyint(top);
        bottom = std::nearbyint(bottom);
    }
    // A negative scale mirrors the box and leaves the edges reversed: scale -1 in a 32-wide sprite
    // with origin 16 at x 100 gives left 116 and right 84, swapped here to 84 and 116.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    // Turns the far edges into the last covered pixels. This has to follow the swap, or a mirrored
    // box would lose the pixel from its left edge instead.
    if (whole) {
        right -= 1;
        bottom -= 1;
    }
    *out = {left, top, right, bottom};
}

// The sprite's local rectangle about the instance position, scaled (not rotated).
void LocalExtents(const CInstance* inst, const CSprite* s, bool whole, float* lx0, float* ly0, float* lx1,
                  float* ly1) {
    if (s->NineSliceEnabled()) {
        float e[4];
        s->GetInstanceBBox(e, inst->image_xscale, inst->image_yscale);
        *lx0 = e[0];
        *ly0 = e[1];
        *lx1 = e[2];
        *ly1 = e[3];
        // Makes the nine-slice far edges exclusive, like the + 1 in the plain case below;
        // BoxRotated takes the 1 off again after rounding.
        if (whole) {
            *lx1 += 1;
            *ly1 += 1;
        }
        return;
    }
    // The minimum and maximum put the sprite's own edges in order, but a negative scale can still
    // make lx0 greater than lx1. Callers must not assume an order.
    const float ox = static_cast<float>(s->originX), oy = static_cast<float>(s->originY);
    *lx0 = (std::min(s->bboxLeft, s->bboxRight) - ox) * inst->image_xscale;
    *lx1 = (std::max(s->bboxLeft, s->bboxRight) - ox + 1) * inst->image_xscale;
    *ly0 = (std::min(s->bboxTop, s->bboxBottom) - oy) * inst->image_yscale;
    *ly1 = (std::max(s->bboxTop, s->bboxBottom) - oy + 1) * inst->image_yscale;
}

// A local corner (lx, ly) lands at (x + c*lx + sn*ly, y + c*ly - sn*lx), since room y grows
// downward and angles turn counterclockwise. The two terms vary independently, so each extreme is
// the sum of the terms' extremes and the four corners need not be built. A 32 by 16 rectangle with
// origin 0 at 90 degrees spans x to x + 16 and y - 32 to y.
void BoxRotated(const CInstance* inst, const CSprite* s, bool whole, Box* out) {
    float lx0, ly0, lx1, ly1;
    LocalExtents(inst, s, whole, &lx0, &ly0, &lx1, &ly1);
    const float a = Radians(inst->image_angle);
    const float c = std::cos(a), sn = std::sin(a);
    float left = inst->x + std::min(c * lx0, c * lx1) + std::min(sn * ly0, sn * ly1);
    float right = inst->x + std::max(c * lx0, c * lx1) + std::max(sn * ly0, sn * ly1);
    float top = inst->y + std::min(c * ly0, c * ly1) - std::max(sn * lx0, sn * lx1);
    float bottom = inst->y + std::max(c * ly0, c * ly1) - std::min(sn * lx0, sn * lx1);
    // No swap is needed before taking off the 1, because the minima and maxima above already order
    // the edges, mirrored or not.
    if (whole) {
        left = std::nearbyint(left);
        top = std::nearbyint(top);
        right = std::nearbyint(right) - 1;
        bottom = std::nearbyint(bottom) - 1;
    }
    *out = {left, top, right, bottom};
}

// Copies the stored fields without looking at the stale flag, so whoever needs a current box must
// refresh it first.
Box BoxOf(const CInstance* inst) { return {inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom}; }

// False for destroyed instances and those without a mask sprite with frames.
bool Testable(const CInstance* inst) {
    // Only the two destroy flags are looked at; a deactivated instance is not rejected here.
    if (inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy)) return false;
    return HasFrames(MaskSprite(inst));
}

// Maps a room point into the sprite's pixel space: subtract the position, turn back by the angle (when its size
// exceeds the epsilon), divide by the scales, add the origin.
void RoomToSprite(const CInstance* inst, const CSprite* s, float px, float py, float ix, float iy, float* sx,
                  float* sy) {
    // Undoes the rotation used in BoxRotated. At 90 degrees a point 10 above the position (dx 0,
    // dy -10) becomes (10, 0), which is along the sprite's own x axis. The position comes in as ix
    // and iy, not from the instance, because Collision_Instance shifts it for mirrored sprites. A
    // zero scale gives an infinite or NaN result that the callers' range checks turn down.
    float dx = px - ix, dy = py - iy;
    if (std::fabs(inst->image_angle) > g_VMEpsilon) {
        const float a = Radians(inst->image_angle);
        const float c = std::cos(a), sn = std::sin(a);
        const float rx = c * dx - sn * dy;
        const float ry = sn * dx + c * dy;
        dx = rx;
        dy = ry;
    }
    *sx = dx / inst->image_xscale + static_cast<float>(s->originX);
    *sy = dy / inst->image_yscale + static_cast<float>(s->originY);
}

// True when the sprite point (in pixels) lies in the mask of the instance's current frame.
bool SpritePointSet(const CInstance* inst, const CSprite* s, float sx, float sy) {
    // Written as a negated conjunction so that NaN coordinates, which fail every comparison, also
    // return false. The + 1 covers the whole of the last inclusive pixel.
    if (!(sx >= s->bboxLeft && sx < s->bboxRight + 1 && sy >= s->bboxTop && sy < s->bboxBottom + 1)) return false;
    const uint8_t* mask = s->GetMask(ToI32(inst->image_index));
    return s->MaskPoint(ToI32(sx), ToI32(sy), mask);
}

// Whether a room pixel centre (px, py) is set in the instance's mask (float positions).
bool PixelSet(const CInstance* inst, const CSprite* s, float px, float py) {
    // Uses the unrounded position; the whole-pixel paths in the point and instance tests do their
    // own mapping instead.
    float sx, sy;
    RoomToSprite(inst, s, px, py, inst->x, inst->y, &sx, &sy);
    return SpritePointSet(inst, s, sx, sy);
}

// Scans the pixel centres of a room rectangle (clipped to the instance box) for a set pixel that also lies in
// the shape.
template <typename Inside>
bool ScanMask(const CInstance* inst, const CSprite* s, float l, float t, float r, float b, Inside inside) {
    // A zero scale covers no pixel, and the mapping back to the sprite would divide by it.
    if (inst->image_xscale == 0 || inst->image_yscale == 0) return false;
    const Box box = BoxOf(inst);
    l = std::max(l, box.l);
    t = std::max(t, box.t);
    // In whole-pixel mode the box names its last pixel, so 1 is added to make the edge exclusive,
    // as the loops expect. From l 10.3 to r 12.2 the centres 10.5, 11.5 and 12.5 are visited; with
    // r exactly 12 the last is 11.5.
    r = std::min(r, box.r + (Geometry_WholePixel() ? 1.0f : 0.0f));
    b = std::min(b, box.b + (Geometry_WholePixel() ? 1.0f : 0.0f));
    // Pixel centres are stepped in double: single precision cannot step by 1 beyond 2^24.
    for (double x = std::floor(double(l)) + 0.5; x < std::ceil(double(r)); x += 1) {
        for (double y = std::floor(double(t)) + 0.5; y < std::ceil(double(b)); y += 1) {
            const float px = static_cast<float>(x), py = static_cast<float>(y);
            // The shape is asked first, so a pixel outside it costs no mask lookup.
            if (inside(px, py) && PixelSet(inst, s, px, py)) return true;
        }
    }
    // Reached when no centre in the clipped area was set, or when the area was empty.
    return false;
}

}  // namespace



// Rebuilds the box and the precise-mask flag from the current mask, and with updateTree passes the
// change on to the collision tree. Cases without usable geometry collapse the box to the instance
// position and leave the tree alone.
void Compute_BoundingBox(CInstance* inst, bool updateTree) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_Compute_BoundingBox);
    // Taken before the fields are overwritten, because the tree update at the end needs the box
    // the instance had until now.
    const Box old = BoxOf(inst);
    const bool whole = Geometry_WholePixel();
    CSprite* s = MaskSprite(inst);
    Box box;
    bool treeUpdate = updateTree;
    // A skeleton mask's box is the posed skeleton's bounding boxes: the mask skeleton at frame 0, or the sprite
    // skeleton at the instance's frame.
    CSkeletonInstance* skeleton = Instance_GetMaskSkeleton(inst);
    // The sprite's own skeleton counts only when there is no mask skeleton and no mask_index is
    // set.
    const bool spriteSkeleton = skeleton == nullptr && inst->mask_index < 0 && s != nullptr &&
                                s->collisionKind == kSpriteCollision_Skeleton;
    if (spriteSkeleton) skeleton = Instance_GetSkeleton(inst);
    if (skeleton != nullptr) {
        float frame = 0;
        // Instance_Animate moves whole animation lengths from image_index into pendingFrameOffset,
        // so the sum is the frame before wrapping: index 0.5 with offset 10 poses frame 10.5. The
        // offset is cleared because it may be used for one pose only.
        if (spriteSkeleton) {
            frame = inst->image_index + inst->pendingFrameOffset;
            inst->pendingFrameOffset = 0;
        }
        // The global holds this instance just for the call; the earlier value is put back so that
        // an enclosing user of it is not disturbed.
        CInstance* previous = g_CurrentSkeletonInstance;
        g_CurrentSkeletonInstance = spriteSkeleton ? inst : nullptr;
        float b[4];
        const bool ok = SkeletonInstance_GetBoundingBox(skeleton, b, frame, inst->x, inst->y, inst->image_xscale,
                                                        inst->image_yscale, inst->image_angle);
        g_CurrentSkeletonInstance = previous;
        if (ok) {
            box = {b[0], b[1], b[2], b[3]};
            inst->instanceFlags |= kInstanceFlag_PreciseMask;
        } else {
            // Without bounding boxes in the pose the instance shrinks to a point, loses its
            // per-pixel flag and is not passed to the tree.
            box = {inst->x, inst->y, inst->x, inst->y};
            inst->instanceFlags &= ~kInstanceFlag_PreciseMask;
            treeUpdate = false;
        }
    } else if (s == nullptr) {
        box = {inst->x, inst->y, inst->x, inst->y};
        inst->instanceFlags &= ~kInstanceFlag_PreciseMask;
        treeUpdate = false;
    } else {
        // Only an angle of exactly 0 takes the path without sine and cosine; 360 goes through the
        // rotated one.
        if (inst->image_angle == 0)
            BoxUnrotated(inst, s, whole, &box);
        else
            BoxRotated(inst, s, whole, &box);
        // NeedsMask and the event pass in HandleCollision read this flag, so it must follow every
        // change of mask sprite.
        SetFlag(inst, kInstanceFlag_PreciseMask, s->collisionKind == kSpriteCollision_Mask);
    }
    inst->bboxLeft = box.l;
    inst->bboxTop = box.t;
    inst->bboxRight = box.r;
    inst->bboxBottom = box.b;
    // Cleared before the check below, so an invalid box raises its error once for each change and
    // not again at each read.
    inst->instanceFlags &= ~kInstanceFlag_BBoxDirty;
    // A NaN or infinite position, scale or angle ends up here. The error return comes before the
    // tree update, so such a box is not handed to the tree from here.
    if (!Finite(box.l) || !Finite(box.t) || !Finite(box.r) || !Finite(box.b)) {
        const char* name = inst->object ? inst->object->name : nullptr;
        if (name)
            Error_Raise("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom "
                        "%f left %f right %f\n",
                        inst->id, inst->object_index, name, box.t, box.b, box.l, box.r);
        else
            Error_Raise("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f "
                        "left %f right %f\n",
                        inst->id, inst->object_index, box.t, box.b, box.l, box.r);
        return;
    }
    if (treeUpdate) Collision_UpdateInstance(inst, old.l, old.t, old.r, old.b);
}

// Reading can do work: a stale box is rebuilt first, which may update the tree or raise the
// invalid-bound error.
void Instance_GetBBox(CInstance* inst, float* left, float* top, float* right, float* bottom) {
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(inst, true);
    *left = inst->bboxLeft;
    *top = inst->bboxTop;
    *right = inst->bboxRight;
    *bottom = inst->bboxBottom;
}

// The shape tests call this before they read the box or the precise-mask flag, as both may be out
// of date until it returns.
void Instance_PrepareCollision(CInstance* inst) {
    // A stale box is computed again, making or dropping the mask's skeleton on the way (a new mask marks it stale).
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) {
        Compute_BoundingBox(inst, true);
        return;
    }
    // A skeleton mask's box follows its pose, which the frame moves without marking the box stale.
    if ((inst->skeleton || inst->maskSkeleton) && Instance_UsesSkeletonMask(inst) && SkeletonCollision_Pose(inst))
        Compute_BoundingBox(inst, true);
}

// ---- motion ----

void Instance_ComputeDirectionSpeed(CInstance* inst) {
    // Derives direction and speed from hspeed and vspeed, and is the counterpart of
    // Instance_ComputeHVSpeed. Code that changes the components must call it, or the two
    // descriptions of the motion disagree.
    const float h = inst->hspeed, v = inst->vspeed;
    if (h != 0) {
        // Room y grows downward, so the sign of the angle is turned: h 3, v -3 gives -45 and
        // direction 45, while h 3, v 3 gives 45 and direction 315.
        const float d = static_cast<float>(std::atan2(double(v), double(h)) * 180.0 / double(kPi));
        inst->direction = d <= 0 ? -d : 360 - d;
    } else if (v > 0) {
        inst->direction = 270;
    } else if (v < 0) {
        inst->direction = 90;
    }
    // Snapping comes before the remainder so that 359.99995 becomes 360 and then 0.
    inst->direction = std::fmod(Snap(inst->direction), 360.0f);
    // The root is never negative: a negative speed comes back from here as a positive one in the
    // opposite direction.
    inst->speed = Snap(std::sqrt(h * h + v * v));
    MarkGeometryChanged(inst);
    Instance_MotionChanged();
}

// Derives hspeed and vspeed from direction and speed. Direction 90 with speed 4 gives hspeed 0
// after snapping and vspeed -4, which is upward.
void Instance_ComputeHVSpeed(CInstance* inst) {
    const float a = Radians(inst->direction);
    inst->hspeed = Snap(std::cos(a) * inst->speed);
    inst->vspeed = Snap(std::sin(a) * -inst->speed);
    MarkGeometryChanged(inst);
    Instance_MotionChanged();
}

void Instance_SetDirection(CInstance* inst, float degrees) {
    // The remainder keeps the sign of its input, so -90 stays -90 and is then raised to 270.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360;
    inst->direction = d;
    Instance_ComputeHVSpeed(inst);
}

// Adds a vector to the components and derives the polar form from the sum. With hspeed 3 and
// vspeed 0, adding speed 4 in direction 270 gives vspeed 4 and a total speed of 5.
void Instance_AddMotion(CInstance* inst, float direction, float speed) {
    const float a = Radians(direction);
    inst->hspeed += std::cos(a) * speed;
    inst->vspeed -= std::sin(a) * speed;
    Instance_ComputeDirectionSpeed(inst);
}

void Instance_SetPosition(CInstance* inst, float x, float y) {
    // The skeleton pointer lies past the line the event passes walk: it is read only for an unchanged position.
    if (x == inst->x && y == inst->y && inst->skeleton == nullptr) return;
    // An instance with a skeleton gets this far even when x and y are unchanged, so each call
    // marks its box stale.
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    inst->x = x;
    inst->y = y;
    Collision_MarkMoved(inst);
    Instance_PositionStored(inst);
}

// ---- paths ----

void Instance_PathStart(CInstance* inst, int32_t pathIndex, float speed, float scale, float orientation,
                        bool relative, int32_t endAction) {
    // The record is read only after this call, because the code below relies on it being there for
    // an index of 0 or more.
    Instance_SetPathIndex(inst, pathIndex);
    if (pathIndex < 0) return;
    CPath* path = Path_Data(pathIndex);
    // The negated comparison also catches a NaN length. Instance_PathMotion divides by the length,
    // so an empty path is dropped at the start.
    if (path == nullptr || !(path->length > 0)) {
        Instance_SetPathIndex(inst, -1);
        return;
    }
    PathTimelineRecord* rec = inst->pathRecord;
    rec->pathSpeed = speed;
    // A negative speed walks the path backward and therefore begins at its end.
    rec->pathPosition = speed >= 0 ? 0.0f : 1.0f;
    // Set along with the position so that a collision in the first step, which puts
    // pathPositionPrevious back, does not bring in a value from an earlier path.
    rec->pathPositionPrevious = rec->pathPosition;
    rec->pathScale = scale;
    // A negative scale ends the path at once; orientation, end action and origin keep their former
    // values.
    if (scale < 0) {
        rec->pathIndex = -1;
        return;
    }
    rec->pathOrientation = orientation;
    rec->pathEndAction = endAction;
    float x0, y0, f;
    path->GetPosition(0, &x0, &y0, &f);
    // Motion adds the offset from the path's first point to this origin. A relative path therefore
    // takes the instance position as origin, while an absolute one takes the first point itself,
    // so that unscaled and unrotated offsets reproduce the path's own coordinates.
    if (relative) {
        rec->pathOriginX = inst->x;
        rec->pathOriginY = inst->y;
    } else {
        float px, py;
        path->GetPosition(speed >= 0 ? 0.0f : 1.0f, &px, &py, &f);
        Instance_SetPosition(inst, px, py);
        rec->pathOriginX = x0;
        rec->pathOriginY = y0;
    }
}

// Advances the path by one step and places the instance on it. Returns true when an end was
// reached with a nonzero speed, which Instance_Move turns into an event; false also covers having
// no usable path.
bool Instance_PathMotion(CInstance* inst) {
    PathTimelineRecord* rec = inst->pathRecord;
    if (rec == nullptr) return false;
    CPath* path = Path_Data(rec->pathIndex);
    if (path == nullptr || !(path->length > 0)) return false;

    float px, py, factor;
    const float pos = rec->pathPosition;
    path->GetPosition(pos, &px, &py, &factor);
    // The point's speed factor counts in hundredths, so 100 leaves the speed unchanged. With speed
    // 4, length 200, factor 100 and scale 1 the position grows by 0.02; scale 2 halves that, as
    // the scaled path is twice as long.
    factor = factor / (rec->pathScale * 100.0f);
    // The clamp makes an overshoot land exactly on 0 or 1, which the end handling below relies on.
    rec->pathPosition = std::clamp(factor * rec->pathSpeed / path->length + pos, 0.0f, 1.0f);

    float x0, y0, sx, sy, f;
    path->GetPosition(0, &x0, &y0, &f);
    const float o = Radians(rec->pathOrientation);
    const float c = std::cos(o), s = std::sin(o);

    bool ended = false;
    if (rec->pathPosition <= 0 || rec->pathPosition >= 1) {
        // A path resting on one of its ends with speed 0 does not report an end each step.
        ended = rec->pathSpeed != 0;
        const bool forwardEnd = rec->pathPosition >= 1 && rec->pathSpeed > 0;
        const bool backwardStart = rec->pathPosition <= 0 && rec->pathSpeed < 0;
        switch (rec->pathEndAction) {
        // Stop: clearing the index ends the path from the next step on, while the local path
        // pointer still serves to place the instance on the end point below.
        case 0:
            if (forwardEnd || backwardStart) rec->pathIndex = -1;
            break;
        // Restart: the position jumps to the opposite end, and the unchanged origin brings the
        // instance back there in the same step.
        case 1:
            if (forwardEnd) rec->pathPosition = 0;
            else if (backwardStart) rec->pathPosition = 1;
            break;
        case 2: {
            // Continue from here: the origin moves by the path's whole scaled and rotated
            // displacement, so the new start falls where the old end was. A path from (0, 0) to
            // (100, 0) with scale 1 moves the origin 100 to the right at orientation 0, and 100 up
            // at orientation 90.
            path->GetPosition(1, &sx, &sy, &f);
            const float dx = sx - x0, dy = sy - y0;
            const float Dx = rec->pathScale * (dx * c + dy * s), Dy = rec->pathScale * (dy * c - dx * s);
            if (forwardEnd) {
                rec->pathPosition = 0;
                rec->pathOriginX += Dx;
                rec->pathOriginY += Dy;
            } else if (backwardStart) {
                rec->pathOriginX -= Dx;
                rec->pathOriginY -= Dy;
                rec->pathPosition = 1;
            }
            break;
        }
        // Reverse: after the clamp the mirrored positions are again 0 and 1, so in effect only the
        // sign of the speed changes.
        case 3:
            if (backwardStart) {
                rec->pathPosition = -rec->pathPosition;
                rec->pathSpeed = std::fabs(rec->pathSpeed);
            } else if (forwardEnd) {
                rec->pathPosition = 2 - rec->pathPosition;
                rec->pathSpeed = -std::fabs(rec->pathSpeed);
            }
            break;
        // An end action outside 0 to 3 finishes the path and places the instance on its last
        // point, whichever end it reached.
        default:
            rec->pathPosition = 1;
            rec->pathIndex = -1;
            break;
        }
    }

    path->GetPosition(rec->pathPosition, &px, &py, &f);
    // Turns and scales the offset about the path's first point, with the same formula as the
    // displacement above.
    const float dx = px - x0, dy = py - y0;
    const float X = rec->pathOriginX + rec->pathScale * (dx * c + dy * s);
    const float Y = rec->pathOriginY + rec->pathScale * (dy * c - dx * s);
    // The step is stored as speed components for a moment so that direction comes to point along
    // the path.
    const float h = X - inst->x, v = Y - inst->y;
    if (h != inst->hspeed) {
        inst->hspeed = h;
        Instance_ComputeDirectionSpeed(inst);
    }
    if (v != inst->vspeed) {
        inst->vspeed = v;
        Instance_ComputeDirectionSpeed(inst);
    }
    // Speed goes back to 0, and the components with it, because the position is set directly
    // below. Otherwise Instance_Move would add the same step a second time; the direction
    // survives.
    if (inst->speed != 0) {
        inst->speed = 0;
        Instance_ComputeHVSpeed(inst);
    }
    Instance_SetPosition(inst, X, Y);
    return ended;
}

// One step of motion in a fixed order: friction, gravity, path, then the remaining speed. The path
// step replaces speed from the first two with its own placement.
void Instance_Move(CInstance* inst, int64_t stamp) {
    if (inst->friction != 0 && inst->speed != 0) {
        const float old = inst->speed;
        float ns = old > 0 ? old - inst->friction : old + inst->friction;
        // Friction may stop an instance but not turn it round: speed 0.3 with friction 0.5 gives
        // -0.2, which becomes 0.
        if ((old > 0 && ns < 0) || (old < 0 && ns > 0)) ns = 0;
        inst->speed = ns;
        Instance_ComputeHVSpeed(inst);
    }
    if (inst->gravity != 0) Instance_AddMotion(inst, inst->gravity_direction, inst->gravity);
    if (inst->pathRecord && inst->pathRecord->pathIndex >= 0) {
        // The path step must stay the left operand, since it does the moving even for an instance
        // created after the stamp, which gets no event.
        if (Instance_PathMotion(inst) && inst->creationStamp <= stamp) Event_Perform(inst, inst, EVENT_OTHER, 8);
    }
    // Worked out after the event above, whose code may have changed position or speed.
    const float nx = inst->x + inst->hspeed, ny = inst->y + inst->vspeed;
    if (nx != inst->x || ny != inst->y || inst->skeleton != nullptr) {
        inst->x = nx;
        inst->y = ny;
        MarkGeometryChanged(inst);
    }
}

// ---- sprite and image state ----

void Instance_Animate(CInstance* inst) {
    // No sprite: the index only counts on; there are no frames to wrap around.
    if (inst->sprite_index < 0) {
        inst->image_index += inst->image_speed;
        return;
    }
    CSprite* s = Sprite_Data(inst->sprite_index);
    if (Sequence* q = Sprite_GetSequence(s)) {
        // The frames follow the sprite's sequence, which wraps and reports the end itself.
        Instance_AnimateSpriteSequence(inst, q);
        return;
    }
    if (s == nullptr) {
        // The index names a sprite that does not exist, so the count goes on as it does without a
        // sprite.
        inst->image_index += inst->image_speed;
    } else if (s->speedType == 1) {
        // With speedType 1 the sprite's speed is added per step.
        inst->image_index += inst->image_speed * s->speed;
    } else {
        // Otherwise the sprite's speed is spread over the game speed: 15 at a game speed of 60 and
        // image_speed 1 adds 0.25 a step. A game speed of 0 leaves the index alone instead of
        // dividing by it.
        const double gs = GameSpeed_Get();
        if (gs == 0) return;
        inst->image_index += static_cast<float>(s->speed / gs) * inst->image_speed;
    }
    // Without frames there is nothing to wrap around (and no end of an animation to report).
    const float n = Instance_GetImageNumber(inst);
    if (!(n > 0)) return;
    // One animation length is taken off per call. With 4 frames, 4.25 becomes 0.25 and
    // pendingFrameOffset grows by 4, so a skeleton can still be posed at frame 4.25. Both are
    // stored before the event, whose code thus sees the wrapped index.
    if (inst->image_index >= n) {
        inst->pendingFrameOffset += n;
        inst->image_index -= n;
        Event_Perform(inst, inst, EVENT_OTHER, 7);
    } else if (inst->image_index < 0) {
        inst->pendingFrameOffset -= n;
        inst->image_index += n;
        Event_Perform(inst, inst, EVENT_OTHER, 7);
    }
}

// Follows sprite_index, not the mask. A result of 0 means there is nothing to animate, and
// Instance_Animate then neither wraps nor raises the event.
float Instance_GetImageNumber(CInstance* inst) {
    CSprite* s = Sprite_Data(inst->sprite_index);
    if (s == nullptr) return 0;
    // A skeleton sprite's frame count is the length of its pose's animation on track 0.
    if (s->kind == kSpriteKind_Skeleton) {
        CSkeletonInstance* k = Instance_GetSkeleton(inst);
        return k ? SkeletonInstance_AnimationFrames(k, s) : 0;
    }
    return static_cast<float>(s->frameCount);
}

// The comparisons are exact, so any deviation clears the flag. Code that changes one of these five
// fields has to call this, as the setters below do.
void Instance_UpdateSimpleDrawFlag(CInstance* inst) {
    const bool simple = inst->image_xscale == 1 && inst->image_yscale == 1 && inst->image_angle == 0 &&
                        inst->image_blend == 0xffffff && inst->image_alpha == 1;
    SetFlag(inst, kInstanceFlag_SimpleDraw, simple);
}

// An unchanged value returns early and so causes no new box and no moved mark.
void Instance_SetImageXScale(CInstance* inst, float value) {
    if (value == inst->image_xscale) return;
    inst->image_xscale = value;
    Instance_UpdateSimpleDrawFlag(inst);
    MarkGeometryChanged(inst);
}

void Instance_SetImageYScale(CInstance* inst, float value) {
    if (value == inst->image_yscale) return;
    inst->image_yscale = value;
    Instance_UpdateSimpleDrawFlag(inst);
    MarkGeometryChanged(inst);
}

void Instance_SetImageAngle(CInstance* inst, float value) {
    // NaN is unequal to everything, itself included, so it gets past this line and reaches the
    // check below.
    if (value == inst->image_angle) return;
    if (std::isnan(value)) {
        Error_Raise("Attempting to set image angle to NaN");
        if (!g_ErrorSuppress) return;
    }
    inst->image_angle = value;
    Instance_UpdateSimpleDrawFlag(inst);
    MarkGeometryChanged(inst);
}

// ---- oriented boxes ----

void Instance_GetOrientedBox(CInstance* inst, Quad* out) {
    // Built from the live position, scale and angle rather than the stored box. Without a sprite
    // all four corners fall on the position.
    CSprite* s = MaskSprite(inst);
    float L = 0, T = 0, R = 0, B = 0;
    if (s) LocalExtents(inst, s, false, &L, &T, &R, &B);
    // The negated angle in the usual rotation formula gives the same turn as BoxRotated.
    const float a = Radians(-inst->image_angle);
    const float c = std::cos(a), sn = std::sin(a);
    // The corners go round the rectangle, so edges 0 and 1 are neighbours; the overlap tests below
    // rely on this to get both axes from them.
    const float u[4] = {L, R, R, L}, v[4] = {T, T, B, B};
    for (int i = 0; i < 4; ++i) {
        out->p[2 * i] = inst->x + c * u[i] - sn * v[i];
        out->p[2 * i + 1] = inst->y + sn * u[i] + c * v[i];
    }
}

namespace {

// The edge must be 0 to 2, because edge + 1 is not wrapped back to the first corner.
void Axis(const Quad& q, int edge, float* ax, float* ay) {
    const float dx = q.p[2 * (edge + 1)] - q.p[2 * edge], dy = q.p[2 * (edge + 1) + 1] - q.p[2 * edge + 1];
    const float len = std::sqrt(dx * dx + dy * dy);
    // The normal of the edge, normalised; a degenerate edge gives the x axis.
    if (len > 0) {
        *ax = -dy / len;
        *ay = dx / len;
    } else {
        *ax = 1;
        *ay = 0;
    }
}

// Gives the interval the points cover along the axis. At least one point is needed, as the first
// one seeds both ends.
void Project(const float* pts, int count, float ax, float ay, float* lo, float* hi) {
    *lo = *hi = pts[0] * ax + pts[1] * ay;
    for (int i = 1; i < count; ++i) {
        const float d = pts[2 * i] * ax + pts[2 * i + 1] * ay;
        *lo = std::min(*lo, d);
        *hi = std::max(*hi, d);
    }
}

// The comparisons are strict, so touching counts as meeting: intervals 0 to 10 and 10 to 20 are
// not separated.
bool Separated(const float* a, int na, const float* b, int nb, float ax, float ay) {
    float alo, ahi, blo, bhi;
    Project(a, na, ax, ay, &alo, &ahi);
    Project(b, nb, ax, ay, &blo, &bhi);
    return ahi < blo || bhi < alo;
}

}  // namespace

// Two convex shapes are apart exactly when their projections are apart on the normal of some edge.
// Opposite edges of a rectangle share a normal, so two from each quad are enough.
bool Quad_OverlapsQuad(const Quad& a, const Quad& b) {
    for (const Quad* q : {&a, &b}) {
        for (int e = 0; e < 2; ++e) {
            float ax, ay;
            Axis(*q, e, &ax, &ay);
            if (Separated(a.p, 4, b.p, 4, ax, ay)) return false;
        }
    }
    return true;
}

// The point is treated as a shape of one corner, so a point on an edge is contained.
bool Quad_ContainsPoint(const Quad& q, float x, float y) {
    const float pt[2] = {x, y};
    for (int e = 0; e < 2; ++e) {
        float ax, ay;
        Axis(q, e, &ax, &ay);
        if (Separated(q.p, 4, pt, 1, ax, ay)) return false;
    }
    return true;
}

bool Quad_OverlapsEllipse(const Quad& q, float x1, float y1, float x2, float y2) {
    const float rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    // Scaling x by ry / rx turns the ellipse into a circle of radius ry: radii 20 and 10 give 0.5.
    // A flat ellipse with rx 0 keeps the scale 1 and avoids the division.
    const float k = rx > 0 ? ry / rx : 1.0f;
    Quad sq = q;
    for (int i = 0; i < 4; ++i) sq.p[2 * i] *= k;
    const float cx = (x1 + x2) / 2 * k, cy = (y1 + y2) / 2;
    for (int e = 0; e < 2; ++e) {
        float ax, ay;
        Axis(sq, e, &ax, &ay);
        float lo, hi;
        Project(sq.p, 4, ax, ay, &lo, &hi);
        // On a unit axis a circle covers its projected centre plus and minus the radius, which is
        // why the x scaling is done first.
        const float c = cx * ax + cy * ay;
        if (c + ry < lo || c - ry > hi) return false;
    }
    return true;
}

bool Quad_OverlapsLine(const Quad& q, float x1, float y1, float x2, float y2) {
    const float line[4] = {x1, y1, x2, y2};
    for (int e = 0; e < 2; ++e) {
        float ax, ay;
        Axis(q, e, &ax, &ay);
        if (Separated(q.p, 4, line, 2, ax, ay)) return false;
    }
    // The line's own normal is the third axis. A line of length 0 has none, and the quad's two
    // axes already decide it as a point.
    const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len > 0 && Separated(q.p, 4, line, 2, -dy / len, dx / len)) return false;
    return true;
}

// ---- collision tests ----

namespace {

bool RotatedRectMask(const CSprite* s) { return s->collisionKind == kSpriteCollision_RotatedRect; }

// True when the mask needs the per-pixel test: a precise request on a per-pixel mask.
bool NeedsMask(const CInstance* inst, bool precise) {
    // Relies on the flag set by the last Compute_BoundingBox, so the box has to be current.
    return precise && (inst->instanceFlags & kInstanceFlag_PreciseMask);
}

// Instance s, whose mask is its skeleton, against instance o.
bool Skeleton_CollisionInstance(CInstance* s, CInstance* o, bool updateBoxes) {
    // Both boxes are refreshed before either is read.
    if (updateBoxes) {
        if (s->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(s, true);
        if (o->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(o, true);
    }
    const float e = Geometry_WholePixel() ? 1.0f : -0.00001f;
    const Box S = BoxOf(s), O = BoxOf(o);
    if (S.r + e <= O.l || O.r + 1 <= S.l || S.b + e <= O.t || O.b + 1 <= S.t) return false;
    CSprite* so = MaskSprite(o);
    // Only o needs a sprite with frames; the shape of s comes from its skeleton.
    if (!HasFrames(so)) return false;
    const float ob[4] = {O.l, O.t, O.r, O.b};
    return SkeletonCollision_Instance(s, o, so, ob);
}

// The opening every shape test shares: the instance brought up to date, testable, and its box meeting the
// shape's bounding rectangle (e added to the right and bottom edges). Gives the rectangle's extents.
struct ShapeExtent {
    float minX, minY, maxX, maxY;
};
// The extents are written only for a testable instance, so callers may use them only after a true
// result. They are sorted, so the shape's corners can come in any order.
bool ShapeMeetsBox(CInstance* inst, float x1, float y1, float x2, float y2, float e, ShapeExtent* out) {
    Instance_PrepareCollision(inst);
    if (!Testable(inst)) return false;
    *out = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const Box b = BoxOf(inst);
    return !(b.r + e <= out->minX || out->maxX < b.l || b.b + e <= out->minY || out->maxY < b.t);
}

}  // namespace

bool Instance_CollisionPoint(CInstance* inst, float px, float py, bool precise) {
    Instance_PrepareCollision(inst);
    if (!Testable(inst)) return false;
    const float e = Geometry_WholePixel() ? 1.0f : 0.0f;
    const Box b = BoxOf(inst);
    // The box is half open: the left and top edges belong to it, the far ones do not. With whole
    // pixels and a right edge of 131, x 131.9 is inside and 132 is not.
    if (b.r + e <= px || px < b.l || b.b + e <= py || py < b.t) return false;
    CSprite* s = MaskSprite(inst);
    // A rotated rectangle answers from its geometry, whether or not a precise test was asked for.
    if (RotatedRectMask(s)) {
        Quad q;
        Instance_GetOrientedBox(inst, &q);
        return Quad_ContainsPoint(q, px, py);
    }
    if (!NeedsMask(inst, precise)) return true;
    if (Instance_UsesSkeletonMask(inst)) {
        return SkeletonCollision_Point(inst, px, py);
    }
    if (!Geometry_WholePixel()) return PixelSet(inst, s, px, py);
    // Whole pixels: the pixel's corner relative to the instance position less half a pixel.
    const float rx = std::nearbyint(px), ry = std::nearbyint(py);
    // Moving the origin back half a pixel samples the pixel's centre. With x 100 and px 105 the
    // distance is 5.5, which at scale 1 and origin 0 falls in column 5, and at scale 2 gives 2.75
    // and column 2.
    float dx = rx - (std::nearbyint(inst->x) - 0.5f), dy = ry - (std::nearbyint(inst->y) - 0.5f);
    if (std::fabs(inst->image_angle) >= 0.0001f) {
        const float a = Radians(inst->image_angle), c = std::cos(a), sn = std::sin(a);
        const float tx = c * dx - sn * dy, ty = sn * dx + c * dy;
        dx = tx;
        dy = ty;
    }
    // Rounds down rather than toward zero, so -0.3 becomes column -1 and is not mistaken for
    // column 0.
    const float sx = std::floor(dx / inst->image_xscale + static_cast<float>(s->originX));
    const float sy = std::floor(dy / inst->image_yscale + static_cast<float>(s->originY));
    // A scale of 0 leads here through the divisions above.
    if (!Finite(sx) || !Finite(sy)) return false;
    return s->MaskPoint(ToI32(sx), ToI32(sy), s->GetMask(ToI32(inst->image_index)));
}

bool Instance_CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
    const bool whole = Geometry_WholePixel();
    ShapeExtent x;
    if (!ShapeMeetsBox(inst, x1, y1, x2, y2, whole ? 1.0f : 0.0f, &x)) return false;
    const float minX = x.minX, maxX = x.maxX, minY = x.minY, maxY = x.maxY;
    const Box b = BoxOf(inst);
    CSprite* s = MaskSprite(inst);
    if (RotatedRectMask(s)) {
        Quad q;
        Instance_GetOrientedBox(inst, &q);
        // The corners are listed in turn round the rectangle, as Axis expects.
        const Quad r = {{x1, y1, x2, y1, x2, y2, x1, y2}};
        return Quad_OverlapsQuad(q, r);
    }
    if (!NeedsMask(inst, precise)) {
        if (whole) return true;
        // Without whole pixels the overlap has to contain a pixel centre on each axis. From 10.1
        // to 10.4 both ends give 10 and nothing is hit; from 10.1 to 10.6 they give 10 and 11,
        // with the centre 10.5 between them.
        if (std::floor(std::max(minX, b.l) + 0.5f) == std::floor(std::min(maxX, b.r) + 0.5f)) return false;
        if (std::floor(std::max(minY, b.t) + 0.5f) == std::floor(std::min(maxY, b.b) + 0.5f)) return false;
        return true;
    }
    if (Instance_UsesSkeletonMask(inst)) {
        if (whole) return SkeletonCollision_Rectangle(inst, std::nearbyint(x1), std::nearbyint(y1), std::nearbyint(x2),
                                                      std::nearbyint(y2));
        return SkeletonCollision_Rectangle(inst, x1, y1, x2, y2);
    }
    float l = minX, t = minY, r = maxX, bt = maxY;
    // The rounded rectangle includes its last pixel, and ScanMask stops before its far edge, hence
    // the + 1: 10 to 12 visits 10.5, 11.5 and 12.5.
    if (whole) {
        l = std::nearbyint(l);
        t = std::nearbyint(t);
        r = std::nearbyint(r) + 1;
        bt = std::nearbyint(bt) + 1;
    }
    return ScanMask(inst, s, l, t, r, bt, [](float, float) { return true; });
}

bool Instance_CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
    const bool whole = Geometry_WholePixel();
    ShapeExtent x;
    if (!ShapeMeetsBox(inst, x1, y1, x2, y2, whole ? 1.0f : -0.00001f, &x)) return false;
    const float minX = x.minX, maxX = x.maxX, minY = x.minY, maxY = x.maxY;
    const Box b = BoxOf(inst);
    CSprite* s = MaskSprite(inst);
    if (RotatedRectMask(s)) {
        Quad q;
        Instance_GetOrientedBox(inst, &q);
        return Quad_OverlapsEllipse(q, x1, y1, x2, y2);
    }
    if (!NeedsMask(inst, precise)) return true;
    // An ellipse that is flat after rounding has a radius of 0, by which outside would divide, so
    // it is tested as a rectangle.
    if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2))
        return Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise);
    const double rx0 = std::nearbyint(minX), ry0 = std::nearbyint(minY);
    const double rx1 = std::nearbyint(maxX), ry1 = std::nearbyint(maxY);
    const double cx = (rx0 + rx1) / 2, cy = (ry0 + ry1) / 2, a = (rx1 - rx0) / 2, bb = (ry1 - ry0) / 2;
    const double ecx = (double(minX) + maxX) / 2, ecy = (double(minY) + maxY) / 2;
    auto outside = [&](double px, double py) {
        const double u = (px - cx) / a, v = (py - cy) / bb;
        return u * u + v * v > 1;
    };
    // Only when the centre lies beyond the box on both axes is a corner the nearest part of the
    // box, so only then do four outside corners prove a miss. Otherwise an edge may still cut the
    // ellipse.
    const bool centreOutX = ecx < b.l || ecx > b.r, centreOutY = ecy < b.t || ecy > b.b;
    if (centreOutX && centreOutY && outside(b.l, b.t) && outside(b.r, b.t) && outside(b.l, b.b) &&
        outside(b.r, b.b))
        return false;
    if (Instance_UsesSkeletonMask(inst)) {
        const float box[4] = {minX, minY, maxX, maxY};
        return SkeletonCollision_Ellipse(inst, box);
    }
    return ScanMask(inst, s, float(rx0), float(ry0), float(rx1), float(ry1),
                    [&](float px, float py) { return !outside(px, py); });
}

bool Instance_CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
    const bool whole = Geometry_WholePixel();
    ShapeExtent x;
    if (!ShapeMeetsBox(inst, x1, y1, x2, y2, whole ? 1.0f : 0.0f, &x)) return false;
    const Box b = BoxOf(inst);
    CSprite* s = MaskSprite(inst);
    if (RotatedRectMask(s)) {
        Quad q;
        Instance_GetOrientedBox(inst, &q);
        return Quad_OverlapsLine(q, x1, y1, x2, y2);
    }
    if (!NeedsMask(inst, precise)) return true;
    // Order by x and clip to the box's x range.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Whole pixels extend the range to the end of the last pixel; otherwise it stops just short of
    // the right edge.
    const float c = whole ? 1.0f : -0.00001f;
    const float lo = b.l, hi = b.r + c;
    // Interpolates on the unclipped line, which must already be ordered by x. A vertical line has
    // no slope and gives y1.
    auto yAt = [&](float x) { return x2 == x1 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1); };
    float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    // For a line from (0, 0) to (100, 50) and a box starting at x 40, the first end moves to (40,
    // 20).
    if (cx1 < lo) {
        cx1 = lo;
        cy1 = yAt(lo);
    }
    if (cx2 > hi) {
        cx2 = hi;
        cy2 = yAt(hi);
    }
    // A straight line with both clipped ends above the box stays above it; the same holds below.
    if (cy1 < b.t && cy2 < b.t) return false;
    const float bottomEdge = whole ? b.b + 1 : b.b;
    if (whole ? (cy1 >= bottomEdge && cy2 >= bottomEdge) : (cy1 > bottomEdge && cy2 > bottomEdge)) return false;
    if (Instance_UsesSkeletonMask(inst)) return SkeletonCollision_Line(inst, cx1, cy1, cx2, cy2);
    // Keep the part of the clipped line inside the box's rows too, then walk it in half-pixel steps and test
    // the pixel under each point.
    double t0 = 0, t1 = 1;
    const double dx = double(cx2) - cx1, dy = double(cy2) - cy1;
    if (dy != 0) {
        // The parameters at which the line crosses the box's top and the end of its bottom row.
        // They are swapped for a line that runs upward, and a horizontal line keeps the full range
        // 0 to 1.
        double ta = (double(b.t) - cy1) / dy, tb = (double(b.b) + 1 - cy1) / dy;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    const double len = std::max(std::fabs(dx), std::fabs(dy)) * (t1 - t0);
    // A length of 10 along the longer axis gives 20 steps and 21 points. The minimum of 1 keeps
    // the division below valid for a line of length 0.
    const double steps = std::max(1.0, std::ceil(len * 2));
    for (double k = 0; k <= steps; k += 1) {
        const double t = t0 + (t1 - t0) * k / steps;
        const double px = cx1 + dx * t, py = cy1 + dy * t;
        if (PixelSet(inst, s, static_cast<float>(std::floor(px) + 0.5), static_cast<float>(std::floor(py) + 0.5)))
            return true;
    }
    return false;
}

// With updateBoxes false the stored boxes are used as they are: Collision_HandlePair does this
// after the pass has refreshed moved boxes, while the managed pass asks for the update.
bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_Collision_Instance);
    if (a == b) return false;
    constexpr uint32_t gone = kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy;
    if ((a->instanceFlags & gone) || (b->instanceFlags & gone)) return false;
    // The helper wants the skeleton instance first, so the arguments are exchanged in the second
    // case. If both use skeletons, a takes that place.
    if (Instance_UsesSkeletonMask(a)) return Skeleton_CollisionInstance(a, b, updateBoxes);
    if (Instance_UsesSkeletonMask(b)) return Skeleton_CollisionInstance(b, a, updateBoxes);
    if (updateBoxes) {
        if (b->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(b, true);
        if (a->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(a, true);
    }
    const bool whole = Geometry_WholePixel();
    const float e = whole ? 1.0f : 0.0f;
    const Box A = BoxOf(a), B = BoxOf(b);
    if (A.r + e <= B.l || B.r + e <= A.l || A.b + e <= B.t || B.b + e <= A.t) return false;
    CSprite* sa = MaskSprite(a);
    CSprite* sb = MaskSprite(b);
    if (!HasFrames(sa) || !HasFrames(sb)) return false;
    const bool precA = sa->collisionKind == kSpriteCollision_Mask, precB = sb->collisionKind == kSpriteCollision_Mask;
    // For rotated rectangles this replaces the looser upright box. For turned per-pixel masks it
    // is an early way out before the pixel loops, which still decide.
    if (RotatedRectMask(sa) || RotatedRectMask(sb) ||
        ((precA || precB) && (a->image_angle != 0 || b->image_angle != 0))) {
        Quad qa, qb;
        Instance_GetOrientedBox(a, &qa);
        Instance_GetOrientedBox(b, &qb);
        if (!Quad_OverlapsQuad(qa, qb)) return false;
    }
    if (!precA && !precB) {
        if (whole) return true;
        // The same pixel-centre rule as in the rectangle test, but the slightly smaller constant
        // lets a centre exactly on the left edge count: an overlap starting at 10.5 gives 10 here,
        // and ending at 10.5 gives 11.
        if (std::floor(std::max(A.l, B.l) + 0.49999f) == std::floor(std::min(A.r, B.r) + 0.5f)) return false;
        if (std::floor(std::max(A.t, B.t) + 0.49999f) == std::floor(std::min(A.b, B.b) + 0.5f)) return false;
        return true;
    }
    ProfileMarkerScope precise(kProfileKind_Engine, kProfile_PreciseCollision);
    // As in ScanMask, a zero scale covers no pixels and cannot be divided by.
    if (a->image_xscale == 0 || a->image_yscale == 0 || b->image_xscale == 0 || b->image_yscale == 0) return false;
    if (!whole) {
        const float l = std::max(A.l, B.l), r = std::min(A.r, B.r), t = std::max(A.t, B.t), bt = std::min(A.b, B.b);
        for (double x = std::floor(double(l)) + 0.5; x < std::ceil(double(r)); x += 1)
            for (double y = std::floor(double(t)) + 0.5; y < std::ceil(double(bt)); y += 1) {
                const float px = static_cast<float>(x), py = static_cast<float>(y);
                // One shared set pixel is enough, and b's mask is read only where a's pixel is
                // set.
                if (PixelSet(a, sa, px, py) && PixelSet(b, sb, px, py)) return true;
            }
        return false;
    }
    // The far edges are inclusive here. The 64-bit counters can pass the largest 32-bit value, so
    // the loops below end even for a box that reaches it.
    const int64_t x0 = ToI32(std::max(A.l, B.l)), x1 = ToI32(std::min(A.r, B.r));
    const int64_t y0 = ToI32(std::max(A.t, B.t)), y1 = ToI32(std::min(A.b, B.b));
    auto unit = [](const CInstance* i) {
        return std::fabs(i->image_angle) <= g_VMEpsilon && std::fabs(i->image_xscale - 1) <= g_VMEpsilon &&
               std::fabs(i->image_yscale - 1) <= g_VMEpsilon;
    };
    auto setAt = [](const CInstance* i, const CSprite* s, bool direct, int64_t x, int64_t y) {
        if (direct) {
            // Unscaled and unturned sprites map by whole-number offsets: pixel 105 with position
            // 100 and origin 16 is column 21.
            const int64_t sx = x - ToI32(std::nearbyint(i->x)) + s->originX;
            const int64_t sy = y - ToI32(std::nearbyint(i->y)) + s->originY;
            return s->MaskPoint(ToI32(double(sx)), ToI32(double(sy)), s->GetMask(ToI32(i->image_index)));
        }
        // A mirrored sprite covers the pixels before its position. At x 100, scale -1 and origin
        // 0, a 32-wide sprite fills 68 to 99; measured from 99 these map to columns 31 to 0,
        // whereas from 100 pixel 68 would give column 32, outside the sprite.
        const float ix = i->image_xscale < 0 ? i->x - 1 : i->x, iy = i->image_yscale < 0 ? i->y - 1 : i->y;
        float sx, sy;
        RoomToSprite(i, s, static_cast<float>(x), static_cast<float>(y), ix, iy, &sx, &sy);
        // Keeps the lookup within the sprite's pixels and turns NaN away as well.
        if (!(sx >= 0 && sx < static_cast<float>(s->width) && sy >= 0 && sy < static_cast<float>(s->height)))
            return false;
        return s->MaskPoint(ToI32(sx), ToI32(sy), s->GetMask(ToI32(i->image_index)));
    };
    // The short mapping is used only when both instances qualify, so both are sampled in the same
    // way.
    const bool direct = unit(a) && unit(b);
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            if (setAt(a, sa, direct, x, y) && setAt(b, sb, direct, x, y)) return true;
    return false;
}
