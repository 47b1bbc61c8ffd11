/*
 * Makes method values out of function numbers and script records, and takes them apart again for
 * scripts. F_Method settles the self first, then the function: a method bound to a self is built
 * anew, while an unbound one made from a number is shared through a cache keyed by that number. A
 * script's methods carry either its number or its native routine, and the lookups near the top
 * read whichever is there to get back to the record or the index. F_MethodCall slices an argument
 * array and hands the pieces to the VM's call.
 */
#include "builtins/MethodFunctions.h"

#include <algorithm>
#include <vector>

#include "script/BuiltinAdd.h"
#include "instances/CInstance.h"
#include "instances/InstanceIterator.h"
#include "script/CodeBlock.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"

namespace {

// Bit 24 of a function number makes it name nothing; the number itself is in the low 24 bits.
constexpr int32_t kFunctionNumberVoid = 1 << 24;
// One less than bit 24 leaves the 24 bits below it set, 0xFFFFFF.
constexpr int32_t kFunctionNumberMask = kFunctionNumberVoid - 1;
// The self number that binds nothing instead of naming an instance.
constexpr int32_t kSelfNone = -16;
// Bit 31 of a script's code-index word: the script is a constructor.
constexpr uint32_t kCodeIndexConstructor = 0x80000000u;

// The function number a method's function value holds, or false when it holds none.
bool NumberOfFunction(const ScriptMethod* m, int64_t* n) {
    // The number can sit in several value kinds, so each is widened to 64 bits; the callers do the
    // range checks before they narrow it again.
    const RValue* f = &m->function;
    switch (RValue_GetKind(f)) {
    case RVK_Number:
    case RVK_Bool:
        *n = Double_Trunc64(f->real);
        return true;
    case RVK_Int32:
        *n = f->i32;
        return true;
    case RVK_Int64:
        *n = f->i64;
        return true;
    case RVK_Ref:
        // A reference to another asset type carries an index too, but not one of a function.
        if (RefHandle_Type(f->bits) != REF_Script)
            return false;
        *n = RefHandle_Index(f->bits);
        return true;
    default:
        return false;
    }
}

} // namespace

// Scans from the end, so the highest index wins if a record stands in the table twice. A null
// record gives -1, which lets callers pass a failed lookup straight in.
int32_t Script_IndexOf(const ScriptRecord* record) {
    if (!record)
        return -1;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
        if (g_Scripts[i] == record)
            return i;
    return -1;
}

// Number 100003 reads slot 3 of the script table; a smaller one such as 2500 is looked up as a
// code index, and a negative one gives null. A number past the table's end also gives null.
ScriptRecord* Function_ScriptOfNumber(int32_t number) {
    if (number >= kScriptNumberBase) {
        const int64_t index = int64_t(number) - kScriptNumberBase;
        return g_Scripts && index < g_ScriptCount ? g_Scripts[index] : nullptr;
    }
    return number >= 0 ? Script_FindByCodeIndex(uint32_t(number)) : nullptr;
}

// Only numbers from the script base on are tried here. A lower number, or one whose script is not
// found, falls through to the search by native routine.
ScriptRecord* Method_GetScript(const ScriptMethod* m) {
    int64_t n;
    if (NumberOfFunction(m, &n) && n >= kScriptNumberBase && n <= INT32_MAX)
        if (ScriptRecord* r = Function_ScriptOfNumber(int32_t(n)))
            return r;
    return m->nativeFunction ? Script_FindByFunctionPtr(reinterpret_cast<void*>(m->nativeFunction)) : nullptr;
}

// A method that holds a number is judged by that number alone: if it is neither a built-in's index
// nor an existing script's number, the answer is -1 and the native routine is not consulted.
int32_t Method_GetFunctionIndex(const ScriptMethod* m) {
    int64_t n;
    if (NumberOfFunction(m, &n)) {
        if (n >= 0 && n < BuiltinFunctionCount)
            return int32_t(n);
        if (n >= kScriptNumberBase && n <= INT32_MAX && Function_ScriptOfNumber(int32_t(n)))
            return int32_t(n);
        return -1;
    }
    if (!m->nativeFunction)
        return -1;
    // The table is walked backwards, so of two entries with the same routine the later index is
    // returned.
    for (int32_t i = BuiltinFunctionCount - 1; i >= 0; --i)
        if (BuiltinFunctionTable[i].function == m->nativeFunction)
            return i;
    const int32_t index = Script_IndexOf(Script_FindByFunctionPtr(reinterpret_cast<void*>(m->nativeFunction)));
    return index >= 0 ? kScriptNumberBase + index : -1;
}

