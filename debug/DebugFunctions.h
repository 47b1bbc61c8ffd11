#pragma once
// The debug message, overlay, log, event and call-stack built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugMessageExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsDebugOverlayOpen(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugLog(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
