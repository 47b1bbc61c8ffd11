/*
 * Looks up, assigns, defines and deletes properties of script objects by variable id, and turns
 * objects into primitive values. A lookup walks the prototype chain and asks each object's
 * own-property method in turn; the value found carries its attributes in its flags word, and later
 * steps decide by them. An assignment first asks Object_CanPut, then goes to an element writer, a
 * setter or the define method. With the default define method it ends in Object_DefineOwnProperty,
 * which weighs old attributes against new ones. Unset means "no such property" throughout, while
 * undefined is an ordinary value.
 */
#include "script/ObjectModel.h"

#include <cstring>

#include "script/Arguments.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/Property.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

namespace {

// The most objects a walk along a prototype chain visits (a chain that script code made circular ends there).
constexpr int kChainLimit = 10000;

constexpr uint32_t kAttributeBits = kRValueFlagEnumerable | kRValueFlagConfigurable | kRValueFlagWritable;

// A value released on every way out.
struct Held {
    // Unset from the start, so the destructor has a valid value to free even when a lookup finds
    // nothing.
    RValue v = RValue_Unset();
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { RValue_Free(&v); }
};

// The first non-null internal method along the chain, else the default.
template <typename Fn> Fn MethodAlongChain(const ScriptObject* obj, Fn ScriptObject::*method, Fn fallback) {
    int depth = 0;
    // The object that supplies the method need not be the one it runs on: callers pass the
    // starting object to whatever is returned. A null obj gets the fallback.
    for (const ScriptObject* p = obj; p && depth < kChainLimit; p = p->prototype, depth++)
        if (Fn fn = p->*method) return fn;
    return fallback;
}

// Reads obj straight from the value, so call it only after Value_IsAccessorPair. A pair with only
// a getter gives false, which makes assignments to it refused.
bool SetterPresent(const RValue* accessor) { return AccessorPair_Function(accessor->obj, 1) != nullptr; }

// Writes value with the given attributes into an own slot, with the object as the collector's container.
void StoreOwn(ScriptObject* obj, RValue* slot, const RValue* value, uint32_t attributes) {
    GCContainerScope container(obj);
    RValue_Assign(slot, value);
    // Set after the assignment, so the slot ends with exactly these attributes whatever the
    // assignment did to the flags word.
    slot->flags = attributes;
}

// Defines the own property through the object's define-own-property method with these attributes.
void DefineWith(ScriptObject* obj, int32_t id, const RValue* value, uint32_t attributes) {
    RValue descriptor = *value;  // a view of the value: the method takes its own reference
    descriptor.flags = attributes;
    // The status is dropped, and the false flag asks for no throw, so a refused definition stays
    // silent for Object_Put.
    ObjectModel_DefineOwnPropertyMethod(obj)(obj, id, &descriptor, false);
}

} // namespace

// ---- Internal methods and their inheritance ----

ObjectGetOwnPropertyFn ObjectModel_GetOwnPropertyMethod(const ScriptObject* obj) {
    return MethodAlongChain(obj, &ScriptObject::getOwnProperty, &Object_GetOwnProperty);
}

ObjectDeletePropertyFn ObjectModel_DeletePropertyMethod(const ScriptObject* obj) {
    return MethodAlongChain(obj, &ScriptObject::deleteProperty, &Object_DeleteProperty);
}

ObjectDefineOwnPropertyFn ObjectModel_DefineOwnPropertyMethod(const ScriptObject* obj) {
    return MethodAlongChain(obj, &ScriptObject::defineOwnProperty, &Object_DefineOwnProperty);
}

bool ObjectModel_Delete(ScriptObject* obj, int32_t id, bool strict) {
    if (!obj) return true;
    return ObjectModel_DeletePropertyMethod(obj)(obj, id, strict);
}

void Object_GetOwnProperty(ScriptObject* obj, RValue* result, int32_t id) {
    RValue* slot = obj && obj->properties ? obj->properties->Find(uint32_t(id)) : nullptr;
    if (!slot || RValue_IsUnset(slot)) {
        *result = RValue_Unset();
        return;
    }
    RValue_Copy(result, slot);
}

