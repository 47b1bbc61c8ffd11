// The internal built-ins that compiled code calls for struct and array literals, new, typeof, instanceof,
// delete, statics, accessor pairs, self/other/global and try/catch/throw.
#include "script/InternalBuiltins.h"

#include <cstring>
#include <vector>

#include "core/ConsoleOutput.h"
#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ObjectModelServices.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMFrame.h"
#include "script/vm/VMHandlers.h"
#include "script/Variable.h"
#include "script/ScriptHost.h"

namespace {

// Gives result a struct reference, releasing what it held before its fields are overwritten. obj
// may be null: the kind is then still RVK_Struct, so readers such as F_Typeof have to test obj as
// well as the kind.
inline void SetStruct(RValue& result, ScriptObject* obj) {
    RValue_Free(&result);
    result.obj = obj;
    result.flags = 0;
    result.kind = RVK_Struct;
}

// A new plain struct of class "Object" with the Object prototype.
ScriptObject* NewPlainStruct(RValue& result) { return Object_InitStruct(&result); }

void F_This(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    SetStruct(result, reinterpret_cast<ScriptObject*>(self));
}
void F_Other(RValue& result, CInstance*, CInstance* other, int32_t, RValue*) {
    SetStruct(result, reinterpret_cast<ScriptObject*>(other));
}
void F_Global(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetStruct(result, g_GlobalObject); }
void F_Null(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_NullValue(); }
void F_NullObject(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetStruct(result, nullptr); }

// Without a firstOfTarget hook the result is a struct value with a null object, the same as
// F_NullObject gives.
void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    int32_t target = Arg_GetInt32(args, 0);
    SetStruct(result, g_ScriptHost.firstOfTarget ? g_ScriptHost.firstOfTarget(target, reinterpret_cast<ScriptObject*>(self),
                                                                              reinterpret_cast<ScriptObject*>(other))
                                                 : nullptr);
}

// Finds the script behind a method from the number in its function value: kScriptNumberBase + 3
// gives g_Scripts[3]. Any other kind of value, or a number outside the script table, gives null,
// so callers must test the result.
ScriptRecord* RecordOfMethod(ScriptMethod* m) {
    RValue* f = &m->function;
    uint32_t k = RValue_GetKind(f);
    if (k != RVK_Number && k != RVK_Int32 && k != RVK_Int64) return nullptr;
    int64_t id = RValue_ToInt64(f) - kScriptNumberBase;
    if (id < 0 || id >= g_ScriptCount || !g_Scripts) return nullptr;
    return g_Scripts[id];
}

// Either mark is enough: the top bit of codeIndex or the constructor flag of the code. A null
// record counts as no constructor.
bool IsConstructorRecord(const ScriptRecord* r) {
    return r && ((r->codeIndex & 0x80000000u) || (r->code && (r->code->flags & kCodeFlag_Constructor)));
}

// The prototype object that new gives the structs a method constructs (made on first need, kept with it).
ScriptObject* PrototypeOf(ScriptMethod* m) {
    if (!m->keptObject) {
        RValue v = RValue_Undefined();
        ScriptObject* p = NewPlainStruct(v);
        ScriptRecord* r = RecordOfMethod(m);
        // A method without a named script record keeps the class name that Object_InitStruct gave.
        if (r && r->name) p->className = r->name;
        m->keptObject = p;
    }
    return m->keptObject;
}

