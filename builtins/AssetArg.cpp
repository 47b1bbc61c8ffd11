/*
 * Turns script arguments into asset table indexes in three ways: checked against a table, tested
 * for an exists query, or read as they stand.
 */
#include "builtins/AssetArg.h"

#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

int32_t AssetArg_Index(RValue* args, int32_t i, uint32_t type, int32_t count, bool (*inUse)(int32_t),
                       bool emptyIsError) {
    const int32_t index = int32_t(Arg_GetRef(args, i, type));
    const bool inRange = index >= 0 && index < count;
    // The range is tested first, so inUse is only called with an index from 0 to count-1.
    if (!inRange || (emptyIsError && inUse && !inUse(index))) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
                    RefType_GetName(type), index, count);
        return -1;
    }
    return inUse && !inUse(index) ? -1 : index;
}

int32_t AssetArg_ExistsIndex(const RValue* value, uint32_t type) {
    switch (RValue_GetKind(value)) {
    case RVK_Undefined:
    case RVK_Unset:
    case RVK_Struct:
        return -1;
    case RVK_Ref:
        return RefHandle_Type(value->bits) == type ? RefHandle_Index(value->bits) : -1;
    default: {
        // Arg_GetRef takes a mutable RValue array, so it works on a local copy and not on the
        // caller's const value.
        RValue copy = *value;
        return int32_t(Arg_GetRef(&copy, 0, type, true));
    }
    }
}

int32_t AssetArg_Plain(RValue* args, int32_t i, uint32_t type) {
    return int32_t(Arg_GetRef(args, i, type));
}
