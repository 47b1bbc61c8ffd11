#include "script/ObjectModelServices.h"

#include <algorithm>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "builtins/JSON.h"
#include "script/CodeBlock.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/StringBuilder.h"
#include "script/VM.h"
#include "script/Variable.h"

namespace {

ScriptObject* g_ObjectPrototype = nullptr;
ScriptObject* g_MethodPrototype = nullptr;
bool g_MakingMethodPrototype = false;

// 0 not a struct, 2 the function's "prototype" (slot 0) is no struct, 1 the value's chain holds it.
int Function_HasInstance(ScriptObject* function, RValue* value) {
    if (RValue_GetKind(value) != RVK_Struct || !value->obj) return 0;
    RValue* proto = function->FindOwnById(0);
    if (!proto || RValue_GetKind(proto) != RVK_Struct || !proto->obj) return 2;
    for (ScriptObject* p = value->obj->prototype; p; p = p->prototype)
        if (p == proto->obj) return 1;
    return 0;
}

// Calls visit(id, slot) for every live entry of the object's property map in map order. The map is read afresh
// at every step: a getter or "toString" called on the way may grow it.
template <typename F> void ForEachProperty(ScriptObject* object, F&& visit) {
    for (int32_t i = 0;; i++) {
        PropertyMap* map = object->properties;
        if (!map || !map->entries || i >= map->capacity) return;
        auto& e = map->entries[i];
        if (e.hash == 0 || !e.value) continue;
        visit(int32_t(e.key), e.value);
    }
}

// The statics mark of a static struct: hidden from the text and JSON forms.
constexpr int32_t kStaticsDoneId = 99999;

// The name under which the text form lists a property, or null when it is not listed (unset values, names
// beginning with "@@", the statics mark).
const char* TextMemberName(int32_t id, const RValue* v) {
    if (RValue_IsUnset(v) || id == kStaticsDoneId) return nullptr;
    const char* name = Variable_GetName(id);
    if (!name) return "";
    return name[0] == '@' && name[1] == '@' ? nullptr : name;
}

void AppendMember(StringBuilder& text, bool& first, const char* name, const RValue* v) {
    if (!first) text.Append(", ");
    first = false;
    text.Append(name).Append(" : ").AppendValue(v);
}

// Raises the text form's container nesting level for a scope (strings inside are quoted).
struct NestingScope {
    int32_t saved = g_TextNestingLevel;
    NestingScope() { ++g_TextNestingLevel; }
    ~NestingScope() { g_TextNestingLevel = saved; }
};

// The getter's value of an accessor pair (slot 0 the getter function object, or nothing).
void AccessorPair_ReadGetter(ScriptObject* self, RValue* result, const RValue* pair) {
    ScriptObject* o = pair->obj;
    if (!o->slots || o->slotCount < 1) return;
    ScriptObject* getter = o->slots[0].obj;
    if (RValue_GetKind(&o->slots[0]) != RVK_Accessor || !getter || getter->objectKind != kObjectKind_Method) return;
    ScriptFunction_Call(self, self, result, static_cast<ScriptMethod*>(getter), 0, nullptr);
}

// A member's value for the JSON form: property objects and accessor properties read through their getters.
void ReadMember(ScriptObject* self, RValue* slot, RValue* result) {
    if (RValue_GetKind(slot) == RVK_Struct && slot->obj && slot->obj->objectKind == kObjectKind_AccessorPair)
        AccessorPair_ReadGetter(self, result, slot);
    else
        Property_Get(result, slot, self, kArrayNoIndex);
}

} // namespace

ScriptObject* Object_CreatePrototype() {
    if (g_ObjectPrototype) return g_ObjectPrototype;
    GCRoots_Init();
    ScriptObject* proto = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Prototype);
    proto->prototype = nullptr;
    proto->flags |= kObjectFlag_Extensible;
    proto->className = "Object";
    g_ObjectPrototype = proto;
    GCRoots_Add(proto);
    int32_t id = Variable_GetId("toString");
    if (ScriptObject* fn = id >= 0 ? Function_CreateObject(Struct_ToText, 0) : nullptr)
        proto->SetObjectById(id, fn, kRValueFlagsReadOnlyName);
    return proto;
}

