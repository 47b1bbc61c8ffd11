#include "instances/CInstance.h"

// The skeleton runtime that poses skeleton sprites is not part of the player yet: no sprite counts as a
// skeleton sprite or a skeleton mask, so no pose is ever made and none can go stale.
CSkeletonInstance* Instance_GetSkeleton(CInstance* instance) {
    Instance_DropStaleSkeleton(instance);
    return nullptr;
}

bool Instance_DropStaleSkeleton(CInstance* /*instance*/) { return false; }

CSkeletonInstance* Instance_GetMaskSkeleton(CInstance* /*instance*/) { return nullptr; }

CSkeletonInstance* Instance_GetCollisionSkeleton(CInstance* instance) {
    return instance->mask_index >= 0 ? Instance_GetMaskSkeleton(instance) : nullptr;
}

bool Instance_UsesSkeletonMask(CInstance* /*instance*/) { return false; }
