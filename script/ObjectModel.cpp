#include "script/ObjectModel.h"

#include <cstring>

#include "script/Error.h"
#include "script/ScriptObject.h"
#include "script/VMCall.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

namespace {

// The value of a property found along the chain (own slots and maps), or null.
RValue* FindAlongChain(ScriptObject* obj, int32_t id) {
    int guard = 0;
    for (ScriptObject* o = obj; o && guard < 100000; o = o->prototype, guard++)
        if (RValue* v = o->FindOwnById(id); v && !RValue_IsUnset(v)) return v;
    return nullptr;
}

} // namespace

int Object_DefaultValue(ScriptObject* obj, RValue* result, uint32_t hint) {
    bool stringFirst = hint == kPrimitiveHint_String ||
                       (hint != RVK_Number && hint != RVK_Int32 && hint != RVK_Int64 && obj->className &&
                        std::strcmp(obj->className, "Date") == 0);
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        int32_t id = Variable_FindId(name);
        RValue* f = id >= 0 ? FindAlongChain(obj, id) : nullptr;
        if (!f || RValue_GetKind(f) != RVK_Struct || !f->obj || f->obj->objectKind != kObjectKind_Method) continue;
        RValue callable;
        RValue_Copy(&callable, f);
        RValue out = RValue_Undefined();
        Method_CallValue(reinterpret_cast<CInstance*>(obj), reinterpret_cast<CInstance*>(obj), &out, 0, &callable,
                         nullptr);
        RValue_Free(&callable);
        if (g_ExceptionPending) {
            RValue_Free(&out);
            return 2;
        }
        if (RValue_GetKind(&out) != RVK_Struct) {
            RValue_Free(result);
            *result = out;
            return 0;
        }
        RValue_Free(&out);
    }
    return 1;
}

int F_JS_ToPrimitive(RValue* result, RValue* value, uint32_t hint) {
    switch (RValue_GetKind(value)) {
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        case RVK_Bool: case RVK_Ref:
            RValue_Assign(result, value);
            return 0;
        case RVK_Struct:
            return value->obj ? Object_DefaultValue(value->obj, result, hint) : 1;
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
