#include "script/ObjectModelServices.h"

#include <algorithm>
#include <string>
#include <vector>

#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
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

// Structs whose text is being written (a struct met again is written as the recursion warning).
std::vector<ScriptObject*>& InProgress() {
    static std::vector<ScriptObject*> list;
    return list;
}

void AppendText(std::string& out, ScriptObject* o) {
    out += "{ ";
    bool first = true;
    if (PropertyMap* map = o->properties) {
        for (int32_t i = 0; map->entries && i < map->capacity; i++) {
            auto& e = map->entries[i];
            if (e.hash == 0 || !e.value) continue;
            int32_t id = (int32_t)e.key;
            const RValue* v = e.value;
            if (RValue_IsUnset(v) || id == 99999) continue;
            const char* name = Variable_GetName(id);
            if (name && name[0] == '@' && name[1] == '@') continue;
            if (!first) out += ", ";
            first = false;
            out += name ? name : "";
            out += " : ";
            if (RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Struct) {
                std::vector<ScriptObject*>& list = InProgress();
                if (std::find(list.begin(), list.end(), v->obj) != list.end()) {
                    out += "\"Warning: recursive struct found\"";
                } else {
                    list.push_back(v->obj);
                    AppendText(out, v->obj);
                    list.pop_back();
                }
            } else if (RValue_GetKind(v) == RVK_Undefined) {
                out += "undefined";
            } else {
                out += RValue_ToTextString(v);
            }
        }
    }
    out += " }";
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
    std::string text;
    if (o) {
        InProgress().push_back(o);
        AppendText(text, o);
        InProgress().pop_back();
    } else {
        text = "{  }";
    }
    RValue_SetString(&result, text.c_str());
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