// The old content of result is overwritten without a release, so pass a value that holds no
// reference.
void Object_GetOwnPropertyChain(ScriptObject* obj, RValue* result, int32_t id) {
    *result = RValue_Unset();
    int depth = 0;
    for (ScriptObject* p = obj; p && depth < kChainLimit; p = p->prototype, depth++) {
        ObjectModel_GetOwnPropertyMethod(p)(p, result, id);
        // Only unset continues the walk. An own property holding undefined ends it and so hides
        // one of the same name further up.
        if (!RValue_IsUnset(result)) return;
    }
}

// Runs no getter: an accessor property counts as present by its pair alone, and so does a property
// whose value is undefined.
bool Object_HasProperty(ScriptObject* obj, int32_t id) {
    Held found;
    Object_GetOwnPropertyChain(obj, &found.v, id);
    return !RValue_IsUnset(&found.v);
}

bool Object_CanPut(ScriptObject* obj, int32_t id) {
    if (!obj) return false;
    bool extensible = (obj->flags & kObjectFlag_Extensible) != 0;
    Held own;
    ObjectModel_GetOwnPropertyMethod(obj)(obj, &own.v, id);
    if (!RValue_IsUnset(&own.v)) {
        // The writable bit plays no part for an accessor; only the setter counts.
        if (Value_IsAccessorPair(&own.v)) return SetterPresent(&own.v);
        return (own.v.flags & kRValueFlagWritable) != 0;
    }
    if (!obj->prototype) return extensible;
    Held inherited;
    Object_GetOwnPropertyChain(obj->prototype, &inherited.v, id);
    if (RValue_IsUnset(&inherited.v)) return extensible;
    // Tested before extensibility, because calling an inherited setter adds no property to this
    // object.
    if (Value_IsAccessorPair(&inherited.v)) return SetterPresent(&inherited.v);
    if (!extensible) return false;
    // The assignment would create an own property, yet the inherited attributes still decide:
    // flags 7 allow it, flags 3 lack the 4 of writable and refuse it.
    return (inherited.v.flags & kRValueFlagWritable) != 0;
}

void Object_Put(ScriptObject* obj, RValue* value, int32_t id) {
    if (!obj || !value || !Object_CanPut(obj, id)) return;
    Held own;
    ObjectModel_GetOwnPropertyMethod(obj)(obj, &own.v, id);
    if (!RValue_IsUnset(&own.v) && !Value_IsAccessorPair(&own.v)) {
        const char* cls = obj->className;
        // The two element classes have their own writers. For other objects the present attributes
        // are handed back with the new value, so a property with flags 6 keeps 6 and only its
        // value changes.
        if (cls && !strcmp(cls, "Array"))
            Array_Put(obj, value, id);
        else if (cls && !strcmp(cls, "Arguments"))
            Arguments_Put(obj, value, id);
        else
            DefineWith(obj, id, value, own.v.flags & kAttributeBits);
        return;
    }
    // Reached when the own property is absent or an accessor. The walk starts at obj, so an own
    // accessor wins over an inherited one, and the setter runs for obj even if a prototype holds
    // the pair.
    Held found;
    Object_GetOwnPropertyChain(obj, &found.v, id);
    if (Value_IsAccessorPair(&found.v)) {
        Property_CallSetter(obj, value, &found.v);
        return;
    }
    // An inherited data property is left alone; the new own one hides it from now on.
    DefineWith(obj, id, value, kRValueFlagsDefault);
}

void Object_Get(ScriptObject* obj, RValue* result, int32_t id) {
    Object_GetOwnPropertyChain(obj, result, id);
    if (!Value_IsAccessorPair(result)) return;
    // The bit copy takes over the reference held by result, which is why result is then
    // overwritten without a release. The pair stays held until the getter has returned.
    RValue pair = *result;
    *result = RValue_Undefined();
    Property_CallGetter(obj, result, &pair);
    RValue_Free(&pair);
}