// Builds the struct first, then resolves args[0] to a constructor method, links the prototype and
// runs the constructor with the new struct as self. args[1] onwards are the constructor's own
// arguments.
void F_NewBVLObject(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    ScriptObject* obj = NewPlainStruct(result);
    if (argc < 1) {
        Error_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    // A copy of its own, because a script number is replaced below by the method that stands for
    // it; args[0] keeps its value.
    RValue ctor = RValue_Undefined();
    RValue_Copy(&ctor, &args[0]);
    // Released on every way out, also when reading it as a number raises.
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&ctor};
    uint32_t kind = RValue_GetKind(&ctor);
    if (kind == RVK_Unset) {
        Error_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (kind != RVK_Struct) {
        int32_t id = RValue_ToInt32(&ctor);
        // A script number is turned into a method through the global variable of the script's
        // name. The method made here is stored in that variable, so a later new finds the same
        // one. This matters because the prototype hangs on the method (keptObject): a fresh method
        // for each new would give each struct a different prototype, and F_Instanceof would not
        // match them.
        if (id >= kScriptNumberBase && Script_Exists(id) && g_GlobalObject) {
            const char* name = Script_GetName(id);
            int32_t var = Variable_FindOrAddName(name);
            RValue* found = var >= 0 ? Variable_GlobalSlot(var, false) : nullptr;
            if (found && !RValue_IsUnset(found)) {
                RValue_Assign(&ctor, found);
            } else {
                RValue m = RValue_Undefined();
                RValue_NewMethod(&m);
                ScriptMethod* method = static_cast<ScriptMethod*>(m.obj);
                method->function = RValue_Real(id);
                // The check further down reads the flag on the method, not the script record, so
                // it has to be carried over here.
                if (IsConstructorRecord(g_Scripts[id - kScriptNumberBase])) method->flags |= kObjectFlag_Constructor;
                if (RValue* slot = var >= 0 ? Variable_GlobalSlot(var, true) : nullptr) {
                    GC_PushContainer(g_GlobalObject);
                    RValue_Assign(slot, &m);
                    GC_PopContainer();
                }
                RValue_Free(&ctor);
                // Moves m into ctor without a copy. m must not be freed as well, since release
                // frees the same reference on the way out.
                ctor = m;
            }
        }
    }
    // Catches what the lookup above could not turn into a method, and also a global variable of
    // the script's name that holds something else.
    if (RValue_GetKind(&ctor) != RVK_Struct || !ctor.obj || ctor.obj->objectKind != kObjectKind_Method) {
        Error_Raise("Trying to construct something that isn't a function");
        return;
    }
    ScriptMethod* m = static_cast<ScriptMethod*>(ctor.obj);
    if (!(m->flags & kObjectFlag_Constructor)) {
        Error_Raise("target function for 'new' must be a constructor");
        return;
    }
    // The new struct stays the current container until Restore pops it, so it covers the whole
    // constructor call.
    GC_PushContainer(obj);
    obj->prototype = PrototypeOf(m);
    // A method bound to a struct runs with that struct as other; an unbound one gets the self of
    // the code that called new.
    CInstance* callOther = RValue_GetKind(&m->boundSelf) == RVK_Struct ? reinterpret_cast<CInstance*>(m->boundSelf.obj)
                                                                         : self;
    if (ScriptRecord* r = RecordOfMethod(m)) {
        if (r->name) obj->className = r->name;
        if (obj->prototype) obj->prototype->className = r->name;
    }
    // The depth is 1 for the constructor, whatever it was outside. Restore puts the old value back
    // and pops the container even when the constructor raises, so nested constructions leave both
    // balanced.
    int32_t savedDepth = g_VMNewDepth;
    g_VMNewDepth = 1;
    // Takes the constructor's return value, which is dropped: result already holds the new struct.
    RValue scratch = RValue_Undefined();
    struct Restore {
        int32_t saved;
        ~Restore() { g_VMNewDepth = saved; GC_PopContainer(); }
    } restore{savedDepth};
    if (m->nativeFunction) {
        Function_Call(m->nativeFunction, m->nativeArgCount, scratch, reinterpret_cast<CInstance*>(obj), callOther,
                      argc - 1, args + 1);
    } else {
        // A script constructor gets copies of the arguments, shifted down by one: with argc 3,
        // args[1] and args[2] become copies[0] and copies[1]. With argc 1 the vector is empty and
        // null is passed.
        std::vector<RValue> copies((size_t)(argc - 1));
        for (int32_t i = 1; i < argc; i++) RValue_Copy(&copies[(size_t)(i - 1)], &args[i]);
        ScriptFunction_Call(obj, reinterpret_cast<ScriptObject*>(callOther), &scratch, m, argc - 1,
                            copies.empty() ? nullptr : copies.data());
        for (RValue& v : copies) RValue_Free(&v);
    }
    RValue_Free(&scratch);
}

// Each path ends in an error; the checks go from a missing value to a method so that the message
// names the first thing that is wrong. result is left as it was.
void F_New(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    (void)result;
    if (argc < 1 || RValue_IsUnset(&args[0])) {
        Error_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (RValue_GetKind(&args[0]) != RVK_Struct) {
        Error_Raise("Trying to construct something which isn't an object");
        return;
    }
    if (!args[0].obj || args[0].obj->objectKind != kObjectKind_Method) {
        Error_Raise("Trying to construct something that isn't a function");
        return;
    }
    // No object of this runtime carries a construct operation of its own.
    Error_Raise("Trying to construct something that does not have a constructor");
}

// No argument gives "undefined". A struct value with a null object is an "object", as is null, a
// reference counts as a "number", and kinds without a case, such as arrays, give "[[unknown]]".
void F_Typeof(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = "undefined";
    if (argc > 0) {
        switch (RValue_GetKind(&args[0])) {
            case RVK_Unset: case RVK_Undefined: name = "undefined"; break;
            case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Ref: name = "number"; break;
            case RVK_String: name = "string"; break;
            case RVK_Bool: name = "boolean"; break;
            case RVK_Struct:
                name = args[0].obj && args[0].obj->objectKind == kObjectKind_Method ? "function" : "object";
                break;
            case RVK_Null: name = "object"; break;
            default: name = "[[unknown]]"; break;
        }
    }
    RValue_SetString(&result, name);
}

// Clears the argument slot itself, then the result.
void F_Delete(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc > 0) RValue_Clear(&args[0]);
    RValue_Clear(&result);
}

// Whether an object on the value's prototype chain is proto.
bool ChainHolds(ScriptObject* value, ScriptObject* proto) {
    int guard = 0;
    for (ScriptObject* p = value ? value->prototype : nullptr; p && guard < 100000; p = p->prototype, guard++)
        if (p == proto) return true;
    return false;
}

// The operands come in reverse: args[0] is the constructor on the right-hand side and args[1] the
// value on the left.
void F_Instanceof(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2 || RValue_IsUnset(&args[1])) {
        Error_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_IsUnset(&args[0])) {
        Error_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    RValue_Free(&result);
    // False is set before the remaining checks, so that a null function, or a hasInstance answer
    // other than 1, can return without setting it again.
    result = RValue_Bool(false);
    if (RValue_GetKind(&args[0]) != RVK_Struct) {
        Error_Raise("Trying to look for instances of something which isn't an object");
        return;
    }
    ScriptObject* f = args[0].obj;
    if (!f) return;
    if (f->objectKind != kObjectKind_Method) {
        Error_Raise("Trying to find instances of something which isn't a function (2)");
        return;
    }
    ScriptMethod* m = static_cast<ScriptMethod*>(f);
    // A value that is no struct becomes null here and then matches no prototype chain.
    ScriptObject* value = RValue_GetKind(&args[1]) == RVK_Struct ? args[1].obj : nullptr;
    // A method with a hasInstance function decides by itself: 1 means yes, 2 raises an error, and
    // any other answer leaves false. The prototype chain is not looked at then.
    if (m->hasInstance) {
        typedef int (*HasInstanceFn)(ScriptObject*, RValue*);
        int r = reinterpret_cast<HasInstanceFn>(m->hasInstance)(f, &args[1]);
        if (r == 2) Error_Raise("Left-hand side of instanceof is not an object");
        else if (r == 1) result = RValue_Bool(true);
        return;
    }
    // A script constructor: the value's chain holds the prototype new gives, or the function's static struct.
    ScriptRecord* r = RecordOfMethod(m);
    if (!r) {
        Error_Raise("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // Both tests are needed, since F_SetStatic replaces the prototype that new gave with the
    // static struct. For a Child whose statics were linked to Parent by F_CopyStatic, the chain is
    // struct, Child's functionObject, Parent's functionObject, so the struct matches Parent in the
    // second test. keptObject stays null until the first new through this method.
    bool found = (m->keptObject && ChainHolds(value, m->keptObject)) ||
                 (r->code && r->code->functionObject && ChainHolds(value, r->code->functionObject));
    result = RValue_Bool(found);
}

// Makes an accessor pair from two functions, the second argument going to slot 0 and the first to
// slot 1. A missing argument, or one that is no struct, leaves a null object in its slot.
void F_NewProperty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptObject* pair = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_AccessorPair);
    pair->AllocSlots(2);
    SetStruct(result, pair);
    GC_PushContainer(pair);
    // The slot tests skip the fill when the two slots are not there.
    for (int i = 0; i < 2 && pair->slots && pair->slotCount >= 2; i++) {
        int32_t from = i == 0 ? 1 : 0;
        RValue* v = argc > from ? &args[from] : nullptr;
        RValue_Free(&pair->slots[i]);
        pair->slots[i].obj = v && RValue_GetKind(v) == RVK_Struct ? v->obj : nullptr;
        pair->slots[i].flags = 0;
        pair->slots[i].kind = RVK_Accessor;
    }
    GC_PopContainer();
}

CodeBlock* RunningCode() { return g_VMCurrentFrame ? VMFrame_Code(g_VMCurrentFrame) : nullptr; }

// Links the static struct of the running code to that of its parent constructor, so that lookups
// and F_Instanceof can follow the chain from child to parent.
void F_CopyStatic(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t parent = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    // The parent may come as a script number or as a plain index: kScriptNumberBase + 7 and 7 both
    // mean g_Scripts[7]. The -1 of a missing argument fails the range check below, and no link is
    // made.
    if (parent >= kScriptNumberBase) parent -= kScriptNumberBase;
    CodeBlock* code = RunningCode();
    if (!code) return;
    VM_StaticObject(g_VMCurrentFrame);  // made, or taken over from static_get, on the code's first run
    if (parent >= 0 && parent < g_ScriptCount && g_Scripts && g_Scripts[parent] && g_Scripts[parent]->code &&
        g_Scripts[parent]->code->functionObject && code->functionObject) {
        GC_PushContainer(code->functionObject);
        code->functionObject->prototype = g_Scripts[parent]->code->functionObject;
        GC_PopContainer();
    }
}

// Makes the static struct of the running code the prototype of self. When several constructors do
// this on one struct, the last call decides. Outside running code the prototype becomes null.
void F_SetStatic(RValue&, CInstance* self, CInstance*, int32_t, RValue*) {
    CodeBlock* code = RunningCode();
    ScriptObject* s = reinterpret_cast<ScriptObject*>(self);
    if (!s) return;
    GC_PushContainer(s);
    s->prototype = code ? code->functionObject : nullptr;
    GC_PopContainer();
}

void F_Print(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // The text goes through "%s" so that percent signs in it are printed as they are.
    g_DebugConsole.Output("%s", Arg_GetString(args, 0));
}

void F_Fail(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Error_Raise("%s", argc > 0 ? Arg_GetString(args, 0) : "");
}

} // namespace

