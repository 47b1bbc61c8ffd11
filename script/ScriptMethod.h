#pragma once
// Method objects: what a function value or a bound method value holds (object kind 3).
#include "script/ScriptObject.h"

class CInstance;

class ScriptMethod : public ScriptObject {
public:
    uint64_t reserved0;
    // The native function that a function object made for native code calls, else null.
    void (*nativeFunction)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
    // The native routine of the object model's own functions: (self, other, result, argument count, pointers to
    // the arguments); null for every other function.
    void (*objectModelFunction)(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc,
                                RValue** args);
    RValue function;   // the script function (number or script ref) or the function object; unset at first
    RValue boundSelf;  // the struct or instance bound to; unset when unbound
    ScriptObject* keptObject;  // kept reachable with the method, or null
    void* hasInstance;         // internal method of the object model, else null
    uint64_t reserved2[2];
    // The argument count the native function is declared with (-1: any, or not known): a call with fewer
    // arguments gives it undefined in the missing ones (Function_Call).
    int32_t nativeArgCount;

    // Constructs an unbound method (function and bound self unset) with the "[[Method]]" prototype and
    // registers it.
    ScriptMethod();
    ~ScriptMethod() override;
    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
};

// Calls a method with no arguments: its native function directly, a script function through the call layer.
void Method_Invoke(ScriptMethod* method, ScriptObject* self, ScriptObject* other);
// Makes value a struct value holding a new empty method object.
void RValue_NewMethod(RValue* value);
