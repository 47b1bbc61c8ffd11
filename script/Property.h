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

// The native routine that a function object's "[[Call_Cpp_Builtin]]" property holds as a ptr, used as a getter
// (it writes value) or a setter (it reads value): (self, unused, value).
typedef void (*PropertyCppRoutine)(ScriptObject* self, void* unused, RValue* value);

// Reads an accessor property (value: a struct holding an accessor pair; anything else does nothing) for self
// into result: an unset getter gives undefined; a getter with script code or a built-in runs through
// ScriptFunction_Call with self as self and other and no arguments; otherwise its "[[Call_Cpp_Builtin]]" routine.
void Property_CallGetter(ScriptObject* self, RValue* result, const RValue* value);
// Writes newValue through the setter of an accessor property the same way (script code and built-ins get it as
// their one argument); an unset setter does nothing.
void Property_CallSetter(ScriptObject* self, RValue* newValue, const RValue* value);
