// Variables of instances and structs by id, and the lookups that run them on the instances of an object index.
// The instance tables belong to the instance layer, reached through g_VariableInstanceHooks.
#include "script/VariableAccess.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/CodeBlock.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Arguments.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "script/vm/VMFrame.h"

bool g_InstanceNotFound = false;
VariableInstanceHooks g_VariableInstanceHooks = {};
ManagedObjectGuard g_ManagedObjects;

namespace {

char s_pendingError[kErrorMessageSize];
bool s_hasPendingError = false;

// Raises the error of a refused write and keeps its text for the pop handler, which reports the failure with
// it when the error does not stop the script.
__attribute__((format(printf, 1, 2))) void RefuseWrite(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(s_pendingError, sizeof s_pendingError, format, ap);
    va_end(ap);
    s_hasPendingError = true;
    Error_Raise("%s", s_pendingError);
}

// The static struct of the running code (its function object), when it has one.
ScriptObject* RunningStaticStruct()
{
    VMFrame* f = g_VMCurrentFrame;
    CodeBlock* code = f ? VMFrame_Code(f) : nullptr;
    return code ? code->functionObject : nullptr;
}

inline ScriptObject* Obj(CInstance* i) { return reinterpret_cast<ScriptObject*>(i); }

uint32_t FlagsOf(const CInstance* i)
{
    return g_VariableInstanceHooks.instanceFlags ? g_VariableInstanceHooks.instanceFlags(i) : 0;
}

bool Usable(const CInstance* i) { return (FlagsOf(i) & kInstanceUnusableFlags) == 0; }

// Walks one source; false when the source does not exist.
bool ForEach(InstanceSource source, int32_t objectIndex, bool (*visit)(CInstance*, void*), void* context)
{
    return g_VariableInstanceHooks.forEach && g_VariableInstanceHooks.forEach(source, objectIndex, visit, context);
}

CInstance* FirstUsable(InstanceSource source, int32_t objectIndex)
{
    CInstance* found = nullptr;
    ForEach(source, objectIndex, [](CInstance* i, void* c) {
        if (!Usable(i)) return true;
        *static_cast<CInstance**>(c) = i;
        return false;
    }, &found);
    return found;
}

CInstance* FindById(int32_t id)
{
    return g_VariableInstanceHooks.findById ? g_VariableInstanceHooks.findById(id) : nullptr;
}

const char* ObjectNameOf(const CInstance* i)
{
    int32_t index = g_VariableInstanceHooks.objectIndexOf ? g_VariableInstanceHooks.objectIndexOf(i) : -1;
    return Variable_ObjectNameOrNull(index);
}

// The write of one instance of a lookup: counts the instances met and keeps the last write's result.
struct WriteAll {
    int32_t id, index;
    RValue* value;
    int32_t met = 0, written = 0;
    bool result = true;
};

bool WriteUsable(CInstance* i, void* c)
{
    WriteAll* w = static_cast<WriteAll*>(c);
    ++w->met;
    if (!Usable(i)) return true;
    ++w->written;
    w->result = Variable_SetValue(Obj(i), w->id, w->index, w->value);
    return true;
}

// The managed-object guard of a write; false (after the error) when the write is refused.
bool ManagedWriteAllowed(ScriptObject* o, int32_t id, const RValue* value)
{
    if (!g_ManagedObjects.active || o->objectKind != kObjectKind_Instance) return true;
    const CInstance* self = reinterpret_cast<const CInstance*>(o);
    uint32_t objectFlags = g_VariableInstanceHooks.objectFlagsOf ? g_VariableInstanceHooks.objectFlagsOf(self) : 0;
    if (!(objectFlags & kObjectManagedFlag)) return true;
    if (g_ManagedObjects.lockDepth > 0) {
        RefuseWrite("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(id),
                    ObjectNameOf(self), g_ManagedObjects.reason ? g_ManagedObjects.reason : "");
        return false;
    }
    if ((value->kind & kRValueKindMask) == RVK_Ref) {
        const CInstance* target = FindById((int32_t)(uint32_t)(value->bits & 0xffffffffu));
        if (target && !(FlagsOf(target) & kInstanceManagedFlag)) {
            RefuseWrite("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                        ObjectNameOf(target), Variable_GetName(id), ObjectNameOf(self));
            return false;
        }
    }
    return true;
}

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
    HeldValue got;  // released also when the indexed read raises
    Property_CallGetter(o, &got.v, pair);
    return ScriptArray_Index(result, &got.v, o, index, write, grow);
}

// A write of an accessor property: the setter takes the value; with an index, the element of the getter's
// value is written instead.
bool WriteAccessor(ScriptObject* o, const RValue* pair, int32_t index, RValue* value)
{
    if (index == kArrayNoIndex) {
        Property_CallSetter(o, value, pair);
        return true;
    }
    HeldValue got;  // released also when the indexed write raises
    Property_CallGetter(o, &got.v, pair);
    RValue_SetIndexed(&got.v, value, o, index);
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
    // Own properties; of fixed slots only those of the global object, which hold its variables (an unset one
    // is a variable never assigned, which the prototype walk may still find).
    RValue* own = (o->flags & kObjectFlag_NameSlots) ? o->FixedSlot(id) : nullptr;
    if (own && RValue_IsUnset(own)) own = nullptr;
    if (!own && o->properties) own = o->properties->Find((uint32_t)id);
    if (own) {
        if (Value_IsAccessorPair(own)) [[unlikely]]
            return ReadAccessor(o, own, index, result, write, grow);
        return ScriptArray_Index(result, own, o, index, write, grow);
    }
    // Without a prototype of its own the walk starts at the running code's static struct.
    ScriptObject* first = o->prototype ? o->prototype : RunningStaticStruct();
    for (ScriptObject* p = first; p; p = p->prototype) {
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
    if (!ManagedWriteAllowed(o, id, value)) return false;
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

const char* Variable_PendingError() { return s_hasPendingError ? s_pendingError : nullptr; }

void Variable_ClearPendingError() { s_hasPendingError = false; }

const char* Variable_ObjectNameOrNull(int32_t objectIndex)
{
    const char* name = g_VariableInstanceHooks.objectName ? g_VariableInstanceHooks.objectName(objectIndex) : nullptr;
    return name ? name : "(null)";
}

CInstance* Variable_FirstInstanceOf(int32_t target, CInstance* self, CInstance* other, uint32_t excludedFlags)
{
    if (!g_VariableInstanceHooks.firstOfTarget) return nullptr;
    return g_VariableInstanceHooks.firstOfTarget(target, self, other, excludedFlags);
}

CInstance* Variable_FirstInstanceOfRoom() { return FirstUsable(InstanceSource::Room, -3); }

bool Variable_GetOnObjectInstance(int32_t objectIndex, int32_t id, int32_t index, RValue* result, bool write,
                                  bool grow)
{
    g_InstanceNotFound = false;
    CInstance* inst = FirstUsable(InstanceSource::Object, objectIndex);
    if (!inst) inst = FirstUsable(InstanceSource::ObjectChanges, objectIndex);
    if (!inst) inst = FirstUsable(InstanceSource::Activations, objectIndex);
    if (!inst) {
        g_InstanceNotFound = true;
        return false;
    }
    return Variable_GetValue(Obj(inst), id, index, result, write, grow);
}

bool Variable_SetOnObjectInstances(int32_t target, int32_t id, int32_t index, RValue* value)
{
    WriteAll w{id, index, value};
    if (target == -3) {
        if (!ForEach(InstanceSource::Room, target, WriteUsable, &w)) return true;  // no room: nothing to write
        if (w.written == 0) {
            RefuseWrite("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return w.result;
    }
    if (target < 0) return true;
    if (target >= kVariableIdBase) {
        CInstance* inst = FindById(target);
        if (!inst) {
            RefuseWrite("Unable to find any instance for object index '%d'", target);
            return false;
        }
        if (FlagsOf(inst) & (0x1u | 0x100000u)) return true;  // destroyed or waiting for its destruction
        return Variable_SetValue(Obj(inst), id, index, value);
    }
    ForEach(InstanceSource::Object, target, WriteUsable, &w);
    ForEach(InstanceSource::ObjectChanges, target, WriteUsable, &w);
    ForEach(InstanceSource::Activations, target, WriteUsable, &w);
    if (w.met == 0) {
        RefuseWrite("Unable to find any instance for object index '%d' name '%s'", target,
                    Variable_ObjectNameOrNull(target));
        return false;
    }
    return w.result;
}

CInstance* Instance_FindForObjectIndex(int32_t value)
{
    CInstance* candidate = nullptr;
    if (value >= 0 && value < kVariableIdBase && g_VariableInstanceHooks.objectName &&
        g_VariableInstanceHooks.objectName(value)) {
        candidate = FirstUsable(InstanceSource::Object, value);
        if (candidate) {
            // Instances on their way into the object's lists take the place of the one found there.
            if (CInstance* c = FirstUsable(InstanceSource::ObjectChanges, value)) candidate = c;
            if (CInstance* c = FirstUsable(InstanceSource::Activations, value)) candidate = c;
            return candidate;
        }
    }
    if (value >= 0)
        if (CInstance* inst = FindById(value)) return inst;
    Error_Raise("Unable to find any instance for object index '%d' name '%s'", value,
                Variable_ObjectNameOrNull(value));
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
