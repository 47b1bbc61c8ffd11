/*
 * Lets the collector reach script values held in structures that it does not manage itself. A
 * structure's first store of an object makes a proxy; marking that proxy marks the structure's
 * values, and DSGCProxy_LetGo cuts the link when the structure no longer needs it. The link runs
 * both ways, so whichever side goes first must clear the other's pointer.
 */
#include "ds/DSGCProxy.h"

#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "script/GC.h"

namespace {

// The proxy field of the structure a proxy stands for.
DSGCProxy** ProxyField(int32_t kind, void* s) {
    // The cast relies on kind matching the real type behind the untyped pointer, so the two must
    // be set and cleared together.
    switch (kind) {
    case DSKind_Map: return &static_cast<DSMap*>(s)->proxy;
    case DSKind_List: return &static_cast<DSList*>(s)->proxy;
    case DSKind_Stack: return &static_cast<DSStack*>(s)->proxy;
    case DSKind_Queue: return &static_cast<DSQueue*>(s)->proxy;
    case DSKind_Grid: return &static_cast<DSGrid*>(s)->proxy;
    case DSKind_Priority: return &static_cast<DSPriority*>(s)->proxy;
    default: return nullptr;
    }
}

}  // namespace

DSGCProxy::DSGCProxy(int32_t kind, void* structureRecord) : dsKind(kind), structure(structureRecord) {
    if (g_GCRootHolder != nullptr) GCRoots_Add(this);
}

DSGCProxy::~DSGCProxy() {
    // A proxy that was let go stops here, as its structure may already have been freed.
    if (dsKind == DSKind_None || structure == nullptr) return;
    DSGCProxy** field = ProxyField(dsKind, structure);
    if (field != nullptr && *field == this) *field = nullptr;
}

bool DSGCProxy::Mark(bool forced) {
    // When the base mark returns false the held values are not walked by this call.
    if (!ScriptObject::Mark(forced)) return false;
    if (structure == nullptr) return true;
    switch (dsKind) {
    case DSKind_Map: static_cast<const DSMap*>(structure)->MarkHeld(); break;
    case DSKind_List: static_cast<const DSList*>(structure)->MarkHeld(); break;
    case DSKind_Stack: static_cast<const DSStack*>(structure)->MarkHeld(); break;
    case DSKind_Queue: static_cast<const DSQueue*>(structure)->MarkHeld(); break;
    case DSKind_Grid: static_cast<const DSGrid*>(structure)->MarkHeld(); break;
    case DSKind_Priority: static_cast<const DSPriority*>(structure)->MarkHeld(); break;
    default: break;
    }
    return true;
}

DSGCProxy* DSGCProxy_Ensure(DSGCProxy** proxy, int32_t kind, void* structure) {
    if (*proxy == nullptr) *proxy = new DSGCProxy(kind, structure);
    return *proxy;
}

void DSGCProxy_LetGo(DSGCProxy** proxy) {
    DSGCProxy* p = *proxy;
    if (p == nullptr) return;
    // Both fields are cleared before the proxy leaves the root set. The proxy can outlive the
    // structure until the collector frees it, and its Mark and destructor must then find nothing
    // to follow.
    p->dsKind = DSKind_None;
    p->structure = nullptr;
    ScriptObject_Unroot(p);
    *proxy = nullptr;
}

DSContainerScope::DSContainerScope(DSGCProxy* proxy) { GC_PushContainer(proxy); }
DSContainerScope::~DSContainerScope() { GC_PopContainer(); }

void DS_StoreSlow(DSGCProxy** proxy, int32_t kind, void* structure, RValue* slot, const RValue* value) {
    // The proxy is made before the scope starts, so it is already the current container when the
    // value is assigned.
    DSContainerScope container(DSGCProxy_Ensure(proxy, kind, structure));
    RValue_Assign(slot, value);
}
