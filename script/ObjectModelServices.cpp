#include "script/ObjectModelServices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "core/IntMap.h"
#include "script/Arguments.h"
#include "script/CodeBlock.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/Property.h"
#include "script/RefHandle.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/StringBuilder.h"
#include "script/vm/VM.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMCallInline.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "script/ScriptHost.h"

namespace {

ScriptObject* g_ObjectPrototype = nullptr;
ScriptObject* g_MethodPrototype = nullptr;
bool g_MakingMethodPrototype = false;
// Unbound methods of function numbers; every object in it is a collector root.
IntMap<ScriptObject*>* g_MethodCache = nullptr;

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

// A member's value for the JSON form: property objects and accessor properties read through their getters.
void ReadMember(ScriptObject* self, RValue* slot, RValue* result) {
    if (Value_IsAccessorPair(slot))
        Property_CallGetter(self, result, slot);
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
    m->nativeArgCount = length;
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
        bool first = true;
        {
            // Own values are written one level deeper (strings among them are quoted).
            NestingScope nested;
            ForEachProperty(o, [&](int32_t id, RValue* v) {
                const char* name = TextMemberName(id, v);
                if (!name) return;
                HeldValue copy(v);
                AppendMember(text, first, name, &copy.v);
            });
        }
        // Properties of script-visible classes live on the prototypes as property objects; the values their
        // getters give are written at the level of the struct itself.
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

json_object* Struct_ToJson(ScriptObject* object, JsonValueWriter writeValue) {
    struct Release {
        void operator()(json_object* tree) const { json_object_put(tree); }
    };
    std::unique_ptr<json_object, Release> out(json_object_new_object());
    for (ScriptObject* o = object; o; o = o->prototype)
        ForEachProperty(o, [&](int32_t id, RValue* v) {
            if (RValue_IsUnset(v) || id == kStaticsDoneId) return;
            if (RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Method) return;
            const char* name = Variable_GetName(id);
            if (!name) name = "";
            // Own properties shadow those of the prototypes; a name met again is skipped.
            if (json_object_object_get_ex(out.get(), name, nullptr)) return;
            HeldValue value;
            ReadMember(object, v, &value.v);
            // The name is the variable table's, which outlives the tree: json-c keeps the pointer.
            json_object_object_add_ex(out.get(), name, writeValue(name, &value.v),
                                      JSON_C_OBJECT_ADD_KEY_IS_NEW | JSON_C_OBJECT_KEY_IS_CONSTANT);
        });
    return out.release();
}

void ObjectModel_ForgetPrototypes() {
    ScriptObject_ForgetClassPrototypes(false);
    g_ObjectPrototype = nullptr;
    g_MethodPrototype = nullptr;
    // The cached methods go with the objects of the collector.
    delete g_MethodCache;
    g_MethodCache = nullptr;
}

void ObjectModel_ResetPrototypes() {
    if (g_ObjectPrototype) GCRoots_Remove(g_ObjectPrototype);
    if (g_MethodPrototype) GCRoots_Remove(g_MethodPrototype);
    // The shared struct prototype holds its "toString" under the old id too.
    if (ScriptObject* structs = Struct_PeekPrototype()) GCRoots_Remove(structs);
    Struct_ForgetPrototype();
    ScriptObject_ForgetClassPrototypes(true);
    if (g_MethodCache)
        for (int32_t i = 0; i < g_MethodCache->capacity; ++i)
            if (g_MethodCache->IsUsed(i)) GCRoots_Remove(g_MethodCache->entries[i].value);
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
    // Made once the prototype exists: the function object is a method itself and takes it as its prototype.
    int32_t id = Variable_GetId("toString");
    if (ScriptObject* fn = id >= 0 ? Function_CreateObject(Method_ToString, 0) : nullptr)
        proto->SetObjectById(id, fn, kRValueFlagsReadOnlyName);
    return proto;
}

ScriptObject* MethodCache_Find(uint32_t functionNumber) {
    if (!g_MethodCache) return nullptr;
    int32_t at = g_MethodCache->Find(functionNumber);
    return at >= 0 ? g_MethodCache->entries[at].value : nullptr;
}

void MethodCache_Store(uint32_t functionNumber, ScriptObject* method) {
    if (!g_MethodCache) {
        g_MethodCache = new IntMap<ScriptObject*>(8);
        g_MethodCache->Alloc();
    }
    GCRoots_Add(method);
    g_MethodCache->Insert(functionNumber, method);
}

namespace {

// The function id a method's function value names (a number-like value or a script ref), or false.
bool FunctionIdOfMethod(const ScriptMethod* m, int64_t* id) {
    const RValue* f = &m->function;
    switch (RValue_GetKind(f)) {
        case RVK_Number: case RVK_Int32: case RVK_Int64:
            *id = RValue_ToInt64(f);
            return true;
        case RVK_Ref:
            if (RefHandle_Type(f->bits) != REF_Script) return false;
            *id = int64_t(RefHandle_Index(f->bits));
            return true;
        default:
            return false;
    }
}

// The code block with bytecode of the script a method names, or null.
CodeBlock* CodeOfMethod(const ScriptMethod* m) {
    int64_t id;
    if (!FunctionIdOfMethod(m, &id)) return nullptr;
    int64_t index = id - kScriptNumberBase;
    if (index < 0 || index >= g_ScriptCount || !g_Scripts || !g_Scripts[index]) return nullptr;
    CodeBlock* code = g_Scripts[index]->code;
    return code && code->bytecode ? code : nullptr;
}

// The native routine of a method: its own, else the built-in its function names; or null. declared gets the
// argument count the routine is declared with (-1: any).
BuiltinFunction* NativeOfMethod(const ScriptMethod* m, int32_t* declared = nullptr) {
    if (m->nativeFunction) {
        if (declared) *declared = m->nativeArgCount;
        return m->nativeFunction;
    }
    int64_t id;
    if (!FunctionIdOfMethod(m, &id) || id < 0 || id >= BuiltinFunctionCount) return nullptr;
    if (declared) *declared = BuiltinFunctionTable[id].argCount;
    return BuiltinFunctionTable[id].function;
}

// The function's own "length" as a count (0 when it has none or it is not a number). The variable id of
// "length" is kept once found and checked against its name, since a new game gives names new ids.
int32_t LengthId() {
    static int32_t lengthId = -1;
    if (lengthId < 0 || std::strcmp(Variable_GetName(lengthId), "length") != 0) lengthId = Variable_FindId("length");
    return lengthId;
}

// The "length" of the function as a count, by the id LengthId gave.
int64_t FunctionLengthById(const ScriptMethod* m, int32_t lengthId) {
    const RValue* v = lengthId >= 0 ? m->FindOwnById(lengthId) : nullptr;
    if (!v) return 0;
    switch (RValue_GetKind(v)) {
        case RVK_Number: case RVK_Int32: case RVK_Int64: return RValue_ToInt64(v);
        default: return 0;
    }
}

int64_t FunctionLength(ScriptMethod* m) { return FunctionLengthById(m, LengthId()); }

// Code flags that keep the Locals object of a call alive after it (its arguments object or closures may
// still refer to it).
constexpr uint32_t kCodeFlag_ArgumentsObject = 0x1;
constexpr uint32_t kCodeFlags_KeepLocals = kCodeFlag_ArgumentsObject | kCodeFlag_KeepMethodLocals;

// Runs script code for a function object with a Locals object of its own.
void RunCode(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* m, CodeBlock* code,
             int32_t argc, RValue* args) {
    int32_t localCount = g_VariableThirdCount > 0 ? int32_t(g_VariableThirdCount) : code->localCount;
    ScriptObject* locals = Locals_Create(localCount > 0 ? localCount : 1);
    if (RValue_GetKind(&m->boundSelf) == RVK_Struct) Locals_SetOuter(locals, m->boundSelf.obj);
    if (code->flags & kCodeFlag_ArgumentsObject) {
        RValue arguments = RValue_Undefined();
        Arguments_Create(&arguments, m, argc, args);
        if (RValue* slot = locals->SlotForId(0)) {
            GCContainerScope container(locals);
            RValue_Assign(slot, &arguments);
        }
    }
    // Arguments padded to the function's "length" (bit copies: the caller keeps the values).
    std::vector<RValue> padded;
    int64_t length = FunctionLength(m);
    if (length > argc) {
        padded.assign(size_t(length), RValue_Undefined());
        for (int32_t i = 0; i < argc; i++) padded[size_t(i)] = args[i];
        argc = int32_t(length);
        args = padded.data();
    }
    struct FreeLocals {
        ScriptObject* locals;
        bool keep;
        ~FreeLocals() {
            if (!keep) GC_FreeObject(locals, false);
        }
    } freeLocals{locals, (code->flags & kCodeFlags_KeepLocals) != 0};
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), result, locals, argc,
               args);
}

// The self a method runs with: its bound struct, else the caller's self.
ScriptObject* BoundSelfOr(const ScriptMethod* m, ScriptObject* self) {
    return RValue_GetKind(&m->boundSelf) == RVK_Struct ? m->boundSelf.obj : self;
}

const ScriptMethod* MethodOfValue(const RValue* v) {
    if (!v || RValue_GetKind(v) != RVK_Struct || !v->obj || v->obj->objectKind != kObjectKind_Method) return nullptr;
    return static_cast<const ScriptMethod*>(v->obj);
}

} // namespace

