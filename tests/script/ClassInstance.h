#pragma once
// Test helper: makes a struct an instance of a new script-visible class with one native property, which lives
// on the class prototype as a property object.
#include <memory>
#include <vector>

#include "script/ScriptObject.h"

inline void MakeClassInstance(RValue* s, const char* className, const char* property, PropertyAccessorFn getter) {
    // A new class prototype for each call; the holder outlives the call, as the collector may clear it later,
    // and stays reachable until the program ends.
    static std::vector<std::unique_ptr<ScriptObject*>> holders;
    ScriptObject** prototype = holders.emplace_back(std::make_unique<ScriptObject*>(nullptr)).get();
    const ScriptObject::ClassProperty table[] = {{property, getter, nullptr}};
    s->obj->InitClass(prototype, className, className, table, 1);
}
