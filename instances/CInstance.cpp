#include "instances/CInstance.h"

// Instances are not built yet, so no object of kind 1 exists to ask; -1 names no instance.
int32_t CInstance_GetId(const CInstance* /*instance*/) { return -1; }
