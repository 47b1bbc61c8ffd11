#pragma once
// A function value that native code calls many times over with the same self and other: array_sort's compare
// function, the function of array_foreach, array_map, array_filter, array_reduce and the like.
//
//   ScriptCallback callback(self, other, &function);   // the caller keeps the function value alive
//   for (...) if (callback.Call(&answer, 2, callArgs) == 2) break;   // an exception is pending
//
// Each call does what Function_CallValue(self, other, result, &function, argc, args) does. The method, its self
// and other and its script are found once; script code runs through one VMRepeatedRun (one value-stack block for
// all the calls) with the Locals a script call of the function would get: none for code without locals, a pooled
// one for code with a slot layout, one linked to the bound struct for a bound method. Code whose Locals outlive
// the call (an arguments object, kept method Locals), code that runs without Locals of its own and native
// routines go through ScriptFunction_Call each time.
#include <cstdint>
#include <optional>

#include "script/vm/VM.h"

class ScriptObject;
class ScriptMethod;
struct RValue;

class ScriptCallback {
public:
    ScriptCallback(ScriptObject* self, ScriptObject* other, const RValue* function);
    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;
    // The result is written into `result` (released first when it holds something); as Function_CallValue: 1 when
    // the value holds no method, 2 when an exception is pending afterwards, else 0.
    int Call(RValue* result, int32_t argc, RValue* args);

private:
    ScriptMethod* method_ = nullptr;
    ScriptObject* self_ = nullptr;   // what the function runs with
    ScriptObject* other_ = nullptr;
    ScriptObject* environment_ = nullptr;  // the bound struct, or null
    int64_t scriptIndex_ = -1;             // the index in the script table of the script the method names
    int32_t lengthId_ = -1;                // the variable id of "length"
    std::optional<VMRepeatedRun> run_;     // for the code of runCode_, made on first need
    CodeBlock* runCode_ = nullptr;
};