ScriptObject* Function_CreateObject(BuiltinFunction* routine, int32_t length) {
    ScriptMethod* m = new ScriptMethod();
    m->className = "Function";
    m->flags |= kObjectFlag_Extensible;
    m->nativeFunction = routine;
    m->hasInstance = reinterpret_cast<void*>(&Function_HasInstance);
    int32_t id = Variable_GetId("length");
    if (id >= 0) m->SetIntById(id, length);
    if (RValue* v = id >= 0 ? m->FindOwnById(id) : nullptr) v->flags = kRValueFlagsReadOnlyName;
    return m;
}

void Struct_ToText(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    ScriptObject* o = reinterpret_cast<ScriptObject*>(self);
    StringBuilder text;
    text.Append("{ ");
    if (o) {
        // The struct is in the visited set while its members are written, so that a member holding it again
        // is written as the recursion warning (the text form of a value enters it already before "toString").
        VisitedScope entered;
        entered.Enter(o);
        NestingScope nested;
        bool first = true;
        ForEachProperty(o, [&](int32_t id, RValue* v) {
            const char* name = TextMemberName(id, v);
            if (!name) return;
            HeldValue copy(v);
            AppendMember(text, first, name, &copy.v);
        });
        // Properties of script-visible classes live on the prototypes as property objects.
        for (ScriptObject* p = o->prototype; p; p = p->prototype)
            ForEachProperty(p, [&](int32_t id, RValue* v) {
                const char* name = Property_IsObject(v) ? TextMemberName(id, v) : nullptr;
                if (!name) return;
                HeldValue got;
                Property_Get(&got.v, v, o, kArrayNoIndex);
                AppendMember(text, first, name, &got.v);
            });
    }
    text.Append(" }");
    RValue_SetString(&result, text.Text());
}

json_object* Struct_ToJson(ScriptObject* object) {
    JsonObjectPtr out(json_object_new_object());
    for (ScriptObject* o = object; o; o = o->prototype)
        ForEachProperty(o, [&](int32_t id, RValue* v) {
            if (RValue_IsUnset(v) || id == kStaticsDoneId) return;
            if (RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Method) return;
            const char* name = Variable_GetName(id);
            if (!name) name = "";
            // Own properties shadow those of the prototypes.
            if (json_object_object_get_ex(out.get(), name, nullptr)) return;
            HeldValue value;
            ReadMember(object, v, &value.v);
            json_object_object_add(out.get(), name, JSON_ValueToObject(name, &value.v));
        });
    return out.release();
}

void ObjectModel_ForgetPrototypes() {
    g_ObjectPrototype = nullptr;
    g_MethodPrototype = nullptr;
}

void ObjectModel_ResetPrototypes() {
    if (g_ObjectPrototype) GCRoots_Remove(g_ObjectPrototype);
    if (g_MethodPrototype) GCRoots_Remove(g_MethodPrototype);
    ObjectModel_ForgetPrototypes();
}

ScriptObject* Method_GetPrototype() {
    if (g_MethodPrototype || g_MakingMethodPrototype) return g_MethodPrototype;
    g_MakingMethodPrototype = true;
    GCRoots_Init();
    ScriptObject* proto = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Prototype);
    proto->flags |= kObjectFlag_Extensible;
    proto->className = "[[Method]]";
    g_MethodPrototype = proto;
    GCRoots_Add(proto);
    g_MakingMethodPrototype = false;
    return proto;
}

bool ScriptFunction_Call(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* method,
                         int32_t argc, RValue* args) {
    if (!method) return false;
    if (method->nativeFunction) {
        GC_PushContainer(nullptr);
        method->nativeFunction(*result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other),
                               argc, args);
        GC_PopContainer();
        return true;
    }
    RValue* f = &method->function;
    uint32_t kind = RValue_GetKind(f);
    if (kind != RVK_Number && kind != RVK_Int32 && kind != RVK_Int64) return false;
    int64_t id = RValue_ToInt64(f);
    if (id >= 0 && id < BuiltinFunctionCount) {
        if (!BuiltinFunctionTable[id].function) return false;
        GC_PushContainer(nullptr);
        BuiltinFunctionTable[id].function(*result, reinterpret_cast<CInstance*>(self),
                                          reinterpret_cast<CInstance*>(other), argc, args);
        GC_PopContainer();
        return true;
    }
    int64_t index = id - kScriptNumberBase;
    if (index < 0 || index >= g_ScriptCount || !g_Scripts || !g_Scripts[index]) return false;
    CodeBlock* code = g_Scripts[index]->code;
    if (!code || !code->bytecode) return false;
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), result, nullptr, argc,
               args);
    return true;
}
