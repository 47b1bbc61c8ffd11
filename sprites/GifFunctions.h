/*
 * Declares four script built-ins that share one calling shape: arguments arrive as an array of
 * argc RValues, and the answer goes into result.
 */
#pragma once
// The GIF recording built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_GifAddSurface(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifSave(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifSaveBuffer(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifOpen(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
