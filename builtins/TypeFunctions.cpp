/*
 * Answers script questions about the type of a value, from its kind word and, for struct values,
 * from the kind of object it points to. The plain tests share one template, while the number tests
 * convert the value with errors suppressed. The two instance tests work with names: one reports
 * the name of an object's constructor or kind, the other compares such names with that of a given
 * constructor. TypeFunctions_Register ties each function to its script name.
 */
#include "builtins/TypeFunctions.h"

#include <cmath>
#include <cstring>

#include "script/BuiltinAdd.h"
#include "builtins/MethodFunctions.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"
#include "script/Variable.h"

namespace {

// The whole kind word equals the kind (no flag bits above it).
inline bool Exact(const RValue* v, uint32_t kind) {
    return v->kind == kind;
}

// The object a struct value (low bits) holds, or null.
ScriptObject* ObjectOf(const RValue* v) {
    return RValue_GetKind(v) == RVK_Struct ? v->obj : nullptr;
}

// One instantiation per kind, so the kind is fixed at registration and each registered function
// needs only a single comparison.
template <uint32_t Kind> void F_IsExact(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(Exact(&args[0], Kind));
}

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Wider than is_real, which accepts RVK_Number alone: integers, booleans and references count
    // as numeric too. Flag bits do not matter here, since only the low part of the kind is used.
    switch (RValue_GetKind(&args[0])) {
    case RVK_Number:
    case RVK_Int32:
    case RVK_Int64:
    case RVK_Bool:
    case RVK_Ref:
        result = RValue_Bool(true);
        break;
    default:
        result = RValue_Bool(false);
    }
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RValue* v = &args[0];
    // Instances are stored as struct values as well and are excluded here. Methods and weak
    // references are not, so a method satisfies both is_struct and is_method.
    result = RValue_Bool(Exact(v, RVK_Struct) && v->obj && v->obj->objectKind != kObjectKind_Instance);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RValue* v = &args[0];
    result = RValue_Bool(Exact(v, RVK_Struct) && v->obj && v->obj->objectKind == kObjectKind_Method);
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(RValue_IsCallable(&args[0]));
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(RValue_GetKind(&args[0]) == RVK_Ref);
}

// The value as a double the way Arg_GetReal reads it, with errors suppressed: 0 when it cannot convert.
double SilentReal(RValue* args) {
    // Must stay alive until the conversion has returned; its destructor ends the suppression.
    ErrorSuppressScope quiet;
    return Arg_GetReal(args, 0);
}

void F_IsNan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RValue* v = &args[0];
    bool nan;
    // The whole kind word is switched on, so a value with flag bits set takes the default branch
    // and is judged by its conversion.
    switch (v->kind) {
    case RVK_String: {
        double d;
        // A string is judged by whether its text parses as a number: "12" gives false, while a
        // string without text gives true. The parsed number itself is not looked at.
        nan = !(v->str && v->str->text) || !Text_ParseNumber(v->str->text, &d);
        break;
    }
    case RVK_Array:
    case RVK_Undefined:
    case RVK_Struct:
        nan = true;
        break;
    default:
        nan = std::isnan(SilentReal(args));
    }
    result = RValue_Bool(nan);
}

void F_IsInfinity(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(std::isinf(SilentReal(args)));
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Raised before the result is written, so an unset argument never gets a type name.
    if (RValue_IsUnset(&args[0])) {
        Error_Raise("typeof : argument is unset");
        return;
    }
    RValue_SetString(&result, RValue_KindName(&args[0]));
}

constexpr char kScriptPrefix[] = "bvl_Script_";
constexpr char kStructClass[] = "___struct___";

void F_Instanceof(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 1) {
        Error_Raise("too many arguments to instanceof");
        return;
    }
    ScriptObject* o = ObjectOf(&args[0]);
    if (!o)
        return;
    const char* name = nullptr;
    switch (o->objectKind) {
    case kObjectKind_Instance:
        name = "instance";
        break;
    case kObjectKind_AccessorPair:
        name = "accessor";
        break;
    case kObjectKind_Method:
        name = "function";
        break;
    case kObjectKind_WeakRef:
        name = "weakref";
        break;
    case kObjectKind_Struct: {
        // A struct with a prototype takes its name from there, and its own className is used only
        // when it has no prototype. If the chosen name is null, the global object is recognised by
        // its address.
        name = o->prototype ? o->prototype->className : o->className;
        if (!name) {
            name = o == g_GlobalObject ? "global" : "<unknown>";
            break;
        }
        // The order matters: the script prefix is cut first, so that the anonymous-struct test
        // sees the bare name. "bvl_Script_Point" becomes "Point", and "bvl_Script____struct___7"
        // becomes "___struct___7" and then "struct". The sizes are reduced by one to leave out the
        // terminating zero.
        if (std::strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0)
            name += sizeof kScriptPrefix - 1;
        if (std::strncmp(name, kStructClass, sizeof kStructClass - 1) == 0)
            name = "struct";
        break;
    }
    default:
        return;
    }
    RValue_SetString(&result, name);
}

