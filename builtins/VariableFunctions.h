#pragma once
// The alarm, variable, struct and static built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableInstanceSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableStructRemove(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VariableGetHash(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StructExistsFromHash(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StructSetFromHash(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StructRemoveFromHash(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StructForeach(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StaticGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StaticSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