bool ScriptFunction_IsRunnable(const ScriptMethod* method) {
    return method && (CodeOfMethod(method) || NativeOfMethod(method));
}

int ScriptFunction_Call(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* method,
                        int32_t argc, RValue* args) {
    if (argc < 0 || !args) argc = 0;
    if (!method) return g_ExceptionPending ? 2 : 0;
    if (CodeBlock* code = CodeOfMethod(method)) {
        RunCode(self, other, result, method, code, argc, args);
    } else if (int32_t declared = -1; BuiltinFunction* native = NativeOfMethod(method, &declared)) {
        GCContainerScope container(nullptr);
        Function_Call(native, declared, *result, reinterpret_cast<CInstance*>(self),
                      reinterpret_cast<CInstance*>(other), argc, args);
    } else if (method->objectModelFunction) {
        std::vector<RValue*> pointers((size_t)argc);
        for (int32_t i = 0; i < argc; i++) pointers[(size_t)i] = &args[i];
        method->objectModelFunction(self, other, result, argc, pointers.data());
    }
    return g_ExceptionPending ? 2 : 0;
}

int Method_Call(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue* args,
                const RValue* method) {
    const ScriptMethod* m = MethodOfValue(method);
    if (!m) return 1;
    return ScriptFunction_Call(BoundSelfOr(m, self), self, result, const_cast<ScriptMethod*>(m), argc, args);
}

