#include "script/Property.h"

#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"

ScriptObject* Property_Create(ScriptObject* context, PropertyAccessorFn getter, PropertyAccessorFn setter) {
    ScriptObject* obj = ScriptObject_Alloc(3, RVK_Unset, kObjectKind_Property);
    obj->prototype = Object_CreatePrototype();
    if (obj->prototype != nullptr) GC_WriteBarrier(obj, obj->prototype);
    obj->flags |= kObjectFlag_Extensible;
    obj->className = "Property";
    *obj->GetOrAddProperty(0) = RValue_Ptr(context);
    *obj->GetOrAddProperty(1) = RValue_Ptr(reinterpret_cast<void*>(getter));
    *obj->GetOrAddProperty(2) = RValue_Ptr(reinterpret_cast<void*>(setter));
    return obj;
}

// The pointer held in entry id of a property object, or null (an entry that is not a ptr value holds none).
static void* Entry(ScriptObject* property, int32_t id, bool create) {
    RValue* slot = create ? property->GetOrAddProperty(id)
                          : (property->properties ? property->properties->Find(uint32_t(id)) : nullptr);
    if (slot == nullptr || (slot->kind & kRValueKindMask) != RVK_Ptr) return nullptr;
    return slot->ptr;
}

// The object an accessor runs on: the property's context, else the self of the access; null raises.
static ScriptObject* AccessorTarget(ScriptObject* property, ScriptObject* self) {
    ScriptObject* target = static_cast<ScriptObject*>(Entry(property, 0, false));
    if (target == nullptr) target = self;
    if (target == nullptr) Error_Raise("Dynamically bound property called with NULL self");
    return target;
}

static RValue IndexArgument(int32_t index) {
    return RValue_Int64(index == kArrayNoIndex ? int64_t(0x80000000u) : int64_t(index));
}

void Property_Get(RValue* result, RValue* value, ScriptObject* self, int32_t index) {
    if (!Property_IsObject(value)) {
        RValue_Assign(result, value);
        return;
    }
    ScriptObject* property = value->obj;
    PropertyAccessorFn getter = reinterpret_cast<PropertyAccessorFn>(Entry(property, 1, false));
    if (getter == nullptr) {
        Error_Raise("Unable to get property");
        return;
    }
    ScriptObject* target = AccessorTarget(property, self);
    if (target == nullptr || target->objectKind == kObjectKind_Prototype) return;
    RValue indexValue = IndexArgument(index);
    RValue* args[1] = {&indexValue};
    getter(target, target, result, 1, args);
    switch (result->kind & kRValueKindMask) {
    case RVK_Struct:
    case RVK_Accessor:
        if (result->obj != nullptr) GC_WriteBarrier(GC_CurrentContainer(), result->obj);
        break;
    case RVK_Array:
        if (result->arr != nullptr) GC_WriteBarrier(GC_CurrentContainer(), result->arr->owner);
        break;
    default:
        break;
    }
}

void Property_Set(RValue* slot, RValue* newValue, ScriptObject* self, int32_t index) {
    if (!Property_IsObject(slot)) {
        if (slot != newValue) RValue_Assign(slot, newValue);
        return;
    }
    ScriptObject* property = slot->obj;
    RValue* contextSlot = property->GetOrAddProperty(0);
    RValue* setterSlot = property->GetOrAddProperty(2);
    if (contextSlot == nullptr || setterSlot == nullptr) return;
    PropertyAccessorFn setter = reinterpret_cast<PropertyAccessorFn>(Entry(property, 2, false));
    if (setter == nullptr) {
        Error_Raise("Unable to set property");
        return;
    }
    ScriptObject* target = AccessorTarget(property, self);
    if (target == nullptr) return;
    RValue indexValue = IndexArgument(index);
    RValue* args[2] = {newValue, &indexValue};
    RValue result = RValue_Undefined();
    setter(target, target, &result, 1, args);
    RValue_Free(&result);
}
