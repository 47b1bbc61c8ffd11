#pragma once
// Property objects (object kind 4): route reads and writes of one property to native code. Their map holds
// three ptr values under the ids 0, 1 and 2: the context object (null: the self of the access), the getter and
// the setter.
#include "script/ScriptObject.h"

// A new property object.
ScriptObject* Property_Create(ScriptObject* context, PropertyAccessorFn getter, PropertyAccessorFn setter);
// Reads value into result, through its property object when it holds one (index kArrayNoIndex: none).
void Property_Get(RValue* result, RValue* value, ScriptObject* self, int32_t index);
// Writes newValue into slot, through its property object when it holds one.
void Property_Set(RValue* slot, RValue* newValue, ScriptObject* self, int32_t index);
// Whether value holds a property object.
inline bool Property_IsObject(const RValue* value) {
    return (value->kind & kRValueKindMask) == RVK_Struct && value->obj != nullptr &&
           value->obj->objectKind == kObjectKind_Property;
}