// Leaves the new struct pushed as the current container for the member stores that follow, so each
// call needs its Literal_EndStruct.
ScriptObject* Literal_BeginStruct(RValue* result) {
    ScriptObject* o = Object_InitStruct(result);
    GC_PushContainer(o);
    return o;
}

// Starts an array of n items and leaves its owner pushed as the current container. The owner stamp
// is 0 while the items are stored; the caller keeps the old stamp and hands it to
// Literal_EndArray.
ScriptArray* Literal_BeginArray(RValue* result, int32_t n, uint64_t* savedStamp) {
    ScriptArray* a = ScriptArray_CreateLength(n);
    RValue_Free(result);
    result->arr = a;
    result->flags = 0;
    result->kind = RVK_Array;
    // On this path nothing was pushed and savedStamp was not written, so the caller must not call
    // Literal_EndArray.
    if (!a) return nullptr;
    *savedStamp = a->ownerStamp;
    a->ownerStamp = 0;
    GC_PushContainer(a->owner);
    return a;
}

// Undoes both effects of Literal_BeginArray; a must not be null.
void Literal_EndArray(ScriptArray* a, uint64_t savedStamp) {
    GC_PopContainer();
    a->ownerStamp = savedStamp;
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptObject* o = Literal_BeginStruct(&result);
    // The arguments are name and value pairs. A last name without a value is ignored: with argc 5
    // the pairs start at 0 and 2, and args[4] is not read.
    for (int32_t i = 0; i + 1 < argc; i += 2)
        Literal_SetMember(o, Variable_FindOrAddName(Arg_GetString(args, i)), &args[i + 1]);
    Literal_EndStruct();
}

