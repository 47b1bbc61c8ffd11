#pragma once
// The built-ins that find, place, create, copy, change and destroy instances (registered in the "Game.." group).
// An instance result is a ref of handle type instance holding the id; no instance is the instance ref -4.
//
//   Instance_DestroyWithRules(self, other, -1, true, false);   // instance_destroy() of self
#include <cstdint>

#include "instances/InstanceRef.h"

struct RValue;
class CInstance;
class ScriptObject;

// The result of a built-in that gives an instance (Instance_MakeRef) is in instances/InstanceRef.h.

// The destroy worker: walks the target and destroys every active candidate, deferring the destroy of managed
// instances while a rollback game runs (unless immediate); without events only Clean Up runs.
void Instance_DestroyWithRules(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool immediate);

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePosition(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePositionList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceNearest(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceFurthest(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePlace(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCreateDepth(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCreateLayer(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceChange(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionEmpty(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionChange(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceIdGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
