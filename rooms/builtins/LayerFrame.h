#pragma once
// Helpers the layer built-in files share: the count test, results of the common kinds and the debug-console line.
#include <cstdint>

#include "script/RValue.h"
#include "script/RefHandle.h"

// Raises the count error "<name>() - wrong number of arguments" and answers false when argc is not n.
bool LayerArgs_Count(int32_t argc, int32_t n, const char* name);
// Raises text as the count error and answers false when argc is not n.
bool LayerArgs_CountText(int32_t argc, int32_t n, const char* text);
void Layer_DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The layer argument 0 names in the target room, once argc passed LayerArgs_Count (n, name); null when it did not
// or there is no such layer, notFound (when given) then going to the debug console as it stands.
struct CLayer;
struct CRoom;
CLayer* LayerArgs_Layer(int32_t argc, RValue* args, int32_t n, const char* name, const char* notFound = nullptr);
// The layer argument index names in room; null when there is none, notFound then going to the debug console as it
// stands.
CLayer* LayerArgs_Find(RValue* args, int32_t index, CRoom* room, const char* notFound);
// The same with notFound raised as the error.
CLayer* LayerArgs_FindOrRaise(RValue* args, int32_t index, CRoom* room, const char* notFound);

inline RValue Layer_Ref(uint32_t type, int32_t index) {
    return RValue_Ref(RefHandle_Make(type, uint32_t(index)));
}
// A new array holding n values, moved in.
void Layer_SetArray(RValue& result, const RValue* values, int32_t n);
