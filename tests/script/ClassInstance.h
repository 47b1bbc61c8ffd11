#pragma once
// Test helper: makes a struct an instance of a new script-visible class with one native property, which lives
// on the class prototype as a property object.
#include "script/ScriptObject.h"

inline void MakeClassInstance(RValue* s, const char* className, const char* property, PropertyAccessorFn getter) {
    ScriptObject* prototype = nullptr;  // a new class prototype for each call
    const ScriptObject::ClassProperty table[] = {{property, getter, nullptr}};
    s->obj->InitClass(&prototype, className, className, table, 1);
}
