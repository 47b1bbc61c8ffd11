#pragma once
// The JSON built-ins (registered with the file built-ins in the "File.." group).
#include <cstdint>

struct RValue;
class CInstance;

void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the four JSON built-ins (their place in the "File.." group, after the HTTP built-ins).
void InitJSONFunctions();