// Each argument becomes the item at the same index, filled from the last down; argc 0 asks for an
// array of length 0.
void F_NewArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    uint64_t stamp;
    ScriptArray* a = Literal_BeginArray(&result, argc, &stamp);
    if (!a) return;
    for (int32_t i = argc - 1; i >= 0; i--) RValue_Assign(&a->items[i], &args[i]);
    Literal_EndArray(a, stamp);
}

// Enters the built-ins under the names that compiled code calls. Some names share a function: four
// of them raise an error through F_Fail, and two give the global object. F_NewBVLObject,
// F_NewArray, F_NewObject and F_NewProperty are entered with 0 but work from the argc of the call.
void Internal_RegisterBuiltins() {
    Function_Add("@@NewBVLObject@@", F_NewBVLObject, 0);
    Function_Add("@@NewBVLArray@@", F_NewArray, 0);
    Function_Add("@@This@@", F_This, 0);
    Function_Add("@@Global@@", F_Global, 0);
    Function_Add("@@try_hook@@", F_TryHook, 2);
    Function_Add("@@try_unhook@@", F_TryUnhook, 0);
    Function_Add("@@throw@@", F_Throw, 1);
    Function_Add("@@finish_catch@@", F_FinishCatch, 0);
    Function_Add("@@finish_finally@@", F_FinishFinally, 0);
    Function_Add("$PRINT", F_Print, 1);
    Function_Add("$FAIL", F_Fail, 1);
    Function_Add("$ERROR", F_Fail, 1);
    Function_Add("ERROR", F_Fail, 1);
    Function_Add("testFailed", F_Fail, 1);
    Function_Add("@@typeof@@", F_Typeof, 1);
    Function_Add("@@new@@", F_New, 1);
    Function_Add("@@delete@@", F_Delete, 1);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
    Function_Add("@@instanceof@@", F_Instanceof, 2);
    Function_Add("@@Null@@", F_Null, 0);
    Function_Add("@@NullObject@@", F_NullObject, 0);
    Function_Add("@@Other@@", F_Other, 0);
    Function_Add("@@GetInstance@@", F_GetInstance, 1);
    Function_Add("@@GlobalScope@@", F_Global, 0);
    Function_Add("@@NewObject@@", F_NewObject, 0);
    Function_Add("@@NewProperty@@", F_NewProperty, 0);
    Function_Add("@@CopyStatic@@", F_CopyStatic, 1);
    Function_Add("@@SetStatic@@", F_SetStatic, 1);
}
