#include "script/GCFunctions.h"

// The collector built-ins are not built yet: each does nothing and gives no result.

void F_GcCollect(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GcEnable(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GcIsEnabled(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GcGetStats(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GcTargetFrameTime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GcGetTargetFrameTime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