// The name is_instanceof compares against, from a method or a function number; null when it names nothing.
const char* ConstructorName(RValue* args) {
    // A struct value must be a method that has a script; an instance, a plain struct or a method
    // without a script names nothing.
    if (RValue_GetKind(&args[1]) == RVK_Struct) {
        ScriptObject* o = args[1].obj;
        if (!o || o->objectKind != kObjectKind_Method)
            return nullptr;
        const ScriptRecord* r = Method_GetScript(static_cast<ScriptMethod*>(o));
        return r ? r->name : nullptr;
    }
    const int32_t n = Arg_GetInt32(args, 1);
    if (n == -1)
        return nullptr;
    // Numbers below BuiltinFunctionCount index the built-in table directly; others are looked up
    // as scripts, except those with bit 24 set, such as 16777216, which name nothing.
    if (n >= 0 && n < BuiltinFunctionCount)
        return BuiltinFunctionTable[n].name;
    if (n & (1 << 24))
        return nullptr;
    const ScriptRecord* r = Function_ScriptOfNumber(n);
    return r ? r->name : nullptr;
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(false);
    const char* constructor = ConstructorName(args);
    ScriptObject* o = ObjectOf(&args[0]);
    if (!constructor || !o)
        return;
    const char* name = nullptr;
    switch (o->objectKind) {
    case kObjectKind_Instance: {
        const CObject* type = static_cast<CInstance*>(o)->object;
        name = type ? type->name : nullptr;
        break;
    }
    case kObjectKind_AccessorPair:
        name = "accessor";
        break;
    case kObjectKind_Method:
        name = "function";
        break;
    case kObjectKind_WeakRef:
        name = "weakref";
        break;
    case kObjectKind_Struct:
        // Each prototype up the chain is compared, so a struct also matches the constructors its
        // own constructor inherits from. The names are compared whole, without the prefix cut that
        // instanceof does, and the struct's own className is not consulted.
        for (const ScriptObject* p = o->prototype; p; p = p->prototype)
            if (p->className && std::strcmp(p->className, constructor) == 0) {
                result = RValue_Bool(true);
                return;
            }
        return;
    default:
        return;
    }
    // For an instance this compares the name of its object type, and for the other kinds a fixed
    // word; a missing name gives false.
    result = RValue_Bool(name && std::strcmp(name, constructor) == 0);
}

} // namespace

void TypeFunctions_Register() {
    Builtin_Add<F_IsExact<RVK_Number>, 1>("is_real");
    Builtin_Add<F_IsNumeric, 1>("is_numeric");
    Builtin_Add<F_IsExact<RVK_Bool>, 1>("is_bool");
    Builtin_Add<F_IsExact<RVK_Array>, 1>("is_array");
    Builtin_Add<F_IsExact<RVK_String>, 1>("is_string");
    Builtin_Add<F_IsExact<RVK_Ptr>, 1>("is_ptr");
    Builtin_Add<F_IsExact<RVK_Undefined>, 1>("is_undefined");
    Builtin_Add<F_IsExact<RVK_Int32>, 1>("is_int32");
    Builtin_Add<F_IsExact<RVK_Int64>, 1>("is_int64");
    Builtin_Add<F_IsStruct, 1>("is_struct");
    Builtin_Add<F_IsMethod, 1>("is_method");
    Builtin_Add<F_IsCallable, 1>("is_callable");
    Builtin_Add<F_IsHandle, 1>("is_handle");
    Builtin_Add<F_IsNan, 1>("is_nan");
    Builtin_Add<F_IsInfinity, 1>("is_infinity");
    Builtin_Add<F_Typeof, 1>("typeof");
    Function_Add("instanceof", F_Instanceof, 1);
    Builtin_Add<F_IsInstanceof, 2>("is_instanceof");
}