bool Object_DeleteProperty(ScriptObject* obj, int32_t id, bool strict) {
    if (!obj) return true;
    if (ObjectModel_HasElements(obj)) {
        int64_t index = ObjectModel_ElementIndex(id);
        // Element names end here, without a look at attributes or strict. Other names, such as
        // "length", give -1 and go on to the property map.
        if (index >= 0) return Elements_Delete(obj, index);
    }
    RValue* slot = obj->properties ? obj->properties->Find(uint32_t(id)) : nullptr;
    if (!slot || RValue_IsUnset(slot)) return true;
    if (slot->flags & kRValueFlagConfigurable) {
        RValue undefined = RValue_Undefined();
        // Assigning undefined first lets go of the old value; the kind is then changed to unset.
        // The entry itself stays in the map, and lookups treat it as absent.
        RValue_Assign(slot, &undefined);
        slot->kind = RVK_Unset;
        return true;
    }
    if (strict) Error_Raise("Trying to delete a non-configurable variable in a strict mode script.");
    return false;
}

int Object_DefineOwnProperty(ScriptObject* obj, int32_t id, RValue* descriptor, bool throwFlag) {
    const int refused = throwFlag ? 2 : 0;
    if (!obj || !descriptor) return refused;
    uint32_t wanted = descriptor->flags & kAttributeBits;
    RValue* current = obj->properties ? obj->properties->Find(uint32_t(id)) : nullptr;
    if (!current || RValue_IsUnset(current)) {
        // Extensibility comes first, so even an unset descriptor is refused on a non-extensible
        // object; on an extensible one it returns 1 and adds no entry.
        if (!(obj->flags & kObjectFlag_Extensible)) return refused;
        if (RValue_IsUnset(descriptor)) return 1;
        current = obj->GetOrAddProperty(id);
        if (!current) return refused;
        StoreOwn(obj, current, descriptor, wanted);
        return 1;
    }
    if (RValue_IsUnset(descriptor)) return 1;
    uint32_t had = current->flags & kAttributeBits;
    // Repeating the present definition succeeds even on a property that is neither configurable
    // nor writable.
    if (had == wanted && JS_SameValue(current, descriptor)) return 1;
    bool configurable = (had & kRValueFlagConfigurable) != 0;
    // A non-configurable property can't become configurable or change its enumerable bit, but may
    // lose writable. From flags 4, wanted 6 fails the first test and wanted 5 the second, while
    // wanted 0 passes and is stored.
    if (!configurable) {
        if (wanted & kRValueFlagConfigurable) return refused;
        if ((wanted ^ had) & kRValueFlagEnumerable) return refused;
    }
    bool currentAccessor = Value_IsAccessorPair(current);
    if (currentAccessor != Value_IsAccessorPair(descriptor)) {
        // Turning data into an accessor or back needs a configurable property; the descriptor's attributes
        // are then stored whole.
        if (!configurable) return refused;
    } else if (currentAccessor) {
        Error_Raise("these are both accessors i guess??");
        return refused;
    } else if (!configurable && !(had & kRValueFlagWritable)) {
        // The identical redefinition has already returned 1 above, so a read-only,
        // non-configurable property keeps its value and attributes.
        if (wanted & kRValueFlagWritable) return refused;
        if (!JS_SameValue(current, descriptor)) return refused;
    }
    StoreOwn(obj, current, descriptor, wanted);
    return 1;
}

bool JS_SameValue(const RValue* a, const RValue* b) {
    uint32_t kind = RValue_GetKind(a);
    // Kinds are compared before values, so an int32 1 and a number 1.0 are not the same, and
    // storing one over the other counts as a change.
    if (kind != RValue_GetKind(b) || kind >= 16) return false;
    switch (kind) {
        case RVK_Number: case RVK_Bool: return a->real == b->real;  // NaN is never equal
        case RVK_Int32: return a->i32 == b->i32;
        case RVK_Int64: return a->i64 == b->i64;
        case RVK_Ref: return a->bits == b->bits;
        case RVK_String: return a->str == b->str || !strcmp(ScriptString_Text(a->str), ScriptString_Text(b->str));
        case RVK_Undefined: case RVK_Null: return true;
        case RVK_Struct: return a->obj == b->obj;
        default: return false;
    }
}

// ---- Accessors, plain structs, elements ----