ScriptObject* ScriptTarget_First(int32_t target, CInstance* self, CInstance* other) {
    InstanceIterator it;
    // One step of the iterator is enough, since the caller wants a single object even when the
    // target names many.
    InstanceIterator_Init(&it, target, reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other),
                          false);
    return InstanceIterator_Next(&it);
}

namespace {

// The old self is released before the fields are overwritten. They are set by hand, so the write
// barrier must tell the collector that m now refers to self.
void Bind(ScriptMethod* m, ScriptObject* self) {
    RValue_Free(&m->boundSelf);
    m->boundSelf.obj = self;
    m->boundSelf.flags = 0;
    m->boundSelf.kind = RVK_Struct;
    GC_WriteBarrier(m, self);
}

// The static struct every method of the script shares: the script's own, else its code's, else a new one named
// after the script; kept on both.
ScriptObject* SharedStatics(ScriptRecord* r) {
    // Writing the struct back to both the record and its code keeps later calls on the same one,
    // whichever of the two had it at first.
    ScriptObject* statics = r->functionObject ? r->functionObject : r->code ? r->code->functionObject : nullptr;
    if (!statics) {
        statics = Method_Create();
        statics->className = r->name;
    }
    r->functionObject = statics;
    if (r->code)
        r->code->functionObject = statics;
    return statics;
}

// A new method of the script in result, bound to self when there is one.
ScriptMethod* MethodForScript(RValue& result, ScriptRecord* r, ScriptObject* self) {
    // For script 3 the stored number is 100003, which Function_ScriptOfNumber maps back to the
    // same record.
    RValue_NewMethod(&result);
    auto* m = static_cast<ScriptMethod*>(result.obj);
    m->className = "method";
    SharedStatics(r);
    if (r->codeIndex & kCodeIndexConstructor)
        m->flags |= kObjectFlag_Constructor;
    if (self)
        Bind(m, self);
    // A native script is called through its routine, any other through its number (its code may be made later).
    if (r->nativeFunction && !r->code)
        m->nativeFunction = reinterpret_cast<BuiltinFunction*>(r->nativeFunction);
    else
        m->function = RValue_Real(double(kScriptNumberBase + Script_IndexOf(r)));
    return m;
}

// The first argument may be a struct, undefined for no binding, or a target number resolved from
// self and other; the second is a method to bind again or a function number.
void F_Method(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* bound = nullptr;
    const uint32_t selfKind = RValue_GetKind(&args[0]);
    if (selfKind == RVK_Struct) {
        bound = args[0].obj;
    } else if (selfKind != RVK_Undefined) {
        const int32_t n = Arg_GetInt32(args, 0);
        bound = ScriptTarget_First(n, self, other);
        // -16 finds no object on purpose and leaves the method unbound; another number that finds
        // none is an error.
        if (!bound && n != kSelfNone) {
            Error_Raise("Unable to find instance for id %d", n);
            return;
        }
    }

    if (RValue_GetKind(&args[1]) == RVK_Struct) {
        ScriptObject* o = args[1].obj;
        if (!o || o->objectKind != kObjectKind_Method)
            return;
        // Binding again builds a new method from the script record, so the one passed in keeps its
        // own self. A struct that is no method leaves result as it was.
        ScriptRecord* r = Method_GetScript(static_cast<ScriptMethod*>(o));
        if (!r) {
            RValue_Assign(&result, &args[1]);
            return;
        }
        MethodForScript(result, r, bound);
        return;
    }

    const int32_t n = Arg_GetInt32(args, 1);
    // A cached method is shared by those who ask for the same number, so it must have no self:
    // binding it would change it for the others.
    if (!bound) {
        if (ScriptObject* cached = MethodCache_Find(uint32_t(n))) {
            RValue_SetObject(&result, cached);
            return;
        }
    }
    if (n == -1)
        return;
    if ((n & kFunctionNumberMask) < BuiltinFunctionCount) {
        const BuiltinFunctionEntry& e = BuiltinFunctionTable[n & kFunctionNumberMask];
        ScriptObject* fn = Function_CreateObject(e.function, e.argCount);
        RValue_SetObject(&result, fn);
        if (bound)
            Bind(static_cast<ScriptMethod*>(fn), bound);
        else
            MethodCache_Store(uint32_t(n), fn);
        return;
    }
    if (n & kFunctionNumberVoid)
        return;
    ScriptRecord* r = Function_ScriptOfNumber(n);
    if (!r) {
        // A function number that names no script: a struct value without an object.
        RValue_Free(&result);
        result.obj = nullptr;
        result.flags = 0;
        result.kind = RVK_Struct;
        return;
    }
    ScriptMethod* m = MethodForScript(result, r, bound);
    if (!bound)
        MethodCache_Store(uint32_t(n), m);
}

// The method a value holds, by the callable test of the object model: null (result left undefined) for other
// values, after the error for the kinds that test refuses.
const ScriptMethod* CallableMethod(const RValue* v) {
    const uint32_t kind = RValue_GetKind(v);
    switch (kind) {
    case RVK_Struct:
        return v->obj && v->obj->objectKind == kObjectKind_Method ? static_cast<const ScriptMethod*>(v->obj) : nullptr;
    case RVK_Array:
    case RVK_Ptr:
    case RVK_Vec3:
    case RVK_Vec4:
    case RVK_Vec44:
    case RVK_Accessor:
    case RVK_Iterator:
        Error_Raise("unhandled type for JS_IsCallable %d", int(kind));
        return nullptr;
    // Kinds up to RVK_Ref, and an unset value, are merely not callable and raise nothing.
    default:
        if (kind > RVK_Ref && kind != RVK_Unset)
            Error_Raise("unhandled type for JS_IsCallable %d", int(kind));
        return nullptr;
    }
}

// A built-in's index is wrapped as a script reference as well, and a method that calls nothing
// known gives a reference with index -1.
void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const ScriptMethod* m = CallableMethod(&args[0]);
    if (!m)
        return;
    result = RValue_Ref(RefHandle_Make(REF_Script, uint32_t(Method_GetFunctionIndex(m))));
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const ScriptMethod* m = CallableMethod(&args[0]);
    if (!m || RValue_GetKind(&m->boundSelf) != RVK_Struct || !m->boundSelf.obj)
        return;
    // An instance is answered by a reference to its id, another struct by the object itself. An
    // unbound method leaves result untouched.
    ScriptObject* self = m->boundSelf.obj;
    if (self->objectKind == kObjectKind_Instance)
        result = RValue_Ref(RefHandle_Make(REF_Instance, uint32_t(CInstance_GetId(static_cast<CInstance*>(self)))));
    else
        RValue_SetObject(&result, self);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("method_call : wrong number of arguments");
        return;
    }
    ScriptArray* array = nullptr;
    if (argc >= 2) {
        if (args[1].kind != RVK_Array) {
            Error_Raise("method_call : argument 1 must be an array");
            return;
        }
        array = args[1].arr;
    }
    // A missing or empty array gives n = 0, so nothing is passed on whatever offset and count say.
    const int64_t n = array && array->items ? array->length : 0;
    int64_t offset = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    int64_t count = argc > 3 ? Arg_GetInt32(args, 3) : n;
    // A negative offset counts from the end: with 5 elements, -2 becomes 3.
    if (offset < 0)
        offset += n;
    offset = std::min(offset, n);
    int64_t step = 1;
    // A negative count walks backwards from offset. With offset 3, count -3 passes elements 3, 2,
    // 1; with offset 1, count -5 would run past the start and is cut to 2, elements 1 and 0.
    // Forwards, offset 3 and count 4 of 5 elements is cut to 2.
    if (count < 0) {
        step = -1;
        count = offset + count < 0 ? offset + 1 : -count;
    } else if (offset + count > n) {
        count = n - offset;
    }
    // An offset still below 0, or a backward walk starting at the end, would leave the array: only the
    // elements inside it are passed.
    std::vector<RValue*> passed;
    // Pointers to the array's own elements are gathered, not copies.
    for (int64_t k = 0, i = offset; array && k < count; ++k, i += step)
        if (i >= 0 && i < n)
            passed.push_back(&array->items[i]);
    HeldValue callable(&args[0]);
    Method_CallValue(self, other, &result, int32_t(passed.size()), &callable.v, passed.data());
}

} // namespace

// The second template argument is the argument count. The handlers registered with one index args
// without looking at argc, so it must cover what they read; method_call is given -1 and tests argc
// itself.
void MethodFunctions_Register() {
    Builtin_Add<F_Method, 2>("method");
    Builtin_Add<F_MethodGetIndex, 1>("method_get_index");
    Builtin_Add<F_MethodGetSelf, 1>("method_get_self");
    Function_Add("method_call", F_MethodCall, -1);
}
