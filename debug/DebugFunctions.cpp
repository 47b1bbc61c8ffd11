#include "debug/DebugFunctions.h"

// The debug output built-ins are not built yet: each does nothing and gives no result.

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_IsDebugOverlayOpen(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DebugEvent(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DebugGetCallstack(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
