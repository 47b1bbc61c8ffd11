// Variables of instances and structs by id. The instance tables are not part of this layer: until the
// instance layer provides them, lookups on object indices and instance ids find no instance.
#include "script/VariableAccess.h"

#include <cstring>

#include "script/Error.h"
#include "script/GC.h"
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
        if (RValue* slot = o->properties->Find((uint32_t)id))
            return ScriptArray_Index(result, slot, o, index, write, grow);
    }
    for (ScriptObject* p = o->prototype; p; p = p->prototype) {
        if (!p->properties) continue;
        if (RValue* slot = p->properties->Find((uint32_t)id)) {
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
    if (!slot && o->prototype && o->prototype->properties) {
        RValue* inherited = o->prototype->properties->Find((uint32_t)id);
        if (inherited && Property_IsObject(inherited)) slot = inherited;
    }
    if (!slot) slot = o->SlotForId(id);
    if (!slot) return false;
    RValue_SetIndexed(slot, value, o, index);
    return true;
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
