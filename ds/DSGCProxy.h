#pragma once
// The collector's view of a data structure: a proxy object (object kind 7) in the root set that marks the arrays,
// structs and accessors the structure holds. A structure gets its proxy when it first stores such a value (the
// store rule) and lets it go when it is cleared or destroyed; the collector frees a proxy that was let go.
//
//   DS_Store(list->proxy, DSKind_List, list, &list->items[i], &value);   // proxy made when value is a struct
//   DSGCProxy_LetGo(&list->proxy);                                      // at clear and destroy
#include <cstdint>

#include "ds/DS.h"
#include "script/ScriptProxy.h"

class DSGCProxy : public ScriptProxy {
  public:
    int32_t dsKind;   // DSKind; DSKind_None once let go
    void* structure;  // the structure record, null once let go

    // Registers the proxy with the collector and, when the root holder exists, enters it in the root set.
    DSGCProxy(int32_t kind, void* structureRecord);
    // A proxy freed while its structure still holds it (collector shut-down) clears the structure's pointer.
    ~DSGCProxy() override;
    // The base mark, then every value of the structure that holds an object.
    bool Mark(bool forced) override;
};

// True for the kinds the store rule makes a proxy for: array, struct (bound methods included) and accessor.
inline bool DS_HoldsObject(const RValue* v) {
    const uint32_t k = RValue_GetKind(v);
    return k == RVK_Array || k == RVK_Struct || k == RVK_Accessor;
}

// Makes the structure's proxy when it has none.
DSGCProxy* DSGCProxy_Ensure(DSGCProxy** proxy, int32_t kind, void* structure);
// Lets the proxy go: its kind becomes DSKind_None, it leaves the root set, and the structure has none.
void DSGCProxy_LetGo(DSGCProxy** proxy);

// Pushes the structure's proxy (or null) as the collector's current container for the stores of its lifetime.
struct DSContainerScope {
    explicit DSContainerScope(DSGCProxy* proxy);
    ~DSContainerScope();
    DSContainerScope(const DSContainerScope&) = delete;
    DSContainerScope& operator=(const DSContainerScope&) = delete;
};

// The store rule for one slot: the slot's old value is released and a copy of value stored (taking a reference).
// A value that holds an object first gets the structure its proxy and is stored with the proxy as the
// collector's current container; other values are copied directly (they touch no write barrier).
void DS_StoreSlow(DSGCProxy** proxy, int32_t kind, void* structure, RValue* slot, const RValue* value);
inline void DS_Store(DSGCProxy** proxy, int32_t kind, void* structure, RValue* slot, const RValue* value) {
    if (DS_HoldsObject(value))
        DS_StoreSlow(proxy, kind, structure, slot, value);
    else
        RValue_Assign(slot, value);
}
// The same into a slot that holds nothing that needs releasing (a fresh or zero-filled slot).
inline void DS_StoreFresh(DSGCProxy** proxy, int32_t kind, void* structure, RValue* slot, const RValue* value) {
    if (DS_HoldsObject(value))
        DS_StoreSlow(proxy, kind, structure, slot, value);
    else
        RValue_Copy(slot, value);
}
