// The built-ins shared by every kind: ds_set_precision and ds_exists.
#include <cmath>

#include "ds/DS.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "script/Function.h"

namespace {

// Works on the pool's own look-up, so an id counts as live only while its slot still yields a
// structure.
template <typename T>
bool Live(const DSPool<T>& pool, int32_t id) {
    return pool.Get(id) != nullptr;
}

// Whether the id names a live structure of the kind (any other kind number names none).
bool Exists(int32_t kind, int32_t id) {
    switch (kind) {
    case DSKind_Map: return Live(g_DSMapPool, id);
    case DSKind_List: return Live(g_DSListPool, id);
    case DSKind_Stack: return Live(g_DSStackPool, id);
    case DSKind_Queue: return Live(g_DSQueuePool, id);
    case DSKind_Grid: return Live(g_DSGridPool, id);
    case DSKind_Priority: return Live(g_DSPriorityPool, id);
    default: return false;
    }
}

// The sign is dropped, so -0.01 is stored as 0.01.
void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_DSPrecision = std::fabs(Arg_GetReal(args, 0));
}

// The result is false from the start, so each early return below reports that nothing exists.
void F_DsExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(false);
    if (RValue_GetKind(&args[0]) == RVK_Undefined) return;
    DSLockGuard lock(DS_Lock());
    const int32_t kind = Arg_GetInt32(args, 1);
    const uint32_t refType = DSKind_RefType(kind);
    int32_t id;
    if (RValue_GetKind(&args[0]) == RVK_Ref) {
        // A typed reference must match the kind asked for: a list reference with index 3 gives
        // false for a map, even if map 3 is live. A plain number carries no type, so 3 is looked
        // up in whichever pool the kind selects.
        if (refType == 0 || RefHandle_Type(args[0].bits) != refType) return;
        id = RefHandle_Index(args[0].bits);
    } else {
        id = Arg_GetInt32(args, 0);
    }
    result = RValue_Bool(Exists(kind, id));
}

}  // namespace

void DS_RegisterBuiltins() {
    Function_Add("ds_set_precision", F_DsSetPrecision, 1);
    Function_Add("ds_exists", F_DsExists, 2);
}
