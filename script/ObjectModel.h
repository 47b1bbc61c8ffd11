#pragma once
// The script object model: own and inherited properties with attributes (the flags word of the property's
// value: 1 enumerable, 2 configurable, 4 writable), accessor properties, the three internal methods of an
// object with their defaults, and the conversions of objects to primitive values.
//
//   RValue v = RValue_Unset();
//   Object_Get(obj, &v, id);                // along the chain, through the getter of an accessor property
//   Object_Put(obj, &value, id);            // refused silently when Object_CanPut says no
//   ObjectModel_Delete(obj, id, false);     // the object's (or its chain's) delete-property method
//
// Property names are variable ids. A null internal-method pointer means: the first non-null one along the
// prototype chain, else the default of this file.
#include <cstdint>

#include "script/RValue.h"
#include "script/ScriptObject.h"

// Hints of F_JS_ToPrimitive are value kinds.
constexpr uint32_t kPrimitiveHint_String = RVK_String;
constexpr uint32_t kPrimitiveHint_Number = RVK_Number;

// Copies a primitive value into result; a struct goes through its default value. Status: 0 done, 1 failed,
// 2 an exception is pending.
int F_JS_ToPrimitive(RValue* result, RValue* value, uint32_t hint);
// The object's default value for a hint (a value kind): "toString" then "valueOf" for the string kind (and for
// objects of class "Date" under other hints), else "valueOf" then "toString"; each one read along the chain
// (an accessor through its getter) that is a method is called with the object as self, and the first result
// that is not a struct is the answer. Status: 0 done, 1 neither gave a primitive (result unchanged), 2 an
// exception is pending.
int Object_DefaultValue(ScriptObject* obj, RValue* result, uint32_t hint);
// True for a struct holding a method object; other kinds below 16 are not callable.
bool JS_IsCallable(const RValue* value);
// Same kind (below 16) and: numbers (number, int32, int64, ref, bool) equal, NaN never; equal texts; undefined
// and null always; structs the same object.
bool JS_SameValue(const RValue* a, const RValue* b);

// ---- Default internal methods ----

// result = a copy of the own property (property map only) with its attributes, or unset when there is none.
void Object_GetOwnProperty(ScriptObject* obj, RValue* result, int32_t id);
// The first own property along the prototype chain (each object's get-own-property method), else unset.
void Object_GetOwnPropertyChain(ScriptObject* obj, RValue* result, int32_t id);
bool Object_HasProperty(ScriptObject* obj, int32_t id);
// Whether an assignment may change the property: an accessor needs a setter, a data property its writable bit,
// a new property an extensible object (an inherited read-only one refuses it).
bool Object_CanPut(ScriptObject* obj, int32_t id);
// Assigns value; nothing happens when Object_CanPut refuses. Own data properties keep their attributes
// ("Array" and "Arguments" objects write their elements), an accessor found along the chain calls its setter,
// anything else defines a new own property with attributes 7.
void Object_Put(ScriptObject* obj, RValue* value, int32_t id);
// The value along the chain, through the getter of an accessor property; unset when there is none.
void Object_Get(ScriptObject* obj, RValue* result, int32_t id);
// Deletes an own property: true when it is gone (or was never there), false for a non-configurable one (in
// strict mode after raising). Element indexes of "Array" and "Arguments" objects make the element undefined.
bool Object_DeleteProperty(ScriptObject* obj, int32_t id, bool strict);
// Defines or changes an own property to the descriptor's value and attributes (an unset descriptor changes
// nothing). 1 done, 0 refused, 2 refused with throwFlag set.
int Object_DefineOwnProperty(ScriptObject* obj, int32_t id, RValue* descriptor, bool throwFlag);

// The internal methods an object uses: its own, else the first along its prototype chain, else the default.
ObjectGetOwnPropertyFn ObjectModel_GetOwnPropertyMethod(const ScriptObject* obj);
ObjectDeletePropertyFn ObjectModel_DeletePropertyMethod(const ScriptObject* obj);
ObjectDefineOwnPropertyFn ObjectModel_DefineOwnPropertyMethod(const ScriptObject* obj);
// Runs the object's delete-property method.
bool ObjectModel_Delete(ScriptObject* obj, int32_t id, bool strict);

// ---- Accessor properties ----

// Whether the value is a struct holding an accessor pair (slot 0 the getter, slot 1 the setter).
inline bool Value_IsAccessorPair(const RValue* v) {
    return (v->kind & kRValueKindMask) == RVK_Struct && v->obj != nullptr &&
           v->obj->objectKind == kObjectKind_AccessorPair;
}
// The function object in slot 0 (getter) or 1 (setter) of an accessor pair, or null when that slot is
// undefined or unset.
ScriptObject* AccessorPair_Function(const ScriptObject* pair, uint32_t slot);

// Makes result a new plain struct of class "Object" with the Object prototype and returns its object.
ScriptObject* Object_InitStruct(RValue* result);

// ---- "Array" and "Arguments" objects ----

// The element index that a property name denotes (a name of decimal digits only), or -1.
int64_t ObjectModel_ElementIndex(int32_t id);
// Whether the object's class is "Array" or "Arguments" (elements in an element store in slot 1).
bool ObjectModel_HasElements(const ScriptObject* obj);
