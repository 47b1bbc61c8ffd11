#include "builtins/VariableFunctions.h"

// The variable and struct built-ins are not built yet: each does nothing and gives no result.

void F_AlarmSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_AlarmGet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableGlobalExists(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableGlobalGet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableInstanceExists(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableInstanceGet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableInstanceSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableInstanceGetNames(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableInstanceNamesCount(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableStructSetPre(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableStructSetPost(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableStructRemove(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableClone(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_VariableGetHash(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StructExistsFromHash(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StructGetFromHash(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StructSetFromHash(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StructRemoveFromHash(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StructForeach(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StaticGet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_StaticSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
