#include "script/WeakRef.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"

// Removes wr from target's weak list (the last entry takes its place).
static void LeaveWeakList(ScriptObject* target, ScriptObject* wr) {
    for (uint32_t i = 0; i < target->weakCount; ++i) {
        if (target->weakRefs[i] != wr) continue;
        target->weakRefs[i] = target->weakRefs[target->weakCount - 1];
        --target->weakCount;
        return;
    }
}

void WeakRef_DetachAll(ScriptObject* target) {
    for (uint32_t i = 0; i < target->weakCount; ++i) {
        ScriptObject* observer = target->weakRefs[i];
        if (observer != nullptr && observer->objectKind == kObjectKind_WeakRef)
            static_cast<WeakRef*>(observer)->target = nullptr;
    }
    MemoryManager::Free(target->weakRefs);
    target->weakRefs = nullptr;
    target->weakCount = 0;
}

WeakRef::WeakRef() : target(nullptr) {
    objectKind = kObjectKind_WeakRef;
    ScriptObject_Register(this);
    RValue self;
    self.obj = this;
    self.flags = 0;
    self.kind = RVK_Struct;
    Struct_Init(&self);
    className = "WeakRef";
    int32_t id = Variable_GetId("ref");
    if (id >= 0) {
        ScriptObject* property = Property_Create(this, WeakRef_GetRef, nullptr);
        SetObjectById(id, property, 0);
    }
}

// A weak reference deleted without a free first (the collector's shut-down deletes every object) leaves its
// target's list here.
WeakRef::~WeakRef() {
    if (target != nullptr) LeaveWeakList(target, this);
    target = nullptr;
}

void WeakRef::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void WeakRef::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

void WeakRef::ClearWeakRefs() {
    if (target != nullptr) LeaveWeakList(target, this);
    target = nullptr;
    ScriptObject::ClearWeakRefs();
}

void WeakRef::SetTarget(ScriptObject* newTarget) {
    if (target != nullptr && target != newTarget) LeaveWeakList(target, this);
    target = newTarget;
}

WeakRef* WeakRef_Create(ScriptObject* target) {
    WeakRef* wr = new WeakRef();
    if (target == nullptr) return wr;
    wr->SetTarget(target);
    void* grown = MemoryManager::Realloc(target->weakRefs, uint64_t(target->weakCount + 1) * sizeof(ScriptObject*));
    if (grown != nullptr) {
        target->weakRefs = static_cast<ScriptObject**>(grown);
        target->weakRefs[target->weakCount++] = wr;
    }
    return wr;
}

void WeakRef_GetRef(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (argc >= 1 && args != nullptr && args[0] != nullptr && (args[0]->kind & kRValueKindMask) == RVK_Int64 &&
        args[0]->i64 != int64_t(kArrayNoIndex) && args[0]->i64 != int64_t(0x80000000u)) {
        Error_Raise("trying to index a property which is not an array");
        return;
    }
    ScriptObject* target = nullptr;
    if (self != nullptr && self->objectKind == kObjectKind_WeakRef) target = static_cast<WeakRef*>(self)->target;
    // A target that the collection in progress found unreachable is gone already.
    if (target != nullptr && GC_IsDoomed(target)) target = nullptr;
    RValue_Free(result);
    if (target != nullptr) {
        result->obj = target;
        result->flags = 0;
        result->kind = RVK_Struct;
    } else {
        *result = RValue_Undefined();
    }
}
