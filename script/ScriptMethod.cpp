/*
 * Gives function values their object. Construction registers it with the collector, and Mark keeps
 * the function, bound self and kept object reachable. Both free paths end by deleting it.
 * Method_Invoke runs one without arguments and drops the result.
 */
#include "script/ScriptMethod.h"

#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"

ScriptMethod::ScriptMethod()
    : reserved0(0), nativeFunction(nullptr), objectModelFunction(nullptr), function(RValue_Unset()), boundSelf(RValue_Unset()),
      keptObject(nullptr), hasInstance(nullptr), reserved2{0, 0}, nativeArgCount(-1) {
    objectKind = kObjectKind_Method;
    // Only counts are set: slots stays null, which marking and freeing test.
    slotCount = slotCapacity = kStructDefaultSlotCount;
    defaultKind = RVK_Unset;
    prototype = Method_GetPrototype();
    ScriptObject_Register(this);
    if (prototype != nullptr) GC_WriteBarrier(this, prototype);
}

ScriptMethod::~ScriptMethod() {
    RValue_Free(&function);
    RValue_Free(&boundSelf);
}

bool ScriptMethod::Mark(bool forced) {
    // False means already marked this epoch or too old for this collection; cycles end here.
    if (!ScriptObject::Mark(forced)) return false;
    GC_MarkHeldValue(&function);
    GC_MarkHeldValue(&boundSelf);
    if (keptObject != nullptr) GC_MarkGray(keptObject, false);
    return true;
}

void ScriptMethod::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    // Unlike the base Free, this destroys the object, so nothing may touch it afterwards.
    Delete(1);
}

void ScriptMethod::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

void RValue_NewMethod(RValue* value) {
    RValue_Free(value);
    ScriptMethod* method = new ScriptMethod();
    value->obj = method;
    value->flags = 0;
    value->kind = RVK_Struct;
    GC_WriteBarrier(GC_CurrentContainer(), method);
}

void Method_Invoke(ScriptMethod* method, ScriptObject* self, ScriptObject* other) {
    RValue result = RValue_Undefined();
    // A native declared with two arguments receives two undefined values.
    if (method->nativeFunction != nullptr)
        Function_Call(method->nativeFunction, method->nativeArgCount, result, reinterpret_cast<CInstance*>(self),
                      reinterpret_cast<CInstance*>(other), 0, nullptr);
    else
        ScriptFunction_Call(self, other, &result, method, 0, nullptr);
    RValue_Free(&result);
}
