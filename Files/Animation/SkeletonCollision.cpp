// Collision tests of instances whose mask is a skeleton: the collision skeleton posed at the instance's frame and
// transform, its bounding polygons against a point, another instance's sprite mask or another skeleton's polygons.
#include <vector>

#include "Files/Animation/SkeletonInstance.h"
#include "instances/CInstance.h"
#include "sprites/CSprite.h"
#include "sprites/SkeletonSprite.h"

namespace {

// The collision skeleton posed at the instance's frame and transform (frame 0 for a mask skeleton), or null.
CSkeletonInstance* Posed(CInstance* inst) {
    CSkeletonInstance* k = Instance_GetCollisionSkeleton(inst);
    if (k == nullptr || k->skeleton == nullptr || k->bounds == nullptr)
        return nullptr;
    float frame = 0;
    if (k == inst->skeleton) {
        frame = inst->image_index + inst->pendingFrameOffset;
        inst->pendingFrameOffset = 0;
    }
    skel::g_YDown = true;
    k->Update(frame, inst->x, inst->y, inst->image_xscale, inst->image_yscale, inst->image_angle, nullptr, nullptr);
    return k;
}

} // namespace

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
        return ks->CollideSpriteMask(ks == s->skeleton ? ks->frame : 0, s->x, s->y, s->image_xscale,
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
