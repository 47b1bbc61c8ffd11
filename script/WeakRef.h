#pragma once
// Weak references: a struct of class "WeakRef" whose "ref" property reads as its target while the target
// lives and as undefined once the target has been collected.
#include "script/ScriptObject.h"

class WeakRef : public ScriptObject {
public:
    ScriptObject* target;  // null when the target is gone
    uint32_t listIndex = 0;  // where it stands in its target's weak list

    // A weak reference with no target and its "ref" property, registered.
    WeakRef();
    ~WeakRef() override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    void ClearWeakRefs() override;

    // Retargets, leaving the old target's weak list (adding itself to the new target's list is the caller's).
    void SetTarget(ScriptObject* newTarget);
};

// Detaches every weak reference observing target (their targets become null) and frees its weak list.
void WeakRef_DetachAll(ScriptObject* target);
// Makes a weak reference to target, appended to the target's weak list. The list does not keep it reachable: a
// weak reference freed before its target leaves the list.
WeakRef* WeakRef_Create(ScriptObject* target);
// The "ref" getter (native accessor form).
void WeakRef_GetRef(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc, RValue** args);
