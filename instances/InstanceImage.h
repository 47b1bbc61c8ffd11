#pragma once
// What the geometry and the sprites both read of an instance's image: whether boxes cover whole pixels (inclusive
// right and bottom edges, option flag 27) and the image index (0 for anything that is not an instance).
#include "datafile/OPTN.h"
#include "instances/CInstance.h"
#include "instances/InstanceHooks.h"
#include "script/ScriptObject.h"

inline bool Geometry_WholePixel() { return g_GameOptions.altCollisionEdges; }

// A skeleton sprite's image_index is first rescaled to its animation's current frame count.
inline float Instance_GetImageIndex(CInstance* inst) {
    if (reinterpret_cast<ScriptObject*>(inst)->objectKind != kObjectKind_Instance) return 0;
    if (inst->skeleton) Instance_RescaleSkeletonFrame(inst);
    return inst->image_index;
}
