#include "instances/CInstance.h"

int32_t CInstance_GetId(const CInstance* instance) { return instance ? instance->id : -1; }
