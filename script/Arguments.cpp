/*
 * Routes reads, writes and deletes of numbered properties to the elements behind an object's slot
 * 1, and leaves other names to the property map. A put turns the property id into an element index
 * and tries the elements first; when they refuse it, the value becomes an own property, and the
 * arguments read path falls back the same way. Array objects create and grow their store on
 * demand, while an arguments object keeps the count it was created with.
 */
#include "script/Arguments.h"

#include <climits>
#include <cstring>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"

namespace {

constexpr uint32_t kElementStoreSlot = 1;
constexpr uint32_t kAttributesReadOnlyName = kRValueFlagsReadOnlyName;

// The value in slot 1 that holds the elements (an element store, or an array value), or null.
RValue* Holder(ScriptObject* obj) {
    if (!obj || !obj->slots || obj->slotCount <= kElementStoreSlot) return nullptr;
    return &obj->slots[kElementStoreSlot];
}

// The class name alone decides whether a put may grow the elements.
bool IsArrayClass(const ScriptObject* obj) { return obj->className && !strcmp(obj->className, "Array"); }

// A new element store of n undefined elements.
ScriptObject* NewElementStore(uint32_t n) {
    ScriptObject* store = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_Struct);
    store->AllocSlots(n);
    return store;
}

// Gives the store room for index (capacity 3/2 of the old one, or index + 1 when that is more) and makes
// the elements up to it in use, the new ones unset. False when it cannot grow that far.
bool GrowStore(ScriptObject* store, int64_t index) {
    if (index < store->slotCount) return true;
    // These bounds also keep the uint32_t casts below from wrapping.
    if (index >= int64_t(g_ScriptArrayMaxLength) || index >= int64_t(UINT32_MAX) / int64_t(sizeof(RValue)))
        return false;
    if (index >= store->slotCapacity) {
        // With capacity 4, index 4 gives 6. Index 9 gives 10, since 6 would not reach it, and an
        // empty store starts at 1 for index 0.
        int64_t capacity = int64_t(store->slotCapacity) * 3 / 2;
        if (capacity < index + 1) capacity = index + 1;
        auto* slots = static_cast<RValue*>(
            MemoryManager::AllocChecked(uint64_t(capacity) * sizeof(RValue), __FILE__, __LINE__, false));
        if (!slots) return false;
        // The values move as raw bytes, so their references pass to the new block unchanged and
        // the old block is freed without releasing them.
        if (store->slots) std::memcpy(static_cast<void*>(slots), store->slots, sizeof(RValue) * store->slotCount);
        for (int64_t i = store->slotCount; i < capacity; i++) slots[i] = RValue_Unset();
        MemoryManager::Free(store->slots);
        store->slots = slots;
        store->slotCapacity = uint32_t(capacity);
    }
    // Needed even without a reallocation, because it fills the gap before the count exposes it:
    // count 3 and index 5 unset slots 3, 4 and 5, and the count becomes 6.
    for (int64_t i = store->slotCount; i <= index; i++) store->slots[i] = RValue_Unset();
    store->slotCount = uint32_t(index + 1);
    return true;
}

// Defines an own property through the object's define-own-property method, keeping the attributes of the
// property it replaces (7 for a new one).
void DefineKeepingAttributes(ScriptObject* obj, RValue* value, int32_t id) {
    RValue* current = obj->properties ? obj->properties->Find(uint32_t(id)) : nullptr;
    RValue descriptor = *value;  // a view: the method takes its own reference
    descriptor.flags = current && !RValue_IsUnset(current) ? current->flags & 7u : kRValueFlagsDefault;
    ObjectModel_DefineOwnPropertyMethod(obj)(obj, id, &descriptor, false);
}

// The value is taken by copy, so setting the attributes leaves the caller's value alone. A
// negative id defines nothing.
void DefineNew(ScriptObject* obj, int32_t id, RValue value, uint32_t attributes) {
    if (id < 0) return;
    value.flags = attributes;
    Object_DefineOwnProperty(obj, id, &value, false);
}

// Put of both element-holding classes: an element index goes to the store, anything else is a property.
void PutElementOrProperty(ScriptObject* obj, RValue* value, int32_t id) {
    if (!obj || !value) return;
    int64_t index = ObjectModel_ElementIndex(id);
    // With 2 elements in an arguments object, a put to index 5 is refused here and ends up as a
    // property.
    if (index >= 0 && Elements_Put(obj, index, value)) return;
    DefineKeepingAttributes(obj, value, id);
}

} // namespace

// Leading zeros are accepted, so "007" gives 7, while "-1", "1.5" and the empty name give -1.
int64_t Elements_IndexOfName(const char* name) {
    if (!name || !*name) return -1;
    int64_t n = 0;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        // Accumulation stops once n passes INT32_MAX, so a long name cannot overflow it, yet the
        // loop still checks the remaining characters: a letter after twenty digits gives -1.
        if (n <= INT32_MAX) n = n * 10 + (*p - '0');
    }
    return n > INT32_MAX ? INT64_MAX : n;
}

