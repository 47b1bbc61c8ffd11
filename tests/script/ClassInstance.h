#pragma once
// Test helper: makes a struct an instance of a new script-visible class with one native property, which lives
// on the class prototype as a property object.
#include "script/ScriptObject.h"

inline void MakeClassInstance(RValue* s, const char* className, const char* property, PropertyAccessorFn getter) {
    // A new class prototype for each call; the holder outlives the call, as the collector may clear it later.
    ScriptObject** prototype = new ScriptObject*(nullptr);
    const ScriptObject::ClassProperty table[] = {{property, getter, nullptr}};
    s->obj->InitClass(prototype, className, className, table, 1);
}
