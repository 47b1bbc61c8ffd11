// Collision tests of instances whose mask is a skeleton: the collision skeleton posed at the instance's frame and
// transform, its bounding polygons against a point, a rectangle, an ellipse, a line, another instance's sprite mask
// or another skeleton's polygons.
#include <algorithm>
#include <vector>

#include "skeleton/SkeletonInstance.h"
#include "instances/CInstance.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"

namespace {

// The skeleton brought to the instance's frame (0 for a mask skeleton) and transform; true when its pose changed.
bool Pose(CInstance* inst, CSkeletonInstance* k) {
    float frame = 0;
    if (k == inst->skeleton) {
        frame = inst->image_index + inst->pendingFrameOffset;
        inst->pendingFrameOffset = 0;
    }
    skel::g_YDown = true;
    return k->Update(frame, inst->x, inst->y, inst->image_xscale, inst->image_yscale, inst->image_angle, nullptr,
                     nullptr);
}

// The collision skeleton posed at the instance's frame and transform, or null.
CSkeletonInstance* Posed(CInstance* inst) {
    CSkeletonInstance* k = Instance_GetCollisionSkeleton(inst);
    if (k == nullptr || k->skeleton == nullptr || k->bounds == nullptr)
        return nullptr;
    Pose(inst, k);
    return k;
}

// The frame a posed collision skeleton was last brought to (0 for a mask skeleton).
float PosedFrame(const CInstance* inst, const CSkeletonInstance* k) { return k == inst->skeleton ? k->frame : 0; }

// Whether a polygon lies wholly inside the rectangle: then none of its edges crosses the rectangle's.
bool PolygonInside(const skel::SkeletonBounds& b, float l, float t, float r, float bt) {
    for (const std::vector<float>& poly : b.polygons)
        if (poly.size() >= 2 && poly[0] >= l && poly[0] <= r && poly[1] >= t && poly[1] <= bt)
            return true;
    return false;
}

} // namespace

bool SkeletonCollision_Pose(CInstance* inst) {
    CSkeletonInstance* k = Instance_GetCollisionSkeleton(inst);
    return k != nullptr && k->skeleton != nullptr && Pose(inst, k);
}

float SkeletonInstance_AnimationFrames(CSkeletonInstance* k, CSprite* sprite) {
    return k ? k->AnimationFrames(sprite) : 0;
}

bool SkeletonInstance_GetBoundingBox(CSkeletonInstance* k, float* box, float frame, float x, float y, float xs,
                                     float ys, float angle) {
    return k && k->GetBoundingBox(box, frame, x, y, xs, ys, angle);
}

bool SkeletonCollision_Point(CInstance* inst, float x, float y) {
    CSkeletonInstance* k = Posed(inst);
    return k != nullptr && k->bounds->ContainsPoint(x, y) != nullptr;
}

bool SkeletonCollision_Instance(CInstance* s, CInstance* o, CSprite* oMask, const float oBox[4]) {
    CSkeletonInstance* ks = Posed(s);
    if (ks == nullptr)
        return false;
    CSkeletonInstance* ko = Posed(o);
    if (ko == nullptr) {
        if (oMask->collisionKind != kSpriteCollision_Mask)
            return true;
        return ks->CollideSpriteMask(PosedFrame(s, ks), s->x, s->y, s->image_xscale,
                                     s->image_yscale, s->image_angle, oMask, oBox, o->image_index, o->x, o->y,
                                     o->image_xscale, o->image_yscale, o->image_angle);
    }
    for (const std::vector<float>& poly : ko->bounds->polygons) {
        const size_t n = poly.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (ks->bounds->IntersectsSegment(poly[2 * i], poly[2 * i + 1], poly[2 * j], poly[2 * j + 1]))
                return true;
        }
    }
    return false;
}

bool SkeletonCollision_Rectangle(CInstance* inst, float x1, float y1, float x2, float y2) {
    CSkeletonInstance* k = Posed(inst);
    if (k == nullptr)
        return false;
    const skel::SkeletonBounds& b = *k->bounds;
    const float c[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    if (b.IntersectsSegment(x1, y1, x2, y2))
        return true;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (b.IntersectsSegment(c[2 * i], c[2 * i + 1], c[2 * j], c[2 * j + 1]))
            return true;
    }
    // No edge crosses: the rectangle lies inside a polygon, a polygon inside the rectangle, or they are apart.
    return b.ContainsPoint(x1, y1) != nullptr ||
           PolygonInside(b, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

bool SkeletonCollision_Ellipse(CInstance* inst, const float box[4]) {
    CSkeletonInstance* k = Posed(inst);
    return k != nullptr && k->CollideEllipse(PosedFrame(inst, k), inst->x, inst->y, inst->image_xscale,
                                             inst->image_yscale, inst->image_angle, box);
}

bool SkeletonCollision_Line(CInstance* inst, float x1, float y1, float x2, float y2) {
    CSkeletonInstance* k = Posed(inst);
    if (k == nullptr)
        return false;
    // A line wholly inside a polygon crosses no edge.
    return k->bounds->IntersectsSegment(x1, y1, x2, y2) || k->bounds->ContainsPoint(x1, y1) != nullptr;
}
