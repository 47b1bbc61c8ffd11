#include "script/ObjectModel.h"

#include "script/Error.h"
#include "script/ScriptObject.h"

int F_JS_ToPrimitive(RValue* result, RValue* value, uint32_t /*hint*/) {
    switch (RValue_GetKind(value)) {
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        case RVK_Bool: case RVK_Ref:
            RValue_Assign(result, value);
            return 0;
        case RVK_Struct:
            // Default values of objects ("toString", "valueOf") need the object model's calls, not built here.
            return 1;
        default:
            Error_Raise("unhandled type for F_JS_ToPrimitive (%d)", (int)RValue_GetKind(value));
            return 1;
    }
}

bool JS_IsCallable(const RValue* value) {
    if (!value) return false;
    switch (RValue_GetKind(value)) {
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        case RVK_Bool: case RVK_Ref:
            return false;
        case RVK_Struct:
            return value->obj && value->obj->objectKind == kObjectKind_Method;
        default:
            Error_Raise("unhandled type for JS_IsCallable %d", (int)RValue_GetKind(value));
            return false;
    }
}
