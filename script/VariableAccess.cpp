// Variables of instances and structs by id. The instance tables are not part of this layer: until the
// instance layer provides them, lookups on object indices and instance ids find no instance.
#include "script/VariableAccess.h"

#include <cstring>

#include "script/Error.h"
#include "script/Arguments.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"

bool g_InstanceNotFound = false;

namespace {

bool IsBuiltinInstanceVariable(const ScriptObject* o, int32_t id)
{
    return o->objectKind == kObjectKind_Instance && id >= 0 && id < kBuiltinVariableIdLimit &&
           id < g_BuiltinInstanceVariableCount;
}

// Restores the current self container on every way out.
struct SelfContainerScope {
    ScriptObject* saved;
    explicit SelfContainerScope(ScriptObject* o) : saved(g_GCCurrentSelf) { g_GCCurrentSelf = o; }
    ~SelfContainerScope() { g_GCCurrentSelf = saved; }
};

// The slot of id in the map of the first prototype that has it, and that prototype; null when none has it.
RValue* InheritedSlot(ScriptObject* o, int32_t id, ScriptObject** holder)
{
    for (ScriptObject* p = o->prototype; p; p = p->prototype) {
        if (!p->properties) continue;
        if (RValue* slot = p->properties->Find((uint32_t)id)) {
            *holder = p;
            return slot;
        }
    }
    return nullptr;
}

// A read of an accessor property: the getter's value for the object, then indexed like any variable.
bool ReadAccessor(ScriptObject* o, const RValue* pair, int32_t index, RValue* result, bool write, bool grow)
{
    RValue got = RValue_Undefined();
    Property_CallGetter(o, &got, pair);
    bool ok = ScriptArray_Index(result, &got, o, index, write, grow);
    RValue_Free(&got);
    return ok;
}

// A write of an accessor property: the setter takes the value; with an index, the element of the getter's
// value is written instead.
bool WriteAccessor(ScriptObject* o, const RValue* pair, int32_t index, RValue* value)
{
    if (index == kArrayNoIndex) {
        Property_CallSetter(o, value, pair);
        return true;
    }
    RValue got = RValue_Undefined();
    Property_CallGetter(o, &got, pair);
    RValue_SetIndexed(&got, value, o, index);
    RValue_Free(&got);
    return true;
}

} // namespace

bool Variable_GetValue(ScriptObject* o, int32_t id, int32_t index, RValue* result, bool write, bool grow)
{
    if (!o) return false;
    if (IsBuiltinInstanceVariable(o, id)) {
        const BuiltinVariable& v = g_BuiltinVariables[id];
        return v.getter && v.getter(reinterpret_cast<CInstance*>(o), index, result);
    }
    SelfContainerScope scope(o);
    if (o->properties) {
        if (RValue* slot = o->properties->Find((uint32_t)id)) {
            if (Value_IsAccessorPair(slot)) [[unlikely]]
                return ReadAccessor(o, slot, index, result, write, grow);
            return ScriptArray_Index(result, slot, o, index, write, grow);
        }
    }
    for (ScriptObject* p = o->prototype; p; p = p->prototype) {
        if (!p->properties) continue;
        if (RValue* slot = p->properties->Find((uint32_t)id)) {
            if (Value_IsAccessorPair(slot)) [[unlikely]]
                return ReadAccessor(o, slot, index, result, write, grow);
            g_GCCurrentSelf = p;
            return ScriptArray_Index(result, slot, o, index, write, grow);
        }
    }
    if (write) {
        RValue* slot = o->SlotForId(id);
        return slot && ScriptArray_Index(result, slot, o, index, write, grow);
    }
    return false;
}

