/*
 * Declares the collector built-ins with one shared signature: the result goes out through a
 * reference and the arguments come in as a counted array, so forward declarations of RValue and
 * CInstance are enough.
 */
#pragma once
// The collector built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_GcCollect(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GcEnable(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GcIsEnabled(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GcGetStats(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GcTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GcGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
