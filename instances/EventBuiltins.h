#pragma once
// The built-ins that run events by hand (registered in the "Misc.." group): the overridden parent handler, an
// event of self's own object type or of another object type, a user event, and an asynchronous event.
#include <cstdint>

struct RValue;
class CInstance;

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
