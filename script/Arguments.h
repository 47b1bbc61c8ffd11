#pragma once
// Objects that keep elements in an element store held in their slot 1: arguments objects (class "Arguments")
// and array objects (class "Array"). An element store is an object whose value slots are the elements: its
// slot count is the number of elements in use, its slot capacity the room it has. Property names made only of
// decimal digits are element indexes.
//
//   RValue args = RValue_Undefined();
//   Arguments_Create(&args, function, argc, argv);   // "length", "callee" and the elements
#include <cstdint>

#include "script/RValue.h"

class ScriptObject;

// result = a new arguments object of class "Arguments": "length" = n (attributes 6), an element store of
// max(n, the function's "length") undefined slots filled with the arguments (attributes 7), "callee" = the
// function (attributes 6).
void Arguments_Create(RValue* result, ScriptObject* function, int32_t n, const RValue* args);
// The get-own-property method of arguments objects: an index below the element count reads the element
// store, any other name the property map.
void Arguments_GetOwnProperty(ScriptObject* obj, RValue* result, int32_t id);
// An index below the element count writes the element; other names are defined as own properties.
void Arguments_Put(ScriptObject* obj, RValue* value, int32_t id);
// An index writes the element, growing the store (to 3/2 of its capacity, or to index + 1) with unset
// elements; other names are defined as own properties.
void Array_Put(ScriptObject* obj, RValue* value, int32_t id);

// The element slot of an index below the element count, or null.
RValue* Elements_Slot(ScriptObject* obj, int64_t index);
// Writes element index: "Array" objects grow their store, "Arguments" objects take only indexes below the
// count. False when nothing was written.
bool Elements_Put(ScriptObject* obj, int64_t index, RValue* value);
// Deleting an element: false outside 0 .. count - 1, else the element becomes undefined and true.
bool Elements_Delete(ScriptObject* obj, int64_t index);
// The element index of a name of decimal digits, or -1 (a value above INT32_MAX is INT64_MAX: no element).
int64_t Elements_IndexOfName(const char* name);