bool Variable_SetValue(ScriptObject* o, int32_t id, int32_t index, RValue* value)
{
    if (!o) return false;
    if (IsBuiltinInstanceVariable(o, id)) {
        const BuiltinVariable& v = g_BuiltinVariables[id];
        if (!v.settable || !v.setter) {
            Error_Raise("unable to set built in variable %s\n", v.name ? v.name : "");
            return false;
        }
        return v.setter(reinterpret_cast<CInstance*>(o), index, value);
    }
    GCContainerScope container(o);
    RValue* slot = o->FindOwnById(id);
    if (slot) {
        if (Value_IsAccessorPair(slot) && !Value_IsAccessorPair(value)) [[unlikely]]
            return WriteAccessor(o, slot, index, value);
    } else if (ScriptObject* holder = nullptr; RValue* inherited = InheritedSlot(o, id, &holder)) {
        // An accessor along the chain takes the write; so does a property object of the prototype.
        if (Value_IsAccessorPair(inherited) && !Value_IsAccessorPair(value))
            return WriteAccessor(o, inherited, index, value);
        if (holder == o->prototype && Property_IsObject(inherited)) slot = inherited;
    }
    bool fresh = !slot;
    if (!slot) slot = o->SlotForId(id);
    if (!slot) return false;
    // Ordinary variables keep their attributes across assignments; a new one gets 7.
    fresh = fresh || RValue_IsUnset(slot);
    uint32_t attributes = slot->flags;
    RValue_SetIndexed(slot, value, o, index);
    slot->flags = fresh ? kRValueFlagsDefault : attributes;
    return true;
}

bool Variable_GetByName(ScriptObject* o, const char* name, RValue* result)
{
    if (!o) return false;
    if (ObjectModel_HasElements(o)) {
        if (RValue* element = Elements_Slot(o, Elements_IndexOfName(name))) {
            RValue_Copy(result, element);
            return true;
        }
    }
    int32_t id = Variable_FindId(name ? name : "");
    if (id < 0) {
        *result = RValue_Undefined();
        return true;
    }
    return Variable_GetValue(o, id, kArrayNoIndex, result, false, false);
}

bool Variable_SetByName(ScriptObject* o, const char* name, RValue* value)
{
    if (!o) return false;
    if (ObjectModel_HasElements(o)) {
        int64_t index = Elements_IndexOfName(name);
        if (index >= 0 && Elements_Put(o, index, value)) return true;
    }
    int32_t id = Variable_GetId(name ? name : "");
    return id >= 0 && Variable_SetValue(o, id, kArrayNoIndex, value);
}

bool Variable_DeleteByName(ScriptObject* o, const char* name, bool strict)
{
    if (!o) return false;
    if (ObjectModel_HasElements(o)) {
        int64_t index = Elements_IndexOfName(name);
        if (index >= 0) return Elements_Delete(o, index);
    }
    int32_t id = Variable_FindId(name ? name : "");
    return id < 0 || ObjectModel_Delete(o, id, strict);
}

bool Variable_GetOnObjectInstance(int32_t objectIndex, int32_t id, int32_t index, RValue* result, bool write,
                                  bool grow)
{
    (void)objectIndex, (void)id, (void)index, (void)result, (void)write, (void)grow;
    g_InstanceNotFound = true;
    return false;
}

bool Variable_SetOnObjectInstances(int32_t target, int32_t id, int32_t index, RValue* value)
{
    (void)id, (void)index, (void)value;
    if (target == -3 || target < 0) return false;
    if (target >= 100000)
        Error_Raise("Unable to find any instance for object index '%d'", target);
    else
        Error_Raise("Unable to find any instance for object index '%d' name '%s'", target, "(null)");
    return false;
}

CInstance* Instance_FindForObjectIndex(int32_t value)
{
    Error_Raise("Unable to find any instance for object index '%d' name '%s'", value, "(null)");
    return nullptr;
}

const char* Variable_GetCallableName(const RValue* value)
{
    ScriptObject* o = value && (value->kind & kRValueKindMask) == RVK_Struct ? value->obj : nullptr;
    if (!o) {
        g_InstanceNotFound = true;
        return "<unknown_object>";
    }
    switch (o->objectKind) {
    case kObjectKind_AccessorPair: return "accessor";
    case kObjectKind_Method: return "function";
    default: break;
    }
    const char* name = o->className;
    if (!name) {
        g_InstanceNotFound = true;
        return "<unknown_object>";
    }
    if (!strcmp(name, "___struct___")) return "struct";
    if (!strncmp(name, "bvl_Script_", 11)) return name + 11;
    return name;
}
