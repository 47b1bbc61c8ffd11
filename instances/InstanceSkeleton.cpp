/*
 * Keeps the two skeleton poses of an instance, one for its sprite and one for its mask, in step
 * with the sprites they were made from. Poses are built on first use and dropped when they no
 * longer fit, so the getters can change the instance. Instance_DropStaleSkeleton is the common
 * check that the sprite pose still belongs to a skeleton sprite. A mask_index of 0 or more takes
 * precedence over the sprite for collisions.
 */
#include "instances/CInstance.h"
#include "instances/CollisionLists.h"
#include "instances/InstanceHooks.h"

// Skeleton poses are made, copied and freed by the layer that owns the skeleton runtime (InstanceHooks).
namespace {

constexpr int32_t kSpriteKindSkeleton = 2;
constexpr int32_t kCollisionKindSkeleton = 3;

// The -1 for a missing hook equals no skeleton kind, so without hooks no pose is ever made.
int32_t SpriteKind(int32_t sprite) {
    return g_InstanceHooks.spriteKind ? g_InstanceHooks.spriteKind(sprite) : -1;
}

int32_t CollisionKind(int32_t sprite) {
    return g_InstanceHooks.spriteCollisionKind ? g_InstanceHooks.spriteCollisionKind(sprite) : -1;
}

// Takes the pointer by reference and clears it, so that later checks see no pose instead of a
// freed one.
void FreeSkeleton(CSkeletonInstance*& k) {
    if (k && g_InstanceHooks.skeletonFree) g_InstanceHooks.skeletonFree(k);
    k = nullptr;
}

CSkeletonInstance* MakeSkeleton(int32_t sprite) {
    void* data = g_InstanceHooks.spriteSkeletonData ? g_InstanceHooks.spriteSkeletonData(sprite) : nullptr;
    return data && g_InstanceHooks.skeletonCreate ? g_InstanceHooks.skeletonCreate(data) : nullptr;
}

}  // namespace

CSkeletonInstance* Instance_GetSkeleton(CInstance* instance) {
    // Must come first: a pose left from a former skeleton sprite would otherwise be returned for a
    // sprite of another kind.
    Instance_DropStaleSkeleton(instance);
    if (!instance->skeleton && SpriteKind(instance->sprite_index) == kSpriteKindSkeleton) {
        instance->skeleton = MakeSkeleton(instance->sprite_index);
        Instance_MotionChanged();
    }
    return instance->skeleton;
}

// True means that a pose exists and the sprite is still a skeleton, which lets callers use
// instance->skeleton straight away.
bool Instance_DropStaleSkeleton(CInstance* instance) {
    if (!instance->skeleton) return false;
    if (SpriteKind(instance->sprite_index) == kSpriteKindSkeleton) return true;
    FreeSkeleton(instance->skeleton);
    return false;
}

CSkeletonInstance* Instance_GetMaskSkeleton(CInstance* instance) {
    const int32_t mask = instance->mask_index;
    const bool skeletonMask = mask >= 0 && SpriteKind(mask) >= 0 && CollisionKind(mask) == kCollisionKindSkeleton;
    void* data = skeletonMask && g_InstanceHooks.spriteSkeletonData ? g_InstanceHooks.spriteSkeletonData(mask)
                                                                     : nullptr;
    if (instance->maskSkeleton) {
        const void* had = g_InstanceHooks.skeletonDataOf ? g_InstanceHooks.skeletonDataOf(instance->maskSkeleton)
                                                         : nullptr;
        // The data pointer identifies the skeleton a pose was made from. When mask_index goes from
        // one skeleton sprite to another with different data, the old pose is freed here and the
        // block below builds the new one in the same call.
        if (!skeletonMask || had != data) {
            FreeSkeleton(instance->maskSkeleton);
            // The bounding box depends on the mask pose, so dropping or making one marks the box
            // out of date and reports the instance as moved.
            instance->instanceFlags |= kInstanceFlag_BBoxDirty;
            Collision_MarkMoved(instance);
        }
    }
    if (skeletonMask && !instance->maskSkeleton && data && g_InstanceHooks.skeletonCreate) {
        instance->maskSkeleton = g_InstanceHooks.skeletonCreate(data);
        instance->instanceFlags |= kInstanceFlag_BBoxDirty;
        Collision_MarkMoved(instance);
    }
    return instance->maskSkeleton;
}

CSkeletonInstance* Instance_GetCollisionSkeleton(CInstance* instance) {
    if (instance->mask_index >= 0) return Instance_GetMaskSkeleton(instance);
    return CollisionKind(instance->sprite_index) == kCollisionKindSkeleton ? Instance_GetSkeleton(instance) : nullptr;
}

bool Instance_UsesSkeletonMask(CInstance* instance) {
    if (instance->mask_index >= 0)
        return SpriteKind(instance->mask_index) >= 0 && CollisionKind(instance->mask_index) == kCollisionKindSkeleton;
    // Without a mask the answer needs an existing pose; this query creates none, unlike
    // Instance_GetCollisionSkeleton.
    return Instance_DropStaleSkeleton(instance) && CollisionKind(instance->sprite_index) == kCollisionKindSkeleton;
}

void Instance_RescaleSkeletonFrame(CInstance* instance) {
    if (!Instance_DropStaleSkeleton(instance) || !g_InstanceHooks.skeletonImageNumber) return;
    const float n = g_InstanceHooks.skeletonImageNumber(instance->skeleton, instance->sprite_index);
    // Written as a negation so that NaN is refused too. The last known count is kept, and the next
    // usable one is compared with it.
    if (!(n > 0)) return;
    // With no earlier count there is nothing to scale from, so the count is only recorded. Going
    // from 10 frames to 20 gives factor 2, and image_index 5 becomes 10, the same relative place
    // in the animation.
    if (instance->lastImageNumber > 0 && instance->lastImageNumber != n) {
        const float factor = n / instance->lastImageNumber;
        instance->image_index *= factor;
        if (g_InstanceHooks.skeletonScaleFrame) g_InstanceHooks.skeletonScaleFrame(instance->skeleton, factor);
    }
    instance->lastImageNumber = n;
}

void Instance_FreeSkeletons(CInstance* instance) {
    FreeSkeleton(instance->skeleton);
    FreeSkeleton(instance->maskSkeleton);
}

void Instance_CopySkeletons(CInstance* dst, const CInstance* src) {
    // dst and src must be different instances: with the same one, the poses would be gone before
    // they could be copied. Without a copy hook dst is left with no poses.
    Instance_FreeSkeletons(dst);
    if (!g_InstanceHooks.skeletonCopy) return;
    if (src->skeleton) {
        dst->skeleton = g_InstanceHooks.skeletonCopy(src->skeleton);
        Instance_MotionChanged();
    }
    if (src->maskSkeleton) dst->maskSkeleton = g_InstanceHooks.skeletonCopy(src->maskSkeleton);
}
