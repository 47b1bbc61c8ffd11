#pragma once
// The ref value of an instance as built-ins give it: a ref of handle type instance holding the id, or the
// no-instance ref (-4) for null.
#include <cstdint>

#include "instances/CInstance.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

inline RValue Instance_MakeRef(const CInstance* instance) {
    return RValue_Ref(RefHandle_Make(REF_Instance, static_cast<uint32_t>(instance ? instance->id : -4)));
}