// The pointer is good only until the elements next grow, since growing a store frees its old
// block.
RValue* Elements_Slot(ScriptObject* obj, int64_t index) {
    RValue* holder = Holder(obj);
    if (!holder || index < 0) return nullptr;
    switch (RValue_GetKind(holder)) {
        case RVK_Struct: {
            ScriptObject* store = holder->obj;
            return store && store->slots && index < store->slotCount ? &store->slots[index] : nullptr;
        }
        case RVK_Array: {
            ScriptArray* a = holder->arr;
            return a && a->items && index < a->length ? &a->items[index] : nullptr;
        }
        default:
            return nullptr;
    }
}

bool Elements_Put(ScriptObject* obj, int64_t index, RValue* value) {
    RValue* holder = Holder(obj);
    if (!holder || index < 0) return false;
    bool grows = IsArrayClass(obj);
    if (grows && RValue_GetKind(holder) == RVK_Array) {
        if (index >= g_ScriptArrayMaxLength) return false;
        GCContainerScope container(obj);
        RValue_SetIndexed(holder, value, obj, int32_t(index));
        return true;
    }
    // Whatever else the slot held is released before the new store takes its place.
    if (grows && RValue_GetKind(holder) != RVK_Struct) {
        // An array object without a store yet gets one.
        RValue_Free(holder);
        holder->obj = NewElementStore(0);
        holder->flags = 0;
        holder->kind = RVK_Struct;
        GC_WriteBarrier(obj, holder->obj);
    }
    ScriptObject* store = RValue_GetKind(holder) == RVK_Struct ? holder->obj : nullptr;
    if (!store || (index >= store->slotCount && (!grows || !GrowStore(store, index)))) return false;
    GCContainerScope container(store);
    // The slot is looked up only after growing, which may have moved the block.
    RValue* slot = &store->slots[index];
    RValue_Assign(slot, value);
    // Elements have the default attributes, whatever flags the value came with.
    slot->flags = kRValueFlagsDefault;
    return true;
}

// The count does not shrink: deleting index 1 of 3 leaves 3 elements with undefined in the middle.
// The slot's attributes are saved and put back around the assignment.
bool Elements_Delete(ScriptObject* obj, int64_t index) {
    RValue* slot = Elements_Slot(obj, index);
    if (!slot) return false;
    uint32_t flags = slot->flags;
    RValue undefined = RValue_Undefined();
    RValue_Assign(slot, &undefined);
    slot->flags = flags;
    return true;
}

void Arguments_Create(RValue* result, ScriptObject* function, int32_t n, const RValue* args) {
    if (n < 0 || !args) n = 0;
    ScriptObject* obj = Object_InitStruct(result);
    GCContainerScope building(obj);
    obj->className = "Arguments";
    obj->flags |= kObjectFlag_Extensible;
    ScriptObject_SetGetOwnProperty(obj, Arguments_GetOwnProperty);
    // Slot 1 must exist before the store can be attached to it below.
    obj->AllocSlots(kElementStoreSlot + 1);
    DefineNew(obj, Variable_GetId("length"), RValue_Real(n), kAttributesReadOnlyName);

    // The store may be longer than "length" says. A function declaring 3 parameters and called
    // with 1 argument gets "length" 1 but 3 elements, the last two undefined, so a later put to
    // index 2 still lands in the store.
    int64_t count = n;
    if (function) {
        int32_t lengthId = Variable_FindId("length");
        RValue* length = lengthId >= 0 ? function->FindOwnById(lengthId) : nullptr;
        uint32_t kind = length ? RValue_GetKind(length) : RVK_Unset;
        // A "length" of another kind is ignored, and the store then has exactly n elements.
        if (kind == RVK_Number || kind == RVK_Int32 || kind == RVK_Int64) {
            int64_t declared = RValue_ToInt64(length);
            if (declared > count && declared <= INT32_MAX) count = declared;
        }
    }
    ScriptObject* store = NewElementStore(uint32_t(count));
    if (obj->slots) {
        obj->slots[kElementStoreSlot].obj = store;
        obj->slots[kElementStoreSlot].flags = 0;
        obj->slots[kElementStoreSlot].kind = RVK_Struct;
        GC_WriteBarrier(obj, store);
    }
    if (store->slots) {
        GCContainerScope filling(store);
        for (int32_t i = n - 1; i >= 0; i--) {
            RValue_Assign(&store->slots[i], &args[i]);
            store->slots[i].flags = kRValueFlagsDefault;
        }
    }
    if (function) {
        RValue callee;
        callee.obj = function;
        callee.flags = 0;
        callee.kind = RVK_Struct;
        DefineNew(obj, Variable_GetId("callee"), callee, kAttributesReadOnlyName);
    }
}

void Arguments_GetOwnProperty(ScriptObject* obj, RValue* result, int32_t id) {
    int64_t index = ObjectModel_ElementIndex(id);
    if (index >= 0) {
        if (RValue* element = Elements_Slot(obj, index)) {
            RValue_Copy(result, element);
            return;
        }
    }
    // Reached for names that are not indexes and for indexes past the elements, which is where a
    // refused element put left its value.
    Object_GetOwnProperty(obj, result, id);
}

void Arguments_Put(ScriptObject* obj, RValue* value, int32_t id) { PutElementOrProperty(obj, value, id); }

void Array_Put(ScriptObject* obj, RValue* value, int32_t id) { PutElementOrProperty(obj, value, id); }