ScriptObject* AccessorPair_Function(const ScriptObject* pair, uint32_t slot) {
    if (!pair || !pair->slots || slot >= pair->slotCount) return nullptr;
    const RValue* v = &pair->slots[slot];
    uint32_t kind = RValue_GetKind(v);
    return kind == RVK_Accessor || kind == RVK_Struct ? v->obj : nullptr;
}

ScriptObject* Object_InitStruct(RValue* result) {
    ScriptObject* o = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    RValue_Free(result);
    result->obj = o;
    result->flags = 0;
    result->kind = RVK_Struct;
    // Struct_Init is given the value, so its object and kind must be in place by now. Class name
    // and prototype are set afterwards.
    Struct_Init(result);
    o->className = "Object";
    if (ScriptObject* proto = Object_CreatePrototype()) {
        o->prototype = proto;
        // The prototype was stored directly into the field, so the collector is told of the new
        // link here.
        GC_WriteBarrier(o, proto);
    }
    return o;
}

int64_t ObjectModel_ElementIndex(int32_t id) {
    if (id < 0) return -1;
    return Elements_IndexOfName(Variable_GetName(id));
}

bool ObjectModel_HasElements(const ScriptObject* obj) {
    const char* cls = obj ? obj->className : nullptr;
    // The first letter rules out classes such as "Object" before any full comparison.
    return cls && cls[0] == 'A' && (!strcmp(cls, "Array") || !strcmp(cls, "Arguments"));
}

// ---- Conversions ----

int Object_DefaultValue(ScriptObject* obj, RValue* result, uint32_t hint) {
    // "Date" turns to text first only when the hint is not a number kind; with a number hint it
    // tries "valueOf" first like other objects. obj must not be null here.
    bool stringFirst = hint == kPrimitiveHint_String ||
                       (hint != RVK_Number && hint != RVK_Int32 && hint != RVK_Int64 && obj->className &&
                        std::strcmp(obj->className, "Date") == 0);
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        int32_t id = Variable_FindId(name);
        // A name without a variable id can't be the name of a property, so the other one is tried.
        if (id < 0) continue;
        Held f;
        Object_Get(obj, &f.v, id);
        // Reading the property may have run a getter that raised, so this is checked before the
        // value is used.
        if (g_ExceptionPending) return 2;
        if (RValue_GetKind(&f.v) != RVK_Struct || !f.v.obj || f.v.obj->objectKind != kObjectKind_Method) continue;
        Held out;
        // A method that writes no result thus answers undefined, which is a primitive and ends the
        // search.
        out.v = RValue_Undefined();
        if (Function_CallValue(obj, obj, &out.v, &f.v, 0, nullptr) == 2) return 2;
        if (RValue_GetKind(&out.v) != RVK_Struct) {
            RValue_Free(result);
            *result = out.v;
            // The reference has moved to result; unsetting out keeps its destructor from releasing
            // it a second time.
            out.v = RValue_Unset();
            return 0;
        }
    }
    return 1;
}

int F_JS_ToPrimitive(RValue* result, RValue* value, uint32_t hint) {
    switch (RValue_GetKind(value)) {
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        case RVK_Bool: case RVK_Ref:
            RValue_Assign(result, value);
            return 0;
        case RVK_Struct:
            // The hint matters only for structs. A struct without an object fails with 1, since
            // Object_DefaultValue reads through the pointer.
            return value->obj ? Object_DefaultValue(value->obj, result, hint) : 1;
        default:
            Error_Raise("unhandled type for F_JS_ToPrimitive (%d)", (int)RValue_GetKind(value));
            return 1;
    }
}

bool JS_IsCallable(const RValue* value) {
    if (!value) return false;
    switch (RValue_GetKind(value)) {
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        // Unset is answered quietly here, whereas F_JS_ToPrimitive raises an error for it.
        case RVK_Bool: case RVK_Ref: case RVK_Unset:
            return false;
        case RVK_Struct:
            return value->obj && value->obj->objectKind == kObjectKind_Method;
        default:
            Error_Raise("unhandled type for JS_IsCallable %d", (int)RValue_GetKind(value));
            return false;
    }
}
