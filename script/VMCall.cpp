#include "script/VMCall.h"

#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"

bool RValue_IsCallable(const RValue* v) {
    double number = 0;
    switch (RValue_GetKind(v)) {
        case RVK_Struct:
            return v->obj && v->obj->objectKind == kObjectKind_Method;
        case RVK_Ref:
            return RefHandle_Type(v->bits) == REF_Script;
        case RVK_Number:
        case RVK_Bool:
            number = v->real;
            break;
        case RVK_Int32:
            number = v->i32;
            break;
        case RVK_Int64:
            number = (double)v->i64;
            break;
        default:
            return false;
    }
    int64_t index = Double_Trunc64(number);
    if (index >= 0 && index < BuiltinFunctionCount) return true;
    return index >= kFunctionIdScriptBase && index < INT32_MAX && Script_Exists((int32_t)index);
}

RValue* Method_CallValue(CInstance* /*self*/, CInstance* /*other*/, RValue* result, int32_t /*argc*/,
                         RValue* /*callable*/, RValue** /*args*/) {
    // Calling script functions from native code needs the interpreter's call layer, which is not built yet:
    // nothing is called and the result keeps the value the caller prepared.
    return result;
}
