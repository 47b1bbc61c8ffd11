#pragma once
// The built-ins that deactivate and activate instances (registered in the "Game.." group). A switch only sets or
// clears the deactivated flag and records the instance in the activation-change set; the room moves it between
// its lists between the phases of the frame.
#include <cstdint>

struct RValue;
class CInstance;

// instance_activate_object's worker: -1 self, -2 other, -3 all, an id, or an object and its descendants.
void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target);

void F_InstanceDeactivateAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDeactivateObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDeactivateRegion(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateRegion(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
