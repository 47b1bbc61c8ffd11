#pragma once
// The extension-call and window-handle built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
