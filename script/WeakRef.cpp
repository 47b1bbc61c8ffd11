#include "script/WeakRef.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"

// Removes wr from target's weak list: the last entry takes its place, so that a target observed by many weak
// references lets each go at once.
static void LeaveWeakList(ScriptObject* target, WeakRef* wr) {
    uint32_t i = wr->listIndex;
    if (i >= target->weakCount || target->weakRefs[i] != wr) {
        for (i = 0; i < target->weakCount && target->weakRefs[i] != wr; ++i) {
        }
        if (i == target->weakCount) return;
    }
    ScriptObject* last = target->weakRefs[--target->weakCount];
    target->weakRefs[i] = last;
    if (last->objectKind == kObjectKind_WeakRef) static_cast<WeakRef*>(last)->listIndex = i;
}

void WeakRef_DetachAll(ScriptObject* target) {
    if (target->weakRefs == nullptr) return;  // most objects are never observed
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
    // The list holds at least the power of two at or above its count (4 at least): it is resized only when the
    // count reaches one, to twice that, so that many weak references to one target cost no copy each.
    const uint32_t n = target->weakCount;
    if (n == 0 || (n >= 4 && (n & (n - 1)) == 0)) {
        const uint64_t capacity = n == 0 ? 4 : uint64_t(n) * 2;
        void* grown = MemoryManager::Realloc(target->weakRefs, capacity * sizeof(ScriptObject*));
        if (grown == nullptr) return wr;
        target->weakRefs = static_cast<ScriptObject**>(grown);
    }
    wr->listIndex = n;
    target->weakRefs[target->weakCount++] = wr;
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
