/*
 * Routes reads and writes of one property to code, for two kinds of slot value. Property_Get and
 * Property_Set take slots that may hold a property object: they call the native getter or setter
 * kept in its ptr entries and treat other values as plain data. Property_CallGetter and
 * Property_CallSetter take accessor pairs, whose functions both run through CallAccessor. A
 * property object can fix the object its accessors run on through its context entry, while an
 * accessor pair runs on the self it is given.
 */
#include "script/Property.h"

#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/Variable.h"

ScriptObject* Property_Create(ScriptObject* context, PropertyAccessorFn getter, PropertyAccessorFn setter) {
    ScriptObject* obj = ScriptObject_Alloc(3, RVK_Unset, kObjectKind_Property);
    obj->prototype = Object_CreatePrototype();
    // The prototype is stored straight into the field, so the collector has to be told of the new
    // link from obj.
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

// The index travels as an int64: 3 arrives as 3, while no index arrives as 2147483648, a positive
// number that no int32 index can equal.
static RValue IndexArgument(int32_t index) {
    return RValue_Int64(index == kArrayNoIndex ? int64_t(0x80000000u) : int64_t(index));
}

// Through a property object, result keeps its old contents when there is no getter, no target, or
// the target is a prototype object; otherwise filling it is left to the getter.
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
    // The getter wrote result by itself, so a struct or array in it is reported to the collector
    // here, against the current container; an array is reported through its owner.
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
    // Receives whatever the setter returns. It starts as undefined, so it can be freed even when
    // the setter leaves it alone, and a string left in it gives its reference back.
    RValue result = RValue_Undefined();
    setter(target, target, &result, 1, args);
    RValue_Free(&result);
}

namespace {

// Runs one function of an accessor pair for self: script code or a built-in with argc arguments into result,
// else the "[[Call_Cpp_Builtin]]" routine with routineValue.
void CallAccessor(ScriptObject* self, ScriptObject* function, RValue* result, int32_t argc, RValue* args,
                  RValue* routineValue) {
    // Only a function of the method kind may be cast to ScriptMethod; a method with nothing to run
    // goes on to the native routine below.
    if (function->objectKind == kObjectKind_Method) {
        ScriptMethod* method = static_cast<ScriptMethod*>(function);
        if (ScriptFunction_IsRunnable(method)) {
            ScriptFunction_Call(self, self, result, method, argc, args);
            return;
        }
    }
    // A negative id means that the name was not found, so the lookup on the function is skipped
    // and nothing runs.
    int32_t id = Variable_FindId("[[Call_Cpp_Builtin]]");
    RValue* routine = id >= 0 ? function->FindOwnById(id) : nullptr;
    if (routine && (routine->kind & kRValueKindMask) == RVK_Ptr && routine->ptr)
        reinterpret_cast<PropertyCppRoutine>(routine->ptr)(self, nullptr, routineValue);
}

ScriptObject* PairOf(const RValue* value) {
    return value && Value_IsAccessorPair(value) ? value->obj : nullptr;
}

} // namespace

void Property_CallGetter(ScriptObject* self, RValue* result, const RValue* value) {
    ScriptObject* pair = PairOf(value);
    if (!pair) return;
    ScriptObject* getter = AccessorPair_Function(pair, 0);
    if (!getter) {
        RValue_Clear(result);
        return;
    }
    // Result is passed twice: script code and built-ins return into it, and the native routine
    // writes it as its value.
    CallAccessor(self, getter, result, 0, nullptr, result);
}

void Property_CallSetter(ScriptObject* self, RValue* newValue, const RValue* value) {
    ScriptObject* pair = PairOf(value);
    ScriptObject* setter = pair ? AccessorPair_Function(pair, 1) : nullptr;
    if (!setter) return;
    RValue ignored = RValue_Undefined();
    // newValue serves both as the one-element argument array and as the value that the native
    // routine reads.
    CallAccessor(self, setter, &ignored, 1, newValue, newValue);
    RValue_Free(&ignored);
}
