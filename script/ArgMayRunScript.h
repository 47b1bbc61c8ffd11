#pragma once
// Whether reading arguments may run script.
#include <cstdint>

#include "script/RValue.h"

// True when reading one of args[from .. to - 1] may run script: a struct's valueOf or toString, or the toString of
// a struct inside an array. That script may free or move what a built-in looked up before it read the argument, so
// such a built-in holds the thing, or looks it up again, across the read. Other kinds run nothing.
inline bool Arg_MayRunScript(const RValue* args, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        const uint32_t kind = RValue_GetKind(&args[i]);
        if (kind == RVK_Struct || kind == RVK_Array) return true;
    }
    return false;
}