int Function_CallValue(ScriptObject* self, ScriptObject* other, RValue* result, const RValue* function,
                       int32_t argc, RValue* args) {
    const ScriptMethod* m = MethodOfValue(function);
    if (!m) return 1;
    bool bound = RValue_GetKind(&m->boundSelf) == RVK_Struct;
    return ScriptFunction_Call(BoundSelfOr(m, self), bound ? self : other, result, const_cast<ScriptMethod*>(m),
                               argc, args);
}

ScriptCallback::ScriptCallback(ScriptObject* self, ScriptObject* other, const RValue* function) {
    const ScriptMethod* m = MethodOfValue(function);
    if (!m) return;
    method_ = const_cast<ScriptMethod*>(m);
    const bool bound = RValue_GetKind(&m->boundSelf) == RVK_Struct;
    self_ = BoundSelfOr(m, self);
    other_ = bound ? self : other;
    environment_ = bound ? m->boundSelf.obj : nullptr;
    if (int64_t id; FunctionIdOfMethod(m, &id) && id >= kScriptNumberBase) scriptIndex_ = id - kScriptNumberBase;
    lengthId_ = LengthId();
}

int ScriptCallback::Call(RValue* result, int32_t argc, RValue* args) {
    RValue_Clear(result);
    if (!method_) return 1;
    if (argc < 0 || !args) argc = 0;
    // The script's code is read at each call, as ScriptFunction_Call does (the table may have been made again).
    CodeBlock* code = scriptIndex_ >= 0 && scriptIndex_ < g_ScriptCount && g_Scripts && g_Scripts[scriptIndex_]
                          ? g_Scripts[scriptIndex_]->code
                          : nullptr;
    if (!code || !code->bytecode || (code->flags & (kCodeFlags_KeepLocals | kCodeFlag_NoLocals)))
        return ScriptFunction_Call(self_, other_, result, method_, argc, args);
    if (runCode_ != code) {
        run_.reset();
        run_.emplace(code, reinterpret_cast<CInstance*>(self_), reinterpret_cast<CInstance*>(other_));
        runCode_ = code;
    }
    // Arguments padded to the function's "length" (bit copies: the caller keeps the values).
    constexpr int32_t kPaddedAtHand = 8;
    RValue atHand[kPaddedAtHand];
    std::vector<RValue> padded;
    if (const int64_t length = FunctionLengthById(method_, lengthId_); length > argc) {
        RValue* to = atHand;
        if (length > kPaddedAtHand) {
            padded.resize(size_t(length));
            to = padded.data();
        }
        for (int64_t i = 0; i < length; i++) to[i] = i < argc ? args[i] : RValue_Undefined();
        argc = int32_t(length);
        args = to;
    }
    // A bound method's Locals links to its struct (as a script call's does); any other call takes the Locals the
    // run finds for its code and gives it back at its end.
    if (!environment_) {
        run_->Run(result, nullptr, argc, args);
    } else {
        VM_PredecodeBlock(code);
        ScriptObject* locals = VM_MethodLocals(code, environment_);
        struct FreeLocals {
            ScriptObject* locals;
            ~FreeLocals() { Locals_Free(locals); }
        } freeLocals{locals};
        run_->Run(result, locals, argc, args);
    }
    return g_ExceptionPending ? 2 : 0;
}

ScriptObject* Value_GetInstance(const RValue* value) {
    if (!value) return nullptr;
    switch (RValue_GetKind(value)) {
        case RVK_Struct:
            return value->obj;
        case RVK_Ref:
            if (RefHandle_Type(value->bits) != REF_Object && RefHandle_Type(value->bits) != REF_Instance)
                return nullptr;
            [[fallthrough]];
        case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Bool:
            return g_ScriptHost.instanceById ? g_ScriptHost.instanceById(RValue_ToInt32(value)) : nullptr;
        default:
            return nullptr;
    }
}
